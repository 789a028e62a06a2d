// Placeholder of the error dump dialog until the diagnostic dump lands:
// dialog 101 names the pending logic error code and its area and offers
// Cancel, which ends the program while an error is pending.
#include "core/inidump.h"

#include <cstdio>

#include "core/iniglob.h"
#include "core/iniutil.h"
#include "platform/pm/pmwin.h"

namespace {

struct IniCodeArea {
  ULONG first;
  ULONG last;
  PCSZ text;
};

// Codes are numbered in blocks of a hundred by the module that reports them.
constexpr IniCodeArea aCodeAreas[] = {
    {101, 129, "Start-up, Main Window and Dispatcher"},
    {201, 216, "Dialog"},
    {301, 309, "Settings Store"},
    {401, 401, "Error Dump Dialog"},
    {501, 507, "File and String Dialog"},
    {601, 644, "Utility"},
    {701, 713, "INI File Access"},
    {801, 810, "Find"},
    {901, 908, "Drag and Drop"},
    {1001, 1013, "Compare"},
    {1101, 1132, "WPS Repair"},
    {1201, 1208, "Condense"},
    {1301, 1347, "Extended Attribute"},
    {1401, 1447, "Desktop Backup and Restore"},
    {1501, 1508, "Pane and Explain"},
    {1601, 1609, "Window Layout"},
    {1801, 1809, "Tools Mode and Toolbar"},
    {5000, 5000, "Not an INI File"},
    {5101, 5110, "Help"},
};

}  // namespace

PCSZ IniDumpAreaText(ULONG code) {
  for (const auto& area : aCodeAreas) {
    if (code >= area.first && code <= area.last) return area.text;
  }
  return "Unknown Logic";
}

MRESULT IniDumpDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG: {
      fContinueError = FALSE;
      ULONG code = fSysLogErr;
      char text[40] = "None";
      if (code != 0) std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(code));
      WinSetDlgItemText(hwnd, DID_DUMP_LOGIC, text);
      char area[80];
      if (code != 0) {
        std::snprintf(area, sizeof area, "%s Error", IniDumpAreaText(code));
      } else {
        std::snprintf(area, sizeof area, "No Logic Error Text");
      }
      WinSetDlgItemText(hwnd, DID_DUMP_AREA, area);
      return 0;
    }
    case WM_COMMAND:
      if (SHORT1FROMMP(mp1) == DID_CANCEL) {
        IniFree(pchErrorText);
        pchErrorText = nullptr;
        idPMTest = 0;
        // Cancel with an error pending ends the program.
        if (fSysLogErr != 0 && hwndPost != 0 && !WinPostMsg(hwndPost, WM_CLOSE, MPVOID, MPVOID)) {
          IniErrorExit(215, 17);
        }
        IniUtilDismissDlg(hwnd, 1, 401);
        return 0;
      }
      break;
    default:
      break;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
