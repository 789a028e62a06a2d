// Internal state of the window model, shared by the platform/pm modules.
// One lock guards all of it; window procedures are always called with the
// lock released, so a procedure may call any Win* function.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/pm/pmctl.h"
#include "platform/pm/pmobserve.h"
#include "platform/pm/pmwin.h"

namespace pmi {

struct Queue;

// A send waiting for the owning thread of its window.
struct SentMsg {
  HWND hwnd = 0;
  ULONG msg = 0;
  MPARAM mp1 = nullptr;
  MPARAM mp2 = nullptr;
  MRESULT result = nullptr;
  bool done = false;
  std::condition_variable* waker = nullptr;  // the sender's wake-up
};

struct Timer {
  HWND hwnd = 0;
  ULONG id = 0;
  ULONG period = 0;
  uint64_t due = 0;
  bool pending = false;  // one WM_TIMER waits to be taken
  Queue* queue = nullptr;
};

struct Queue {
  HMQ hmq = 0;
  HAB hab = 0;
  TID tid = 0;
  size_t capacity = PM_QUEUE_DEFAULT;
  std::deque<QMSG> posted;
  std::deque<SentMsg*> sends;
  std::deque<std::function<void()>> actions;  // work the driver runs on this thread
  std::condition_variable cv;
  bool waiting = false;  // blocked in WinGetMsg with nothing to do
  int sendDepth = 0;
  bool cancelShutdown = false;
  bool alive = true;
};

struct MenuItem {
  USHORT style = MIS_TEXT;
  USHORT attribute = 0;
  USHORT id = 0;
  HWND sub = 0;
  uintptr_t hItem = 0;
  std::string text;
};

// Same order as PlatWindowKind.
enum class Kind { Plain, Frame, Dialog, MessageBox, Menu, Help };

struct Window {
  HWND hwnd = 0;
  std::string className;
  Kind kind = Kind::Plain;
  PFNWP proc = nullptr;  // 0: the class's current procedure
  HWND parent = 0;
  HWND owner = 0;
  ULONG id = 0;
  ULONG style = 0;
  std::string text;
  std::vector<uint8_t> words;
  Queue* queue = nullptr;
  LONG x = 0, y = 0, cx = 0, cy = 0;
  LONG xRestore = 0, yRestore = 0, cxRestore = 0, cyRestore = 0;
  bool minimized = false;
  bool maximized = false;
  bool updateEnabled = true;
  bool invalid = false;
  bool dying = false;
  bool created = false;  // WM_CREATE has returned
  std::vector<HWND> children;  // z-order, top first
  std::map<ULONG, std::vector<uint8_t>> presParams;
  std::map<std::string, std::string> state;
  std::shared_ptr<PlatControlData> control;
  // Frames.
  ULONG frameFlags = 0;
  HACCEL accel = 0;
  HWND helpInstance = 0;  // associated help instance
  HWND focusSave = 0;     // where the focus was last inside this top window
  // Dialogs and message boxes.
  ULONG dlgId = 0;
  HMODULE dlgModule = 0;
  bool inModal = false;
  bool dismissed = false;
  bool modalEnded = false;
  bool expectChecked = false;
  bool initDismissed = false;  // dismissed while it was being created
  ULONG result = 0;
  ULONG mbStyle = 0;
  HWND disabledOwner = 0;  // owner disabled for the modal loop
  // Menus.
  std::vector<MenuItem> items;
  bool popupUp = false;
  // Help instance.
  HWND helpActive = 0;
};

struct ClassInfo {
  std::string name;
  PFNWP proc = nullptr;
  ULONG style = 0;
  ULONG cbWindowData = 0;
};

struct Model {
  std::mutex mutex;
  std::condition_variable changed;  // any change, for the driver's waits
  std::map<HWND, std::unique_ptr<Window>> windows;
  std::vector<HWND> order;  // creation order
  std::map<std::string, ClassInfo> classes;
  std::map<HMQ, Queue*> queues;
  std::vector<std::unique_ptr<Timer>> timers;
  std::map<HACCEL, std::vector<ACCEL>> accels;
  HWND nextHwnd = 0x80000100;
  HMQ nextHmq = 0x40000001;
  HAB nextHab = 0x10001;
  HACCEL nextAccel = 0x20000001;
  HWND focus = 0;
  HWND active = 0;
  HPOINTER pointer = 0;
  POINTL pointerPos;
  // Clock and desktop.
  bool virtualClock = false;
  bool autoAdvance = false;  // a loop waiting only for its own timer jumps the clock
  uint64_t virtualMs = 0;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  LONG cxDesktop = 1024;
  LONG cyDesktop = 768;
  // Driver.
  bool driver = false;
  ULONG modalLimitMs = 0;
  ULONG unanswered = 0;
  std::vector<ULONG> beeps;
  ULONG helpCreateResult = 0;
  std::map<HWND, ULONG> results;  // dismiss results, kept past the window's end
};

Model& M();

// Call with the lock held.
Window* Find(HWND hwnd);
Queue* CurrentQueue();       // the calling thread's queue (0 when none)
void SetCurrentQueue(Queue* q);
uint64_t NowMs();
bool IsPseudo(HWND hwnd);   // desktop and object desktop
HWND FrameOf(HWND hwnd);    // nearest frame at or above hwnd (0 when none)
Window* ChildById(Window* parent, ULONG id);
bool PostLocked(Window* w, ULONG msg, MPARAM mp1, MPARAM mp2);
void WakeQueue(Queue* q);
void NotifyChangedLocked();  // wakes the driver's waits

// Call without the lock.
void Notify(const PMEvent& event);
void Notify(PMChange kind, HWND hwnd, ULONG value = 0, const std::string& detail = std::string());
// Calls the window's current procedure on the calling thread.
MRESULT CallProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Queues work to run on the thread that owns hwnd (at once when that is the
// calling thread). FALSE when the window is gone.
bool RunOnOwner(HWND hwnd, std::function<void()> work);
// Waits for the next message on the calling thread's queue until deadline
// (0: no limit). Returns 1 with a message, 0 for WM_QUIT, -1 on timeout.
// noWait: return -1 at once when nothing is waiting.
int GetMsgUntil(QMSG* pqmsg, HWND hwndFilter, ULONG first, ULONG last, uint64_t deadlineMs, bool noWait = false);
// The accelerator of table that m (a WM_CHAR) triggers; FALSE when none.
bool MatchAccel(const std::vector<ACCEL>& table, const QMSG& m, ACCEL* hit);
// Real milliseconds since the model started, for deadlines.
uint64_t RealMs();

// Modal loop for a dialog or message box of the calling thread.
ULONG RunModal(HWND hwnd);
// Driver hooks (windriver.cpp).
void DriverBoxShown(HWND hwnd);
void DriverDialogShown(HWND hwnd);
void DriverBoxEnded(HWND hwnd, ULONG answer);
void HelpRecord(HWND hwndHelp, ULONG msg, ULONG panel, HWND window);
// The help key in hwnd (control idControl has the focus): with a help
// instance for hwnd, the instance handles it and TRUE is returned.
bool HelpKeyPressed(HWND hwnd, USHORT idControl);

// Built-in window procedures.
MRESULT FrameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT GenericControlProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT MenuProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT MsgBoxProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT HelpProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
void FormatFrame(HWND hwndFrame);
// The frame's system menu as a popup under its system menu button, its
// items enabled by the frame's state. FALSE when the frame has none.
BOOL ShowSystemMenu(HWND hwndFrame);
void RegisterBuiltins();  // once, under the lock

// The window's text, "" when it does not exist (takes the lock).
std::string TextOf(HWND hwnd);
// SPTR_* of a system pointer handle, 0 for any other.
LONG PointerSysId(HPOINTER hptr);

// Destroys a window and its descendants (caller on the owning thread).
BOOL DestroyTree(HWND hwnd);

}  // namespace pmi
