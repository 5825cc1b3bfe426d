/*
 * Carries Win32-style file calls out on POSIX descriptors. CreateFileW and CreateUnnamedFile
 * register a FileObject and hand out a HANDLE; the calls that take a handle look the object up
 * again, run the system call on its descriptor and turn a failing errno into the thread's last
 * error. That conversion also records the errno, so ErrnoBehind can later tell causes apart that
 * share one Win32 code. Unnamed files get a name only when they are linked, and deletion by handle
 * relies on the name kept in the object.
 */
#include "platform/fs/file_api.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/fs/safe_file.h"
#include "platform/sys/hooks.h"
#include "platform/text/text.h"
#include "platform/win/last_error.h"

namespace {

// Owns the descriptor, so an early return in CreateFileW after a successful open still closes it.
// osPath is the name given at opening or linking; it does not follow a later rename and is empty
// for an unnamed file until that is linked.
struct FileObject : HANDLE__ {
  int fd = -1;
  std::string osPath;
  ~FileObject() override {
    if (fd >= 0) close(fd);
  }
};

// The shared pointer keeps the descriptor open for as long as the caller holds it, since only the
// destructor closes it.
std::shared_ptr<FileObject> FileOf(HANDLE h) {
  auto f = plat::LookupHandleAs<FileObject>(h);
  if (!f) SetLastError(ERROR_INVALID_HANDLE);
  return f;
}

// Reads errno, so it must run before any other call that could change it. Callers returning a
// handle use it with a comma: the error is set first, then INVALID_HANDLE_VALUE is the result.
BOOL FailErrno() {
  SetLastError(plat::FileErrorFromErrno(errno));
  return FALSE;
}

// Works on the text alone: "a/b" gives "a", "/b" gives "/" and "b" gives ".".
std::string FolderOf(const std::string& p) {
  const auto slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : p.substr(0, slash);
}

// Whether the caller may remove the name `os` (described by `st`) from its folder.
bool MayDelete(const std::string& os, const struct stat& st) {
  // Removing a name takes write and search permission on its folder, not on the file. AT_EACCESS
  // tests the effective ids, as unlink itself would.
  const std::string folder = FolderOf(os);
  if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return false;
  struct stat fs{};
  if (stat(folder.c_str(), &fs) != 0) return false;
  const uid_t me = geteuid();
  // In a sticky folder such as /tmp only root, the file's owner or the folder's owner may remove a
  // name. errno is set by hand because callers report a refusal through it.
  if ((fs.st_mode & S_ISVTX) && me != 0 && st.st_uid != me && fs.st_uid != me) {
    errno = EACCES;
    return false;
  }
  return true;
}

BOOL SyncFolderOf(const std::string& os) { return plat::SyncParentFolder(plat::Utf8ToWide(os)) ? TRUE : FALSE; }

}  // namespace

namespace plat {

namespace {

// The errno behind the thread's last mapped error: the mapping folds several causes (a
// read-only device and a refused permission are both ERROR_ACCESS_DENIED), and a message
// that names the cause needs the one it came from.
thread_local int t_lastErrno = 0;

// Kept free of side effects so that ErrnoBehind can repeat the mapping without touching the
// recorded errno.
DWORD MapErrno(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EACCES: case EPERM: case EROFS: case EISDIR: case ETXTBSY: return ERROR_ACCESS_DENIED;
    case ENOSPC: case EDQUOT: return ERROR_DISK_FULL;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EIO: return ERROR_WRITE_FAULT;
    default: return ERROR_WRITE_FAULT;
  }
}

}  // namespace

DWORD FileErrorFromErrno(int err) {
  t_lastErrno = err;
  return MapErrno(err);
}

// Answers only when the recorded errno still maps to the error asked about. After EROFS,
// ERROR_ACCESS_DENIED gives EROFS but ERROR_DISK_FULL gives 0. The test is needed because some
// paths set the last error directly and leave an older errno recorded.
int ErrnoBehind(DWORD error) {
  return t_lastErrno != 0 && MapErrno(t_lastErrno) == error ? t_lastErrno : 0;
}

// The descriptor stays owned by the handle's object, so the caller must not close it or keep it
// beyond the handle's life.
int FileDescriptorOf(HANDLE file) {
  auto f = FileOf(file);
  return f ? f->fd : -1;
}

bool ReserveFileSpace(HANDLE file, std::uint64_t size) {
  auto f = FileOf(file);
  if (!f) return false;
  // posix_fallocate rejects a length of zero with EINVAL, so nothing to reserve counts as success
  // here. It returns its error instead of setting errno, hence rc below.
  if (size == 0) return true;
  const int rc = posix_fallocate(f->fd, 0, static_cast<off_t>(size));
  if (rc != 0) {
    SetLastError(FileErrorFromErrno(rc));
    return false;
  }
  return true;
}

// Copies exactly `size` bytes between the current positions of both files, in pieces of at most 16
// MiB: 40 MiB is asked for as 16, 16 and 8 when no piece comes up short. The null offsets make
// copy_file_range advance both file positions, so a switch to read and write carries on where it
// stopped.
bool CopyFileData(HANDLE from, HANDLE to, std::uint64_t size) {
  auto in = FileOf(from), out = FileOf(to);
  if (!in || !out) return false;
  constexpr std::uint64_t kPiece = 16u << 20;
  bool plain = false;
  std::vector<char> buf;
  while (size > 0) {
    const size_t want = static_cast<size_t>(std::min(size, kPiece));
    ssize_t n;
    if (!plain) {
      n = copy_file_range(in->fd, nullptr, out->fd, nullptr, want, 0);
      // These errors mean the kernel cannot copy directly between this pair. `size` has not
      // changed, so the same piece is tried again by read and write, and the loop stays with that.
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
        plain = true;
        continue;
      }
    } else {
      buf.resize(want);
      n = read(in->fd, buf.data(), want);
      if (n > 0) {
        DWORD written = 0;
        // WriteFile writes all n bytes or fails, so n below is right for both files.
        if (!WriteFile(to, buf.data(), static_cast<DWORD>(n), &written, nullptr)) return false;
      }
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetLastError(FileErrorFromErrno(errno));
      return false;
    }
    // The source ended before `size` bytes were copied. What was already copied stays in the
    // target.
    if (n == 0) {
      SetLastError(ERROR_HANDLE_EOF);
      return false;
    }
    size -= static_cast<std::uint64_t>(n);
  }
  return true;
}

// Follows links and keeps the set-id and sticky bits along with the permissions. A failure is -1
// and leaves the last error alone.
int FileModeOf(const std::wstring& path) {
  struct stat st{};
  if (stat(WideToUtf8(path).c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

// Opens a file without a name, which vanishes with its last descriptor unless linked. Failure is
// -1 with errno set; the test hook reports the same errno as a file system lacking the feature, so
// callers take the same path.
int CreateUnnamedDescriptor(const std::string& osFolder, int mode) {
  if (plat::TestHooksOn() && plat::HookIsOne(plat::Hook::TestNoTmpfile)) {
    errno = EOPNOTSUPP;
    return -1;
  }
  // O_EXCL is absent because together with O_TMPFILE it would forbid linking the file later.
  const int fd = open(osFolder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, static_cast<mode_t>(mode));
  // Kernels and file systems without unnamed files answer EOPNOTSUPP, or EISDIR and EINVAL
  // where the flag is not known at all.
  if (fd < 0 && (errno == EISDIR || errno == EINVAL)) errno = EOPNOTSUPP;
  return fd;
}

// Returns 0 or the errno value itself, not -1. linkat never replaces an existing name, so a taken
// one comes back as EEXIST, and there the second way is not tried.
int LinkUnnamedDescriptor(int fd, const std::string& osPath) {
  // The descriptor's own link needs CAP_DAC_READ_SEARCH; its /proc entry works for anyone.
  if (linkat(fd, "", AT_FDCWD, osPath.c_str(), AT_EMPTY_PATH) == 0) return 0;
  if (errno == EEXIST) return EEXIST;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  // AT_SYMLINK_FOLLOW makes the link go to the open file behind the /proc entry and not to the
  // entry itself.
  return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, osPath.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

HANDLE CreateUnnamedFile(const std::wstring& folder) {
  auto object = std::make_unique<FileObject>();
  object->fd = CreateUnnamedDescriptor(WideToUtf8(folder), 0666);
  if (object->fd < 0) {
    const int err = errno;
    // EOPNOTSUPP gets its own code because MapErrno would fold it into ERROR_WRITE_FAULT, and a
    // caller could not tell a missing feature from a failed write.
    SetLastError(err == EOPNOTSUPP ? ERROR_NOT_SUPPORTED : FileErrorFromErrno(err));
    return INVALID_HANDLE_VALUE;
  }
  return RegisterHandle(std::move(object));
}

bool LinkUnnamedFile(HANDLE file, const std::wstring& path) {
  auto f = FileOf(file);
  if (!f) return false;
  const std::string os = WideToUtf8(path);
  if (const int err = LinkUnnamedDescriptor(f->fd, os)) {
    SetLastError(FileErrorFromErrno(err));
    return false;
  }
  // Set only once the link exists: deletion through the handle looks the file up by this name.
  f->osPath = os;
  return true;
}

}  // namespace plat

// Opens in one of two ways: without read or write access the handle only refers to the name,
// otherwise it must be a regular file. The share mode, the security argument and the template
// handle are ignored.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD, void*, DWORD disposition, DWORD flags, HANDLE) {
  if (!path || !*path) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  const std::string os = plat::WideToUtf8(path);
  const bool read = access & GENERIC_READ;
  const bool write = access & GENERIC_WRITE;
  const bool noFollow = flags & FILE_FLAG_OPEN_REPARSE_POINT;
  auto object = std::make_unique<FileObject>();
  object->osPath = os;
  int oflags = O_CLOEXEC;
  if (!read && !write) {
    // DELETE (or attribute) access alone: the name itself, answered by whether it may go.
    if (disposition != OPEN_EXISTING) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
    }
    struct stat st{};
    if ((noFollow ? lstat(os.c_str(), &st) : stat(os.c_str(), &st)) != 0) return FailErrno(), INVALID_HANDLE_VALUE;
    if ((access & DELETE) && !MayDelete(os, st)) return FailErrno(), INVALID_HANDLE_VALUE;
    // O_PATH needs no permission on the file itself and allows no reading or writing, but fstat
    // works on it, which deletion by handle depends on.
    object->fd = open(os.c_str(), O_PATH | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0));
    if (object->fd < 0) return FailErrno(), INVALID_HANDLE_VALUE;
    return plat::RegisterHandle(std::move(object));
  }
  oflags |= read && write ? O_RDWR : (write ? O_WRONLY : O_RDONLY);
  switch (disposition) {
    // O_EXCL makes the test and the creation one step, so an existing name fails with
    // ERROR_FILE_EXISTS.
    case CREATE_NEW: oflags |= O_CREAT | O_EXCL | O_NOFOLLOW; break;
    case CREATE_ALWAYS: oflags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: oflags |= O_CREAT; break;
    case TRUNCATE_EXISTING: oflags |= O_TRUNC; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
  }
  if (noFollow) oflags |= O_NOFOLLOW;
  // A FIFO or device must not block the open.
  object->fd = open(os.c_str(), oflags | O_NONBLOCK, 0666);
  if (object->fd < 0) return FailErrno(), INVALID_HANDLE_VALUE;
  struct stat st{};
  // Checks the object actually opened, whatever the name refers to by now. A folder opened for
  // reading gets this far and is refused with the same code that EISDIR maps to when writing.
  if (fstat(object->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  // Non-blocking mode was wanted for the open alone; later reads and writes use the ordinary mode.
  fcntl(object->fd, F_SETFL, fcntl(object->fd, F_GETFL) & ~O_NONBLOCK);
  if ((access & DELETE) && !MayDelete(os, st)) {
    // errno is saved because unlink may overwrite it. Only CREATE_NEW proves that this call made
    // the file, so only then is it removed again.
    const int err = errno;
    if (disposition == CREATE_NEW) unlink(os.c_str());
    SetLastError(plat::FileErrorFromErrno(err));
    return INVALID_HANDLE_VALUE;
  }
  return plat::RegisterHandle(std::move(object));
}

// Repeats short writes until everything is written, so success means all `size` bytes. On failure
// `written` tells how many got through, and the file position has moved by that much.
BOOL WriteFile(HANDLE file, const void* data, DWORD size, DWORD* written, void*) {
  if (written) *written = 0;
  auto f = FileOf(file);
  if (!f) return FALSE;
  const auto* p = static_cast<const unsigned char*>(data);
  DWORD done = 0;
  while (done < size) {
    const ssize_t n = write(f->fd, p + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (written) *written = done;
      return FailErrno();
    }
    // Without this a write that makes no progress would loop forever.
    if (n == 0) {
      if (written) *written = done;
      SetLastError(ERROR_WRITE_FAULT);
      return FALSE;
    }
    done += static_cast<DWORD>(n);
  }
  if (written) *written = done;
  return TRUE;
}

// Makes one successful read, which may return fewer bytes than asked. The end of the file is TRUE
// with a count of 0, not an error.
BOOL ReadFile(HANDLE file, void* data, DWORD size, DWORD* readOut, void*) {
  if (readOut) *readOut = 0;
  auto f = FileOf(file);
  if (!f) return FALSE;
  for (;;) {
    const ssize_t n = read(f->fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FailErrno();
    if (readOut) *readOut = static_cast<DWORD>(n);
    return TRUE;
  }
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER_VALUE distance, LARGE_INTEGER_VALUE* newPosition, DWORD method) {
  auto f = FileOf(file);
  if (!f) return FALSE;
  // Any method other than FILE_CURRENT and FILE_END counts from the start. In a file of 100 bytes,
  // -10 with FILE_END gives position 90; a result before the start fails with EINVAL.
  const int whence = method == FILE_CURRENT ? SEEK_CUR : (method == FILE_END ? SEEK_END : SEEK_SET);
  const off_t at = lseek(f->fd, static_cast<off_t>(distance), whence);
  if (at < 0) return FailErrno();
  if (newPosition) *newPosition = at;
  return TRUE;
}

// The current position becomes the file's size: data beyond it is cut off, and a position past the
// end extends the file with zeros.
BOOL SetEndOfFile(HANDLE file) {
  auto f = FileOf(file);
  if (!f) return FALSE;
  const off_t at = lseek(f->fd, 0, SEEK_CUR);
  if (at < 0 || ftruncate(f->fd, at) != 0) return FailErrno();
  return TRUE;
}

BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER_VALUE* size) {
  auto f = FileOf(file);
  if (!f) return FALSE;
  struct stat st{};
  if (fstat(f->fd, &st) != 0) return FailErrno();
  if (size) *size = st.st_size;
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
  auto f = FileOf(file);
  if (!f) return FALSE;
  if (fsync(f->fd) != 0) return FailErrno();
  return TRUE;
}

// Supports only the delete request, and removes the name at once instead of when the handle
// closes. The descriptor stays usable until then.
BOOL SetFileInformationByHandle(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, const void* info, DWORD size) {
  auto f = FileOf(file);
  if (!f) return FALSE;
  if (kind != FileDispositionInfo || !info || size < sizeof(FILE_DISPOSITION_INFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Deletion is never left pending, so withdrawing it has nothing to undo.
  if (!static_cast<const FILE_DISPOSITION_INFO*>(info)->DeleteFile) return TRUE;
  struct stat open{}, named{};
  if (fstat(f->fd, &open) != 0) return FailErrno();
  // lstat looks at the name itself, so a link now standing there does not pass for the opened
  // file. An unnamed file has an empty path and fails here with ENOENT.
  if (lstat(f->osPath.c_str(), &named) != 0) return FailErrno();
  // Another file now at the name is not ours to delete.
  if (open.st_dev != named.st_dev || open.st_ino != named.st_ino) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (!MayDelete(f->osPath, named)) return FailErrno();
  if (unlink(f->osPath.c_str()) != 0) return FailErrno();
  return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR path) {
  if (!path || !*path) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  struct stat st{};
  // lstat describes a link itself, so it is reported as a reparse point even when its target is
  // gone.
  if (lstat(plat::WideToUtf8(path).c_str(), &st) != 0) {
    FailErrno();
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD a = 0;
  if (S_ISDIR(st.st_mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
  if (S_ISLNK(st.st_mode)) a |= FILE_ATTRIBUTE_REPARSE_POINT;
  if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
  // Zero is not a valid answer on Win32, so a plain writable file is reported as NORMAL.
  return a ? a : FILE_ATTRIBUTE_NORMAL;
}

BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes) {
  const std::string os = plat::WideToUtf8(path ? path : L"");
  struct stat st{};
  if (stat(os.c_str(), &st) != 0) return FailErrno();
  mode_t mode = st.st_mode & 07777;
  // Only the read-only attribute has an effect. Setting it takes write permission from everyone,
  // clearing it gives it back to the owner alone: 0664 becomes 0444 and then 0644.
  mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~0222) : (mode | S_IWUSR);
  if (chmod(os.c_str(), mode) != 0) return FailErrno();
  return TRUE;
}

BOOL DeleteFileW(LPCWSTR path) {
  // A null path becomes an empty one, which fails with ENOENT. A link is removed itself and not
  // its target.
  if (unlink(plat::WideToUtf8(path ? path : L"").c_str()) != 0) return FailErrno();
  return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR path, void*) {
  if (mkdir(plat::WideToUtf8(path ? path : L"").c_str(), 0700) != 0) {
    // MapErrno gives ERROR_FILE_EXISTS for EEXIST, while CreateDirectoryW is documented to answer
    // ERROR_ALREADY_EXISTS.
    SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : plat::FileErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR path) {
  if (rmdir(plat::WideToUtf8(path ? path : L"").c_str()) != 0) return FailErrno();
  return TRUE;
}

BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
  const std::string f = plat::WideToUtf8(from ? from : L"");
  const std::string t = plat::WideToUtf8(to ? to : L"");
  int rc;
  // rename replaces the target in one step. Without the replace flag RENAME_NOREPLACE leaves the
  // refusal to the kernel, so no file can appear between a check and the move.
  if (flags & MOVEFILE_REPLACE_EXISTING) rc = rename(f.c_str(), t.c_str());
  else rc = static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, f.c_str(), AT_FDCWD, t.c_str(), RENAME_NOREPLACE));
  if (rc != 0) {
    // Only a move between file systems, and only with the copy flag, goes on to the slower way;
    // any other failure is final.
    if (errno != EXDEV || !(flags & MOVEFILE_COPY_ALLOWED)) return FailErrno();
    int error = 0;
    if (flags & MOVEFILE_REPLACE_EXISTING) {
      // Across devices a replacement still never leaves a half-copied target.
      if (!plat::MoveNoReplace(from, plat::Utf8ToWide(t + ".xqmove"), &error)) {
        SetLastError(plat::FileErrorFromErrno(error));
        return FALSE;
      }
      // The copy already lies in the target's folder, so this rename stays on one file system and
      // swaps the whole file in at once.
      if (rename((t + ".xqmove").c_str(), t.c_str()) != 0) return FailErrno();
    } else if (!plat::MoveNoReplace(from, to, &error)) {
      SetLastError(plat::FileErrorFromErrno(error));
      return FALSE;
    }
  }
  if (flags & MOVEFILE_WRITE_THROUGH) {
    // The target's folder gained a name and the source's folder lost one, so both are synced, or
    // just the one when they are the same.
    SyncFolderOf(t);
    if (FolderOf(f) != FolderOf(t)) SyncFolderOf(f);
  }
  return TRUE;
}
