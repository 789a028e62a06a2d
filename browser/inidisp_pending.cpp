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

INI_STAND_IN HWND hwndToolbar = 0;
INI_STAND_IN BOOL fMenuItemSelected = FALSE;
INI_STAND_IN LONG sLastFindKind = -1;
// The selections, until the pane fills keep them.
INI_STAND_IN LONG sOldAppSelect = -1;
INI_STAND_IN LONG sOldKeySelect = -1;
INI_STAND_IN PSZ pchAppSelect = nullptr;
INI_STAND_IN PSZ pchKeySelect = nullptr;
INI_STAND_IN LONG sOldAppIndex = -1;
INI_STAND_IN LONG sOldKeyIndex = -1;

namespace {

// The zero-separated names of the applications (app NULL) or of an
// application's keys, read at once.
std::vector<std::string> IniPendingNames(PCSZ pszApp) {
  std::vector<std::string> names;
  ULONG size = 0;
  if (hiniCurrent == 0 || !PrfQueryProfileSize(hiniCurrent, pszApp, nullptr, &size) || size == 0) return names;
  std::string buffer(size, '\0');
  if (!PrfQueryProfileData(hiniCurrent, pszApp, nullptr, buffer.data(), &size)) return names;
  for (size_t at = 0; at < size && buffer[at] != '\0';) {
    size_t end = buffer.find('\0', at);
    if (end == std::string::npos) end = size;
    names.push_back(buffer.substr(at, end - at));
    at = end + 1;
  }
  return names;
}

void IniPendingFill(HWND hwndList, PCSZ pszApp) {
  WinSendMsg(hwndList, LM_DELETEALL, MPVOID, MPVOID);
  for (const std::string& name : IniPendingNames(pszApp))
    WinSendMsg(hwndList, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)), MPFROMP(name.c_str()));
}

}  // namespace

// The fill, done at once on the window thread: the names go into the list,
// nothing is selected, and the window is shown as at a fill's end.
INI_STAND_IN ULONG IniResetListbox(ULONG ulType, PCSZ pszApp) {
  if (ulType == 4) {
    sOldAppSelect = -1;
    sOldKeySelect = -1;
    IniPendingFill(hwndAppListbox, nullptr);
    WinSendMsg(hwndKeyListbox, LM_DELETEALL, MPVOID, MPVOID);
    IniResetMLE(nullptr);
  } else if (ulType == 5) {
    sOldKeySelect = -1;
    IniPendingFill(hwndKeyListbox, pszApp);
    IniResetMLE(nullptr);
  }
  if (!fMainVisible && hwndFrame != 0) {
    fMainVisible = TRUE;
    IniSetPosition(0, 1);
  }
  return 0;
}

INI_STAND_IN ULONG IniResetMLE(PCSZ) {
  if (hwndDataMLE != 0) WinSetWindowText(hwndDataMLE, "");
  return 0;
}

// The stand-in fill sends none of these.
INI_STAND_IN MRESULT IniBoxFillMessage(HWND, ULONG, MPARAM, MPARAM) { return 0; }

INI_STAND_IN ULONG IniSetColor(ULONG ulState) {
  for (HWND title : {hwndAppTitle, hwndKeyTitle, hwndMLETitle}) {
    if (title != 0 && LONGFROMMR(WinSendMsg(title, TBM_QUERYHILITE, MPVOID, MPVOID)) != (ulState ? 1u : 0u))
      WinSendMsg(title, TBM_SETHILITE, MPFROMSHORT(static_cast<USHORT>(ulState ? 1 : 0)), MPVOID);
  }
  return ulState;
}

// Until the value editor lands the value pane behaves as a plain edit control.
INI_STAND_IN MRESULT IniHandleMLE(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return pfnwpMLE != nullptr ? pfnwpMLE(hwnd, msg, mp1, mp2) : WinDefWindowProc(hwnd, msg, mp1, mp2);
}

INI_STAND_IN MRESULT IniDragOver(DRAGINFO*) { return MRFROM2SHORT(DOR_NEVERDROP, 0); }

INI_STAND_IN MRESULT IniDragDrop(DRAGINFO*) { return 0; }

INI_STAND_IN ULONG IniGroupFill(ULONG) { return 0; }

INI_STAND_IN BOOL IniProcessHelpMsg(ULONG, MPARAM, MPARAM, MRESULT*) { return FALSE; }

// Without the file dialog nothing can be chosen: the user cancelled.
INI_STAND_IN LONG IniDlgGetFile(HWND, PSZ, ULONG) { return 1; }
