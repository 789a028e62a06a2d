// The help instance and its notifications. The instance follows the active
// window: every dialog makes itself active when it starts and gives the
// help back to its owner when it ends, so a help request always lands on
// the panel of the window the user is looking at.
#include "core/inihelp.h"

#include <cstdio>
#include <string>

#include "core/inigfile.h"
#include "core/iniglob.h"
#include "core/iniutil.h"
#include "platform/pm/pmwin.h"
#include "platform/pm/winerror.h"

HWND hwndHelpInstance = 0;
HWND hwndHelpAssoc = 0;
ULONG usHelpErr = 0;

namespace {

constexpr ULONG INI_ROUTINE_TERMINATE = 43;
constexpr ULONG INI_ROUTINE_ERROR = 45;
constexpr char INI_HELP_LIBRARY[] = "VELTRANE.HLP";

}  // namespace

ULONG IniInitHelp(HWND hwnd, HAB hab, ULONG idHelpTable, PCSZ pszTitle) {
  fHelpAttempted = TRUE;
  HELPINIT init;
  init.idHelpTable = idHelpTable;
  init.hmodHelpTableModule = 0;
  init.pszHelpWindowTitle = pszTitle;
  init.pszHelpLibraryName = INI_HELP_LIBRARY;
  ULONG reason = 0;
  HWND instance = WinCreateHelpInstance(hab, &init);
  if (instance == 0) {
    reason = 5101;
  } else if (!WinAssociateHelpInstance(instance, hwnd)) {
    reason = 5102;
    WinDestroyHelpInstance(instance);
  }
  if (reason == 0) {
    hwndHelpInstance = instance;
    hwndHelpAssoc = hwnd;
    if (pfMessageRecord != nullptr) {
      std::fprintf(pfMessageRecord, "Help Window Handle is %X\n", static_cast<unsigned>(instance));
      std::fprintf(pfMessageRecord, "Help Assoc Window Handle is %X\n", static_cast<unsigned>(hwnd));
      std::fflush(pfMessageRecord);
    }
    return 0;
  }
  usHelpErr = init.ulReturnCode;
  idPMTest = 0;
  IniGetPMError(hab, FALSE, FALSE, TRUE);
  ERRORID error = idPMTest;
  char text[200];
  std::snprintf(text, sizeof text, "The Help Could not be Initialized\nReason = %u\nHelp Error = %u\nPM Error = %X/%X",
                static_cast<unsigned>(reason), static_cast<unsigned>(usHelpErr),
                static_cast<unsigned>(ERRORIDERROR(error)), static_cast<unsigned>(ERRORIDSEV(error)));
  WinMessageBox(HWND_DESKTOP, hwndMain, text, pchMainClass, 0, MB_OK | MB_WARNING | MB_MOVEABLE);
  // The help tool has nothing left to show.
  if (fToolsSpecial && fToolsType == 2) WinPostMsg(hwndObject != 0 ? hwndObject : hwndMain, WM_CLOSE, MPVOID, MPVOID);
  return reason;
}

ULONG IniTerminateHelp(HWND hwnd) {
  ULONG code = 0;
  if (hwndHelpInstance != 0) {
    if (!WinAssociateHelpInstance(0, hwnd)) {
      code = 5110;
    } else if (!WinDestroyHelpInstance(hwndHelpInstance)) {
      code = 5109;
    } else {
      hwndHelpInstance = 0;
      hwndHelpAssoc = 0;
    }
  }
  IniErrorExit(code, INI_ROUTINE_TERMINATE);
  return code;
}

void IniHelpSetActive(HWND hwnd, BOOL fActivate, BOOL fUseParent) {
  if (!fActivate || hwndHelpInstance == 0) return;
  HWND target = fUseParent ? WinQueryWindow(hwnd, QW_PARENT) : hwnd;
  // Posted: a dialog may start on another thread than the instance's,
  // and that thread must not wait for the window thread here.
  WinPostMsg(hwndHelpInstance, HM_SET_ACTIVE_WINDOW, MPFROMHWND(target), MPFROMHWND(target));
}

MRESULT IniHelpResetActive(MRESULT mrValue) {
  if (hwndHelpInstance == 0) return mrValue;
  return WinSendMsg(hwndHelpInstance, HM_SET_ACTIVE_WINDOW, MPVOID, MPVOID);
}

USHORT IniSendHelpMsg(ULONG msg) {
  if (hwndHelpInstance == 0) return 0;
  return SHORT1FROMMR(WinSendMsg(hwndHelpInstance, msg, MPVOID, MPVOID));
}

BOOL IniProcessHelpMsg(ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT* pmr) {
  switch (msg) {
    case HM_ERROR:
    case HM_HELPSUBITEM_NOT_FOUND:
    case HM_EXT_HELP_UNDEFINED:
      *pmr = IniHelpError(msg, mp1, mp2);
      return TRUE;
    case HM_QUERY_KEYS_HELP:
      *pmr = MRFROMSHORT(INI_HELP_KEYS_PANEL);
      return TRUE;
    default:
      return FALSE;
  }
}

MRESULT IniHelpError(ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case HM_HELPSUBITEM_NOT_FOUND:
      // FALSE lets the help manager show the extended help instead.
      return MRFROMLONG(SHORT2FROMMP(mp2) == 0x8008 ? FALSE : TRUE);
    case HM_EXT_HELP_UNDEFINED:
      return MRFROMLONG(TRUE);
    case HM_ERROR: {
      usHelpErr = SHORT1FROMMP(mp1);
      if (usHelpErr == 0x100B || usHelpErr == 0x100D || usHelpErr == 0x2010) return MRFROMLONG(TRUE);
      ULONG code = 5106;
      if ((usHelpErr >= 0x2003 && usHelpErr <= 0x2006) || usHelpErr == 0x2011) {
        code = 5108;
      } else if (usHelpErr >= 0x2007 && usHelpErr <= 0x2009) {
        code = 5107;
      }
      IniErrorExit(code, INI_ROUTINE_ERROR);
      return MRFROMLONG(FALSE);
    }
    default:
      return MRFROMLONG(FALSE);
  }
}
