#include "platform/ipc/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/folders/folders.h"
#include "platform/text/text.h"
#include "platform/win/last_error.h"

namespace {

using Clock = std::chrono::steady_clock;

// Marker byte of a lock file: '1' while some thread owns the mutex. Finding it set when
// the lock is free means the owner ended without releasing.
constexpr char kOwned = '1';
constexpr char kFree = '0';

int FlockRetry(int fd, int op) {
  int rc;
  do {
    rc = flock(fd, op);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

// The state of one mutex inside this process; every handle to the name shares it.
struct MutexCore {
  std::string stem;  // empty: unnamed
  std::mutex m;
  std::condition_variable cv;
  std::thread::id owner;
  unsigned count = 0;
  bool acquiring = false;  // a thread of this process is taking the file lock
  int lockFd = -1;         // ownership: LOCK_EX while a thread of this process owns
  int openFd = -1;         // presence: LOCK_SH while this process has a handle open
  int handles = 0;         // guarded by the table lock

  ~MutexCore() {
    if (lockFd >= 0) {
      // Owned while the last handle closes: the marker stays set, so the next owner hears
      // that the mutex was abandoned.
      close(lockFd);
    }
    if (openFd >= 0) close(openFd);
  }

  void MarkOwned(bool owned) {
    if (lockFd < 0) return;
    const char c = owned ? kOwned : kFree;
    (void)!pwrite(lockFd, &c, 1, 0);
  }

  bool MarkerSet() {
    char c = 0;
    return lockFd >= 0 && pread(lockFd, &c, 1, 0) == 1 && c == kOwned;
  }

  DWORD Wait(DWORD timeoutMs);
  bool Release();
};

DWORD MutexCore::Wait(DWORD timeoutMs) {
  const auto me = std::this_thread::get_id();
  const bool forever = timeoutMs == INFINITE;
  const auto deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : timeoutMs);
  std::unique_lock<std::mutex> lk(m);
  if (count > 0 && owner == me) {
    ++count;
    return WAIT_OBJECT_0;
  }
  auto busy = [&] { return count > 0 || acquiring; };
  if (forever) {
    cv.wait(lk, [&] { return !busy(); });
  } else if (!cv.wait_until(lk, deadline, [&] { return !busy(); })) {
    return WAIT_TIMEOUT;
  }
  if (lockFd < 0) {
    owner = me;
    count = 1;
    return WAIT_OBJECT_0;
  }
  acquiring = true;
  lk.unlock();
  // flock has no timeout: poll it, with short sleeps that grow from 0.2 ms to 2 ms (a lock
  // that several processes take in turns for a moment each is had again within a few tenths).
  DWORD result = WAIT_OBJECT_0;
  auto step = std::chrono::microseconds(200);
  for (;;) {
    if (FlockRetry(lockFd, LOCK_EX | LOCK_NB) == 0) break;
    if (errno != EWOULDBLOCK) {
      SetLastError(ERROR_INVALID_HANDLE);
      result = WAIT_FAILED;
      break;
    }
    const auto now = Clock::now();
    if (!forever && now >= deadline) {
      result = WAIT_TIMEOUT;
      break;
    }
    auto nap = step;
    if (!forever) nap = std::min(nap, std::chrono::duration_cast<std::chrono::microseconds>(deadline - now) +
                                           std::chrono::microseconds(1000));
    std::this_thread::sleep_for(nap);
    step = std::min(step * 2, std::chrono::microseconds(2000));
  }
  if (result == WAIT_OBJECT_0) {
    if (MarkerSet()) result = WAIT_ABANDONED;
    MarkOwned(true);
  }
  lk.lock();
  acquiring = false;
  if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) {
    owner = me;
    count = 1;
  } else {
    cv.notify_all();
  }
  return result;
}

bool MutexCore::Release() {
  std::lock_guard<std::mutex> g(m);
  if (count == 0 || owner != std::this_thread::get_id()) return false;
  if (--count == 0) {
    owner = std::thread::id();
    if (lockFd >= 0) {
      MarkOwned(false);
      FlockRetry(lockFd, LOCK_UN);
    }
    cv.notify_all();
  }
  return true;
}

struct MutexTable {
  std::mutex lock;
  std::unordered_map<std::string, std::shared_ptr<MutexCore>> named;
};

MutexTable& Table() {
  static MutexTable* t = new MutexTable;
  return *t;
}

struct MutexHandle : HANDLE__ {
  std::shared_ptr<MutexCore> core;
  explicit MutexHandle(std::shared_ptr<MutexCore> c) : core(std::move(c)) {}
  ~MutexHandle() override {
    if (core->stem.empty()) return;
    auto& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    if (--core->handles == 0) t.named.erase(core->stem);
    // The core (and its locks) goes with the last reference, still under the table lock
    // when this was the last handle, so a concurrent CreateMutexW starts afresh.
    core.reset();
  }
  DWORD Wait(DWORD timeoutMs) override { return core->Wait(timeoutMs); }
};

bool EnsureMutexFolder(std::string& dir) {
  const std::wstring base = plat::PrivateRuntimeDir();
  if (base.empty()) return false;
  dir = plat::WideToUtf8(base) + "/mutex";
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st{};
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
  if ((st.st_mode & 0077) != 0 && chmod(dir.c_str(), 0700) != 0) return false;
  return true;
}

int OpenLockFile(const std::string& path) {
  int fd;
  do {
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

HANDLE Publish(std::shared_ptr<MutexCore> core, DWORD lastError) {
  HANDLE h = plat::RegisterHandle(std::make_unique<MutexHandle>(std::move(core)));
  SetLastError(lastError);
  return h;
}

}  // namespace

namespace plat {

std::string MutexFileStem(const wchar_t* name) {
  if (!name || !name[0]) return {};
  std::wstring_view n(name);
  for (std::wstring_view prefix : {std::wstring_view(L"Local\\"), std::wstring_view(L"Global\\")}) {
    if (n.substr(0, prefix.size()) == prefix) {
      n.remove_prefix(prefix.size());
      break;
    }
  }
  const std::string utf8 = WideToUtf8(n);
  static const char* hex = "0123456789ABCDEF";
  std::string stem = "m_";
  for (unsigned char c : utf8) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
        c == '.') {
      stem.push_back(static_cast<char>(c));
    } else {
      stem.push_back('%');
      stem.push_back(hex[c >> 4]);
      stem.push_back(hex[c & 15]);
    }
  }
  if (stem.size() > 200) {
    // Long names keep a readable start and a hash of the whole name.
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (unsigned char c : stem) h = (h ^ c) * 0x100000001B3ull;
    std::string tail = "~";
    for (int i = 15; i >= 0; --i) tail.push_back(hex[(h >> (i * 4)) & 15]);
    stem = stem.substr(0, 160) + tail;
  }
  return stem;
}

}  // namespace plat

HANDLE CreateMutexW(void*, BOOL initialOwner, const wchar_t* name) {
  const std::string stem = plat::MutexFileStem(name);
  if (stem.empty()) {
    auto core = std::make_shared<MutexCore>();
    if (initialOwner) {
      core->owner = std::this_thread::get_id();
      core->count = 1;
    }
    return Publish(std::move(core), ERROR_SUCCESS);
  }

  auto& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.named.find(stem);
  if (it != t.named.end()) {
    ++it->second->handles;
    return Publish(it->second, ERROR_ALREADY_EXISTS);
  }

  std::string dir;
  if (!EnsureMutexFolder(dir)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  auto core = std::make_shared<MutexCore>();
  core->stem = stem;
  core->openFd = OpenLockFile(dir + "/" + stem + ".open");
  core->lockFd = OpenLockFile(dir + "/" + stem + ".lock");
  const int guardFd = OpenLockFile(dir + "/.guard");
  if (core->openFd < 0 || core->lockFd < 0 || guardFd < 0) {
    if (guardFd >= 0) close(guardFd);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // Every process tests for other holders under the one guard lock: a process holding the
  // name keeps a shared lock on the ".open" file, so an exclusive try fails exactly when
  // some other process has the name open. The exclusive lock then becomes our own shared
  // one; nobody can test in between because we still hold the guard.
  bool existed = false;
  bool ok = FlockRetry(guardFd, LOCK_EX) == 0;
  if (ok) {
    if (FlockRetry(core->openFd, LOCK_EX | LOCK_NB) == 0) {
      existed = false;
    } else {
      ok = errno == EWOULDBLOCK;
      existed = true;
    }
  }
  if (ok) ok = FlockRetry(core->openFd, LOCK_SH) == 0;
  if (ok && initialOwner && !existed && FlockRetry(core->lockFd, LOCK_EX | LOCK_NB) == 0) {
    core->owner = std::this_thread::get_id();
    core->count = 1;
    core->MarkOwned(true);
  }
  close(guardFd);
  if (!ok) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  core->handles = 1;
  t.named.emplace(stem, core);
  return Publish(std::move(core), existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
}

BOOL ReleaseMutex(HANDLE mutex) {
  auto h = plat::LookupHandleAs<MutexHandle>(mutex);
  if (!h) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!h->core->Release()) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}
