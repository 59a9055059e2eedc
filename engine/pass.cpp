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
#include "fs/place.h"
#include "log/log.h"
#include "resources/texts.h"
#include <new>
#include <stdint.h>
#include <string.h>

struct PassState {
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

// Where the candidates are reached and how the log shows them: the exact path of the
// candidate, and the place where the platform must say its handle is. The watched folder is
// asked its name once (Known 1; -1 when it could not be, and then no candidate can be told to
// be at its place), and the place of the folder last used is kept, since the candidates come
// in age order, which goes from folder to folder.
struct CandidateWay {
    FsPath Path;
    char Shown[ShownRoom];
    const FolderNode *Folder;
    size_t FolderLength;
    int Known;
    ListedPlace Place;
    PlaceMark WatchedMark;
    PlaceMark FolderMark;
    HandleName Answer;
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

// Opens the watched folder, checked to be the folder listed, for the name the platform gives
// it: the start of every candidate's place.
static int KnowWatchedFolder(CandidateWay &way, const FileList *list, const FolderNode *watched)
{
    FileIdentity listed = {};
    listed.FileId = watched->FileId;
    HANDLE folder = INVALID_HANDLE_VALUE;
    HandleGuard closing(folder);
    if (FolderPath(watched, way.Path) < 0 || OpenChecked(way.Path, listed, list->Volume, 1, 0, folder) != 0 ||
        StartPlace(way.Place, folder, way.Path, way.Answer) != 0)
        return -1;
    way.WatchedMark = MarkPlace(way.Place);
    return 1;
}

static int PlaceOfFolder(CandidateWay &way, const FolderNode *node)
{
    if (!node->Parent)
        return CutPlace(way.Place, way.WatchedMark);
    if (PlaceOfFolder(way, node->Parent) < 0)
        return -1;
    return AppendPlace(way.Place, node->Name, node->NameLength, 0);
}

static int ReachCandidate(CandidateWay &way, const FileList *list, const FileEntry &entry)
{
    if (way.Known == 0) {
        const FolderNode *watched = entry.Parent;
        while (watched->Parent)
            watched = watched->Parent;
        way.Known = KnowWatchedFolder(way, list, watched);
    }
    if (way.Known < 0)
        return -1;
    if (way.Folder != entry.Parent) {
        way.Folder = NULL;
        if (FolderPath(entry.Parent, way.Path) < 0 || PlaceOfFolder(way, entry.Parent) < 0)
            return -1;
        way.Folder = entry.Parent;
        way.FolderLength = way.Path.Length;
        way.FolderMark = MarkPlace(way.Place);
    }
    CutPath(way.Path, way.FolderLength);
    CutPlace(way.Place, way.FolderMark);
    size_t length;
    const WCHAR *name = EntryName(list, entry, length);
    if (AppendName(way.Path, name, length, 0) < 0)
        return -1;
    return AppendPlace(way.Place, name, length, 1);
}

// What the checks of a candidate found: the very file listed, at exactly its place and as
// the listing saw it; not the file listed (gone, another file, reached elsewhere through a
// link); or the file listed, changed since.
static const int CandidateAsListed = 0;
static const int CandidateNotListed = -1;
static const int CandidateChanged = -2;

static int ReachChecked(CandidateWay &way, const FileList *list, const FileEntry &entry, DWORD access, HANDLE &file,
                        FileIdentity &found)
{
    FileIdentity listed = ListedEntryIdentity(entry.FileId, entry.Attributes, entry.Size, entry.LastWrite);
    if (ReachCandidate(way, list, entry) < 0 || OpenChecked(way.Path, listed, list->Volume, 0, access, file, &found) != 0 ||
        CheckPlace(file, found, way.Place, way.Answer) != 0)
        return CandidateNotListed;
    // The skip rules read the listing's attributes: the same as the handle's, or the file is
    // changed and skipped as such.
    return IsUnchanged(found, listed) ? CandidateAsListed : CandidateChanged;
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

// Deletes a checked file through its handle, clearing its read-only bit first when it has
// one. 1 when it was deleted, 0 when not (its lines written).
static int DeleteChecked(CandidateWay &way, HANDLE file, bool readOnly)
{
    if (readOnly && ClearReadOnly(file) != 0) {
        LogLine(TextClearingReadOnly, way.Shown);
        LogLine(TextFailed, "");
        return 0;
    }
    LogLine(TextDeleting, way.Shown);
    if (DeleteGuarded(file) != 0) {
        LogLine(TextFailed, "");
        return 0;
    }
    return 1;
}

// Returns 1 when the file counts as deleted, with what that frees in `freed`; 0 when it was
// skipped or its deletion failed. Every rule that skips a file is applied before anything is
// changed on it. A test pass asks each file what it occupies, so that its forecast counts what
// a real pass would.
static int HandleCandidate(const FolderSettings &settings, CandidateWay &way, const FileList *list,
                           const FileEntry &entry, const PassState &state, int test, UINT64 &freed)
{
    ShownCandidatePath(list, entry, way.Shown);
    bool readOnly = (entry.Attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (readOnly && settings.DelReadOnly == 0) {
        LogLine(TextSkipReadOnly, way.Shown);
        return 0;
    }
    if ((entry.Attributes & FILE_ATTRIBUTE_HIDDEN) && settings.DelHidden == 0) {
        LogLine(TextSkipHidden, way.Shown);
        return 0;
    }
    FileIdentity found = {};
    if (test) {
        LogLine(TextTestDeleting, way.Shown);
        bool told = ReachCandidate(way, list, entry) == 0 && ReadOccupied(way.Path, found) == 0;
        freed = told ? FreedBy(found, entry.Size, state.Space.Unit) : RoundedSize(entry.Size, state.Space.Unit);
        return 1;
    }
    HANDLE file = INVALID_HANDLE_VALUE;
    HandleGuard closing(file);
    DWORD access = DELETE | (readOnly ? FILE_WRITE_ATTRIBUTES : 0);
    int reached = ReachChecked(way, list, entry, access, file, found);
    if (reached == CandidateChanged) {
        LogLine(TextSkipChanged, way.Shown);
        return 0;
    }
    if (reached != CandidateAsListed) {
        // A file that is gone, or is no longer the file listed, is never reached instead.
        LogLine(TextDeleting, way.Shown);
        LogLine(TextFailed, "");
        return 0;
    }
    if (!DeleteChecked(way, file, readOnly))
        return 0;
    freed = FreedBy(found, entry.Size, state.Space.Unit);
    return 1;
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
    if (MeasureFreeSpace(settings.TargetFolder, state.Space) != 0)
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
                         CandidateWay &way)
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
    // Zero-filled: no folder named yet, none kept.
    CandidateWay *way = (CandidateWay *)ScanAlloc(sizeof(CandidateWay));
    if (!way)
        return -1;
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

static int RunPassSteps(const FolderSettings &settings, int test, PassOutcome &outcome)
{
    if (test)
        WriteTestHeader(settings);
    else
        LogLine(TextPassStart, "");

    // The platform would take any other text relative to the current drive or folder, the
    // root of the system drive for an empty one: nothing there is the user's to delete.
    if (!IsAbsoluteFolder(settings.TargetFolder)) {
        LogLine(TextNotAbsolute, settings.TargetFolder);
        NoteFailure(outcome, CAUSE_NOT_ABSOLUTE);
        return -2;
    }
    PassState state = {};
    if (MeasureFreeSpace(settings.TargetFolder, state.Space) != 0) {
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

    FileList *list = NULL;
    FolderNode *root = NULL;
    // The program's own files may lie in the watched folder and match its patterns.
    OwnFiles own;
    FindOwnFiles(own);
    int built = BuildCandidateList(settings, &list, &root, &own);
    if (built != 0) {
        LogLine(TextListFailed, settings.TargetFolder);
        NoteFailure(outcome, built == -1 ? CAUSE_LIST_FAILED : CAUSE_FOLDER_UNREACHABLE);
        return -2;
    }
    int ended = RunDeletionLoop(settings, list, state, test);
    UINT32 candidates = list->Count;
    FreeFolderTree(root);
    FreeFileList(list);
    if (ended < 0) {
        LogLine(TextNoMemoryToDelete, settings.TargetFolder);
        NoteFailure(outcome, CAUSE_LIST_FAILED);
        return -2;
    }

    // Without the subfolders, no folder below the watched one is the pass's to remove.
    if (settings.FindSubFolder != 0 && settings.DelSubFolder != 0) {
        if (test)
            LogLine(TextFolderListHead, "");
        RemoveEmptyFolders(settings.TargetFolder, test);
    }
    LogLine(test ? TextTestEnd : TextPassEnd, "");

    if (MeasureFreeSpace(settings.TargetFolder, state.Space) != 0) {
        LogLine(TextNotMeasured, settings.TargetFolder);
        NoteFailure(outcome, CAUSE_NOT_MEASURED);
        return -3;
    }
    NoteEnd(outcome, settings, state, ended, candidates);
    if (state.FigureShown)
        LogValue(TextMeasuredAtEnd, MegabyteFigure((INT64)state.Space.FreeBytes));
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
