// The "Repair Options" dialog: how the repair treats each option class of
// drives, five repair switches and the repair log file. A setting is
// written only when its value changed; the log file name changes as soon
// as a new file is chosen, whatever the dialog's end.
//
// A changed option class or "Bypass Known Errors" changes the verdicts of
// tables already collected, so it forces the repair window to be filled
// anew before a selection counts again.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/inidump.h"
#include "core/inigfile.h"
#include "core/iniglob.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "platform/dos/dosfile.h"
#include "platform/pm/pmctl.h"
#include "platform/pm/pmwin.h"
#include "repair/inirep.h"

namespace {

constexpr ULONG ROUTINE = 23;
constexpr ULONG ID_LOG_CHOOSE = 2020;
constexpr ULONG ID_LOG_NAME = 2021;
constexpr ULONG ID_DUMP = 19;

struct REPOPTCLASS {
  ULONG idIgnore;  // Report Only and Auto Repair follow
  LONG* pValue;
  ULONG idSetting;
};

// In the order the dialog sets and reads them.
const REPOPTCLASS aoptClasses[] = {
    {2003, &fRepOptCdrom, 37}, {2006, &fRepOptVdisk, 38}, {2009, &fRepOptFlop, 39}, {2012, &fRepOptNrdy, 40},
    {2016, &fRepOptNwork, 48}, {2024, &fRepOptUnkn, 100}, {2027, &fRepOptInvl, 101},
};

struct REPOPTSWITCH {
  ULONG id;
  LONG* pValue;
  ULONG idSetting;
  BOOL fForcesReset;
};

const REPOPTSWITCH aoptSwitches[] = {
    {2022, &fRepHanAsk, 87, FALSE},       {2023, &fRepObjAsk, 88, FALSE}, {2002, &fRepNoSaveDeleted, 35, FALSE},
    {2015, &fRepLog, 36, FALSE},          {2019, &fRepKnown, 55, TRUE},
};

void IniRepOptFail(HWND hwnd) {
  IniErrorExit(1, ROUTINE);
  IniUtilDismissDlg(hwnd, 0xFFFF, 201);
}

USHORT IniRepOptChecked(HWND hwnd, ULONG id) {
  return SHORT1FROMMR(WinSendDlgItemMsg(hwnd, id, BM_QUERYCHECK, MPVOID, MPVOID));
}

BOOL IniRepOptInit(HWND hwnd) {
  IniDlgInit(hwnd);
  for (const REPOPTSWITCH& s : aoptSwitches) {
    WinSendDlgItemMsg(hwnd, s.id, BM_SETCHECK, MPFROMSHORT(*s.pValue == 1 ? 1 : 0), MPVOID);
  }
  if (pchRepLog == nullptr) {
    char name[INI_OPTN_TEXT] = {};
    if (IniOptnGet(67, name, sizeof name) != 0) return FALSE;
    pchRepLog = IniStrDup(name[0] != '\0' ? name : "INIREP.LOG", 1104);
    if (pchRepLog == nullptr) return FALSE;
  }
  WinSetDlgItemText(hwnd, ID_LOG_NAME, pchRepLog);
  for (const REPOPTCLASS& c : aoptClasses) {
    if (*c.pValue < 1 || *c.pValue > 3) continue;
    ULONG id = c.idIgnore + static_cast<ULONG>(*c.pValue - 1);
    WinSendDlgItemMsg(hwnd, id, BM_SETCHECK, MPFROMSHORT(1), MPVOID);
    WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwnd, id));
  }
  return TRUE;
}

BOOL IniRepOptApply(HWND hwnd) {
  for (const REPOPTSWITCH& s : aoptSwitches) {
    LONG value = IniRepOptChecked(hwnd, s.id) == 1 ? 1 : 0;
    if (value == *s.pValue) continue;
    if (s.fForcesReset) fRepForceReset = TRUE;
    *s.pValue = value;
    if (IniOptnPut(s.idSetting, s.pValue) != 0) return FALSE;
  }
  for (const REPOPTCLASS& c : aoptClasses) {
    LONG value = IniRepOptChecked(hwnd, c.idIgnore) == 1 ? 1 : IniRepOptChecked(hwnd, c.idIgnore + 1) == 1 ? 2 : 3;
    if (value == *c.pValue) continue;
    fRepForceReset = TRUE;
    *c.pValue = value;
    if (IniOptnPut(c.idSetting, c.pValue) != 0) return FALSE;
  }
  return TRUE;
}

// 0 done (chosen or not), or FALSE for the failure path.
BOOL IniRepOptChooseLog(HWND hwnd) {
  WinSendDlgItemMsg(hwnd, ID_LOG_CHOOSE, BM_SETCHECK, MPFROMSHORT(0), MPVOID);
  char buffer[CCHMAXPATH] = {};
  if (pchRepLog != nullptr) std::snprintf(buffer, sizeof buffer, "%s", pchRepLog);
  LONG chosen = IniDlgGetFile(hwnd, buffer, 67);
  if (chosen == -1) return FALSE;
  if (chosen != 0 || buffer[0] == '\0') return TRUE;
  if (pchRepLog != nullptr && IniStrFoldCmp(buffer, pchRepLog) == 0) return TRUE;
  // The test open appends nothing, so an existing log keeps its lines.
  std::FILE* file = PlatFopen(buffer, "a");
  if (file == nullptr) {
    std::string text = std::string(buffer) + " - cannot be opened as an Output file";
    WinMessageBox(HWND_DESKTOP, hwndMain, text.c_str(), pchMainClass, 0, MB_OK | MB_WARNING | MB_MOVEABLE);
    return TRUE;
  }
  std::fclose(file);
  PSZ name = IniStrDup(buffer, 1104);
  if (name == nullptr) return FALSE;
  IniFree(pchRepLog);
  pchRepLog = name;
  if (IniOptnPut(67, pchRepLog) != 0) return FALSE;
  WinSetDlgItemText(hwnd, ID_LOG_NAME, pchRepLog);
  return TRUE;
}

}  // namespace

MRESULT IniRepOptionDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      if (!IniRepOptInit(hwnd)) {
        IniRepOptFail(hwnd);
        return MRFROMLONG(FALSE);
      }
      return MRFROMLONG(TRUE);
    case WM_CONTROL:
      if (SHORT1FROMMP(mp1) == ID_LOG_CHOOSE && SHORT2FROMMP(mp1) == BN_CLICKED &&
          IniRepOptChecked(hwnd, ID_LOG_CHOOSE) == 1) {
        if (!IniRepOptChooseLog(hwnd)) IniRepOptFail(hwnd);
        return 0;
      }
      break;
    case WM_COMMAND:
      switch (SHORT1FROMMP(mp1)) {
        case DID_OK:
          if (!IniRepOptApply(hwnd)) {
            IniRepOptFail(hwnd);
          } else {
            IniUtilDismissDlg(hwnd, 1, 201);
          }
          return 0;
        case ID_DUMP:
          WinDlgBox(HWND_DESKTOP, hwnd, IniDumpDlgProc, 0, INI_DLG_DUMP, nullptr);
          return 0;
        case DID_CANCEL:
          IniUtilDismissDlg(hwnd, 0, 201);
          return 0;
        default:
          return 0;
      }
    default:
      break;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
