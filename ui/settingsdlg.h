// ui/settingsdlg.h: the settings dialog
#pragma once
#include <windows.h>
#include "settings/settings.h"

// Shows the record `live` and writes what the user confirms with OK into it; 1 after OK.
int OpenSettingsDialog(HWND owner, FolderSettings *live);
