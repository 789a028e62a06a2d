// The main window's panes and their layout, the remembered frame position
// and size, the subclass procedures of the panes, frames, title bars and
// the main menu, the pane popups and the pane keys.
#include "browser/inipos.h"

#include <algorithm>
#include <cstring>

#include "browser/inidisp.h"
#include "browser/inibox.h"
#include "browser/inimenu.h"
#include "browser/initools_bar.h"
#include "browser/inidrag.h"
#include "core/iniglob.h"
#include "core/inihelp.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "platform/pm/pm.h"
#include "platform/pm/winctl.h"

// Splits the main client into two lists side by side, a value pane below them and the toolbar
// above, and routes the input of these windows. IniSetPosition with ulCreate set corrects and
// applies the stored frame rectangle, computes the layout and creates the panes; later calls only
// lay them out again. Creation puts a window procedure of this program before the control's own
// one and keeps the replaced one in a pfnwp variable, which IniPosSavedProc finds again by window
// handle. IniCheckPosition compares the windows with the remembered coordinates and tells whether
// a new layout is due. Popups are loaded on first use and kept until IniPosForget or the next
// creation clears their handles.
HWND hwndMainTitle = 0;
HWND hwndMainMenu = 0;
HWND hwndAppFrame = 0;
HWND hwndAppListbox = 0;
HWND hwndKeyFrame = 0;
HWND hwndKeyListbox = 0;
HWND hwndMLEFrame = 0;
HWND hwndDataMLE = 0;
HWND hwndAppTitle = 0;
HWND hwndKeyTitle = 0;
HWND hwndMLETitle = 0;

// Each holds the procedure that the matching window had before it was subclassed. Whatever the new
// procedure does not consume must go on to it, or the control loses its normal behaviour.
PFNWP pfnwpAppListbox = nullptr, pfnwpKeyListbox = nullptr, pfnwpMLE = nullptr;
PFNWP pfnwpAppFrame = nullptr, pfnwpKeyFrame = nullptr, pfnwpMLEFrame = nullptr;
PFNWP pfnwpAppTitle = nullptr, pfnwpKeyTitle = nullptr, pfnwpMLETitle = nullptr;
PFNWP pfnwpMainTitle = nullptr, pfnwpMainMenu = nullptr;

// 0 means not loaded yet. IniPosPopup loads a menu into its handle on the first right click and
// uses it again afterwards.
HWND hwndAppPopup = 0;
HWND hwndKeyPopup = 0;
HWND hwndMLEPopup = 0;

// The first pointer other than the wait pointer that IniMLEWndProc sees; 0 until then.
HPOINTER hptrOldMLE = 0;

// Where the last layout put the pane frames, in client coordinates with the origin at the bottom
// left. IniCheckPosition takes a pane found at another corner as a reason for a new layout.
LONG sAppXCoord = 0, sAppYCoord = 0, sAppXSize = 0, sAppYSize = 0;
LONG sKeyXCoord = 0, sKeyYCoord = 0, sKeyXSize = 0, sKeyYSize = 0;
LONG sDataXCoord = 0, sDataYCoord = 0, sDataXSize = 0, sDataYSize = 0;

namespace {

constexpr ULONG INI_ROUTINE_SETPOSITION = 46;
constexpr ULONG INI_ROUTINE_SAVEPOSITION = 47;
constexpr ULONG INI_ROUTINE_INITMLE = 48;
constexpr ULONG INI_ROUTINE_POSMLE = 49;
constexpr ULONG INI_ROUTINE_FRAMEPROC = 107;
constexpr ULONG INI_ROUTINE_POINTERPROC = 108;
constexpr ULONG INI_ROUTINE_LISTPOPUP = 121;
constexpr ULONG INI_ROUTINE_MLEPOPUP = 122;
constexpr ULONG INI_ROUTINE_CHECKKEY = 177;

constexpr LONG INI_MIN_FRAME = 50;
// Without a sizing border the user cannot resize a pane. FCF_NOBYTEALIGN keeps the system from
// shifting a frame for faster drawing, which would leave it off the exact corner that
// IniCheckPosition compares.
constexpr ULONG INI_PANE_FLAGS = FCF_TITLEBAR | FCF_BORDER | FCF_NOBYTEALIGN;

// A popup's commands follow its own id: 3300 has 3301 to 3303, and the other two are built alike,
// 10 and 20 higher. IniPosPaneCommand relies on this spacing.
constexpr ULONG INI_MENU_APP = 3300;
constexpr ULONG INI_MENU_KEY = 3310;
constexpr ULONG INI_MENU_MLE = 3320;

// Without SWP_SHOW a hidden window is placed but stays hidden, so a layout can be prepared before
// anything is seen.
ULONG IniPosFlags(ULONG ulVisible) { return SWP_SIZE | SWP_MOVE | SWP_ACTIVATE | (ulVisible ? SWP_SHOW : 0); }

// 0 when there is no toolbar or its position cannot be read; the panes then take the full client
// height.
LONG IniPosToolbarHeight() {
  if (hwndToolbar == 0) return 0;
  SWP swp;
  return WinQueryWindowPos(hwndToolbar, &swp) ? swp.cy : 0;
}

// The client's size as the layout sees it.
void IniPosClientSize(LONG* pcx, LONG* pcy) {
  RECTL rcl;
  *pcx = 0;
  *pcy = 0;
  if (WinQueryWindowRect(hwndMain, &rcl)) {
    *pcx = rcl.xRight - rcl.xLeft;
    *pcy = rcl.yTop - rcl.yBottom;
  }
}

// The test for 0 matters: before a wait pointer exists both handles can be 0, and equality alone
// would then claim that the program is busy.
BOOL IniPosWaitCurrent(HPOINTER hptrCurrent) { return hptrWait != 0 && hptrCurrent == hptrWait; }

// A pane frame with a list as its client.
ULONG IniPosCreateList(PCSZ pszTitle, ULONG id, HWND* phwndFrame, HWND* phwndList, HWND* phwndTitle,
                       PFNWP* ppfnwpList, PFNWP* ppfnwpFrame, PFNWP* ppfnwpTitle) {
  ULONG flags = INI_PANE_FLAGS;
  *phwndFrame = WinCreateStdWindow(hwndMain, FS_BORDER, &flags, WC_LISTBOX, pszTitle, LS_NOADJUSTPOS | LS_HORZSCROLL,
                                   0, id, phwndList);
  if (*phwndFrame == 0 || *phwndList == 0) return 1603;
  // The list's notifications go to its owner. With the main client as owner they arrive there and
  // not at the small pane frame.
  if (!WinSetOwner(*phwndList, hwndMain)) return 1604;
  *phwndTitle = WinWindowFromID(*phwndFrame, FID_TITLEBAR);
  if ((*ppfnwpList = WinSubclassWindow(*phwndList, IniListboxProc)) == nullptr) return 1602;
  if ((*ppfnwpFrame = WinSubclassWindow(*phwndFrame, IniFrameProc)) == nullptr) return 1602;
  // A missing title bar counts as a failed subclassing, since later code looks up its saved
  // procedure by this handle.
  if (*phwndTitle == 0 || (*ppfnwpTitle = WinSubclassWindow(*phwndTitle, IniPointerProc)) == nullptr) return 1602;
  return 0;
}

// The client size the panes were last laid out for. A maximized or
// minimized frame is remembered by the rectangle it comes back to, so
// after a restore the frame stands where the settings say while the panes
// still fit the size it had: only the client's size tells.
LONG cxLaidOut = -1;
LONG cyLaidOut = -1;

// Runs after the frame has its size. The two lists come first, then the main title bar and menu,
// and the value pane last; the first failure ends the sequence and leaves what exists so far in
// place.
ULONG IniPosCreatePanes() {
  // A new main window starts with none of an earlier one's popups, recall
  // items or shown-file state.
  hwndAppPopup = hwndKeyPopup = hwndMLEPopup = 0;
  hptrOldMLE = 0;
  cxLaidOut = cyLaidOut = -1;
  IniMenuForget();
  IniDispForget();
  ULONG code = IniPosCreateList("Applications", 4, &hwndAppFrame, &hwndAppListbox, &hwndAppTitle, &pfnwpAppListbox,
                                &pfnwpAppFrame, &pfnwpAppTitle);
  if (code == 0) {
    code = IniPosCreateList("Keys", 5, &hwndKeyFrame, &hwndKeyListbox, &hwndKeyTitle, &pfnwpKeyListbox,
                            &pfnwpKeyFrame, &pfnwpKeyTitle);
  }
  if (code != 0) return code;
  hwndMainTitle = WinWindowFromID(hwndFrame, FID_TITLEBAR);
  // The main title bar and menu are optional: a handle of 0 is skipped, while a window that exists
  // but cannot be subclassed is a failure.
  if (hwndMainTitle != 0 && (pfnwpMainTitle = WinSubclassWindow(hwndMainTitle, IniTitleProc)) == nullptr) return 1602;
  hwndMainMenu = WinWindowFromID(hwndFrame, FID_MENU);
  if (hwndMainMenu != 0 && (pfnwpMainMenu = WinSubclassWindow(hwndMainMenu, IniPointerProc)) == nullptr) return 1602;
  // IniInitMle has already passed its own code to IniErrorExit, so only 1, a failure already
  // reported, goes up from here.
  return IniInitMle() == 0 ? 0 : 1;
}

// Settings 4 to 7 hold the frame's x, y, width and height. Any setting that cannot be stored ends
// the layout with 1 before the panes are touched.
ULONG IniPosSetPosition(ULONG ulCreate, ULONG ulVisible) {
  ULONG flags = IniPosFlags(ulVisible);
  // A negative corner is taken back to the desktop's edge on every layout.
  if (sWindXCoord < 0) {
    sWindXCoord = 0;
    if (IniOptnPut(4, &sWindXCoord) != 0) return 1;
  }
  if (sWindYCoord < 0) {
    sWindYCoord = 0;
    if (IniOptnPut(5, &sWindYCoord) != 0) return 1;
  }
  if (ulCreate) {
    BOOL sizeChanged = FALSE, posChanged = FALSE;
    IniPaneRect frame = IniPosFrameRect(sWindXCoord, sWindYCoord, sWindXSize, sWindYSize,
                                        WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN),
                                        WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN), &sizeChanged, &posChanged);
    sWindXSize = frame.cx;
    sWindYSize = frame.cy;
    // Corrected values are stored at once, and only when IniPosFrameRect changed them, so an
    // ordinary start writes nothing here.
    if (sizeChanged && (IniOptnPut(6, &sWindXSize) != 0 || IniOptnPut(7, &sWindYSize) != 0)) return 1;
    sWindXCoord = frame.x;
    sWindYCoord = frame.y;
    if (posChanged && (IniOptnPut(4, &sWindXCoord) != 0 || IniOptnPut(5, &sWindYCoord) != 0)) return 1;
    WinSetWindowPos(hwndFrame, HWND_TOP, sWindXCoord, sWindYCoord, sWindXSize, sWindYSize, flags);
  }

  LONG cx = 0, cy = 0;
  // The client size follows from the frame, so it is read only after the frame has been placed.
  // Remembering it lets IniCheckPosition notice a later change.
  IniPosClientSize(&cx, &cy);
  cxLaidOut = cx;
  cyLaidOut = cy;
  LONG cyToolbar = IniPosToolbarHeight();
  IniPaneLayout layout = IniPosLayout(cx, cy, cyToolbar);
  sAppXCoord = layout.app.x;
  sAppYCoord = layout.app.y;
  sAppXSize = layout.app.cx;
  sAppYSize = layout.app.cy;
  sKeyXCoord = layout.key.x;
  sKeyYCoord = layout.key.y;
  sKeyXSize = layout.key.cx;
  sKeyYSize = layout.key.cy;
  // Only the width of the value pane is taken from the layout; IniPosMle sets its corner and
  // height itself and uses this width, so this line must come before that call.
  sDataXSize = layout.data.cx;

  if (ulCreate) {
    ULONG code = IniPosCreatePanes();
    if (code != 0) return code;
  }

  WinShowWindow(hwndFrame, ulVisible ? TRUE : FALSE);
  WinSetWindowPos(hwndAppFrame, HWND_TOP, sAppXCoord, sAppYCoord, sAppXSize, sAppYSize, flags);
  WinSetWindowPos(hwndKeyFrame, HWND_TOP, sKeyXCoord, sKeyYCoord, sKeyXSize, sKeyYSize, flags);
  IniPosMle(ulVisible);
  // The toolbar is always placed with the show flag, whatever ulVisible says; while the main frame
  // is hidden it stays out of sight with it.
  if (hwndToolbar != 0) {
    WinSetWindowPos(hwndToolbar, HWND_TOP, layout.toolbar.x, layout.toolbar.y, layout.toolbar.cx, layout.toolbar.cy,
                    IniPosFlags(1));
  }
  return 0;
}

// The window procedure a subclass replaced for the window, or nullptr.
PFNWP IniPosSavedProc(HWND hwnd) {
  // Handles of windows not created yet are 0 too, so without this test a window of 0 would match
  // the first of them.
  if (hwnd == 0) return nullptr;
  if (hwnd == hwndAppListbox) return pfnwpAppListbox;
  if (hwnd == hwndKeyListbox) return pfnwpKeyListbox;
  if (hwnd == hwndDataMLE) return pfnwpMLE;
  if (hwnd == hwndAppFrame) return pfnwpAppFrame;
  if (hwnd == hwndKeyFrame) return pfnwpKeyFrame;
  if (hwnd == hwndMLEFrame) return pfnwpMLEFrame;
  if (hwnd == hwndAppTitle) return pfnwpAppTitle;
  if (hwnd == hwndKeyTitle) return pfnwpKeyTitle;
  if (hwnd == hwndMLETitle) return pfnwpMLETitle;
  if (hwnd == hwndMainTitle) return pfnwpMainTitle;
  if (hwnd == hwndMainMenu) return pfnwpMainMenu;
  return nullptr;
}

// The fallback covers messages that arrive while no replaced procedure is stored, as after
// IniPosForget.
MRESULT IniPosPassOn(PFNWP pfnwp, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return pfnwp != nullptr ? pfnwp(hwnd, msg, mp1, mp2) : WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Loads a pane popup on first use (with the menu rules once), applies the
// EA-file rules and pops it up with the main frame as owner, so that its
// commands reach the main client.
ULONG IniPosPopup(HWND hwndParent, HWND* phwndMenu, ULONG idMenu, LONG x, LONG y, USHORT idItem) {
  if (*phwndMenu == 0) {
    *phwndMenu = WinLoadMenu(hwndParent, RES_PROGRAM, idMenu);
    if (*phwndMenu == 0) return 121;
    IniSetMenus(*phwndMenu);
  }
  // Applied before each showing, because the kind of file shown may have changed since the menu
  // was loaded.
  IniActivateMenus(*phwndMenu);
  // PU_POSITIONONITEM puts the item idItem at x, y, and the two constrain flags keep the menu on
  // the screen. The user may choose with the keyboard or mouse button 1.
  ULONG fs = PU_POSITIONONITEM | PU_HCONSTRAIN | PU_VCONSTRAIN | PU_KEYBOARD | PU_MOUSEBUTTON1;
  if (!WinPopupMenu(hwndParent, hwndFrame, *phwndMenu, x, y, idItem, fs)) return 122;
  return 0;
}

// The frame is shown before the report, so that the error does not appear over a hidden program.
void IniPosPopupFailed(ULONG code, ULONG routine) {
  if (code == 0) return;
  WinShowWindow(hwndFrame, TRUE);
  IniErrorExit(code, routine);
}

// Ctrl and Alt must both be down with F6, F7 or F8. The caller has to check KC_VIRTUALKEY first,
// as vk means nothing without it.
BOOL IniPosIsPaneKey(USHORT fs, USHORT vk) {
  return (fs & KC_CTRL) && (fs & KC_ALT) && (vk == VK_F6 || vk == VK_F7 || vk == VK_F8);
}

// Mouse messages that the busy value pane refuses.
BOOL IniPosIsButton1(ULONG msg) { return msg == WM_BUTTON1DOWN || msg == WM_BUTTON1UP || msg == WM_BUTTON1DBLCLK; }

}  // namespace

// Odd pixels go to the right list and to the upper row, so the panes leave no gap. A client of 641
// by 401 with a toolbar of 40 leaves h = 361: app is 320 by 181 at (0, 180), key 321 by 181 at
// (320, 180), data 641 by 180 at (0, 0), and the toolbar starts at y = 361. Negative sizes count
// as 0.
IniPaneLayout IniPosLayout(LONG cxClient, LONG cyClient, LONG cyToolbar) {
  IniPaneLayout l;
  LONG w = std::max<LONG>(0, cxClient);
  LONG h = std::max<LONG>(0, cyClient - std::max<LONG>(0, cyToolbar));
  l.app = {0, h / 2, w / 2, h - h / 2};
  l.key = {w / 2, h / 2, w - w / 2, h - h / 2};
  l.data = {0, 0, w, h / 2};
  l.toolbar = {0, h, w, std::max<LONG>(0, cyToolbar)};
  return l;
}

// Works on its arguments alone; the caller stores the result. For a frame of 40 by 300 at x = 500
// on a desktop of 1024 by 768, the width is below 50, so the size becomes 682 by 512. The largest
// x is then 1024 - 682 = 342, and the frame moves there, which sets both flags.
IniPaneRect IniPosFrameRect(LONG x, LONG y, LONG cx, LONG cy, LONG cxDesktop, LONG cyDesktop, BOOL* pfSizeChanged,
                            BOOL* pfPosChanged) {
  IniPaneRect r{x, y, cx, cy};
  BOOL sizeChanged = FALSE, posChanged = FALSE;
  // A height below the minimum is as unusable as such a width: both come
  // from the desktop then.
  if (cx < INI_MIN_FRAME || cy < INI_MIN_FRAME) {
    r.cx = std::max<LONG>(INI_MIN_FRAME, cxDesktop * 2 / 3);
    r.cy = std::max<LONG>(INI_MIN_FRAME, cyDesktop * 2 / 3);
    sizeChanged = TRUE;
  }
  // A frame that does not fit where it was left (another screen, a smaller
  // desktop) is moved back, so that its title bar can be reached.
  LONG maxX = std::max<LONG>(0, cxDesktop - r.cx);
  LONG maxY = std::max<LONG>(0, cyDesktop - r.cy);
  LONG nx = std::clamp<LONG>(r.x, 0, maxX);
  LONG ny = std::clamp<LONG>(r.y, 0, maxY);
  if (nx != r.x || ny != r.y) {
    r.x = nx;
    r.y = ny;
    posChanged = TRUE;
  }
  if (pfSizeChanged != nullptr) *pfSizeChanged = sizeChanged;
  if (pfPosChanged != nullptr) *pfPosChanged = posChanged;
  return r;
}

ULONG IniSetPosition(ULONG ulCreate, ULONG ulVisible) {
  ULONG code = IniPosSetPosition(ulCreate, ulVisible);
  IniErrorExit(code, INI_ROUTINE_SETPOSITION);
  return code;
}

// Creates and prepares the value pane in a chain where each step runs only if the one before
// worked: 1605 for creation, 1604 for the owner, 1606 for the font and 1602 for subclassing.
ULONG IniInitMle() {
  ULONG code = 0;
  ULONG flags = INI_PANE_FLAGS;
  hwndMLEFrame = WinCreateStdWindow(hwndMain, FS_BORDER, &flags, WC_MLE, "Dummy", MLS_VSCROLL | MLS_IGNORETAB, 0, 6,
                                    &hwndDataMLE);
  static const char font[] = "8.Courier";
  if (hwndMLEFrame == 0 || hwndDataMLE == 0) {
    code = 1605;
  } else if (!WinSetOwner(hwndDataMLE, hwndMain)) {
    // The length of a font parameter includes the closing zero byte, which sizeof counts and
    // strlen would not.
    code = 1604;
  } else if (!WinSetPresParam(hwndDataMLE, PP_FONTNAMESIZE, sizeof font, const_cast<char*>(font))) {
    code = 1606;
  } else {
    FATTRS fattrs;
    // The current font attributes are fetched first, so that only the bold bit is added and the
    // face and size set above remain.
    WinSendMsg(hwndDataMLE, MLM_QUERYFONT, MPFROMP(&fattrs), MPVOID);
    fattrs.fsSelection |= FATTR_SEL_BOLD;
    WinSendMsg(hwndDataMLE, MLM_SETFONT, MPFROMP(&fattrs), MPVOID);
    // A limit of -1 means unlimited text. Wrapping is turned off next, so each line of the value
    // stays one line on the screen.
    WinSendMsg(hwndDataMLE, MLM_SETTEXTLIMIT, MPFROMLONG(static_cast<ULONG>(-1)), MPVOID);
    WinSendMsg(hwndDataMLE, MLM_SETWRAP, MPFROMSHORT(FALSE), MPVOID);
    WinSendMsg(hwndDataMLE, MLM_RESETUNDO, MPVOID, MPVOID);
    hwndMLETitle = WinWindowFromID(hwndMLEFrame, FID_TITLEBAR);
    // The edit control itself is subclassed last, so the set-up messages above go straight to it
    // and not through IniMLEWndProc.
    if ((pfnwpMLEFrame = WinSubclassWindow(hwndMLEFrame, IniFrameProc)) == nullptr ||
        hwndMLETitle == 0 || (pfnwpMLETitle = WinSubclassWindow(hwndMLETitle, IniPointerProc)) == nullptr ||
        (pfnwpMLE = WinSubclassWindow(hwndDataMLE, IniMLEWndProc)) == nullptr) {
      code = 1602;
    }
  }
  IniErrorExit(code, INI_ROUTINE_INITMLE);
  return code;
}

// Computes the same height as IniPosLayout gives the data pane: a client height of 401 and a
// toolbar of 40 give 361 / 2 = 180. The width is the one left by the last IniPosSetPosition, so a
// layout must have run before.
ULONG IniPosMle(ULONG ulVisible) {
  LONG cx = 0, cy = 0;
  IniPosClientSize(&cx, &cy);
  LONG h = std::max<LONG>(0, cy - IniPosToolbarHeight());
  sDataXCoord = 0;
  sDataYCoord = 0;
  sDataYSize = h / 2;
  WinSetWindowPos(hwndMLEFrame, HWND_TOP, sDataXCoord, sDataYCoord, sDataXSize, sDataYSize, IniPosFlags(ulVisible));
  IniErrorExit(0, INI_ROUTINE_POSMLE);
  return 0;
}

ULONG IniSavePosition(const SWP* pswp) {
  if (pswp == nullptr) return 0;
  LONG x = pswp->x, y = pswp->y, cx = pswp->cx, cy = pswp->cy;
  if (pswp->fl & (SWP_MINIMIZE | SWP_MAXIMIZE)) {
    // A minimized or maximized frame is remembered by the place it comes
    // back to.
    HWND frame = pswp->hwnd != 0 ? pswp->hwnd : hwndFrame;
    // The restore values are unsigned 16-bit words. The cast to SHORT brings back the sign: 65528
    // becomes -8, a frame slightly off the left edge.
    x = static_cast<SHORT>(WinQueryWindowUShort(frame, QWS_XRESTORE));
    y = static_cast<SHORT>(WinQueryWindowUShort(frame, QWS_YRESTORE));
    cx = static_cast<SHORT>(WinQueryWindowUShort(frame, QWS_CXRESTORE));
    cy = static_cast<SHORT>(WinQueryWindowUShort(frame, QWS_CYRESTORE));
  }
  struct Item {
    LONG value;
    LONG* plStored;
    ULONG id;
  };
  const Item items[] = {{cy, &sWindYSize, 7}, {cx, &sWindXSize, 6}, {y, &sWindYCoord, 5}, {x, &sWindXCoord, 4}};
  ULONG code = 0;
  for (const Item& item : items) {
    // Unchanged values are not written. After a failed write the loop stops, and the items after
    // it keep their old values both in memory and in the settings.
    if (item.value == *item.plStored) continue;
    *item.plStored = item.value;
    if (IniOptnPut(item.id, item.plStored) != 0) {
      code = 1;
      break;
    }
  }
  IniErrorExit(code, INI_ROUTINE_SAVEPOSITION);
  return code;
}

// TRUE means that a new layout is needed. A window whose position cannot be read also counts as
// moved, so doubt leads to a layout and not to a stale one.
BOOL IniCheckPosition() {
  struct Pane {
    HWND hwnd;
    LONG x;
    LONG y;
  };
  const Pane panes[] = {{hwndAppFrame, sAppXCoord, sAppYCoord},
                        {hwndKeyFrame, sKeyXCoord, sKeyYCoord},
                        {hwndMLEFrame, sDataXCoord, sDataYCoord}};
  SWP swp;
  for (const Pane& pane : panes) {
    if (!WinQueryWindowPos(pane.hwnd, &swp) || swp.x != pane.x || swp.y != pane.y) return TRUE;
  }
  LONG cx = 0, cy = 0;
  IniPosClientSize(&cx, &cy);
  if (cx != cxLaidOut || cy != cyLaidOut) return TRUE;
  if (!WinQueryWindowPos(hwndFrame, &swp)) return TRUE;
  // The frame is compared with the stored settings, so IniSavePosition has to run after a user's
  // move before this can report that all is in place.
  return swp.x != sWindXCoord || swp.y != sWindYCoord || swp.cx != sWindXSize || swp.cy != sWindYSize;
}

// sPane is 0 for applications, 1 for keys and 2 for the value. F6 in the key pane gives 3311 + 2 =
// 3313, the same item that the right-click popup there is positioned on. Any other key gives 0,
// which the caller must not post.
USHORT IniPosPaneCommand(USHORT usVirtualKey, LONG sPane) {
  USHORT base = static_cast<USHORT>(3301 + 10 * sPane);
  switch (usVirtualKey) {
    case VK_F6:
      return static_cast<USHORT>(base + 2);
    case VK_F7:
      return base;
    case VK_F8:
      return static_cast<USHORT>(base + 1);
    default:
      return 0;
  }
}

// All four edges count as inside, so a point on the border of two panes lies in both and the order
// of the tests decides. The point and the rectangle must use the same origin.
BOOL IniPosIsInWindow(LONG x, LONG y, const SWP* pswp) {
  return x >= pswp->x && x <= pswp->x + pswp->cx && y >= pswp->y && y <= pswp->y + pswp->cy;
}

// The pane is chosen by the place of the pointer, not by the focus. A pointer outside the client
// posts nothing and still returns 0; a failure has already been reported when its code is
// returned.
ULONG IniPosCheckKey(USHORT /*fsKey*/, USHORT usVirtualKey) {
  ULONG code = 0;
  POINTL ptl;
  SWP frame, client, app, key;
  if (!WinQueryPointerPos(HWND_DESKTOP, &ptl)) {
    code = 1607;
  } else if (!WinQueryWindowPos(hwndFrame, &frame) || !WinQueryWindowPos(hwndMain, &client)) {
    code = 1608;
  } else {
    // The point in the client's own coordinates.
    LONG x = ptl.x - (frame.x + client.x);
    LONG y = ptl.y - (frame.y + client.y);
    SWP inside = client;
    inside.x = 0;
    inside.y = 0;
    if (IniPosIsInWindow(x, y, &inside)) {
      if (!WinQueryWindowPos(hwndAppFrame, &app) || !WinQueryWindowPos(hwndKeyFrame, &key)) {
        code = 1608;
      } else {
        // Whatever lies inside the client but in neither list counts as the value pane.
        LONG pane = IniPosIsInWindow(x, y, &app) ? 0 : IniPosIsInWindow(x, y, &key) ? 1 : 2;
        USHORT command = IniPosPaneCommand(usVirtualKey, pane);
        // Source 0: the pane keys run while workers run.
        if (command != 0 && !WinPostMsg(hwndMain, WM_COMMAND, MPFROMSHORT(command), MPFROM2SHORT(CMDSRC_OTHER, FALSE)))
          code = 1609;
      }
    }
  }
  IniErrorExit(code, INI_ROUTINE_CHECKKEY);
  return code;
}

MRESULT IniTitleProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // The title bar gets this message when it turns active or inactive; its first parameter is the
  // new state.
  if (msg == TBM_SETHILITE) IniSetColor(SHORT1FROMMP(mp1));
  return IniPosPassOn(pfnwpMainTitle, hwnd, msg, mp1, mp2);
}

// Serves the pane title bars and the main menu. While the wait pointer is current a mouse move is
// consumed here, because the control would otherwise set its own pointer again.
MRESULT IniPointerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  PFNWP pfnwp = IniPosSavedProc(hwnd);
  if (pfnwp == nullptr) {
    IniErrorExit(113, INI_ROUTINE_POINTERPROC);
    return 0;
  }
  if (msg == WM_MOUSEMOVE && IniPosWaitCurrent(hptrCurr)) {
    WinSetPointer(HWND_DESKTOP, hptrWait);
    return MRFROMLONG(TRUE);
  }
  return pfnwp(hwnd, msg, mp1, mp2);
}

MRESULT IniFrameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  PFNWP pfnwp = IniPosSavedProc(hwnd);
  if (pfnwp == nullptr) {
    IniErrorExit(113, INI_ROUTINE_FRAMEPROC);
    return 0;
  }
  switch (msg) {
    case WM_MOVE:
      // Panes are always where the layout puts them: a moved pane is put
      // back by the layout check.
      WinPostMsg(hwndMain, INI_MSG_CHECKLAYOUT, MPVOID, MPVOID);
      return 0;
    case WM_SYSCOMMAND:
      // A system command given at a pane, such as one from its title bar, acts on the whole main
      // window and leaves the pane as it is.
      WinPostMsg(hwndFrame, WM_SYSCOMMAND, mp1, mp2);
      return 0;
    case DM_DRAGOVER:
      return IniDragOver(static_cast<DRAGINFO*>(PVOIDFROMMP(mp1)));
    case DM_DROP:
      return IniDragDrop(static_cast<DRAGINFO*>(PVOIDFROMMP(mp1)));
    default:
      return pfnwp(hwnd, msg, mp1, mp2);
  }
}

MRESULT IniListboxProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  PFNWP pfnwp = IniPosSavedProc(hwnd);
  switch (msg) {
    case WM_VSCROLL:
    case WM_HSCROLL: {
      IniRecordMessage(hwnd, msg, mp1, mp2, 0, 0);
      USHORT command = SHORT2FROMMP(mp2);
      // Only the end of a scroll or a slider drag posts the message, not each step in between.
      if (command == SB_SLIDERPOSITION || command == SB_ENDSCROLL) WinPostMsg(hwndMain, INI_MSG_FOCUSVALUE, MPVOID, MPVOID);
      break;
    }
    case WM_CONTROLPOINTER:
      if (IniPosWaitCurrent(hptrCurr)) return MRFROMLONG(static_cast<ULONG>(hptrWait));
      break;
    case WM_MOUSEMOVE:
      if (IniPosWaitCurrent(hptrCurr)) {
        WinSetPointer(HWND_DESKTOP, hptrWait);
        return MRFROMLONG(TRUE);
      }
      break;
    case WM_BUTTON2DOWN: {
      BOOL app = hwnd == hwndAppListbox;
      SWP swp;
      WinQueryWindowPos(hwnd, &swp);
      // The popup appears at two thirds of the list's width, at its lower edge.
      ULONG code = IniPosPopup(hwnd, app ? &hwndAppPopup : &hwndKeyPopup, app ? INI_MENU_APP : INI_MENU_KEY,
                               swp.cx * 2 / 3, 0, app ? 3303 : 3313);
      IniPosPopupFailed(code, INI_ROUTINE_LISTPOPUP);
      return MRFROMLONG(TRUE);
    }
    case WM_CHAR: {
      USHORT fs = SHORT1FROMMP(mp1);
      USHORT vk = SHORT2FROMMP(mp2);
      // Releases are left out, so one key press acts once. The key still goes on to the list
      // afterwards.
      if ((fs & KC_VIRTUALKEY) && !(fs & KC_KEYUP)) {
        if (vk == VK_ESC) fESCHit = TRUE;
        if (IniPosIsPaneKey(fs, vk)) IniPosCheckKey(fs, vk);
      }
      break;
    }
    case DM_DRAGOVER:
      return IniDragOver(static_cast<DRAGINFO*>(PVOIDFROMMP(mp1)));
    case DM_DROP:
      return IniDragDrop(static_cast<DRAGINFO*>(PVOIDFROMMP(mp1)));
    default:
      break;
  }
  return IniPosPassOn(pfnwp, hwnd, msg, mp1, mp2);
}

MRESULT IniMLEWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // Checked on each message until a pointer other than the wait pointer has been found; after that
  // the stored one stays until the pane is created anew or forgotten.
  if (hptrOldMLE == 0) {
    HPOINTER now = WinQueryPointer(HWND_DESKTOP);
    if (hptrWait != 0 && now != hptrWait) hptrOldMLE = now;
  }
  switch (msg) {
    case WM_SETFOCUS:
      IniHelpSetActive(hwndFrame, SHORT1FROMMP(mp2) ? TRUE : FALSE, FALSE);
      break;
    case WM_CONTROLPOINTER:
      // The value pane follows hptrCurrMLE, not the hptrCurr of the other windows, so the two can
      // show different pointers.
      if (IniPosWaitCurrent(hptrCurrMLE)) return MRFROMLONG(static_cast<ULONG>(hptrWait));
      break;
    case WM_MOUSEMOVE:
      if (IniPosWaitCurrent(hptrCurrMLE)) {
        WinSetPointer(HWND_DESKTOP, hptrWait);
        return MRFROMLONG(TRUE);
      }
      break;
    case WM_BUTTON2DOWN: {
      SWP swp;
      WinQueryWindowPos(hwnd, &swp);
      ULONG code = IniPosPopup(hwnd, &hwndMLEPopup, INI_MENU_MLE, swp.cx / 2, swp.cy / 2, 3323);
      IniPosPopupFailed(code, INI_ROUTINE_MLEPOPUP);
      return MRFROMLONG(TRUE);
    }
    case WM_CHAR: {
      USHORT fs = SHORT1FROMMP(mp1);
      USHORT vk = SHORT2FROMMP(mp2);
      if (fs & KC_KEYUP) break;
      if ((fs & KC_VIRTUALKEY) && vk < VK_F9) {
        switch (vk) {
          // Keys that would change the dump's layout never reach the
          // editor or the control.
          case VK_BACKSPACE:
          case VK_TAB:
          case VK_NEWLINE:
          case VK_SHIFT:
          case VK_CTRL:
          case VK_ALT:
          case VK_DELETE:
          case VK_ENTER:
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
          case VK_ESC:
            // Set before the test for running workers below, so Esc is noted even while the pane
            // refuses input.
            fESCHit = TRUE;
            break;
          default:
            break;
        }
        if (IniPosIsPaneKey(fs, vk) && IniPosCheckKey(fs, vk) != 0) {
          WinShowWindow(hwndFrame, TRUE);
          IniErrorExit(1, INI_ROUTINE_MLEPOPUP);
        }
      }
      // While workers run the key is refused with a beep. Pane keys have been posted by then, so
      // they work even in this state.
      if (sThreadCount > 0) {
        WinAlarm(HWND_DESKTOP, WA_ERROR);
        return MRFROMLONG(TRUE);
      }
      return IniHandleMLE(hwnd, msg, mp1, mp2);
    }
    case DM_DRAGOVER:
      return IniDragOver(static_cast<DRAGINFO*>(PVOIDFROMMP(mp1)));
    case DM_DROP:
      return IniDragDrop(static_cast<DRAGINFO*>(PVOIDFROMMP(mp1)));
    default:
      // Button 1 follows the same rule as the keys: refused during work, otherwise given to
      // IniHandleMLE and not directly to the control.
      if (IniPosIsButton1(msg)) {
        if (sThreadCount > 0) {
          WinAlarm(HWND_DESKTOP, WA_ERROR);
          return MRFROMLONG(TRUE);
        }
        return IniHandleMLE(hwnd, msg, mp1, mp2);
      }
      break;
  }
  return IniPosPassOn(pfnwpMLE, hwnd, msg, mp1, mp2);
}

// Call it only when the windows are gone: a frame or title bar still alive would no longer find
// its saved procedure and would report error 113. Cleared handles also make the next popup load
// its menu again.
void IniPosForget() {
  for (HWND* phwnd : {&hwndMainTitle, &hwndMainMenu, &hwndAppFrame, &hwndAppListbox, &hwndKeyFrame, &hwndKeyListbox,
                      &hwndMLEFrame, &hwndDataMLE, &hwndAppTitle, &hwndKeyTitle, &hwndMLETitle, &hwndAppPopup,
                      &hwndKeyPopup, &hwndMLEPopup})
    *phwnd = 0;
  for (PFNWP* ppfn : {&pfnwpAppListbox, &pfnwpKeyListbox, &pfnwpMLE, &pfnwpAppFrame, &pfnwpKeyFrame, &pfnwpMLEFrame,
                      &pfnwpAppTitle, &pfnwpKeyTitle, &pfnwpMLETitle, &pfnwpMainTitle, &pfnwpMainMenu})
    *ppfn = nullptr;
  hptrOldMLE = 0;
  // No client has a size of -1, so the next IniCheckPosition asks for a layout.
  cxLaidOut = cyLaidOut = -1;
}
