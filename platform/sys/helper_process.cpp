/*
 * Starts a helper program with one end of a socket pair as its descriptor 3, exchanges bytes with
 * it and ends it. Start must succeed before Send and Receive can do anything; both loop over
 * non-blocking calls, asking the stop function before each try and polling briefly when the socket
 * is not ready. pid_ and socket_ are set together by Start and cleared together by End, Forget or
 * a move, so one object at a time owns a helper. The memory file functions create and map a block
 * whose descriptor Send can pass along.
 */
#include "platform/sys/helper_process.h"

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
#include <new>

extern char** environ;

namespace plat {

namespace {

// Caps one sendmsg at 1 MiB so that `stop` is asked between pieces: 2.5 MiB takes at least three
// calls.
constexpr uint64_t kSendChunk = 1u << 20;

}  // namespace

HelperProcess::~HelperProcess() { End(); }

// The source is left without pid and socket, so its destructor neither kills the helper nor closes
// the socket.
HelperProcess::HelperProcess(HelperProcess&& other) noexcept : pid_(other.pid_), socket_(other.socket_) {
  other.pid_ = 0;
  other.socket_ = -1;
}

HelperProcess& HelperProcess::operator=(HelperProcess&& other) noexcept {
  if (this != &other) {
    // The helper held so far is killed and reaped first; overwriting pid_ would leave it running
    // with no owner.
    End();
    pid_ = other.pid_;
    socket_ = other.socket_;
    other.pid_ = 0;
    other.socket_ = -1;
  }
  return *this;
}

bool HelperProcess::Start(const std::string& path, const std::vector<std::string>& args, int& error) {
  End();
  error = 0;
  int pair[2] = {-1, -1};
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    error = errno;
    return false;
  }
  // The helper's end is moved above its place there, so the dup2 never meets itself.
  int child = pair[1];
  if (child <= kSocketFd) {
    child = fcntl(pair[1], F_DUPFD_CLOEXEC, kSocketFd + 1);
    close(pair[1]);
  }
  if (child < 0) {
    error = errno;
    close(pair[0]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  // dup2 leaves descriptor 3 without close-on-exec, so it survives into the helper. It must come
  // before the closefrom, which closes `child`, itself 4 or higher.
  posix_spawn_file_actions_adddup2(&actions, child, kSocketFd);
  posix_spawn_file_actions_addclosefrom_np(&actions, kSocketFd + 1);
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // Blocked and ignored signals would otherwise be inherited across the exec.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The helper must hold the only copy of its end; with one left open here, Receive would not see
  // the socket close when the helper ends.
  close(child);
  if (rc != 0) {
    // posix_spawn returns its error code instead of setting errno.
    error = rc;
    close(pair[0]);
    return false;
  }
  pid_ = pid;
  socket_ = pair[0];
  fcntl(socket_, F_SETFL, fcntl(socket_, F_GETFL) | O_NONBLOCK);
  return true;
}

// Ok means the socket took all the bytes, not that the helper has read them. Stopped or Failed can
// leave part of the data sent, so the stream is then at an unknown place. With size 0 nothing is
// sent, `fd` included.
HelperProcess::Step HelperProcess::Send(const void* data, uint64_t size, int fd, StopFn stop, const void* user) {
  if (socket_ < 0) return Step::Failed;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  while (size > 0) {
    if (stop && stop(user)) return Step::Stopped;
    iovec iov{const_cast<uint8_t*>(p), static_cast<size_t>(std::min(size, kSendChunk))};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    if (fd >= 0) {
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
      // The descriptor went with these bytes; later pieces must not carry it again. A try that
      // sent nothing keeps it for the next one.
      fd = -1;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd pfd{socket_, POLLOUT, 0};
      // The result is not needed: ready or timed out, the loop asks `stop` and tries again.
      poll(&pfd, 1, kPollMs);
      continue;
    }
    return Step::Failed;
  }
  return Step::Ok;
}

HelperProcess::Step HelperProcess::Receive(void* data, uint64_t size, StopFn stop, const void* user, bool* started) {
  if (socket_ < 0) return Step::Failed;
  uint8_t* p = static_cast<uint8_t*>(data);
  while (size > 0) {
    if (stop && stop(user)) return Step::Stopped;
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
    // Reached on an error and also when recv returns 0, the helper's end being closed before all
    // of `size` came.
    return Step::Failed;
  }
  return Step::Ok;
}

HelperProcess::Ending HelperProcess::End() {
  Ending ending;
  const pid_t pid = pid_;
  // Cleared before the reap, so a second End returns the default Ending and cannot signal a pid
  // the system has since reused.
  pid_ = 0;
  // Killed before its socket closes: a helper that would end on the closed socket by itself
  // must not be reported as having exited.
  if (pid > 0) kill(pid, SIGKILL);
  if (socket_ >= 0) close(socket_);
  socket_ = -1;
  if (pid <= 0) return ending;
  int status = 0;
  pid_t got;
  do {
    // A helper that had already exited waits unreaped until here, so its own exit code is still
    // reported despite the kill above.
    got = waitpid(pid, &status, 0);
  } while (got < 0 && errno == EINTR);
  if (got == pid && WIFEXITED(status)) ending.exitCode = WEXITSTATUS(status);
  if (got == pid && WIFSIGNALED(status)) ending.signal = WTERMSIG(status);
  return ending;
}

void HelperProcess::Forget() {
  if (socket_ >= 0) close(socket_);
  socket_ = -1;
  pid_ = 0;
}

int CreateSealedMemoryFile(const char* name, uint64_t bytes) {
  const int fd = memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  struct stat st {};
  if (ftruncate(fd, static_cast<off_t>(bytes)) != 0 ||
      fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0 || fstat(fd, &st) != 0 ||
      static_cast<uint64_t>(st.st_size) != bytes) {
    // close may overwrite errno, which the caller reads for the cause.
    const int e = errno;
    close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

std::shared_ptr<uint8_t[]> MapMemoryFile(int fd, uint64_t bytes) {
  if (fd < 0 || bytes == 0) return nullptr;
  void* map = mmap(nullptr, static_cast<size_t>(bytes), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) return nullptr;
  try {
    return std::shared_ptr<uint8_t[]>(static_cast<uint8_t*>(map),
                                      [bytes](uint8_t* p) { munmap(p, static_cast<size_t>(bytes)); });
  } catch (const std::bad_alloc&) {
    return nullptr;  // the deleter has unmapped it
  }
}

}  // namespace plat
