// Session links over a socketpair: packets are a PWQ1 request (header, then the record) or a
// PWR1 response; the request's `reserved` field numbers it and the response repeats it.
#include "platform/ipc/session_wire.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ipc/copydata.h"
#include "platform/log/layer_log.h"
#include "platform/win/last_error.h"
#include "platform/window/window_core.h"

namespace plat::ipc {
namespace {

using plat::detail::LayerLog;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kRequestMagic = 0x31515750;   // "PWQ1"
constexpr std::uint32_t kResponseMagic = 0x31525750;  // "PWR1"

enum Status : std::uint32_t { kOk = 0, kRefused = 1, kNoWindow = 2, kTooLarge = 3, kBadRequest = 4, kHung = 5, kFailed = 7 };

#pragma pack(push, 1)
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
struct Response {
  std::uint32_t magic;
  std::uint32_t status;
  std::int64_t result;
  std::uint32_t pid;
  std::uint32_t reserved;
  std::uint64_t windowId;
};
#pragma pack(pop)

struct Waiter {
  bool done = false;
  Response response{};
};

struct Link {
  ~Link() {
    if (fd >= 0) ::close(fd);
  }
  std::uint32_t id = 0;
  int fd = -1;
  DWORD peerPid = 0;
  std::mutex m;
  std::condition_variable cv;
  HWND local = nullptr;
  std::vector<HWND> locals;  // every window this side has named on the link
  bool open = true;
  std::uint32_t nextSeq = 1;
  std::map<std::uint32_t, std::shared_ptr<Waiter>> waiting;
  std::atomic<std::uint32_t> refused{0};
  std::thread reader;
};

struct Table {
  std::mutex m;
  std::map<std::uint32_t, std::shared_ptr<Link>> links;
  std::uint32_t next = 1;
};

Table& T() {
  static Table* t = new Table;  // reader threads may outlive static destruction
  return *t;
}

std::shared_ptr<Link> Find(std::uint32_t id) {
  std::lock_guard<std::mutex> lock(T().m);
  auto it = T().links.find(id);
  return it == T().links.end() ? nullptr : it->second;
}

bool SendPacket(Link& link, const void* head, std::size_t headBytes, const void* body, std::size_t bodyBytes) {
  iovec iov[2] = {{const_cast<void*>(head), headBytes}, {const_cast<void*>(body), bodyBytes}};
  msghdr msg{};
  msg.msg_iov = iov;
  msg.msg_iovlen = bodyBytes ? 2 : 1;
  for (;;) {
    const ssize_t n = ::sendmsg(link.fd, &msg, MSG_NOSIGNAL);
    if (n >= 0) return static_cast<std::size_t>(n) == headBytes + bodyBytes;
    if (errno != EINTR) return false;
  }
}

void Respond(Link& link, std::uint32_t seq, std::uint32_t status, std::int64_t result) {
  Response r{kResponseMagic, status, result, static_cast<std::uint32_t>(::getpid()), seq, 0};
  SendPacket(link, &r, sizeof r, nullptr, 0);
}

// The local window a request names: 0 is the link's local window; any other value must be a
// window this side put on the link.
HWND ResolveLocal(Link& link, std::uint64_t windowId) {
  std::lock_guard<std::mutex> lock(link.m);
  if (windowId == 0) return link.local;
  for (HWND w : link.locals)
    if (reinterpret_cast<std::uint64_t>(w) == windowId) return w;
  return nullptr;
}

HWND StandIn(const std::shared_ptr<Link>& link, DWORD pid, std::uint64_t remoteId) {
  auto info = std::make_unique<plat::detail::RemoteInfo>();
  info->pid = pid;
  info->remoteId = remoteId;
  info->canCall = true;
  info->sessionLink = link->id;
  return plat::detail::CreateRemoteStandIn(std::move(info));
}

void Serve(std::shared_ptr<Link> link, Request req, std::shared_ptr<std::vector<unsigned char>> bytes) {
  const HWND target = ResolveLocal(*link, req.windowId);
  if (!target || !IsWindow(target)) {
    Respond(*link, req.reserved, kNoWindow, 0);
    return;
  }
  LRESULT result = 0;
  bool ok = false;
  const int arg = static_cast<int>(req.dwData);
  switch (static_cast<int>(req.op)) {
    case kOpCopyData: {
      auto obj = plat::detail::Lookup(target);
      if (obj && obj->queue && (req.flags & SMTO_ABORTIFHUNG) && plat::detail::IsQueueHung(obj->queue)) {
        Respond(*link, req.reserved, kHung, 0);
        return;
      }
      // The sender is always named, so that a record without a sending window still shows
      // which process sent it.
      const HWND sender = StandIn(link, link->peerPid, req.sender);
      const ULONG_PTR dwData = static_cast<ULONG_PTR>(req.dwData);
      const UINT wait = req.timeoutMs == 0xFFFFFFFFu ? 0xFFFFFFFFu : req.timeoutMs + 1000;
      ok = plat::detail::RunOnOwnerThread(
          target,
          [target, bytes, dwData, sender]() -> LRESULT {
            COPYDATASTRUCT cds{dwData, static_cast<DWORD>(bytes->size()), bytes->empty() ? nullptr : bytes->data()};
            return SendMessageW(target, WM_COPYDATA, reinterpret_cast<WPARAM>(sender), reinterpret_cast<LPARAM>(&cds));
          },
          SMTO_NORMAL, wait, &result);
      break;
    }
    case kOpIsIconic:
      ok = plat::detail::RunOnOwnerThread(target, [target] { return static_cast<LRESULT>(IsIconic(target)); },
                                          SMTO_NORMAL, 5000, &result);
      break;
    case kOpShowWindow:
      ok = plat::detail::RunOnOwnerThread(target, [target, arg] { return static_cast<LRESULT>(ShowWindow(target, arg)); },
                                          SMTO_NORMAL, 5000, &result);
      break;
    case kOpSetForeground:
      ok = plat::detail::RunOnOwnerThread(target, [target] { return static_cast<LRESULT>(SetForegroundWindow(target)); },
                                          SMTO_NORMAL, 5000, &result);
      break;
    default:
      Respond(*link, req.reserved, kBadRequest, 0);
      return;
  }
  Respond(*link, req.reserved, ok ? kOk : kFailed, result);
}

void MarkClosed(Link& link) {
  std::lock_guard<std::mutex> lock(link.m);
  link.open = false;
  link.cv.notify_all();
}

void ReadLoop(std::shared_ptr<Link> link) {
  std::vector<unsigned char> buf(sizeof(Request) + kMaxSessionRecordBytes);
  alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(ucred))];
  for (;;) {
    iovec iov{buf.data(), buf.size()};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(link->fd, &msg, MSG_TRUNC | MSG_CMSG_CLOEXEC);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Descriptors passed along are never kept.
    ucred cred{};
    bool haveCred = false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level != SOL_SOCKET) continue;
      if (c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
        std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
        haveCred = true;
      } else if (c->cmsg_type == SCM_RIGHTS) {
        const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
          int passed = -1;
          std::memcpy(&passed, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
          if (passed >= 0) ::close(passed);
        }
      }
    }
    const std::size_t size = static_cast<std::size_t>(n);
    std::uint32_t magic = 0;
    if (size >= 4) std::memcpy(&magic, buf.data(), 4);
    if (!haveCred || cred.uid != ::geteuid() || static_cast<DWORD>(cred.pid) != link->peerPid) {
      link->refused.fetch_add(1);
      LayerLog("ipc", "session link %u refused a record from pid=%d uid=%u (expected pid %u)", link->id,
               static_cast<int>(haveCred ? cred.pid : -1), static_cast<unsigned>(haveCred ? cred.uid : 0),
               static_cast<unsigned>(link->peerPid));
      if (magic == kRequestMagic && size >= sizeof(Request)) {
        Request req{};
        std::memcpy(&req, buf.data(), sizeof req);
        Respond(*link, req.reserved, kRefused, 0);
      }
      continue;
    }
    if (magic == kResponseMagic && size == sizeof(Response)) {
      Response r{};
      std::memcpy(&r, buf.data(), sizeof r);
      std::lock_guard<std::mutex> lock(link->m);
      auto it = link->waiting.find(r.reserved);
      if (it != link->waiting.end()) {
        it->second->done = true;
        it->second->response = r;
        link->cv.notify_all();
      }
      continue;
    }
    if (magic != kRequestMagic || size < sizeof(Request)) {
      link->refused.fetch_add(1);
      LayerLog("ipc", "session link %u refused a malformed record of %zu bytes", link->id, size);
      continue;
    }
    Request req{};
    std::memcpy(&req, buf.data(), sizeof req);
    if (size > buf.size() || req.size > kMaxSessionRecordBytes) {
      link->refused.fetch_add(1);
      LayerLog("ipc", "session link %u refused a record of %zu bytes (limit %u)", link->id, size - sizeof(Request),
               kMaxSessionRecordBytes);
      Respond(*link, req.reserved, kTooLarge, 0);
      continue;
    }
    if (req.size != size - sizeof(Request)) {
      link->refused.fetch_add(1);
      Respond(*link, req.reserved, kBadRequest, 0);
      continue;
    }
    auto bytes = std::make_shared<std::vector<unsigned char>>(buf.begin() + sizeof(Request), buf.begin() + size);
    // Each request on its own thread: a receiver busy with one must not hold the responses
    // this side is waiting for.
    std::thread(&Serve, link, req, bytes).detach();
  }
  MarkClosed(*link);
}

std::uint32_t Open(int fd, DWORD peerPid, HWND localWindow) {
  const int on = 1;
  if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) return 0;
  auto link = std::make_shared<Link>();
  link->fd = fd;
  link->peerPid = peerPid;
  link->local = localWindow;
  if (localWindow) link->locals.push_back(localWindow);
  {
    std::lock_guard<std::mutex> lock(T().m);
    link->id = T().next++;
    T().links[link->id] = link;
  }
  link->reader = std::thread(&ReadLoop, link);
  link->reader.detach();
  return link->id;
}

DWORD ErrorFor(std::uint32_t status) {
  switch (status) {
    case kRefused: return ERROR_ACCESS_DENIED;
    case kNoWindow: return ERROR_INVALID_WINDOW_HANDLE;
    case kTooLarge: return ERROR_INVALID_DATA;
    case kHung: return ERROR_TIMEOUT;
    default: return ERROR_INVALID_PARAMETER;
  }
}

// One request and its response within timeoutMs; the thread's sent messages are served
// meanwhile unless `block`.
bool Call(const plat::detail::RemoteInfo& info, Request req, const void* body, std::size_t bodyBytes, UINT timeoutMs,
          bool block, LRESULT* result) {
  auto link = Find(info.sessionLink);
  if (!link) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  auto waiter = std::make_shared<Waiter>();
  {
    std::lock_guard<std::mutex> lock(link->m);
    if (!link->open) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    req.reserved = link->nextSeq++;
    link->waiting[req.reserved] = waiter;
  }
  auto forget = [&] {
    std::lock_guard<std::mutex> lock(link->m);
    link->waiting.erase(req.reserved);
  };
  if (!SendPacket(*link, &req, sizeof req, body, bodyBytes)) {
    forget();
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  const bool bounded = timeoutMs != 0xFFFFFFFFu;
  const auto deadline = Clock::now() + std::chrono::milliseconds(bounded ? timeoutMs : 0);
  std::unique_lock<std::mutex> lock(link->m);
  while (!waiter->done && link->open) {
    if (bounded && Clock::now() >= deadline) break;
    link->cv.wait_for(lock, std::chrono::milliseconds(block ? 50 : 10));
    if (!block && !waiter->done) {
      lock.unlock();
      plat::ServeSentMessages();
      lock.lock();
    }
  }
  link->waiting.erase(req.reserved);
  if (!waiter->done) {
    SetLastError(link->open ? ERROR_TIMEOUT : ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  if (waiter->response.status != kOk) {
    SetLastError(ErrorFor(waiter->response.status));
    return false;
  }
  if (result) *result = static_cast<LRESULT>(waiter->response.result);
  return true;
}

}  // namespace

bool CreateSessionPair(SessionPair* out) {
  int fds[2] = {-1, -1};
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return false;
  const int size = static_cast<int>(4 * (sizeof(Request) + kMaxSessionRecordBytes));
  for (int fd : fds) ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  out->keep = fds[0];
  out->give = fds[1];
  return true;
}

std::uint32_t OpenSessionLink(int fd, DWORD peerPid, HWND localWindow) { return Open(fd, peerPid, localWindow); }

std::uint32_t OpenInheritedSessionLink(int fd, DWORD viewerPid, HWND localWindow) {
  int type = 0;
  socklen_t typeLen = sizeof type;
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLen) != 0 || type != SOCK_SEQPACKET) {
    LayerLog("ipc", "session descriptor %d is not a packet socket", fd);
    return 0;
  }
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred || cred.uid != ::geteuid() ||
      static_cast<DWORD>(cred.pid) != viewerPid) {
    LayerLog("ipc", "refused session descriptor %d: made by pid=%d uid=%u (expected pid %u)", fd,
             static_cast<int>(cred.pid), static_cast<unsigned>(cred.uid), static_cast<unsigned>(viewerPid));
    return 0;
  }
  return Open(fd, viewerPid, localWindow);
}

void SetSessionLocalWindow(std::uint32_t id, HWND localWindow) {
  auto link = Find(id);
  if (!link) return;
  std::lock_guard<std::mutex> lock(link->m);
  link->local = localWindow;
  if (localWindow) link->locals.push_back(localWindow);
}

void AddSessionWindow(std::uint32_t id, HWND window) {
  auto link = Find(id);
  if (!link || !window) return;
  std::lock_guard<std::mutex> lock(link->m);
  link->locals.push_back(window);
}

HWND SessionPeerWindow(std::uint32_t id, std::uint64_t remoteId) {
  auto link = Find(id);
  if (!link || !SessionLinkOpen(id)) return nullptr;
  return StandIn(link, link->peerPid, remoteId);
}

std::uint64_t SessionPeerWindowId(HWND standIn) {
  const auto obj = plat::detail::Lookup(standIn);
  if (!obj || !obj->remote || obj->remote->sessionLink == 0) return 0;
  return obj->remote->remoteId;
}

std::uint32_t SessionLinkOf(HWND standIn) {
  const auto obj = plat::detail::Lookup(standIn);
  return obj && obj->remote ? obj->remote->sessionLink : 0;
}

bool SessionLinkOpen(std::uint32_t id) {
  auto link = Find(id);
  if (!link) return false;
  std::lock_guard<std::mutex> lock(link->m);
  return link->open;
}

DWORD SessionPeerPid(std::uint32_t id) {
  auto link = Find(id);
  return link ? link->peerPid : 0;
}

std::uint32_t SessionRefusedCount(std::uint32_t id) {
  auto link = Find(id);
  return link ? link->refused.load() : 0;
}

void CloseSessionLink(std::uint32_t id) {
  std::shared_ptr<Link> link;
  {
    std::lock_guard<std::mutex> lock(T().m);
    auto it = T().links.find(id);
    if (it == T().links.end()) return;
    link = it->second;
    T().links.erase(it);
  }
  // The reader ends on the shut-down socket; the descriptor goes with the last reference.
  ::shutdown(link->fd, SHUT_RDWR);
  MarkClosed(*link);
}

bool SessionSend(const plat::detail::RemoteInfo& info, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
                 UINT timeoutMs, LRESULT* result) {
  if (msg != WM_COPYDATA || !lParam) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
  }
  const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
  const std::uint32_t size = cds->lpData ? cds->cbData : 0;
  if (size > kMaxSessionRecordBytes) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  Request req{kRequestMagic, static_cast<std::uint32_t>(kOpCopyData), info.remoteId, static_cast<std::uint64_t>(wParam),
              static_cast<std::uint64_t>(cds->dwData), size, flags, timeoutMs, 0};
  return Call(info, req, cds->lpData, size, timeoutMs, (flags & SMTO_BLOCK) != 0, result);
}

bool SessionRequest(const plat::detail::RemoteInfo& info, int op, std::int64_t arg, LRESULT* result) {
  Request req{kRequestMagic, static_cast<std::uint32_t>(op), info.remoteId, 0, static_cast<std::uint64_t>(arg), 0, 0, 5000,
              0};
  return Call(info, req, nullptr, 0, 5000, false, result);
}

}  // namespace plat::ipc
