// engine/pass.cpp: one cleaning pass
#include "engine/pass.h"
#include "engine/emptyfolders.h"
#include "engine/freespace.h"
#include "engine/ownfiles.h"
#include "engine/scan.h"
#include "engine/settingscheck.h"
#include "fs/bigblock.h"
#include "fs/listed.h"
#include "log/log.h"
#include "resources/texts.h"
#include <stdint.h>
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
};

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
    return 0;
}

static int ShowMeasuredFigure(PassState &state)
{
    LogValue(TextMeasured, MegabyteFigure((INT64)state.Space.FreeBytes));
    state.FigureShown = 1;
    return 0;
}

// The size rounded up to whole allocation units.
static UINT64 RoundedSize(UINT64 size, DWORD unitBytes)
{
    // A volume that reports no allocation unit must not stop the pass with a division fault.
    UINT64 unit = unitBytes != 0 ? unitBytes : 1;
    UINT64 units = size / unit + (size % unit != 0 ? 1 : 0);
    return units > UINT64_MAX / unit ? UINT64_MAX : units * unit;
}

// What deleting a file frees: what it occupies on disk (a preallocated file more than its
// length, a sparse or compressed one less), and nothing while another name of it remains. Where
// the platform does not tell, its size rounded up to the allocation unit.
static UINT64 FreedBy(const FileIdentity &found, UINT64 size, DWORD unit)
{
    if (found.Links > 1)
        return 0;
    return found.HasAllocation ? found.Allocation : RoundedSize(size, unit);
}

// Returns 1 when the file counts as deleted, with what that frees in `freed`; 0 when it was
// skipped or its deletion failed. Every rule that skips a file is applied before anything is
// changed on it. A test pass asks each file what it occupies, so that its forecast counts what
// a real pass would.
static int HandleCandidate(const FolderSettings &settings, ListedWay &way, const FileList *list,
                           const FileEntry &entry, const PassState &state, int test, UINT64 &freed)
{
    ShowListed(way, list, entry);
    const char *shown = way.At.Shown;
    if ((entry.Attributes & FILE_ATTRIBUTE_READONLY) && settings.DelReadOnly == 0) {
        LogLine(TextSkipReadOnly, shown);
        return 0;
    }
    if ((entry.Attributes & FILE_ATTRIBUTE_HIDDEN) && settings.DelHidden == 0) {
        LogLine(TextSkipHidden, shown);
        return 0;
    }
    FileIdentity found = {};
    if (test) {
        LogLine(TextTestDeleting, shown);
        bool told = ReadListedOccupied(way, list, entry, found) == 0;
        freed = told ? FreedBy(found, entry.Size, state.Space.Unit) : RoundedSize(entry.Size, state.Space.Unit);
        return 1;
    }
    switch (DeleteListed(way, list, entry, found)) {
    case LISTED_DELETED:
        LogLine(TextDeleting, shown);
        freed = FreedBy(found, entry.Size, state.Space.Unit);
        return 1;
    case LISTED_CHANGED:
        LogLine(TextSkipChanged, shown);
        return 0;
    case LISTED_READ_ONLY_KEPT:
        LogLine(TextClearingReadOnly, shown);
        break;
    default:
        // A file that is gone, or is no longer the file listed, is never reached instead.
        LogLine(TextDeleting, shown);
        break;
    }
    LogLine(TextFailed, "");
    return 0;
}

static INT64 RequiredBytes(const FolderSettings &settings)
{
    return (INT64)((UINT64)(UINT32)settings.FreeSpaceSize * (UINT64)Megabyte);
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

// The stop test comes before every candidate and once after the last.
static int RunCandidates(const FolderSettings &settings, const FileList *list, PassState &state, int test,
                         ListedWay &way)
{
    state.Predicted = (INT64)state.Space.FreeBytes;
    int roundsOn = 0;
    bool deletedSinceMeasured = false;
    for (UINT32 i = 0;; i++) {
        if (!test && state.Predicted >= RequiredBytes(settings)) {
            if (!deletedSinceMeasured)
                return LoopReached;
            int measured = MeasureAgain(settings, state, roundsOn);
            if (measured != LoopGoesOn)
                return measured;
            deletedSinceMeasured = false;
        }
        if (i >= list->Count)
            return LoopExhausted;
        const FileEntry &entry = EntryAt(list, OrderAt(list, i));
        if (!state.FigureShown)
            ShowMeasuredFigure(state);
        UINT64 freed = 0;
        if (!HandleCandidate(settings, way, list, entry, state, test, freed))
            continue;
        deletedSinceMeasured = true;
        if (freed < entry.Size)
            state.FellShort = 1;
        state.Predicted = AddFreed(state.Predicted, freed);
        LogValue(TextPredicted, MegabyteFigure(state.Predicted));
    }
}

// As RunCandidates; -1 when there is no memory for the paths, and nothing was tried.
static int RunDeletionLoop(const FolderSettings &settings, const FileList *list, PassState &state, int test)
{
    ListedWay *way = (ListedWay *)ScanAlloc(sizeof(ListedWay));
    if (!way)
        return -1;
    StartListedWay(*way, *state.Folder);
    int ended = RunCandidates(settings, list, state, test, *way);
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

// Kept when the loop measured the minimum reached, or the volume, measured at the end, holds
// it. Short otherwise: for want of matching files, because deletions freed less than they
// were predicted to, or because every candidate was tried.
static int NoteEnd(PassOutcome &outcome, const FolderSettings &settings, const PassState &state, int ended,
                   UINT32 candidates)
{
    NoteMeasurement(outcome, state.Space);
    if (ended == LoopReached || (INT64)state.Space.FreeBytes >= RequiredBytes(settings))
        return 0;
    outcome.State = PASS_SHORT;
    outcome.Cause = candidates == 0 ? CAUSE_NO_MATCH : state.FellShort ? CAUSE_LESS_FREED : CAUSE_ALL_SKIPPED;
    return 0;
}

// Lists the candidates and goes through them; 0, or -2 when there was no memory for the list
// or the paths, or the watched folder could not be listed (the line written, the outcome
// noted).
static int ListAndDelete(const FolderSettings &settings, int test, PassState &state, PassOutcome &outcome, int &ended,
                         UINT32 &candidates)
{
    FileList *list = NULL;
    FolderNode *root = NULL;
    // The program's own files may lie in the watched folder and match its patterns.
    OwnFiles own;
    FindOwnFiles(own);
    int built = BuildCandidateList(settings, *state.Folder, &list, &root, &own);
    if (built != 0) {
        LogLine(TextListFailed, settings.TargetFolder);
        NoteFailure(outcome, built == -1 ? CAUSE_LIST_FAILED : CAUSE_FOLDER_UNREACHABLE);
        return -2;
    }
    ended = RunDeletionLoop(settings, list, state, test);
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
    if (ListAndDelete(settings, test, state, outcome, ended, candidates) != 0)
        return -2;
    // Without the subfolders, no folder below the watched one is the pass's to remove.
    if (settings.FindSubFolder != 0 && settings.DelSubFolder != 0) {
        if (test)
            LogLine(TextFolderListHead, "");
        RemoveEmptyFolders(folder, test);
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
