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
#include <new>

#include "core/base/perf_log.h"
#include "core/decode/svg_render/svg_render_wire.h"
#include "platform/sys/process.h"

extern char** environ;

namespace vrellcore {

namespace {

// How long one wait for the helper lasts before the cancel is looked at again.
constexpr int kPollMs = 5;
constexpr uint64_t kSendChunk = 1u << 20;
// The descriptors are moved above the helper's own two before they are handed over, so that
// one dup2 never overwrites the other's source.
constexpr int kFirstFreeFd = 5;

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

bool SvgRenderSession::Spawn() {
  t0_ = NowMs();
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
  socket_ = MoveAbove(pair[0]);
  const int child = MoveAbove(pair[1]);
  pixels_ = MoveAbove(memfd_create("pellavo-svg-pixels", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (socket_ < 0 || child < 0 || pixels_ < 0) {
    perf::Log("decode", "svg helper spawn-failed errno=%d", errno);
    if (child >= 0) close(child);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, child, kSvgRenderSocketFd);
  posix_spawn_file_actions_adddup2(&actions, pixels_, kSvgRenderPixelsFd);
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

SvgHelperStep SvgRenderSession::Send(const void* data, uint64_t size, const CancelToken* cancel) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    if (IsCancelled(cancel)) return SvgHelperStep::Cancelled;
    const ssize_t n = send(socket_, p, static_cast<size_t>(std::min(size, kSendChunk)), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      p += n;
      size -= static_cast<uint64_t>(n);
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

SvgHelperStep SvgRenderSession::Receive(void* data, uint64_t size, const CancelToken* cancel) {
  uint8_t* p = static_cast<uint8_t*>(data);
  while (size > 0) {
    if (IsCancelled(cancel)) return SvgHelperStep::Cancelled;
    const ssize_t n = recv(socket_, p, static_cast<size_t>(size), MSG_DONTWAIT);
    if (n > 0) {
      p += n;
      size -= static_cast<uint64_t>(n);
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
  if (pixels_ >= 0) close(pixels_);
  socket_ = -1;
  pixels_ = -1;
}

SvgHelperStep SvgRenderSession::Open(const uint8_t* text, uint64_t textSize, bool hasText, const std::string& rules,
                                     uint64_t dataLimit, const CancelToken* cancel, double& docW, double& docH) {
  if (!Spawn()) {
    End(nullptr);
    return SvgHelperStep::Failed;
  }
  SvgRenderRequest req;
  req.textBytes = textSize;
  req.rulesBytes = hasText ? rules.size() : 0;
  req.dataLimit = dataLimit;
  req.hasText = hasText ? 1 : 0;
  SvgDocumentReply reply;
  SvgHelperStep step = Send(&req, sizeof req, cancel);
  if (step == SvgHelperStep::Ok) step = Send(text, textSize, cancel);
  if (step == SvgHelperStep::Ok && req.rulesBytes > 0) step = Send(rules.data(), rules.size(), cancel);
  if (step == SvgHelperStep::Ok) step = Receive(&reply, sizeof reply, cancel);
  if (step == SvgHelperStep::Ok && reply.status != static_cast<uint32_t>(SvgRenderStatus::Ok)) {
    perf::Log("decode", "svg helper refused reason=%s pid=%d", SvgRenderStatusName(reply.status), static_cast<int>(pid_));
    End(nullptr);
    return SvgHelperStep::Failed;
  }
  if (step != SvgHelperStep::Ok) {
    End(step == SvgHelperStep::Cancelled ? "cancelled" : "failed");
    return step;
  }
  docW = reply.docW;
  docH = reply.docH;
  return SvgHelperStep::Ok;
}

SvgHelperStep SvgRenderSession::Render(uint32_t outW, uint32_t outH, float scale, double docW, double docH,
                                       const CancelToken* cancel, std::shared_ptr<uint8_t[]>& pixels) {
  if (pid_ <= 0) return SvgHelperStep::Failed;
  const uint64_t bytes = uint64_t(outW) * outH * 4;
  struct stat st {};
  // Sealed at its size, so the helper can neither shrink the file under the mapping nor grow it.
  if (ftruncate(pixels_, static_cast<off_t>(bytes)) != 0 ||
      fcntl(pixels_, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0 || fstat(pixels_, &st) != 0 ||
      static_cast<uint64_t>(st.st_size) != bytes) {
    perf::Log("decode", "svg helper pixels-failed errno=%d %llu bytes", errno, static_cast<unsigned long long>(bytes));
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
  SvgHelperStep step = Send(&go, sizeof go, cancel);
  if (step == SvgHelperStep::Ok) step = Receive(&done, sizeof done, cancel);
  if (step == SvgHelperStep::Ok && done.status != static_cast<uint32_t>(SvgRenderStatus::Ok)) {
    perf::Log("decode", "svg helper refused reason=%s pid=%d", SvgRenderStatusName(done.status), static_cast<int>(pid_));
    End(nullptr);
    return SvgHelperStep::Failed;
  }
  if (step != SvgHelperStep::Ok) {
    End(step == SvgHelperStep::Cancelled ? "cancelled" : "failed");
    return step;
  }
  void* map = mmap(nullptr, static_cast<size_t>(bytes), PROT_READ | PROT_WRITE, MAP_SHARED, pixels_, 0);
  End(nullptr);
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
