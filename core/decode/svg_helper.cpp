#include "core/decode/svg_helper.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "core/base/perf_log.h"
#include "core/decode/svg_render/svg_render_wire.h"
#include "platform/sys/process.h"

extern char** environ;

namespace vrellcore {

namespace {

// How long one wait for the helper lasts before the cancel is looked at again.
constexpr int kPollMs = 5;
constexpr uint64_t kSendChunk = 1u << 20;
// The helper's socket is moved above its place in the helper before it is handed over.
constexpr int kFirstFreeFd = kSvgRenderSocketFd + 1;
// Idle helpers kept for later sessions.
constexpr size_t kIdleHelpers = 2;

struct IdleHelper {
  pid_t pid;
  int socket;
};

std::mutex gIdleMutex;
std::vector<IdleHelper> gIdle;

double NowMs() { return perf::QpcToMs(perf::QpcNow()); }

int MoveAbove(int fd) {
  if (fd < 0 || fd >= kFirstFreeFd) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, kFirstFreeFd);
  close(fd);
  return moved;
}

std::string FindHelper() {
  const std::string& exe = plat::StartExecutable();
  const size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return {};
  const std::string dir = exe.substr(0, slash);
  for (const std::string& candidate :
       {dir + "/" + kSvgRenderHelperName, dir + "/../bin/" + kSvgRenderHelperName}) {
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

}  // namespace

const std::string& SvgRenderHelperPath() {
  static const std::string path = FindHelper();
  return path;
}

SvgRenderSession::~SvgRenderSession() { End(nullptr); }

void EndIdleSvgRenderHelpers() {
  std::vector<IdleHelper> idle;
  {
    std::lock_guard<std::mutex> lock(gIdleMutex);
    idle.swap(gIdle);
  }
  for (const IdleHelper& h : idle) {
    close(h.socket);  // an idle helper ends at the end of its socket; the kill makes sure
    kill(h.pid, SIGKILL);
    while (waitpid(h.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

bool SvgRenderSession::Spawn() {
  const std::string& helper = SvgRenderHelperPath();
  if (helper.empty()) {
    perf::Log("decode", "svg helper missing name=%s beside=%s", kSvgRenderHelperName, plat::StartExecutable().c_str());
    return false;
  }
  int pair[2] = {-1, -1};
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    perf::Log("decode", "svg helper spawn-failed errno=%d", errno);
    return false;
  }
  socket_ = pair[0];
  const int child = MoveAbove(pair[1]);
  if (child < 0) {
    perf::Log("decode", "svg helper spawn-failed errno=%d", errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, child, kSvgRenderSocketFd);
  posix_spawn_file_actions_addclosefrom_np(&actions, kFirstFreeFd);
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const std::string parent = std::to_string(getpid());
  char* argv[] = {const_cast<char*>(helper.c_str()), const_cast<char*>(parent.c_str()), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, helper.c_str(), &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(child);
  if (rc != 0) {
    perf::Log("decode", "svg helper spawn-failed errno=%d %s", rc, helper.c_str());
    return false;
  }
  pid_ = pid;
  fcntl(socket_, F_SETFL, fcntl(socket_, F_GETFL) | O_NONBLOCK);
  return true;
}

SvgHelperStep SvgRenderSession::Send(const void* data, uint64_t size, int fd, const CancelToken* cancel) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  while (size > 0) {
    if (IsCancelled(cancel)) return SvgHelperStep::Cancelled;
    iovec iov{const_cast<uint8_t*>(p), static_cast<size_t>(std::min(size, kSendChunk))};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    if (fd >= 0) {  // the descriptor travels with the first byte
      std::memset(control, 0, sizeof control);
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      cmsghdr* c = CMSG_FIRSTHDR(&msg);
      c->cmsg_level = SOL_SOCKET;
      c->cmsg_type = SCM_RIGHTS;
      c->cmsg_len = CMSG_LEN(sizeof(int));
      std::memcpy(CMSG_DATA(c), &fd, sizeof(int));
    }
    const ssize_t n = sendmsg(socket_, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      p += n;
      size -= static_cast<uint64_t>(n);
      fd = -1;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd pfd{socket_, POLLOUT, 0};
      poll(&pfd, 1, kPollMs);
      continue;
    }
    return SvgHelperStep::Failed;
  }
  return SvgHelperStep::Ok;
}

SvgHelperStep SvgRenderSession::Receive(void* data, uint64_t size, const CancelToken* cancel, bool* started) {
  uint8_t* p = static_cast<uint8_t*>(data);
  while (size > 0) {
    if (IsCancelled(cancel)) return SvgHelperStep::Cancelled;
    const ssize_t n = recv(socket_, p, static_cast<size_t>(size), MSG_DONTWAIT);
    if (n > 0) {
      p += n;
      size -= static_cast<uint64_t>(n);
      if (started) *started = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd pfd{socket_, POLLIN, 0};
      poll(&pfd, 1, kPollMs);
      continue;
    }
    return SvgHelperStep::Failed;  // the helper closed its end: it ended
  }
  return SvgHelperStep::Ok;
}

void SvgRenderSession::End(const char* why) {
  if (pid_ > 0) {
    const pid_t pid = pid_;
    pid_ = 0;
    kill(pid, SIGKILL);
    int status = 0;
    pid_t got;
    do {
      got = waitpid(pid, &status, 0);
    } while (got < 0 && errno == EINTR);
    if (why) {
      const int code = got == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      const int sig = got == pid && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
      perf::Log("decode", "svg helper %s pid=%d exit=%d signal=%d %.2fms", why, static_cast<int>(pid), code, sig,
                NowMs() - t0_);
    }
  }
  if (socket_ >= 0) close(socket_);
  socket_ = -1;
}

SvgHelperStep SvgRenderSession::Ask(const uint8_t* text, uint64_t textSize, bool hasText, const std::string& rules,
                                    uint64_t dataLimit, const CancelToken* cancel, double& docW, double& docH,
                                    bool& answered) {
  SvgRenderRequest req;
  req.textBytes = textSize;
  req.rulesBytes = hasText ? rules.size() : 0;
  req.dataLimit = dataLimit;
  req.hasText = hasText ? 1 : 0;
  SvgDocumentReply reply;
  SvgHelperStep step = Send(&req, sizeof req, -1, cancel);
  if (step == SvgHelperStep::Ok) step = Send(text, textSize, -1, cancel);
  if (step == SvgHelperStep::Ok && req.rulesBytes > 0) step = Send(rules.data(), rules.size(), -1, cancel);
  if (step == SvgHelperStep::Ok) step = Receive(&reply, sizeof reply, cancel, &answered);
  if (step == SvgHelperStep::Ok && reply.status != static_cast<uint32_t>(SvgRenderStatus::Ok)) {
    perf::Log("decode", "svg helper refused reason=%s pid=%d", SvgRenderStatusName(reply.status), static_cast<int>(pid_));
    End(nullptr);
    return SvgHelperStep::Failed;
  }
  docW = reply.docW;
  docH = reply.docH;
  return step;
}

SvgHelperStep SvgRenderSession::Open(const uint8_t* text, uint64_t textSize, bool hasText, const std::string& rules,
                                     uint64_t dataLimit, const CancelToken* cancel, double& docW, double& docH) {
  t0_ = NowMs();
  for (;;) {
    bool reused = false;
    {
      std::lock_guard<std::mutex> lock(gIdleMutex);
      if (!gIdle.empty()) {
        pid_ = gIdle.back().pid;
        socket_ = gIdle.back().socket;
        gIdle.pop_back();
        reused = true;
      }
    }
    if (!reused && !Spawn()) {
      End(nullptr);
      return SvgHelperStep::Failed;
    }
    bool answered = false;
    const SvgHelperStep step = Ask(text, textSize, hasText, rules, dataLimit, cancel, docW, docH, answered);
    if (step == SvgHelperStep::Ok || pid_ == 0) return step;  // done, or refused and ended
    if (step == SvgHelperStep::Failed && reused && !answered) {
      End(nullptr);  // an idle helper that ended meanwhile (its thread ended): start another
      continue;
    }
    End(step == SvgHelperStep::Cancelled ? "cancelled" : "failed");
    return step;
  }
}

SvgHelperStep SvgRenderSession::Render(uint32_t outW, uint32_t outH, float scale, double docW, double docH,
                                       const CancelToken* cancel, std::shared_ptr<uint8_t[]>& pixels) {
  if (pid_ <= 0) return SvgHelperStep::Failed;
  const uint64_t bytes = uint64_t(outW) * outH * 4;
  const int file = memfd_create("pellavo-svg-pixels", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  struct stat st {};
  // Sealed at its size, so the helper can neither shrink the file under the mapping nor grow it.
  if (file < 0 || ftruncate(file, static_cast<off_t>(bytes)) != 0 ||
      fcntl(file, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0 || fstat(file, &st) != 0 ||
      static_cast<uint64_t>(st.st_size) != bytes) {
    perf::Log("decode", "svg helper pixels-failed errno=%d %llu bytes", errno, static_cast<unsigned long long>(bytes));
    if (file >= 0) close(file);
    End(nullptr);
    return SvgHelperStep::Failed;
  }
  SvgRenderGo go;
  go.outW = outW;
  go.outH = outH;
  go.scale = scale;
  go.docW = docW;
  go.docH = docH;
  SvgRenderDone done;
  SvgHelperStep step = Send(&go, sizeof go, file, cancel);
  if (step == SvgHelperStep::Ok) step = Receive(&done, sizeof done, cancel, nullptr);
  if (step == SvgHelperStep::Ok && done.status != static_cast<uint32_t>(SvgRenderStatus::Ok)) {
    perf::Log("decode", "svg helper refused reason=%s pid=%d", SvgRenderStatusName(done.status), static_cast<int>(pid_));
    close(file);
    End(nullptr);
    return SvgHelperStep::Failed;
  }
  if (step != SvgHelperStep::Ok) {
    close(file);
    End(step == SvgHelperStep::Cancelled ? "cancelled" : "failed");
    return step;
  }
  void* map = mmap(nullptr, static_cast<size_t>(bytes), PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
  close(file);
  {
    std::lock_guard<std::mutex> lock(gIdleMutex);
    if (gIdle.size() < kIdleHelpers) {
      gIdle.push_back({pid_, socket_});
      pid_ = 0;
      socket_ = -1;
    }
  }
  End(nullptr);  // a helper the idle list has no room for
  if (map == MAP_FAILED) return SvgHelperStep::Failed;
  try {
    pixels = std::shared_ptr<uint8_t[]>(static_cast<uint8_t*>(map),
                                        [bytes](uint8_t* p) { munmap(p, static_cast<size_t>(bytes)); });
  } catch (const std::bad_alloc&) {
    return SvgHelperStep::Failed;  // the deleter has unmapped it
  }
  return SvgHelperStep::Ok;
}

}  // namespace vrellcore
