// engine/pass.cpp: one cleaning pass
#include "engine/pass.h"
#include "engine/emptyfolders.h"
#include "engine/freespace.h"
#include "engine/guard.h"
#include "engine/scan.h"
#include "engine/settingscheck.h"
#include "log/log.h"
#include <stdio.h>
#include <string.h>

static const INT64 Megabyte = 1048576;

struct PassState {
    FreeSpace Space;
    INT64 Predicted;
    int FigureShown;
};

static int MegabyteFigure(INT64 bytes)
{
    return (int)((bytes + Megabyte - 1) / Megabyte);
}

static const char *YesNo(INT32 flag)
{
    return flag != 0 ? "はい" : "いいえ";
}

static int WriteTestHeader(const FolderSettings &settings)
{
    LogLine("テスト開始...\n", "");
    LogLine(" [対象フォルダ                          : %s]\n", settings.TargetFolder);
    LogLine(" [対象拡張子                            : %s]\n", settings.TargetExt);
    LogLine(" [サブフォルダを対象にする              : %s]\n", YesNo(settings.FindSubFolder));
    LogLine(" [空になったサブフォルダは削除する      : %s]\n", YesNo(settings.DelSubFolder));
    LogLine(" [読み取り専用ファイルを削除対象に含める: %s]\n", YesNo(settings.DelReadOnly));
    LogLine(" [隠しファイルを削除対象に含める        : %s]\n", YesNo(settings.DelHidden));
    LogValue(" [必要な空き容量                        : %d メガバイト]\n", settings.FreeSpaceSize);
    return 0;
}

static int ShowMeasuredFigure(PassState &state)
{
    LogValue(" 現在の空き容量(実測): %d メガバイト\n", MegabyteFigure((INT64)state.Space.FreeBytes));
    state.FigureShown = 1;
    return 0;
}

// Where a file is reached: its ANSI path, or, when the code page cannot spell its name or its
// folder's, the exact UTF-16 path. The ANSI path then holds a "?" for each such character and
// serves the log alone.
struct CandidatePath {
    char Ansi[MAX_PATH * 2];
    WCHAR Wide[MAX_PATH * 2];
    int UseWide;
};

static int CallDeleteFile(void *path)
{
    const CandidatePath &target = *(const CandidatePath *)path;
    BOOL deleted = target.UseWide ? DeleteFileW(target.Wide) : DeleteFileA(target.Ansi);
    return deleted ? 0 : -1;
}

// The deletion is the one step of the loop that may fault inside the platform; a fault
// counts as a failed deletion and the pass goes on.
static int DeleteGuarded(CandidatePath &path)
{
    int result = -1;
    if (CallGuarded(CallDeleteFile, (void *)&path, &result, NULL) != 0)
        return -1;
    return result;
}

static BOOL ClearAttributes(const CandidatePath &path)
{
    if (path.UseWide)
        return SetFileAttributesW(path.Wide, FILE_ATTRIBUTE_NORMAL);
    return SetFileAttributesA(path.Ansi, FILE_ATTRIBUTE_NORMAL);
}

// Returns 1 when the file counts as deleted, 0 when it was skipped or its deletion failed.
static int HandleCandidate(const FolderSettings &settings, const FileList *list, const FileEntry &entry, int test)
{
    CandidatePath target;
    snprintf(target.Ansi, sizeof target.Ansi, "%s%s", entry.Parent->Path, entry.Name);
    // A wide path that does not fit is left empty: the calls then fail on it, as the ANSI
    // calls fail on a path beyond their limit, and never reach another file.
    int wide = WideCandidatePath(list, entry, target.Wide, MAX_PATH * 2);
    target.UseWide = wide != 0;
    if (wide < 0)
        target.Wide[0] = L'\0';
    const char *path = target.Ansi;

    if (entry.Attributes & FILE_ATTRIBUTE_READONLY) {
        if (settings.DelReadOnly == 0) {
            LogLine(" 書き込み禁止属性につきスキップ: %s\n", path);
            return 0;
        }
        if (!test && !ClearAttributes(target)) {
            LogLine(" 書き込み禁止属性の解除: %s\n", path);
            LogLine("  --> 失敗\n", "");
            return 0;
        }
    }
    if ((entry.Attributes & FILE_ATTRIBUTE_HIDDEN) && settings.DelHidden == 0) {
        LogLine(" 隠し属性につきスキップ: %s\n", path);
        return 0;
    }
    if (test) {
        LogLine(" 削除（テスト）: %s\n", path);
        return 1;
    }
    LogLine(" 削除: %s\n", path);
    if (DeleteGuarded(target) != 0) {
        LogLine("  --> 失敗\n", "");
        return 0;
    }
    return 1;
}

static INT64 RequiredBytes(const FolderSettings &settings)
{
    return (INT64)((UINT64)(UINT32)settings.FreeSpaceSize * (UINT64)Megabyte);
}

// Returns 1 when the loop went through every candidate, 0 when the prediction reached the
// minimum first.
static int RunDeletionLoop(const FolderSettings &settings, const FileList *list, PassState &state, int test)
{
    state.Predicted = (INT64)state.Space.FreeBytes;
    for (UINT32 i = 0; i < list->Count; i++) {
        const FileEntry &entry = list->Entries[list->Order[i]];
        if (!test && state.Predicted >= RequiredBytes(settings))
            return 0;
        if (!state.FigureShown)
            ShowMeasuredFigure(state);
        if (!HandleCandidate(settings, list, entry, test))
            continue;
        // A volume that reports no allocation unit must not stop the pass with a division fault.
        UINT64 unit = state.Space.Unit != 0 ? state.Space.Unit : 1;
        state.Predicted += (INT64)(((entry.Size + unit - 1) / unit) * unit);
        LogValue(" 削除後の空き容量(予測): %d メガバイト\n", MegabyteFigure(state.Predicted));
    }
    return 1;
}

static int NoteFailure(PassOutcome &outcome, int cause)
{
    outcome.State = PASS_FAILED;
    outcome.Cause = cause;
    return 0;
}

static int NoteMeasurement(PassOutcome &outcome, const FreeSpace &space)
{
    outcome.Measured = 1;
    outcome.FreeBytes = space.FreeBytes;
    return 0;
}

// Short only when every candidate was gone through and the volume, measured again, is still
// below the minimum; a loop left on the prediction counts as kept.
static int NoteEnd(PassOutcome &outcome, const FolderSettings &settings, const FreeSpace &space, int exhausted,
                   UINT32 candidates)
{
    NoteMeasurement(outcome, space);
    if (!exhausted || (INT64)space.FreeBytes >= RequiredBytes(settings))
        return 0;
    outcome.State = PASS_SHORT;
    outcome.Cause = candidates == 0 ? CAUSE_NO_MATCH : CAUSE_ALL_SKIPPED;
    return 0;
}

static int RunPassSteps(const FolderSettings &settings, int test, PassOutcome &outcome)
{
    if (test)
        WriteTestHeader(settings);
    else
        LogLine("監視開始...\n", "");

    PassState state = {};
    if (MeasureFreeSpace(settings.TargetFolder, state.Space) != 0) {
        LogLine("ディスク容量取得失敗(%s)\n", settings.TargetFolder);
        NoteFailure(outcome, CAUSE_NOT_MEASURED);
        return -1;
    }
    NoteMeasurement(outcome, state.Space);
    if (test) {
        LogLine(" \n", "");
        ShowMeasuredFigure(state);
        LogLine(" ■削除される可能性があるファイルの一覧:\n", "");
        LogLine(" （上にあるほど先に削除されます）\n", "");
    }

    FileList *list = NULL;
    FolderNode *root = NULL;
    int built = BuildCandidateList(settings, &list, &root);
    if (built != 0) {
        LogLine("ファイルリスト並べ替え失敗(%s)\n", settings.TargetFolder);
        NoteFailure(outcome, built == -1 ? CAUSE_LIST_FAILED : CAUSE_FOLDER_UNREACHABLE);
        return -2;
    }
    int exhausted = RunDeletionLoop(settings, list, state, test);
    UINT32 candidates = list->Count;
    FreeFolderTree(root);
    FreeFileList(list);

    if (settings.DelSubFolder != 0) {
        if (test)
            LogLine(" ■削除される可能性があるフォルダの一覧:\n", "");
        RemoveEmptyFolders(settings.TargetFolder, test);
    }
    LogLine(test ? "テスト終了...\n" : "監視終了...\n", "");

    if (MeasureFreeSpace(settings.TargetFolder, state.Space) != 0) {
        LogLine("ディスク容量取得失敗(%s)\n", settings.TargetFolder);
        NoteFailure(outcome, CAUSE_NOT_MEASURED);
        return -3;
    }
    NoteEnd(outcome, settings, state.Space, exhausted, candidates);
    if (state.FigureShown)
        LogValue("現在の空き容量(実測): %d メガバイト\n", MegabyteFigure((INT64)state.Space.FreeBytes));
    return 0;
}

static int StartOutcome(PassOutcome &outcome, const FolderSettings &settings)
{
    memset(&outcome, 0, sizeof outcome);
    outcome.State = PASS_KEPT;
    outcome.FreeSpaceSize = settings.FreeSpaceSize;
    lstrcpynA(outcome.TargetFolder, settings.TargetFolder, sizeof outcome.TargetFolder);
    outcome.Paused = settings.Stop != 0;
    return 0;
}

int RunCleanPass(const FolderSettings &settings, int test, PassOutcome *outcome)
{
    PassOutcome local;
    PassOutcome &result = outcome != NULL ? *outcome : local;
    StartOutcome(result, settings);
    if (!test && settings.Stop != 0)
        return 0;
    result.Paused = 0;
    if (RefuseUnusableSettings(settings, test, result) != 0)
        return -4;
    LogHoldFile(1);
    int status = RunPassSteps(settings, test, result);
    LogHoldFile(0);
    return status;
}
