// The menu rules (test commands, Safe Mode), the EA-file rules, the recall
// list with its submenu and settings keys, and the main window's title.
#include "browser/inimenu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "browser/inipos.h"
#include "core/inieacom.h"
#include "core/iniglob.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "platform/dos/dospath.h"
#include "platform/pm/pm.h"

PSZ* pchOptionRecall = nullptr;
LONG sRecallCount = 0;

namespace {

constexpr ULONG INI_ROUTINE_ACTIVATEMENUS = 120;
constexpr ULONG INI_ROUTINE_SETMENUS = 134;
constexpr ULONG INI_ROUTINE_RECALL = 118;

// Recall slots: at least one, and no more than the ids below the pane
// commands leave room for.
constexpr LONG INI_RECALL_MIN = 1;
constexpr LONG INI_RECALL_MAX = 100;
constexpr ULONG INI_RECALL_PATH = 261;
// Stored keys beyond this many are not looked for.
constexpr LONG INI_RECALL_KEYS = 1000;

// Slots of the array as allocated (sRecallCount keeps the size of the last
// complete build, which a failed read does not change).
LONG sRecallSlots = 0;

HWND IniMenuMain() {
  if (hwndMainMenu != 0) return hwndMainMenu;
  return hwndFrame != 0 ? WinWindowFromID(hwndFrame, FID_MENU) : 0;
}

BOOL IniMenuHas(HWND hwndMenu, USHORT id) {
  return WinSendMsg(hwndMenu, MM_QUERYITEM, MPFROM2SHORT(id, TRUE), MPVOID) != nullptr;
}

void IniMenuSetDisabled(HWND hwndMenu, USHORT id, BOOL fDisabled) {
  WinSendMsg(hwndMenu, MM_SETITEMATTR, MPFROM2SHORT(id, TRUE),
             MPFROM2SHORT(MIA_DISABLED, fDisabled ? MIA_DISABLED : 0));
}

void IniMenuUpdateFrame() {
  if (hwndFrame != 0) WinSendMsg(hwndFrame, WM_UPDATEFRAME, MPFROMLONG(FCF_UPDATE_MENU), MPVOID);
}

void IniRecallKey(LONG n, PSZ pszKey, ULONG cbKey) { std::snprintf(pszKey, cbKey, "RecallFile%03ld", static_cast<long>(n)); }

void IniRecallFree(PSZ* ppsz, LONG count) {
  if (ppsz == nullptr) return;
  for (LONG i = 0; i < count; ++i) IniFree(ppsz[i]);
  IniFree(ppsz);
}

// Step 1: the list read anew from the settings for the new size; stored
// entries beyond it are deleted.
ULONG IniRecallRead(LONG max) {
  IniRecallFree(pchOptionRecall, sRecallSlots);
  sRecallSlots = 0;
  pchOptionRecall = static_cast<PSZ*>(IniCalloc(static_cast<size_t>(max), sizeof(PSZ), 605));
  if (pchOptionRecall == nullptr) return 1;
  sRecallSlots = max;
  char key[32];
  char text[INI_OPTN_TEXT];
  for (LONG n = 0; n < INI_RECALL_KEYS; ++n) {
    IniRecallKey(n, key, sizeof key);
    std::snprintf(text, sizeof text, "%s", key);
    if (IniOptnGet(0, text, INI_RECALL_PATH) != 0) return 1;
    if (text[0] == '\0') break;
    if (n < max) {
      pchOptionRecall[n] = IniStrDup(text, 605);
      if (pchOptionRecall[n] == nullptr) return 1;
    } else if (IniOptnDeleteAdd(key, nullptr) != 0) {
      return 1;
    }
  }
  return 0;
}

// Step 2: the path to the head; the entries before its old place (or all,
// when it is new) move down one, and each moved entry is written.
ULONG IniRecallPut(PCSZ pszPath, LONG max, BOOL* pfChanged) {
  LONG found = max - 1;
  for (LONG i = 0; i < max; ++i) {
    if (pchOptionRecall[i] == nullptr) {
      found = i;
      break;
    }
    if (PlatPathsEqual(pchOptionRecall[i], pszPath)) {
      if (i == 0) return 0;  // already the newest
      found = i;
      break;
    }
  }
  PSZ head = IniStrDup(pszPath, 605);
  if (head == nullptr) return 1;
  IniFree(pchOptionRecall[found]);
  for (LONG n = found; n > 0; --n) pchOptionRecall[n] = pchOptionRecall[n - 1];
  pchOptionRecall[0] = head;
  *pfChanged = TRUE;
  char key[32];
  for (LONG n = found; n >= 0; --n) {
    IniRecallKey(n, key, sizeof key);
    if (IniOptnDeleteAdd(key, pchOptionRecall[n]) != 0) return 1;
  }
  return 0;
}

// Step 3: the old recall items out of the main menu, the filled entries
// into the submenu.
void IniRecallRebuild(LONG max) {
  HWND menu = IniMenuMain();
  if (menu == 0) return;
  for (LONG n = 0; n <= sRecallCount; ++n) {
    USHORT id = static_cast<USHORT>(INI_CMD_RECALL + n);
    if (WinSendMsg(menu, MM_DELETEITEM, MPFROM2SHORT(id, TRUE), MPVOID) == MRFROMSHORT(static_cast<USHORT>(MIT_NONE)))
      break;
  }
  MENUITEM recall;
  if (!WinSendMsg(menu, MM_QUERYITEM, MPFROM2SHORT(INI_MENU_RECALL, TRUE), MPFROMP(&recall)) ||
      recall.hwndSubMenu == 0)
    return;
  for (LONG n = 0; n < max && pchOptionRecall[n] != nullptr; ++n) {
    MENUITEM item;
    item.iPosition = MIT_END;
    item.afStyle = MIS_TEXT;
    item.id = static_cast<USHORT>(INI_CMD_RECALL + n);
    WinSendMsg(recall.hwndSubMenu, MM_INSERTITEM, MPFROMP(&item), MPFROMP(pchOptionRecall[n]));
  }
}

}  // namespace

const std::vector<USHORT>& IniMenuSafeList() {
  static const std::vector<USHORT> list = {
      16,   37,   30,   31,   32,   33,   34,   53,   50,   52,   51,    1101,  1102,  1200,
      1201, 1202, 40,   41,   42,   45,   46,   47,   48,   3400, 3406,  3407,  2110,  2104,
      2105, 2106, 2107, 3410, 3405, 2113, 3415, 13002, 12822, 12826, 12828, 12825, 12811, 12824};
  return list;
}

const std::vector<USHORT>& IniMenuTestList() {
  static const std::vector<USHORT> list = {49, 90, 91, 92, 2109};
  return list;
}

ULONG IniSetMenus(HWND hwndMenu) {
  HWND main = IniMenuMain();
  HWND menu = hwndMenu != 0 ? hwndMenu : main;
  if (menu != 0) {
    if (menu == main && !fTestYes) {
      for (USHORT id : IniMenuTestList()) WinSendMsg(menu, MM_DELETEITEM, MPFROM2SHORT(id, TRUE), MPVOID);
    }
    // Items already disabled stay so; nothing is enabled here.
    if (fSafe) {
      for (USHORT id : IniMenuSafeList()) {
        if (IniMenuHas(menu, id)) IniMenuSetDisabled(menu, id, TRUE);
      }
    }
  }
  IniMenuUpdateFrame();
  IniErrorExit(0, INI_ROUTINE_SETMENUS);
  return 0;
}

ULONG IniActivateMenus(HWND hwndMenu) {
  HWND menu = hwndMenu != 0 ? hwndMenu : IniMenuMain();
  // In Safe Mode the menu rules keep both disabled whatever is shown.
  if (menu != 0 && !fSafe) {
    for (USHORT id : {USHORT(32), USHORT(33)}) {
      if (IniMenuHas(menu, id)) IniMenuSetDisabled(menu, id, fEACurrentFile ? TRUE : FALSE);
    }
  }
  IniMenuUpdateFrame();
  IniErrorExit(0, INI_ROUTINE_ACTIVATEMENUS);
  return 0;
}

ULONG IniUpdateRecallList(PCSZ pszPath) {
  // The size may come from a switch or a stored setting that no dialog
  // checked; outside these bounds the ids would run into the pane commands.
  sOptionMaxRecall = std::clamp<LONG>(sOptionMaxRecall, INI_RECALL_MIN, INI_RECALL_MAX);
  LONG max = sOptionMaxRecall;
  BOOL rebuild = FALSE;
  ULONG code = 0;
  if (sRecallCount != max || sRecallSlots != max) {
    if (IniRecallRead(max) != 0) code = 1;
    rebuild = TRUE;
  }
  if (code == 0 && pszPath != nullptr && IniRecallPut(pszPath, max, &rebuild) != 0) code = 1;
  if (code == 0) {
    if (rebuild) IniRecallRebuild(max);
    sRecallCount = max;
  }
  IniErrorExit(code, INI_ROUTINE_RECALL);
  return code;
}

void IniMenuTitleText(PCSZ pszTitle, PCSZ pszVersion, PCSZ pszFile, PSZ pszBuffer, ULONG cbBuffer) {
  std::snprintf(pszBuffer, cbBuffer, "%s - V%s - File is %s", pszTitle, pszVersion,
                pszFile != nullptr && *pszFile != '\0' ? pszFile : "None");
}

BOOL IniSetTitle() {
  char title[INI_OPTN_TEXT];
  char version[INI_OPTN_TEXT];
  if (IniLoadString(1, title, sizeof title) == 0) title[0] = '\0';
  if (IniLoadString(0, version, sizeof version) == 0) version[0] = '\0';
  // The path may be as long as the system allows, so the text is not cut
  // to the string buffers' size.
  ULONG cb = static_cast<ULONG>(std::strlen(title) + std::strlen(version) +
                                (pchCurrentWindow != nullptr ? std::strlen(pchCurrentWindow) : 4) + 32);
  PSZ text = static_cast<PSZ>(IniMalloc(cb, 0));
  if (text == nullptr) return FALSE;
  IniMenuTitleText(title, version, pchCurrentWindow, text, cb);
  BOOL done = WinSetWindowText(hwndFrame, text);
  IniFree(text);
  return done;
}

void IniMenuForget() {
  IniRecallFree(pchOptionRecall, sRecallSlots);
  pchOptionRecall = nullptr;
  sRecallSlots = 0;
  sRecallCount = 0;
}
