/*
 * Builds Win32-shaped waitable timers on a non-blocking timerfd, and registered waits that run a
 * callback on a thread of their own. An expiry goes from the kernel's count into `signalled`, and
 * from there to a caller in Wait or to a registration's Run loop. The timer's mutex `m` guards
 * that step together with `stopped` and `running`, so a cancel or an unregister sees a callback
 * either as not started or as counted. Callbacks run without the lock, which lets them set or
 * cancel their own timer.
 */
#include "platform/sys/waitable_timer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/win/last_error.h"

namespace {

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kFileTimeUnixEpoch = 116444736000000000LL;

struct WaitableTimerObject;

// The timer whose callback this thread is running (a cancel from it must not wait for itself).
thread_local const WaitableTimerObject* t_callbackTimer = nullptr;

struct WaitableTimerObject : HANDLE__ {
  int fd = -1;
  bool manualReset = false;
  std::mutex m;
  std::condition_variable idle;
  bool signalled = false;  // an expiry read from the timerfd and not yet consumed
  int running = 0;         // callbacks in progress

  ~WaitableTimerObject() override {
    if (fd >= 0) close(fd);
  }

  // Under m: moves any expiry the kernel counted into `signalled`.
  void AbsorbLocked() {
    // The fd is non-blocking, so the loop ends when read finds no expiry. Missed periods fold into
    // one signal: after three ticks n is 3 and `signalled` is simply true.
    std::uint64_t n = 0;
    while (read(fd, &n, sizeof n) == static_cast<ssize_t>(sizeof n))
      if (n) signalled = true;
  }

  // Under m: takes the signalled state (auto-reset timers become unsignalled).
  bool ConsumeLocked() {
    AbsorbLocked();
    if (!signalled) return false;
    // A manual-reset timer keeps the flag, so further waits succeed until SetWaitableTimer or
    // CancelWaitableTimer clears it.
    if (!manualReset) signalled = false;
    return true;
  }

  // Polls without the lock, then tries to consume under it; the loop is needed because another
  // waiter may take the expiry in between. The time left is counted from the start on each pass:
  // with a timeout of 100 ms and 30 ms spent, poll gets 70. A timeout of 0 still tests the state
  // once.
  DWORD Wait(DWORD timeoutMs) override {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(m);
        if (ConsumeLocked()) return WAIT_OBJECT_0;
      }
      int waitMs = -1;
      if (timeoutMs != INFINITE) {
        const auto spent =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        if (spent >= static_cast<long long>(timeoutMs)) return WAIT_TIMEOUT;
        waitMs = static_cast<int>(timeoutMs - spent);
      }
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, waitMs) < 0 && errno != EINTR) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
      }
    }
  }
};

struct WaitRegistration : HANDLE__ {
  // Keeps the fd and the mutex alive even when the timer's handle is closed before this wait ends.
  std::shared_ptr<WaitableTimerObject> timer;
  WAITORTIMERCALLBACK callback = nullptr;
  void* context = nullptr;
  ULONG timeoutMs = INFINITE;
  bool once = false;
  int stopFd = -1;
  bool stopped = false;     // under timer->m: no callback starts any more
  bool inCallback = false;  // under timer->m
  std::thread thread;

  ~WaitRegistration() override {
    // Destroying a joinable std::thread terminates the process, and the last reference may be
    // dropped on that very thread, which cannot join itself.
    if (thread.joinable()) thread.detach();
    if (stopFd >= 0) close(stopFd);
  }

  // Runs one callback unless the wait was stopped meanwhile; false when it was.
  bool RunCallback(std::unique_lock<std::mutex>& lock, BOOLEAN timedOut) {
    if (stopped) return false;
    inCallback = true;
    // Counted before the lock is released, so a cancel that locks next finds this callback and
    // waits for it.
    ++timer->running;
    lock.unlock();
    t_callbackTimer = timer.get();
    callback(context, timedOut);
    t_callbackTimer = nullptr;
    lock.lock();
    inCallback = false;
    --timer->running;
    timer->idle.notify_all();
    // A timeout uses up the single execution just as an expiry does.
    if (once) stopped = true;
    // An unregister may have set `stopped` during the callback; false then ends Run.
    return !stopped;
  }

  void Run() {
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(timer->m);
        if (stopped) return;
        if (timer->ConsumeLocked()) {
          if (!RunCallback(lock, FALSE)) return;
          continue;
        }
      }
      pollfd p[2] = {{timer->fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
      // poll takes a signed int and waits for ever on a negative one, hence the cap.
      const int waitMs = timeoutMs == INFINITE ? -1 : static_cast<int>(std::min<ULONG>(timeoutMs, 0x7FFFFFFF));
      const int r = poll(p, 2, waitMs);
      if (r < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Nothing reads stopFd, so a single write keeps it readable and ends the loop even if it
      // came before this poll. It is tested ahead of the timeout, so a stop wins.
      if (p[1].revents) return;
      if (r == 0) {
        std::unique_lock<std::mutex> lock(timer->m);
        if (!RunCallback(lock, TRUE)) return;
      }
    }
  }
};

std::shared_ptr<WaitableTimerObject> LookupTimer(HANDLE h) {
  auto t = plat::LookupHandleAs<WaitableTimerObject>(h);
  if (!t) SetLastError(ERROR_INVALID_HANDLE);
  return t;
}

}  // namespace

HANDLE CreateWaitableTimerExW(SECURITY_ATTRIBUTES*, const wchar_t* name, DWORD flags, DWORD) {
  if (name && *name) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  if (flags & ~(CREATE_WAITABLE_TIMER_MANUAL_RESET | CREATE_WAITABLE_TIMER_HIGH_RESOLUTION)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto timer = std::make_unique<WaitableTimerObject>();
  timer->fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (timer->fd < 0) {
    SetLastError(errno == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  timer->manualReset = (flags & CREATE_WAITABLE_TIMER_MANUAL_RESET) != 0;
  return plat::RegisterHandle(std::move(timer));
}

// Turns either kind of due time into a delay on the monotonic clock. A due time of -10000000 gives
// ns = 1000000000, so it_value is 1 s and 0 ns. An absolute time is compared with the real-time
// clock once, here, so later clock changes do not move the expiry.
BOOL SetWaitableTimer(HANDLE h, const LARGE_INTEGER* dueTime, LONG periodMs, PTIMERAPCROUTINE completion, void*,
                      BOOL) {
  if (!dueTime || periodMs < 0 || completion) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto t = LookupTimer(h);
  if (!t) return FALSE;
  std::int64_t relative100ns = 0;
  if (dueTime->QuadPart < 0) {
    relative100ns = -dueTime->QuadPart;
  } else {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t nowFileTime =
        kFileTimeUnixEpoch + static_cast<std::int64_t>(now.tv_sec) * 10000000 + now.tv_nsec / 100;
    relative100ns = dueTime->QuadPart > nowFileTime ? dueTime->QuadPart - nowFileTime : 0;
  }
  itimerspec spec{};
  // A zero value would disarm the timer: a due time already passed fires at once.
  const std::int64_t ns = relative100ns > 0 ? relative100ns * 100 : 1;
  spec.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
  spec.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
  // A period of 1500 ms becomes 1 s and 500000000 ns; 0 leaves the interval zero, which means a
  // single expiry.
  spec.it_interval.tv_sec = periodMs / 1000;
  spec.it_interval.tv_nsec = static_cast<long>(periodMs % 1000) * 1000000L;
  std::lock_guard<std::mutex> lock(t->m);
  // Setting the timer resets the kernel's expiry count, and the state with it.
  t->signalled = false;
  if (timerfd_settime(t->fd, 0, &spec, nullptr) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

BOOL CancelWaitableTimer(HANDLE h) {
  auto t = LookupTimer(h);
  if (!t) return FALSE;
  // Held across the disarm and the clearing, so no wait thread can absorb an expiry between them.
  std::unique_lock<std::mutex> lock(t->m);
  itimerspec off{};
  timerfd_settime(t->fd, 0, &off, nullptr);
  t->signalled = false;
  // An expiry already taken by a wait thread has its callback running: let it finish,
  // so that nothing of this timer runs once the cancel has returned.
  if (t_callbackTimer != t.get()) t->idle.wait(lock, [&] { return t->running == 0; });
  return TRUE;
}

BOOL RegisterWaitForSingleObject(HANDLE* newWaitObject, HANDLE object, WAITORTIMERCALLBACK callback, void* context,
                                 ULONG timeoutMs, ULONG flags) {
  if (!newWaitObject || !callback) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *newWaitObject = nullptr;
  auto timer = plat::LookupHandleAs<WaitableTimerObject>(object);
  if (!timer) {
    // Only timers are waited on by a registration in this layer.
    SetLastError(plat::LookupHandle(object) ? ERROR_NOT_SUPPORTED : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto reg = std::make_unique<WaitRegistration>();
  reg->timer = timer;
  reg->callback = callback;
  reg->context = context;
  reg->timeoutMs = timeoutMs;
  reg->once = (flags & WT_EXECUTEONLYONCE) != 0;
  reg->stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (reg->stopFd < 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  HANDLE h = plat::RegisterHandle(std::move(reg));
  auto shared = plat::LookupHandleAs<WaitRegistration>(h);
  try {
    // The lambda holds its own reference, so the registration outlives its handle until Run
    // returns.
    shared->thread = std::thread([shared] { shared->Run(); });
  } catch (...) {
    CloseHandle(h);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  *newWaitObject = h;
  return TRUE;
}

BOOL UnregisterWaitEx(HANDLE waitHandle, HANDLE completionEvent) {
  auto reg = plat::LookupHandleAs<WaitRegistration>(waitHandle);
  if (!reg) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (completionEvent && completionEvent != INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  // Only one unregister owns the registration.
  if (!CloseHandle(waitHandle)) return FALSE;
  bool running = false;
  {
    std::lock_guard<std::mutex> lock(reg->timer->m);
    // Set under the timer's mutex: a callback is either in progress, and seen in `inCallback`, or
    // does not start any more.
    reg->stopped = true;
    running = reg->inCallback;
  }
  const std::uint64_t one = 1;
  (void)!write(reg->stopFd, &one, sizeof one);
  // On the wait's own thread a join would wait for itself. Run ends once the callback returns, as
  // RunCallback then finds `stopped` set.
  if (reg->thread.get_id() == std::this_thread::get_id()) {
    reg->thread.detach();
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
  }
  if (completionEvent == INVALID_HANDLE_VALUE) {
    if (reg->thread.joinable()) reg->thread.join();
    return TRUE;
  }
  if (reg->thread.joinable()) reg->thread.detach();
  if (running) {
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
  }
  return TRUE;
}
