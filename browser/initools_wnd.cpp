// Tools mode at run time: the main or object window, the start of the
// tool, the object window's procedure, the popup and help subclasses and
// the ways a tool ends.
#include <chrono>
#include <cstdio>
#include <thread>

#include "browser/inicmd.h"
#include "browser/inibox.h"
#include "browser/initools.h"
#include "browser/inimenu.h"
#include "browser/iniwind.h"
#include "browser/iniwind.h"
#include "browser/initools.h"
#include "browser/inidisp.h"
#include "browser/inimenu.h"
#include "browser/inipos.h"
#include "browser/inidlg_opt.h"
#include "browser/initools_bar.h"
#include "browser/inidlg_opt.h"
#include "core/iniglob.h"
#include "core/inihelp.h"
#include "core/iniutil.h"
#include "platform/dos/dosproc.h"
#include "platform/dos/dossem.h"
#include "platform/pm/pmres.h"
#include "platform/pm/pmwin.h"

PFNWP pfnwpToolsPopup = nullptr;
PFNWP pfnwpHelp = nullptr;
HWND hwndToolsPopup = 0;
BOOL fMenuItemSelected = FALSE;

namespace {

constexpr ULONG INI_ROUTINE_CREATE = 234;
constexpr ULONG INI_MAIN_ID = 2;

void IniToolsRecordHandle(PCSZ pszFormat, HWND hwnd) {
  if (pfMessageRecord == nullptr) return;
  std::fprintf(pfMessageRecord, pszFormat, static_cast<unsigned>(hwnd));
  std::fflush(pfMessageRecord);
}

ULONG IniToolsMainWindow() {
  if (!WinRegisterClass(habMain, pchMainClass, IniMainWndProc, CS_SIZEREDRAW | CS_CLIPCHILDREN, 0)) return 1801;
  ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER | FCF_MINMAX | FCF_TASKLIST | FCF_ICON |
                FCF_ACCELTABLE;
  HWND client = 0;
  HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, pchMainClass, "", 0, RES_PROGRAM, INI_MAIN_ID, &client);
  if (frame == 0) return 1802;
  hwndFrame = frame;
  hwndMain = client;
  IniSetTitle();
  hwndPost = client;
  if (fOptToolbar == 1) {
    ULONG code = IniToolCreateBar();
    if (code != 0) return code;
    IniToolFixMenu();
  }
  IniToolsRecordHandle("Frame Window Handle is %X\n", hwndFrame);
  IniToolsRecordHandle("Main Window Handle is %X\n", hwndMain);
  IniToolsRecordHandle("Toolbar Window Handle is %X\n", hwndToolbar);
  return 0;
}

ULONG IniToolsObjectWindow() {
  hwndMain = HWND_DESKTOP;
  hwndFrame = HWND_DESKTOP;
  // No file is shown in tools mode.
  IniFree(pchCurrentWindow);
  pchCurrentWindow = nullptr;
  if (!WinRegisterClass(habMain, pchMainClass, IniMainObjWndProc, 0, 0)) return 1801;
  HWND object = WinCreateWindow(HWND_OBJECT, pchMainClass, "", 0, 0, 0, 0, 0, 0, HWND_TOP, INI_MAIN_ID, nullptr,
                                nullptr);
  if (object == 0) return 1805;
  hwndObject = object;
  hwndPost = object;
  IniToolsRecordHandle("Object Window Handle is %X\n", hwndObject);
  return 0;
}

// The tool's popup at the middle of the screen, under the menu rules of
// the build, so that Safe Mode offers none of its modifying choices.
ULONG IniToolsPopup(const INITOOL& tool) {
  HWND menu = WinLoadMenu(hwndPost, RES_PROGRAM, tool.idPopup);
  if (menu == 0) return 1807;
  hwndToolsPopup = menu;
  IniToolsRecordHandle("Popup Menu Window Handle is %X\n", menu);
  IniSetMenus(menu);
  HWND owner = hwndFrame != 0 && hwndFrame != HWND_DESKTOP ? hwndFrame : hwndPost;
  LONG cx = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
  LONG cy = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
  fMenuItemSelected = FALSE;
  if (!WinPopupMenu(HWND_DESKTOP, owner, menu, cx / 2, cy / 2, 0, PU_KEYBOARD | PU_MOUSEBUTTON1)) return 1808;
  pfnwpToolsPopup = WinSubclassWindow(menu, IniToolsPopupProc);
  if (pfnwpToolsPopup == nullptr) return 1809;
  return 0;
}

ULONG IniToolsStart(const INITOOL& tool) {
  if (tool.sMode == 3) return IniToolsPopup(tool);
  // A modifying command does not run in Safe Mode, and the tool that
  // asked for it ends at once rather than wait for an end that never
  // comes.
  if (fSafe && IniCmdSafeRefuses(tool.usCommand)) {
    WinAlarm(HWND_DESKTOP, WA_ERROR);
    return WinPostMsg(hwndPost, WM_CLOSE, MPVOID, MPVOID) ? 0 : 1806;
  }
  BOOL posted = WinPostMsg(hwndPost, WM_COMMAND, MPFROMSHORT(tool.usCommand), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
  return posted ? 0 : 1806;
}

ULONG IniToolsCreateSteps() {
  const INITOOL* tool = nullptr;
  BOOL mainWindow = TRUE;
  if (fToolsSpecial) {
    sToolsMode = 1;
    tool = IniToolsFind(fToolsType);
    if (tool == nullptr || tool->fNoCommand) return 1804;
    sToolsMode = tool->sMode;
    ulToolsRoutine = tool->ulRoutine;
    mainWindow = tool->fMainWindow;
  }
  ULONG code = mainWindow ? IniToolsMainWindow() : IniToolsObjectWindow();
  if (code != 0 || tool == nullptr) return code;
  return IniToolsStart(*tool);
}

// The object window's close: what the main window's close does for the
// process, without a shown file or a frame. A pane print or write in
// progress fetches its lines from this thread, so the close comes back
// once the queue has been served instead of waiting here.
MRESULT IniToolsObjClose(HWND hwnd, MPARAM mp1, MPARAM mp2) {
  if (hevDoingOutput != 0 && DosWaitEventSem(hevDoingOutput, SEM_IMMEDIATE_RETURN) == ERROR_TIMEOUT) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    WinPostMsg(hwnd, WM_CLOSE, mp1, mp2);
    return 0;
  }
  if (hqRun != 0) {
    DosCloseQueue(hqRun);
    hqRun = 0;
  }
  IniTerminateHelp(hwndHelpAssoc);
  if (pfMessageRecord != nullptr) {
    std::fclose(pfMessageRecord);
    pfMessageRecord = nullptr;
  }
  return WinDefWindowProc(hwnd, WM_CLOSE, mp1, mp2);
}

}  // namespace

ULONG IniToolsCreateWindow() {
  ULONG code = IniToolsCreateSteps();
  IniErrorExit(code, INI_ROUTINE_CREATE);
  return code;
}

MRESULT IniToolsStepEnded(HWND hwnd, MPARAM mp1) {
  if (!fToolsSpecial) return 0;
  BOOL ends = sToolsMode == 1 ? HWNDFROMMP(mp1) != 0 && HWNDFROMMP(mp1) == hwndToolsInitial.load()
                              : static_cast<ULONG>(LONGFROMMP(mp1)) == ulToolsRoutine.load();
  if (ends) WinPostMsg(hwnd, WM_CLOSE, MPVOID, MPVOID);
  return 0;
}

MRESULT IniToolsMenuSelect(HWND hwnd, MPARAM mp1, MPARAM mp2) {
  if (SHORT2FROMMP(mp1) != 0) fMenuItemSelected = TRUE;
  return WinDefWindowProc(hwnd, WM_MENUSELECT, mp1, mp2);
}

MRESULT IniToolsMenuEnd(HWND hwnd, MPARAM, MPARAM) {
  BOOL chosen = fMenuItemSelected;
  fMenuItemSelected = FALSE;
  if (fToolsSpecial && sToolsMode == 3 && !chosen) WinPostMsg(hwnd, WM_CLOSE, MPVOID, MPVOID);
  return 0;
}

MRESULT IniMainObjWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CREATE:
      return 0;
    case WM_CLOSE:
      return IniToolsObjClose(hwnd, mp1, mp2);
    // The ends of the tool belong to this window; they are recorded as the
    // dispatcher records what it receives.
    case INI_MSG_TOOLSTEP:
      IniRecordMessage(hwnd, msg, mp1, mp2, 0, 0);
      return IniToolsStepEnded(hwnd, mp1);
    case WM_MENUSELECT:
      if (pfMessageRecord != nullptr) IniRecordMessage(hwnd, msg, mp1, mp2, 0, 0);
      return IniToolsMenuSelect(hwnd, mp1, mp2);
    case WM_MENUEND:
      if (pfMessageRecord != nullptr) IniRecordMessage(hwnd, msg, mp1, mp2, 0, 0);
      return IniToolsMenuEnd(hwnd, mp1, mp2);
    default:
      return IniProcessWindowMessage(hwnd, msg, mp1, mp2);
  }
}

MRESULT IniToolsPopupProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (pfMessageRecord != nullptr) IniRecordMessage(hwnd, msg, mp1, mp2, 0, 0);
  PFNWP next = pfnwpToolsPopup;
  return next != nullptr ? next(hwnd, msg, mp1, mp2) : WinDefWindowProc(hwnd, msg, mp1, mp2);
}

MRESULT IniHelpInstanceProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == HM_DISMISS_WINDOW && fToolsSpecial && fToolsType == 2 && hwndAboutDlg != 0) {
    WinPostMsg(hwndAboutDlg, WM_COMMAND, MPFROMSHORT(DID_OK), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
  }
  PFNWP next = pfnwpHelp;
  return next != nullptr ? next(hwnd, msg, mp1, mp2) : WinDefWindowProc(hwnd, msg, mp1, mp2);
}
