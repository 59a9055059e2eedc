// engine/settingscheck.cpp: no pass deletes by settings that the settings do not really hold
#include "engine/settingscheck.h"
#include "log/log.h"
#include "resources/texts.h"
#include "settings/ini.h"
#include "settings/limits.h"
#include <stdio.h>
#include <string.h>

static int Refuse(const char *line, int cause, int test, PassOutcome &outcome)
{
    outcome.State = PASS_FAILED;
    outcome.Cause = cause;
    LogLine(test ? TextTestStart : TextPassStart, "");
    LogLine(line, outcome.Detail);
    LogLine(test ? TextTestEnd : TextPassEnd, "");
    return -4;
}

// The key, then the text in whole characters as far as it fits, and "..." where it goes on.
static int DescribeOverlong(const char *key, const OverlongText &text, char *detail, size_t size)
{
    int length = snprintf(detail, size, TextKeyValue, key, "");
    size_t at = length > 0 ? (size_t)length : 0, from = 0;
    const char *start = text.Start;
    while (start[from] != 0) {
        size_t next = CharNextA(start + from) - start;
        if (at + (next - from) + 4 > size)
            break;
        memcpy(detail + at, start + from, next - from);
        at += next - from;
        from = next;
    }
    const char *more = (INT32)from < text.Length ? TextEllipsis : "";
    memcpy(detail + at, more, strlen(more) + 1);
    return 0;
}

int RefuseUnusableSettings(const FolderSettings &settings, int test, PassOutcome &outcome)
{
    // A text that does not fit its field: the folder decides what a pass touches at all, so
    // it comes first.
    for (int i = 0; i < OVERLONG_COUNT; i++) {
        if (!settings.Overlong[i].Present)
            continue;
        DescribeOverlong(OverlongKeyName(i), settings.Overlong[i], outcome.Detail, sizeof outcome.Detail);
        static const int Causes[OVERLONG_COUNT] = {CAUSE_FOLDER_TOO_LONG, CAUSE_EXT_TOO_LONG, CAUSE_COMPANION_TOO_LONG,
                                                   CAUSE_KEEP_TOO_LONG};
        int cause = Causes[i];
        // The warning shows the folder as far as it was kept; the field holds nothing.
        if (i == OVERLONG_TARGETFOLDER)
            memcpy(outcome.TargetFolder, settings.Overlong[i].Start, sizeof outcome.TargetFolder);
        return Refuse(TextRefusedTooLong, cause, test, outcome);
    }
    const UnusableNumber &mark = settings.Unusable[UNUSABLE_FREESPACESIZE];
    // The loader marks what it could not use; a record filled any other way is held to the
    // dialog's range all the same.
    if (!mark.Present && WithinLimits(UNUSABLE_FREESPACESIZE, settings.FreeSpaceSize))
        return 0;
    if (mark.Present)
        snprintf(outcome.Detail, sizeof outcome.Detail, TextKeyValue, UnusableKeyName(UNUSABLE_FREESPACESIZE), mark.Text);
    else
        snprintf(outcome.Detail, sizeof outcome.Detail, TextKeyNumber, UnusableKeyName(UNUSABLE_FREESPACESIZE),
                 (int)settings.FreeSpaceSize);
    return Refuse(TextRefusedUnusable, CAUSE_SETTINGS_INVALID, test, outcome);
}
