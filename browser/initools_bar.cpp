// The toolbar: built once from the saved arrangement or the default
// template, placed above the panes, kept under the menu rules (Safe Mode
// disables its modifying buttons again after every reload of its items),
// and answered when it asks for its default template, its help panels and
// the pictures the user may choose from.
#include "browser/initools_bar.h"

#include <cstdint>

#include "browser/inidisp.h"
#include "browser/inimenu.h"
#include "browser/inipos.h"
#include "core/iniglob.h"
#include "core/inihelp.h"
#include "core/iniutil.h"
#include "platform/pm/pmres.h"
#include "platform/pm/pmwin.h"
#include "platform/pm/winctl_toolbar.h"

// Builds a menu from a saved or built-in template, hands it to the toolbar control and keeps the
// control and its menu as a pair of handles, both 0 while there is no toolbar. IniToolbarProc sits
// in front of the menu's own procedure to record messages and renew the context menu. The
// control's notices arrive in IniToolNotify, which answers questions at once but posts commands
// and the rule update, so that those run after the notice has returned.
HWND hwndToolbar = 0;
HWND hwndToolbarMenu = 0;

namespace {

constexpr ULONG INI_ROUTINE_TOOLBAR = 239;
constexpr ULONG INI_PALE_GRAY = 0x00CCCCCC;
constexpr ULONG INI_TOOLBAR_STYLE = 0x20020008;
constexpr USHORT INI_TOOLBAR_FIRST_ID = 12800;
char szToolbarFont[] = "8.Helv";

PFNWP pfnwpToolbar = nullptr;

struct IniToolContextText {
  ULONG id;
  const char* text;
};
const IniToolContextText aToolContext[] = {
    {UCM_CTX_DELETE, "Delete"},
    {UCM_CTX_SEPARATOR, "--------------------"},
    {UCM_CTX_LOADDEFAULT, "Load Default Toolbar"},
    {UCM_CTX_LOAD, "Load Toolbar..."},
    {UCM_CTX_SAVE, "Save Toolbar..."},
};

// 0 stands for no panel. IniToolNotify asks only for the four codes listed, so a help notice added
// there needs its panel here too.
ULONG IniToolHelpPanel(USHORT code) {
  switch (code) {
    case UCN_HLP_LOADDLG: return 6909;
    case UCN_HLP_CONTEXTMENU: return 6908;
    case UCN_HLP_SAVEDLG: return 6910;
    case UCN_HLP_ITEMDLG: return 6911;
    default: return 0;
  }
}

}  // namespace

ULONG IniToolCreateBar() {
  ULONG code = 0;
  UCMINFO info;
  info.cb = sizeof info;
  info.hModule = RES_PROGRAM;
  info.Style = INI_TOOLBAR_STYLE;
  info.BgColor = info.ItemBgColor = info.BgBmpColor = INI_PALE_GRAY;
  info.pszFontNameSize = szToolbarFont;

  // The user's saved arrangement first; the program's own template else.
  ULONG cb = 0;
  PVOID saved = UCMenuLoadTemplate(UCM_DEFAULT_FILE, &cb);
  HWND menu = 0;
  // The menu data begins after the first 8 bytes, so a block of 8 bytes or fewer holds none. A
  // saved arrangement that yields no menu falls through to the program's template, and 1807 is set
  // when that fails as well.
  if (saved != nullptr && cb > 8) menu = WinCreateMenu(hwndMain, static_cast<char*>(saved) + 8);
  if (menu == 0) menu = WinLoadMenu(hwndMain, RES_PROGRAM, INI_TOOLBAR_TEMPLATE);
  if (menu == 0) code = 1807;

  if (code == 0) {
    hwndToolbar = UCMenuCreateFromHMenu(habMain, hwndMain, hwndMain, 1, 0, 0, 0, 0, HWND_TOP, INI_TOOLBAR_ID, menu, &info);
    if (hwndToolbar == 0) {
      // The main window works without a toolbar.
      WinDestroyWindow(menu);
    } else {
      hwndToolbarMenu = menu;
      SWP client{};
      WinQueryWindowPos(hwndMain, &client);
      LONG cx = 0;
      LONG cy = 0;
      WinSendMsg(hwndToolbar, UCMENU_QUERYSIZE, MPFROMP(&cx), MPFROMP(&cy));
      // Presentation Manager counts y from the bottom edge, so the bar starts at the client height
      // less its own: with a height of 400 and a bar of 30 it starts at 370 and ends at the top.
      WinSetWindowPos(hwndToolbar, HWND_TOP, 0, client.cy - cy, client.cx, cy, SWP_MOVE | SWP_SIZE | SWP_SHOW);
      pfnwpToolbar = WinSubclassWindow(hwndToolbarMenu, IniToolbarProc);
      if (pfnwpToolbar == nullptr) code = 1809;
      if (code == 0) code = IniSetPosition(0, fMainVisible);
      if (code == 0) code = IniSetMenus(hwndToolbar);
    }
  }
  IniErrorExit(code, INI_ROUTINE_TOOLBAR);
  if (saved != nullptr) UCMenuFree(saved);
  return code;
}

void IniToolDestroyBar() {
  // The window goes first, while pfnwpToolbar is still set, so messages sent during its
  // destruction still reach the menu's own procedure.
  if (hwndToolbar != 0) WinDestroyWindow(hwndToolbar);
  hwndToolbar = 0;
  hwndToolbarMenu = 0;
  pfnwpToolbar = nullptr;
}

MRESULT IniToolFixMenu() {
  MRESULT last = 0;
  if (hwndToolbar == 0) return last;
  for (const IniToolContextText& entry : aToolContext) {
    UCMCONTEXTITEM item;
    item.ulId = entry.id;
    item.pszText = const_cast<PSZ>(entry.text);
    // Each entry is deleted before it is added because this routine runs again on every
    // WM_BUTTON2DOWN and would otherwise add the same id once more.
    WinSendMsg(hwndToolbar, UCMENU_DELCONTEXTITEM, MPFROMLONG(1), MPFROMP(&item));
    last = WinSendMsg(hwndToolbar, UCMENU_ADDCONTEXTITEM, MPFROMLONG(1), MPFROMP(&item));
  }
  // "Delete" is offered on every button, whatever the menu rules did to
  // an item of that id.
  WinSendMsg(hwndToolbar, MM_SETITEMATTR, MPFROM2SHORT(UCM_CTX_DELETE, TRUE), MPFROM2SHORT(MIA_DISABLED, 0));
  return last;
}

MRESULT IniToolbarProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (pfMessageRecord != nullptr) IniRecordMessage(hwnd, msg, mp1, mp2, 0, 0);
  // The entries are renewed before the click is passed on, so the menu's own procedure handles it
  // with them in place.
  if (msg == WM_BUTTON2DOWN) IniToolFixMenu();
  PFNWP next = pfnwpToolbar != nullptr ? pfnwpToolbar : WinDefWindowProc;
  return next(hwnd, msg, mp1, mp2);
}

// The low half of mp1 is the control id, the high half the notice code. An answer of 1 means that
// data was written through mp2; 0 covers foreign ids, failures and notices that need no answer.
MRESULT IniToolNotify(HWND hwnd, MPARAM mp1, MPARAM mp2, ULONG* pulCode) {
  *pulCode = 0;
  USHORT id = SHORT1FROMMP(mp1);
  if (id < INI_TOOLBAR_FIRST_ID || id > INI_TOOLBAR_ID) return 0;
  USHORT code = SHORT2FROMMP(mp1);
  switch (code) {
    case UCN_ITEMLOADED:
      // One notice per item: the rules are applied once after the burst.
      if (!fToolbarRulesPosted) {
        // A burst of 30 notices posts one message. The flag is not cleared in this routine, and
        // until it is, further reloads post nothing.
        fToolbarRulesPosted = TRUE;
        WinPostMsg(hwndMain, INI_MSG_TOOLBARRULES, MPVOID, MPVOID);
      }
      return 0;
    case UCN_QRYDEFTEMPLATEMOD:
      if (mp2 == nullptr) return 0;
      *static_cast<HMODULE*>(PVOIDFROMMP(mp2)) = RES_PROGRAM;
      return MRFROMLONG(1);
    case UCN_QRYDEFTEMPLATEID:
      if (mp2 == nullptr) return 0;
      *static_cast<USHORT*>(PVOIDFROMMP(mp2)) = static_cast<USHORT>(INI_TOOLBAR_TEMPLATE);
      return MRFROMLONG(1);
    case UCN_HLP_LOADDLG:
    case UCN_HLP_CONTEXTMENU:
    case UCN_HLP_SAVEDLG:
    case UCN_HLP_ITEMDLG:
      IniHelpSetActive(hwndFrame, TRUE, FALSE);
      if (hwndHelpInstance != 0)
        WinSendMsg(hwndHelpInstance, HM_DISPLAY_HELP, MPFROMSHORT(static_cast<USHORT>(IniToolHelpPanel(code))),
                   MPFROMSHORT(HM_RESOURCEID));
      return 0;
    case UCN_QRYBITMAPS: {
      auto* query = static_cast<UCMBITMAPQUERY*>(PVOIDFROMMP(mp2));
      if (query == nullptr || query->ppulBitmaps == nullptr || query->pcBitmaps == nullptr) {
        *pulCode = 128;
        return 0;
      }
      // The array passes to the toolbar through ppulBitmaps and is not freed here, which is why it
      // comes from UCMenuAlloc. It is filled with 12700 to 12739, so the bitmap ids must run
      // without gaps.
      auto* ids = static_cast<ULONG*>(UCMenuAlloc(INI_TOOLBAR_BITMAPS * sizeof(ULONG)));
      if (ids == nullptr) {
        *pulCode = 129;
        return 0;
      }
      for (ULONG i = 0; i < INI_TOOLBAR_BITMAPS; ++i) ids[i] = INI_TOOLBAR_FIRST_BITMAP + i;
      *query->pcBitmaps = INI_TOOLBAR_BITMAPS;
      *query->ppulBitmaps = ids;
      return MRFROMLONG(1);
    }
    case UCN_ITEMSELECTED: {
      auto* item = static_cast<const UCMITEM*>(PVOIDFROMMP(mp2));
      if (item != nullptr) {
        WinPostMsg(hwnd, WM_COMMAND, MPFROMSHORT(item->usId), MPFROM2SHORT(CMDSRC_TOOLBAR, FALSE));
      }
      return 0;
    }
    default:
      return 0;
  }
}
