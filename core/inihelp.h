// Help: the help instance of the program and the window it helps.
// (Placeholder until the help module lands: no instance is ever created,
// so every call does nothing and succeeds, as with no help library.)
#pragma once

#include "platform/os2def.h"
#include "platform/pm/pmdef.h"

extern HWND hwndHelpInstance;  // the help instance, 0 when none
extern HWND hwndHelpAssoc;     // the window it is associated with

ULONG IniInitHelp(HWND hwnd, HAB hab, ULONG idHelpTable, PCSZ pszTitle);
ULONG IniTerminateHelp(HWND hwnd);
void IniHelpSetActive(HWND hwnd, BOOL fActivate, BOOL fUseParent);
