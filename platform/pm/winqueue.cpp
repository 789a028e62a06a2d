// Anchor blocks, message queues, posting, sending and dispatching, timers
// and the model's clock.
#include <algorithm>

#include "platform/dos/dosthread.h"
#include "platform/pm/winctl.h"
#include "platform/pm/winmodel.h"

namespace pmi {

namespace {
// Null until WinCreateMsgQueue runs on this thread. Only the thread itself reaches its queue this
// way; other threads go through M().queues or a window's queue pointer, with the model lock held.
thread_local Queue* tlsQueue = nullptr;
thread_local HAB tlsHab = 0;

// A thread that ends without destroying its queue leaves its windows
// behind; their queue is marked dead so that posts and sends to them fail
// at once instead of waiting for a thread that will never answer.
struct QueueGuard {
  bool armed = false;
  ~QueueGuard() {
    // tlsQueue is a plain pointer without a destructor, so it can still be read while the thread's
    // other locals are torn down. Null means there is no queue, or WinDestroyMsgQueue has already
    // cleaned up.
    Queue* q = tlsQueue;
    if (q == nullptr) return;
    std::lock_guard<std::mutex> g(M().mutex);
    q->alive = false;
    // Each entry lives on the stack of a sender blocked in WinSendMsg. Marking it done with a null
    // result releases that sender.
    for (SentMsg* s : q->sends) {
      s->done = true;
      s->result = nullptr;
      s->waker->notify_all();
    }
    q->sends.clear();
    q->actions.clear();
    auto& timers = M().timers;
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [q](const std::unique_ptr<Timer>& t) { return t->queue == q; }),
                 timers.end());
    // The record stays: windows of the ended thread still point at it.
    tlsQueue = nullptr;
    M().changed.notify_all();
  }
};
thread_local QueueGuard tlsGuard;

// Separate from the model lock and guards only the observer list. Like the model, it is allocated
// once and never freed, so late threads can still use it.
std::mutex& ObserverMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::vector<PMObserver*>& Observers() {
  static std::vector<PMObserver*>* v = new std::vector<PMObserver*>;
  return *v;
}

// WM_QUIT passes every filter, so a loop that reads only one window or one message range still
// learns that it must end. A range of 0 to 0 means all messages.
bool MatchesFilter(const QMSG& m, HWND filter, ULONG first, ULONG last) {
  if (m.msg == WM_QUIT) return true;
  if (filter != 0 && m.hwnd != filter) {
    // A filter takes the window's descendants too.
    Window* w = Find(m.hwnd);
    // Climbs the parent chain until it meets the filter window or an unknown handle. A message
    // without a window therefore fails any window filter.
    bool below = false;
    while (w != nullptr && !below) {
      if (w->parent == filter) below = true;
      w = Find(w->parent);
    }
    if (!below) return false;
  }
  if (first == 0 && last == 0) return true;
  return m.msg >= first && m.msg <= last;
}

// Marks the timers of q that have fallen due; at most one WM_TIMER per
// timer waits, however many periods passed.
void MarkDueTimers(Queue* q) {
  uint64_t now = NowMs();
  for (auto& t : M().timers) {
    if (t->queue != q || t->due > now) continue;
    // The flag is set once while due is moved past now, so missed periods collapse into one tick.
    // With due 100, period 30 and now 175, due steps through 130 and 160 to 190. A period of 0
    // counts as 1, since otherwise the loop would not end.
    t->pending = true;
    ULONG period = t->period == 0 ? 1 : t->period;
    while (t->due <= now) t->due += period;
  }
}

// Answers one send waiting for q; the lock is released around the call.
bool AnswerOneSend(Queue* q, std::unique_lock<std::mutex>& lk) {
  if (q->sends.empty()) return false;
  SentMsg* s = q->sends.front();
  // Taken off the queue before the lock is released. A sender whose limit runs out sees from the
  // missing entry that the call is under way and that it must keep waiting.
  q->sends.pop_front();
  // A depth rather than a flag, because the procedure may itself wait and answer further sends.
  // WinInSendMsg reads it.
  q->sendDepth++;
  lk.unlock();
  MRESULT r = CallProc(s->hwnd, s->msg, s->mp1, s->mp2);
  lk.lock();
  q->sendDepth--;
  s->result = r;
  s->done = true;
  // Notified while the lock is still held: the entry, and perhaps the condition variable too,
  // belong to the sender's stack frame, which can go away as soon as the sender gets the lock.
  s->waker->notify_all();
  return true;
}

bool RunOneAction(Queue* q, std::unique_lock<std::mutex>& lk) {
  if (q->actions.empty()) return false;
  // Moved out and popped before unlocking, because the work may run a message loop of its own that
  // takes from the same deque.
  std::function<void()> work = std::move(q->actions.front());
  q->actions.pop_front();
  lk.unlock();
  work();
  lk.lock();
  return true;
}

// Accelerators of the frames at and above the target, nearest first.
bool TranslateLocked(QMSG* m) {
  HWND h = m->hwnd;
  while (h != 0 && !IsPseudo(h)) {
    Window* w = Find(h);
    if (w == nullptr) break;
    if ((w->kind == Kind::Frame || w->kind == Kind::Dialog) && w->accel != 0) {
      auto it = M().accels.find(w->accel);
      ACCEL a;
      if (it != M().accels.end() && MatchAccel(it->second, *m, &a)) {
        m->hwnd = h;
        // AF_SYSCOMMAND wins over AF_HELP when an entry carries both; an entry with neither
        // becomes WM_COMMAND.
        m->msg = (a.fs & AF_SYSCOMMAND) ? WM_SYSCOMMAND : (a.fs & AF_HELP) ? WM_HELP : WM_COMMAND;
        m->mp1 = MPFROMSHORT(a.cmd);
        m->mp2 = MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE);
        return true;
      }
    }
    h = w->parent;
  }
  // F1 with no table entry for it is the help key.
  USHORT fs = SHORT1FROMMP(m->mp1);
  // Only a plain F1 press counts: a key release, or F1 with Shift, Ctrl or Alt, stays a WM_CHAR.
  if ((fs & KC_VIRTUALKEY) && !(fs & (KC_KEYUP | KC_SHIFT | KC_CTRL | KC_ALT)) && SHORT2FROMMP(m->mp2) == VK_F1) {
    HWND frame = FrameOf(m->hwnd);
    Window* focus = Find(m->hwnd);
    if (frame != 0 && focus != nullptr) {
      // The message moves to the frame, so the id of the window that had the key travels in mp1.
      // WinDispatchMsg passes it on to HelpKeyPressed.
      m->mp1 = MPFROMSHORT(static_cast<USHORT>(focus->id));
      m->hwnd = frame;
      m->msg = WM_HELP;
      m->mp2 = MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE);
      return true;
    }
  }
  return false;
}

}  // namespace

// The first matching entry in table order wins. hit may be null when only the yes or no answer
// matters.
bool MatchAccel(const std::vector<ACCEL>& table, const QMSG& m, ACCEL* hit) {
  if (m.msg != WM_CHAR) return false;
  USHORT fs = SHORT1FROMMP(m.mp1);
  if ((fs & KC_KEYUP) != 0) return false;
  USHORT ch = SHORT1FROMMP(m.mp2);
  USHORT vk = SHORT2FROMMP(m.mp2);
  USHORT shift = fs & (KC_SHIFT | KC_CTRL | KC_ALT);
  // Folds only a to z; other characters must match exactly.
  auto fold = [](USHORT c) -> USHORT { return (c >= 'a' && c <= 'z') ? static_cast<USHORT>(c - 32) : c; };
  for (const ACCEL& a : table) {
    USHORT want = static_cast<USHORT>(((a.fs & AF_SHIFT) ? KC_SHIFT : 0) | ((a.fs & AF_CONTROL) ? KC_CTRL : 0) |
                                      ((a.fs & AF_ALT) ? KC_ALT : 0));
    bool match = false;
    if (a.fs & AF_VIRTUALKEY) {
      // Modifiers must match exactly here and for scan codes: an entry for Ctrl alone does not
      // fire while Shift is held as well.
      match = want == shift && (fs & KC_VIRTUALKEY) != 0 && vk == a.key;
    } else if (a.fs & AF_SCANCODE) {
      match = want == shift && (fs & KC_SCANCODE) != 0 && CHAR4FROMMP(m.mp1) == a.key;
    } else {
      // A character key: Shift is part of the character itself unless the
      // table asks for it; with Ctrl the character may come as a control code.
      USHORT got = ch;
      // Ctrl+C may arrive as code 3, which becomes 3 + 65 - 1 = 67, the letter C. An entry for
      // either c or C then matches, because both sides are folded.
      if ((shift & KC_CTRL) && got >= 1 && got <= 26) got = static_cast<USHORT>(got + 'A' - 1);
      // Without AF_SHIFT in the entry, Shift is taken out of the comparison, so an entry for plain
      // a fires for both a and A.
      USHORT have = (a.fs & AF_SHIFT) ? shift : static_cast<USHORT>(shift & ~KC_SHIFT);
      match = want == have && got != 0 && fold(got) == fold(a.key);
    }
    if (match) {
      if (hit != nullptr) *hit = a;
      return true;
    }
  }
  return false;
}

Model& M() {
  // Never destroyed: threads of the program may outlive static destruction.
  static Model* model = [] {
    Model* m = new Model;
    return m;
  }();
  return *model;
}

Queue* CurrentQueue() { return tlsQueue; }
void SetCurrentQueue(Queue* q) { tlsQueue = q; }

// Measured on the steady clock, so changes to the system time do not move it. Deadlines use it
// because a virtual clock may stand still.
uint64_t RealMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - M().start).count());
}

// Model time, used for timers and message stamps. It follows virtualMs while the virtual clock is
// on, so it must not be compared with a RealMs deadline.
uint64_t NowMs() { return M().virtualClock ? M().virtualMs : RealMs(); }

bool IsPseudo(HWND hwnd) { return hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT; }

Window* Find(HWND hwnd) {
  auto it = M().windows.find(hwnd);
  return it == M().windows.end() ? nullptr : it->second.get();
}

void WakeQueue(Queue* q) {
  if (q != nullptr) q->cv.notify_all();
}

void NotifyChangedLocked() { M().changed.notify_all(); }

void Notify(const PMEvent& event) {
  std::vector<PMObserver*> list;
  {
    std::lock_guard<std::mutex> g(ObserverMutex());
    // Works on a copy so that observers are called without the list's mutex. An observer may then
    // add or remove observers from within Changed; the change applies from the next event on.
    list = Observers();
  }
  for (PMObserver* o : list) o->Changed(event);
  M().changed.notify_all();
}

void Notify(PMChange kind, HWND hwnd, ULONG value, const std::string& detail) {
  PMEvent e;
  e.kind = kind;
  e.hwnd = hwnd;
  e.value = value;
  e.detail = detail;
  Notify(e);
}

// Fails when the window has no queue, the queue is dead, or it is full. No error code is set here;
// WinPostMsg does that.
bool PostLocked(Window* w, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Queue* q = w->queue;
  if (q == nullptr || !q->alive) return false;
  // WM_QUIT always gets in, so that a full queue cannot keep a program alive.
  if (q->posted.size() >= q->capacity && msg != WM_QUIT) return false;
  QMSG m;
  m.hwnd = w->hwnd;
  m.msg = msg;
  m.mp1 = mp1;
  m.mp2 = mp2;
  m.time = static_cast<ULONG>(NowMs());
  m.ptl = M().pointerPos;
  q->posted.push_back(m);
  WakeQueue(q);
  NotifyChangedLocked();
  return true;
}

// The lock covers only the lookup and is released before the procedure runs. The window's own
// procedure comes first, then its class's, then GenericControlProc. Null is returned when the
// window no longer exists.
MRESULT CallProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  PFNWP proc = nullptr;
  bool here = false;
  {
    std::lock_guard<std::mutex> g(M().mutex);
    Window* w = Find(hwnd);
    if (w == nullptr) return nullptr;
    // A procedure runs only on the thread that owns its window.
    here = w->queue == tlsQueue;
    if (here) {
      proc = w->proc;
      if (proc == nullptr) {
        auto it = M().classes.find(w->className);
        if (it != M().classes.end()) proc = it->second.proc;
      }
      if (proc == nullptr) proc = GenericControlProc;
    }
  }
  // This cannot bounce back and forth: WinSendMsg calls CallProc directly only when the window
  // belongs to the calling thread, and then this branch is not taken.
  if (!here) return WinSendMsg(hwnd, msg, mp1, mp2);
  return proc(hwnd, msg, mp1, mp2);
}

bool RunOnOwner(HWND hwnd, std::function<void()> work) {
  std::unique_lock<std::mutex> lk(M().mutex);
  Window* w = Find(hwnd);
  if (w == nullptr || w->queue == nullptr || !w->queue->alive) return false;
  if (w->queue == tlsQueue) {
    // The lock is not recursive, so it must be released before work that may call Win* functions.
    lk.unlock();
    work();
    return true;
  }
  // TRUE here means queued, not finished. The owner runs it from GetMsgUntil or while it waits in
  // WinSendMsg.
  w->queue->actions.push_back(std::move(work));
  WakeQueue(w->queue);
  NotifyChangedLocked();
  return true;
}

// Each pass looks in a fixed order: sends, driver actions, posted messages, timers, paints, and
// only then waits. Besides the results named in the header, it returns -2 when the thread has no
// queue.
int GetMsgUntil(QMSG* pqmsg, HWND filter, ULONG first, ULONG last, uint64_t deadline, bool noWait) {
  std::unique_lock<std::mutex> lk(M().mutex);
  Queue* q = tlsQueue;
  if (q == nullptr) return -2;
  for (;;) {
    // Start over after each send or action, since the lock was released and new work may have come
    // in.
    if (AnswerOneSend(q, lk)) continue;
    if (RunOneAction(q, lk)) continue;
    // Posted messages come before timers and paints.
    bool dropped = false;
    for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
      if (!MatchesFilter(*it, filter, first, last)) continue;
      QMSG m = *it;
      q->posted.erase(it);
      if (m.hwnd != 0 && Find(m.hwnd) == nullptr) {
        dropped = true;  // its window is gone
        break;
      }
      // Translated after filtering: the filter sees WM_CHAR, although the caller may receive
      // WM_COMMAND, WM_SYSCOMMAND or WM_HELP, addressed to a frame.
      if (m.msg == WM_CHAR) TranslateLocked(&m);
      *pqmsg = m;
      NotifyChangedLocked();
      return m.msg == WM_QUIT ? 0 : 1;
    }
    // The erase made the iterator unusable, so the whole pass begins again.
    if (dropped) continue;
    MarkDueTimers(q);
    Timer* next = nullptr;
    for (auto& t : M().timers) {
      // For timers and paints a window filter means exactly that window; descendants are taken
      // only for posted messages.
      if (t->queue == q && t->pending && (filter == 0 || t->hwnd == filter)) {
        if (first != 0 || last != 0) {
          if (WM_TIMER < first || WM_TIMER > last) continue;
        }
        next = t.get();
        break;
      }
    }
    if (next != nullptr) {
      // due was already moved on by MarkDueTimers, so clearing the flag is enough. The next tick
      // comes when the new due time is reached.
      next->pending = false;
      QMSG m;
      m.hwnd = next->hwnd;
      m.msg = WM_TIMER;
      m.mp1 = MPFROMSHORT(static_cast<USHORT>(next->id));
      m.time = static_cast<ULONG>(NowMs());
      *pqmsg = m;
      return 1;
    }
    // Paints are made up from the invalid flag rather than stored, so many invalidations give one
    // WM_PAINT. Windows are served in creation order, not z-order.
    for (HWND h : M().order) {
      Window* w = Find(h);
      if (w == nullptr || w->queue != q || !w->invalid) continue;
      if (filter != 0 && h != filter) continue;
      if (first != 0 || last != 0) {
        if (WM_PAINT < first || WM_PAINT > last) continue;
      }
      // Cleared as the message is handed out; otherwise the same window would be offered again on
      // every call.
      w->invalid = false;
      QMSG m;
      m.hwnd = h;
      m.msg = WM_PAINT;
      m.time = static_cast<ULONG>(NowMs());
      *pqmsg = m;
      return 1;
    }
    // Nothing to do: wait.
    if (noWait) return -1;
    if (M().virtualClock && M().autoAdvance) {
      // The thread's own next timer is all it waits for: time jumps there.
      uint64_t next = UINT64_MAX;
      for (auto& t : M().timers)
        if (t->queue == q && (filter == 0 || t->hwnd == filter)) next = std::min(next, t->due);
      if (next != UINT64_MAX) {
        // Only ever moves forward. With virtualMs 500 and timers due at 700 and 900, time becomes
        // 700, and the next pass marks the first timer as due.
        if (next > M().virtualMs) M().virtualMs = next;
        continue;
      }
    }
    uint64_t now = RealMs();
    if (deadline != 0 && now >= deadline) return -1;
    // Sleeps at most a second before looking again, even with no deadline and no wake-up.
    uint64_t waitMs = 1000;
    if (deadline != 0) waitMs = std::min<uint64_t>(waitMs, deadline - now);
    // On the real clock the nearest timer shortens the sleep: with 400 ms to the deadline and a
    // timer due in 150 ms, the wait is 150. Virtual time does not pass while sleeping, so there
    // timers have no say.
    if (!M().virtualClock) {
      for (auto& t : M().timers) {
        if (t->queue != q) continue;
        uint64_t n = NowMs();
        waitMs = std::min<uint64_t>(waitMs, t->due > n ? t->due - n : 0);
      }
    }
    // Other threads can see this flag set only while wait_for has released the lock. The
    // notification lets a driver notice that the thread has gone idle.
    q->waiting = true;
    NotifyChangedLocked();
    if (waitMs > 0) q->cv.wait_for(lk, std::chrono::milliseconds(waitMs));
    q->waiting = false;
  }
}

}  // namespace pmi

using namespace pmi;

void PlatAddObserver(PMObserver* observer) {
  std::lock_guard<std::mutex> g(ObserverMutex());
  Observers().push_back(observer);
}

// Removes every entry for this observer, so one that was added twice is gone after a single call.
void PlatRemoveObserver(PMObserver* observer) {
  std::lock_guard<std::mutex> g(ObserverMutex());
  auto& v = Observers();
  v.erase(std::remove(v.begin(), v.end(), observer), v.end());
}

HAB WinInitialize(ULONG) {
  {
    std::lock_guard<std::mutex> g(M().mutex);
    RegisterBuiltins();
    // A second call on the same thread returns the handle it already has.
    if (tlsHab == 0) tlsHab = M().nextHab++;
  }
  // The standard controls are there before the first window.
  PlatCtlRegisterClasses();
  PlatClearPMError();
  return tlsHab;
}

// Gives up only the thread's anchor block handle; its queue and windows stay. A later
// WinInitialize hands out a new handle.
BOOL WinTerminate(HAB hab) {
  if (hab == 0 || hab != tlsHab) {
    PlatSetPMError(PMERR_INVALID_PARAMETER);
    return FALSE;
  }
  tlsHab = 0;
  return TRUE;
}

HMQ WinCreateMsgQueue(HAB, LONG cmsg) {
  PlatCtlRegisterClasses();
  std::lock_guard<std::mutex> g(M().mutex);
  RegisterBuiltins();
  // One queue per thread: a second request fails and leaves the first queue in place.
  if (tlsQueue != nullptr) {
    PlatSetPMError(PMERR_INVALID_HMQ);
    return 0;
  }
  if (tlsHab == 0) tlsHab = M().nextHab++;
  Queue* q = new Queue;
  q->hmq = M().nextHmq++;
  q->hab = tlsHab;
  q->tid = PlatQueryThreadOrdinal();
  q->capacity = cmsg > 0 ? static_cast<size_t>(cmsg) : static_cast<size_t>(PM_QUEUE_DEFAULT);
  M().queues[q->hmq] = q;
  tlsQueue = q;
  tlsGuard.armed = true;  // makes sure the guard exists for this thread
  PlatClearPMError();
  return q->hmq;
}

// Only the owning thread can destroy its queue, because the windows' procedures must run on that
// thread.
BOOL WinDestroyMsgQueue(HMQ hmq) {
  std::vector<HWND> mine;
  {
    std::lock_guard<std::mutex> g(M().mutex);
    if (tlsQueue == nullptr || tlsQueue->hmq != hmq) {
      PlatSetPMError(PMERR_INVALID_HMQ);
      return FALSE;
    }
    for (HWND h : M().order) {
      Window* w = Find(h);
      // Top of each tree only; descendants go with it.
      if (w != nullptr && w->queue == tlsQueue) {
        Window* p = Find(w->parent);
        // A window is a top when its parent is unknown or belongs to another thread's queue.
        if (p == nullptr || p->queue != tlsQueue) mine.push_back(h);
      }
    }
  }
  // The handles were collected first because destroying windows calls procedures, which needs the
  // lock released, and changes the creation list being walked.
  for (HWND h : mine) DestroyTree(h);
  std::lock_guard<std::mutex> g(M().mutex);
  Queue* q = tlsQueue;
  q->alive = false;
  for (SentMsg* s : q->sends) {
    s->done = true;
    s->result = nullptr;
    s->waker->notify_all();
  }
  q->sends.clear();
  auto& timers = M().timers;
  timers.erase(std::remove_if(timers.begin(), timers.end(), [q](const std::unique_ptr<Timer>& t) { return t->queue == q; }),
               timers.end());
  M().queues.erase(hmq);
  // Cleared before the delete so that QueueGuard finds nothing to do at thread end. Unlike the
  // guard, which keeps the record for windows left behind, this path has destroyed them first.
  tlsQueue = nullptr;
  delete q;
  NotifyChangedLocked();
  return TRUE;
}

BOOL WinCancelShutdown(HMQ hmq, BOOL fCancelAlways) {
  std::lock_guard<std::mutex> g(M().mutex);
  auto it = M().queues.find(hmq);
  if (it == M().queues.end()) {
    PlatSetPMError(PMERR_INVALID_HMQ);
    return FALSE;
  }
  it->second->cancelShutdown = fCancelAlways != 0;
  return TRUE;
}

HAB WinQueryAnchorBlock(HWND hwnd) {
  std::lock_guard<std::mutex> g(M().mutex);
  // The desktops have no owning queue, so the caller's own anchor block is the answer.
  if (IsPseudo(hwnd)) return tlsHab;
  Window* w = Find(hwnd);
  return w != nullptr && w->queue != nullptr ? w->queue->hab : 0;
}

HMQ WinQueryQueueOfThread() { return tlsQueue != nullptr ? tlsQueue->hmq : 0; }

BOOL WinGetMsg(HAB, QMSG* pqmsg, HWND hwndFilter, ULONG msgFirst, ULONG msgLast) {
  uint64_t deadline = 0;
  {
    std::lock_guard<std::mutex> g(M().mutex);
    // The limit applies only under a driver and is counted afresh for each call: at RealMs 12000
    // with a limit of 5000, the deadline is 17000.
    if (M().driver && M().modalLimitMs != 0) deadline = RealMs() + M().modalLimitMs;
  }
  int r = GetMsgUntil(pqmsg, hwndFilter, msgFirst, msgLast, deadline);
  if (r == -1) {
    // Headless, a loop that nothing has happened to for the whole limit is
    // stuck: it ends as if WM_QUIT had come, and the driver counts it.
    std::lock_guard<std::mutex> g(M().mutex);
    M().unanswered++;
    *pqmsg = QMSG();
    pqmsg->msg = WM_QUIT;
    return FALSE;
  }
  // A thread without a queue also gets WM_QUIT and FALSE, so that a usual message loop ends
  // instead of spinning.
  if (r == -2) {
    PlatSetPMError(PMERR_INVALID_HMQ);
    *pqmsg = QMSG();
    pqmsg->msg = WM_QUIT;
    return FALSE;
  }
  return r == 1 ? TRUE : FALSE;
}

BOOL WinPeekMsg(HAB, QMSG* pqmsg, HWND hwndFilter, ULONG msgFirst, ULONG msgLast, ULONG fl) {
  std::unique_lock<std::mutex> lk(M().mutex);
  Queue* q = tlsQueue;
  if (q == nullptr) {
    PlatSetPMError(PMERR_INVALID_HMQ);
    return FALSE;
  }
  // Sends are answered until none is left. The scan of posted messages starts only afterwards,
  // because the lock is released during each answer.
  while (AnswerOneSend(q, lk)) {
  }
  for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
    if (!MatchesFilter(*it, hwndFilter, msgFirst, msgLast)) continue;
    *pqmsg = *it;
    // Without PM_REMOVE the message stays queued and untranslated. A key can thus be seen first as
    // WM_CHAR and, when removed, come out as WM_COMMAND.
    if (fl & PM_REMOVE) {
      q->posted.erase(it);
      if (pqmsg->msg == WM_CHAR) TranslateLocked(pqmsg);
    }
    return TRUE;
  }
  MarkDueTimers(q);
  for (auto& t : M().timers) {
    if (t->queue == q && t->pending && (hwndFilter == 0 || t->hwnd == hwndFilter)) {
      *pqmsg = QMSG();
      pqmsg->hwnd = t->hwnd;
      pqmsg->msg = WM_TIMER;
      pqmsg->mp1 = MPFROMSHORT(static_cast<USHORT>(t->id));
      pqmsg->time = static_cast<ULONG>(NowMs());
      if (fl & PM_REMOVE) t->pending = false;
      return TRUE;
    }
  }
  return FALSE;
}

MRESULT WinDispatchMsg(HAB, const QMSG* pqmsg) {
  // Messages without a window have no procedure to go to; a loop must handle them itself before
  // dispatching.
  if (pqmsg == nullptr || pqmsg->hwnd == 0 || IsPseudo(pqmsg->hwnd)) return nullptr;
  // The help manager sees the help key before the window does.
  if (pqmsg->msg == WM_HELP && HelpKeyPressed(pqmsg->hwnd, SHORT1FROMMP(pqmsg->mp1))) return nullptr;
  return CallProc(pqmsg->hwnd, pqmsg->msg, pqmsg->mp1, pqmsg->mp2);
}

BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  std::lock_guard<std::mutex> g(M().mutex);
  if (hwnd == HWND_OBJECT) return TRUE;  // the object desktop takes posts and drops them
  if (hwnd == HWND_DESKTOP) {
    PlatSetPMError(PMERR_INVALID_HWND);
    return FALSE;
  }
  if (hwnd == 0) {
    // No window: the message goes to the calling thread's queue.
    Queue* q = tlsQueue;
    if (q == nullptr) {
      PlatSetPMError(PMERR_INVALID_HMQ);
      return FALSE;
    }
    if (q->posted.size() >= q->capacity && msg != WM_QUIT) {
      PlatSetPMError(PMERR_QUEUE_WRITE_FAILED);
      return FALSE;
    }
    QMSG m;
    m.msg = msg;
    m.mp1 = mp1;
    m.mp2 = mp2;
    m.time = static_cast<ULONG>(NowMs());
    q->posted.push_back(m);
    WakeQueue(q);
    return TRUE;
  }
  Window* w = Find(hwnd);
  if (w == nullptr) {
    PlatSetPMError(PMERR_INVALID_HWND);
    return FALSE;
  }
  // A dead queue and a full one give the same error code.
  if (!PostLocked(w, msg, mp1, mp2)) {
    PlatSetPMError(PMERR_QUEUE_WRITE_FAILED);
    return FALSE;
  }
  return TRUE;
}

BOOL WinPostQueueMsg(HMQ hmq, ULONG msg, MPARAM mp1, MPARAM mp2) {
  std::lock_guard<std::mutex> g(M().mutex);
  auto it = M().queues.find(hmq);
  if (it == M().queues.end()) {
    PlatSetPMError(PMERR_INVALID_HMQ);
    return FALSE;
  }
  Queue* q = it->second;
  // The alive test matters because QueueGuard leaves the queue of an ended thread in the map,
  // where its handle can still be found.
  if (!q->alive || (q->posted.size() >= q->capacity && msg != WM_QUIT)) {
    PlatSetPMError(PMERR_QUEUE_WRITE_FAILED);
    return FALSE;
  }
  QMSG m;
  m.msg = msg;
  m.mp1 = mp1;
  m.mp2 = mp2;
  m.time = static_cast<ULONG>(NowMs());
  q->posted.push_back(m);
  WakeQueue(q);
  NotifyChangedLocked();
  return TRUE;
}

// On the caller's own thread this is a direct call. For another thread's window the message is
// queued there and the caller blocks until it is answered, its owner goes away, or the limit
// passes.
MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  std::unique_lock<std::mutex> lk(M().mutex);
  if (IsPseudo(hwnd)) return nullptr;
  Window* w = Find(hwnd);
  if (w == nullptr) {
    PlatSetPMError(PMERR_INVALID_HWND);
    return nullptr;
  }
  Queue* target = w->queue;
  Queue* me = tlsQueue;
  if (target == me) {
    lk.unlock();
    return CallProc(hwnd, msg, mp1, mp2);
  }
  if (target == nullptr || !target->alive) {
    PlatSetPMError(PMERR_INVALID_HWND);
    return nullptr;
  }
  std::condition_variable local;
  // The target queue holds a bare pointer to this local, so the function must not return while the
  // entry is still queued or being answered.
  SentMsg s;
  s.hwnd = hwnd;
  s.msg = msg;
  s.mp1 = mp1;
  s.mp2 = mp2;
  // A sender with a queue waits on that queue's own condition variable, so the answer and any send
  // made to it both end the same wait. This is what lets two threads send to each other without
  // blocking forever.
  s.waker = me != nullptr ? &me->cv : &local;
  target->sends.push_back(&s);
  WakeQueue(target);
  NotifyChangedLocked();
  // Headless, a send that the owning thread never takes up ends with 0
  // after the modal limit instead of hanging the caller.
  uint64_t deadline = (M().driver && M().modalLimitMs != 0) ? RealMs() + M().modalLimitMs : 0;
  while (!s.done) {
    // The waiting thread still answers sends made to it.
    if (me != nullptr && AnswerOneSend(me, lk)) continue;
    if (me != nullptr && RunOneAction(me, lk)) continue;
    if (deadline != 0 && RealMs() >= deadline) {
      auto it = std::find(target->sends.begin(), target->sends.end(), &s);
      if (it != target->sends.end()) {
        // Still queued, so nobody has started on it. Withdrawing it under the lock ensures that
        // the owner never sees the entry after this frame is gone.
        target->sends.erase(it);
        PlatSetPMError(PMERR_API_NOT_EXECUTED);
        return nullptr;
      }
      deadline = 0;  // being answered: wait for the answer
    }
    s.waker->wait_for(lk, std::chrono::milliseconds(50));
  }
  return s.result;
}

BOOL WinInSendMsg(HAB) {
  // Needs no lock: sendDepth is changed only by the thread that owns the queue. Direct calls
  // within one thread do not count, only sends from other threads.
  Queue* q = tlsQueue;
  return q != nullptr && q->sendDepth > 0 ? TRUE : FALSE;
}

BOOL WinQueryWindowProcess(HWND hwnd, PID* ppid, TID* ptid) {
  std::lock_guard<std::mutex> g(M().mutex);
  Window* w = Find(hwnd);
  if (w == nullptr || w->queue == nullptr) {
    PlatSetPMError(PMERR_INVALID_HWND);
    return FALSE;
  }
  // The whole model lives in one process, reported as 1. Either output pointer may be null.
  if (ppid != nullptr) *ppid = 1;
  if (ptid != nullptr) *ptid = w->queue->tid;
  return TRUE;
}

ULONG WinQueryMsgTime(HAB) { return static_cast<ULONG>(NowMs()); }

// Model time cut to 32 bits, so it wraps after about 49.7 days and should be compared by
// difference.
ULONG WinGetCurrentTime(HAB) { return static_cast<ULONG>(NowMs()); }

ULONG WinStartTimer(HAB, HWND hwnd, ULONG idTimer, ULONG dtTimeout) {
  std::lock_guard<std::mutex> g(M().mutex);
  Queue* q = nullptr;
  if (hwnd == 0) {
    q = tlsQueue;
    if (q == nullptr) {
      PlatSetPMError(PMERR_INVALID_HMQ);
      return 0;
    }
    // A timer without a window gets an id of its own.
    ULONG id = 0x7F00;
    for (;;) {
      bool used = false;
      for (auto& t : M().timers)
        if (t->hwnd == 0 && t->id == id) used = true;
      if (!used) break;
      ++id;
    }
    idTimer = id;
  } else {
    Window* w = Find(hwnd);
    if (w == nullptr || w->dying) {
      PlatSetPMError(PMERR_INVALID_HWND);
      return 0;
    }
    // The timer belongs to the window's thread, not the caller's, so WM_TIMER arrives in the
    // owner's loop.
    q = w->queue;
  }
  for (auto& t : M().timers) {
    if (t->hwnd == hwnd && t->id == idTimer && t->queue == q) {
      // Re-arming restarts the period.
      t->period = dtTimeout;
      t->due = NowMs() + (dtTimeout == 0 ? 1 : dtTimeout);
      // A tick that was due but not yet taken is dropped, so none arrives before the new period
      // has passed.
      t->pending = false;
      WakeQueue(q);
      return idTimer;
    }
  }
  auto t = std::make_unique<Timer>();
  t->hwnd = hwnd;
  t->id = idTimer;
  t->period = dtTimeout;
  t->due = NowMs() + (dtTimeout == 0 ? 1 : dtTimeout);
  t->queue = q;
  M().timers.push_back(std::move(t));
  // The owner may be asleep with a wait worked out before this timer existed; waking it makes it
  // count again.
  WakeQueue(q);
  return idTimer;
}

BOOL WinStopTimer(HAB, HWND hwnd, ULONG idTimer) {
  std::lock_guard<std::mutex> g(M().mutex);
  auto& timers = M().timers;
  for (auto it = timers.begin(); it != timers.end(); ++it) {
    // Ids of windowless timers are matched only within the calling thread, so one thread cannot
    // stop another's. A waiting tick goes with the timer, since its flag lives in the same record.
    if ((*it)->hwnd == hwnd && (*it)->id == idTimer && (hwnd != 0 || (*it)->queue == tlsQueue)) {
      timers.erase(it);
      return TRUE;
    }
  }
  PlatSetPMError(PMERR_INVALID_PARAMETER);
  return FALSE;
}
