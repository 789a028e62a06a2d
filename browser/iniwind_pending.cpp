// Stand-ins for routines of modules that have not landed yet (see
// browser/iniwind_pending.h): each keeps the contract its caller relies on
// and does no more.
#include "browser/iniwind_pending.h"

#include <cstdio>
#include <cstring>

#include "browser/iniwind.h"
#include "core/inidump.h"
#include "core/iniglob.h"
#include "core/iniutil.h"
#include "platform/dos/dossem.h"
#include "platform/pm/pmwin.h"

// The logo: its OK button ends it like the logo timer.
MRESULT IniAbtDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_COMMAND && SHORT1FROMMP(mp1) == DID_OK) {
    if (hwndMain != 0 && hwndMain != HWND_DESKTOP) {
      WinSendMsg(hwndMain, WM_TIMER, MPFROMLONG(INI_TIMER_LOGO), MPVOID);
    }
    return 0;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
