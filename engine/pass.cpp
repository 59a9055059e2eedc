// engine/pass.cpp: one cleaning pass
#include "engine/pass.h"
#include "engine/emptyfolders.h"
#include "engine/freespace.h"
#include "engine/guard.h"
#include "engine/ownfiles.h"
#include "engine/scan.h"
#include "engine/settingscheck.h"
#include "fs/bigblock.h"
#include "fs/identity.h"
#include "log/log.h"
#include <limits.h>
#include <new>
#include <stdint.h>
#include <string.h>

static const INT64 Megabyte = 1048576;

struct PassState {
    FreeSpace Space;
    INT64 Predicted;
    int FigureShown;
};

// Rounded up to whole megabytes; a figure beyond the largest integer the log shows is shown
// as that integer.
static int MegabyteFigure(INT64 bytes)
{
    INT64 figure = bytes / Megabyte + (bytes % Megabyte > 0 ? 1 : 0);
    return figure > INT_MAX ? INT_MAX : (int)figure;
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

// A folder of the candidates as the platform names it, once it was opened and found to be the
// folder listed (Known 1; 0 when the platform does not tell; -1 when it is not the folder listed).
struct NamedFolder {
    const FolderNode *Folder;
    int Known;
    WCHAR *Text;
    size_t Length;
};

// The candidates come in age order, which goes from folder to folder: the folders named last
// are kept, so that a folder is opened and named once, not at every file.
static const int KeptFolders = 64;

// Where the candidates are reached and how the log shows them: the path of the folder last
// used, and the folders named so far.
struct CandidateWay {
    FsPath Path;
    char Shown[ShownRoom];
    const FolderNode *Folder;
    size_t FolderLength;
    FsPath Named;
    FsPath Reached;
    int Known;
    NamedFolder Kept[KeptFolders];
    int NextKept;
};

static int CallDelete(void *handle)
{
    return DeleteByHandle(*(HANDLE *)handle);
}

// The deletion is the one step of the loop that may fault inside the platform; a fault
// counts as a failed deletion and the pass goes on.
static int DeleteGuarded(HANDLE handle)
{
    int result = -1;
    if (CallGuarded(CallDelete, (void *)&handle, &result, NULL) != 0)
        return -1;
    return result;
}

// Opens the candidate's folder, checked to be the folder listed, for the name the platform
// gives it.
static int NameFolder(CandidateWay &way, const FileList *list, const FolderNode *node)
{
    FileIdentity listed = {};
    listed.FileId = node->FileId;
    HANDLE folder = INVALID_HANDLE_VALUE;
    HandleGuard closing(folder);
    if (OpenChecked(way.Path, listed, list->Volume, 1, 0, folder) != 0)
        return -1;
    return PathOfHandle(folder, way.Named);
}

// Takes the folder's name from those kept, or names it and keeps it.
static int KnowFolder(CandidateWay &way, const FileList *list, const FolderNode *node)
{
    for (int i = 0; i < KeptFolders; i++) {
        const NamedFolder &kept = way.Kept[i];
        if (kept.Folder == node) {
            if (kept.Known > 0) {
                memcpy(way.Named.Text, kept.Text, (kept.Length + 1) * sizeof(WCHAR));
                way.Named.Length = kept.Length;
            }
            return kept.Known;
        }
    }
    int known = NameFolder(way, list, node);
    NamedFolder &slot = way.Kept[way.NextKept];
    way.NextKept = (way.NextKept + 1) % KeptFolders;
    delete[] slot.Text;
    slot.Text = NULL;
    slot.Folder = NULL;
    if (known > 0) {
        slot.Text = new (std::nothrow) WCHAR[way.Named.Length + 1];
        if (!slot.Text)
            return known;
        memcpy(slot.Text, way.Named.Text, (way.Named.Length + 1) * sizeof(WCHAR));
        slot.Length = way.Named.Length;
    }
    slot.Folder = node;
    slot.Known = known;
    return known;
}

static int ReachCandidate(CandidateWay &way, const FileList *list, const FileEntry &entry)
{
    if (way.Folder != entry.Parent) {
        way.Folder = NULL;
        if (FolderPath(entry.Parent, way.Path) < 0)
            return -1;
        way.Folder = entry.Parent;
        way.FolderLength = way.Path.Length;
        way.Known = KnowFolder(way, list, entry.Parent);
    }
    if (way.Known < 0)
        return -1;
    CutPath(way.Path, way.FolderLength);
    size_t length;
    const WCHAR *name = EntryName(list, entry, length);
    return AppendName(way.Path, name, length, 0);
}

// Whether the file opened lies in the folder listed: a link to a file that the platform shows
// as a plain file (Wine) is followed by every open, and its target lies elsewhere.
static bool InListedFolder(CandidateWay &way, HANDLE file)
{
    if (way.Known == 0)
        return true;
    int made = FolderOfHandle(file, way.Reached);
    if (made == 0)
        return true;
    return made > 0 && SameFolderPath(way.Reached, way.Named);
}

// Opens the very file that was listed, clears its read-only bit when it has one and deletes
// it through the same handle. Returns 1 when it was deleted, 0 when not (its lines written).
static int DeleteCandidate(CandidateWay &way, const FileList *list, const FileEntry &entry)
{
    HANDLE file = INVALID_HANDLE_VALUE;
    HandleGuard closing(file);
    bool readOnly = (entry.Attributes & FILE_ATTRIBUTE_READONLY) != 0;
    DWORD access = DELETE | (readOnly ? FILE_WRITE_ATTRIBUTES : 0);
    FileIdentity listed = ListedEntryIdentity(entry.FileId, entry.Attributes, entry.Size, entry.LastWrite);
    if (ReachCandidate(way, list, entry) < 0 || OpenChecked(way.Path, listed, list->Volume, 0, access, file) != 0 ||
        !InListedFolder(way, file)) {
        // A file that is gone, or is no longer the file listed, is never reached instead.
        LogLine(" 削除: %s\n", way.Shown);
        LogLine("  --> 失敗\n", "");
        return 0;
    }
    if (readOnly && ClearReadOnly(file) != 0) {
        LogLine(" 書き込み禁止属性の解除: %s\n", way.Shown);
        LogLine("  --> 失敗\n", "");
        return 0;
    }
    LogLine(" 削除: %s\n", way.Shown);
    if (DeleteGuarded(file) != 0) {
        LogLine("  --> 失敗\n", "");
        return 0;
    }
    return 1;
}

// Returns 1 when the file counts as deleted, 0 when it was skipped or its deletion failed.
// Every rule that skips a file is applied before anything is changed on it.
static int HandleCandidate(const FolderSettings &settings, CandidateWay &way, const FileList *list,
                           const FileEntry &entry, int test)
{
    ShownCandidatePath(list, entry, way.Shown);
    if ((entry.Attributes & FILE_ATTRIBUTE_READONLY) && settings.DelReadOnly == 0) {
        LogLine(" 書き込み禁止属性につきスキップ: %s\n", way.Shown);
        return 0;
    }
    if ((entry.Attributes & FILE_ATTRIBUTE_HIDDEN) && settings.DelHidden == 0) {
        LogLine(" 隠し属性につきスキップ: %s\n", way.Shown);
        return 0;
    }
    if (test) {
        LogLine(" 削除（テスト）: %s\n", way.Shown);
        return 1;
    }
    return DeleteCandidate(way, list, entry);
}

static INT64 RequiredBytes(const FolderSettings &settings)
{
    return (INT64)((UINT64)(UINT32)settings.FreeSpaceSize * (UINT64)Megabyte);
}

// The rounded size of a file added to the prediction; a sum beyond the largest signed 64-bit
// number stays at it, so the prediction never wraps to a small figure.
static INT64 AddRounded(INT64 predicted, UINT64 size, DWORD unitBytes)
{
    // A volume that reports no allocation unit must not stop the pass with a division fault.
    UINT64 unit = unitBytes != 0 ? unitBytes : 1;
    UINT64 units = size / unit + (size % unit != 0 ? 1 : 0);
    UINT64 room = (UINT64)(INT64_MAX - (predicted > 0 ? predicted : 0));
    if (units > room / unit)
        return INT64_MAX;
    return predicted + (INT64)(units * unit);
}

// Returns 1 when the loop went through every candidate, 0 when the prediction reached the
// minimum first.
static int RunCandidates(const FolderSettings &settings, const FileList *list, PassState &state, int test,
                         CandidateWay &way)
{
    state.Predicted = (INT64)state.Space.FreeBytes;
    for (UINT32 i = 0; i < list->Count; i++) {
        const FileEntry &entry = EntryAt(list, OrderAt(list, i));
        if (!test && state.Predicted >= RequiredBytes(settings))
            return 0;
        if (!state.FigureShown)
            ShowMeasuredFigure(state);
        if (!HandleCandidate(settings, way, list, entry, test))
            continue;
        state.Predicted = AddRounded(state.Predicted, entry.Size, state.Space.Unit);
        LogValue(" 削除後の空き容量(予測): %d メガバイト\n", MegabyteFigure(state.Predicted));
    }
    return 1;
}

// As RunCandidates; -1 when there is no memory for the paths, and nothing was tried.
static int RunDeletionLoop(const FolderSettings &settings, const FileList *list, PassState &state, int test)
{
    // Zero-filled: no folder named yet, none kept.
    CandidateWay *way = (CandidateWay *)ScanAlloc(sizeof(CandidateWay));
    if (!way)
        return -1;
    int exhausted = RunCandidates(settings, list, state, test, *way);
    for (int i = 0; i < KeptFolders; i++)
        delete[] way->Kept[i].Text;
    ScanFree(way);
    return exhausted;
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

    // The platform would take any other text relative to the current drive or folder, the
    // root of the system drive for an empty one: nothing there is the user's to delete.
    if (!IsAbsoluteFolder(settings.TargetFolder)) {
        LogLine("対象フォルダが絶対パスではありません(%s)\n", settings.TargetFolder);
        NoteFailure(outcome, CAUSE_NOT_ABSOLUTE);
        return -2;
    }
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
    // The program's own files may lie in the watched folder and match its patterns.
    OwnFiles own;
    FindOwnFiles(own);
    int built = BuildCandidateList(settings, &list, &root, &own);
    if (built != 0) {
        LogLine("ファイルリスト並べ替え失敗(%s)\n", settings.TargetFolder);
        NoteFailure(outcome, built == -1 ? CAUSE_LIST_FAILED : CAUSE_FOLDER_UNREACHABLE);
        return -2;
    }
    int exhausted = RunDeletionLoop(settings, list, state, test);
    UINT32 candidates = list->Count;
    FreeFolderTree(root);
    FreeFileList(list);
    if (exhausted < 0) {
        LogLine("メモリが足りないため、ファイルを削除できません(%s)\n", settings.TargetFolder);
        NoteFailure(outcome, CAUSE_LIST_FAILED);
        return -2;
    }

    // Without the subfolders, no folder below the watched one is the pass's to remove.
    if (settings.FindSubFolder != 0 && settings.DelSubFolder != 0) {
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
