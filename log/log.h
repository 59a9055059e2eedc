// log/log.h: the activity log
#pragma once
#include <windows.h>

// Sent (never posted) to the sink for each piece of a line; lParam is the text, valid only
// while the message is handled.
UINT const WMU_LOGTEXT = WM_APP + 100;

// 0 until start-up switches the log on, once, before any other thread exists: a line asked
// for before that is dropped.
extern int LogEnabled;

int LogLine(const char *format, const char *argument);
int LogValue(const char *format, int value);
// Changes the sink from the thread that owns the sink window; returns once no line is being
// sent to the sink it replaces. That thread's own lines go to the file, and it never waits
// for the lock without answering the lines sent to it.
int SetLogSink(HWND sink);
// Each change of the sink is a new report; its number, and a thread's tie to one: a thread tied
// to a report (a test pass) sends its lines only to that report, to the file once it is
// closed. 0 ties to none: the lines go to whatever sink is set.
LONG LogSinkGeneration(void);
int LogBindThread(LONG report);
// Without the rotated copy (its name read-only, or a folder), the log keeps its newest lines,
// half the limit, and says so: -2; -3 when it could not be trimmed either (it says that).
int RotateLog(DWORD limit);
// A pass writes its many lines in quick succession: from LogHoldFile(1) to LogHoldFile(0) the
// log file stays open between lines instead of being opened and closed for each one. Every
// line still reaches the file whole before LogLine returns.
int LogHoldFile(int hold);
int LogStart(void);
int LogEnd(void);
