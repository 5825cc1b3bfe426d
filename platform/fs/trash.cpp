// The freedesktop Trash: where a path's trash is, trashing, restoring, listing records, and the
// explicit delete modes.
#include "platform/fs/trash.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <tuple>
#include <unordered_set>

#include "platform/fs/mount_info.h"
#include "platform/sys/hooks.h"
#include "platform/text/text.h"

namespace plat {
namespace {

constexpr std::uint64_t kUnixEpochFileTime = 116444736000000000ULL;

void SetErr(int* error, int value) {
  if (error) *error = value;
}

int Renameat2NoReplace(const std::string& from, const std::string& to) {
  return static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE));
}

std::string ParentOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string StripTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// A real folder (not a link) owned by this user.
bool IsOwnRealDir(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

// Makes `path` (0700) when absent; then it must be a real folder of ours.
bool EnsureOwnDir(const std::string& path, int* error) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    SetErr(error, errno);
    return false;
  }
  if (!IsOwnRealDir(path)) {
    SetErr(error, ENOTDIR);
    return false;
  }
  return true;
}

// Makes each missing folder of `path` (0700), like mkdir -p.
bool MakeParents(const std::string& path, mode_t mode) {
  if (path.empty()) return false;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const std::string parent = ParentOf(path);
  if (parent != path && !MakeParents(parent, mode)) return false;
  return mkdir(path.c_str(), mode) == 0 || errno == EEXIST;
}

// Whether the missing folder `path` could be made: its nearest existing ancestor is a folder
// this process may write into.
bool CanMakeBelow(std::string path) {
  struct stat st {};
  for (int guard = 0; guard < 4096; ++guard) {
    if (lstat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) && access(path.c_str(), W_OK | X_OK) == 0;
    if (errno != ENOENT || path == "/" || path == ".") return false;
    path = ParentOf(path);
  }
  return false;
}

// The trash folder with files/ and info/: made when `create`, else present or makeable.
bool TrashSubdirsReady(const std::string& dir, bool create, int* error) {
  if (create) return EnsureOwnDir(dir + "/files", error) && EnsureOwnDir(dir + "/info", error);
  for (const char* sub : {"/files", "/info"}) {
    struct stat st {};
    const std::string p = dir + sub;
    if (lstat(p.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
        SetErr(error, ENOTDIR);
        return false;
      }
    } else if (errno != ENOENT || !CanMakeBelow(dir)) {
      SetErr(error, errno == ENOENT ? EACCES : errno);
      return false;
    }
  }
  return true;
}

std::string UidText() { return std::to_string(static_cast<unsigned long>(geteuid())); }

bool TestHooksSayNoTrash() {
  const char* hooks = plat::HookText(plat::Hook::TestHooks);
  const char* none = plat::HookText(plat::Hook::TestNoTrash);
  return hooks && std::strcmp(hooks, "1") == 0 && none && std::strcmp(none, "1") == 0;
}

// The mount that shows a path: the device, the mount id (0 when statx does not tell it) and the
// mount point.
struct PathMount {
  dev_t device = 0;
  std::uint64_t id = 0;
  std::string top;
};

// The mount of `absPath` (not following a link at its end), or of its nearest existing ancestor
// when it is gone. With wantTop false the mount point is left empty when the id is known.
bool MountOfNearest(std::string path, PathMount* out, bool wantTop = true) {
  struct stat st {};
  bool follow = false;
  for (int guard = 0;; ++guard) {
    if ((follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) == 0) break;
    if (guard >= 4096 || path == "/" || path == ".") return false;
    path = ParentOf(path);
    follow = true;
  }
  *out = {};
  out->device = st.st_dev;
  if (!MountIdOf(path, follow, &out->id)) out->id = 0;
  if (out->id != 0 && !wantTop) return true;
  if (out->id != 0) {
    const std::vector<MountEntry> mounts = ReadMountInfo();
    if (const MountEntry* m = MountById(mounts, out->id)) {
      out->top = m->mountPoint;
      return true;
    }
  }
  out->top = TopDirOf(path, out->device);
  return true;
}

// One mount: by id when both are known, else by device and mount point.
bool SameMount(const PathMount& a, const PathMount& b) {
  if (a.id != 0 && b.id != 0) return a.id == b.id;
  return a.device == b.device && a.top == b.top;
}

// Where the trash of a path is: the folder, and the mount top when it is not the home trash.
struct TrashPlace {
  std::string dir;
  std::string topDir;  // empty for the home trash
};

// The home trash takes only files of its own mount: a rename from any other, a bind mount of the
// same device too, fails with EXDEV. A file elsewhere goes to the trash at its mount's top.
bool FindTrashPlace(const PathMount& file, bool create, TrashPlace* place, int* error) {
  const std::string home = PathToOs(HomeTrashDir());
  PathMount homeMount;
  if (MountOfNearest(home, &homeMount) && SameMount(homeMount, file)) {
    if (create) {
      if (!MakeParents(ParentOf(home), 0700) || !EnsureOwnDir(home, error)) {
        if (error && *error == 0) *error = errno;
        return false;
      }
    } else {
      struct stat st {};
      if (lstat(home.c_str(), &st) == 0 && (!S_ISDIR(st.st_mode) || st.st_uid != geteuid())) {
        SetErr(error, ENOTDIR);
        return false;
      }
    }
    if (!TrashSubdirsReady(home, create, error)) return false;
    *place = {home, {}};
    return true;
  }
  const std::string& top = file.top;
  if (top.empty()) {
    SetErr(error, ENODEV);
    return false;
  }
  const std::string base = top == "/" ? std::string() : top;
  auto onFilesMount = [&](const std::string& dir) {
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0) return true;
    PathMount m;
    return MountOfNearest(dir, &m, false) && (m.id != 0 && file.id != 0 ? m.id == file.id : m.device == file.device);
  };
  // $topdir/.Trash/$uid, only under a real sticky .Trash.
  struct stat shared {};
  const std::string sharedDir = base + "/.Trash";
  if (lstat(sharedDir.c_str(), &shared) == 0 && S_ISDIR(shared.st_mode) && (shared.st_mode & S_ISVTX)) {
    const std::string mine = sharedDir + "/" + UidText();
    struct stat st {};
    const bool exists = lstat(mine.c_str(), &st) == 0;
    bool usable = exists ? (S_ISDIR(st.st_mode) && st.st_uid == geteuid())
                         : (create ? EnsureOwnDir(mine, nullptr) : access(sharedDir.c_str(), W_OK | X_OK) == 0);
    if (usable && onFilesMount(mine) && TrashSubdirsReady(mine, create, nullptr)) {
      *place = {mine, top};
      return true;
    }
  }
  // $topdir/.Trash-$uid.
  const std::string own = base + "/.Trash-" + UidText();
  struct stat st {};
  if (lstat(own.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
      SetErr(error, ENOTDIR);
      return false;
    }
  } else if (create) {
    if (!EnsureOwnDir(own, error)) return false;
  } else if (access(top.c_str(), W_OK | X_OK) != 0) {
    SetErr(error, errno);
    return false;
  }
  if (!onFilesMount(own)) {
    SetErr(error, EXDEV);
    return false;
  }
  if (!TrashSubdirsReady(own, create, error)) return false;
  *place = {own, top};
  return true;
}

// The absolute, lexically tidy form of a path; empty when it is not absolute.
std::string AbsoluteOs(const std::wstring& path) {
  std::string p = StripTrailingSlashes(PathToOs(path));
  if (p.empty() || p.front() != '/') return {};
  return p;
}

// The mount top that goes with a trash folder: none for the home trash.
std::string TopDirOfTrashDir(const std::string& dir) {
  if (dir == PathToOs(HomeTrashDir())) return {};
  const std::string uid = UidText();
  const std::string own = "/.Trash-" + uid;
  if (dir.size() >= own.size() && dir.compare(dir.size() - own.size(), own.size(), own) == 0) {
    const std::string top = dir.substr(0, dir.size() - own.size());
    return top.empty() ? "/" : top;
  }
  const std::string shared = "/.Trash/" + uid;
  if (dir.size() >= shared.size() && dir.compare(dir.size() - shared.size(), shared.size(), shared) == 0) {
    const std::string top = dir.substr(0, dir.size() - shared.size());
    return top.empty() ? "/" : top;
  }
  return {};
}

// A record file: a regular file of at most 64 KiB, opened without following a link and without
// waiting on anything that is not a file.
bool ReadRecordFile(const std::string& path, std::string* bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= 64 * 1024;
  if (ok) {
    bytes->resize(64 * 1024 + 1);
    std::size_t got = 0;
    while (got < bytes->size()) {
      const ssize_t n = read(fd, bytes->data() + got, bytes->size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes->resize(got);
    ok = ok && got <= 64 * 1024;
  }
  close(fd);
  return ok;
}

int RemoveTreeEntry(const char* path, const struct stat*, int type, struct FTW*) {
  return type == FTW_DP ? rmdir(path) : unlink(path);
}

}  // namespace

std::uint64_t PreciseFileTimeNow() {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  return static_cast<std::uint64_t>(ns / 100) + 116444736000000000ULL;
}

namespace {

FileIdentity IdentityOf(const struct stat& st) {
  FileIdentity id;
  id.valid = true;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.size = static_cast<std::uint64_t>(st.st_size);
  id.mtimeSec = st.st_mtim.tv_sec;
  id.mtimeNsec = st.st_mtim.tv_nsec;
  return id;
}

}  // namespace

FileIdentity ReadFileIdentity(const std::wstring& path) {
  struct stat st {};
  if (path.empty() || lstat(PathToOs(path).c_str(), &st) != 0) return {};
  return IdentityOf(st);
}

bool SameFile(const FileIdentity& before, const FileIdentity& after) {
  if (!before.valid || !after.valid) return false;
  if (after.inode != 0 && before.inode != 0)
    return before.device == after.device && before.inode == after.inode && before.size == after.size &&
           before.mtimeSec == after.mtimeSec && before.mtimeNsec == after.mtimeNsec;
  return before.size == after.size && before.mtimeSec == after.mtimeSec && before.mtimeNsec == after.mtimeNsec;
}

std::wstring HomeTrashDir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && home[0] == '/' ? home : "") + "/.local/share";
  }
  return PathFromOs(StripTrailingSlashes(base) + "/Trash");
}

std::string TopDirFromMountInfo(std::string_view mountInfo, const std::string& absPath, dev_t dev) {
  const std::vector<MountEntry> mounts = ParseMountInfo(mountInfo);
  std::vector<MountEntry> onDevice;
  for (const MountEntry& m : mounts)
    if (m.device == dev) onDevice.push_back(m);
  const MountEntry* best = MountOfPathText(onDevice, absPath);
  if (!best) best = MountOfPathText(mounts, absPath);
  return best ? best->mountPoint : std::string();
}

std::string TopDirOf(const std::string& absPath, dev_t dev) {
  std::ifstream in("/proc/self/mountinfo");
  std::stringstream text;
  text << in.rdbuf();
  return TopDirFromMountInfo(text.str(), absPath, dev);
}

std::wstring MountTopOf(const std::wstring& path) {
  const std::string abs = AbsoluteOs(path);
  PathMount mount;
  if (abs.empty() || !MountOfNearest(abs, &mount)) return {};
  return PathFromOs(mount.top);
}

bool TrashDirFor(const std::wstring& path, bool create, std::wstring* dir, int* error) {
  SetErr(error, 0);
  const std::string abs = AbsoluteOs(path);
  if (abs.empty()) {
    SetErr(error, EINVAL);
    return false;
  }
  PathMount mount;
  if (!MountOfNearest(abs, &mount)) {
    SetErr(error, errno);
    return false;
  }
  TrashPlace place;
  if (!FindTrashPlace(mount, create, &place, error)) return false;
  if (dir) *dir = PathFromOs(place.dir);
  return true;
}

int TrashAvailability(const std::wstring& path) {
  if (path.empty()) return 2;
  if (TestHooksSayNoTrash()) return 1;
  if (AbsoluteOs(path).empty()) return 2;
  return TrashDirFor(path, false, nullptr, nullptr) ? 0 : 1;
}

std::vector<std::wstring> TrashDirsForFolder(const std::wstring& folder) {
  std::vector<std::wstring> dirs;
  const std::string abs = AbsoluteOs(folder);
  PathMount mount;
  if (abs.empty() || !MountOfNearest(abs, &mount)) return dirs;
  const std::string home = PathToOs(HomeTrashDir());
  struct stat st {};
  PathMount homeMount;
  if (MountOfNearest(home, &homeMount) && SameMount(homeMount, mount)) {
    if (IsOwnRealDir(home)) dirs.push_back(PathFromOs(home));
    return dirs;
  }
  const std::string& top = mount.top;
  if (top.empty()) return dirs;
  const std::string base = top == "/" ? std::string() : top;
  const std::string shared = base + "/.Trash";
  if (lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) &&
      IsOwnRealDir(shared + "/" + UidText()))
    dirs.push_back(PathFromOs(shared + "/" + UidText()));
  if (IsOwnRealDir(base + "/.Trash-" + UidText())) dirs.push_back(PathFromOs(base + "/.Trash-" + UidText()));
  return dirs;
}

namespace {

// One file on its way into the trash: its record is written (not yet synced) and open.
struct PendingTrash {
  std::size_t index = 0;
  std::string abs;
  std::string name;
  const TrashPlace* place = nullptr;
  std::string itemName;
  std::string infoPath;
  int fd = -1;
  int firstNumber = 1;
  FileIdentity identity;
};

bool WriteAllFd(int fd, const std::string& text, int* err) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t w = write(fd, text.data() + done, text.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      *err = w < 0 ? errno : EIO;
      return false;
    }
    done += static_cast<std::size_t>(w);
  }
  return true;
}

// Creates the record of `p` under the first free name from p.firstNumber on; false with errno.
bool CreateRecord(PendingTrash& p, const std::string& record, int* err) {
  const std::string base = TrashBaseName(p.name);
  for (int n = p.firstNumber; n < 100000; ++n) {
    p.itemName = n == 1 ? base : base + "." + std::to_string(n);
    p.infoPath = p.place->dir + "/info/" + p.itemName + ".trashinfo";
    p.fd = open(p.infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (p.fd < 0) {
      if (errno == EEXIST) continue;
      *err = errno;
      return false;
    }
    p.firstNumber = n + 1;
    if (!WriteAllFd(p.fd, record, err)) {
      close(p.fd);
      p.fd = -1;
      unlink(p.infoPath.c_str());
      return false;
    }
    return true;
  }
  *err = EEXIST;
  return false;
}

// One call of TrashFiles: the answers per path, the trash found per device and the times the
// records carry.
struct TrashBatch {
  std::vector<bool> ok;
  std::vector<TrashItem>* items = nullptr;
  std::vector<int>* errors = nullptr;
  // By device and mount id, and by mount point where the id is not known.
  std::map<std::tuple<dev_t, std::uint64_t, std::string>, std::unique_ptr<TrashPlace>> places;
  std::uint64_t now = 0;
  std::uint64_t recordTime = 0;

  void Fail(std::size_t i, int e) {
    if (errors) (*errors)[i] = e;
  }
};

TrashBatch StartBatch(std::size_t n, std::vector<TrashItem>* items, std::vector<int>* errors) {
  TrashBatch batch;
  batch.ok.assign(n, false);
  batch.items = items;
  batch.errors = errors;
  if (items) items->assign(n, TrashItem{});
  if (errors) errors->assign(n, 0);
  batch.now = PreciseFileTimeNow();
  // The record keeps whole seconds.
  batch.recordTime = batch.now - (batch.now - kUnixEpochFileTime) % 10000000ULL;
  return batch;
}

// The trash of the mount that holds `abs` (of device `dev`), found (and made) once per batch per
// mount; null with *err when there is none.
const TrashPlace* TrashPlaceOfMount(TrashBatch& batch, const std::string& abs, dev_t dev, int* err) {
  PathMount mount;
  mount.device = dev;
  if (!MountIdOf(abs, false, &mount.id)) {
    mount.id = 0;
    mount.top = TopDirOf(abs, dev);
  }
  const auto key = std::make_tuple(mount.device, mount.id, mount.top);
  auto it = batch.places.find(key);
  if (it == batch.places.end()) {
    if (mount.id != 0 && !MountOfNearest(abs, &mount)) {
      *err = errno;
      return nullptr;
    }
    auto place = std::make_unique<TrashPlace>();
    constexpr bool kCreateMissingFolders = true;
    if (!FindTrashPlace(mount, kCreateMissingFolders, place.get(), err)) return nullptr;
    it = batch.places.emplace(key, std::move(place)).first;
  }
  return it->second.get();
}

// Checks paths[i] and creates its record in its device's trash, left open and unsynced; false
// (the error noted) when the path cannot be trashed.
bool OpenRecordFor(TrashBatch& batch, const std::wstring& path, std::size_t i, PendingTrash& p) {
  p.index = i;
  p.abs = AbsoluteOs(path);
  p.name = p.abs.empty() ? std::string() : p.abs.substr(p.abs.find_last_of('/') + 1);
  if (p.abs.empty() || p.name.empty() || p.name == "." || p.name == "..") {
    batch.Fail(i, EINVAL);
    return false;
  }
  struct stat st {};
  if (lstat(p.abs.c_str(), &st) != 0) {
    batch.Fail(i, errno);
    return false;
  }
  p.identity = IdentityOf(st);
  int placeErr = 0;
  p.place = TrashPlaceOfMount(batch, p.abs, st.st_dev, &placeErr);
  if (!p.place) {
    batch.Fail(i, placeErr ? placeErr : EACCES);
    return false;
  }
  int err = 0;
  if (!CreateRecord(p, FormatTrashInfo(PathFromOs(p.abs), p.place->topDir, batch.now), &err)) {
    batch.Fail(i, err);
    return false;
  }
  return true;
}

std::vector<PendingTrash> OpenRecords(TrashBatch& batch, const std::vector<std::wstring>& paths, std::size_t begin,
                                      std::size_t end) {
  std::vector<PendingTrash> pending;
  for (std::size_t i = begin; i < end; ++i) {
    PendingTrash p;
    if (OpenRecordFor(batch, paths[i], i, p)) pending.push_back(std::move(p));
  }
  return pending;
}

// Drops a record that did not reach the disk; its file stays where it is.
void DropUnsyncedRecord(TrashBatch& batch, PendingTrash& p, int err) {
  unlink(p.infoPath.c_str());
  p.infoPath.clear();
  batch.Fail(p.index, err);
}

// Sends out the bytes of every record but the last, then waits for each; a record whose
// write-out cannot be asked for gets an fsync of its own. False when one of them failed.
bool WriteOutRecords(TrashBatch& batch, std::vector<PendingTrash>& pending) {
  bool allWritten = true;
  for (std::size_t k = 0; k + 1 < pending.size(); ++k) sync_file_range(pending[k].fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  for (std::size_t k = 0; k + 1 < pending.size(); ++k) {
    PendingTrash& p = pending[k];
    if (sync_file_range(p.fd, 0, 0,
                        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) != 0 &&
        fsync(p.fd) != 0) {
      const int err = errno;
      close(p.fd);
      p.fd = -1;
      DropUnsyncedRecord(batch, p, err);
      allWritten = false;
    }
  }
  return allWritten;
}

// One fsync of the last record commits the journal that holds them all, and the records are
// closed; when a write-out or that fsync failed, each record is synced on its own.
void CommitRecords(TrashBatch& batch, std::vector<PendingTrash>& pending, bool allWritten) {
  for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
    PendingTrash& p = *it;
    if (p.fd < 0) continue;
    // The last record's fsync commits them all; should it fail, none of them counts as synced.
    const bool synced = (it == pending.rbegin() || !allWritten ? fsync(p.fd) : 0) == 0;
    const int err = errno;
    close(p.fd);
    p.fd = -1;
    if (!synced) {
      DropUnsyncedRecord(batch, p, err);
      if (it == pending.rbegin()) allWritten = false;
    }
  }
}

// Moves the file of a synced record into the trash's files folder under the record's name.
void MoveFileIntoTrash(TrashBatch& batch, PendingTrash& p) {
  for (;;) {
    if (Renameat2NoReplace(p.abs, p.place->dir + "/files/" + p.itemName) == 0) {
      batch.ok[p.index] = true;
      if (batch.items)
        (*batch.items)[p.index] = {PathFromOs(p.place->dir), PathFromOs(p.itemName), PathFromOs(p.abs),
                                   batch.recordTime, p.identity};
      return;
    }
    const int renameErr = errno;
    unlink(p.infoPath.c_str());
    if (renameErr != EEXIST) {
      batch.Fail(p.index, renameErr);
      return;
    }
    // A data file without its record holds the name: a new record under the next one.
    int err = 0;
    if (!CreateRecord(p, FormatTrashInfo(PathFromOs(p.abs), p.place->topDir, batch.now), &err)) {
      batch.Fail(p.index, err);
      return;
    }
    const bool synced = fsync(p.fd) == 0;
    close(p.fd);
    p.fd = -1;
    if (!synced) {
      unlink(p.infoPath.c_str());
      batch.Fail(p.index, EIO);
      return;
    }
  }
}

}  // namespace

std::vector<bool> TrashFiles(const std::vector<std::wstring>& paths, std::vector<TrashItem>* items,
                             std::vector<int>* errors) {
  const std::size_t n = paths.size();
  TrashBatch batch = StartBatch(n, items, errors);
  constexpr std::size_t kChunk = 256;  // records held open at once
  for (std::size_t begin = 0; begin < n; begin += kChunk) {
    std::vector<PendingTrash> pending = OpenRecords(batch, paths, begin, std::min(n, begin + kChunk));
    // Every record reaches the disk before its file moves.
    const bool allWritten = WriteOutRecords(batch, pending);
    CommitRecords(batch, pending, allWritten);
    for (PendingTrash& p : pending) {
      if (!p.infoPath.empty()) MoveFileIntoTrash(batch, p);
    }
  }
  return std::move(batch.ok);
}

std::string TrashBaseName(std::string_view name) {
  if (name.size() <= kTrashNameMax) return std::string(name);
  std::string_view ext;
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string_view::npos && dot > 0 && name.size() - dot <= 16) ext = name.substr(dot);
  std::size_t keep = kTrashNameMax - ext.size();
  // Not inside a UTF-8 character: continuation bytes (10xxxxxx) stay with the byte they follow.
  for (int back = 0; back < 3 && keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80; ++back) --keep;
  return std::string(name.substr(0, keep)) + std::string(ext);
}

bool TrashFile(const std::wstring& path, TrashItem* item, int* error) {
  std::vector<TrashItem> items;
  std::vector<int> errors;
  const bool ok = TrashFiles({path}, &items, &errors).front();
  SetErr(error, errors.front());
  if (ok && item) *item = items.front();
  return ok;
}

namespace {

// Moves the item's file back; its record is left to the caller.
UndeleteResult MoveBack(const TrashItem& item, const std::wstring& formerPath, int* error) {
  SetErr(error, 0);
  const std::string target = AbsoluteOs(formerPath);
  const std::string source = PathToOs(item.FilePath());
  if (target.empty() || item.name.empty()) {
    SetErr(error, EINVAL);
    return UndeleteResult::Failed;
  }
  struct stat st {};
  if (lstat(target.c_str(), &st) == 0) {
    SetErr(error, EEXIST);
    return UndeleteResult::Collide;
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (Renameat2NoReplace(source, target) == 0) return UndeleteResult::Restored;
    const int e = errno;
    SetErr(error, e);
    if (e == EEXIST) return UndeleteResult::Collide;
    if (e != ENOENT) return UndeleteResult::Failed;
    if (lstat(source.c_str(), &st) != 0) return UndeleteResult::Missing;
    // The file is there, so its former folder is not: made again, then one more try.
    if (attempt == 0 && !MakeParents(ParentOf(target), 0777)) return UndeleteResult::Failed;
  }
  return UndeleteResult::Failed;
}

}  // namespace

UndeleteResult UndeleteTrashItem(const TrashItem& item, const std::wstring& formerPath, int* error) {
  const UndeleteResult r = MoveBack(item, formerPath, error);
  if (r == UndeleteResult::Restored) unlink(PathToOs(item.InfoPath()).c_str());
  return r;
}

namespace {

// The files/ folder of one trash, opened once for a whole call (-1 when it could not be had).
struct TrashFilesFd {
  int fd = -1;
  ~TrashFilesFd() {
    if (fd >= 0) close(fd);
  }
};

int OpenDirFd(const std::string& path) { return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }

// Folders of the targets, opened once per call; -1 when a folder is not there (yet).
class ParentFds {
 public:
  ~ParentFds() { CloseAll(); }
  int Get(const std::string& folder) {
    auto it = fds_.find(folder);
    if (it != fds_.end() && it->second >= 0) return it->second;
    if (it == fds_.end() && fds_.size() >= kMaxOpen) {
      // Targets spread over many folders: the held ones are let go rather than running out of
      // descriptors.
      CloseAll();
    }
    const int fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (it == fds_.end()) fds_.emplace(folder, fd);
    else it->second = fd;
    return fd;
  }

 private:
  void CloseAll() {
    for (auto& [path, fd] : fds_)
      if (fd >= 0) close(fd);
    fds_.clear();
  }
  static constexpr std::size_t kMaxOpen = 64;
  std::map<std::string, int> fds_;
};

}  // namespace

std::vector<UndeleteResult> UndeleteTrashItems(const std::vector<TrashItem>& items,
                                               const std::vector<std::wstring>& formerPaths,
                                               std::vector<FileIdentity>* landed, std::vector<std::wstring>* records) {
  std::vector<UndeleteResult> results;
  results.reserve(items.size());
  if (landed) landed->assign(items.size(), FileIdentity{});
  std::vector<std::wstring> restoredRecords;
  std::vector<std::wstring>& recordsOut = records ? *records : restoredRecords;
  std::map<std::wstring, std::unique_ptr<TrashFilesFd>> trashes;
  ParentFds parents;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const TrashItem& item = items[i];
    const std::string target = i < formerPaths.size() ? AbsoluteOs(formerPaths[i]) : std::string();
    if (target.empty() || item.name.empty()) {
      results.push_back(UndeleteResult::Failed);
      continue;
    }
    auto it = trashes.find(item.trashDir);
    if (it == trashes.end()) {
      auto files = std::make_unique<TrashFilesFd>();
      files->fd = OpenDirFd(PathToOs(item.trashDir) + "/files");
      it = trashes.emplace(item.trashDir, std::move(files)).first;
    }
    const int filesFd = it->second->fd;
    const std::string name = PathToOs(item.name);
    const std::size_t slash = target.find_last_of('/');
    const std::string folder = slash == 0 ? std::string("/") : target.substr(0, slash);
    const char* leaf = target.c_str() + slash + 1;
    const int parent = parents.Get(folder);
    UndeleteResult r;
    bool throughFolder = false;
    if (filesFd >= 0 && parent >= 0) {
      // Both folders are at hand: one rename that replaces nothing (anything at the target, a
      // dangling link too, makes it fail with EEXIST).
      throughFolder = syscall(SYS_renameat2, filesFd, name.c_str(), parent, leaf, RENAME_NOREPLACE) == 0;
      r = throughFolder ? UndeleteResult::Restored
          : errno == EEXIST ? UndeleteResult::Collide
                            : MoveBack(item, formerPaths[i], nullptr);
    } else {
      r = MoveBack(item, formerPaths[i], nullptr);
    }
    results.push_back(r);
    if (r != UndeleteResult::Restored) continue;
    if (landed) {
      struct stat st {};
      const bool seen = throughFolder ? fstatat(parent, leaf, &st, AT_SYMLINK_NOFOLLOW) == 0
                                      : lstat(target.c_str(), &st) == 0;
      if (seen) (*landed)[i] = IdentityOf(st);
    }
    recordsOut.push_back(item.InfoPath());
  }
  if (!records) RemoveTrashRecords(restoredRecords);
  return results;
}

std::size_t RemoveTrashRecords(const std::vector<std::wstring>& records) {
  std::size_t removed = 0;
  for (const auto& record : records)
    if (unlink(PathToOs(record).c_str()) == 0) ++removed;
  return removed;
}

bool ListTrashRecords(const std::wstring& trashDir, const std::vector<std::wstring>& namePrefixes,
                      std::vector<TrashRecord>& out, TrashScanStats* stats, const std::vector<TrashItem>& known) {
  TrashScanStats local;
  TrashScanStats& s = stats ? *stats : local;
  const std::string dir = StripTrailingSlashes(PathToOs(trashDir));
  const std::string infoDir = dir + "/info";
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || lstat(infoDir.c_str(), &st) != 0 ||
      !S_ISDIR(st.st_mode))
    return false;
  std::vector<std::string> prefixes;
  for (const auto& p : namePrefixes) {
    std::string bytes = PathToOs(p);
    if (bytes.size() > kTrashNameMax) bytes.resize(kTrashNameKept);
    prefixes.push_back(std::move(bytes));
  }
  // A name is wanted when one of its leading parts is a prefix: looked up per distinct prefix
  // length instead of comparing every name with every prefix.
  const std::unordered_set<std::string_view> prefixSet(prefixes.begin(), prefixes.end());
  std::set<std::size_t> prefixLengths;
  for (const auto& p : prefixes) prefixLengths.insert(p.size());
  // The known items of this trash folder, by item name.
  std::map<std::string, const TrashItem*> knownByName;
  const std::wstring dirText = PathFromOs(dir);
  for (const auto& k : known)
    if (!k.formerPath.empty() && k.identity.valid && (k.trashDir == trashDir || k.trashDir == dirText))
      knownByName.emplace(PathToOs(k.name), &k);
  const std::string topDir = TopDirOfTrashDir(dir);
  const int infoFd = OpenDirFd(infoDir);
  if (infoFd < 0) return false;
  DIR* d = fdopendir(infoFd);
  if (!d) {
    close(infoFd);
    return false;
  }
  const int filesFd = OpenDirFd(dir + "/files");
  static constexpr std::string_view kSuffix = ".trashinfo";
  while (dirent* e = readdir(d)) {
    std::string_view fileName = e->d_name;
    if (fileName.size() <= kSuffix.size() || fileName.substr(fileName.size() - kSuffix.size()) != kSuffix) continue;
    const std::string itemName(fileName.substr(0, fileName.size() - kSuffix.size()));
    ++s.names;
    if (!prefixes.empty()) {
      bool wanted = false;
      for (std::size_t len : prefixLengths) {
        if (len > itemName.size()) break;
        if (prefixSet.count(std::string_view(itemName).substr(0, len))) {
          wanted = true;
          break;
        }
      }
      if (!wanted) continue;
    }
    TrashRecord record;
    struct stat fst {};
    if (filesFd >= 0 && fstatat(filesFd, itemName.c_str(), &fst, AT_SYMLINK_NOFOLLOW) == 0) record.file = IdentityOf(fst);
    const auto k = knownByName.find(itemName);
    if (k != knownByName.end() && SameFile(k->second->identity, record.file)) {
      // The file the trash call moved in is still there under its record: the record says what
      // that call wrote.
      record.formerPath = k->second->formerPath;
      record.deletedTime = k->second->deletedTime;
      record.fromRecord = record.deletedTime != 0;
      ++s.known;
    } else {
      std::string bytes;
      if (!ReadRecordFile(infoDir + "/" + std::string(fileName), &bytes)) {
        ++s.skipped;
        continue;
      }
      if (!ParseTrashInfo(bytes, topDir, &record)) {
        ++s.skipped;
        continue;
      }
      ++s.read;
    }
    ++(record.fromRecord ? s.dated : s.undated);
    record.item = {dirText, PathFromOs(itemName)};
    out.push_back(std::move(record));
  }
  closedir(d);
  if (filesFd >= 0) close(filesFd);
  return true;
}

bool DeletePath(const std::wstring& path, DeleteMode mode, TrashItem* item, int* error) {
  if (mode == DeleteMode::Trash) return TrashFile(path, item, error);
  SetErr(error, 0);
  const std::string abs = AbsoluteOs(path);
  struct stat st {};
  if (abs.empty() || lstat(abs.c_str(), &st) != 0) {
    SetErr(error, abs.empty() ? EINVAL : errno);
    return false;
  }
  const int rc = S_ISDIR(st.st_mode) ? nftw(abs.c_str(), RemoveTreeEntry, 16, FTW_DEPTH | FTW_PHYS)
                                     : unlink(abs.c_str());
  if (rc != 0) {
    SetErr(error, errno);
    return false;
  }
  return true;
}

}  // namespace plat
