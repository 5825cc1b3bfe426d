#include "platform/fs/folder_changes.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/text/text.h"

namespace plat {

namespace {

// File and folder names only. Subfolders are never reached through a symbolic link unless
// asked; the watched folder itself may be named by one.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR | IN_EXCL_UNLINK;
constexpr std::size_t kBufferBytes = 65536;
constexpr int kNewHalfWaitMs = 20;

std::uint32_t FlagsOf(std::uint32_t mask) {
  std::uint32_t f = 0;
  if (mask & IN_CREATE) f |= kFolderChangeCreated;
  if (mask & IN_DELETE) f |= kFolderChangeDeleted;
  if (mask & IN_MOVED_FROM) f |= kFolderChangeMovedFrom;
  if (mask & IN_MOVED_TO) f |= kFolderChangeMovedTo;
  if (mask & IN_ISDIR) f |= kFolderChangeIsFolder;
  if (mask & IN_Q_OVERFLOW) f |= kFolderChangeOverflow;
  if (mask & IN_IGNORED) f |= kFolderChangeWatchGone;
  return f;
}

// Calls visit(record, name bytes) for each whole record of a read, in order; a record cut off
// by the end of the bytes ends the walk.
template <class Visit>
void ForEachRecord(const std::uint8_t* data, std::size_t bytes, Visit visit) {
  std::size_t off = 0;
  while (off + sizeof(inotify_event) <= bytes) {
    inotify_event ev;
    std::memcpy(&ev, data + off, sizeof ev);
    const std::size_t next = off + sizeof(inotify_event) + ev.len;
    if (next > bytes) break;
    visit(ev, reinterpret_cast<const char*>(data + off + sizeof(inotify_event)));
    off = next;
  }
}

// Whether the last whole record of a read is the old half of a rename. The kernel queues the
// new half right after it, but a read can fall between the two.
bool EndsWithMoveFrom(const std::uint8_t* data, std::size_t bytes) {
  bool last = false;
  ForEachRecord(data, bytes, [&](const inotify_event& ev, const char*) { last = (ev.mask & IN_MOVED_FROM) != 0; });
  return last;
}

}  // namespace

std::vector<FolderChange> DecodeFolderChanges(const std::uint8_t* data, std::size_t bytes) {
  std::vector<FolderChange> out;
  ForEachRecord(data, bytes, [&](const inotify_event& ev, const char* rawName) {
    FolderChange c;
    c.watch = ev.wd;
    c.cookie = ev.cookie;
    c.flags = FlagsOf(ev.mask);
    if (ev.len > 0) c.name.assign(rawName, strnlen(rawName, ev.len));
    out.push_back(std::move(c));
  });
  return out;
}

StopSignal::~StopSignal() { Close(); }

bool StopSignal::Open() {
  Close();
  fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return fd_ >= 0;
}

void StopSignal::Raise() {
  if (fd_ < 0) return;
  const std::uint64_t one = 1;
  (void)!::write(fd_, &one, sizeof one);
}

void StopSignal::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

FolderChangeQueue::~FolderChangeQueue() {
  if (fd_ >= 0) ::close(fd_);
}

int FolderChangeQueue::Open() {
  if (fd_ >= 0) return 0;
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return errno ? errno : EMFILE;
  try {
    buffer_.assign(kBufferBytes, 0);
  } catch (...) {
    ::close(fd_);
    fd_ = -1;
    return ENOMEM;
  }
  return 0;
}

int FolderChangeQueue::Watch(const std::wstring& path, bool followLink, int* watch) {
  if (fd_ < 0) return EBADF;
  const std::uint32_t mask = followLink ? kWatchMask : kWatchMask | IN_DONT_FOLLOW;
  const int wd = ::inotify_add_watch(fd_, PathToOs(path).c_str(), mask);
  if (wd < 0) return errno ? errno : EIO;
  if (watch) *watch = wd;
  return 0;
}

void FolderChangeQueue::Unwatch(int watch) {
  if (fd_ >= 0) ::inotify_rm_watch(fd_, watch);
}

FolderChangeQueue::Wait FolderChangeQueue::WaitForRecords(const StopSignal& stop) {
  for (;;) {
    pollfd fds[2] = {{stop.Descriptor(), POLLIN, 0}, {fd_, POLLIN, 0}};
    const int n = ::poll(fds, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Wait::Failed;
    if (fds[0].revents & POLLIN) return Wait::Stopped;
    if (fds[1].revents & POLLIN) return Wait::Records;
    return Wait::Failed;
  }
}

int FolderChangeQueue::Read(std::vector<FolderChange>& out) {
  out.clear();
  if (fd_ < 0) return EBADF;
  const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
  if (got < 0) return (errno == EAGAIN || errno == EINTR) ? 0 : errno;
  std::size_t bytes = static_cast<std::size_t>(got);
  // The new half of a rename follows within a few milliseconds, or was never coming (moved out).
  const std::size_t room = buffer_.size() - bytes;
  if (room >= sizeof(inotify_event) + NAME_MAX + 1 && EndsWithMoveFrom(buffer_.data(), bytes)) {
    pollfd fd{fd_, POLLIN, 0};
    if (::poll(&fd, 1, kNewHalfWaitMs) > 0) {
      const ssize_t more = ::read(fd_, buffer_.data() + bytes, room);
      if (more > 0) bytes += static_cast<std::size_t>(more);
    }
  }
  out = DecodeFolderChanges(buffer_.data(), bytes);
  return 0;
}

}  // namespace plat
