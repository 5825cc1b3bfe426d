// The replies to the viewer: PEPE records sent as WM_COPYDATA to its reply window. Ordinary
// replies only enter a queue whose one detached thread sends them in order, so a busy or hung
// viewer never holds the editor's window; an ERROR reply drains the queue and goes directly.
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <new>
#include <sstream>
#include <thread>

#include "editor/base/editor_log.h"
#include "editor/session/session_link.h"
#include "platform/text/text.h"
#include "platform/win/last_error.h"
#include "platform/window/messages.h"

namespace {

constexpr std::uint32_t kReplyMagic = 0x50455045;  // "PEPE"
// Bytes before the text in a record. The last field ends at 64; bytes 64 to 71 stay zero.
constexpr std::size_t kRecordHead = 72;

const wchar_t* KindName(ReplyKind kind) {
  switch (kind) {
    case ReplyKind::Opened: return L"OPENED";
    case ReplyKind::Saved: return L"SAVED";
    case ReplyKind::Closed: return L"CLOSED";
    case ReplyKind::Error: return L"ERROR";
  }
  return L"?";
}

// Milliseconds since this process started (its start time in /proc/self/stat, counted from the
// boot like CLOCK_BOOTTIME); 0 when unknown, 0xFFFFFFFF when too large.
std::uint32_t ProcessMilliseconds() {
  static const long long startTicks = [] {
    std::ifstream in("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The process name stands in parentheses and may itself hold spaces or ')', so counting starts
    // behind the last one.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return -1LL;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    // Fields after the name: state is field 3; starttime is field 22.
    for (int i = 3; i < 22 && rest >> field;) ++i;
    long long ticks = -1;
    return (rest >> ticks) ? ticks : -1LL;
  }();
  if (startTicks < 0) return 0;
  timespec now{};
  if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) return 0;
  const long hz = sysconf(_SC_CLK_TCK);
  if (hz <= 0) return 0;
  // With 100 ticks a second, a start at tick 5000 is 50000 ms; at 62.5 s after boot the answer is
  // 12500.
  const long long ms = now.tv_sec * 1000LL + now.tv_nsec / 1000000 - startTicks * 1000LL / hz;
  if (ms <= 0) return 0;
  return ms > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<std::uint32_t>(ms);
}

std::uint32_t U32At(const std::vector<std::uint8_t>& r, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, r.data() + at, 4);
  return v;
}

// A window handle can be given out again after its owner has gone, so the owner's process id is
// compared too. A replyPid of 0 leaves only the window's existence to go by.
bool WindowStillTheViewers(const SessionLink& link) {
  const HWND target = ViewerWindow(link);
  if (!target || !IsWindow(target)) return false;
  if (link.replyPid == 0) return true;
  DWORD pid = 0;
  GetWindowThreadProcessId(target, &pid);
  return pid == link.replyPid;
}

// One WM_COPYDATA attempt; the viewer's result in *result, the error on failure.
bool Attempt(const PendingReply& r, UINT timeoutMs, DWORD_PTR* result, DWORD* error) {
  COPYDATASTRUCT cds{};
  cds.dwData = kReplyMagic;
  cds.cbData = static_cast<DWORD>(r.record.size());
  cds.lpData = const_cast<std::uint8_t*>(r.record.data());
  // Cleared so that a failure without a code reads as 0 and not as some older error; SendWithRetry
  // treats 0 like a timeout.
  SetLastError(0);
  const HWND target = ViewerWindow(r.link);
  if (SendMessageTimeoutW(target, WM_COPYDATA, reinterpret_cast<WPARAM>(r.sender), reinterpret_cast<LPARAM>(&cds),
                          SMTO_ABORTIFHUNG, timeoutMs, result))
    return true;
  *error = GetLastError();
  return false;
}

// The numbers are read back from the record by offset, so these offsets must move together with
// the layout in BuildReplyRecord.
void LogDelivered(const PendingReply& r, DWORD_PTR result, int attempts) {
  wchar_t retry[32] = L"";
  if (attempts > 1) std::swprintf(retry, 32, L" (재시도 %d회)", attempts - 1);
  editorlog::Log(L"[Host] PEP 회신 %s(%u) %ux%u 저장=%u ms=%u 오류=%u 결과=%llu %s%s", KindName(r.kind),
                 static_cast<unsigned>(r.kind), U32At(r.record, 32), U32At(r.record, 36), U32At(r.record, 40),
                 U32At(r.record, 44), U32At(r.record, 48), static_cast<unsigned long long>(result), r.text.c_str(), retry);
}

void LogLost(const PendingReply& r, const wchar_t* reason, int attempts, DWORD error) {
  editorlog::Log(L"[Host] PEP 회신 유실 %s 저장=%u — %s (시도 %d회, err=%lu) %s", KindName(r.kind), r.saves, reason, attempts,
                 static_cast<unsigned long>(error), r.text.c_str());
}

// The queue's shared state: the list, busy, and the events idle, wake and abort.
struct QueueState {
  std::mutex lock;
  std::condition_variable changed;
  std::deque<PendingReply> items;
  bool busy = false;
  // Set by the sender when it finds the list empty, cleared by Enqueue. It stays false during a
  // send, so idle means that no reply is queued or under way.
  bool idle = true;
  bool wake = false;
  bool abort = false;
};

// Set once, under g_createLock, and not freed afterwards, as the detached thread goes on using it.
QueueState* g_state = nullptr;
ReplyQueue g_queue;
std::mutex g_createLock;

// Waits for the abort event at most ms; true when it was set (and takes it, auto-reset).
bool WaitAbort(QueueState& q, int ms) {
  std::unique_lock<std::mutex> l(q.lock);
  const bool set = q.changed.wait_for(l, std::chrono::milliseconds(ms), [&] { return q.abort; });
  if (set) q.abort = false;
  return set;
}

// There is no cap on attempts while the viewer only times out. The loop ends with delivery, with
// the window gone, with five other errors in a row, or with an abort. Pauses run 250, 500 and then
// 1000 ms.
void SendWithRetry(QueueState& q, const PendingReply& r) {
  int backoff = 250, attempts = 0, errors = 0;
  DWORD error = 0;
  for (;;) {
    ++attempts;
    DWORD_PTR result = 0;
    if (Attempt(r, 3000, &result, &error)) {
      LogDelivered(r, result, attempts);
      return;
    }
    if (!WindowStillTheViewers(r.link)) {
      LogLost(r, L"회신 창이 사라졌다 (펠라보 종료)", attempts, error);
      return;
    }
    if (error == ERROR_TIMEOUT || error == 0) {
      errors = 0;
    } else if (++errors >= 5) {
      LogLost(r, L"시간 초과가 아닌 오류가 거듭됐다", attempts, error);
      return;
    }
    if (attempts == 1 || attempts % 10 == 0)
      editorlog::Log(L"[Host] PEP 회신 %s 시간 초과 %lu ms — 다시 보낸다 (%d회, err=%lu)", KindName(r.kind), 3000ul,
                     attempts, static_cast<unsigned long>(error));
    // The abort is taken here, between attempts; one already running first uses up to its 3000 ms.
    if (WaitAbort(q, backoff)) {
      LogLost(r, L"큐 비우기 상한 (펠라보 무응답)", attempts, error);
      return;
    }
    backoff = backoff < 500 ? backoff * 2 : 1000;
  }
}

void SenderThread(QueueState* q) {
  for (;;) {
    std::unique_lock<std::mutex> l(q->lock);
    if (!q->items.empty()) {
      PendingReply item = std::move(q->items.front());
      q->items.pop_front();
      q->busy = true;
      l.unlock();
      // An exception that left the thread function would end the process, so it costs this one
      // reply instead.
      try {
        SendWithRetry(*q, item);
      } catch (...) {
        LogLost(item, L"회신 스레드 예외", 0, 0);
      }
      continue;
    }
    q->busy = false;
    q->idle = true;
    q->changed.notify_all();
    // wake stays set when a reply came in during a send, so no wake-up is lost; at worst the loop
    // makes one spare round.
    q->changed.wait(l, [&] { return q->wake; });
    q->wake = false;
  }
}

// Waits up to 50 ms for the queue to be idle while messages sent to this thread are delivered.
bool WaitPumpingSent(QueueState& q) {
  {
    std::unique_lock<std::mutex> l(q.lock);
    if (q.changed.wait_for(l, std::chrono::milliseconds(50), [&] { return q.idle; })) return true;
  }
  MSG msg;
  // PeekMessageW delivers messages other threads have sent to this one and, with PM_NOREMOVE,
  // leaves posted ones in the queue. Without it a viewer that is itself waiting on a message to
  // this thread could not answer. The lock is released before, because a window procedure run here
  // may queue a reply.
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  std::lock_guard<std::mutex> l(q.lock);
  return q.idle;
}

}  // namespace

std::vector<std::uint8_t> BuildReplyRecord(const std::uint8_t id[16], ReplyKind kind, std::uint32_t flag,
                                           std::uint32_t width, std::uint32_t height, std::uint32_t saves,
                                           std::uint32_t error, HWND editorWindow, const std::wstring& text) {
  const std::u16string units = plat::WideToUtf16(text);
  // Head, text and a zero unit: "a.png" gives 72 + 10 + 2 = 84 bytes. The count at 52 leaves the
  // zero out. id must point to 16 bytes.
  std::vector<std::uint8_t> r(kRecordHead + 2 * units.size() + 2, 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(r.data() + at, &v, 4); };
  put32(0, kReplyMagic);
  put32(4, 1);
  std::memcpy(r.data() + 8, id, 16);
  put32(24, static_cast<std::uint32_t>(kind));
  put32(28, flag);
  put32(32, width);
  put32(36, height);
  put32(40, saves);
  put32(44, ProcessMilliseconds());
  put32(48, error);
  put32(52, static_cast<std::uint32_t>(units.size()));
  const std::uint64_t window = reinterpret_cast<std::uintptr_t>(editorWindow);
  std::memcpy(r.data() + 56, &window, 8);
  if (!units.empty()) std::memcpy(r.data() + kRecordHead, units.data(), 2 * units.size());
  return r;
}

// Runs on the caller's own thread, so it gives up early: a second attempt follows only a timeout
// with the viewer's window still there. That bounds the wait to about 6 s for Closed and 1 s for
// other kinds.
bool PendingReply::SendNow() const {
  const UINT timeout = kind == ReplyKind::Closed ? 3000 : 500;
  DWORD_PTR result = 0;
  DWORD error = 0;
  for (int attempt = 1; attempt <= 2; ++attempt) {
    if (Attempt(*this, timeout, &result, &error)) {
      LogDelivered(*this, result, attempt);
      return true;
    }
    if (attempt == 1 && error == ERROR_TIMEOUT && WindowStillTheViewers(link)) {
      editorlog::Log(L"[Host] PEP 회신 %s 시간 초과 %lu ms — 다시 보낸다", KindName(kind), static_cast<unsigned long>(timeout));
      continue;
    }
    break;
  }
  editorlog::Log(L"[Host] PEP 회신 실패 %s → 0x%llX err=%lu", KindName(kind), static_cast<unsigned long long>(link.replyWindow),
                 static_cast<unsigned long>(error));
  return false;
}

ReplyQueue* ReplyQueue::Existing() {
  std::lock_guard<std::mutex> l(g_createLock);
  return g_state ? &g_queue : nullptr;
}

// Null when memory or a thread cannot be had; g_state then stays null, the next call tries again
// and Reply sends directly.
ReplyQueue* ReplyQueue::Instance() {
  std::lock_guard<std::mutex> l(g_createLock);
  if (g_state) return &g_queue;
  auto* state = new (std::nothrow) QueueState;
  if (!state) return nullptr;
  try {
    std::thread(SenderThread, state).detach();
  } catch (const std::system_error& e) {
    editorlog::Log(L"[Host] PEP 회신 스레드 생성 실패 errno=%d — 동기 전송으로", e.code().value());
    delete state;
    return nullptr;
  }
  g_state = state;
  return &g_queue;
}

bool ReplyQueue::Enqueue(const PendingReply& reply) {
  QueueState* q = g_state;
  if (!q) return false;
  try {
    std::lock_guard<std::mutex> l(q->lock);
    q->items.push_back(reply);
    q->idle = false;
    q->wake = true;
  } catch (const std::bad_alloc&) {
    return false;
  }
  q->changed.notify_all();
  return true;
}

// False means the limit passed. Without dropPending the sender simply carries on; with it the
// waiting replies are discarded and logged, and the one in flight is told to stop.
bool ReplyQueue::Drain(std::uint32_t limitMs, bool dropPending) {
  QueueState* q = g_state;
  if (!q) return true;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (std::chrono::steady_clock::now() < until)
    if (WaitPumpingSent(*q)) return true;
  if (dropPending) {
    std::deque<PendingReply> dropped;
    bool inFlight = false;
    {
      std::lock_guard<std::mutex> l(q->lock);
      dropped.swap(q->items);
      inFlight = q->busy;
    }
    for (const PendingReply& r : dropped) LogLost(r, L"큐 비우기 상한 — 큐에서 버림", 0, 0);
    if (inFlight) {
      {
        std::lock_guard<std::mutex> l(q->lock);
        q->abort = true;
      }
      q->changed.notify_all();
      // Longer than the 3000 ms one attempt may take, so that the sender gets to see the abort.
      const auto abortUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(3500);
      while (std::chrono::steady_clock::now() < abortUntil)
        if (WaitPumpingSent(*q)) break;
      std::lock_guard<std::mutex> l(q->lock);
      // An abort nobody took would otherwise cut short the next reply's first pause.
      q->abort = false;
    }
    editorlog::Log(L"[Host] PEP 회신 큐 비우기 포기 — 펠라보가 %lu ms 동안 응답하지 않았다 (큐에서 버린 회신 %zu건, 진행 중 %d)",
                   static_cast<unsigned long>(limitMs), dropped.size(), inFlight ? 1 : 0);
    return false;
  }
  std::size_t left = 0;
  {
    std::lock_guard<std::mutex> l(q->lock);
    left = q->items.size() + (q->busy ? 1 : 0);
  }
  editorlog::Log(L"[Host] PEP 회신 큐 비우기 대기 상한 %lu ms — 남은 회신 %zu건은 계속 보낸다", static_cast<unsigned long>(limitMs),
                 left);
  return false;
}

bool SessionLink::Reply(HWND sender, ReplyKind kind, std::uint32_t flag, std::uint32_t width, std::uint32_t height,
                        std::uint32_t saves, std::uint32_t error, HWND editorWindow, const std::wstring& text) const {
  if (replyWindow == 0) return false;
  // Counted in UTF-16 units, as the record carries them; 32767 is the most that passes.
  if (plat::WideToUtf16(text).size() >= 32768) {
    editorlog::Log(L"[Host] PEP 회신 %s 생략 — 경로가 너무 길다 (%zu자)", KindName(kind), text.size());
    return false;
  }
  PendingReply r;
  try {
    r.link = *this;
    r.sender = sender;
    r.kind = kind;
    r.saves = saves;
    r.text = text;
    r.record = BuildReplyRecord(id, kind, flag, width, height, saves, error, editorWindow, text);
  } catch (const std::bad_alloc&) {
    editorlog::Log(L"[Host] PEP 회신 %s 생략 — 메모리 부족", KindName(kind));
    return false;
  }
  if (kind == ReplyKind::Error) {
    // The queue is emptied first, so that earlier replies do not reach the viewer after the error.
    if (ReplyQueue* q = ReplyQueue::Existing()) q->Drain(3000, true);
    return r.SendNow();
  }
  // True from the queue means accepted, not delivered. When the queue cannot take the reply, it
  // goes out on this thread.
  if (ReplyQueue* q = ReplyQueue::Instance())
    if (q->Enqueue(r)) return true;
  return r.SendNow();
}
