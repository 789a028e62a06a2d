// The headless driver: acts on the window model as a user would and reads
// what a user would see. Any thread may call it, including the program's own
// window thread (then answers are best given in advance with the Expect
// calls, which run when the box or dialog appears, on its thread).
//
// Every wait takes a timeout in milliseconds and returns 0 / FALSE when it
// runs out, so a test never hangs. PlatDriverStart also bounds every modal
// loop: a message box or dialog that no one answers within the modal limit
// ends with MBID_ERROR / DID_ERROR and is counted in PlatDriverUnanswered;
// a WinGetMsg that gets nothing for that long returns FALSE (WM_QUIT) and
// is counted too, and a send that its window's thread does not take up
// within the limit returns 0.
//
// Input is posted into the owning thread's queue, exactly as a presenter
// would do it; it takes effect when that thread takes its messages.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/pm/pmdef.h"

struct PlatDriverOptions {
  bool virtualClock = true;    // timers follow PlatDriverAdvanceClock only
  // With the virtual clock: a thread that waits for messages and has a timer
  // running gets its next timer at once, the clock jumping to its due time
  // (for waits such as "try again in a second").
  bool autoAdvanceClock = false;
  LONG cxDesktop = 1024;       // fixed desktop size
  LONG cyDesktop = 768;
  ULONG modalLimitMs = 20000;  // an unanswered modal loop ends after this (0: never)
};

// Puts the model in headless test mode and clears what the driver records.
void PlatDriverStart(const PlatDriverOptions& options = PlatDriverOptions());
// Clears the records (beeps, boxes, help calls, expectations) and leaves
// test mode; windows still existing are left to their threads.
void PlatDriverStop();

// ---- Message boxes and dialogs --------------------------------------------
struct PlatMsgBoxRecord {
  HWND hwnd = 0;
  HWND owner = 0;
  std::string text;
  std::string caption;
  ULONG style = 0;
  ULONG answer = 0;  // the button that ended it (0 while open)
  TID thread = 0;
};

// Waits until a message box whose text or caption contains textPart (any
// box when empty) is shown and not yet answered; returns it, 0 on timeout.
HWND PlatDriverWaitMessageBox(const std::string& textPart, ULONG timeoutMs);
// Waits for a shown dialog loaded from template idDlg (0: any dialog) that is
// not yet ended; returns it, 0 on timeout.
HWND PlatDriverWaitDialog(ULONG idDlg, ULONG timeoutMs);
// The same by title: a shown dialog whose title contains titlePart.
HWND PlatDriverWaitDialogTitled(const std::string& titlePart, ULONG timeoutMs);
// Presses button id of a message box or dialog (WM_COMMAND, source push button).
BOOL PlatDriverPressButton(HWND hwndBoxOrDialog, ULONG idButton);
// Wait and press in one step; the box's record, hwnd 0 on timeout.
PlatMsgBoxRecord PlatDriverAnswerMessageBox(const std::string& textPart, ULONG idButton, ULONG timeoutMs);
// Waits until the modal loop of hwnd has ended (or the window is gone).
BOOL PlatDriverWaitModalEnd(HWND hwnd, ULONG timeoutMs);

// Answers given in advance, in order: the first unused expectation that
// matches a box when it appears answers it. Runs on the box's own thread.
void PlatDriverExpectMessageBox(const std::string& textPart, ULONG idButton);
// Runs action on the dialog's thread once the dialog (template id, 0: any)
// is initialised and shown (a modeless dialog loaded visible, and each
// modal run); the action uses the driver or Win* calls and usually ends
// with a button press. Each expectation serves one appearance.
void PlatDriverExpectDialog(ULONG idDlg, std::function<void(HWND hwndDlg)> action);
// Every message box shown since start, in order.
std::vector<PlatMsgBoxRecord> PlatDriverMessageBoxes();
// Modal loops and idle message loops ended by the modal limit.
ULONG PlatDriverUnanswered();

// ---- Keys and mouse ------------------------------------------------------
// Posts WM_CHAR to hwnd (0: the focus window): a virtual key with KC_* shift
// flags, or a character.
BOOL PlatDriverTypeKey(HWND hwnd, USHORT vkey, USHORT kcShift = 0);
BOOL PlatDriverTypeChar(HWND hwnd, char ch, USHORT kcShift = 0);
BOOL PlatDriverTypeText(HWND hwnd, const std::string& text);
BOOL PlatDriverPressEscape(HWND hwnd);
BOOL PlatDriverPressEnter(HWND hwnd);
// Button 1 (or 2) down and up at (x, y) of hwnd; double click gives DBLCLK.
BOOL PlatDriverClick(HWND hwnd, LONG x, LONG y, int button = 1);
BOOL PlatDriverDoubleClick(HWND hwnd, LONG x, LONG y);
BOOL PlatDriverMouseMove(HWND hwnd, LONG x, LONG y);
// Clicks dialog item idItem (a push button gives WM_COMMAND to the dialog).
BOOL PlatDriverClickItem(HWND hwndDlg, ULONG idItem);

// A system command of a frame as its system menu or frame buttons give it
// (SC_CLOSE, SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE): WM_SYSCOMMAND, source menu.
BOOL PlatDriverSysCommand(HWND hwndFrame, USHORT sc);

// ---- Menus ---------------------------------------------------------------
// Chooses item idItem of a frame's menu bar (searching its submenus): the
// frame gets WM_INITMENU, WM_MENUSELECT, WM_MENUEND and WM_COMMAND (source
// menu). FALSE when the item is missing or disabled.
BOOL PlatDriverChooseMenu(HWND hwndFrame, USHORT idItem);
// Waits for a popup menu to be up; returns the menu, 0 on timeout.
HWND PlatDriverWaitPopup(ULONG timeoutMs);
// Chooses an item of the popup that is up, or dismisses it (Escape).
BOOL PlatDriverChoosePopup(HWND hwndMenu, USHORT idItem);
BOOL PlatDriverDismissPopup(HWND hwndMenu);
// Menu item state, searching submenus.
std::string PlatDriverMenuItemText(HWND hwndMenu, USHORT idItem);
USHORT PlatDriverMenuItemAttr(HWND hwndMenu, USHORT idItem);  // MIA_* bits
BOOL PlatDriverMenuHasItem(HWND hwndMenu, USHORT idItem);

// ---- Drag and drop -------------------------------------------------------
struct PlatDropFile {
  std::string container;  // "C:\\DIR\\"
  std::string name;       // "OS2.INI"
  ULONG renderRefusals = 0;  // DM_RENDER requests the source refuses before it accepts
  bool refuseWithRetry = false;  // refusals carry DMFL_RENDERRETRY
};
struct PlatDropResult {
  MRESULT dragOver = nullptr;  // the target's answer to DM_DRAGOVER
  MRESULT drop = nullptr;      // the answer to DM_DROP (0 when the drag-over refused)
  ULONG renderRequests = 0;    // DM_RENDER requests the source received
  bool dropped = false;
};
// Drags the files over hwndTarget and drops them when the target answers
// DOR_DROP. The driver's own source window answers DM_RENDER.
PlatDropResult PlatDriverDropFiles(HWND hwndTarget, const std::vector<PlatDropFile>& files,
                                   USHORT usOperation = DO_DEFAULT);

// ---- Clock and message pumping -------------------------------------------
// Advances the virtual clock; timers that fall due post their WM_TIMER.
void PlatDriverAdvanceClock(ULONG ms);
ULONG PlatDriverClock();
// Dispatches every message waiting for the calling thread (without waiting
// for new ones); returns how many were dispatched. WM_QUIT is left queued.
ULONG PlatDriverPump();
// Waits until the queue of hwnd's thread is empty and that thread waits
// for messages (idle), or the timeout runs out.
BOOL PlatDriverWaitIdle(HWND hwnd, ULONG timeoutMs);
// Waits until pred() holds (checked after each model change and every few
// milliseconds).
BOOL PlatDriverWaitFor(const std::function<bool()>& pred, ULONG timeoutMs);

// ---- What the user sees --------------------------------------------------
std::string PlatDriverWindowText(HWND hwnd);
std::string PlatDriverItemText(HWND hwndDlg, ULONG idItem);
std::vector<ULONG> PlatDriverBeeps();  // WA_* in order
void PlatDriverClearBeeps();
LONG PlatDriverPointer();  // SPTR_* of the current pointer, 0 when another
// Finds a window by class and text part (either empty: any), visible or not.
HWND PlatDriverFindWindow(const std::string& className, const std::string& textPart);

// ---- Help ----------------------------------------------------------------
struct PlatHelpRecord {
  HWND hwndHelp = 0;
  ULONG msg = 0;     // HM_* sent to the instance
  ULONG panel = 0;   // HM_DISPLAY_HELP panel id (or 0)
  HWND window = 0;   // HM_SET_ACTIVE_WINDOW window (or 0)
};
std::vector<PlatHelpRecord> PlatDriverHelpCalls();
// The return code the next WinCreateHelpInstance calls give (0: success).
void PlatDriverSetHelpCreateResult(ULONG rc);
// The help manager tells the program something (HM_ERROR,
// HM_HELPSUBITEM_NOT_FOUND, HM_EXT_HELP_UNDEFINED, HM_QUERY_KEYS_HELP ...):
// msg goes to the instance's active window (else the window it is
// associated with) on that window's thread; returns the answer. A FALSE
// answer to HM_HELPSUBITEM_NOT_FOUND makes the help show the extended help
// (recorded as HM_EXT_HELP).
MRESULT PlatDriverHelpNotify(HWND hwndHelp, ULONG msg, MPARAM mp1, MPARAM mp2);
// The user closes the help window: HM_DISMISS_WINDOW goes to the help window.
BOOL PlatDriverDismissHelp(HWND hwndHelp);
