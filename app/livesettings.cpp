// app/livesettings.cpp
#include "app/livesettings.h"
#include "log/log.h"
#include "resources/texts.h"
#include "settings/ini.h"
#include "settings/paths.h"
#include "ui/warning.h"
#include <stdio.h>

FolderSettings LiveSettings;
// The INI was there but could not be read at start: the program runs on the defaults and
// never writes them over the user's file.
static int IniUnreadable;

// What the program does instead of acting on each number of the INI it cannot use.
static const char *const UnusableLines[UNUSABLE_COUNT] = {
    TextUnusableMinimum,
    TextUnusableInterval,
    TextUnusableRotateSize,
    TextUnusableMaxAge,
    TextUnusableMaxSize,
};

// A flag that is not a number is acted on as the platform's profile functions read it.
static int LogFlagReading(const FlagReading &flag)
{
    char line[MAX_PATH + 128];
    snprintf(line, sizeof line, TextFlagRead, (int)flag.Value, flag.Key, flag.Text);
    return LogLine("%s", line);
}

int LoadLiveSettings(void)
{
    char iniPath[MAX_PATH];
    GetIniPath(iniPath);
    LockSettings();
    ResetSettings(LiveSettings);
    UnlockSettings();
    FlagReadings flags;
    if (LoadSettings(LiveSettings, iniPath, &flags) != 0) {
        IniUnreadable = 1;
        NoteSettingsUnreadable(iniPath);
    }
    for (int i = 0; i < UNUSABLE_COUNT; i++) {
        if (!LiveSettings.Unusable[i].Present)
            continue;
        char keyAndValue[MAX_PATH + 32];
        snprintf(keyAndValue, sizeof keyAndValue, TextKeyValue, UnusableKeyName(i), LiveSettings.Unusable[i].Text);
        LogLine(UnusableLines[i], keyAndValue);
    }
    for (int i = 0; i < flags.Count; i++)
        LogFlagReading(flags.Flags[i]);
    return 0;
}

int SaveLiveSettings(const FolderSettings *shown)
{
    char iniPath[MAX_PATH];
    GetIniPath(iniPath);
    if (!IniUnreadable)
        return SaveSettings(LiveSettings, iniPath);
    // The defaults the dialog showed are no choice of the user's; what the user changed is.
    if (shown != NULL)
        return SaveChangedSettings(*shown, LiveSettings, iniPath);
    LogLine(TextNotSaved, iniPath);
    return -1;
}
