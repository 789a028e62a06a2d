// Condense runs the program's copy dialog, which comes with the copy
// requests of the browser. The core tests have no copy tool: here the
// dialog reports a failure at once, so that a condense reached from a core
// test ends without touching any file.
#include "core/iniutil.h"
#include "platform/pm/pmwin.h"

MRESULT TambrilDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_INITDLG) {
    WinDismissDlg(hwnd, 0xFFFF);
    return MRFROMLONG(FALSE);
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
