// tests/support/fileholder.cpp: another program that has files open, as a recorder writing
// a recording or a player showing one has, for as long as a test needs it.
//   fileholder READY RELEASE MODE PATH [MODE PATH ...]
// opens each file (MODE: write-sharing-delete, read, write-not-sharing-delete, attributes),
// sets the named event READY, waits for the named event RELEASE, closes them and ends. It
// ends with 2, READY never set, when a file cannot be opened.
#include <windows.h>
#include <shellapi.h>
#include <string.h>

struct HoldMode {
    const wchar_t *Name;
    DWORD Access;
    DWORD Share;
};

static const HoldMode Modes[] = {
    {L"write-sharing-delete", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
    {L"read", GENERIC_READ, FILE_SHARE_READ},
    {L"write-not-sharing-delete", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE},
    {L"attributes", FILE_READ_ATTRIBUTES, 0},
};

static HANDLE OpenHeld(const wchar_t *mode, const wchar_t *path)
{
    for (const HoldMode &m : Modes)
        if (wcscmp(m.Name, mode) == 0)
            return CreateFileW(path, m.Access, m.Share, NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    return INVALID_HANDLE_VALUE;
}

int main()
{
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == NULL || argc < 5 || (argc - 3) % 2 != 0)
        return 3;
    HANDLE held[32];
    int count = 0;
    for (int i = 3; i + 1 < argc && count < 32; i += 2) {
        held[count] = OpenHeld(argv[i], argv[i + 1]);
        if (held[count] == INVALID_HANDLE_VALUE)
            return 2;
        count++;
    }
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[1]);
    HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, argv[2]);
    if (ready == NULL || release == NULL)
        return 3;
    SetEvent(ready);
    WaitForSingleObject(release, 120000);
    for (int i = 0; i < count; i++)
        CloseHandle(held[i]);
    return 0;
}
