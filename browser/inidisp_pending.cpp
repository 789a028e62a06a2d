// Stand-ins for the routines of browser/inidisp_pending.h. Each keeps the
// contract its caller relies on and does no more; each is weak, so that
// the landing module's definition is the one linked.
#include "browser/inidisp_pending.h"

#include <string>
#include <vector>

#include "browser/inidisp.h"
#include "browser/inipos.h"
#include "core/inigfile.h"
#include "core/iniglob.h"
#include "platform/pm/winctl.h"
#include "platform/prf/prf.h"

#define INI_STAND_IN __attribute__((weak))

INI_STAND_IN BOOL fMenuItemSelected = FALSE;

// Without the file dialog nothing can be chosen: the user cancelled.
INI_STAND_IN LONG IniDlgGetFile(HWND, PSZ, ULONG) { return 1; }
