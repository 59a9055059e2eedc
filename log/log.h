// log/log.h: the activity log
#pragma once
#include <windows.h>

// Sent (never posted) to the sink with text of whole lines; lParam is the text, valid only
// while the message is handled. A sink of lines gets each line as two pieces, its prefix and
// then its text; a sink of batches gets many lines at a time (see TakeSinkLines).
UINT const WMU_LOGTEXT = WM_APP + 100;
// The most a batch holds, its terminator included.
size_t const LogBatchRoom = 65536;

// 0 until start-up switches the log on, once, before any other thread exists: a line asked
// for before that is dropped.
extern int LogEnabled;

int LogLine(const char *format, const char *argument);
int LogValue(const char *format, int value);
// Changes the sink from the thread that owns the sink window; returns once no line is being
// sent to the sink it replaces. That thread's own lines go to the file, and it never waits
// for the lock without answering the lines sent to it.
// A sink of batches (`batches` 1) has its lines gathered: its own thread takes them a few
// times a second with TakeSinkLines, and they are sent to it only when they fill a batch.
int SetLogSink(HWND sink, int batches = 0);
// For the thread of a sink of batches: the lines gathered for it since it last took them,
// whole and in order, copied into `into` (LogBatchRoom bytes) and terminated; their length.
size_t TakeSinkLines(char *into);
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
