// ui/warning.cpp: telling the user, from the tray, when the minimum is not kept
#include "ui/warning.h"
#include "engine/freespace.h"
#include "log/log.h"
#include "resources/program.h"
#include "resources/texts.h"
#include "ui/tray.h"
#include <stdio.h>
#include <string.h>

static const UINT64 Day = 24ull * 60 * 60 * 10000000;

// Each cause in plain words: a short label for the log line, what happened and the one thing
// to do for the balloon. A folder out of reach reads the same whether its volume could not be
// measured or the folder not listed: for the user it is one trouble with one remedy.
struct CauseText {
    int Cause;
    const char *Label;
    const char *Happened;
    const char *ToDo;
};

static const CauseText CauseTexts[] = {
    {CAUSE_NO_MATCH, TextNoMatchLabel, TextNoMatchHappened, TextNoMatchToDo},
    {CAUSE_ALL_SKIPPED, TextAllSkippedLabel, TextAllSkippedHappened, TextAllSkippedToDo},
    {CAUSE_NOT_MEASURED, TextUnreachableLabel, TextUnreachableHappened, TextUnreachableToDo},
    {CAUSE_FOLDER_UNREACHABLE, TextUnreachableLabel, TextUnreachableHappened, TextUnreachableToDo},
    {CAUSE_LIST_FAILED, TextListFailedLabel, TextListFailedHappened, TextListFailedToDo},
    {CAUSE_NOT_ABSOLUTE, TextNotAbsoluteLabel, TextNotAbsoluteHappened, TextChooseFolderAgain},
    {CAUSE_SETTINGS_INVALID, TextSettingsInvalidLabel, TextSettingsInvalidHappened, TextSettingsInvalidToDo},
    {CAUSE_LESS_FREED, TextLessFreedLabel, TextLessFreedHappened, TextLessFreedToDo},
    {CAUSE_FOLDER_TOO_LONG, TextFolderTooLongLabel, TextFolderTooLongHappened, TextChooseFolderAgain},
    {CAUSE_EXT_TOO_LONG, TextExtTooLongLabel, TextExtTooLongHappened, TextExtTooLongToDo},
    {CAUSE_COMPANION_TOO_LONG, TextCompanionTooLongLabel, TextCompanionTooLongHappened, TextCompanionTooLongToDo},
    {CAUSE_KEEP_TOO_LONG, TextKeepTooLongLabel, TextKeepTooLongHappened, TextKeepTooLongToDo},
    {CAUSE_AGE_LIMIT, TextAgeLimitLabel, TextAgeLimitHappened, TextAllSkippedToDo},
    {CAUSE_SIZE_LIMIT, TextSizeLimitLabel, TextSizeLimitHappened, TextAllSkippedToDo},
};

// An unknown cause still gets a warning that sends the user to the log.
static const CauseText OtherCause = {CAUSE_NONE, TextOtherCauseLabel, TextOtherCauseHappened, TextOtherCauseToDo};

static const CauseText &TextOf(int cause)
{
    for (const CauseText &text : CauseTexts)
        if (text.Cause == cause)
            return text;
    return OtherCause;
}

static int Unreachable(int cause)
{
    return cause == CAUSE_NOT_MEASURED || cause == CAUSE_FOLDER_UNREACHABLE;
}

// Short of a limit of age or size, not of free space: the free space was kept.
static int OverLimit(int cause)
{
    return cause == CAUSE_AGE_LIMIT || cause == CAUSE_SIZE_LIMIT;
}

static const char *ShortTitle(int cause)
{
    return OverLimit(cause) ? TextBalloonOverLimit : TextBalloonShort;
}

// Two outcomes are the same trouble when they ask the same of the user: the same cause, a
// folder out of reach being one cause however it was found.
static int SameTrouble(const WarningState &state, const PassOutcome &outcome)
{
    if (state.State != outcome.State)
        return 0;
    return outcome.State == PASS_KEPT || state.Cause == outcome.Cause ||
           (Unreachable(state.Cause) && Unreachable(outcome.Cause));
}

// A day has passed since `last`, or the clock was set back before it.
static int DayPassed(UINT64 last, UINT64 now)
{
    return now < last || now - last >= Day;
}

int DecideWarning(WarningState &state, const PassOutcome &outcome, UINT64 now, WarningStep &step)
{
    memset(&step, 0, sizeof step);
    if (outcome.Paused)
        return 0;
    if (!state.Known && !state.Rechecked && outcome.State == PASS_FAILED && Unreachable(outcome.Cause)) {
        state.Rechecked = 1;
        step.Recheck = 1;
        return 0;
    }
    step.Changed = state.Known ? !SameTrouble(state, outcome) : outcome.State != PASS_KEPT;
    if (outcome.State != PASS_KEPT && (step.Changed || DayPassed(state.LastBalloon, now))) {
        step.Balloon = 1;
        state.LastBalloon = now;
    }
    state.Known = 1;
    state.State = outcome.State;
    state.Cause = outcome.Cause;
    // The state's balloon comes first; a wait goes on being noticed until it has its own.
    if (outcome.WaitedMinutes > 0 && !step.Balloon && (!state.WaitNoticed || DayPassed(state.LastWaitNotice, now))) {
        step.WaitNotice = 1;
        state.WaitNoticed = 1;
        state.LastWaitNotice = now;
    }
    return 0;
}

// The first line (a folder or a file) is cut to what the other lines leave of the text, with
// "..." where it was cut; it is dropped when even that does not fit.
static int ComposeWithFirstLine(char *text, size_t textSize, const char *first, const char *rest)
{
    size_t room = textSize - 1;
    size_t restLength = strlen(rest) + 1;
    if (restLength >= room) {
        CopyWholeCharacters(text, rest, room);
        return 0;
    }
    room -= restLength;
    char line[MAX_PATH + 4];
    if (strlen(first) <= room) {
        lstrcpynA(line, first, sizeof line);
    } else if (room > 3) {
        size_t kept = CopyWholeCharacters(line, first, room - 3 < MAX_PATH ? room - 3 : MAX_PATH - 1);
        memcpy(line + kept, TextEllipsis, sizeof TextEllipsis);
    } else {
        line[0] = 0;
    }
    snprintf(text, textSize, "%s\n%s", line, rest);
    return 0;
}

int ComposeStateWarning(const PassOutcome &outcome, char *title, size_t titleSize, char *text, size_t textSize)
{
    const CauseText &cause = TextOf(outcome.Cause);
    char whole[sizeof DisplayTitle + 32];
    snprintf(whole, sizeof whole, outcome.State == PASS_SHORT ? ShortTitle(outcome.Cause) : TextBalloonFailed,
             DisplayTitle);
    CopyWholeCharacters(title, whole, titleSize - 1);
    char figures[96] = "";
    // A pass that refused its settings measured nothing; one over a limit kept the free space,
    // and its key and value say more than the figures.
    bool refused = outcome.Cause == CAUSE_SETTINGS_INVALID || outcome.Cause == CAUSE_FOLDER_TOO_LONG ||
                   outcome.Cause == CAUSE_EXT_TOO_LONG || outcome.Cause == CAUSE_COMPANION_TOO_LONG ||
                   outcome.Cause == CAUSE_KEEP_TOO_LONG;
    if (!refused && !OverLimit(outcome.Cause)) {
        if (outcome.Measured)
            snprintf(figures, sizeof figures, TextBalloonFigures, MegabyteFigure((INT64)outcome.FreeBytes),
                     outcome.FreeSpaceSize);
        else
            snprintf(figures, sizeof figures, TextBalloonNoFigure, outcome.FreeSpaceSize);
    }
    // The key and value at fault, kept short: the rest of the balloon matters more.
    char detail[48] = "";
    if (outcome.Detail[0] != 0) {
        char cut[40];
        CopyWholeCharacters(cut, outcome.Detail, sizeof cut - 1);
        snprintf(detail, sizeof detail, TextBalloonDetail, cut);
    }
    char rest[512];
    snprintf(rest, sizeof rest, "%s%s%s\n%s", figures, detail, cause.Happened, cause.ToDo);
    return ComposeWithFirstLine(text, textSize, outcome.TargetFolder, rest);
}

static UINT64 Now(void)
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return ((UINT64)now.dwHighDateTime << 32) | now.dwLowDateTime;
}

static int LogChange(const PassOutcome &outcome)
{
    if (outcome.State == PASS_KEPT)
        return LogLine(TextWarningCleared, "");
    char label[128], detail[64];
    const char *text = TextOf(outcome.Cause).Label;
    CopyWholeCharacters(detail, outcome.Detail, sizeof detail - 1);
    if (detail[0] != 0)
        snprintf(label, sizeof label, TextCauseAndDetail, text, detail);
    else
        lstrcpynA(label, text, sizeof label);
    if (outcome.State == PASS_SHORT)
        return LogLine(OverLimit(outcome.Cause) ? TextWarningOverLimit : TextWarningShort, label);
    return LogLine(TextWarningFailed, label);
}

static int ShowWaitNotice(const PassOutcome &outcome)
{
    LogValue(TextWarningWaited, outcome.WaitedMinutes);
    char title[sizeof DisplayTitle + 32], rest[256], text[256];
    snprintf(title, sizeof title, TextBalloonWaited, DisplayTitle);
    snprintf(rest, sizeof rest, TextBalloonWaitedText, outcome.WaitedMinutes);
    ComposeWithFirstLine(text, sizeof text, outcome.TargetFolder, rest);
    return ShowTrayBalloon(title, text);
}

static WarningState Warning;

int NotePassOutcome(const PassOutcome &outcome)
{
    WarningStep step;
    DecideWarning(Warning, outcome, Now(), step);
    if (step.Recheck) {
        LogLine(TextWarningRecheck, outcome.TargetFolder);
        return WARNING_RECHECK;
    }
    if (step.Changed) {
        LogChange(outcome);
        SetTrayWarning(outcome.State != PASS_KEPT);
    }
    if (step.Balloon) {
        char title[64], text[256];
        ComposeStateWarning(outcome, title, sizeof title, text, sizeof text);
        ShowTrayBalloon(title, text);
    }
    if (step.WaitNotice)
        ShowWaitNotice(outcome);
    return 0;
}

int NoteSettingsUnreadable(const char *iniPath)
{
    LogLine(TextWarningUnreadable, iniPath);
    char title[sizeof DisplayTitle + 32], text[256];
    snprintf(title, sizeof title, TextBalloonUnreadable, DisplayTitle);
    ComposeWithFirstLine(text, sizeof text, iniPath, TextBalloonUnreadableText);
    return ShowTrayBalloon(title, text);
}
