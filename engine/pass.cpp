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
    // Rules a user sets for recordings only; without them the header is as it always was.
    if (settings.CompanionExt[0] != '\0')
        LogLine(TextHeaderCompanions, settings.CompanionExt);
    if (settings.KeepPattern[0] != '\0')
        LogLine(TextHeaderKeep, settings.KeepPattern);
    return 0;
}

static int ShowMeasuredFigure(PassState &state)
{
    LogValue(TextMeasured, MegabyteFigure((INT64)state.Space.FreeBytes));
    state.FigureShown = 1;
    return 0;
}

static const DeletionLines CandidateLines = {TextDeleting, TextTestDeleting};

// Returns 1 when the candidate counts as deleted, with what that frees in `freed`; 0 when it was
// skipped or its deletion failed.
static int HandleCandidate(const FolderSettings &settings, ListedWay &way, const FileList *list,
                           const FileEntry &entry, const PassState &state, int test, UINT64 &freed)
{
    ShowListed(way, list, entry);
    return DeleteByRules(settings, way, list, ListedFileOf(list, entry), state.Space.Unit, test, CandidateLines, freed);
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
                         ListedWay &way, CompanionPass &companions)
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
        // Deleted, or counted in a test pass, already as the companion of another.
        if (WasCounted(companions, entry.FileId))
            continue;
        if (!state.FigureShown)
            ShowMeasuredFigure(state);
        UINT64 freed = 0, besides = 0;
        if (!HandleCandidate(settings, way, list, entry, state, test, freed))
            continue;
        deletedSinceMeasured = true;
        if (freed < entry.Size)
            state.FellShort = 1;
        if (companions.Length != 0) {
            // A test pass deletes nothing, so a candidate it counted may be met again as the
            // companion of a younger one.
            NoteCounted(companions, entry.FileId);
            DeleteCompanions(companions, settings, way, list, entry, state.Space.Unit, test, besides);
        }
        state.Predicted = AddFreed(AddFreed(state.Predicted, freed), besides);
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
