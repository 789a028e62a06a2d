// Placeholder of the help module: no help library exists yet, so no
// instance is created and the calls succeed without effect.
#include "core/inihelp.h"

HWND hwndHelpInstance = 0;
HWND hwndHelpAssoc = 0;

ULONG IniInitHelp(HWND, HAB, ULONG, PCSZ) { return 0; }
ULONG IniTerminateHelp(HWND) { return 0; }
void IniHelpSetActive(HWND, BOOL, BOOL) {}
