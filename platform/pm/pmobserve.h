// How a presenter (the Qt view, or a test) watches the window model and
// feeds it input.
//
// Observing: register one PMObserver with PlatAddObserver. The model calls
// Changed after each change to its state, on the thread that made the
// change (any thread), never while it holds its own lock, so the observer
// may query the model (WinQueryWindowText, PlatQueryWindowInfo ...) from the
// callback. The observer must not block waiting for another window thread
// inside the callback; a GUI presenter should copy the event and hand it to
// its own thread (a queued signal), then read the model there.
//
// Injecting input: a presenter never calls a window procedure. It turns the
// user's action into the message PM would deliver and posts it into the
// owning thread's queue: WinPostMsg(hwnd, WM_CHAR, ...) to the focus window,
// WM_BUTTON1DOWN to the window under the mouse, WM_COMMAND (source
// CMDSRC_PUSHBUTTON) to a dialog for a button press. The driver's input
// calls (platform/pm/windriver.h: PlatDriverPressButton,
// PlatDriverChooseMenu, PlatDriverChoosePopup, PlatDriverDismissPopup,
// PlatDriverDropFiles ...) post exactly these and may be used by a presenter. Accelerators are translated by the model when the owning
// thread takes the WM_CHAR from its queue. State that a control keeps
// (entry text, selection) is changed through the control's own messages,
// posted the same way.
#pragma once

#include <functional>
#include <string>

#include "platform/pm/pmdef.h"

enum class PMChange {
  Created,        // a window exists (hwnd); its class, parent, owner, id are readable
  Destroyed,      // the window is gone (hwnd no longer valid)
  Position,       // position, size, minimized or maximized state changed
  Visibility,     // shown or hidden
  Enabled,        // enabled or disabled
  Text,           // window text changed (frame title, control text)
  ControlState,   // a control's state changed; detail names the part ("items", "selection" ...)
  Focus,          // focus moved to hwnd (0: none)
  Active,         // hwnd became the active window
  Paint,          // hwnd should be redrawn (invalidated while updates are enabled)
  MenuChanged,    // items or attributes of menu hwnd changed
  PopupShown,     // popup menu hwnd is up, waiting for a choice
  PopupEnded,     // popup menu hwnd went away
  MessageBox,     // message box hwnd is shown and waits for an answer
  DialogShown,    // dialog hwnd is shown (modal or modeless)
  ModalEnded,     // the modal loop of dialog or message box hwnd has ended
  Pointer,        // the mouse pointer changed (value: the HPOINTER)
  Alarm,          // a beep (value: WA_*)
  Help,           // a help request (hwnd: help instance, value: message, detail: text)
};

struct PMEvent {
  PMChange kind = PMChange::Created;
  HWND hwnd = 0;
  ULONG value = 0;
  std::string detail;
};

class PMObserver {
 public:
  virtual ~PMObserver() = default;
  virtual void Changed(const PMEvent& event) = 0;
};

// The observer is not owned; remove it before destroying it.
void PlatAddObserver(PMObserver* observer);
void PlatRemoveObserver(PMObserver* observer);

// ---------------------------------------------------------------------------
// Reading the model (presenter, driver, tests): a snapshot of one window.
#include <vector>

enum class PlatWindowKind { Plain, Frame, Dialog, MessageBox, Menu, Help };

struct PlatWindowInfo {
  HWND hwnd = 0;
  PlatWindowKind kind = PlatWindowKind::Plain;
  ULONG frameFlags = 0;   // FCF_* a frame was made with
  ULONG dlgId = 0;        // template id of a dialog
  bool popupUp = false;   // a popup menu waiting for a choice
  HWND parent = 0;
  HWND owner = 0;
  std::string className;
  std::string text;
  ULONG id = 0;
  ULONG style = 0;
  bool visible = false;   // its own WS_VISIBLE bit
  bool enabled = true;
  bool minimized = false;
  bool maximized = false;
  bool modal = false;     // in a modal loop (dialog or message box)
  LONG x = 0, y = 0, cx = 0, cy = 0;  // in the parent, bottom-left origin
  TID thread = 0;         // the owning thread
};
BOOL PlatQueryWindowInfo(HWND hwnd, PlatWindowInfo* pInfo);
// The items of a menu window (submenus are menu windows of their own).
struct PlatMenuItemInfo {
  USHORT id = 0;
  USHORT style = 0;      // MIS_*
  USHORT attribute = 0;  // MIA_*
  std::string text;      // with PM's "~" and "\t" markup
  HWND submenu = 0;
};
std::vector<PlatMenuItemInfo> PlatQueryMenuItems(HWND hwndMenu);
// Every window that exists, in creation order.
std::vector<HWND> PlatEnumWindows();
// Direct children of hwnd, in z-order from the top.
std::vector<HWND> PlatEnumChildren(HWND hwnd);

// ---------------------------------------------------------------------------
// What a presenter needs beyond the snapshot.

// A message box as it is shown: its caption (the box's window text), its
// message and the MB_* style it was asked for. FALSE when hwndBox is not a
// message box that still exists.
struct PlatMessageBoxInfo {
  std::string caption;
  std::string text;
  ULONG style = 0;  // MB_*
};
BOOL PlatQueryMessageBox(HWND hwndBox, PlatMessageBoxInfo* pInfo);

// Runs work on the thread that owns hwnd: queued there and run when that
// thread next takes from its queue (in WinGetMsg or a modal loop), or at
// once when the caller is that thread. FALSE (work dropped) when the window
// or its thread's queue is gone. For a presenter whose user moved or sized
// a window: the change is made by the window's own thread, as PM makes it.
BOOL PlatRunOnWindowThread(HWND hwnd, std::function<void()> work);

// Sets the desktop size the model reports (SV_CXSCREEN, SV_CYSCREEN, the
// shell's placement of new frames) to the screen a presenter shows it on.
// Ignored under the headless driver, whose tests rely on its fixed desktop,
// and for sizes that are not positive.
void PlatSetDesktopSize(LONG cx, LONG cy);
