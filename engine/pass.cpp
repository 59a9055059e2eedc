// engine/pass.cpp: one cleaning pass
#include "engine/pass.h"
#include "engine/companions.h"
#include "engine/deletion.h"
#include "engine/emptyfolders.h"
#include "engine/freespace.h"
#include "engine/keep.h"
#include "engine/ownfiles.h"
#include "engine/scan.h"
#include "engine/settingscheck.h"
#include "fs/bigblock.h"
#include "fs/listed.h"
#include "log/log.h"
#include "resources/texts.h"
#include "settings/ini.h"
#include "settings/limits.h"
#include <stdint.h>
#include <stdio.h>
#include <string.h>

struct PassState {
    // The watched folder, where every walk of the pass starts and the volume is measured.
    Walk *Folder;
    FreeSpace Space;
    INT64 Predicted;
    int FigureShown;
    // 1 once a deletion freed less than the file's length (another name holds it, it is sparse
    // or compressed), or a measurement after deletions found less than they were predicted to
    // free: the reason a pass that ends short gives.
    int FellShort;
    // The limits beside the minimum: files last written before OlderThan (FILETIME units, 0
    // for no age limit) go, and so do the oldest while the matching files' Total (their
    // lengths, less what each deletion took off) is above MaxTotal (-1 for no such limit).
    UINT64 OlderThan;
    INT64 MaxTotal;
    INT64 Total;
    // 1 once a file past the age limit was skipped or could not be deleted.
    int OldKept;
    // When the pass started, which the age limit counts back from.
    FILETIME Started;
};

// Which rule asks for a file: the free space first, so that a file it asks for reads as it
// always has; the others name themselves on the deletion line.
static const int AskedByNone = 0;
static const int AskedByFree = 1;
static const int AskedByAge = 2;
static const int AskedBySize = 3;

static const char *YesNo(INT32 flag)
{
    return flag != 0 ? TextYes : TextNo;
}

static int WriteTestHeader(const FolderSettings &settings)
{
    LogLine(TextTestStart, "");
    LogLine(TextHeaderFolder, settings.TargetFolder);
    LogLine(TextHeaderExtensions, settings.TargetExt);
    LogLine(TextHeaderSubfolders, YesNo(settings.FindSubFolder));
    LogLine(TextHeaderEmptied, YesNo(settings.DelSubFolder));
    LogLine(TextHeaderReadOnly, YesNo(settings.DelReadOnly));
    LogLine(TextHeaderHidden, YesNo(settings.DelHidden));
    LogValue(TextHeaderMinimum, settings.FreeSpaceSize);
    // Rules a user sets for recordings only; without them the header is as it always was.
    if (settings.CompanionExt[0] != '\0')
        LogLine(TextHeaderCompanions, settings.CompanionExt);
    if (settings.KeepPattern[0] != '\0')
        LogLine(TextHeaderKeep, settings.KeepPattern);
    return 0;
}

// A sum beyond the largest signed 64-bit number stays at it, so the prediction never wraps
// to a small figure.
static INT64 AddFreed(INT64 predicted, UINT64 freed)
{
    UINT64 room = (UINT64)(INT64_MAX - (predicted > 0 ? predicted : 0));
    if (freed > room)
        return INT64_MAX;
    return predicted + (INT64)freed;
}

// A limit out of its range (a record not filled by the loader, which marks such a value and
// puts 0 in its place) keeps nothing: no file goes by a value the settings do not hold.
static INT32 LimitInForce(int limit, INT32 value)
{
    return WithinLimits(limit, value) ? value : 0;
}

// The limits in force are named where the pass starts, only when they are on: with both off
// the lines are what they always were.
static int WriteLimitHeader(const FolderSettings &settings)
{
    INT32 days = LimitInForce(UNUSABLE_MAXAGEDAYS, settings.MaxAgeDays);
    INT32 size = LimitInForce(UNUSABLE_MAXFOLDERSIZE, settings.MaxFolderSize);
    if (days != 0)
        LogValue(TextHeaderMaxAge, days);
    if (size != 0)
        LogValue(TextHeaderMaxSize, size);
    return 0;
}

static UINT64 FileTimeValue(const FILETIME &time)
{
    return ((UINT64)time.dwHighDateTime << 32) | time.dwLowDateTime;
}

static const UINT64 FileTimeDay = 24ull * 60 * 60 * 10000000;

// The age limit counts back from the pass's start; the total is of what the scan listed.
static int StartLimits(const FolderSettings &settings, const FileList *list, PassState &state)
{
    INT32 days = LimitInForce(UNUSABLE_MAXAGEDAYS, settings.MaxAgeDays);
    INT32 size = LimitInForce(UNUSABLE_MAXFOLDERSIZE, settings.MaxFolderSize);
    state.OlderThan = 0;
    if (days != 0) {
        UINT64 back = (UINT64)days * FileTimeDay, started = FileTimeValue(state.Started);
        // A clock before the limit's span keeps everything rather than wrap to delete all.
        state.OlderThan = started > back ? started - back : 0;
    }
    state.MaxTotal = size != 0 ? (INT64)size * Megabyte : -1;
    state.Total = 0;
    // Sparse files may claim lengths near the largest number: the sum stops there, which is
    // above every limit.
    if (size != 0)
        for (UINT32 i = 0; i < list->Count; i++)
            state.Total = AddFreed(state.Total, EntryAt(list, i).Size);
    return 0;
}

static int IsPastAge(const PassState &state, const FileEntry &entry)
{
    return state.OlderThan != 0 && FileTimeValue(entry.LastWrite) < state.OlderThan;
}

static int AskedFor(const PassState &state, const FileEntry &entry, bool freeAsks)
{
    if (freeAsks)
        return AskedByFree;
    if (IsPastAge(state, entry))
        return AskedByAge;
    if (state.MaxTotal >= 0 && state.Total > state.MaxTotal)
        return AskedBySize;
    return AskedByNone;
}

static const char *DeletingLine(int test, int asked)
{
    if (asked == AskedByAge)
        return test ? TextTestDeletingByAge : TextDeletingByAge;
    if (asked == AskedBySize)
        return test ? TextTestDeletingBySize : TextDeletingBySize;
    return test ? TextTestDeleting : TextDeleting;
}

static int ShowMeasuredFigure(PassState &state)
{
    LogValue(TextMeasured, MegabyteFigure((INT64)state.Space.FreeBytes));
    state.FigureShown = 1;
    return 0;
}

// Returns 1 when the candidate counts as deleted, with what that frees in `freed`; 0 when it was
// skipped or its deletion failed.
static int HandleCandidate(const FolderSettings &settings, ListedWay &way, const FileList *list,
                           const FileEntry &entry, const PassState &state, int test, int asked, UINT64 &freed)
{
    ShowListed(way, list, entry);
    DeletionLines lines = {DeletingLine(0, asked), DeletingLine(1, asked)};
    return DeleteByRules(settings, way, list, ListedFileOf(list, entry), state.Space.Unit, test, lines, freed);
}

static INT64 RequiredBytes(const FolderSettings &settings)
{
    return (INT64)((UINT64)(UINT32)settings.FreeSpaceSize * (UINT64)Megabyte);
}


// How the deletion loop ended: with the minimum reached (measured, once files were deleted),
// with every candidate gone through, or stopped short of the minimum after the volume was
// measured again (or could not be). -1: no memory for the paths (counted as gone through).
static const int LoopReached = 0;
static const int LoopExhausted = 1;
static const int LoopShort = 2;
static const int LoopGoesOn = 3;

// How many times the loop goes on from a measurement that fell short of its prediction: each
// time it deletes about what is still missing, so a volume that frees nothing by deletions
// loses a few times that, not every candidate.
static const int MostRoundsOn = 3;

// The prediction reached the minimum after deletions: the volume is measured, since a
// deletion may free less than it was predicted to (another name of the file made since, a
// program that still holds it open). Short of the minimum the loop goes on from the
// measured figure, a few times at most.
static int MeasureAgain(const FolderSettings &settings, PassState &state, int &roundsOn)
{
    if (MeasureFreeSpace(state.Folder->Path, settings.TargetFolder, state.Space) != 0)
        return LoopShort;
    if ((INT64)state.Space.FreeBytes >= RequiredBytes(settings))
        return LoopReached;
    state.FellShort = 1;
    LogValue(TextMeasuredAgain, MegabyteFigure((INT64)state.Space.FreeBytes));
    if (roundsOn == MostRoundsOn) {
        LogLine(TextStoppedShort, "");
        return LoopShort;
    }
    roundsOn++;
    state.Predicted = (INT64)state.Space.FreeBytes;
    return LoopGoesOn;
}

// Where the free-space rule stands in the deletion loop.
struct FreeRule {
    int RoundsOn;
    // A file went for the minimum since the volume was last measured.
    bool DeletedSinceMeasured;
    // LoopGoesOn while the rule may still ask; LoopReached or LoopShort once it asks no more.
    int Ended;
};

// Whether the minimum asks for the next file. In a test pass only the deletion line's reason
// hangs on it: a test pass goes through every candidate.
static bool FreeAsks(const FolderSettings &settings, PassState &state, FreeRule &rule, int test)
{
    if (test)
        return state.Predicted < RequiredBytes(settings);
    if (rule.Ended != LoopGoesOn)
        return false;
    if (state.Predicted < RequiredBytes(settings))
        return true;
    if (!rule.DeletedSinceMeasured)
        return false;
    rule.DeletedSinceMeasured = false;
    int measured = MeasureAgain(settings, state, rule.RoundsOn);
    if (measured == LoopGoesOn)
        return true;
    rule.Ended = measured;
    return false;
}

static int LoopEnded(const FolderSettings &settings, const PassState &state, const FreeRule &rule, int test)
{
    if (test)
        return LoopExhausted;
    if (rule.Ended != LoopGoesOn)
        return rule.Ended;
    return state.Predicted >= RequiredBytes(settings) ? LoopReached : LoopExhausted;
}

// The rules are asked before every candidate and once after the last; the candidates come
// oldest first, so the first file no rule asks for ends a real pass's loop: the age limit asks
// for no newer file, and neither the minimum nor the total asks for more by a file kept.
static int RunCandidates(const FolderSettings &settings, const FileList *list, PassState &state, int test,
                         ListedWay &way, CompanionPass &companions)
{
    state.Predicted = (INT64)state.Space.FreeBytes;
    FreeRule rule = {0, false, LoopGoesOn};
    for (UINT32 i = 0;; i++) {
        bool freeAsks = FreeAsks(settings, state, rule, test);
        if (i >= list->Count)
            return LoopEnded(settings, state, rule, test);
        const FileEntry &entry = EntryAt(list, OrderAt(list, i));
        // Deleted, or counted in a test pass, already as the companion of another.
        if (WasCounted(companions, entry.FileId))
            continue;
        int asked = AskedFor(state, entry, freeAsks);
        if (!test && asked == AskedByNone)
            return LoopEnded(settings, state, rule, test);
        if (!state.FigureShown)
            ShowMeasuredFigure(state);
        UINT64 freed = 0, besides = 0;
        if (!HandleCandidate(settings, way, list, entry, state, test, asked, freed)) {
            if (IsPastAge(state, entry))
                state.OldKept = 1;
            continue;
        }
        if (asked == AskedByFree)
            rule.DeletedSinceMeasured = true;
        if (freed < entry.Size)
            state.FellShort = 1;
        if (companions.Length != 0) {
            // A test pass deletes nothing, so a candidate it counted may be met again as the
            // companion of a younger one.
            NoteCounted(companions, entry.FileId);
            DeleteCompanions(companions, settings, way, list, entry, state.Space.Unit, test, besides);
        }
        state.Predicted = AddFreed(AddFreed(state.Predicted, freed), besides);
        state.Total = entry.Size >= (UINT64)state.Total ? 0 : state.Total - (INT64)entry.Size;
        LogValue(TextPredicted, MegabyteFigure(state.Predicted));
    }
}

// As RunCandidates; -1 when there is no memory for the paths, and nothing was tried.
static int RunDeletionLoop(const FolderSettings &settings, const FileList *list, PassState &state, int test,
                           const OwnFiles &own, const KeepRule *keep)
{
    ListedWay *way = (ListedWay *)ScanAlloc(sizeof(ListedWay));
    if (!way)
        return -1;
    StartListedWay(*way, *state.Folder);
    CompanionPass companions;
    StartCompanions(companions, settings.CompanionExt, &own, keep);
    StartLimits(settings, list, state);
    int ended = RunCandidates(settings, list, state, test, *way, companions);
    EndCompanions(companions);
    ScanFree(way);
    return ended;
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

// With the minimum kept, a limit the pass could not keep, when every candidate was tried: the
// first file past the age limit kept, or the total left above its limit.
static int NoteLimitsKept(PassOutcome &outcome, const FolderSettings &settings, const PassState &state)
{
    int limit = state.OldKept ? UNUSABLE_MAXAGEDAYS : state.MaxTotal >= 0 && state.Total > state.MaxTotal ? UNUSABLE_MAXFOLDERSIZE : -1;
    if (limit < 0)
        return 0;
    outcome.State = PASS_SHORT;
    outcome.Cause = limit == UNUSABLE_MAXAGEDAYS ? CAUSE_AGE_LIMIT : CAUSE_SIZE_LIMIT;
    snprintf(outcome.Detail, sizeof outcome.Detail, TextKeyNumber, UnusableKeyName(limit),
             (int)(limit == UNUSABLE_MAXAGEDAYS ? settings.MaxAgeDays : settings.MaxFolderSize));
    return 0;
}

// Kept when the loop measured the minimum reached, or the volume, measured at the end, holds
// it. Short otherwise: for want of matching files, because deletions freed less than they
// were predicted to, or because every candidate was tried.
static int NoteEnd(PassOutcome &outcome, const FolderSettings &settings, const PassState &state, int ended,
                   UINT32 candidates)
{
    NoteMeasurement(outcome, state.Space);
    if (ended == LoopReached || (INT64)state.Space.FreeBytes >= RequiredBytes(settings))
        return NoteLimitsKept(outcome, settings, state);
    outcome.State = PASS_SHORT;
    outcome.Cause = candidates == 0 ? CAUSE_NO_MATCH : state.FellShort ? CAUSE_LESS_FREED : CAUSE_ALL_SKIPPED;
    return 0;
}

// Lists the candidates and goes through them; 0, or -2 when there was no memory for the list
// or the paths, or the watched folder could not be listed (the line written, the outcome
// noted).
static int ListAndDelete(const FolderSettings &settings, int test, const KeepRule *keeps, PassState &state,
                         PassOutcome &outcome, int &ended, UINT32 &candidates)
{
    FileList *list = NULL;
    FolderNode *root = NULL;
    // The program's own files may lie in the watched folder and match its patterns.
    OwnFiles own;
    FindOwnFiles(own);
    // A test pass shows the files it keeps, where a real pass passes them over in silence.
    int built = BuildCandidateList(settings, *state.Folder, &list, &root, &own, keeps, test);
    if (built != 0) {
        LogLine(TextListFailed, settings.TargetFolder);
        NoteFailure(outcome, built == -1 ? CAUSE_LIST_FAILED : CAUSE_FOLDER_UNREACHABLE);
        return -2;
    }
    ended = RunDeletionLoop(settings, list, state, test, own, keeps);
    candidates = list->Count;
    FreeFolderTree(root);
    FreeFileList(list);
    if (ended < 0) {
        LogLine(TextNoMemoryToDelete, settings.TargetFolder);
        NoteFailure(outcome, CAUSE_LIST_FAILED);
        return -2;
    }
    return 0;
}

// -1: the first measurement failed; -2: the folder text is not absolute, or ListAndDelete
// failed; -3: the last measurement failed.
static int RunPassSteps(const FolderSettings &settings, int test, PassOutcome &outcome, Walk &folder)
{
    // The platform would take any other text relative to the current drive or folder, the
    // root of the system drive for an empty one: nothing there is the user's to delete.
    if (StartWalk(folder, settings.TargetFolder, sizeof settings.TargetFolder) == -1) {
        LogLine(TextNotAbsolute, settings.TargetFolder);
        NoteFailure(outcome, CAUSE_NOT_ABSOLUTE);
        return -2;
    }
    PassState state = {};
    state.Folder = &folder;
    GetSystemTimeAsFileTime(&state.Started);
    if (MeasureFreeSpace(folder.Path, settings.TargetFolder, state.Space) != 0) {
        LogLine(TextNotMeasured, settings.TargetFolder);
        NoteFailure(outcome, CAUSE_NOT_MEASURED);
        return -1;
    }
    NoteMeasurement(outcome, state.Space);
    if (test) {
        LogLine(TextBlankLine, "");
        ShowMeasuredFigure(state);
        LogLine(TextFileListHead, "");
        LogLine(TextFileListOrder, "");
    }
    int ended = 0;
    UINT32 candidates = 0;
    KeepRule keep;
    const KeepRule *keeps = StartKeepRule(keep, settings.KeepPattern) ? &keep : NULL;
    if (ListAndDelete(settings, test, keeps, state, outcome, ended, candidates) != 0)
        return -2;
    // Without the subfolders, no folder below the watched one is the pass's to remove.
    if (settings.FindSubFolder != 0 && settings.DelSubFolder != 0) {
        if (test)
            LogLine(TextFolderListHead, "");
        RemoveEmptyFolders(folder, test, keeps);
    }
    LogLine(test ? TextTestEnd : TextPassEnd, "");
    if (MeasureFreeSpace(folder.Path, settings.TargetFolder, state.Space) != 0) {
        LogLine(TextNotMeasured, settings.TargetFolder);
        NoteFailure(outcome, CAUSE_NOT_MEASURED);
        return -3;
    }
    NoteEnd(outcome, settings, state, ended, candidates);
    if (state.FigureShown)
        LogValue(TextMeasuredAtEnd, MegabyteFigure((INT64)state.Space.FreeBytes));
    return 0;
}

// The pass's lines start; then the watched folder's walk, which every step of the pass uses.
static int RunPass(const FolderSettings &settings, int test, PassOutcome &outcome)
{
    if (test)
        WriteTestHeader(settings);
    else
        LogLine(TextPassStart, "");
    WriteLimitHeader(settings);
    Walk *folder = (Walk *)ScanAlloc(sizeof(Walk));
    if (!folder) {
        LogLine(TextListFailed, settings.TargetFolder);
        NoteFailure(outcome, CAUSE_LIST_FAILED);
        return -2;
    }
    int status = RunPassSteps(settings, test, outcome, *folder);
    ScanFree(folder);
    return status;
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
    int status = RunPass(settings, test, result);
    LogHoldFile(0);
    return status;
}
