// Per-thread message queues: posting, cross-thread sending, timers, the message loop
// and the Qt pump that keeps our messages flowing inside Qt's own (modal) loops.
#include <sys/syscall.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <QTimerEvent>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <unordered_map>

#include "platform/win/last_error.h"
#include "platform/window/window_core.h"

namespace plat::detail {
namespace {

// The event type is registered with Qt at start-up, so it cannot collide with other registered
// event types.
const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Finds a thread's queue by its thread id, which is how other threads reach it. The mutex guards
// the map; what is inside a queue has its own mutex.
struct Registry {
  std::mutex m;
  std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> queues;
};

void DrainQueue(const std::shared_ptr<ThreadQueue>& q, bool markDead);

Registry& Reg() {
  // Never destroyed: threads may still post while the process winds down.
  static Registry* reg = [] {
    auto* r = new Registry;
    std::atexit([] {
      // The queues are copied out under the registry's lock and drained after it is released.
      // Deleters run while draining and may look up a queue, which would block on the same mutex.
      std::vector<std::shared_ptr<ThreadQueue>> all;
      {
        std::lock_guard<std::mutex> lock(Reg().m);
        for (auto& [tid, q] : Reg().queues) all.push_back(q);
      }
      for (auto& q : all) DrainQueue(q, true);
    });
    return r;
  }();
  return *reg;
}

// A record's state is guarded by its sender's mutex, the one the sender waits under in SendAcross,
// so the change cannot slip between the sender's check and its wait. A record that is already Done
// or Abandoned keeps its state.
void CancelRecord(const std::shared_ptr<SentRecord>& rec) {
  if (!rec->sender) return;
  {
    std::lock_guard<std::mutex> lock(rec->sender->m);
    if (rec->state == SentRecord::State::Pending || rec->state == SentRecord::State::Running) {
      rec->state = SentRecord::State::Cancelled;
      rec->result = 0;
    }
  }
  rec->sender->cv.notify_all();
}

void RunDeleters(std::deque<PostedMsg>& msgs) {
  for (auto& pm : msgs) {
    if (pm.deleter) pm.deleter(pm.msg.message, pm.msg.wParam, pm.msg.lParam);
  }
  msgs.clear();
}

// Empties a queue: undelivered posts go to their deleters, waiting senders get 0.
void DrainQueue(const std::shared_ptr<ThreadQueue>& q, bool markDead) {
  std::deque<PostedMsg> posted;
  std::deque<std::shared_ptr<SentRecord>> sent;
  {
    // Swapping the contents out keeps the lock short. Deleters are foreign code and CancelRecord
    // takes another queue's mutex, so both run after this lock is released.
    std::lock_guard<std::mutex> lock(q->m);
    // From here on PostToQueue and the send functions refuse the queue, so nothing can arrive
    // behind the drain and be left there.
    if (markDead) q->dead = true;
    posted.swap(q->posted);
    sent.swap(q->sent);
    if (markDead) q->timers.clear();
    ++q->generation;
  }
  for (auto& rec : sent) CancelRecord(rec);
  RunDeleters(posted);
}

void ThreadEnded(const std::shared_ptr<ThreadQueue>& q);

// Its thread-local destructor is what notices that a thread ends; the queue itself may live on in
// other threads' shared pointers.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> q;
  ~QueueHolder() {
    if (q) ThreadEnded(q);
  }
};
thread_local QueueHolder t_holder;

// Not every thread has a Qt event dispatcher. Those without one wait on the queue's condition
// variable, the others inside processEvents.
bool ThreadHasQtLoop() {
  if (!QCoreApplication::instance()) return false;
  QThread* t = QThread::currentThread();
  return t && t->eventDispatcher() != nullptr;
}

int CurrentLoopLevel() {
  QThread* t = QThread::currentThread();
  return t ? t->loopLevel() : 0;
}

void DispatchForForeignLoop(const std::shared_ptr<ThreadQueue>& q);
void RearmPump(const std::shared_ptr<ThreadQueue>& q);

// Lives on the owner thread. Wakes our waits inside processEvents and, while a Qt loop
// that is not ours runs (a dialog's exec(), a menu, QApplication::exec()), serves sent
// messages and dispatches posted messages and timers the way Windows' modal loops do.
class QueuePump : public QObject {
 public:
  explicit QueuePump(std::weak_ptr<ThreadQueue> q) : q_(std::move(q)) {}
  void ArmAt(Clock::time_point due) {
    const auto now = Clock::now();
    // The cast cuts off the fraction, so 1 is added to avoid waking early: 45.6 ms becomes 46. A
    // due time already past gives 0, which fires on the next pass of the loop.
    const long long ms = due <= now ? 0 : std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count() + 1;
    if (timerId_ && armedDue_ == due) return;
    if (timerId_) killTimer(timerId_);
    timerId_ = startTimer(static_cast<int>(std::min<long long>(ms, 0x7FFFFFFF)), Qt::PreciseTimer);
    armedDue_ = due;
  }
  void Disarm() {
    if (timerId_) killTimer(timerId_);
    timerId_ = 0;
  }

 protected:
  bool event(QEvent* e) override {
    if (e->type() == kWakeEvent) {
      if (auto q = q_.lock()) {
        // Cleared before the queue is handled, so a post that comes in during Handle can send a
        // new wake event. Clearing it afterwards would lose that wake.
        q->wakePosted.store(false);
        Handle(q);
      }
      return true;
    }
    return QObject::event(e);
  }
  void timerEvent(QTimerEvent* e) override {
    if (e->timerId() == timerId_) {
      // Qt timers repeat, while this one is meant for a single due time, so it is stopped first.
      // RearmPump or the next wait arms it again.
      Disarm();
      if (auto q = q_.lock()) Handle(q);
    }
  }

 private:
  void Handle(const std::shared_ptr<ThreadQueue>& q) {
    ServeSentMessages();
    // Inside our own GetMessageW/PeekMessageW wait at this loop level: that wait returns
    // and retrieves the messages itself.
    if (!q->waitLevels.empty() && q->waitLevels.back() == CurrentLoopLevel()) return;
    DispatchForForeignLoop(q);
  }
  std::weak_ptr<ThreadQueue> q_;
  int timerId_ = 0;
  Clock::time_point armedDue_{};
};

QueuePump* EnsurePump(const std::shared_ptr<ThreadQueue>& q) {
  QObject* p = q->pump.load();
  // Creates the pump on the calling thread, which must be the queue's own, because a QObject
  // receives its events on the thread that made it. Returns null as long as the thread has no Qt
  // dispatcher.
  if (!p && ThreadHasQtLoop()) {
    p = new QueuePump(q);  // owned by the thread for its whole life
    q->pump.store(p);
  }
  return static_cast<QueuePump*>(p);
}

void ThreadEnded(const std::shared_ptr<ThreadQueue>& q) {
  // Draining marks the queue dead first. Only then are the thread's windows taken from the table
  // and the queue from the registry, so a thread that still holds either is refused instead of
  // leaving a message nobody would take.
  DrainQueue(q, true);
  std::vector<HWND> gone;
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    for (auto& obj : AllWindowsLocked()) {
      // The handles are collected first and removed in a second pass, so the table is not changed
      // during the walk. Both passes share one hold of the table's lock.
      if (obj->queue == q) gone.push_back(obj->handle);
    }
    for (HWND h : gone) RemoveHandleLocked(h);
  }
  {
    std::lock_guard<std::mutex> lock(Reg().m);
    Reg().queues.erase(q->tid);
  }
}

// A window filter also takes the messages of that window's children. The range 0 to 0 means no
// range at all.
bool Matches(const MSG& m, HWND filter, UINT mn, UINT mx) {
  if (filter == reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1))) {
    if (m.hwnd) return false;
  } else if (filter && m.hwnd != filter && !IsChild(filter, m.hwnd)) {
    return false;
  }
  if (mn == 0 && mx == 0) return true;
  return m.message >= mn && m.message <= mx;
}

DWORD NextSerial() {
  static std::atomic<DWORD> serial{1};
  DWORD s = serial.fetch_add(1);
  // Zero is skipped when the counter wraps, because lPrivate 0 means that a message has no record
  // attached.
  if (s == 0) s = serial.fetch_add(1);
  return s;
}

void ApplyKeyState(const std::shared_ptr<ThreadQueue>& q, const PostedMsg& pm) {
  // Runs when a message is removed, not when it is posted, so the key state follows the messages
  // the thread has already taken and not the input still queued.
  if (!pm.extra || !pm.extra->hasKeyState) return;
  const unsigned mods = pm.extra->keyStateMods;
  // Sets or clears the down bit (0x80) and leaves the toggle bit (0x01) alone. With mods 5, Shift
  // and Menu are down and the other keys listed here are up.
  auto set = [&](UINT vk, bool down) {
    BYTE& b = q->keyState[vk & 0xFF];
    b = static_cast<BYTE>(down ? (b | 0x80) : (b & ~0x80));
  };
  set(VK_SHIFT, mods & 1);
  set(VK_CONTROL, mods & 2);
  set(VK_MENU, mods & 4);
  set(VK_LBUTTON, mods & 8);
  set(VK_RBUTTON, mods & 16);
  set(VK_MBUTTON, mods & 32);
  set(VK_XBUTTON1, mods & 64);
  set(VK_XBUTTON2, mods & 128);
  const UINT m = pm.msg.message;
  if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN) {
    BYTE& b = q->keyState[pm.msg.wParam & 0xFF];
    // Starting from 0x00, a press gives 0x81, its auto-repeats leave 0x81 because the key is
    // already down, the release gives 0x01, and the next press gives 0x80.
    if (!(b & 0x80)) b ^= 0x01;  // toggle on each fresh press
    b |= 0x80;
  } else if (m == WM_KEYUP || m == WM_SYSKEYUP) {
    q->keyState[pm.msg.wParam & 0xFF] &= static_cast<BYTE>(~0x80);
  }
}

// Headless windows (no widget) get WM_PAINT from the queue while they are invalid.
HWND FindInvalidHeadless(const std::shared_ptr<ThreadQueue>& q, HWND filter) {
  // The `invalid` flag is read here but not cleared, so the same window is found again on each
  // retrieval until something else makes it valid.
  std::lock_guard<std::mutex> lock(TableMutex());
  for (auto& obj : AllWindowsLocked()) {
    if (obj->queue == q && obj->invalid && !obj->widget && !obj->messageOnly && !obj->destroying &&
        (!filter || obj->handle == filter)) {
      return obj->handle;
    }
  }
  return nullptr;
}

void StampMsg(MSG& m) {
  m.time = TickMs();
  m.pt = LastKnownCursor();
}

// A filter of -1 asks only for the thread's own messages (those without a window).
bool ThreadMessagesOnly(HWND filter) { return filter == reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1)); }

bool RangeHolds(UINT message, UINT mn, UINT mx) { return (mn == 0 && mx == 0) || (message >= mn && message <= mx); }

// What the locked look at the queue found.
struct QueueTake {
  enum class Kind { Nothing, Posted, PendingQuit, Timer };
  Kind kind = Kind::Nothing;
  PostedMsg posted;                                  // Kind::Posted
  std::deque<std::shared_ptr<SentRecord>> toCancel;  // sends cut off by a removed pending quit
};

// The first posted message the filter takes (a WM_QUIT always matches). Called under q->m.
bool TakePostedLocked(ThreadQueue& q, HWND filter, UINT mn, UINT mx, bool remove, PostedMsg& got) {
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    // WM_QUIT ignores both the window and the range filter, so a loop that asks for a narrow range
    // can still be ended.
    if (it->msg.message == WM_QUIT || Matches(it->msg, filter, mn, mx)) {
      // A copy, not a move: without removal the entry must stay in the queue intact.
      got = *it;
      if (remove) q.posted.erase(it);
      return true;
    }
  }
  return false;
}

// The WM_QUIT of PostQuitMessage; removing it ends the loop and cuts off the waiting sends.
// Called under q->m.
void TakePendingQuitLocked(ThreadQueue& q, MSG* out, bool remove, std::deque<std::shared_ptr<SentRecord>>& toCancel) {
  MSG m{};
  m.message = WM_QUIT;
  m.wParam = static_cast<WPARAM>(q.quitCode);
  m.time = TickMs();
  *out = m;
  if (remove) {
    q.quitPending = false;
    q.loopEnded = true;
    // The cut-off senders are handed to the caller, who cancels them once q->m is released,
    // because CancelRecord locks the sender's queue.
    toCancel.swap(q.sent);
  }
}

// Timers come last, one WM_TIMER per timer however long it waited: the earliest due timer the
// filter takes. Called under q->m.
bool MakeDueTimerMessageLocked(ThreadQueue& q, MSG* out, HWND filter, bool remove) {
  const auto now = Clock::now();
  TimerEntry* best = nullptr;
  for (auto& t : q.timers) {
    if (t.due <= now && (!filter || t.hwnd == filter || (t.hwnd && IsChild(filter, t.hwnd))) &&
        (!best || t.due < best->due)) {
      best = &t;
    }
  }
  if (!best) return false;
  MSG m{};
  m.hwnd = best->hwnd;
  m.message = WM_TIMER;
  m.wParam = best->id;
  m.lParam = reinterpret_cast<LPARAM>(best->proc);
  // The time is when the message was made, not when the timer fell due.
  m.time = TickMs();
  // Marked as made here: only such a message is checked against a KillTimer before
  // its dispatch; a WM_TIMER someone posted is delivered like any posted message.
  q.timerSerial = NextSerial();
  m.lPrivate = q.timerSerial;
  *out = m;
  // The next due time counts from now, so missed periods are not made up. A 100 ms timer served
  // 250 ms late fires once and is next due 100 ms after that. Without removal it stays due and is
  // found again.
  if (remove) best->due = now + std::chrono::milliseconds(best->periodMs);
  return true;
}

// In one hold of the queue's lock: a posted message, else the pending quit, else a due timer.
QueueTake TakeFromQueue(const std::shared_ptr<ThreadQueue>& q, MSG* out, HWND filter, UINT mn, UINT mx, bool remove) {
  QueueTake take;
  std::lock_guard<std::mutex> lock(q->m);
  q->lastActivity = Clock::now();
  // The quit flag is looked at just when no posted message fits the filter, so messages queued
  // before or after PostQuitMessage are still handed out first.
  if (TakePostedLocked(*q, filter, mn, mx, remove, take.posted)) {
    take.kind = QueueTake::Kind::Posted;
  } else if (q->quitPending) {
    TakePendingQuitLocked(*q, out, remove, take.toCancel);
    take.kind = QueueTake::Kind::PendingQuit;
  } else if (!ThreadMessagesOnly(filter) && RangeHolds(WM_TIMER, mn, mx) &&
             MakeDueTimerMessageLocked(*q, out, filter, remove)) {
    take.kind = QueueTake::Kind::Timer;
  }
  return take;
}

// Hands out a posted message. A removed WM_QUIT ends the loop and cuts off the waiting sends;
// a removed message updates the key state, and one with an attachment is kept as the thread's
// retrieved message until the next retrieval. 0 for WM_QUIT, else 1.
int DeliverPosted(const std::shared_ptr<ThreadQueue>& q, PostedMsg& got, MSG* out, bool remove) {
  *out = got.msg;
  // A WM_QUIT that was posted like any message also answers 0, and when removed has the same
  // effect on the loop and on waiting senders as the pending quit.
  const int result = got.msg.message == WM_QUIT ? 0 : 1;
  if (result == 0 && remove) {
    std::deque<std::shared_ptr<SentRecord>> cancel;
    {
      std::lock_guard<std::mutex> lock(q->m);
      q->loopEnded = true;
      cancel.swap(q->sent);
    }
    for (auto& rec : cancel) CancelRecord(rec);
  }
  if (!remove) {
    // The record is still in the queue, so the peeked copy must not point to `retrieved`. With
    // lPrivate 0, TranslateMessage makes no characters from it.
    out->lPrivate = 0;
    return result;
  }
  ApplyKeyState(q, got);
  q->lastMessageTime = got.msg.time;
  q->lastMessagePos = got.msg.pt;
  if (got.deleter || got.extra) {
    // The serial ties the caller's MSG to q->retrieved. TranslateMessage and DispatchMessageW use
    // the record only while both numbers agree, so a MSG kept from an earlier retrieval cannot
    // reach the attachment of a later one.
    q->retrievedSerial = NextSerial();
    out->lPrivate = q->retrievedSerial;
    q->retrieved = std::move(got);
  } else {
    out->lPrivate = 0;
  }
  return result;
}

// A WM_PAINT for an invalid headless window the filter takes.
bool MakeHeadlessPaintMessage(const std::shared_ptr<ThreadQueue>& q, MSG* out, HWND filter, UINT mn, UINT mx) {
  // A paint comes after everything else, so a window that stays invalid does not hold up posts or
  // timers.
  if (ThreadMessagesOnly(filter) || !RangeHolds(WM_PAINT, mn, mx)) return false;
  HWND h = FindInvalidHeadless(q, filter);
  if (!h) return false;
  MSG m{};
  m.hwnd = h;
  m.message = WM_PAINT;
  StampMsg(m);
  *out = m;
  out->lPrivate = 0;
  return true;
}

// Serves the sends waiting for this thread, then takes one message: posted, the pending quit,
// a due timer or a headless paint, in that order. -1 nothing, 1 a message, 0 WM_QUIT.
int TryRetrieve(const std::shared_ptr<ThreadQueue>& q, MSG* out, HWND filter, UINT mn, UINT mx, UINT flags) {
  // Sends are served ahead of any retrieval, also when just peeking, so window procedures can run
  // inside a call that ends up returning no message.
  ServeSentMessages();
  const bool remove = (flags & PM_REMOVE) != 0;
  QueueTake take = TakeFromQueue(q, out, filter, mn, mx, remove);
  for (auto& rec : take.toCancel) CancelRecord(rec);
  switch (take.kind) {
    case QueueTake::Kind::Posted: return DeliverPosted(q, take.posted, out, remove);
    case QueueTake::Kind::PendingQuit: out->lPrivate = 0; return 0;
    // A timer message keeps its lPrivate, unlike the quit above, because DispatchMessageW compares
    // it with timerSerial to see whether the timer was killed meanwhile.
    case QueueTake::Kind::Timer: return 1;
    case QueueTake::Kind::Nothing: break;
  }
  return MakeHeadlessPaintMessage(q, out, filter, mn, mx) ? 1 : -1;
}

std::optional<Clock::time_point> NextTimerDue(const std::shared_ptr<ThreadQueue>& q) {
  std::lock_guard<std::mutex> lock(q->m);
  std::optional<Clock::time_point> due;
  for (auto& t : q->timers) {
    if (!due || t.due < *due) due = t.due;
  }
  return due;
}

void RearmPump(const std::shared_ptr<ThreadQueue>& q) {
  auto* pump = static_cast<QueuePump*>(q->pump.load());
  // A thread without a Qt loop has no pump; its timers are covered by the timed wait in
  // WaitForWork.
  if (!pump) return;
  if (auto due = NextTimerDue(q)) {
    pump->ArmAt(*due);
  } else {
    pump->Disarm();
  }
}

// Qt's timers count whole milliseconds and its loop wakes up to one more late: a Qt wait is
// woken this long before a window timer is due, and the rest of the way is waited for on the
// queue's condition (which posts and sends wake as well), so the timer fires when it is due.
constexpr auto kFineTimerWait = std::chrono::milliseconds(4);

// Blocks until something may have arrived: a post, a send, a quit, a due timer, or (on a
// thread with a Qt loop) any Qt event, which may turn into input messages.
void WaitForWork(const std::shared_ptr<ThreadQueue>& q, std::uint64_t seenGeneration) {
  const auto due = NextTimerDue(q);
  if (ThreadHasQtLoop()) {
    // A timer already due that this retrieval passes over (another window's, under a filter)
    // waits in Qt's loop as any other.
    const auto now = Clock::now();
    // For a timer due in 50 ms the pump is armed for 46 ms. The caller then finds nothing due,
    // comes back here with about 4 ms left, and this branch waits out the rest without Qt.
    if (due && *due > now && *due - now <= kFineTimerWait) {
      std::unique_lock<std::mutex> lock(q->m);
      q->waiting = true;
      q->cv.wait_until(lock, *due, [&] { return q->generation != seenGeneration; });
      q->waiting = false;
      q->lastActivity = Clock::now();
      return;
    }
    QueuePump* pump = EnsurePump(q);
    if (due) pump->ArmAt(*due - kFineTimerWait);
    {
      std::lock_guard<std::mutex> lock(q->m);
      // Checked again under the lock right before the Qt wait. A post arriving after this point
      // sends a wake event to the pump, which makes processEvents return.
      if (q->generation != seenGeneration) return;
      q->waiting = true;
    }
    // Tells the pump that a wait of ours is active at this loop level, so that it leaves posted
    // messages and timers to the caller. A stack is needed because handlers run by processEvents
    // may wait again.
    q->waitLevels.push_back(CurrentLoopLevel());
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    q->waitLevels.pop_back();
    std::lock_guard<std::mutex> lock(q->m);
    q->waiting = false;
    q->lastActivity = Clock::now();
    return;
  }
  std::unique_lock<std::mutex> lock(q->m);
  q->waiting = true;
  // Guards against spurious wake-ups: without a change of generation, just the due time ends the
  // wait.
  auto ready = [&] { return q->generation != seenGeneration; };
  if (due) {
    q->cv.wait_until(lock, *due, ready);
  } else {
    q->cv.wait(lock, ready);
  }
  q->waiting = false;
  q->lastActivity = Clock::now();
}

std::uint64_t Generation(const std::shared_ptr<ThreadQueue>& q) {
  std::lock_guard<std::mutex> lock(q->m);
  return q->generation;
}

void DispatchForForeignLoop(const std::shared_ptr<ThreadQueue>& q) {
  // Only what is queued now: messages posted by the handlers wait for the next round, so
  // the foreign loop keeps processing its own events.
  size_t budget;
  {
    std::lock_guard<std::mutex> lock(q->m);
    // With 3 posts and 2 timers the loop makes at most 6 turns. A handler that posts a new message
    // each time therefore cannot hold the foreign loop here.
    budget = q->posted.size() + q->timers.size() + 1;
  }
  MSG msg{};
  for (size_t i = 0; i < budget; ++i) {
    // WM_QUIT stays for the loop that owns it (our GetMessageW).
    int r;
    {
      bool quitFirst = false;
      {
        std::lock_guard<std::mutex> lock(q->m);
        // A posted WM_QUIT is looked for before TryRetrieve, so it is neither taken nor passed
        // over, and whatever stands behind it waits too.
        quitFirst = !q->posted.empty() && q->posted.front().msg.message == WM_QUIT;
      }
      if (quitFirst) break;
      // Peeks first and removes in a second call, because a removed quit would be lost to the loop
      // that has to see it. This thread is the one that retrieves, so the peeked message is
      // normally the one removed.
      r = TryRetrieve(q, &msg, nullptr, 0, 0, PM_NOREMOVE);
      if (r <= 0) break;
      if (msg.message == WM_QUIT) break;
      r = TryRetrieve(q, &msg, nullptr, 0, 0, PM_REMOVE);
      if (r <= 0) break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  bool more = false;
  {
    std::lock_guard<std::mutex> lock(q->m);
    for (auto& pm : q->posted) {
      // A WM_QUIT left on its own does not ask for another round: this function would not take it,
      // and the wake would repeat without end.
      if (pm.msg.message != WM_QUIT) more = true;
    }
  }
  if (more) {
    q->Wake();
  } else {
    RearmPump(q);
  }
}

}  // namespace

void ThreadQueue::Wake() {
  // Callers raise the generation under the queue's lock before they call this. The condition wakes
  // waits outside Qt, the event those inside processEvents.
  cv.notify_all();
  QObject* p = pump.load();
  // At most one wake event is under way. A hundred posts in a row send one event, and the flag is
  // cleared when the pump receives it.
  if (p && !wakePosted.exchange(true)) QCoreApplication::postEvent(p, new QEvent(kWakeEvent));
}

DWORD CurrentTid() {
  // The id of a thread does not change, so the system call is made once per thread.
  static thread_local DWORD tid = static_cast<DWORD>(::syscall(SYS_gettid));
  return tid;
}

DWORD TickMs() {
  // The cut to 32 bits makes the count wrap after about 49.7 days, so times should be compared by
  // unsigned subtraction.
  return static_cast<DWORD>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

std::shared_ptr<ThreadQueue> CurrentQueue() {
  // The first call on a thread creates its queue and registers it, which is what lets
  // PostThreadMessageW find the thread.
  if (!t_holder.q) {
    auto q = std::make_shared<ThreadQueue>();
    q->tid = CurrentTid();
    {
      std::lock_guard<std::mutex> lock(Reg().m);
      Reg().queues[q->tid] = q;
    }
    t_holder.q = q;
  }
  // The pump must exist before anything can wait in a Qt loop of this thread.
  if (!t_holder.q->pump.load()) EnsurePump(t_holder.q);
  return t_holder.q;
}

std::shared_ptr<ThreadQueue> CurrentQueueIfAny() { return t_holder.q; }

std::shared_ptr<ThreadQueue> QueueForThread(DWORD tid) {
  std::lock_guard<std::mutex> lock(Reg().m);
  auto it = Reg().queues.find(tid);
  return it == Reg().queues.end() ? nullptr : it->second;
}

bool PostToQueue(const std::shared_ptr<ThreadQueue>& q, PostedMsg pm, bool front) {
  {
    std::lock_guard<std::mutex> lock(q->m);
    // On false the message is dropped without running its deleter. The caller still owns the
    // payload and must release it, as PostImpl does through `fail`.
    if (q->dead) return false;
    if (front) {
      q->posted.push_front(std::move(pm));
    } else {
      q->posted.push_back(std::move(pm));
    }
    ++q->generation;
  }
  q->Wake();
  return true;
}

void PurgeWindowMessages(const std::shared_ptr<ThreadQueue>& q, HWND hwnd) {
  if (!q) return;
  std::deque<PostedMsg> dropped;
  std::deque<std::shared_ptr<SentRecord>> cancelled;
  {
    // Takes the window's posts, waiting sends and timers out in one hold of the lock. Senders are
    // cancelled and deleters run after it, since both can lead back into a queue.
    std::lock_guard<std::mutex> lock(q->m);
    for (auto it = q->posted.begin(); it != q->posted.end();) {
      if (it->msg.hwnd == hwnd) {
        dropped.push_back(std::move(*it));
        it = q->posted.erase(it);
      } else {
        ++it;
      }
    }
    for (auto it = q->sent.begin(); it != q->sent.end();) {
      if ((*it)->hwnd == hwnd) {
        cancelled.push_back(*it);
        it = q->sent.erase(it);
      } else {
        ++it;
      }
    }
    q->timers.erase(std::remove_if(q->timers.begin(), q->timers.end(), [&](const TimerEntry& t) { return t.hwnd == hwnd; }),
                    q->timers.end());
  }
  for (auto& rec : cancelled) CancelRecord(rec);
  RunDeleters(dropped);
}

bool IsQueueHung(const std::shared_ptr<ThreadQueue>& q) {
  std::lock_guard<std::mutex> lock(q->m);
  // A thread blocked in a wait counts as alive however long it sleeps. Hung means that it has
  // neither waited nor looked at its queue for more than 5 seconds.
  return !q->waiting && Clock::now() - q->lastActivity > std::chrono::seconds(5);
}

// Sends `rec` to the owner queue `target` and waits for the outcome.
static bool SendAcross(const std::shared_ptr<ThreadQueue>& target, const std::shared_ptr<SentRecord>& rec, UINT flags,
                       UINT timeoutMs, LRESULT* result) {
  auto me = CurrentQueue();
  // Set before the record is visible to the target, which locks the sender's mutex to change the
  // state.
  rec->sender = me;
  {
    std::lock_guard<std::mutex> lock(target->m);
    // A target whose loop has ended would not serve the send, so it is refused at once instead of
    // leaving the caller to wait.
    if (target->dead || target->loopEnded) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    if ((flags & SMTO_ABORTIFHUNG) && !target->waiting &&
        Clock::now() - target->lastActivity > std::chrono::seconds(5)) {
      SetLastError(ERROR_TIMEOUT);
      return false;
    }
    target->sent.push_back(rec);
    ++target->generation;
  }
  target->Wake();
  const bool bounded = timeoutMs != 0xFFFFFFFFu;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock<std::mutex> lock(me->m);
  for (;;) {
    if (rec->state == SentRecord::State::Done) {
      if (result) *result = rec->result;
      return true;
    }
    if (rec->state == SentRecord::State::Cancelled) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    // While waiting, this thread serves sends made to it. If A sends to B and B's handler sends
    // back to A, both would otherwise wait for each other. SMTO_BLOCK turns this off.
    if (!(flags & SMTO_BLOCK) && !me->sent.empty()) {
      // ServeSentMessages locks this same mutex and runs window procedures, so the lock is given
      // up around it and the state is checked afresh afterwards.
      lock.unlock();
      ServeSentMessages();
      lock.lock();
      continue;
    }
    const std::uint64_t gen = me->generation;
    auto ready = [&] {
      return rec->state == SentRecord::State::Done || rec->state == SentRecord::State::Cancelled ||
             (!(flags & SMTO_BLOCK) && me->generation != gen && !me->sent.empty());
    };
    if (!bounded) {
      me->cv.wait(lock, ready);
    } else if (!me->cv.wait_until(lock, deadline, ready)) {
      // Tells the target that nobody waits any more: a record not yet started is skipped, and one
      // already running finishes with its result discarded.
      rec->state = SentRecord::State::Abandoned;
      SetLastError(ERROR_TIMEOUT);
      return false;
    }
  }
}

bool RunOnOwnerThread(HWND hwnd, std::function<LRESULT()> call, UINT flags, UINT timeoutMs, LRESULT* result) {
  auto obj = Lookup(hwnd);
  if (!obj || !obj->queue) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  // On the window's own thread the call runs directly. Queued, it would wait for a thread that is
  // itself waiting.
  if (obj->queue == CurrentQueueIfAny()) {
    LRESULT r = call();
    if (result) *result = r;
    return true;
  }
  auto rec = std::make_shared<SentRecord>();
  rec->hwnd = hwnd;
  // After a timeout a call that had already started still runs to its end on the other thread, so
  // what it captures must outlive this function's return.
  rec->call = std::move(call);
  return SendAcross(obj->queue, rec, flags, timeoutMs, result);
}

LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc = nullptr;
  {
    // The procedure's address is copied under the table's lock and called without it, so the
    // procedure may create, find or destroy windows.
    std::lock_guard<std::mutex> lock(TableMutex());
    auto obj = LookupLocked(hwnd);
    if (!obj) return 0;
    proc = obj->proc;
  }
  return proc ? proc(hwnd, msg, wParam, lParam) : DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT SendOnOwnThread(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return CallProc(hwnd, msg, wParam, lParam); }

void PostInput(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, std::shared_ptr<InputExtra> extra) {
  auto obj = Lookup(hwnd);
  // Input for a window that is gone, or that has no queue here, is dropped silently.
  if (!obj || !obj->queue) return;
  PostedMsg pm;
  pm.msg.hwnd = hwnd;
  pm.msg.message = msg;
  pm.msg.wParam = wParam;
  pm.msg.lParam = lParam;
  StampMsg(pm.msg);
  pm.extra = std::move(extra);
  PostToQueue(obj->queue, std::move(pm));
}

}  // namespace plat::detail

using namespace plat::detail;

DWORD GetCurrentThreadId() { return CurrentTid(); }
DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }
DWORD GetTickCount() { return TickMs(); }
DWORD GetMessageTime() {
  auto q = CurrentQueueIfAny();
  return q ? q->lastMessageTime : 0;
}
DWORD GetMessagePos() {
  auto q = CurrentQueueIfAny();
  const POINT p = q ? q->lastMessagePos : POINT{0, 0};
  // The y value goes into the high word and x into the low, each as 16 bits. (-5, 10) packs to
  // 0x000AFFFB, so the words must be read back as signed.
  return (static_cast<DWORD>(static_cast<WORD>(p.y)) << 16) | static_cast<WORD>(p.x);
}
namespace plat::detail {
void NoteMessagePos(POINT screen) {
  if (auto q = CurrentQueueIfAny()) q->lastMessagePos = screen;
}
}  // namespace plat::detail

static BOOL PostImpl(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, plat::MessageDeleter deleter) {
  // A failed post releases its payload here, so the caller must not free it again. The error is
  // set after the deleter has run, which could otherwise overwrite it.
  auto fail = [&](DWORD err) {
    if (deleter) deleter(msg, wParam, lParam);
    SetLastError(err);
    return FALSE;
  };
  std::shared_ptr<ThreadQueue> q;
  if (!hwnd) {
    // Without a window the message goes to the calling thread's own queue, which is created if
    // needed.
    q = CurrentQueue();
  } else {
    auto obj = Lookup(hwnd);
    if (!obj) return fail(ERROR_INVALID_WINDOW_HANDLE);
    if (!obj->queue || obj->destroying) return fail(obj->queue ? ERROR_INVALID_WINDOW_HANDLE : ERROR_ACCESS_DENIED);
    q = obj->queue;
  }
  PostedMsg pm;
  pm.msg.hwnd = hwnd;
  pm.msg.message = msg;
  pm.msg.wParam = wParam;
  pm.msg.lParam = lParam;
  StampMsg(pm.msg);
  pm.deleter = deleter;
  if (!PostToQueue(q, std::move(pm))) return fail(ERROR_INVALID_WINDOW_HANDLE);
  // The window may have been destroyed between the look-up and the post: its purge ran
  // before our message arrived, so drop it here.
  if (hwnd && !IsWindow(hwnd)) {
    // The purge runs the deleter if the message is still queued, so this path returns without
    // `fail`, which would release the payload a second time.
    PurgeWindowMessages(q, hwnd);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == HWND_BROADCAST) return FALSE;
  return PostImpl(hwnd, msg, wParam, lParam, nullptr);
}

namespace plat {
BOOL PostMessageWithDeleter(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, MessageDeleter deleter) {
  if (hwnd == HWND_BROADCAST) {
    if (deleter) deleter(msg, wParam, lParam);
    return FALSE;
  }
  return PostImpl(hwnd, msg, wParam, lParam, deleter);
}

int ServeSentMessages() {
  auto q = CurrentQueueIfAny();
  if (!q) return 0;
  int served = 0;
  for (;;) {
    std::shared_ptr<SentRecord> rec;
    {
      std::lock_guard<std::mutex> lock(q->m);
      q->lastActivity = Clock::now();
      if (q->sent.empty()) break;
      rec = q->sent.front();
      // The record is taken off before it runs, so a nested call made by the handler serves the
      // next one and not this one again.
      q->sent.pop_front();
    }
    {
      std::lock_guard<std::mutex> lock(rec->sender->m);
      // A sender that timed out or was cancelled has changed the state, and its message is not
      // delivered.
      if (rec->state != SentRecord::State::Pending) continue;
      rec->state = SentRecord::State::Running;
    }
    LRESULT r = 0;
    // A depth and not a flag, because a handler can serve further sends while it waits for one of
    // its own.
    ++q->inSendDepth;
    if (rec->call) {
      r = rec->call();
    } else {
      auto obj = Lookup(rec->hwnd);
      // If the window is gone or belongs to another thread by now, the procedure is not called and
      // the sender gets 0.
      if (obj && obj->queue == q) {
        LPARAM lp = rec->hasCopy ? reinterpret_cast<LPARAM>(&rec->copy) : rec->lParam;
        r = CallProc(rec->hwnd, rec->msg, rec->wParam, lp);
      }
    }
    --q->inSendDepth;
    {
      std::lock_guard<std::mutex> lock(rec->sender->m);
      // The sender may have given up while the handler ran; its Abandoned state is then kept and
      // the result dropped.
      if (rec->state == SentRecord::State::Running) {
        rec->state = SentRecord::State::Done;
        rec->result = r;
      }
    }
    rec->sender->cv.notify_all();
    ++served;
  }
  return served;
}

bool WaitServingSentMessages(const std::function<bool()>& done, unsigned timeoutMs, unsigned pollMs) {
  auto q = CurrentQueue();
  const bool bounded = timeoutMs != 0xFFFFFFFFu;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  if (pollMs == 0) pollMs = 1;
  for (;;) {
    ServeSentMessages();
    // Asked before the time limit is looked at, so a timeout of 0 still gives one try. With a
    // timeout of 100 and a poll of 30, the condition is checked at about 0, 30, 60, 90 and 100 ms.
    if (done()) return true;
    auto until = Clock::now() + std::chrono::milliseconds(pollMs);
    if (bounded) {
      if (Clock::now() >= deadline) return false;
      until = std::min(until, deadline);
    }
    std::unique_lock<std::mutex> lock(q->m);
    q->cv.wait_until(lock, until, [&] { return !q->sent.empty(); });
  }
}
}  // namespace plat

BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The target thread must already have a queue. None is made for it here, so posting to a thread
  // that has not used the message functions yet fails.
  auto q = QueueForThread(threadId);
  if (!q) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  PostedMsg pm;
  pm.msg.message = msg;
  pm.msg.wParam = wParam;
  pm.msg.lParam = lParam;
  StampMsg(pm.msg);
  return PostToQueue(q, std::move(pm)) ? TRUE : FALSE;
}

static bool SendImpl(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs, LRESULT* result) {
  auto obj = Lookup(hwnd);
  if (!obj) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  if (obj->remote) return plat::ipc::RemoteSend(*obj->remote, msg, wParam, lParam, flags, timeoutMs, result);
  // A send to a window of the same thread is a plain call of its procedure and does not pass
  // through the queue.
  if (obj->queue == CurrentQueueIfAny()) {
    LRESULT r = CallProc(hwnd, msg, wParam, lParam);
    if (result) *result = r;
    return true;
  }
  auto rec = std::make_shared<SentRecord>();
  rec->hwnd = hwnd;
  rec->msg = msg;
  rec->wParam = wParam;
  // Apart from WM_COPYDATA the parameter crosses as it is. A pointer in it has to stay valid until
  // the handler ends, which after a timeout can be later than this call's return.
  rec->lParam = lParam;
  if (msg == WM_COPYDATA && lParam) {
    // The receiver gets its own copy, as it would from another process, so a sender that
    // gives up on a timeout leaves nothing dangling.
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    rec->copyBytes.assign(static_cast<const unsigned char*>(cds->lpData),
                          static_cast<const unsigned char*>(cds->lpData) + (cds->lpData ? cds->cbData : 0));
    rec->copy.dwData = cds->dwData;
    // The size comes from the bytes copied and not from the sender's field: a null lpData with a
    // size of 8 arrives as size 0.
    rec->copy.cbData = static_cast<DWORD>(rec->copyBytes.size());
    rec->copy.lpData = rec->copyBytes.empty() ? nullptr : rec->copyBytes.data();
    rec->hasCopy = true;
  }
  return SendAcross(obj->queue, rec, flags, timeoutMs, result);
}

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT r = 0;
  if (hwnd == HWND_BROADCAST) return 0;
  return SendImpl(hwnd, msg, wParam, lParam, SMTO_NORMAL, 0xFFFFFFFFu, &r) ? r : 0;
}

LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                            DWORD_PTR* result) {
  LRESULT r = 0;
  // The return value tells whether the message was handled, and `result` what the handler
  // answered, so a handler's 0 can be told from a failure.
  if (!SendImpl(hwnd, msg, wParam, lParam, flags, timeoutMs, &r)) {
    if (result) *result = 0;
    return 0;
  }
  if (result) *result = static_cast<DWORD_PTR>(r);
  return 1;
}

BOOL SendNotifyMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto obj = Lookup(hwnd);
  if (!obj || !obj->queue) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (obj->queue == CurrentQueueIfAny()) {
    CallProc(hwnd, msg, wParam, lParam);
    return TRUE;
  }
  auto rec = std::make_shared<SentRecord>();
  rec->hwnd = hwnd;
  rec->msg = msg;
  rec->wParam = wParam;
  rec->lParam = lParam;
  // Nobody waits for this record, yet the sender must be set, because ServeSentMessages locks the
  // sender's mutex to change the state.
  rec->sender = CurrentQueue();
  {
    std::lock_guard<std::mutex> lock(obj->queue->m);
    if (obj->queue->dead) return FALSE;
    obj->queue->sent.push_back(rec);
    ++obj->queue->generation;
  }
  obj->queue->Wake();
  return TRUE;
}

BOOL InSendMessage() {
  auto q = CurrentQueueIfAny();
  return q && q->inSendDepth > 0;
}

void PostQuitMessage(int exitCode) {
  auto q = CurrentQueue();
  {
    std::lock_guard<std::mutex> lock(q->m);
    // Kept as a flag and not as a queued message, so posts still come first: with A posted, then
    // this call, then B posted, the loop gets A, B and then WM_QUIT. A second call before that
    // replaces the exit code.
    q->quitPending = true;
    q->quitCode = exitCode;
    ++q->generation;
  }
  q->Wake();
}

BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (hwnd && hwnd != reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1)) && !IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  auto q = CurrentQueue();
  {
    std::lock_guard<std::mutex> lock(q->m);
    // Entering a new loop lets the thread receive sends again after an earlier WM_QUIT had closed
    // it to them.
    q->loopEnded = false;
  }
  for (;;) {
    // Read before the retrieval, so that a message arriving between the retrieval and the wait is
    // noticed by WaitForWork.
    const std::uint64_t gen = Generation(q);
    const int r = TryRetrieve(q, msg, hwnd, filterMin, filterMax, PM_REMOVE);
    // Passes on 1 for a message and 0 for WM_QUIT; -1 from TryRetrieve means nothing yet, and it
    // is not confused with the -1 for errors above.
    if (r >= 0) return r;
    WaitForWork(q, gen);
  }
}

BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (!msg) return FALSE;
  auto q = CurrentQueue();
  int r = TryRetrieve(q, msg, hwnd, filterMin, filterMax, removeFlags);
  // Qt's events are not processed during a paint, where handling them could re-enter the window
  // being painted.
  if (r < 0 && ThreadHasQtLoop() && !CurrentPaint()) {
    // Let Qt turn pending window-system events into our input messages first.
    EnsurePump(q);
    // Marks this as our own wait, so the pump leaves the posts to the second TryRetrieve below
    // instead of dispatching them.
    q->waitLevels.push_back(CurrentLoopLevel());
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    q->waitLevels.pop_back();
    r = TryRetrieve(q, msg, hwnd, filterMin, filterMax, removeFlags);
  }
  return r >= 0 ? TRUE : FALSE;
}

BOOL WaitMessage() {
  auto q = CurrentQueue();
  const std::uint64_t gen = Generation(q);
  {
    std::lock_guard<std::mutex> lock(q->m);
    // Work already queued ends the call at once. The generation was read earlier, so a post that
    // slips in after this check still ends the wait.
    if (!q->posted.empty() || q->quitPending || !q->sent.empty()) return TRUE;
  }
  WaitForWork(q, gen);
  return TRUE;
}

DWORD GetQueueStatus(UINT flags) {
  auto q = CurrentQueueIfAny();
  if (!q) return 0;
  UINT kinds = 0;
  {
    std::lock_guard<std::mutex> lock(q->m);
    for (const auto& pm : q->posted) {
      const UINT m = pm.msg.message;
      if (m >= WM_KEYFIRST && m <= WM_KEYLAST)
        kinds |= QS_KEY;
      else if (m == WM_MOUSEMOVE)
        kinds |= QS_MOUSEMOVE;
      else if (m > WM_MOUSEMOVE && m <= WM_MOUSELAST)
        kinds |= QS_MOUSEBUTTON;
      else
        kinds |= QS_POSTMESSAGE;
    }
    if (!q->sent.empty()) kinds |= QS_SENDMESSAGE;
  }
  kinds &= flags;
  // The same bits go into both words: with just a key message queued and QS_KEY asked for, high
  // and low word both hold QS_KEY.
  return (static_cast<DWORD>(kinds) << 16) | kinds;
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg) return FALSE;
  const UINT m = msg->message;
  if (m != WM_KEYDOWN && m != WM_SYSKEYDOWN) return m == WM_KEYUP || m == WM_SYSKEYUP;
  auto q = CurrentQueueIfAny();
  // Characters come from the record of the key retrieved last. A MSG that was built by hand, or
  // one followed by another retrieval with an attachment, yields none.
  if (!q || !msg->lPrivate || msg->lPrivate != q->retrievedSerial || !q->retrieved.extra) return TRUE;
  const std::u32string text = q->retrieved.extra->text;
  if (text.empty()) return TRUE;
  const UINT charMsg = m == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  // The characters come next, before anything queued behind the key.
  for (auto it = text.rbegin(); it != text.rend(); ++it) {
    PostedMsg pm;
    pm.msg = *msg;
    pm.msg.message = charMsg;
    pm.msg.wParam = static_cast<WPARAM>(*it);
    pm.msg.lPrivate = 0;
    PostToQueue(q, std::move(pm), true);
  }
  return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  auto q = CurrentQueueIfAny();
  // Null for a message without an attachment or one that is no longer the latest retrieved; such a
  // message has no deleter to run from here.
  PostedMsg* rec = (q && msg->lPrivate && msg->lPrivate == q->retrievedSerial) ? &q->retrieved : nullptr;
  if (msg->message == WM_TIMER && msg->lParam) {
    // A timer with its own procedure bypasses the window procedure, if it still runs.
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    // A stale or hand-made message must not call an arbitrary address, so window, id and procedure
    // have to match a timer that is still set. The procedure is called after the lock is released,
    // so it may kill its own timer.
    bool live = false;
    if (q) {
      std::lock_guard<std::mutex> lock(q->m);
      for (auto& t : q->timers) {
        if (t.hwnd == msg->hwnd && t.id == msg->wParam && t.proc == proc) live = true;
      }
    }
    if (live) proc(msg->hwnd, WM_TIMER, msg->wParam, TickMs());
    return 0;
  }
  if (!msg->hwnd) {
    if (rec && rec->deleter) {
      // A thread message nobody handles is dropped: it goes to its deleter.
      auto d = rec->deleter;
      // Cleared before the call, so that dispatching the same MSG again cannot release the payload
      // twice.
      rec->deleter = nullptr;
      d(msg->message, msg->wParam, msg->lParam);
    }
    return 0;
  }
  auto obj = Lookup(msg->hwnd);
  // A message for a window that has gone, or that belongs to another thread, cannot be handled
  // here, so its payload is released.
  if (!obj || obj->queue != q) {
    if (rec && rec->deleter) {
      auto d = rec->deleter;
      rec->deleter = nullptr;
      d(msg->message, msg->wParam, msg->lParam);
    }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (rec) rec->deleter = nullptr;  // delivered: the handler owns the record now
  if (msg->message == WM_TIMER && msg->lPrivate && msg->lPrivate == q->timerSerial) {
    // A timer killed after its message was retrieved does not fire.
    bool live = false;
    {
      std::lock_guard<std::mutex> lock(q->m);
      for (auto& t : q->timers) {
        if (t.hwnd == msg->hwnd && t.id == msg->wParam) live = true;
      }
    }
    if (!live) return 0;
  }
  return CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL IsDialogMessageW(HWND dialog, MSG* msg) {
  (void)dialog;
  (void)msg;
  return FALSE;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  std::shared_ptr<ThreadQueue> q;
  if (hwnd) {
    auto obj = Lookup(hwnd);
    if (!obj || !obj->queue) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    // Timers can be set just on the window's own thread, which is also the thread whose pump
    // RearmPump touches below.
    if (obj->queue != CurrentQueueIfAny()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
    q = obj->queue;
  } else {
    q = CurrentQueue();
  }
  elapseMs = std::clamp<UINT>(elapseMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  UINT_PTR result;
  {
    std::lock_guard<std::mutex> lock(q->m);
    TimerEntry* found = nullptr;
    for (auto& t : q->timers) {
      // Setting a timer again with the same window and id changes the existing one and restarts
      // its time. Without a window, id 0 matches nothing, so it makes a new timer.
      if (t.hwnd == hwnd && t.id == id && (hwnd || id != 0)) found = &t;
    }
    if (!found) {
      // Shared by all threads, each of which holds a different queue lock here, hence atomic. A
      // new timer without a window gets its id from this counter and not the one asked for, so the
      // caller has to keep the returned value.
      static std::atomic<UINT_PTR> nextThreadTimer{0x7F00};
      q->timers.push_back(TimerEntry{});
      found = &q->timers.back();
      found->hwnd = hwnd;
      found->id = hwnd ? id : nextThreadTimer.fetch_add(1);
    }
    found->periodMs = elapseMs;
    found->proc = proc;
    found->due = Clock::now() + std::chrono::milliseconds(elapseMs);
    result = hwnd ? (id ? id : 1) : found->id;
    ++q->generation;
  }
  // Needed while a Qt loop that is not ours is running: without it the pump would not know of a
  // timer due sooner.
  RearmPump(q);
  return result;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  std::shared_ptr<ThreadQueue> q;
  if (hwnd) {
    auto obj = Lookup(hwnd);
    if (!obj || !obj->queue) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    q = obj->queue;
  } else {
    q = CurrentQueueIfAny();
    if (!q) return FALSE;
  }
  bool removed = false;
  {
    std::lock_guard<std::mutex> lock(q->m);
    // The pump is left armed. If it wakes for the killed timer, nothing is due and it is armed
    // anew for the next one. A WM_TIMER already retrieved is stopped in DispatchMessageW.
    auto it = std::remove_if(q->timers.begin(), q->timers.end(),
                             [&](const TimerEntry& t) { return t.hwnd == hwnd && t.id == id; });
    removed = it != q->timers.end();
    q->timers.erase(it, q->timers.end());
  }
  if (!removed) SetLastError(ERROR_INVALID_PARAMETER);
  return removed ? TRUE : FALSE;
}
