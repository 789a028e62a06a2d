// WM_COMMAND of the main client and of the object window goes to the
// command table (browser/inicmd.cpp).
#include "browser/inicmd.h"
#include "browser/inidisp.h"

MRESULT IniProcessCommand(HWND hwnd, MPARAM mp1, MPARAM mp2) { return IniCmdProcess(hwnd, mp1, mp2); }
