// The cleanup of what dead editor processes left beside their targets: their temporary files
// once old enough, and their backups without a partner, which go to the Trash and never to a
// permanent deletion (a backup may be the only copy of the user's previous file).
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <ctime>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <vector>

#include "editor/base/editor_log.h"
#include "editor/document/image_writer.h"
#include "platform/fs/mount_info.h"
#include "platform/fs/trash.h"
#include "platform/text/text.h"

namespace ImageWriter {
namespace {

// Guards the set below: shared for the lookup, exclusive for the insert. It is not held while the
// trash call runs.
std::shared_mutex g_failedLock;
// Nothing removes entries, so a path that failed once is left alone until the process ends. The
// key is the path text as built from the folder argument.
std::set<std::string> g_recycleFailed;

// Half-open range; an empty one is refused, so "~xq-5.xqtmp" with no pid does not pass.
bool AllDigits(const std::string& s, std::size_t from, std::size_t to) {
  if (to <= from) return false;
  for (std::size_t i = from; i < to; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// The owner lives, or cannot be told to be gone.
bool OwnerAlive(std::uint64_t pid) {
  // A larger value would turn negative in the cast, and kill reads negative numbers as groups:
  // 4294967295 would become -1, every process it may signal.
  if (pid > static_cast<std::uint64_t>(INT_MAX)) return false;
  // Signal 0 delivers nothing and only tests for existence; EPERM means the process exists under
  // another user. A reused pid also counts as alive, so its file stays.
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool IsRemote(const std::string& folder) {
  // Links are resolved first, so the mount is looked up for the real location. A folder that
  // cannot be resolved or matched counts as local.
  char* real = realpath(folder.empty() ? "." : folder.c_str(), nullptr);
  if (!real) return false;
  const std::string abs = real;
  free(real);
  const std::vector<plat::MountEntry> mounts = plat::ReadMountInfo();
  const plat::MountEntry* m = plat::MountOfPathText(mounts, abs);
  if (!m) return false;
  const std::string& t = m->fsType;
  // The first test is a prefix match, so "nfs4" counts too; the others must match whole.
  return t.rfind("nfs", 0) == 0 || t == "cifs" || t == "smb3" || t == "smbfs" || t == "fuse.sshfs" || t == "9p" ||
         t == "afs" || t == "ceph";
}

void LeaveBackup(const std::string& path, const wchar_t* reason, std::uint64_t pid) {
  editorlog::Log(L"ImageWriter: 짝 없는 백업 파일을 남긴다 — %s: %s (pid %lu 없음)", plat::Utf8ToWide(path).c_str(), reason,
                 static_cast<unsigned long>(pid));
}

void RecycleOrphanBackup(const std::string& path, bool remote, std::uint64_t pid) {
  if (remote) {
    LeaveBackup(path, L"원격 폴더 — 휴지통이 없다", pid);
    return;
  }
  {
    std::shared_lock<std::shared_mutex> lock(g_failedLock);
    if (g_recycleFailed.count(path)) {
      LeaveBackup(path, L"이 프로세스에서 이미 휴지통으로 못 보낸 파일 — 셸에 다시 넘기지 않는다", pid);
      return;
    }
  }
  const std::wstring wide = plat::Utf8ToWide(path);
  if (plat::TrashAvailability(wide) == 1) {
    LeaveBackup(path, L"그 볼륨에 휴지통이 없다", pid);
    return;
  }
  int error = 0;
  const bool moved = plat::TrashFile(wide, nullptr, &error);
  struct stat st {};
  // Success needs both the call's word and the name being gone; otherwise the path is remembered
  // as failed.
  const bool left = lstat(path.c_str(), &st) == 0;
  if (moved && !left) {
    editorlog::Log(L"ImageWriter: 짝 없는 백업 파일을 휴지통으로 %s (pid %lu 없음)", wide.c_str(),
                   static_cast<unsigned long>(pid));
    return;
  }
  // The insert may throw when memory runs out; swallowing that costs only a possible second try
  // later.
  try {
    std::unique_lock<std::shared_mutex> lock(g_failedLock);
    g_recycleFailed.insert(path);
  } catch (...) {
  }
  editorlog::Log(L"ImageWriter: 짝 없는 백업 파일을 휴지통으로 못 보냈다 rc=0x%X 중단=%d 남음=%d — %s (pid %lu 없음)",
                 static_cast<unsigned>(error), 0, left ? 1 : 0, wide.c_str(), static_cast<unsigned long>(pid));
}

}  // namespace

bool ParseLeftoverName(const std::string& name, std::uint64_t* pid, bool* backup) {
  if (name.size() < 3 + 1 + 1 + 1 + 6 || name.compare(0, 3, "~xq") != 0) return false;
  const std::string tail = name.substr(name.size() - 6);
  if (tail != ".xqtmp" && tail != ".xqbak") return false;
  const std::size_t dash = name.find('-', 3);
  // "~xq4321-7.xqbak" has its dash at 7: digits 3 to 7 give pid 4321, and 8 to 9 the counter. Ten
  // digits at most keep stoull from overflowing.
  if (dash == std::string::npos || dash - 3 > 10 || !AllDigits(name, 3, dash) ||
      !AllDigits(name, dash + 1, name.size() - 6))
    return false;
  const std::uint64_t value = std::stoull(name.substr(3, dash - 3));
  if (value == 0 || value > 4294967295ull) return false;
  *pid = value;
  *backup = tail == ".xqbak";
  return true;
}

void CleanLeftovers(const std::wstring& folderWide) {
  const std::string os = plat::PathToOs(folderWide);
  std::string folder = os.empty() ? std::string("./") : os;
  if (folder.back() != '/') folder += '/';
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  struct Backup {
    std::string name;
    std::uint64_t pid;
  };
  std::vector<Backup> backups;
  // -1 means not looked up yet; the mount table is read only once a dead owner's file turns up.
  int remote = -1;
  const std::time_t now = std::time(nullptr);
  const std::uint64_t self = static_cast<std::uint64_t>(getpid());
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    std::uint64_t pid = 0;
    bool backup = false;
    // This process's own files may belong to a save still running on another thread.
    if (!ParseLeftoverName(name, &pid, &backup) || pid == self) continue;
    const std::string path = folder + name;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (OwnerAlive(pid)) continue;
    if (remote < 0) remote = IsRemote(folder) ? 1 : 0;
    if (backup) {
      backups.push_back({name, pid});
      continue;
    }
    // On a remote folder the pid may belong to another machine, which kill cannot see, so age has
    // to protect a live save there.
    const std::time_t limit = remote ? 24 * 3600 : 30 * 60;
    if (st.st_mtime > now || now - st.st_mtime < limit) continue;
    if (unlink(path.c_str()) == 0)
      editorlog::Log(L"ImageWriter: 남은 임시 파일 정리 %s (pid %lu 없음, %llu분 전%s)", plat::Utf8ToWide(path).c_str(),
                     static_cast<unsigned long>(pid), static_cast<unsigned long long>((now - st.st_mtime) / 60),
                     remote ? L", 원격" : L"");
  }
  closedir(dir);
  // Runs after the scan, so an aged temporary file is already gone and its backup is an orphan in
  // this same call, whatever order readdir gave. A younger one still shields its backup.
  for (const Backup& b : backups) {
    const std::string path = folder + b.name;
    const std::string partner = path.substr(0, path.size() - 5) + "xqtmp";
    struct stat st {};
    if (lstat(partner.c_str(), &st) == 0) continue;
    RecycleOrphanBackup(path, remote == 1, b.pid);
  }
}

}  // namespace ImageWriter
