// The mount table kept between calls and read again when the kernel says it changed: a poll
// of an open mountinfo reports POLLPRI (with POLLERR) once after each change of the table.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <mutex>

#include "platform/fs/mount_info.h"

namespace plat {
namespace {

std::shared_ptr<const MountSnapshot> ReadSnapshot() {
  auto snap = std::make_shared<MountSnapshot>();
  snap->mounts = ReadMountInfo();
  snap->mayStall.reserve(snap->mounts.size());
  for (const MountEntry& m : snap->mounts) snap->mayStall.push_back(MountMayStall(m, "/sys") ? 1 : 0);
  return snap;
}

}  // namespace

bool MountSnapshot::PathMayStall(const std::string& absPath) const {
  const MountEntry* m = MountOfPathText(mounts, absPath);
  if (!m) return false;
  const size_t i = static_cast<size_t>(m - mounts.data());
  return i < mayStall.size() && mayStall[i] != 0;
}

std::shared_ptr<const MountSnapshot> CurrentMounts() {
  static std::mutex mutex;
  static int watch = -1;
  static pid_t owner = 0;
  static std::shared_ptr<const MountSnapshot> kept;
  std::lock_guard<std::mutex> lock(mutex);
  // A forked child shares the parent's open file, and with it the change mark a poll takes:
  // each process watches through a file of its own, opened in its own mount namespace.
  const pid_t self = ::getpid();
  if (owner != self) {
    if (watch >= 0) ::close(watch);
    owner = self;
    kept.reset();
    // Opened before the first read, so a change after the open is reported.
    watch = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  }
  if (watch < 0) return ReadSnapshot();
  pollfd p{watch, POLLPRI, 0};
  const bool changed = ::poll(&p, 1, 0) > 0 && (p.revents & (POLLPRI | POLLERR)) != 0;
  if (changed || !kept) kept = ReadSnapshot();
  return kept;
}

}  // namespace plat
