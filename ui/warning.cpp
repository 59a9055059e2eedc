// ui/warning.cpp: telling the user, from the tray, when the minimum is not kept
#include "ui/warning.h"

int NotePassOutcome(const PassOutcome &)
{
    return 0;
}

int NoteSettingsUnreadable(const char *)
{
    return 0;
}
