// tests/support/scanning.cpp
#include "tests/support/scanning.h"
#include "engine/emptyfolders.h"

FolderSettings PassSettings(const std::string &folder, const char *patterns)
{
    FolderSettings settings;
    ResetSettings(settings);
    settings.Stop = 0;
    // lstrcpynA cuts a text at the field's size and ends it with a zero, so an over-long folder or
    // pattern text is shortened, not overflowed.
    lstrcpynA(settings.TargetFolder, folder.c_str(), sizeof settings.TargetFolder);
    lstrcpynA(settings.TargetExt, patterns, sizeof settings.TargetExt);
    return settings;
}

std::unique_ptr<Walk> StartedWalk(const std::string &folder, int *status)
{
    std::unique_ptr<Walk> walk(new Walk);
    // The length counts the terminating zero: for a folder text of 5 characters it is 6.
    int started = StartWalk(*walk, folder.c_str(), folder.size() + 1);
    if (status)
        *status = started;
    return walk;
}

int ListCandidates(const FolderSettings &settings, FileList **list, FolderNode **root, const OwnFiles *own)
{
    std::unique_ptr<Walk> walk(new Walk);
    // Here the size of the whole fixed field is passed, not the length of the text in it.
    int started = StartWalk(*walk, settings.TargetFolder, sizeof settings.TargetFolder);
    return started != 0 ? -2 : BuildCandidateList(settings, *walk, list, root, own);
}

int RemoveEmptyBelow(const std::string &folder, int test)
{
    int started;
    std::unique_ptr<Walk> walk = StartedWalk(folder, &started);
    return started != 0 ? -2 : RemoveEmptyFolders(*walk, test);
}

int MeasureFolder(const std::string &folder, FreeSpace &space)
{
    // The temporary walk lives until the end of the full expression, so its Path stays valid for
    // the whole MeasureFreeSpace call.
    return MeasureFreeSpace(StartedWalk(folder)->Path, folder.c_str(), space);
}

std::wstring ReachedPathOf(const std::string &folder, const FileList *list, const FileEntry &entry)
{
    std::unique_ptr<ListedWay> way(new ListedWay);
    // The started walk is a temporary destroyed when this statement ends; only the way is kept for
    // ShowListed.
    StartListedWay(*way, *StartedWalk(folder));
    // On success the reached path is copied out of the way before the way is freed; any nonzero
    // result gives the fixed text.
    return ShowListed(*way, list, entry) == 0 ? std::wstring(way->At.Path.Text) : L"(does not fit)";
}
