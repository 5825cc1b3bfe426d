#include "platform/fs/file_transfer.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <unordered_set>

#include "platform/fs/file_api.h"
#include "platform/fs/read_open.h"
#include "platform/fs/safe_file.h"
#include "platform/fs/temp_owner.h"
#include "platform/text/text.h"

namespace plat {
namespace {

constexpr size_t kPiece = 8u << 20;

std::string Leaf(const std::string& p) {
  std::string s = p;
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  const auto slash = s.rfind('/');
  return slash == std::string::npos ? s : s.substr(slash + 1);
}

std::string Join(const std::string& folder, const std::string& leaf) {
  return folder.empty() || folder.back() == '/' ? folder + leaf : folder + "/" + leaf;
}

bool Exists(const std::string& p) {
  struct stat st{};
  return lstat(p.c_str(), &st) == 0;
}

// How many copies may wait for their names with their descriptors open: a quarter of the
// process's descriptor limit, so that the rest of the program keeps its own, within bounds.
std::size_t PendingLimit() {
  static const std::size_t limit = [] {
    struct rlimit rl{};
    std::size_t n = 4096;
    if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) n = static_cast<std::size_t>(rl.rlim_cur / 4);
    return std::clamp<std::size_t>(n, 16, 4096);
  }();
  return limit;
}

int RenameNoReplace(const std::string& from, const std::string& to) {
  return static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE));
}

struct Run {
  const TransferOptions& opt;
  std::uint64_t total = 0, done = 0;
  bool cancelled = false;
  // Folders whose new names are made durable once, before the call returns (or before a
  // source that was copied across devices is removed): one fsync per folder, not per name.
  std::set<std::string> unsynced;
  // Copied files not yet made durable and named (at most PendingLimit() files or
  // kMaxPendingBytes), their target names, and the failures of those finished later, by item.
  struct Pending {
    int fd;
    dev_t dev;
    std::string tmp, to;
    bool replace;
    std::size_t item;
  };
  static constexpr std::uint64_t kMaxPendingBytes = 256ull << 20;
  static constexpr std::uint64_t kEarlyWriteBytes = 1ull << 20;
  std::vector<Pending> pending;
  std::unordered_set<std::string> pendingTargets;
  std::uint64_t pendingBytes = 0;
  std::size_t currentItem = 0;
  std::vector<std::pair<std::size_t, int>> lateErrors;

  void NoteNewName(const std::string& path) {
    const auto slash = path.rfind('/');
    unsynced.insert(slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : path.substr(0, slash)));
  }
  void SyncFolders() {
    for (const auto& folder : unsynced) {
      const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd >= 0) {
        fsync(fd);
        close(fd);
      }
    }
    unsynced.clear();
  }

  bool Progress(const std::string& source) {
    if (cancelled) return false;
    if (opt.onProgress && !opt.onProgress(done, total, Utf8ToWide(source))) cancelled = true;
    return !cancelled;
  }

  // Adds the bytes below `p` to the total; the status of `p` itself goes to *top (false when
  // it cannot be read).
  bool Measure(const std::string& p, struct stat* top = nullptr) {
    struct stat st{};
    if (lstat(p.c_str(), &st) != 0) return false;
    if (top) *top = st;
    if (S_ISREG(st.st_mode)) total += static_cast<std::uint64_t>(st.st_size);
    if (!S_ISDIR(st.st_mode)) return true;
    DIR* d = opendir(p.c_str());
    if (!d) return true;
    while (dirent* e = readdir(d)) {
      if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
      Measure(Join(p, e->d_name));
    }
    closedir(d);
    return true;
  }

  // Opens `from` for reading; when the descriptor table is full, the copies in hand are
  // finished first to free theirs.
  ReadOpen OpenSource(const std::string& from, int* in, struct stat* st) {
    ReadOpen opened = OpenRegularForRead(from, in, st);
    if (opened != ReadOpen::Ok && (errno == EMFILE || errno == ENFILE) && !pending.empty()) {
      FinishPending();
      opened = OpenRegularForRead(from, in, st);
    }
    return opened;
  }

  // The copy's new file in the folder of `to`, and its own status in *made (its mode tells
  // whether the fchmod is needed, its device which batch sync covers it); -1 with errno.
  // Where the file system allows, the copy has no name until its batch names it; a named
  // ".xqcopy" (in tmpW) is noted, so that a kill before that leaves it to the start-up sweep.
  // An unnamed copy is made with the source's permission bits (no one can open it before it
  // is named); the umask or a default ACL may take some away, which the caller gives back.
  int CreateCopy(const std::string& to, mode_t mode, std::wstring& tmpW, struct stat* made) {
    const std::string folder = to.substr(0, to.rfind('/'));
    const std::string where = folder.empty() ? "/" : folder;
    const int createMode = static_cast<int>(mode & 0777);
    int out = CreateUnnamedDescriptor(where, createMode);
    if (out < 0 && (errno == EMFILE || errno == ENFILE) && !pending.empty()) {
      // The copies in hand hold the descriptors: they are finished first.
      FinishPending();
      out = CreateUnnamedDescriptor(where, createMode);
    }
    if (out < 0 && errno == EOPNOTSUPP) {
      out = CreateUniqueFile(Utf8ToWide(where), L"." + Utf8ToWide(Leaf(to)) + L".", L".xqcopy", tmpW);
      if (out >= 0) NoteTempFile(tmpW);
    }
    if (out >= 0 && fstat(out, made) != 0) {
      const int e = errno;
      close(out);
      if (!tmpW.empty()) unlink(WideToUtf8(tmpW).c_str());
      errno = e;
      out = -1;
    }
    return out;
  }

  // One piece through a buffer, for file systems without copy_file_range between the two:
  // the bytes read, all written, or -1 with errno.
  static ssize_t CopyPiecePlain(int in, int out) {
    static thread_local std::vector<char> buf(1 << 20);
    const ssize_t n = read(in, buf.data(), buf.size());
    for (ssize_t off = 0; n > 0 && off < n;) {
      const ssize_t w = write(out, buf.data() + off, static_cast<size_t>(n - off));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        if (w == 0) errno = EIO;
        return -1;
      }
      off += w;
    }
    return n;
  }

  // Copies the source's bytes, asking for progress between pieces; 0 or errno.
  // The copy ends at the size the source had when opened: the read that would only say
  // "end of file" is saved. A source that shrank meanwhile still ends at its end.
  int CopyBytes(int in, int out, std::uint64_t size, const std::string& from) {
    bool plain = false;
    std::uint64_t copied = 0;
    for (;;) {
      if (size > 0 && copied >= size) return 0;
      if (!Progress(from)) return ECANCELED;
      ssize_t n;
      if (!plain) {
        n = copy_file_range(in, nullptr, out, nullptr, kPiece, 0);
        if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
          plain = true;
          continue;
        }
      } else {
        n = CopyPiecePlain(in, out);
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      if (n == 0) return 0;
      done += static_cast<std::uint64_t>(n);
      copied += static_cast<std::uint64_t>(n);
    }
  }

  // Copies the regular file `from` to the free or replaceable name `to`; errno on failure.
  int CopyFile(const std::string& from, const std::string& to, bool replace) {
    int in = -1;
    struct stat st{};
    if (OpenSource(from, &in, &st) != ReadOpen::Ok) return errno ? errno : EINVAL;
    std::wstring tmpW;
    struct stat made{};
    const int out = CreateCopy(to, st.st_mode, tmpW, &made);
    if (out < 0) {
      const int e = errno;
      close(in);
      return e;
    }
    const std::string tmp = WideToUtf8(tmpW);
    int err = CopyBytes(in, out, static_cast<std::uint64_t>(st.st_size), from);
    if (!err && (made.st_mode & 07777) != (st.st_mode & 07777) && fchmod(out, st.st_mode & 07777) != 0) err = errno;
    close(in);
    if (err) {
      close(out);
      if (!tmp.empty()) unlink(tmp.c_str());
      return err;
    }
    // A large file's data go to the disk while the next files are copied; small ones are left
    // to the batch's one write-back, where one request carries many of them. Either way the
    // file takes its name only once it is durable (FinishPending).
    if (static_cast<std::uint64_t>(st.st_size) >= kEarlyWriteBytes) sync_file_range(out, 0, 0, SYNC_FILE_RANGE_WRITE);
    pending.push_back(Pending{out, made.st_dev, tmp, to, replace, currentItem});
    pendingTargets.insert(to);
    pendingBytes += static_cast<std::uint64_t>(st.st_size);
    if (pending.size() >= PendingLimit() || pendingBytes >= kMaxPendingBytes) FinishPending();
    return 0;
  }

  // Gives an unnamed copy its name: the target itself when nothing is replaced, else a
  // temporary sibling (noted for the sweep) that the caller renames over the target.
  static int NameUnnamed(Pending& p) {
    if (!p.replace) return LinkUnnamedDescriptor(p.fd, p.to);
    const std::string folder = p.to.substr(0, p.to.rfind('/'));
    for (int attempt = 0; attempt < 16; ++attempt) {
      const std::string candidate = folder + "/." + Leaf(p.to) + "." + RandomTag() + ".xqcopy";
      const int err = LinkUnnamedDescriptor(p.fd, candidate);
      if (err == 0) {
        NoteTempFile(Utf8ToWide(candidate));
        p.tmp = candidate;
        return 0;
      }
      if (err != EEXIST) return err;
    }
    return EEXIST;
  }

  // fsyncs the copied files waiting for their names and renames them into place, in order.
  void FinishPending() {
    // Several files on one file system are made durable by one syncfs (one journal commit)
    // instead of one fsync each; a failing syncfs falls back to the fsyncs.
    bool synced = false;
    if (pending.size() > 1) {
      bool oneDevice = true;
      for (std::size_t i = 1; oneDevice && i < pending.size(); ++i) oneDevice = pending[i].dev == pending[0].dev;
      synced = oneDevice && syncfs(pending[0].fd) == 0;
    }
    for (Pending& p : pending) {
      int err = !synced && fsync(p.fd) != 0 ? errno : 0;
      // An unnamed copy takes its name directly (a link never replaces); one that replaces
      // is linked under a temporary sibling first and renamed over the target.
      if (!err && p.tmp.empty()) err = NameUnnamed(p);
      if (close(p.fd) != 0 && !err) err = errno;
      if (!err) {
        const int rc = p.tmp.empty() ? 0 : p.replace ? rename(p.tmp.c_str(), p.to.c_str()) : RenameNoReplace(p.tmp, p.to);
        if (rc != 0) err = errno;
      }
      if (err) {
        if (!p.tmp.empty()) unlink(p.tmp.c_str());
        lateErrors.emplace_back(p.item, err);
      } else {
        NoteNewName(p.to);
      }
    }
    pending.clear();
    pendingTargets.clear();
    pendingBytes = 0;
  }
  bool IsPendingTarget(const std::string& to) const { return pendingTargets.count(to) != 0; }

  // Copies `from` (file, link or folder; its status `known` when just read) to `to`; errno on
  // failure.
  int CopyAny(const std::string& from, const std::string& to, bool replace, const struct stat* known = nullptr) {
    struct stat st{};
    if (known) st = *known;
    else if (lstat(from.c_str(), &st) != 0) return errno;
    if (S_ISREG(st.st_mode)) return CopyFile(from, to, replace);
    if (S_ISLNK(st.st_mode)) {
      std::string target(4096, '\0');
      const ssize_t n = readlink(from.c_str(), target.data(), target.size());
      if (n < 0) return errno;
      target.resize(static_cast<size_t>(n));
      return symlink(target.c_str(), to.c_str()) == 0 ? 0 : errno;
    }
    if (!S_ISDIR(st.st_mode)) return 0;  // FIFOs, sockets and devices are not copied
    if (mkdir(to.c_str(), st.st_mode & 07777) != 0 && !(replace && errno == EEXIST)) return errno;
    DIR* d = opendir(from.c_str());
    if (!d) return errno;
    int err = 0;
    while (dirent* e = readdir(d)) {
      if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
      const std::string child = Join(to, e->d_name);
      const bool taken = Exists(child);
      if (taken && !replace) continue;
      err = CopyAny(Join(from, e->d_name), child, taken);
      if (err) break;
    }
    closedir(d);
    return err;
  }
};

int RemoveTree(const std::string& p) {
  struct stat st{};
  if (lstat(p.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return unlink(p.c_str()) == 0 ? 0 : errno;
  DIR* d = opendir(p.c_str());
  if (!d) return errno;
  int err = 0;
  while (dirent* e = readdir(d)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    if (int r = RemoveTree(Join(p, e->d_name)); r && !err) err = r;
  }
  closedir(d);
  if (!err && rmdir(p.c_str()) != 0) err = errno;
  return err;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa{}, sb{};
  return lstat(a.c_str(), &sa) == 0 && lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

void ReserveTransferDescriptors() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The copies in hand, with room for the sources and folders open beside them.
    long top = static_cast<long>(PendingLimit()) + 64;
    struct rlimit rl{};
    if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
      top = std::min(top, static_cast<long>(rl.rlim_cur) - 1);
    const int probe = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (probe < 0) return;
    // The lowest free descriptor at or above `top`: taking it grows the table past it at once.
    const int high = top > probe ? fcntl(probe, F_DUPFD_CLOEXEC, static_cast<int>(top)) : -1;
    if (high >= 0) close(high);
    close(probe);
  });
}

std::wstring KeepBothName(const std::wstring& folder, const std::wstring& leaf) {
  const auto dot = leaf.rfind(L'.');
  const bool hasExt = dot != std::wstring::npos && dot > 0;
  const std::wstring stem = hasExt ? leaf.substr(0, dot) : leaf;
  const std::wstring ext = hasExt ? leaf.substr(dot) : std::wstring();
  const std::string dir = WideToUtf8(folder);
  for (int n = 2;; ++n) {
    const std::wstring name = stem + L" (" + std::to_wstring(n) + L")" + ext;
    if (!Exists(Join(dir, WideToUtf8(name)))) return name;
  }
}

namespace {

// What the copy or move of one source does with its name in the destination.
struct NamePlan {
  std::string to;
  bool skip = false, replace = false, cancel = false;
};

// The name a source goes to. A taken name held by the source itself is skipped by a move and
// kept beside by a copy; another file's name is the person's question. A name still held by
// a copy in flight is settled first, so the question sees it.
NamePlan PlanName(Run& run, const std::wstring& source, const std::wstring& destinationFolder, const std::string& dest,
                  bool& statusRead) {
  const TransferOptions& options = run.opt;
  const std::string from = WideToUtf8(source);
  NamePlan plan;
  plan.to = Join(dest, Leaf(from));
  if (run.IsPendingTarget(plan.to)) run.FinishPending();
  bool taken = Exists(plan.to);
  if (taken && !run.pending.empty()) {
    run.FinishPending();
    taken = Exists(plan.to);
  }
  if (!taken) return plan;
  const auto keepBoth = [&] { return Join(dest, WideToUtf8(KeepBothName(destinationFolder, Utf8ToWide(Leaf(from))))); };
  if (SameFile(from, plan.to)) {
    if (options.move) plan.skip = true;
    else plan.to = keepBoth();
    return plan;
  }
  // The answer may come much later: the source is read again after it.
  statusRead = false;
  const TransferAnswer a = options.onConflict ? options.onConflict(source, Utf8ToWide(plan.to)) : TransferAnswer::Skip;
  plan.cancel = a == TransferAnswer::Cancel;
  plan.skip = a == TransferAnswer::Skip;
  plan.replace = a == TransferAnswer::Replace;
  if (a == TransferAnswer::KeepBoth) plan.to = keepBoth();
  return plan;
}

// A move by rename; across file systems (or onto a folder it merges into) a copy that is made
// durable before its source is removed. 0 or errno.
int MoveOne(Run& run, const std::string& from, const std::string& to, bool replace, const struct stat& st, bool read) {
  const bool isDir = read && S_ISDIR(st.st_mode);
  const int rc = replace && !isDir ? rename(from.c_str(), to.c_str()) : RenameNoReplace(from, to);
  if (rc == 0) {
    run.NoteNewName(to);
    if (S_ISREG(st.st_mode)) run.done += static_cast<std::uint64_t>(st.st_size);
    return 0;
  }
  if (!(errno == EXDEV || (errno == EEXIST && isDir && replace))) return errno;
  int err = run.CopyAny(from, to, replace, read ? &st : nullptr);
  if (!err) {
    run.FinishPending();
    for (const auto& [item, e] : run.lateErrors)
      if (item == run.currentItem && !err) err = e;
  }
  if (!err) {
    run.SyncFolders();  // the copy is durable before its source goes
    err = RemoveTree(from);
  }
  return err;
}

void CountFailure(TransferResult& result, TransferItem& item, int err) {
  item.error = err;
  ++result.failed;
  if (!result.error) result.error = err;
}

// Copies that failed when they were finished: the item failed after all.
void ApplyLateErrors(const Run& run, TransferResult& result) {
  for (const auto& [index, e] : run.lateErrors) {
    if (index >= result.items.size()) continue;
    TransferItem& it = result.items[index];
    if (it.error) continue;
    if (!it.target.empty() && result.done) --result.done;
    it.target.clear();
    CountFailure(result, it, e);
  }
}

}  // namespace

TransferResult TransferFiles(const std::vector<std::wstring>& sources, const std::wstring& destinationFolder,
                             const TransferOptions& options) {
  ReserveTransferDescriptors();
  TransferResult result;
  Run run{options};
  const std::string dest = WideToUtf8(destinationFolder);
  // The sources' own status, read once here; a source asked about is read again after the
  // answer, which may come much later.
  std::vector<struct stat> status(sources.size());
  std::vector<bool> statusRead(sources.size());
  for (size_t i = 0; i < sources.size(); ++i) statusRead[i] = run.Measure(WideToUtf8(sources[i]), &status[i]);
  for (size_t i = 0; i < sources.size(); ++i) {
    TransferItem item;
    item.source = sources[i];
    const std::string from = WideToUtf8(sources[i]);
    if (run.cancelled) {
      result.aborted = true;
      break;
    }
    run.currentItem = result.items.size();
    // A source that is not there fails at once: no question is asked about its name.
    if (!statusRead[i]) statusRead[i] = lstat(from.c_str(), &status[i]) == 0;
    if (!statusRead[i]) {
      CountFailure(result, item, errno ? errno : ENOENT);
      result.items.push_back(item);
      continue;
    }
    bool known = statusRead[i];
    const NamePlan plan = PlanName(run, sources[i], destinationFolder, dest, known);
    statusRead[i] = known;
    if (plan.cancel) {
      result.aborted = true;
      break;
    }
    int err = 0;
    if (!plan.skip) {
      struct stat st = status[i];
      const bool read = statusRead[i] || lstat(from.c_str(), &st) == 0;
      if (!read) st = {};
      err = options.move ? MoveOne(run, from, plan.to, plan.replace, st, read)
                         : run.CopyAny(from, plan.to, plan.replace, read ? &st : nullptr);
    }
    if (err == ECANCELED || run.cancelled) {
      result.aborted = true;
      result.items.push_back(item);
      break;
    }
    if (plan.skip) {
      item.skipped = true;
      ++result.skipped;
    } else if (err) {
      CountFailure(result, item, err);
    } else {
      item.target = Utf8ToWide(plan.to);
      ++result.done;
    }
    result.items.push_back(item);
  }
  run.FinishPending();
  ApplyLateErrors(run, result);
  run.SyncFolders();
  return result;
}

}  // namespace plat
