// The shell layer's file calls, each through the stall point of the test hook.
#include "platform/shell/shell_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <vector>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unordered_set>

#include "platform/fs/mount_info.h"
#include "platform/log/layer_log.h"
#include "platform/sys/hooks.h"
#include "platform/text/text.h"

namespace plat::shellfs {
namespace {

// Answers the shell's questions about paths: what is there, how large, on what kind of mount, and
// what a folder holds. Code that stats, lists or reads a path calls StallPoint first, so a
// configured test path can hold it up, while the mount questions work from the path's text and a
// mount table snapshot. FindFirstFileExW puts a FolderReader into a FindObject behind a handle,
// FindNextFileW draws entries from it and FindClose ends it. ShellPathsExist answers many paths at
// once by sharing one open folder between neighbours. Closing readers leave their batch buffer to
// the thread's next reader.
struct StallHook {
  std::string path;  // empty: no stall
  long ms = -1;      // -1: for ever
};

// The hook text is parsed on the first call and the result kept for the process, so a setting
// changed later has no effect. Threads that arrive together wait for the one initialisation.
const StallHook& Hook() {
  static const StallHook hook = [] {
    StallHook h;
    if (!plat::TestHooksOn()) return h;
    const char* text = plat::HookText(plat::Hook::TestStallPath);
    if (!text || !*text) return h;
    std::string value = text;
    const size_t bar = value.rfind('|');
    if (bar != std::string::npos) {
      const std::string ms = value.substr(bar + 1);
      char* end = nullptr;
      const long v = std::strtol(ms.c_str(), &end, 10);
      // The part after the last '|' counts as a time when it is a whole number of 0 or more:
      // "/mnt/a|500" gives the path "/mnt/a" and 500 ms, while "/mnt/a|b" stays one path with an
      // endless stall. The empty test matters because strtol leaves end on the terminator for "",
      // which would otherwise pass as 0.
      if (!ms.empty() && end && !*end && v >= 0) {
        h.ms = v;
        value.erase(bar);
      }
    }
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    // Trailing slashes are gone by now, except from "/" itself, because Below expects the folder
    // without one.
    h.path = value;
    return h;
  }();
  return hook;
}

// A comparison of text: links and ".." are not resolved. The character after the prefix must be a
// slash or the end, so "/mnt/a/x" and "/mnt/a" lie below "/mnt/a" but "/mnt/ab" does not. "/"
// needs its own case, since the character after its prefix is already part of a name.
bool Below(const std::string& path, const std::string& folder) {
  if (folder.empty()) return false;
  if (folder == "/") return !path.empty() && path[0] == '/';
  return path.compare(0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == '/');
}

// On Linux the first thread's id equals the process id, so "ui" here means the thread that main
// runs on.
bool OnUiThread() { return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid(); }

const char* kRemoteTypes[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "ceph", "glusterfs",
                              "9p", "davfs", "sshfs", "fuse", "fuseblk"};

bool RemoteType(const std::string& type) {
  // FUSE mounts with a subtype show it after a dot, as in "fuse.sshfs", so the prefix covers them
  // without a list entry each.
  if (type.rfind("fuse.", 0) == 0) return true;
  for (const char* t : kRemoteTypes)
    if (type == t) return true;
  return false;
}

}  // namespace

void StallPoint(const std::string& osPath) {
  const StallHook& h = Hook();
  if (h.path.empty() || !Below(osPath, h.path)) return;
  thread_local bool logged = false;
  if (!logged) {
    logged = true;
    plat::detail::LayerLog("shell", "test stall path=%s thread=%s", h.path.c_str(), OnUiThread() ? "ui" : "worker");
  }
  if (h.ms >= 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(h.ms));
    return;
  }
  // There is no way out of this loop: the thread stays here until the process ends.
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

bool Stat(const std::string& osPath, struct stat* st) {
  StallPoint(osPath);
  return ::stat(osPath.c_str(), st) == 0;
}

bool LinkStat(const std::string& osPath, struct stat* st) {
  StallPoint(osPath);
  return ::lstat(osPath.c_str(), st) == 0;
}

bool SizeOf(const std::string& osPath, std::uint64_t* size) {
  StallPoint(osPath);
  struct statx sx;
  // The kernel may answer from attributes it already holds, so on a network mount the size can lag
  // behind the server's. Links are followed.
  if (::statx(AT_FDCWD, osPath.c_str(), AT_STATX_DONT_SYNC, STATX_SIZE, &sx) != 0) return false;
  *size = sx.stx_size;
  return true;
}

bool LastWriteLocalTime(const std::string& osPath, struct tm* local) {
  StallPoint(osPath);
  struct statx sx;
  if (::statx(AT_FDCWD, osPath.c_str(), AT_STATX_DONT_SYNC, STATX_MTIME, &sx) != 0) return false;
  // statx can succeed without supplying each field asked for; the mask tells whether the time was
  // filled in.
  if (!(sx.stx_mask & STATX_MTIME)) return false;
  const time_t seconds = static_cast<time_t>(sx.stx_mtime.tv_sec);
  return localtime_r(&seconds, local) != nullptr;
}

bool IsRemote(const std::string& osPath) {
  if (!Hook().path.empty() && Below(osPath, Hook().path)) return true;
  // The snapshot is held in a local because m points into its entries.
  const auto snapshot = CurrentMounts();
  const MountEntry* m = MountOfPathText(snapshot->mounts, osPath);
  return m && RemoteType(m->fsType);
}

bool UnderStallPath(const std::string& osPath) { return !Hook().path.empty() && Below(osPath, Hook().path); }

bool IsAutomountPoint(const std::string& osPath) {
  const auto snapshot = CurrentMounts();
  // The whole text must match the mount point, so a path with a trailing slash is not recognised;
  // EntryAttributes strips it before asking.
  for (const MountEntry& m : snapshot->mounts)
    if (m.mountPoint == osPath && m.fsType == "autofs") return true;
  return false;
}

// The temporary snapshot lives until the full expression ends, which covers the whole call.
bool PlainLocalPath(const std::string& osPath) { return PlainLocalPath(osPath, *CurrentMounts()); }

bool PlainLocalPath(const std::string& osPath, const plat::MountSnapshot& mounts) {
  if (UnderStallPath(osPath)) return false;
  const MountEntry* m = MountOfPathText(mounts.mounts, osPath);
  if (m && RemoteType(m->fsType)) return false;
  // "autofs" is not among the remote types, so it is looked for separately, and over the whole
  // table because two mounts can share one mount point.
  for (const MountEntry& e : mounts.mounts)
    if (e.mountPoint == osPath && e.fsType == "autofs") return false;
  return true;
}

bool ReadSmallFile(const std::string& osPath, std::size_t limit, std::string* bytes) {
  StallPoint(osPath);
  // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO, and O_NOFOLLOW
  // refuses a link as the last part of the path. The type and size are then taken from the
  // descriptor, so they describe the file that was opened even if the name is replaced meanwhile.
  const int fd = ::open(osPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= limit;
  if (ok) {
    bytes->assign(static_cast<size_t>(st.st_size), '\0');
    size_t done = 0;
    while (done < bytes->size()) {
      const ssize_t n = ::read(fd, bytes->data() + done, bytes->size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    // A file that shrank after fstat ends the loop early, and the string is cut to what arrived.
    // One that grew is read up to its earlier size.
    bytes->resize(done);
  }
  ::close(fd);
  return ok;
}

bool ReadSmallFile(const std::string& osPath, std::size_t limit, std::string* bytes, int* error) {
  StallPoint(osPath);
  *error = 0;
  bytes->clear();
  const int fd = ::open(osPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) {
    *error = errno;
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) *error = errno;
  else if (!S_ISREG(st.st_mode)) *error = EISDIR;
  else if (static_cast<std::uint64_t>(st.st_size) > limit) *error = EFBIG;
  // The bytes read count against the limit too, so a file that grew after fstat is refused.
  while (*error == 0) {
    char block[1024];
    // Reading goes on to the end of the file, not to st_size, so files under /proc that report
    // size 0 still come through whole.
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) *error = errno;
    if (n <= 0) break;
    // With a limit of 1500 and a file that grew to 2048 bytes, the first block of 1024 fits, the
    // second would make 2048, and the result is EFBIG.
    if (bytes->size() + static_cast<size_t>(n) > limit) *error = EFBIG;
    else bytes->append(block, static_cast<size_t>(n));
  }
  ::close(fd);
  // A failure part way leaves no partial content with the caller.
  if (*error != 0) bytes->clear();
  return *error == 0;
}

bool WritePrivateFile(const std::string& osPath, const std::string& bytes) {
  // O_TRUNC empties an existing file at the open, before the checks and writes below, so a false
  // return can leave it empty or partly written.
  const int fd = ::open(osPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) return false;
  struct stat st;
  // The mode given to open applies just to a file it creates, hence the fchmod for one that was
  // there before. It comes before the first byte is written.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::fchmod(fd, 0600) == 0;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  ::close(fd);
  return ok;
}

namespace {

// A reader's batch buffer goes back to its thread when the reader closes, and the thread's next
// reader of the same batch size takes it, so a run of small listings (one probe a folder)
// allocates no batch each: an allocation this large would first sweep the thread's freed small
// blocks together. Only batches up to this size are kept, one a thread.
constexpr std::size_t kKeptBatchMax = 256 * 1024;
// One slot a thread, so no lock is needed. The pointer and the size below must change together.
thread_local std::unique_ptr<char[]> t_spareBatch;
thread_local std::size_t t_spareBatchSize = 0;

}  // namespace

bool FolderReader::Open(const std::string& osFolder, std::size_t batchBytes) {
  return OpenWith(osFolder, batchBytes, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool FolderReader::OpenUnlinked(const std::string& osFolder, std::size_t batchBytes) {
  return OpenWith(osFolder, batchBytes, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool FolderReader::OpenWith(const std::string& osFolder, std::size_t batchBytes, int flags) {
  StallPoint(osFolder);
  if (fd_ >= 0) ::close(fd_);
  used_ = filled_ = 0;
  folder_ = osFolder;
  fd_ = ::open(osFolder.c_str(), flags);
  if (fd_ < 0) return false;
  // getdents64 fails when the buffer cannot take the next record, and 4096 bytes hold a record
  // with the longest name.
  const std::size_t size = batchBytes < 4096 ? 4096 : batchBytes;
  // The reader's own buffer is kept when the size is the same, then the thread's spare is tried,
  // then a new one is allocated. The spare must match exactly: one of 32 KiB is not used for a 256
  // KiB request, nor the other way round.
  if (!buffer_ || size_ != size) {
    if (t_spareBatch && t_spareBatchSize == size) {
      buffer_ = std::move(t_spareBatch);
      t_spareBatchSize = 0;
    } else {
      buffer_.reset(new char[size]);
    }
  }
  // A failed open returns before this line, so size_ still describes the buffer the reader holds.
  size_ = size;
  return true;
}

bool FolderReader::Next(Entry* entry) {
  // The layout of the kernel's record. The name starts at byte 19 (8 + 8 + 2 + 1), straight after
  // the type, and runs to its terminator beyond the declared one character; sizeof this struct is
  // padded and must not be used to step.
  struct Dirent64 {
    std::uint64_t ino;
    std::int64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
  };
  // A reader that was never opened has fd_ -1 and reports the end at once. The find handle for a
  // single entry relies on this.
  while (fd_ >= 0) {
    if (used_ >= filled_) {
      const long n = ::syscall(SYS_getdents64, fd_, buffer_.get(), size_);
      if (n <= 0) return false;  // the end, or a folder removed meanwhile
      filled_ = static_cast<size_t>(n);
      used_ = 0;
    }
    const auto* d = reinterpret_cast<const Dirent64*>(buffer_.get() + used_);
    // reclen includes the name and its padding. The step is taken before the "." test, so skipping
    // an entry still moves on.
    used_ += d->reclen;
    const char* name = d->name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    Kind kind = Kind::Other;
    if (d->type == DT_DIR) {
      kind = Kind::Folder;
    } else if (d->type == DT_REG) {
      kind = Kind::File;
    } else if (d->type == DT_LNK || d->type == DT_UNKNOWN) {
      struct stat st;
      // Flags of 0 follow the link, so a link to a folder counts as a folder. When the call fails
      // the kind stays Other.
      if (::fstatat(fd_, name, &st, 0) == 0) kind = S_ISDIR(st.st_mode) ? Kind::Folder : S_ISREG(st.st_mode) ? Kind::File : Kind::Other;
    }
    // The name is not copied: it points into the batch buffer and holds until the next call to
    // Next, which may refill it, or until the reader is reopened or destroyed.
    entry->name = name;
    entry->kind = kind;
    return true;
  }
  return false;
}

FolderReader::~FolderReader() {
  if (fd_ >= 0) ::close(fd_);
  // The buffer goes to the thread that destroys the reader, which need not be the one that opened
  // it. A spare already kept there is freed by the move.
  if (buffer_ && size_ <= kKeptBatchMax) {
    t_spareBatch = std::move(buffer_);
    t_spareBatchSize = size_;
  }
}

bool EntryAttributes(std::string os, DWORD* attributes, DWORD* tag) {
  while (os.size() > 1 && os.back() == '/') os.pop_back();
  struct stat lst, st;
  // lstat decides whether the entry exists, so a link whose target is gone is still reported.
  if (!LinkStat(os, &lst)) return false;
  const bool link = S_ISLNK(lst.st_mode);
  // For a link the target's type is wanted; if the target cannot be reached, the link's own data
  // stands in and the entry comes out as a non-folder.
  if (!link || !Stat(os, &st)) st = lst;
  *attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  *tag = 0;
  if (link || IsAutomountPoint(os)) {
    *attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    *tag = IO_REPARSE_TAG_SYMLINK;
  }
  if (S_ISDIR(st.st_mode) && IsRemote(os)) *attributes |= FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS;
  const size_t slash = os.rfind('/');
  // "/" is kept whole, as cutting after its slash would leave an empty name.
  const std::string leaf = slash == std::string::npos || os == "/" ? os : os.substr(slash + 1);
  if (!leaf.empty() && leaf[0] == '.') *attributes |= FILE_ATTRIBUTE_HIDDEN;
  return true;
}

namespace {

// Empty lines are dropped and nothing is trimmed: "b\n\na" gives "a", "b". The sort is required by
// the binary search in NextFound.
std::vector<std::string> HiddenNamesOf(const std::string& text) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) names.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::vector<std::string> HiddenNames(const std::string& folder) {
  std::string text;
  if (!plat::shellfs::ReadSmallFile(folder == "/" ? "/.hidden" : folder + "/.hidden", 1 << 20, &text)) return {};
  return HiddenNamesOf(text);
}

std::vector<std::string> HiddenNames(const std::string& folder, int folderFd) {
  if (folderFd < 0) return HiddenNames(folder);
  // The path serves the stall point alone; the file itself is opened relative to the descriptor,
  // with the same flags and 1 MiB limit as the look-up by path.
  StallPoint(folder == "/" ? "/.hidden" : folder + "/.hidden");
  const int fd = ::openat(folderFd, ".hidden", O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return {};
  struct stat st;
  std::string text;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= (1u << 20);
  if (ok) {
    text.assign(static_cast<size_t>(st.st_size), '\0');
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    text.resize(done);
  }
  ::close(fd);
  return ok ? HiddenNamesOf(text) : std::vector<std::string>{};
}

}  // namespace plat::shellfs

namespace {

using plat::shellfs::FolderReader;
using plat::shellfs::HiddenNames;

void FillFindData(WIN32_FIND_DATAW* data, const std::wstring& name, DWORD attributes, DWORD tag) {
  // Only what the listing knows; times and sizes are not read (the basic information level).
  data->ftCreationTime = data->ftLastAccessTime = data->ftLastWriteTime = FILETIME{0, 0};
  data->nFileSizeHigh = data->nFileSizeLow = 0;
  data->dwReserved1 = 0;
  data->cAlternateFileName[0] = L'\0';
  data->dwFileAttributes = attributes;
  data->dwReserved0 = tag;
  // At most 259 characters are copied, which leaves room for the terminator; a longer name is cut.
  const size_t n = name.size() < 259 ? name.size() : 259;
  std::wmemcpy(data->cFileName, name.data(), n);
  data->cFileName[n] = L'\0';
}

struct FindObject : HANDLE__ {
  FolderReader reader;
  std::vector<std::string> hidden;  // the names of the folder's ".hidden" file, sorted
};


bool NextFound(FindObject& f, WIN32_FIND_DATAW* data) {
  FolderReader::Entry e;
  while (f.reader.Next(&e)) {
    // Sockets, devices, FIFOs and links with no reachable target never show up in a listing.
    if (e.kind == FolderReader::Kind::Other) continue;
    DWORD attributes = e.kind == FolderReader::Kind::Folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    if (e.name[0] == '.' || std::binary_search(f.hidden.begin(), f.hidden.end(), std::string(e.name)))
      attributes |= FILE_ATTRIBUTE_HIDDEN;
    FillFindData(data, plat::Utf8ToWide(e.name), attributes, 0);
    return true;
  }
  return false;
}

}  // namespace

HANDLE FindFirstFileExW(const wchar_t* pattern, FINDEX_INFO_LEVELS, void* data, FINDEX_SEARCH_OPS, void*, DWORD flags) {
  if (!pattern || !data) return INVALID_HANDLE_VALUE;
  auto* out = static_cast<WIN32_FIND_DATAW*>(data);
  std::string os = plat::WideToUtf8(pattern);
  if (os.size() >= 2 && os.compare(os.size() - 2, 2, "/*") == 0) {
    os.erase(os.size() - 1);
    if (os.size() > 1) os.pop_back();
    auto f = std::make_unique<FindObject>();
    // Both sizes are within kKeptBatchMax, so either buffer can be handed on to the thread's next
    // listing.
    if (!f->reader.Open(os, (flags & FIND_FIRST_EX_LARGE_FETCH) ? 256 * 1024 : 32 * 1024)) return INVALID_HANDLE_VALUE;
    f->hidden = HiddenNames(os);
    // The folder's own "." comes first, as the listing of any folder that opens begins.
    FillFindData(out, L".", FILE_ATTRIBUTE_DIRECTORY, 0);
    return plat::RegisterHandle(std::move(f));
  }
  while (os.size() > 1 && os.back() == '/') os.pop_back();
  DWORD attributes = 0, tag = 0;
  if (!plat::shellfs::EntryAttributes(os, &attributes, &tag)) return INVALID_HANDLE_VALUE;
  const size_t slash = os.rfind('/');
  const std::string leaf = slash == std::string::npos || os == "/" ? os : os.substr(slash + 1);
  FillFindData(out, plat::Utf8ToWide(leaf), attributes, tag);
  // The reader in this handle stays closed, so the first FindNextFileW returns FALSE.
  return plat::RegisterHandle(std::make_unique<FindObject>());
}

BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data) {
  auto f = plat::LookupHandleAs<FindObject>(find);
  if (!f || !data) return FALSE;
  return NextFound(*f, data) ? TRUE : FALSE;
}

BOOL FindClose(HANDLE find) { return CloseHandle(find); }

namespace plat {

DWORD ShellPathAttributes(const std::wstring& path) {
  struct stat st;
  if (path.empty() || !shellfs::Stat(WideToUtf8(path), &st)) return INVALID_FILE_ATTRIBUTES;
  return S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

namespace {

// A run of this many names in one folder is answered from one listing of the folder.
constexpr std::size_t kListedRun = 64;

// The names in the folder `folder` whose entry is not a link (a link's target may be gone), for
// a run of `wanted` look-ups: false, and `names` empty, when the folder cannot be read or holds
// far more names than are asked about, where single look-ups cost less.
bool ListPlainNames(int folder, std::size_t wanted, std::unordered_set<std::string>& names) {
  names.clear();
  // The caller's descriptor is opened with O_PATH and cannot be read, so "." is opened anew
  // through it for listing.
  const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // On success the stream owns fd and closedir closes it; just the failure branch closes it by
  // hand.
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return false;
  }
  // For 100 names asked about, the listing is given up after 1424 entries (100 * 4 + 1024).
  const std::size_t cap = wanted * 4 + 1024;
  names.reserve(wanted);
  std::size_t seen = 0;
  bool ok = true;
  for (;;) {
    // readdir returns null both at the end and on an error; clearing errno first is what tells
    // them apart.
    errno = 0;
    const dirent* e = ::readdir(d);
    if (!e) {
      ok = errno == 0;
      break;
    }
    if (++seen > cap) {
      ok = false;
      break;
    }
    if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) names.emplace(e->d_name);
  }
  ::closedir(d);
  if (!ok) names.clear();
  return ok;
}

}  // namespace

void ShellPathsExist(const std::vector<std::wstring>& paths, std::vector<char>& there) {
  there.assign(paths.size(), 0);
  std::vector<std::string> os(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) os[i] = WideToUtf8(paths[i]);
  // The folder part of an absolute path with a name after its last '/', else npos.
  auto leafAt = [](const std::string& p) {
    // The result is where the last name begins: 3 for "/a/b" and 1 for "/b". Relative paths and
    // those ending in a slash give npos and are looked up whole.
    const std::size_t slash = p.rfind('/');
    return p.empty() || p[0] != '/' || slash == std::string::npos || slash + 1 == p.size() ? std::string::npos
                                                                                               : slash + 1;
  };
  auto sameFolder = [&](std::size_t a, std::size_t b) {
    const std::size_t la = leafAt(os[a]), lb = leafAt(os[b]);
    return la != std::string::npos && la == lb && os[a].compare(0, la, os[b], 0, lb) == 0;
  };
  int folder = -1;
  std::size_t folderOf = std::string::npos;  // the path whose folder `folder` is
  bool listed = false;                       // `names` holds the listing of `folder`
  std::unordered_set<std::string> names;
  for (std::size_t i = 0; i < os.size(); ++i) {
    const std::string& p = os[i];
    if (p.empty()) continue;
    const std::size_t leaf = leafAt(p);
    // Only neighbours form a run: when the folder changes the descriptor is closed, and a folder
    // that comes back later in the list is opened again.
    if (folderOf == std::string::npos || !sameFolder(folderOf, i)) {
      if (folder >= 0) ::close(folder);
      folder = -1;
      folderOf = std::string::npos;
      listed = false;
      // A folder is opened only for a run of two or more of its paths.
      if (leaf != std::string::npos && i + 1 < os.size() && sameFolder(i, i + 1)) {
        const std::string dir = leaf == 1 ? std::string("/") : p.substr(0, leaf - 1);
        shellfs::StallPoint(dir);
        // O_PATH needs no read permission on the folder, so names can still be checked in one that
        // may be searched but not listed.
        folder = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        // Set even when the open failed, so the rest of the run does not try again and each of its
        // paths goes through Stat.
        folderOf = i;
        std::size_t run = 1;
        while (i + run < os.size() && run < kListedRun && sameFolder(i, i + run)) ++run;
        if (folder >= 0 && run >= kListedRun) {
          // The first count stops at 64, enough to decide on a listing. The full length is needed
          // for its cap: a run of 200 allows 1824 entries.
          std::size_t whole = run;
          while (i + whole < os.size() && sameFolder(i, i + whole)) ++whole;
          listed = ListPlainNames(folder, whole, names);
        }
      }
    }
    if (folder >= 0) {
      shellfs::StallPoint(p);
      // A name the listing holds as a file or folder is there. Any other is asked alone, so a
      // link is followed and a name the listing missed while the folder changed is not lost.
      // Existence as stat would find it: the name resolved with links followed, under the
      // effective ids; nothing about the file is read.
      const char* name = p.c_str() + leaf;
      there[i] = (listed && names.count(name) != 0) || ::faccessat(folder, name, F_OK, AT_EACCESS) == 0;
    } else {
      struct stat st;
      there[i] = shellfs::Stat(p, &st);
    }
  }
  if (folder >= 0) ::close(folder);
}

}  // namespace plat
