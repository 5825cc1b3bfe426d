// The per-user local socket behind cross-process FindWindowW and WM_COPYDATA.
//
// Wire format (little-endian, one request per connection):
//   request  = magic "PWQ1", op, remote window id, sender handle, dwData, size, flags,
//              timeout ms, then `size` bytes (the record, or the window name for a hello)
//   response = magic "PWR1", status, result, peer pid, window id
#include "platform/ipc/copydata.h"
#include "platform/ipc/session_wire.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/folders/folders.h"
#include "platform/log/layer_log.h"
#include "platform/sys/process.h"
#include "platform/text/text.h"
#include "platform/win/last_error.h"
#include "platform/window/window_core.h"

namespace plat::ipc {
namespace {

using plat::detail::LayerLog;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kRequestMagic = 0x31515750;   // "PWQ1"
constexpr std::uint32_t kResponseMagic = 0x31525750;  // "PWR1"
// Checked before the name buffer is allocated, so a peer's size field cannot demand more than
// this.
constexpr std::uint32_t kMaxNameBytes = 4096;
constexpr int kMaxHandlers = 8;

// These values travel in Response.status and ErrorFor translates them on the sending side, so both
// processes must agree on the numbers.
enum Status : std::uint32_t {
  kOk = 0,
  kRefused = 1,
  kNoWindow = 2,
  kTooLarge = 3,
  kBadRequest = 4,
  kHung = 5,
  kBusy = 6,
  kFailed = 7,
};

#pragma pack(push, 1)
// Sent as raw memory, so field order and packing are the wire format: 2 * 4 + 3 * 8 + 4 * 4 = 48
// bytes. A changed field breaks the exchange with a process still running the former layout.
struct Request {
  std::uint32_t magic;
  std::uint32_t op;
  std::uint64_t windowId;
  std::uint64_t sender;
  std::uint64_t dwData;
  std::uint32_t size;
  std::uint32_t flags;
  std::uint32_t timeoutMs;
  std::uint32_t reserved;
};
// 32 bytes on the wire, under the same rule as Request.
struct Response {
  std::uint32_t magic;
  std::uint32_t status;
  std::int64_t result;
  std::uint32_t pid;
  std::uint32_t reserved;
  std::uint64_t windowId;
};
#pragma pack(pop)

// Gives the key for the published set, the class map and the socket name, which makes class names
// match without regard to case.
std::string LowerUtf8(const std::wstring& s) {
  std::wstring l = s;
  for (auto& c : l) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return plat::WideToUtf8(l);
}

// The kernel fills in these credentials, so they do not rest on anything the peer writes into its
// request.
bool PeerCred(int fd, ucred& cred) {
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred;
}

enum class Transfer { Receive, Send };

// How a transfer waits: up to its deadline when bounded, and serving this thread's sent
// messages meanwhile when `serve`.
struct TransferWait {
  // Ignored when bounded is false.
  Clock::time_point deadline;
  bool bounded = true;
  bool serve = false;
};

// Reads or writes exactly n bytes before the deadline.
bool IoAll(int fd, void* data, size_t n, Transfer direction, const TransferWait& wait) {
  const bool write = direction == Transfer::Send;
  const bool bounded = wait.bounded, serve = wait.serve;
  const Clock::time_point deadline = wait.deadline;
  auto* p = static_cast<char*>(data);
  size_t done = 0;
  // The sockets are non-blocking: each round tries the transfer first and waits only when nothing
  // could move. The deadline is therefore looked at only while the peer keeps us waiting.
  while (done < n) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE that
    // would end the process.
    const ssize_t r = write ? ::send(fd, p + done, n - done, MSG_NOSIGNAL) : ::recv(fd, p + done, n - done, 0);
    if (r > 0) {
      done += static_cast<size_t>(r);
      continue;
    }
    // A receive of 0 bytes means the peer closed before sending all n bytes.
    if (r == 0 && !write) return false;
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    // The wait is cut into slices: with 30 ms left it is 30, or 10 when serving, so messages sent
    // to this thread are handled while it waits for its answer. The poll result is not needed, as
    // the next round tries the transfer again.
    int waitMs = 50;
    if (bounded) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      waitMs = static_cast<int>(std::min<long long>(left, 50));
    }
    if (serve) waitMs = std::min(waitMs, 10);
    pollfd pfd{fd, static_cast<short>(write ? POLLOUT : POLLIN), 0};
    ::poll(&pfd, 1, waitMs);
    if (serve) plat::ServeSentMessages();
  }
  return true;
}

// ------------------------------------------------------------------ receiving side

struct ClassServer {
  std::wstring className;
  std::string path;
  // -1 while this process does not listen for the class, though windows may still be recorded.
  int fd = -1;
  // Inode of the socket file this process bound; UnlinkOwnedLocked compares it.
  ino_t ino = 0;
  std::vector<HWND> windows;  // in creation order
};

// The mutex m guards the published names, the classes with their windows, and running. The handler
// count is atomic because the listener and handler threads change it without the lock.
struct Server {
  std::mutex m;
  std::set<std::string> published{"pellavostd", "pellavoframe"};
  std::map<std::string, ClassServer> classes;
  std::thread listener;
  bool running = false;
  int wake[2] = {-1, -1};
  std::atomic<int> handlers{0};
};

Server& S() {
  static Server* s = new Server;  // the listener thread may outlive static destruction
  return *s;
}

// The caller holds m. The inode check spares a socket that another process has since bound at the
// same path.
void UnlinkOwnedLocked(ClassServer& cs) {
  struct stat st {};
  if (::lstat(cs.path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == cs.ino) ::unlink(cs.path.c_str());
}

// Covers the windows still open at exit; WindowDestroyed removes the file when a class loses its
// last window.
void UnlinkAllAtExit() {
  std::lock_guard<std::mutex> lock(S().m);
  for (auto& [k, cs] : S().classes) {
    if (cs.fd >= 0) UnlinkOwnedLocked(cs);
  }
}

// Binds the class's socket. A socket file nobody answers on is a leftover of a process
// that died: it is replaced. A live one belongs to another instance: this process then
// does not listen for the class.
int Listen(const std::string& path, ino_t& ino) {
  const std::string lockPath = path + ".lock";
  // The lock makes probe, unlink and bind one step between processes. Without it two starting
  // processes could both judge a file stale, and the second would delete the socket the first had
  // just bound. Closing the descriptor releases the lock.
  const int lockFd = ::open(lockPath.c_str(), O_CREAT | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lockFd >= 0) ::flock(lockFd, LOCK_EX);
  auto unlock = [&] {
    if (lockFd >= 0) ::close(lockFd);
  };
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Equality is refused too, since the terminating null needs a place in sun_path.
  if (path.size() >= sizeof addr.sun_path) {
    LayerLog("ipc", "socket path too long: %s", path.c_str());
    unlock();
    return -1;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    unlock();
    return -1;
  }
  // The mask makes bind create the file with mode 0600 at once. It is process-wide, so both ways
  // out of this stretch restore it.
  const mode_t oldMask = ::umask(0177);
  int rc = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  if (rc != 0 && errno == EADDRINUSE) {
    struct stat st {};
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Only a listening socket accepts the connect; the file left by a dead process refuses it.
    const bool live = probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (probe >= 0) ::close(probe);
    if (live) {
      ::umask(oldMask);
      ::close(fd);
      unlock();
      LayerLog("ipc", "another instance listens on %s", path.c_str());
      return -1;
    }
    // Anything other than a socket at this path is left alone, and Listen then fails.
    if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
      LayerLog("ipc", "replacing stale socket %s", path.c_str());
      ::unlink(path.c_str());
      rc = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
  }
  ::umask(oldMask);
  if (rc != 0 || ::listen(fd, 16) != 0) {
    LayerLog("ipc", "cannot listen on %s: %s", path.c_str(), std::strerror(errno));
    ::close(fd);
    unlock();
    return -1;
  }
  ::chmod(path.c_str(), 0600);
  struct stat st {};
  ::stat(path.c_str(), &st);
  ino = st.st_ino;
  unlock();
  return fd;
}

// Finds a live window of the class. A windowId of 0 and an empty name each match any window, so a
// hello without a name gets the most recently created one.
HWND ResolveTarget(const std::string& key, std::uint64_t windowId, const std::string& nameUtf8) {
  std::lock_guard<std::mutex> lock(S().m);
  auto it = S().classes.find(key);
  if (it == S().classes.end()) return nullptr;
  auto& wins = it->second.windows;
  // Windows are stored in creation order, so walking backwards prefers the newest.
  for (auto w = wins.rbegin(); w != wins.rend(); ++w) {
    if (windowId && reinterpret_cast<std::uint64_t>(*w) != windowId) continue;
    if (!nameUtf8.empty()) {
      wchar_t buf[1024];
      GetWindowTextW(*w, buf, 1024);
      if (!plat::detail::ClassNameEquals(buf, plat::Utf8ToWide(nameUtf8))) continue;
    }
    if (IsWindow(*w)) return *w;
  }
  return nullptr;
}

// The outcome of the send is dropped, as a peer that has gone away leaves nothing to do. The pid
// lets FindRemoteWindow recognise an answer from its own process.
void Reply(int fd, std::uint32_t status, std::int64_t result, std::uint64_t windowId) {
  Response r{kResponseMagic, status, result, static_cast<std::uint32_t>(::getpid()), 0, windowId};
  IoAll(fd, &r, sizeof r, Transfer::Send, {.deadline = Clock::now() + std::chrono::seconds(5)});
}

// Serves one request on its own thread; the caller closes fd. The header and the payload share a
// single five-second deadline, so a slow peer cannot hold a handler slot by trickling bytes.
void HandleConnection(int fd, std::string key, pid_t peerPid) {
  const TransferWait wait{.deadline = Clock::now() + std::chrono::seconds(5)};
  Request req{};
  if (!IoAll(fd, &req, sizeof req, Transfer::Receive, wait) || req.magic != kRequestMagic) {
    Reply(fd, kBadRequest, 0, 0);
    return;
  }
  if (req.op == static_cast<std::uint32_t>(kOpHello)) {
    if (req.size > kMaxNameBytes) {
      Reply(fd, kBadRequest, 0, 0);
      return;
    }
    std::string name(req.size, '\0');
    if (req.size && !IoAll(fd, name.data(), req.size, Transfer::Receive, wait)) return;
    HWND target = ResolveTarget(key, req.windowId, name);
    Reply(fd, target ? kOk : kNoWindow, 0, reinterpret_cast<std::uint64_t>(target));
    return;
  }
  HWND target = ResolveTarget(key, req.windowId, std::string());
  if (req.op == static_cast<std::uint32_t>(kOpCopyData)) {
    // Refused before any allocation. RemoteSend sends only the header for such a record, so there
    // is no payload left to read.
    if (req.size > kMaxCopyDataBytes) {
      LayerLog("ipc", "refused WM_COPYDATA of %u bytes from pid %d (limit %u)", req.size, static_cast<int>(peerPid),
               kMaxCopyDataBytes);
      Reply(fd, kTooLarge, 0, 0);
      return;
    }
    // Shared with the closure below, which keeps the bytes alive even if it outlasts this function
    // after a timeout.
    auto bytes = std::make_shared<std::vector<unsigned char>>(req.size);
    if (req.size && !IoAll(fd, bytes->data(), req.size, Transfer::Receive, wait)) return;
    // Reported only after the payload has been read, so the sender can finish writing before it
    // looks for the answer.
    if (!target) {
      Reply(fd, kNoWindow, 0, 0);
      return;
    }
    auto obj = plat::detail::Lookup(target);
    // Only a sender that asked for SMTO_ABORTIFHUNG is turned away early; others wait for their
    // timeout.
    if (obj && obj->queue && (req.flags & SMTO_ABORTIFHUNG) && plat::detail::IsQueueHung(obj->queue)) {
      Reply(fd, kHung, 0, 0);
      return;
    }
    HWND senderStandIn = nullptr;
    if (req.sender) {
      auto info = std::make_unique<plat::detail::RemoteInfo>();
      info->pid = static_cast<DWORD>(peerPid);
      info->remoteId = req.sender;
      info->canCall = false;
      senderStandIn = plat::detail::CreateRemoteStandIn(std::move(info));
    }
    const ULONG_PTR dwData = static_cast<ULONG_PTR>(req.dwData);
    LRESULT result = 0;
    // One second more than the sender's own timeout, 6000 for 5000, so the sender's deadline
    // passes first. The unlimited value is kept as it is, because adding 1000 would wrap it to
    // 999.
    const UINT wait = req.timeoutMs == 0xFFFFFFFFu ? 0xFFFFFFFFu : req.timeoutMs + 1000;
    // The message is sent from the window's own thread. The COPYDATASTRUCT is built inside the
    // closure, so it lives exactly as long as the SendMessageW call that uses it.
    const bool ok = plat::detail::RunOnOwnerThread(
        target,
        [target, bytes, dwData, senderStandIn]() -> LRESULT {
          COPYDATASTRUCT cds{dwData, static_cast<DWORD>(bytes->size()), bytes->empty() ? nullptr : bytes->data()};
          return SendMessageW(target, WM_COPYDATA, reinterpret_cast<WPARAM>(senderStandIn),
                              reinterpret_cast<LPARAM>(&cds));
        },
        SMTO_NORMAL, wait, &result);
    Reply(fd, ok ? kOk : kFailed, result, 0);
    return;
  }
  if (!target) {
    Reply(fd, kNoWindow, 0, 0);
    return;
  }
  LRESULT result = 0;
  bool ok = false;
  // RemoteRequest carries its argument in dwData; of the operations below only kOpShowWindow uses
  // it.
  const int arg = static_cast<int>(req.dwData);
  switch (static_cast<int>(req.op)) {
    case kOpIsIconic:
      ok = plat::detail::RunOnOwnerThread(target, [target] { return static_cast<LRESULT>(IsIconic(target)); },
                                          SMTO_NORMAL, 5000, &result);
      break;
    case kOpShowWindow:
      ok = plat::detail::RunOnOwnerThread(target, [target, arg] { return static_cast<LRESULT>(ShowWindow(target, arg)); },
                                          SMTO_NORMAL, 5000, &result);
      break;
    case kOpSetForeground:
      ok = plat::detail::RunOnOwnerThread(target,
                                          [target] { return static_cast<LRESULT>(SetForegroundWindow(target)); },
                                          SMTO_NORMAL, 5000, &result);
      break;
    default:
      Reply(fd, kBadRequest, 0, 0);
      return;
  }
  Reply(fd, ok ? kOk : kFailed, result, 0);
}

// Rebuilds the poll set from the class map on every round. The lock is held only for that, not
// during the poll, so windows can come and go meanwhile; WakeListener then makes the loop take a
// fresh look.
void ListenerLoop() {
  for (;;) {
    std::vector<pollfd> fds;
    std::vector<std::string> keys;
    {
      std::lock_guard<std::mutex> lock(S().m);
      if (!S().running) return;
      fds.push_back(pollfd{S().wake[0], POLLIN, 0});
      // The empty key stands for the wake pipe in slot 0 and keeps keys[i] in step with fds[i].
      keys.emplace_back();
      for (auto& [k, cs] : S().classes) {
        if (cs.fd >= 0) {
          fds.push_back(pollfd{cs.fd, POLLIN, 0});
          keys.push_back(k);
        }
      }
    }
    if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
    if (fds[0].revents) {
      char buf[64];
      // Empties the non-blocking pipe, so several wakes cost a single round.
      while (::read(S().wake[0], buf, sizeof buf) > 0) {
      }
    }
    for (size_t i = 1; i < fds.size(); ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      // The accepted socket must be non-blocking too, or the deadlines in IoAll would not hold.
      const int c = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (c < 0) continue;
      ucred cred{};
      std::string exe;
      // A peer must run as the same user and, below, from the same executable; an executable that
      // cannot be determined counts as a mismatch.
      bool allowed = PeerCred(c, cred) && cred.uid == ::geteuid();
      if (allowed) {
        // The executable this process was started from, so that a program file replaced
        // by an upgrade still takes a new start's record.
        exe = plat::ProcessExecutable(static_cast<std::uint32_t>(cred.pid));
        allowed = !exe.empty() && exe == plat::StartExecutable();
      }
      if (!allowed) {
        LayerLog("ipc", "refused peer pid=%d uid=%u exe=%s (expected %s)", static_cast<int>(cred.pid),
                 static_cast<unsigned>(cred.uid), exe.empty() ? "?" : exe.c_str(), plat::StartExecutable().c_str());
        Reply(c, kRefused, 0, 0);
        ::close(c);
        continue;
      }
      // fetch_add returns the count before the increment: with 8 handlers running it yields 8, and
      // this connection is answered kBusy after the count is put back.
      if (S().handlers.fetch_add(1) >= kMaxHandlers) {
        S().handlers.fetch_sub(1);
        Reply(c, kBusy, 0, 0);
        ::close(c);
        continue;
      }
      // One short-lived thread per request: a receiver busy with one record must not
      // keep the others from being refused or answered.
      std::thread([c, key = keys[i], pid = cred.pid] {
        HandleConnection(c, key, pid);
        ::close(c);
        // The slot is given back last, once the connection is closed.
        S().handlers.fetch_sub(1);
      }).detach();
    }
  }
}

// Makes the listener's poll return so it reads running and the classes again. The write result can
// be ignored: a full pipe is already readable and wakes the listener anyway.
void WakeListener() {
  if (S().wake[1] >= 0) {
    const char b = 1;
    ssize_t n = ::write(S().wake[1], &b, 1);
    (void)n;
  }
}

// ------------------------------------------------------------------ sending side

bool Exchange(const std::string& path, const Request& req, const void* payload, size_t n, UINT timeoutMs, bool serve,
              Response& resp) {
  // One deadline covers connecting, sending and receiving together; 0xFFFFFFFF means no deadline
  // at all.
  const bool bounded = timeoutMs != 0xFFFFFFFFu;
  const auto deadline = Clock::now() + std::chrono::milliseconds(bounded ? timeoutMs : 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  for (;;) {
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) break;
    // A non-blocking connect gives EAGAIN when the listener's backlog is full, which is worth
    // retrying until the deadline.
    if (errno != EAGAIN && errno != EINTR) return false;  // nobody listens (or a stale file)
    if (bounded && Clock::now() >= deadline) return false;
    ::usleep(2000);
  }
  ucred cred{};
  // Checked before the first byte goes out, so no record reaches a process of another user.
  if (!PeerCred(fd, cred) || cred.uid != ::geteuid()) {
    LayerLog("ipc", "socket %s is served by another user", path.c_str());
    return false;
  }
  const TransferWait wait{.deadline = deadline, .bounded = bounded, .serve = serve};
  if (!IoAll(fd, const_cast<Request*>(&req), sizeof req, Transfer::Send, wait)) {
    // The receiver may have answered (a refusal) and closed before taking everything.
  } else if (n && !IoAll(fd, const_cast<void*>(payload), n, Transfer::Send, wait)) {
  }
  // The answer is read even after a failed send, because a refusal may already be waiting in the
  // socket.
  if (!IoAll(fd, &resp, sizeof resp, Transfer::Receive, wait)) return false;
  return resp.magic == kResponseMagic;
}

DWORD ErrorFor(std::uint32_t status) {
  switch (status) {
    case kRefused: return ERROR_ACCESS_DENIED;
    case kNoWindow: return ERROR_INVALID_WINDOW_HANDLE;
    case kTooLarge: return ERROR_INVALID_DATA;
    case kHung: return ERROR_TIMEOUT;
    case kBusy: return ERROR_NOT_ENOUGH_MEMORY;
    // kBadRequest and kFailed both end up here.
    default: return ERROR_INVALID_PARAMETER;
  }
}

// One request to the peer: no answer in time is ERROR_TIMEOUT, a refusal its own error code,
// otherwise the peer's result.
bool Call(const std::string& path, const Request& req, const void* payload, size_t n, UINT timeoutMs, bool serve,
          LRESULT* result) {
  Response resp{};
  // Every failure in Exchange becomes ERROR_TIMEOUT, including a socket on which nobody listens.
  if (!Exchange(path, req, payload, n, timeoutMs, serve, resp)) {
    SetLastError(ERROR_TIMEOUT);
    return false;
  }
  if (resp.status != kOk) {
    SetLastError(ErrorFor(resp.status));
    return false;
  }
  // The caller's result is written only on success.
  if (result) *result = static_cast<LRESULT>(resp.result);
  return true;
}

}  // namespace

// Has to run before windows of the class are created: WindowCreated skips unpublished classes, and
// publishing does not go back for windows that already exist.
void PublishWindowClass(const std::wstring& className) {
  std::lock_guard<std::mutex> lock(S().m);
  S().published.insert(LowerUtf8(className));
}

bool IsPublishedClass(const std::wstring& className) {
  std::lock_guard<std::mutex> lock(S().m);
  return S().published.count(LowerUtf8(className)) != 0;
}

// Both sides compute the path from the class name alone, which is how a sender finds the receiver.
// An empty result means there is no private runtime directory.
std::string SocketPathForClass(const std::wstring& className) {
  const std::wstring dir = plat::PrivateRuntimeDir();
  if (dir.empty()) return std::string();
  const std::string lower = LowerUtf8(className);
  std::uint32_t h = 2166136261u;
  // The hash runs over the whole lower-cased name, so it tells apart names that look alike after
  // filtering: "my.app" and "myapp" both leave "myapp".
  for (unsigned char c : lower) {
    h ^= c;
    h *= 16777619u;
  }
  std::string safe;
  for (char c : lower) {
    if (safe.size() >= 32) break;
    // Dropping other characters, the slash among them, keeps the file inside the directory.
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') safe.push_back(c);
  }
  char tail[16];
  std::snprintf(tail, sizeof tail, "-%08x.wnd", h);
  return plat::WideToUtf8(dir) + "/" + safe + tail;
}

void WindowCreated(HWND hwnd, const std::wstring& className) {
  const std::string key = LowerUtf8(className);
  std::unique_lock<std::mutex> lock(S().m);
  if (!S().published.count(key)) return;
  ClassServer& cs = S().classes[key];
  cs.className = className;
  // Recorded before listening is tried, so a window counts even when Listen fails; the next window
  // of the class tries again.
  cs.windows.push_back(hwnd);
  if (cs.fd < 0) {
    cs.path = SocketPathForClass(className);
    if (cs.path.empty()) return;
    cs.fd = Listen(cs.path, cs.ino);
    if (cs.fd < 0) return;
    // Guarded by m, like the rest of this function, so the exit handler is registered once.
    static bool atExit = false;
    if (!atExit) {
      atExit = true;
      std::atexit(&UnlinkAllAtExit);
    }
  }
  if (!S().running) {
    // The pipe is made once and kept when the listener stops, so a later start reuses it.
    if (S().wake[0] < 0 && ::pipe2(S().wake, O_CLOEXEC | O_NONBLOCK) != 0) return;
    S().running = true;
    S().listener = std::thread(&ListenerLoop);
  } else {
    // The running listener polls an older set and would not see a newly opened socket until woken.
    WakeListener();
  }
}

void WindowDestroyed(HWND hwnd) {
  // Joined only after the lock is released: the listener takes m on each round, so joining while
  // holding it would deadlock.
  std::thread stopped;
  {
    std::lock_guard<std::mutex> lock(S().m);
    bool anyListening = false;
    bool changed = false;
    for (auto& [k, cs] : S().classes) {
      auto it = std::find(cs.windows.begin(), cs.windows.end(), hwnd);
      if (it != cs.windows.end()) {
        cs.windows.erase(it);
        changed = true;
        // The last window of a class takes its socket away, so other processes stop finding it. A
        // later window makes WindowCreated bind a new one.
        if (cs.windows.empty() && cs.fd >= 0) {
          UnlinkOwnedLocked(cs);
          ::close(cs.fd);
          cs.fd = -1;
        }
      }
      if (cs.fd >= 0) anyListening = true;
    }
    if (!changed) return;
    if (!anyListening && S().running) {
      // Cleared before the wake below, so the woken listener sees it and returns.
      S().running = false;
      stopped = std::move(S().listener);
    }
    WakeListener();
  }
  if (stopped.joinable()) stopped.join();
}

HWND FindRemoteWindow(LPCWSTR className, LPCWSTR windowName) {
  if (!className) return nullptr;
  const std::string path = SocketPathForClass(className);
  if (path.empty()) return nullptr;
  const std::string name = windowName ? plat::WideToUtf8(windowName) : std::string();
  // The window id is 0 because the receiver is to pick the window; the name travels as payload,
  // and a null name is sent as empty, matching any title.
  Request req{kRequestMagic, static_cast<std::uint32_t>(kOpHello), 0, 0, 0, static_cast<std::uint32_t>(name.size()), 0,
              1000, 0};
  Response resp{};
  // An answer carrying our own pid comes from this process's own listener, and such a window is
  // not remote.
  if (!Exchange(path, req, name.data(), name.size(), 1000, false, resp) || resp.status != kOk ||
      resp.pid == static_cast<std::uint32_t>(::getpid())) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  auto info = std::make_unique<plat::detail::RemoteInfo>();
  info->className = className;
  info->socketPath = path;
  info->pid = resp.pid;
  info->remoteId = resp.windowId;
  info->canCall = true;
  return plat::detail::CreateRemoteStandIn(std::move(info));
}

bool RemoteSend(const plat::detail::RemoteInfo& info, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
                UINT timeoutMs, LRESULT* result) {
  if (info.sessionLink) return SessionSend(info, msg, wParam, lParam, flags, timeoutMs, result);
  if (!info.canCall) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  if (msg != WM_COPYDATA || !lParam) {
    // Only the hand-over record crosses processes.
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
  }
  const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
  // A null lpData is sent as an empty record, whatever cbData says.
  const std::uint32_t size = cds->lpData ? cds->cbData : 0;
  Request req{kRequestMagic, static_cast<std::uint32_t>(kOpCopyData), info.remoteId, static_cast<std::uint64_t>(wParam),
              static_cast<std::uint64_t>(cds->dwData), size, flags, timeoutMs, 0};
  // A record the receiver will refuse anyway is not sent past its header.
  const size_t payload = size > kMaxCopyDataBytes ? 0 : size;
  // While waiting, this thread goes on serving messages sent to it unless the caller passed
  // SMTO_BLOCK.
  return Call(info.socketPath, req, cds->lpData, payload, timeoutMs, !(flags & SMTO_BLOCK), result);
}

bool RemoteRequest(const plat::detail::RemoteInfo& info, int op, std::int64_t arg, LRESULT* result) {
  if (info.sessionLink) return SessionRequest(info, op, arg, result);
  if (!info.canCall) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  // Carries no payload; the 5000 ms match the time the receiver gives the window's thread for
  // these operations.
  Request req{kRequestMagic, static_cast<std::uint32_t>(op), info.remoteId, 0, static_cast<std::uint64_t>(arg), 0, 0,
              5000, 0};
  return Call(info.socketPath, req, nullptr, 0, 5000, true, result);
}

}  // namespace plat::ipc
