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

// The start file and the record files; every other switch is unknown.
ULONG IniToolsCmdLine(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    PCSZ arg = argv[i];
    if (arg[0] != '-' && arg[0] != '/') {
      if (pchStartFile != nullptr) {
        fToolsError = 1;
        break;
      }
      pchStartFile = IniStrDup(arg, 0);
      continue;
    }
    if (arg[1] == '+' || arg[1] == '@') {
      FILE** record = arg[1] == '+' ? &pfMessageRecord : &pfDragRecord;
      if (*record == nullptr) *record = std::fopen(arg + 2, "w");
      continue;
    }
    fToolsError = 2;
    break;
  }
  if (fToolsError != 0) {
    fToolsSpecial = FALSE;
    fToolsType = 0;
  }
  return 0;
}

ULONG IniToolsCreateWindow() {
  ULONG code = 0;
  if (!WinRegisterClass(habMain, pchMainClass, IniMainWndProc, CS_SIZEREDRAW | CS_CLIPCHILDREN, 0)) {
    code = 1801;
  } else {
    ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINMAX | FCF_TASKLIST;
    HWND client = 0;
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, pchMainClass, "", 0, 0, 2, &client);
    if (frame == 0) {
      code = 1802;
    } else {
      hwndFrame = frame;
      hwndMain = client;
      hwndPost = client;
      WinSetWindowText(frame, pchMainClass);
    }
  }
  IniErrorExit(code, 234);
  return code;
}

ULONG IniSetPosition(ULONG ulCreate, ULONG ulVisible) {
  ULONG flags = SWP_SIZE | SWP_MOVE | SWP_ACTIVATE | (ulVisible ? SWP_SHOW : 0);
  if (ulCreate) WinSetWindowPos(hwndFrame, HWND_TOP, 0, 0, 640, 480, flags);
  if (ulVisible) {
    WinShowWindow(hwndFrame, TRUE);
    fMainVisible = TRUE;
  }
  return 0;
}

ULONG IniSavePosition(const SWP*) { return 0; }

ULONG IniSetMenus(ULONG) { return 0; }

MRESULT IniProcessWindowMessage(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_TIMER:
      if (LONGFROMMP(mp1) == INI_TIMER_LOGO) return IniMainTimer(hwnd);
      break;
    case INI_MSG_OPENCURRENT:
      // Opening a file belongs to the file cycle; until then the main
      // window is shown empty.
      IniSetPosition(0, TRUE);
      return 0;
    case WM_USER + 16:
      IniAnswerRequest(mp1, 111, 106);
      return 0;
    case WM_USER + 27:
      IniAnswerMessageBox(hwnd, mp1, 111, 106);
      return 0;
    case WM_COMMAND:
      if (IniUtilBusyRefuses(mp2)) return 0;
      switch (SHORT1FROMMP(mp1)) {
        case INI_CMD_NEWFILE:
          IniSetPosition(0, TRUE);
          return 0;
        case INI_CMD_DUMP:
          WinDlgBox(HWND_DESKTOP, hwnd, IniDumpDlgProc, 0, INI_DLG_DUMP, nullptr);
          DosPostEventSem(hevDumpWorking);
          IniFree(pchErrorText);
          pchErrorText = nullptr;
          return 0;
        case 62:  // Exit
          WinPostMsg(hwnd, WM_CLOSE, MPVOID, MPVOID);
          return 0;
        default:
          return 0;
      }
    default:
      break;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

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
