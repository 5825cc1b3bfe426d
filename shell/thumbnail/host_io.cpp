/*
 * Lends an open file to the shell library as callbacks, writes the finished output, and caps what
 * the process may use. InputFile owns its descriptor from a successful Open until destruction;
 * Stream passes the object itself as the user pointer, which Read and Stat cast back. Read moves
 * the descriptor's own offset, so successive calls go through the file once, from start to end.
 * WriteOutput first tries an existing target, and only ENOENT leads to the path that makes a new
 * file.
 */
#include "shell/thumbnail/host_io.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace vrellshell {

namespace {

constexpr int32_t kReadFault = static_cast<int32_t>(0x8007001E);  // HRESULT_FROM_WIN32(ERROR_READ_FAULT)

// Sets the soft and the hard limit alike, neither above the current hard limit, since raising that
// needs privilege: 30 under a hard limit of 10 becomes 10.
void Limit(int resource, rlim_t value) {
  rlimit current{};
  if (getrlimit(resource, &current) != 0) return;
  rlimit next{std::min(value, current.rlim_max), std::min(value, current.rlim_max)};
  setrlimit(resource, &next);
}

}  // namespace

InputFile::~InputFile() {
  if (fd_ >= 0) close(fd_);
}

bool InputFile::Open(const std::string& path, std::string* why) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd_ < 0) {
    if (why) *why = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (why) *why = "not a regular file";
    close(fd_);
    fd_ = -1;
    return false;
  }
  const int flags = fcntl(fd_, F_GETFL);
  if (flags >= 0) fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  path_ = path;
  size_ = static_cast<uint64_t>(st.st_size);
  return true;
}

// Call it after a successful Open: the name pointer comes from path_, which is set only there.
PellavoShellStream InputFile::Stream() {
  return PellavoShellStream{this, &InputFile::Read, &InputFile::Stat, path_.c_str()};
}

int32_t InputFile::Read(void* user, void* buffer, uint32_t size, uint32_t* bytesRead) {
  auto* self = static_cast<InputFile*>(user);
  uint32_t done = 0;
  while (done < size) {
    const ssize_t n = read(self->fd_, static_cast<uint8_t*>(buffer) + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      *bytesRead = done;
      return kReadFault;
    }
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
  }
  *bytesRead = done;
  // A short count here means the end of the file: 100 bytes left for a request of 4096 give a
  // count of 100 and S_FALSE.
  return done < size ? PELLAVOSHELL_S_FALSE : PELLAVOSHELL_S_OK;
}

int32_t InputFile::Stat(void* user, const char** name, uint64_t* size) {
  auto* self = static_cast<InputFile*>(user);
  *name = self->path_.c_str();
  *size = self->size_;
  return PELLAVOSHELL_S_OK;
}

namespace {

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool WriteOutput(const std::string& target, const std::string& bytes, std::string* why) {
  // A consumer that made the output file itself may read it through its own descriptor
  // (tumbler does), so an existing file is written in place; a failed write empties it again.
  const int existing = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (existing >= 0) {
    // Zeroed, so a failed fstat leaves st_mode at 0 and the S_ISREG test below skips the
    // truncation.
    struct stat st {};
    bool ok = fstat(existing, &st) == 0 && S_ISREG(st.st_mode) && ftruncate(existing, 0) == 0 &&
              WriteAll(existing, bytes);
    if (!ok) {
      if (why) *why = std::strerror(errno ? errno : EINVAL);
      if (S_ISREG(st.st_mode)) (void)ftruncate(existing, 0);
    }
    if (close(existing) != 0) ok = false;
    return ok;
  }
  if (errno != ENOENT) {
    if (why) *why = std::strerror(errno);
    return false;
  }
  // The temporary name lies in the target's own folder, so the rename stays within one file
  // system. sizeof counts the suffix's NUL, which ends the string that mkostemp fills in.
  std::vector<char> name(target.begin(), target.end());
  const char kSuffix[] = ".pellavo-XXXXXX";
  name.insert(name.end(), kSuffix, kSuffix + sizeof(kSuffix));
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    if (why) *why = std::strerror(errno);
    return false;
  }
  bool ok = WriteAll(fd, bytes);
  // Closed before the rename, so a write error reported only by close keeps the target name from
  // appearing.
  if (close(fd) != 0) ok = false;
  // A new name only: a file that appeared meanwhile is not replaced.
  if (ok && renameat2(AT_FDCWD, name.data(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) ok = false;
  if (!ok) {
    if (why) *why = std::strerror(errno);
    unlink(name.data());
  }
  return ok;
}

void LimitHostResources() {
  // The shift is done in rlim_t because 2 << 30 does not fit a 32-bit int.
  Limit(RLIMIT_AS, rlim_t{2} << 30);
  Limit(RLIMIT_CPU, 30);
}

}  // namespace vrellshell
