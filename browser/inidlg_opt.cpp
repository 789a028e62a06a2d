// Options and About. Every option is a global read at start-up and a
// setting of the settings profile; the dialog changes both together and
// only for the values the user changed, in the order that lets a later
// failure leave the earlier settings stored.
#include "browser/inidlg_opt.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "browser/inidisp.h"
#include "browser/inimenu.h"
#include "browser/inipos.h"
#include "browser/initools.h"
#include "browser/initools_bar.h"
#include "core/inigfile.h"
#include "core/iniglob.h"
#include "core/inihelp.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "platform/pm/pmctl.h"
#include "platform/pm/winctl.h"
#include "platform/pm/pmres.h"
#include "platform/pm/pmwin.h"

// Copies the option globals into check boxes and back, and runs the About box. The table aOptBoxes
// drives both directions: IniOptInit ticks each box from its global, and IniOptStore compares,
// updates and stores, then lets IniOptAfter apply the change to the running program. The About
// half keeps its mode in fAboutLogo and fAboutCentred, which IniAboutInit sets on WM_INITDLG and
// the later messages read, so it serves one About dialog at a time.
HWND hwndAboutDlg = 0;

namespace {

constexpr ULONG INI_ROUTINE_OPTIONS = 18;
constexpr ULONG INI_ROUTINE_ABOUT = 16;
constexpr ULONG INI_OPTIONS_HEAP = 217;

// One check box: its item, its global, its setting.
struct IniOptBox {
  ULONG item;
  // Points at the live global itself, so a stored change takes effect at once wherever that global
  // is read.
  LONG* pGlobal;
  ULONG idSetting;
};

// In the order OK stores them.
const IniOptBox aOptBoxes[] = {
    {408, &fNameAlpha, 20},       {416, &fChgUserSysAsk, 93},   {417, &fForceComspec, 118},
    {418, &fOptToolbar, 119},     {413, &fOptionBackAsk, 33},   {402, &fOptionDispInit, 9},
    {403, &fOptionAskChg, 10},    {404, &fOptionAskDel, 11},    {405, &fOptionDispSize, 13},
    {407, &fOptionDispCopy, 15},  {409, &fOptionDispFind, 21},  {406, &fOptionDispLoad, 14},
    {410, &fOptionDispComp, 25},  {411, &fOptionDispWrite, 26}, {414, &fOptionFastCopy, 34},
    {412, &fOptionDispRep, 27},
};

// Reduced to exactly 0 or 1, because IniOptStore compares the result with the global by value.
LONG IniOptChecked(HWND hwnd, ULONG item) {
  return IniUtilChecked(hwnd, item) ? 1 : 0;
}

// What one changed check box does beyond its setting.
ULONG IniOptAfter(ULONG item) {
  // Runs after the global and the setting have changed, so the cases can read the new value. A
  // result other than 0 stops IniOptStore before the remaining boxes.
  switch (item) {
    case 408:
      // The lists are filled again in the new order.
      if (hiniCurrent != 0 &&
          !WinPostMsg(hwndMain, WM_COMMAND, MPFROMSHORT(INI_CMD_REFRESH), MPFROM2SHORT(CMDSRC_OTHER, FALSE)))
        return 215;
      return 0;
    case 418:
      // The global already holds the new choice: 0 means the bar was just switched off, so it is
      // destroyed first and the window positions are set afterwards. When the bar is switched on,
      // the menu is adjusted only once the bar exists.
      if (fOptToolbar == 0) {
        IniToolDestroyBar();
        return IniSetPosition(0, fMainVisible) == 0 ? 0 : 1;
      }
      if (IniToolCreateBar() != 0) return 1;
      IniToolFixMenu();
      return 0;
    default:
      return 0;
  }
}

ULONG IniOptStore(HWND hwnd) {
  // The number of recalled files: at least one, at most 100.
  char text[16] = "";
  WinQueryDlgItemText(hwnd, INI_OPT_RECALL, sizeof text, text);
  char* end = nullptr;
  long recall = std::strtol(text, &end, 10);
  // No digits at all keeps the present number. Otherwise the value is clamped: "250" becomes 100,
  // and "0" becomes 1.
  if (end == text) recall = sOptionMaxRecall;
  if (recall > INI_OPT_RECALL_MAX) recall = INI_OPT_RECALL_MAX;
  if (recall < 1) recall = 1;
  if (recall != sOptionMaxRecall) {
    sOptionMaxRecall = recall;
    if (IniOptnPut(57, &sOptionMaxRecall) != 0) return 1;
    // Runs after sOptionMaxRecall has its new value and only when the number really changed.
    if (IniUpdateRecallList(nullptr) != 0) return 1;
  }
  for (const IniOptBox& box : aOptBoxes) {
    LONG value = IniOptChecked(hwnd, box.item);
    if (value == *box.pGlobal) continue;
    *box.pGlobal = value;
    // The first failure ends the loop: boxes earlier in the table are already stored, while later
    // ones keep their old global and setting.
    if (IniOptnPut(box.idSetting, box.pGlobal) != 0) return 1;
    ULONG code = IniOptAfter(box.item);
    if (code != 0) return code;
  }
  return 0;
}

void IniOptInit(HWND hwnd) {
  IniDlgInit(hwnd);
  for (const IniOptBox& box : aOptBoxes) {
    WinSendDlgItemMsg(hwnd, box.item, BM_SETCHECK, MPFROMSHORT(*box.pGlobal != 0 ? 1 : 0), MPVOID);
  }
  // Three characters are enough for the maximum of 100; larger entries such as 999 are cut down in
  // IniOptStore.
  WinSendDlgItemMsg(hwnd, INI_OPT_RECALL, EM_SETTEXTLIMIT, MPFROMSHORT(3), MPVOID);
  WinSetDlgItemText(hwnd, INI_OPT_RECALL, std::to_string(sOptionMaxRecall).c_str());
}

// ---- About ------------------------------------------------------------------------

BOOL fAboutLogo = FALSE;
BOOL fAboutCentred = FALSE;

void IniAboutInit(HWND hwnd, PVOID pCreate) {
  IniDlgInit(hwnd);
  hwndAboutDlg = hwnd;
  fAboutLogo = pCreate != nullptr;
  // Reset for each new dialog, since the variable outlives the window and the next one must be
  // centred again.
  fAboutCentred = FALSE;
  char title[120] = "";
  char version[40] = "";
  IniLoadString(1, title, sizeof title);
  IniLoadString(0, version, sizeof version);
  std::string text = std::string(title) + " - V" + version;
  WinSetDlgItemText(hwnd, INI_ABOUT_TITLE, text.c_str());
  if (fToolsSpecial && fToolsType == 2 && hwndHelpInstance != 0) {
    // Closing the help closes this dialog, which ends the help tool.
    pfnwpHelp = WinSubclassWindow(hwndHelpInstance, IniHelpInstanceProc);
    ULONG code = 0;
    if (pfnwpHelp == nullptr) {
      code = 216;
    } else if (!WinPostMsg(hwndHelpInstance, HM_DISPLAY_HELP, MPFROMSHORT(INI_HELP_MAIN_PANEL),
                           MPFROMSHORT(HM_RESOURCEID))) {
      code = 215;
    }
    if (code != 0) IniErrorExit(code, INI_ROUTINE_ABOUT);
  }
}

void IniAboutEnd(HWND hwnd) {
  // The logo is not dismissed here. The message is sent, not posted, so the main window has
  // handled it before this returns.
  if (fAboutLogo) {
    // The logo ends as its timer would end it: the main window takes it
    // away and opens the first file, also when none is named yet.
    if (hwndMain != 0 && hwndMain != HWND_DESKTOP) WinSendMsg(hwndMain, WM_TIMER, MPFROMLONG(1), MPVOID);
    return;
  }
  // Compared first, so that a dialog that is no longer the recorded one cannot clear another's
  // handle.
  if (hwndAboutDlg == hwnd) hwndAboutDlg = 0;
  IniUtilDismissDlg(hwnd, 1, INI_OPTIONS_HEAP);
}

}  // namespace

MRESULT IniOptionDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      IniOptInit(hwnd);
      return MRFROMLONG(FALSE);
    case WM_CONTROL:
      // The tick is taken back before the warning appears, so the box already shows the value OK
      // would store.
      if (SHORT1FROMMP(mp1) == INI_OPT_FASTCOPY && SHORT2FROMMP(mp1) == BN_CLICKED && ulOS2Version > 200 &&
          IniOptChecked(hwnd, INI_OPT_FASTCOPY)) {
        WinSendDlgItemMsg(hwnd, INI_OPT_FASTCOPY, BM_SETCHECK, MPFROMSHORT(0), MPVOID);
        IniUtilWarn(hwnd, "Fast Copy is not needed, therefore, is not Valid for this Version of OS/2");
      }
      return 0;
    case WM_COMMAND:
      switch (SHORT1FROMMP(mp1)) {
        case DID_OK: {
          ULONG code = IniOptStore(hwnd);
          if (code != 0) {
            IniErrorExit(code, INI_ROUTINE_OPTIONS);
            IniUtilDismissDlg(hwnd, 0xFFFF, INI_OPTIONS_HEAP);
          } else {
            IniUtilDismissDlg(hwnd, 1, INI_OPTIONS_HEAP);
          }
          return 0;
        }
        case DID_CANCEL:
          IniUtilDismissDlg(hwnd, 0, INI_OPTIONS_HEAP);
          return 0;
        default:
          return 0;
      }
    default:
      break;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

MRESULT IniAbtDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      IniAboutInit(hwnd, PVOIDFROMMP(mp2));
      return MRFROMLONG(FALSE);
    case WM_ACTIVATE:
      // WM_ACTIVATE comes again whenever the dialog regains activation; the flag centres it once
      // and then leaves it where the user moved it.
      if (SHORT1FROMMP(mp1) && !fAboutCentred) {
        fAboutCentred = TRUE;
        PlatCenterWindow(hwnd);
      }
      break;
    case WM_CHAR: {
      USHORT fs = SHORT1FROMMP(mp1);
      // Key releases are left out, or one press of Esc would switch the mode twice. Returning TRUE
      // keeps the key from the default procedure, which could otherwise end the dialog.
      if ((fs & KC_VIRTUALKEY) && !(fs & KC_KEYUP) && SHORT2FROMMP(mp2) == VK_ESC) {
        fIniDiagnosticMode = !fIniDiagnosticMode;
        std::string text = std::string("Diagnostic Mode is now ") + (fIniDiagnosticMode ? "Yes" : "No");
        IniUtilWarn(hwnd, text.c_str());
        return MRFROMLONG(TRUE);
      }
      break;
    }
    case WM_COMMAND:
      if (SHORT1FROMMP(mp1) == DID_OK || SHORT1FROMMP(mp1) == DID_CANCEL) IniAboutEnd(hwnd);
      return 0;
    case WM_DESTROY:
      // Covers a window destroyed without passing through the dismissal in IniAboutEnd, as with
      // the logo.
      if (hwndAboutDlg == hwnd) hwndAboutDlg = 0;
      break;
    default:
      break;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
