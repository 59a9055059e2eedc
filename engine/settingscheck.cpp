// engine/settingscheck.cpp: no pass deletes by a minimum that the settings do not really hold
#include "engine/settingscheck.h"
#include "log/log.h"
#include <stdio.h>

int RefuseUnusableSettings(const FolderSettings &settings, int test, PassOutcome &outcome)
{
    const UnusableNumber &mark = settings.Unusable[UNUSABLE_FREESPACESIZE];
    // The loader marks what it could not use; a record filled any other way is held to the
    // dialog's range all the same.
    if (!mark.Present && settings.FreeSpaceSize >= 1 && settings.FreeSpaceSize <= 1048576)
        return 0;
    if (mark.Present)
        snprintf(outcome.Detail, sizeof outcome.Detail, "FreeSpaceSize=%s", mark.Text);
    else
        snprintf(outcome.Detail, sizeof outcome.Detail, "FreeSpaceSize=%d", (int)settings.FreeSpaceSize);
    outcome.State = PASS_FAILED;
    outcome.Cause = CAUSE_SETTINGS_INVALID;
    LogLine(test ? "テスト開始...\n" : "監視開始...\n", "");
    LogLine(" 設定ファイルの値が正しくないため、削除しません: %s\n", outcome.Detail);
    LogLine(test ? "テスト終了...\n" : "監視終了...\n", "");
    return -4;
}
