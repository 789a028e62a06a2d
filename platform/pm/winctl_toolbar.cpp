// The toolbar.
#include "platform/pm/winctl_toolbar.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/dos/dospath.h"
#include "platform/pm/pmres.h"
#include "platform/pm/winctl_filedlg.h"
#include "platform/pm/winctl_int.h"

namespace {

// Bounds of a saved arrangement: anything larger is not one of ours.
constexpr size_t TB_MAX_FILE = 1u << 20;
// A file with 1000 items loads; a 1001st non-blank line makes ParseItems reject the whole text,
// not just the surplus.
constexpr size_t TB_MAX_ITEMS = 1000;
// Counted without the terminating zero, which is why the text buffers below are TB_MAX_TEXT + 1
// bytes.
constexpr size_t TB_MAX_TEXT = 255;
const char TB_HEADER[] = "VELTRANE TOOLBAR 1";
constexpr ULONG TB_TEMPLATE_VERSION = 1;

// The flat form in which an item travels between a saved file, a menu resource and a live menu. It
// has no place for a submenu, so MenuItems and FromRes strip MIS_SUBMENU.
struct TbTemplateItem {
  USHORT id = 0;
  USHORT style = MIS_TEXT;
  USHORT attribute = 0;
  std::string text;
};

// One item per line: "<id> <style> <attribute> <text>", numbers in decimal.
bool ParseItems(const std::string& body, std::vector<TbTemplateItem>& items) {
  std::istringstream in(body);
  std::string line;
  while (std::getline(in, line)) {
    // A file edited with "\r\n" line ends reads the same as one with "\n"; a line that held just
    // "\r" then counts as blank.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    // On false the items of the earlier lines stay in the vector, so callers must throw the vector
    // away and not use it as a shorter list.
    if (items.size() >= TB_MAX_ITEMS) return false;
    TbTemplateItem it;
    unsigned long v[3];
    size_t pos = 0;
    // Each number must be non-empty and end with a space, the third one too. "12 1 0 #Open#301"
    // gives 12, 1 and 0 and leaves pos at 7, so the text is "#Open#301". The text may itself
    // contain spaces, since nothing after the third one is split.
    for (unsigned long& n : v) {
      size_t sp = line.find(' ', pos);
      if (sp == std::string::npos || sp == pos) return false;
      std::string num = line.substr(pos, sp - pos);
      // Digits alone are let through because strtoul would also take signs and leading blanks.
      // Five digits cannot overflow it, and the next check narrows 99999 down to the 65535 that
      // fits a USHORT.
      if (num.size() > 5 || num.find_first_not_of("0123456789") != std::string::npos) return false;
      n = std::strtoul(num.c_str(), nullptr, 10);
      if (n > 0xFFFF) return false;
      pos = sp + 1;
    }
    it.id = static_cast<USHORT>(v[0]);
    it.style = static_cast<USHORT>(v[1]);
    it.attribute = static_cast<USHORT>(v[2]);
    it.text = line.substr(pos);
    if (it.text.size() > TB_MAX_TEXT) return false;
    items.push_back(it);
  }
  return true;
}

// The inverse of ParseItems. An item without text still gets the space after its attribute, which
// ParseItems needs to find the end of the third number.
std::string FormatItems(const std::vector<TbTemplateItem>& items) {
  std::string out;
  for (const auto& it : items) {
    out += std::to_string(it.id) + " " + std::to_string(it.style) + " " + std::to_string(it.attribute) + " " + it.text + "\n";
  }
  return out;
}

// The state of one toolbar, guarded by mtx. Methods copy what they need under the lock and release
// it before sending messages or notifying the owner: the receiver may come back into the toolbar,
// and mtx is not recursive, so holding it there would deadlock.
class TbData : public PlatControlData {
 public:
  std::mutex mtx;
  // 0 from WM_CREATE until UCMenuCreateFromHMenu has adopted the caller's menu.
  HWND menu = 0;
  // A cx or cy of 0 here stands for UCM_BUTTON_CX or UCM_BUTTON_CY; each reader makes that
  // substitution itself.
  UCMINFO info;
  std::vector<std::pair<ULONG, std::string>> context;
  LONG contextIndex = -1;    // the button under the last button-2 press
  // The popup of the last button-2 press. It stays alive after use and is destroyed by the next
  // press or by the toolbar's WM_DESTROY.
  HWND contextMenu = 0;
  // The item id last reported with UCMENU_ACTIVECHG, 0 when the pointer was over no button.
  USHORT hover = 0;
  // Held here, not on Press's stack, because UCN_ITEMSELECTED hands the owner a pointer to it.
  UCMITEM selected;
  std::vector<PlatTbButton> buttons;  // what the buttons show, for readers on any thread
};

// Guards both maps below. They are global because TbMenuProc receives just the menu's handle and
// has to find the toolbar and the former procedure from it.
std::mutex gTbMutex;
std::map<HWND, HWND> gToolbarOfMenu;
// The menu's own procedure, kept until the menu itself is destroyed (it may
// outlive the toolbar's WM_DESTROY by a moment).
std::map<HWND, PFNWP> gMenuProcOf;

HWND ToolbarOfMenu(HWND menu) {
  std::lock_guard<std::mutex> lock(gTbMutex);
  auto it = gToolbarOfMenu.find(menu);
  return it == gToolbarOfMenu.end() ? 0 : it->second;
}

std::vector<TbTemplateItem> MenuItems(HWND menu) {
  std::vector<TbTemplateItem> items;
  LONG n = SHORT1FROMMR(WinSendMsg(menu, MM_QUERYITEMCOUNT, MPVOID, MPVOID));
  for (LONG i = 0; i < n; ++i) {
    TbTemplateItem it;
    it.id = SHORT1FROMMR(WinSendMsg(menu, MM_ITEMIDFROMPOSITION, MPFROMSHORT(static_cast<USHORT>(i)), MPVOID));
    MENUITEM mi;
    if (WinSendMsg(menu, MM_QUERYITEM, MPFROM2SHORT(it.id, FALSE), MPFROMP(&mi))) {
      // A submenu flag would promise a child menu that the one-line format cannot store.
      it.style = mi.afStyle & ~MIS_SUBMENU;
      it.attribute = mi.afAttribute;
    }
    // Zeroed first, so an item whose text cannot be read ends up with an empty text.
    char buf[TB_MAX_TEXT + 1] = {};
    WinSendMsg(menu, MM_QUERYITEMTEXT, MPFROM2SHORT(it.id, sizeof buf), MPFROMP(buf));
    it.text = buf;
    items.push_back(it);
  }
  return items;
}

// The messages after which the button list is out of date. TbMenuProc tests for them once the
// menu's former procedure has done the work.
bool ChangesItems(ULONG msg) {
  return msg == MM_INSERTITEM || msg == MM_DELETEITEM || msg == MM_REMOVEITEM || msg == MM_SETITEM ||
         msg == MM_SETITEMTEXT || msg == MM_SETITEMATTR || msg == MM_SETITEMHANDLE;
}

// Takes the buttons from the menu again (on the toolbar's thread), so that
// readers elsewhere never have to ask the menu.
void RefreshButtons(HWND toolbar, TbData& d) {
  // A nested call on the same thread returns at once and leaves the work to the outer one. The
  // flag is per thread, so toolbars on other threads are not held up.
  static thread_local bool tBusy = false;
  if (tBusy) return;
  tBusy = true;
  HWND menu;
  {
    std::lock_guard<std::mutex> lock(d.mtx);
    menu = d.menu;
  }
  // Built in full without the lock and then moved in, so a reader sees either the old list or the
  // new one, not a half-filled one.
  std::vector<PlatTbButton> buttons;
  for (const auto& it : MenuItems(menu)) {
    PlatTbButton b;
    b.id = it.id;
    // "#Open#301" shows the label "Open" with bitmap 301; a text in another form is shown whole as
    // the label.
    if (!PlatTbParseItem(it.text, b.label, b.bitmapId)) b.label = it.text;
    b.enabled = !(it.attribute & MIA_DISABLED);
    buttons.push_back(b);
  }
  {
    std::lock_guard<std::mutex> lock(d.mtx);
    d.buttons = std::move(buttons);
  }
  // Cleared before the notification, so that a change to the menu made in answer to it can refresh
  // the buttons again.
  tBusy = false;
  PlatNotifyControlChanged(toolbar, "buttons");
}

// Deletes the first item until the menu is empty. The positions shift down after each deletion, so
// position 0 is the right one each time; the MIT_NONE result ends the loop if an item cannot be
// deleted, which would otherwise repeat forever.
void ClearMenu(HWND menu) {
  for (;;) {
    LONG n = SHORT1FROMMR(WinSendMsg(menu, MM_QUERYITEMCOUNT, MPVOID, MPVOID));
    if (n <= 0) break;
    USHORT id = SHORT1FROMMR(WinSendMsg(menu, MM_ITEMIDFROMPOSITION, MPFROMSHORT(0), MPVOID));
    if (SHORT1FROMMR(WinSendMsg(menu, MM_DELETEITEM, MPFROM2SHORT(id, FALSE), MPVOID)) ==
        static_cast<USHORT>(MIT_NONE)) {
      break;
    }
  }
}

void FillMenu(HWND menu, const std::vector<TbTemplateItem>& items) {
  for (const auto& it : items) {
    MENUITEM mi;
    // Appending each item keeps the order of the list.
    mi.iPosition = MIT_END;
    mi.afStyle = it.style;
    mi.afAttribute = it.attribute;
    mi.id = it.id;
    WinSendMsg(menu, MM_INSERTITEM, MPFROMP(&mi), MPFROMP(it.text.c_str()));
  }
}

// Puts new items into the toolbar's menu and tells the owner of each.
void Reload(HWND hwnd, TbData& d, const std::vector<TbTemplateItem>& items) {
  HWND menu;
  {
    std::lock_guard<std::mutex> lock(d.mtx);
    menu = d.menu;
  }
  // Callers parse or look up the new items before coming here, because from this line on the old
  // arrangement is gone.
  ClearMenu(menu);
  FillMenu(menu, items);
  // The deletions and insertions refresh the buttons through TbMenuProc already; this call also
  // covers an empty list put into an empty menu, where no such message is sent.
  RefreshButtons(hwnd, d);
  // The owner is told after all items are in place, so it can query the complete toolbar from the
  // first notification on.
  for (size_t i = 0; i < items.size(); ++i) PlatCtlNotify(hwnd, UCN_ITEMLOADED, MPFROMLONG(items[i].id));
}

std::vector<TbTemplateItem> FromRes(const std::vector<ResMenuItem>& res) {
  std::vector<TbTemplateItem> items;
  for (const auto& r : res) {
    TbTemplateItem it;
    it.id = r.id;
    it.style = static_cast<USHORT>(r.style & ~MIS_SUBMENU);
    it.attribute = r.attribute;
    it.text = r.text;
    items.push_back(it);
  }
  return items;
}

// Loads the menu resource that the owner names. The module from the creation data is the starting
// value, which the owner may overwrite through the pointer; the id has no default, so a zero
// answer or a zero id ends in an alarm. Each failure returns before Reload and leaves the present
// buttons alone.
void LoadDefault(HWND hwnd, TbData& d) {
  HMODULE hmod = 0;
  USHORT id = 0;
  {
    std::lock_guard<std::mutex> lock(d.mtx);
    hmod = d.info.hModule;
  }
  PlatCtlNotify(hwnd, UCN_QRYDEFTEMPLATEMOD, MPFROMP(&hmod));
  if (!PlatCtlNotify(hwnd, UCN_QRYDEFTEMPLATEID, MPFROMP(&id)) || id == 0) {
    WinAlarm(HWND_DESKTOP, WA_ERROR);
    return;
  }
  const ResMenu* res = PlatResFindMenu(hmod, id);
  if (!res) {
    WinAlarm(HWND_DESKTOP, WA_ERROR);
    return;
  }
  Reload(hwnd, d, FromRes(res->items));
}

// The file dialog of Load and Save: its help button asks the owner for help.
MRESULT TbFileDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_HELP) {
    // AskFile put the address of its FILEDLG within the dialog's reach and the toolbar's handle in
    // ulUser; the pointer may still be null if help is asked for early.
    auto* pfd = static_cast<PFILEDLG>(WinQueryWindowPtr(hwnd, QWL_USER));
    if (pfd) PlatCtlNotify(static_cast<HWND>(pfd->ulUser), (pfd->fl & FDS_SAVEAS_DIALOG) ? UCN_HLP_SAVEDLG : UCN_HLP_LOADDLG, MPVOID);
    return MRFROMLONG(0);
  }
  return WinDefFileDlgProc(hwnd, msg, mp1, mp2);
}

// Runs the dialog modally, so the local title and fd outlive its use of them. The name is written
// on OK alone; after a cancel it is as the caller left it.
bool AskFile(HWND hwnd, bool save, std::string& name) {
  FILEDLG fd;
  fd.fl = FDS_CENTER | FDS_HELPBUTTON | (save ? FDS_SAVEAS_DIALOG : FDS_OPEN_DIALOG);
  std::string title = save ? "Save Toolbar" : "Load Toolbar";
  fd.pszTitle = title.data();
  fd.pfnDlgProc = TbFileDlgProc;
  fd.ulUser = static_cast<ULONG>(hwnd);
  std::strcpy(fd.szFullFile, UCM_DEFAULT_FILE);
  if (!WinFileDlg(HWND_DESKTOP, hwnd, &fd) || fd.lReturn != static_cast<LONG>(DID_OK)) return false;
  name = fd.szFullFile;
  return true;
}

void ShowContextMenu(HWND hwnd, TbData& d, LONG x, LONG y) {
  std::vector<std::pair<ULONG, std::string>> entries;
  HWND old;
  {
    std::lock_guard<std::mutex> lock(d.mtx);
    entries = d.context;
    // The handle is taken and zeroed in one locked step, so the popup cannot be destroyed a second
    // time by WM_DESTROY. Destroying it waits until the lock is released.
    old = d.contextMenu;
    d.contextMenu = 0;
  }
  if (old) WinDestroyWindow(old);
  // Owned by the toolbar, so that the chosen entry arrives as WM_COMMAND in PlatCtlToolbarProc.
  HWND menu = WinCreateWindow(HWND_OBJECT, WC_MENU, "", 0, 0, 0, 0, 0, hwnd, HWND_TOP, 0, nullptr, nullptr);
  if (!menu) return;
  for (const auto& e : entries) {
    MENUITEM mi;
    mi.id = static_cast<USHORT>(e.first);
    // A text of dashes alone, such as "-" or "---", becomes a separator; an empty text or "-a"
    // stays an ordinary entry.
    bool line = !e.second.empty() && e.second.find_first_not_of('-') == std::string::npos;
    mi.afStyle = line ? MIS_SEPARATOR : MIS_TEXT;
    WinSendMsg(menu, MM_INSERTITEM, MPFROMP(&mi), MPFROMP(e.second.c_str()));
  }
  {
    std::lock_guard<std::mutex> lock(d.mtx);
    d.contextMenu = menu;
  }
  WinPopupMenu(hwnd, hwnd, menu, x, y, 0, PU_KEYBOARD | PU_MOUSEBUTTON1 | PU_HCONSTRAIN | PU_VCONSTRAIN);
}

// Maps a horizontal position to a button number: with cx 40, x 85 gives 2. The negative case needs
// its own test because -5 / 40 truncates to 0, the first button. The result has no upper bound, so
// callers compare it with the item count.
LONG IndexAt(TbData& d, LONG x) {
  std::lock_guard<std::mutex> lock(d.mtx);
  LONG cx = d.info.cx ? static_cast<LONG>(d.info.cx) : UCM_BUTTON_CX;
  return x < 0 ? -1 : x / cx;
}

// The common end of a mouse release and of a posted PLATCTL_USERPRESS. The item is looked up
// afresh, since a posted id may have been deleted by the time it is handled; unknown, disabled and
// separator items are ignored without a notification.
void Press(HWND hwnd, TbData& d, USHORT id) {
  HWND menu;
  {
    std::lock_guard<std::mutex> lock(d.mtx);
    menu = d.menu;
  }
  MENUITEM mi;
  if (!WinSendMsg(menu, MM_QUERYITEM, MPFROM2SHORT(id, FALSE), MPFROMP(&mi))) return;
  if ((mi.afAttribute & MIA_DISABLED) || (mi.afStyle & MIS_SEPARATOR)) return;
  char buf[TB_MAX_TEXT + 1] = {};
  WinSendMsg(menu, MM_QUERYITEMTEXT, MPFROM2SHORT(id, sizeof buf), MPFROMP(buf));
  std::string label;
  ULONG bmp = 0;
  if (!PlatTbParseItem(buf, label, bmp)) label = buf;
  UCMITEM item;
  item.usId = id;
  item.afStyle = mi.afStyle;
  item.afAttribute = mi.afAttribute;
  item.ulBitmapId = bmp;
  // string::copy writes no terminator, so the last byte of szLabel is left out of the copy; a
  // longer label is cut.
  label.copy(item.szLabel, sizeof item.szLabel - 1);
  {
    std::lock_guard<std::mutex> lock(d.mtx);
    d.selected = item;
  }
  PlatCtlNotify(hwnd, UCN_ITEMSELECTED, MPFROMP(&d.selected));
}

// The subclass of the toolbar's menu: the buttons take the mouse.
MRESULT TbMenuProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  HWND toolbar = ToolbarOfMenu(hwnd);
  auto d = toolbar ? PlatCtlData<TbData>(toolbar) : nullptr;
  PFNWP prev = nullptr;
  {
    std::lock_guard<std::mutex> lock(gTbMutex);
    auto it = gMenuProcOf.find(hwnd);
    if (it != gMenuProcOf.end()) prev = it->second;
  }
  // Without a toolbar, or while the menu is being destroyed, everything goes to the former
  // procedure. Its entry is erased after that call, so messages sent during the destruction still
  // find it, and a later window that gets the same handle does not inherit it.
  if (msg == WM_DESTROY || !d) {
    MRESULT r = prev ? prev(hwnd, msg, mp1, mp2) : WinDefWindowProc(hwnd, msg, mp1, mp2);
    if (msg == WM_DESTROY) {
      std::lock_guard<std::mutex> lock(gTbMutex);
      gMenuProcOf.erase(hwnd);
      gToolbarOfMenu.erase(hwnd);
    }
    return r;
  }
  // The cast through SHORT keeps the sign: 0xFFFB becomes -5, not 65531, which IndexAt needs to
  // tell a point left of the menu. The values mean something for the mouse messages alone.
  LONG x = static_cast<SHORT>(SHORT1FROMMP(mp1));
  LONG y = static_cast<SHORT>(SHORT2FROMMP(mp1));
  switch (msg) {
    // Swallowed so that the menu does not start its own selection. What counts is the button under
    // the pointer at the release.
    case WM_BUTTON1DOWN:
      return MRFROMLONG(TRUE);
    case WM_BUTTON1UP: {
      LONG i = IndexAt(*d, x);
      LONG n = SHORT1FROMMR(WinSendMsg(hwnd, MM_QUERYITEMCOUNT, MPVOID, MPVOID));
      if (i >= 0 && i < n) {
        Press(toolbar, *d, SHORT1FROMMR(WinSendMsg(hwnd, MM_ITEMIDFROMPOSITION, MPFROMSHORT(static_cast<USHORT>(i)), MPVOID)));
      }
      return MRFROMLONG(TRUE);
    }
    case WM_BUTTON2DOWN: {
      LONG i = IndexAt(*d, x);
      {
        std::lock_guard<std::mutex> lock(d->mtx);
        // Stored before the popup appears, because deleting or changing an item happens later, in
        // WM_COMMAND, and reads it back from there. It may lie past the last button; those
        // commands check it against the count.
        d->contextIndex = i;
      }
      ShowContextMenu(toolbar, *d, x, y);
      return MRFROMLONG(TRUE);
    }
    case WM_MOUSEMOVE: {
      LONG i = IndexAt(*d, x);
      LONG n = SHORT1FROMMR(WinSendMsg(hwnd, MM_QUERYITEMCOUNT, MPVOID, MPVOID));
      // Id 0 covers the empty space beside the buttons, so the owner also learns when the pointer
      // leaves the last one.
      USHORT id = (i >= 0 && i < n)
                      ? SHORT1FROMMR(WinSendMsg(hwnd, MM_ITEMIDFROMPOSITION, MPFROMSHORT(static_cast<USHORT>(i)), MPVOID))
                      : 0;
      bool changed;
      {
        std::lock_guard<std::mutex> lock(d->mtx);
        changed = d->hover != id;
        d->hover = id;
      }
      // Sent on a change alone, so moving within one button does not flood the owner.
      if (changed) WinSendMsg(PlatCtlOwner(toolbar), UCMENU_ACTIVECHG, MPFROMSHORT(id), MPFROMHWND(toolbar));
      return MRFROMLONG(TRUE);
    }
    default:
      break;
  }
  MRESULT r = prev ? prev(hwnd, msg, mp1, mp2) : WinDefWindowProc(hwnd, msg, mp1, mp2);
  // After the former procedure, so that the refresh reads the menu as changed.
  if (ChangesItems(msg)) RefreshButtons(toolbar, *d);
  return r;
}

// The entries a new toolbar starts with, in display order. The separator has an id as well, so
// UCMENU_DELCONTEXTITEM can remove it like the others.
std::vector<std::pair<ULONG, std::string>> DefaultContext() {
  return {{UCM_CTX_DELETE, "Delete item"},
          {UCM_CTX_EDIT, "Change item..."},
          {UCM_CTX_SEPARATOR, "-"},
          {UCM_CTX_LOADDEFAULT, "Default toolbar"},
          {UCM_CTX_LOAD, "Load toolbar..."},
          {UCM_CTX_SAVE, "Save toolbar..."}};
}

// ---------------------------------------------------------------------------
// The button dialog.

struct TbItemEdit {
  HWND toolbar = 0;
  std::string label;
  ULONG bitmap = 0;
  // Parallel to the rows of the list box: row i stands for bitmaps[i], which is how OK turns the
  // selection back into an id.
  std::vector<ULONG> bitmaps;
};

void RegisterItemDialog() {
  static std::once_flag once;
  // Registers the template once per process, however many toolbars open the dialog.
  std::call_once(once, [] {
    ResDialog dlg;
    dlg.id = UCM_DLG_ITEM;
    dlg.title = "Change Toolbar Item";
    dlg.cx = 200;
    dlg.cy = 140;
    // Positions are in dialog units with y counted upwards from the bottom, so the label at 124 is
    // the top row and the buttons at 8 are the bottom one.
    auto add = [&](PCSZ cls, ULONG id, const std::string& text, LONG x, LONG y, LONG cx, LONG cy, ULONG style) {
      ResControl c;
      c.windowClass = cls;
      c.id = id;
      c.text = text;
      c.x = x;
      c.y = y;
      c.cx = cx;
      c.cy = cy;
      c.style = style | WS_VISIBLE;
      dlg.controls.push_back(c);
    };
    add(WC_STATIC, 100, "Label:", 8, 124, 60, 8, SS_TEXT);
    add(WC_ENTRYFIELD, UCM_DID_LABEL, "", 70, 122, 120, 10, ES_MARGIN | WS_TABSTOP);
    add(WC_STATIC, 102, "Bitmap:", 8, 108, 60, 8, SS_TEXT);
    add(WC_LISTBOX, UCM_DID_BITMAPS, "", 70, 30, 120, 86, WS_TABSTOP);
    add(WC_BUTTON, DID_OK, "OK", 8, 8, 50, 16, BS_PUSHBUTTON | BS_DEFAULT | WS_TABSTOP | WS_GROUP);
    add(WC_BUTTON, DID_CANCEL, "Cancel", 64, 8, 50, 16, BS_PUSHBUTTON | WS_TABSTOP);
    // BS_HELP makes the button send WM_HELP instead of WM_COMMAND; TbItemDlgProc passes that on to
    // the owner.
    add(WC_BUTTON, UCM_DID_HELP, "Help", 120, 8, 50, 16, BS_PUSHBUTTON | BS_HELP | WS_TABSTOP);
    PlatResAddDialog(PLAT_TOOLBAR_MODULE, dlg);
  });
}

MRESULT TbItemDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // Null until WM_INITDLG has stored the pointer, hence the tests of e in the other cases.
  auto* e = static_cast<TbItemEdit*>(WinQueryWindowPtr(hwnd, QWL_USER));
  switch (msg) {
    case WM_INITDLG: {
      e = static_cast<TbItemEdit*>(PVOIDFROMMP(mp2));
      WinSetWindowPtr(hwnd, QWL_USER, e);
      // Limits typing to what Press can later copy into szLabel.
      WinSendDlgItemMsg(hwnd, UCM_DID_LABEL, EM_SETTEXTLIMIT, MPFROMSHORT(sizeof(UCMITEM::szLabel) - 1), MPVOID);
      WinSetDlgItemText(hwnd, UCM_DID_LABEL, e->label.c_str());
      for (size_t i = 0; i < e->bitmaps.size(); ++i) {
        std::string t = std::to_string(e->bitmaps[i]);
        WinSendDlgItemMsg(hwnd, UCM_DID_BITMAPS, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)), MPFROMP(t.c_str()));
        if (e->bitmaps[i] == e->bitmap) {
          WinSendDlgItemMsg(hwnd, UCM_DID_BITMAPS, LM_SELECTITEM, MPFROMSHORT(static_cast<USHORT>(i)), MPFROMLONG(TRUE));
        }
      }
      PlatCenterWindow(hwnd);
      return MRFROMLONG(FALSE);
    }
    case WM_HELP:
      if (e) PlatCtlNotify(e->toolbar, UCN_HLP_ITEMDLG, MPVOID);
      return MRFROMLONG(0);
    case WM_COMMAND:
      if (e && SHORT1FROMMP(mp1) == DID_OK) {
        char buf[sizeof(UCMITEM::szLabel)] = {};
        WinQueryDlgItemText(hwnd, UCM_DID_LABEL, sizeof buf, buf);
        std::string label(buf);
        // A "#" would end the label early in the item text.
        label.erase(std::remove(label.begin(), label.end(), '#'), label.end());
        e->label = label;
        // With no row selected the result is negative once read as a SHORT, and the former bitmap
        // is kept. Control then falls through to WinDefDlgProc, which closes the dialog.
        LONG i = static_cast<SHORT>(SHORT1FROMMR(
            WinSendDlgItemMsg(hwnd, UCM_DID_BITMAPS, LM_QUERYSELECTION, MPFROMSHORT(static_cast<USHORT>(LIT_FIRST)), MPVOID)));
        if (i >= 0 && static_cast<size_t>(i) < e->bitmaps.size()) e->bitmap = e->bitmaps[static_cast<size_t>(i)];
      }
      break;
    default:
      break;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

void EditItem(HWND hwnd, TbData& d) {
  HWND menu;
  LONG index;
  {
    std::lock_guard<std::mutex> lock(d.mtx);
    menu = d.menu;
    index = d.contextIndex;
  }
  LONG n = SHORT1FROMMR(WinSendMsg(menu, MM_QUERYITEMCOUNT, MPVOID, MPVOID));
  // The index dates from the button-2 press, and the menu may have changed since.
  if (index < 0 || index >= n) return;
  USHORT id = SHORT1FROMMR(WinSendMsg(menu, MM_ITEMIDFROMPOSITION, MPFROMSHORT(static_cast<USHORT>(index)), MPVOID));
  char text[TB_MAX_TEXT + 1] = {};
  WinSendMsg(menu, MM_QUERYITEMTEXT, MPFROM2SHORT(id, sizeof text), MPFROMP(text));
  TbItemEdit e;
  e.toolbar = hwnd;
  if (!PlatTbParseItem(text, e.label, e.bitmap)) e.label = text;
  // The bitmaps to choose from come from the owner, in memory the toolbar frees.
  ULONG* list = nullptr;
  ULONG count = 0;
  UCMBITMAPQUERY q;
  q.ppulBitmaps = &list;
  q.pcBitmaps = &count;
  if (PlatCtlNotify(hwnd, UCN_QRYBITMAPS, MPFROMP(&q)) && list) {
    // The copy lets the owner's list be freed straight away, whether or not the notification was
    // answered; free accepts the null of an unanswered one. The owner must allocate it with
    // UCMenuAlloc, which pairs with UCMenuFree.
    e.bitmaps.assign(list, list + std::min<ULONG>(count, 4096));
  }
  UCMenuFree(list);
  // Without a list from the owner the present bitmap is the one choice.
  if (e.bitmaps.empty()) e.bitmaps.push_back(e.bitmap);
  RegisterItemDialog();
  ULONG r = WinDlgBox(HWND_DESKTOP, hwnd, TbItemDlgProc, PLAT_TOOLBAR_MODULE, UCM_DLG_ITEM, &e);
  if (r != DID_OK) return;
  // An item that was plain text "Open" takes the form "#Open#0" here once the dialog is confirmed.
  std::string fresh = "#" + e.label + "#" + std::to_string(e.bitmap);
  WinSendMsg(menu, MM_SETITEMTEXT, MPFROMSHORT(id), MPFROMP(fresh.c_str()));
}

}  // namespace

// Splits "#label#number": in "#Open#301" the second "#" is at 5, giving "Open" and 301. "##7" is
// valid with an empty label; "#Open#" and "#a#b#3" are not, since digits alone must follow the
// second "#". On false both outputs are untouched, and callers then use the whole text as the
// label.
bool PlatTbParseItem(const std::string& text, std::string& label, ULONG& bitmapId) {
  if (text.size() < 3 || text[0] != '#') return false;
  size_t second = text.find('#', 1);
  if (second == std::string::npos || second + 1 >= text.size()) return false;
  std::string num = text.substr(second + 1);
  // Nine digits at most, so the value fits 32 bits.
  if (num.size() > 9 || num.find_first_not_of("0123456789") != std::string::npos) return false;
  label = text.substr(1, second - 1);
  bitmapId = static_cast<ULONG>(std::strtoul(num.c_str(), nullptr, 10));
  return true;
}

MRESULT PlatCtlToolbarProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  auto d = PlatCtlData<TbData>(hwnd);
  switch (msg) {
    case WM_CREATE: {
      auto nd = std::make_shared<TbData>();
      // The creation data may be null; the defaults of UCMINFO then stay.
      if (auto* info = static_cast<const UCMINFO*>(PVOIDFROMMP(mp1))) nd->info = *info;
      nd->info.pszFontNameSize = nullptr;  // the caller's text need not outlive the call
      nd->context = DefaultContext();
      PlatSetControlData(hwnd, nd);
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
    case UCMENU_QUERYSIZE: {
      if (!d) return MRFROMLONG(FALSE);
      HWND menu;
      LONG cx, cy;
      {
        std::lock_guard<std::mutex> lock(d->mtx);
        menu = d->menu;
        cx = d->info.cx ? static_cast<LONG>(d->info.cx) : UCM_BUTTON_CX;
        cy = d->info.cy ? static_cast<LONG>(d->info.cy) : UCM_BUTTON_CY;
      }
      LONG n = SHORT1FROMMR(WinSendMsg(menu, MM_QUERYITEMCOUNT, MPVOID, MPVOID));
      // Either pointer may be null if the caller wants one measure: five buttons of width 40 give
      // 200.
      if (auto* pw = static_cast<LONG*>(PVOIDFROMMP(mp1))) *pw = n * cx;
      if (auto* ph = static_cast<LONG*>(PVOIDFROMMP(mp2))) *ph = cy;
      return MRFROMLONG(TRUE);
    }
    case UCMENU_ADDCONTEXTITEM:
    case UCMENU_DELCONTEXTITEM: {
      auto* e = static_cast<UCMCONTEXTITEM*>(PVOIDFROMMP(mp2));
      if (!d || !e) return MRFROMLONG(FALSE);
      std::lock_guard<std::mutex> lock(d->mtx);
      auto& c = d->context;
      auto it = std::find_if(c.begin(), c.end(), [&](const auto& p) { return p.first == e->ulId; });
      if (msg == UCMENU_DELCONTEXTITEM) {
        if (it == c.end()) return MRFROMLONG(FALSE);
        c.erase(it);
        return MRFROMLONG(TRUE);
      }
      std::string text = e->pszText ? std::string(e->pszText) : std::string();
      if (text.size() > TB_MAX_TEXT) text.resize(TB_MAX_TEXT);
      // Adding an id that is present replaces its text in place, so an id occurs once at most and
      // keeps its position.
      if (it != c.end()) it->second = text;
      else c.emplace_back(e->ulId, text);
      return MRFROMLONG(TRUE);
    }
    case UCMENU_ACTIVECHG:
      return MRFROMLONG(0);
    case WM_COMMAND: {
      if (!d) return MRFROMLONG(0);
      USHORT cmd = SHORT1FROMMP(mp1);
      if (cmd == UCM_CTX_DELETE) {
        HWND menu;
        LONG index;
        {
          std::lock_guard<std::mutex> lock(d->mtx);
          menu = d->menu;
          index = d->contextIndex;
        }
        LONG n = SHORT1FROMMR(WinSendMsg(menu, MM_QUERYITEMCOUNT, MPVOID, MPVOID));
        if (index >= 0 && index < n) {
          USHORT id = SHORT1FROMMR(WinSendMsg(menu, MM_ITEMIDFROMPOSITION, MPFROMSHORT(static_cast<USHORT>(index)), MPVOID));
          WinSendMsg(menu, MM_DELETEITEM, MPFROM2SHORT(id, FALSE), MPVOID);
        }
      } else if (cmd == UCM_CTX_EDIT) {
        EditItem(hwnd, *d);
      } else if (cmd == UCM_CTX_LOADDEFAULT) {
        LoadDefault(hwnd, *d);
      } else if (cmd == UCM_CTX_LOAD || cmd == UCM_CTX_SAVE) {
        std::string name;
        if (AskFile(hwnd, cmd == UCM_CTX_SAVE, name)) {
          APIRET rc = cmd == UCM_CTX_SAVE ? UCMenuSaveTemplate(hwnd, name.c_str()) : UCMenuLoadFile(hwnd, name.c_str());
          if (rc != NO_ERROR) WinAlarm(HWND_DESKTOP, WA_ERROR);
        }
      }
      return MRFROMLONG(0);
    }
    case WM_HELP:
      PlatCtlNotify(hwnd, UCN_HLP_CONTEXTMENU, MPVOID);
      return MRFROMLONG(0);
    case PLATCTL_USERPRESS:
      if (d) Press(hwnd, *d, SHORT1FROMMP(mp1));
      return MRFROMLONG(TRUE);
    case WM_SIZE: {
      if (d) {
        HWND menu;
        {
          std::lock_guard<std::mutex> lock(d->mtx);
          menu = d->menu;
        }
        WinSetWindowPos(menu, 0, 0, 0, SHORT1FROMMP(mp2), SHORT2FROMMP(mp2), SWP_MOVE | SWP_SIZE);
      }
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
    case WM_DESTROY: {
      if (d) {
        HWND ctx, menu;
        {
          std::lock_guard<std::mutex> lock(d->mtx);
          ctx = d->contextMenu;
          menu = d->menu;
          d->contextMenu = 0;
        }
        if (ctx) WinDestroyWindow(ctx);
        // From here on TbMenuProc treats the menu as having no toolbar, while gMenuProcOf keeps
        // the former procedure for the messages still to come.
        std::lock_guard<std::mutex> lock(gTbMutex);
        gToolbarOfMenu.erase(menu);
      }
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
    default:
      // Menu messages act on the toolbar's menu, so that the menu rules
      // reach the buttons.
      if (d && msg >= MM_INSERTITEM && msg <= MM_ISITEMVALID) {
        HWND menu;
        {
          std::lock_guard<std::mutex> lock(d->mtx);
          menu = d->menu;
        }
        return WinSendMsg(menu, msg, mp1, mp2);
      }
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

HWND UCMenuCreateFromHMenu(HAB, HWND hwndParent, HWND hwndOwner, ULONG flStyle, LONG x, LONG y, LONG cx, LONG cy,
                           HWND hwndInsertBehind, ULONG id, HWND hwndMenu, const UCMINFO* pInfo) {
  PlatCtlRegisterClasses();
  char cls[8] = {};
  // "#4" is the class name PM reports for WC_MENU. A window of another class is refused before
  // anything is created.
  if (!hwndMenu || WinQueryClassName(hwndMenu, sizeof cls, cls) <= 0 || std::string(cls) != "#4") return 0;
  // Of the style only WS_VISIBLE counts: the buttons always form one row.
  HWND hwnd = WinCreateWindow(hwndParent, "PlatToolbar", "", 0, x, y, cx, cy, hwndOwner,
                              hwndInsertBehind ? hwndInsertBehind : HWND_TOP, id,
                              const_cast<UCMINFO*>(pInfo), nullptr);
  if (!hwnd) return 0;
  auto d = PlatCtlData<TbData>(hwnd);
  if (!d) {
    WinDestroyWindow(hwnd);
    return 0;
  }
  // Up to this point a failure leaves the caller's menu untouched; from here it is a child of the
  // toolbar and is destroyed with it.
  WinSetParent(hwndMenu, hwnd, FALSE);
  WinSetOwner(hwndMenu, hwnd);
  {
    std::lock_guard<std::mutex> lock(gTbMutex);
    // Both this entry and d->menu are set before the subclassing, so TbMenuProc finds its toolbar
    // from the first message.
    gToolbarOfMenu[hwndMenu] = hwnd;
  }
  {
    std::lock_guard<std::mutex> lock(d->mtx);
    d->menu = hwndMenu;
  }
  PFNWP prev = WinSubclassWindow(hwndMenu, TbMenuProc);
  {
    std::lock_guard<std::mutex> lock(gTbMutex);
    gMenuProcOf[hwndMenu] = prev;
  }
  WinShowWindow(hwndMenu, TRUE);
  // The menu's items went in before it was subclassed, so no change message has filled the button
  // list yet.
  RefreshButtons(hwnd, *d);
  // Shown only once its buttons are in, so it never appears empty.
  if (flStyle & WS_VISIBLE) WinShowWindow(hwnd, TRUE);
  return hwnd;
}

// A size of 0 still yields one byte, so null means that memory ran out.
PVOID UCMenuAlloc(ULONG cb) { return std::calloc(1, cb ? cb : 1); }

void UCMenuFree(PVOID p) { std::free(p); }

// Returns a record for the caller to free with UCMenuFree: the total size in bytes 0 to 3, the
// version in 4 to 7, then the items as zero-terminated text. A text of 15 bytes makes a record of
// 24. Each failure gives null with *pcb at 0.
PVOID UCMenuLoadTemplate(PCSZ pszFileName, ULONG* pcb) {
  if (pcb) *pcb = 0;
  if (!pszFileName) return nullptr;
  std::string host;
  if (PlatResolvePath(pszFileName, host) != NO_ERROR) return nullptr;
  std::ifstream in(host, std::ios::binary);
  if (!in) return nullptr;
  std::string bytes;
  char buf[4096];
  // The last, short block makes read fail although it delivered bytes, so gcount decides: 5000
  // bytes arrive as 4096 and then 904.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    bytes.append(buf, static_cast<size_t>(in.gcount()));
    if (bytes.size() > TB_MAX_FILE) return nullptr;
  }
  size_t nl = bytes.find('\n');
  std::string head = bytes.substr(0, nl == std::string::npos ? bytes.size() : nl);
  if (!head.empty() && head.back() == '\r') head.pop_back();
  if (head != TB_HEADER) return nullptr;
  std::string body = nl == std::string::npos ? std::string() : bytes.substr(nl + 1);
  std::vector<TbTemplateItem> items;
  // A zero byte would cut the text short for those who read it as a C string. Writing the items
  // out again below also drops blank lines, "\r" and leading zeros.
  if (body.find('\0') != std::string::npos || !ParseItems(body, items)) return nullptr;
  std::string text = FormatItems(items);
  ULONG cb = static_cast<ULONG>(8 + text.size() + 1);
  auto* p = static_cast<char*>(UCMenuAlloc(cb));
  if (!p) return nullptr;
  std::memcpy(p, &cb, 4);
  std::memcpy(p + 4, &TB_TEMPLATE_VERSION, 4);
  std::memcpy(p + 8, text.c_str(), text.size() + 1);
  if (pcb) *pcb = cb;
  return p;
}

// Expects the address of the item text, 8 bytes into a record from UCMenuLoadTemplate, and not the
// start of the record, because the size is read from the 8 bytes before it.
HWND WinCreateMenu(HWND hwndOwner, PVOID pMenuTemplate) {
  if (!pMenuTemplate) return 0;
  const char* p = static_cast<const char*>(pMenuTemplate);
  // The template ends with its terminating zero; the record it lies in
  // says how long it may be.
  ULONG cb = 0;
  std::memcpy(&cb, p - 8, 4);
  // 9 is the smallest record: the 8 leading bytes and the terminating zero of an empty text.
  if (cb < 9 || cb > TB_MAX_FILE + 9) return 0;
  size_t len = strnlen(p, cb - 8);
  // No zero within the record means that the text has no end; a record of 24 is searched for 16
  // bytes at most.
  if (len == cb - 8) return 0;
  std::vector<TbTemplateItem> items;
  if (!ParseItems(std::string(p, len), items)) return 0;
  HWND menu = WinCreateWindow(HWND_OBJECT, WC_MENU, "", 0, 0, 0, 0, 0, hwndOwner, HWND_TOP, 0, nullptr, nullptr);
  if (!menu) return 0;
  FillMenu(menu, items);
  return menu;
}

APIRET UCMenuSaveTemplate(HWND hwndToolbar, PCSZ pszFileName) {
  auto d = PlatCtlData<TbData>(hwndToolbar);
  if (!d || !pszFileName) return ERROR_INVALID_PARAMETER;
  HWND menu;
  {
    std::lock_guard<std::mutex> lock(d->mtx);
    menu = d->menu;
  }
  std::string host;
  APIRET rc = PlatResolvePath(pszFileName, host);
  if (rc != NO_ERROR) return rc;
  std::string text = std::string(TB_HEADER) + "\n" + FormatItems(MenuItems(menu));
  // Written beside the target and renamed over it at the end, so a failed write does not leave a
  // half-written arrangement under the real name.
  std::string tmp = host + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return ERROR_ACCESS_DENIED;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // The flush brings out write errors that buffering would hide until the close. The block
    // closes the stream before the rename.
    if (!out.flush()) return ERROR_DISK_FULL;
  }
  if (std::rename(tmp.c_str(), host.c_str()) != 0) {
    std::remove(tmp.c_str());
    return ERROR_ACCESS_DENIED;
  }
  return NO_ERROR;
}

APIRET UCMenuLoadFile(HWND hwndToolbar, PCSZ pszFileName) {
  auto d = PlatCtlData<TbData>(hwndToolbar);
  if (!d) return ERROR_INVALID_PARAMETER;
  ULONG cb = 0;
  char* p = static_cast<char*>(UCMenuLoadTemplate(pszFileName, &cb));
  // Null stands for a missing, oversized or malformed file alike, so all of them are reported with
  // this one code.
  if (!p) return ERROR_FILE_NOT_FOUND;
  std::vector<TbTemplateItem> items;
  bool ok = ParseItems(std::string(p + 8), items);
  UCMenuFree(p);
  if (!ok) return ERROR_INVALID_PARAMETER;
  // Reached after the whole file has parsed, so a bad file leaves the toolbar as it was.
  Reload(hwndToolbar, *d, items);
  return NO_ERROR;
}

// Returns a copy of the last refresh without asking the menu, so it can be called from any thread.
std::vector<PlatTbButton> PlatCtlToolbarButtons(HWND hwndToolbar) {
  auto d = PlatCtlData<TbData>(hwndToolbar);
  if (!d) return {};
  std::lock_guard<std::mutex> lock(d->mtx);
  return d->buttons;
}

HWND PlatCtlToolbarMenu(HWND hwndToolbar) {
  auto d = PlatCtlData<TbData>(hwndToolbar);
  if (!d) return 0;
  std::lock_guard<std::mutex> lock(d->mtx);
  return d->menu;
}

std::vector<std::pair<ULONG, std::string>> PlatCtlToolbarContextItems(HWND hwndToolbar) {
  auto d = PlatCtlData<TbData>(hwndToolbar);
  if (!d) return {};
  std::lock_guard<std::mutex> lock(d->mtx);
  return d->context;
}

BOOL PlatCtlToolbarPress(HWND hwndToolbar, USHORT id) {
  if (!PlatCtlData<TbData>(hwndToolbar)) return FALSE;
  // Posted, so that Press runs on the toolbar's own thread. TRUE says that the message was queued,
  // not that the button exists or is enabled.
  return WinPostMsg(hwndToolbar, PLATCTL_USERPRESS, MPFROMSHORT(id), MPVOID);
}

BOOL PlatCtlToolbarContextMenu(HWND hwndToolbar, LONG index) {
  auto d = PlatCtlData<TbData>(hwndToolbar);
  if (!d) return FALSE;
  HWND menu;
  LONG cx;
  {
    std::lock_guard<std::mutex> lock(d->mtx);
    menu = d->menu;
    cx = d->info.cx ? static_cast<LONG>(d->info.cx) : UCM_BUTTON_CX;
  }
  // The extra 1 puts the point inside the button: index 2 with cx 40 gives 81, which IndexAt turns
  // back into 2. A negative index asks for the menu over no button and uses the largest positive
  // SHORT, far to the right of an ordinary row.
  LONG x = index < 0 ? 0x7FFF : index * cx + 1;
  return WinPostMsg(menu, WM_BUTTON2DOWN, MPFROM2SHORT(static_cast<USHORT>(x), 1), MPFROM2SHORT(0, 0));
}
