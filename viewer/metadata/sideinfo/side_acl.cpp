// The access list of a file as the kernel stores it (system.posix_acl_access), read, compared
// and set by descriptor, and the errors the replacement logs.
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fs/file_api.h"
#include "viewer/metadata/sideinfo/side_internal.h"

namespace metadata {

namespace {

constexpr char kAccessAcl[] = "system.posix_acl_access";

// These errors mean that the file has no access list or its file system keeps none, which callers
// treat as an empty list and not as a failure.
bool NoAcl(int err) { return err == ENODATA || err == ENOTSUP || err == EOPNOTSUPP; }

int DefaultRename(const char* from, const char* to) { return ::renameat(AT_FDCWD, from, AT_FDCWD, to); }

// Never null, since SetRenameCallForTest turns null into the default; `g_beforeMove` may be null
// and is checked before use.
RenameCall g_rename = DefaultRename;
BeforeMoveHook g_beforeMove = nullptr;

}  // namespace

std::uint32_t ErrorOf(int err) {
  if (err == EBUSY || err == ETXTBSY) return 32;
  return plat::FileErrorFromErrno(err);
}

void SetRenameCallForTest(RenameCall call) { g_rename = call ? call : DefaultRename; }
RenameCall CurrentRenameCall() { return g_rename; }
// GuardedMove exchanges names only when this is true, so a rename set by a test is really the one
// called.
bool RenameCallIsDefault() { return g_rename == DefaultRename; }
void SetBeforeMoveHookForTest(BeforeMoveHook hook) { g_beforeMove = hook; }
BeforeMoveHook CurrentBeforeMoveHook() { return g_beforeMove; }

bool ReadDacl(int fd, std::vector<std::uint8_t>& acl, std::uint32_t* error) {
  acl.assign(256, 0);
  ssize_t got = ::fgetxattr(fd, kAccessAcl, acl.data(), acl.size());
  if (got < 0 && errno == ERANGE) {
    // The list did not fit in 256 bytes, so its size is asked for and it is read again. If it
    // vanished in between, this call's ENODATA makes the result an empty list.
    const ssize_t need = ::fgetxattr(fd, kAccessAcl, nullptr, 0);
    if (need > 0) {
      acl.assign(static_cast<std::size_t>(need), 0);
      got = ::fgetxattr(fd, kAccessAcl, acl.data(), acl.size());
    }
  }
  if (got < 0) {
    const int err = errno;
    acl.clear();
    if (NoAcl(err)) return true;
    if (error) *error = ErrorOf(err);
    return false;
  }
  // Drops the zero padding, so DaclEquals compares stored bytes only.
  acl.resize(static_cast<std::size_t>(got));
  return true;
}

bool DaclEquals(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) { return a == b; }

bool ApplyDacl(int fd, const std::vector<std::uint8_t>& acl, std::uint32_t* error) {
  const int rc = acl.empty() ? ::fremovexattr(fd, kAccessAcl) : ::fsetxattr(fd, kAccessAcl, acl.data(), acl.size(), 0);
  // Removing a list that is not there counts as done; failing to set one does not.
  if (rc == 0 || (acl.empty() && NoAcl(errno))) return true;
  if (error) *error = ErrorOf(errno);
  return false;
}

bool SyncFolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // "a.jpg" gives ".", "/a.jpg" gives "/" and "/x/a.jpg" gives "/x". Without the middle case the
  // folder would be an empty string, which open rejects.
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // EINVAL means this descriptor cannot be synced at all, so it is not counted as a failure.
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
  ::close(fd);
  return ok;
}

}  // namespace metadata
