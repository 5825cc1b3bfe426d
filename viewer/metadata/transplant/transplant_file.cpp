// The transplant into a saved JPEG on disk: read the target whole, build and verify the new
// image, write it to a temporary sibling created new that takes the target's owner, mode,
// access list and user attributes, and swap the two names in one step (or, where the file
// system cannot, move the target aside and the temporary file in). A target that changed
// since it was read is never replaced.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "core/base/perf_log.h"
#include "platform/fs/read_open.h"
#include "platform/fs/temp_owner.h"
#include "platform/text/text.h"
#include "viewer/metadata/backup/safe_write.h"
#include "viewer/metadata/pipeline/edit_pipeline.h"
#include "viewer/metadata/sideinfo/side_internal.h"
#include "viewer/metadata/transplant/transplant_internal.h"

namespace metadata {

namespace {

constexpr std::uint64_t kMaxTarget = 0x20000000;  // 512 MiB
constexpr std::uint64_t kPiece = 0x1000000;       // 16 MiB
constexpr std::size_t kVerifyCarry = 4096;
constexpr int kOpenRetries = 30;
constexpr int kRetryWaitMs = 100;

const TransplantTestHooks* g_hooks = nullptr;

void Pause(int stage, const std::string& target) {
  if (g_hooks && g_hooks->pause) g_hooks->pause(stage, target);
}

unsigned long Err(int err) { return static_cast<unsigned long>(metadata::ErrorOf(err)); }

struct Descriptor {
  int fd = -1;
  Descriptor() = default;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Close(); }
  void Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// The temporary file until it has become the target: closed and its name removed.
struct TempGuard {
  Descriptor file;
  std::string path;
  bool kept = false;
  ~TempGuard() {
    file.Close();
    if (!kept && !path.empty()) ::unlink(path.c_str());
  }
};

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool SameIdentity(const struct stat& a, const struct stat& b) {
  return SameFile(a, b) && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

bool Cancelled(const TransplantOptions& options) { return options.cancel && options.cancel->load(); }

// Opens the target for reading. Permission refusals (a program holding it away from us for a
// moment) are waited out 100 ms at a time, 30 times at most; the cancel flag ends the waits.
enum class Opened { Ok, Failed, Aborted };
Opened OpenTarget(const std::string& path, const TransplantOptions& options, Descriptor& out, struct stat& st,
                  int& error) {
  for (int attempt = 0;; ++attempt) {
    const plat::ReadOpen r = plat::OpenRegularForRead(path, &out.fd, &st);
    if (r == plat::ReadOpen::Ok) return Opened::Ok;
    error = r == plat::ReadOpen::NotRegular ? EISDIR : errno;
    if (r != plat::ReadOpen::Failed || error != EACCES || attempt >= kOpenRetries) return Opened::Failed;
    for (int waited = 0; waited < kRetryWaitMs; waited += 10) {
      if (Cancelled(options)) return Opened::Aborted;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (Cancelled(options)) return Opened::Aborted;
  }
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const std::size_t piece = size < kPiece ? size : static_cast<std::size_t>(kPiece);
    const ssize_t n = ::write(fd, data, piece);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

int Rename2(const std::string& from, const std::string& to, unsigned flags) {
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags);
}

// The target's owner, mode, access list and user attributes onto the temporary file; its
// times stay as written (the creation time has no counterpart).
void GiveSideInfo(int target, const struct stat& st, int temp, const std::string& targetPath, const std::wstring& wide) {
  struct stat own{};
  if (::fstat(temp, &own) == 0 && (own.st_uid != st.st_uid || own.st_gid != st.st_gid) &&
      ::fchown(temp, st.st_uid, st.st_gid) != 0)
    perf::Log("editmeta", "transplant owner FAIL err=%lu %ls", Err(errno), wide.c_str());
  if (::fchmod(temp, st.st_mode & 07777) != 0)
    perf::Log("editmeta", "transplant mode FAIL err=%lu %ls", Err(errno), wide.c_str());
  metadata::StreamCounts counts;
  metadata::CopyAlternateStreams(target, temp, false, "transplant", targetPath, counts);
  std::vector<std::uint8_t> acl;
  std::uint32_t error = 0;
  if (metadata::ReadDacl(target, acl, &error) && !acl.empty() && !metadata::ApplyDacl(temp, acl, &error))
    perf::Log("editmeta", "transplant dacl FAIL err=%lu %ls", static_cast<unsigned long>(error), wide.c_str());
}

struct Run {
  TransplantResult& r;
  TransplantResult& Set(int code, const char* word) {
    r.code = code;
    r.detail = word;
    return r;
  }
  // Sets the result and answers false, for the steps that stop the transplant.
  bool Fail(int code, const char* word) {
    Set(code, word);
    return false;
  }
  TransplantResult& Raced() {
    r.raced = true;
    return Set(1, "raced");
  }
};

// What there is to do, and the file a link names (it is replaced; the link stays).
bool ResolveTarget(const Bytes& exif, const std::wstring& target, Run& run, std::string& real) {
  if (exif.empty()) return run.Fail(2, "no-source-exif");
  if (target.empty() || target.find(L"::") != std::wstring::npos) return run.Fail(2, "virtual-path");
  char* resolved = ::realpath(plat::PathToOs(target).c_str(), nullptr);
  if (!resolved) return run.Fail(5, "stat-failed");
  real = resolved;
  std::free(resolved);
  struct stat attrs{};
  if (::stat(real.c_str(), &attrs) != 0) return run.Fail(5, "stat-failed");
  if (!S_ISREG(attrs.st_mode) || !(attrs.st_mode & S_IWUSR)) return run.Fail(5, "target-readonly");
  return true;
}

// Opens the target, waiting out a moment's refusal; false with the result set when it cannot.
bool OpenOrFail(const std::string& real, const std::wstring& target, const TransplantOptions& options, Run& run,
                Descriptor& in, struct stat& st) {
  int error = 0;
  const Opened o = OpenTarget(real, options, in, st, error);
  if (o == Opened::Ok) return true;
  perf::Log("editmeta", "transplant open FAIL err=%lu %ls", Err(error), target.c_str());
  return run.Fail(5, o == Opened::Aborted ? "cancelled" : "open-failed");
}

// The whole target, with the identity it had when read.
bool ReadTarget(const std::string& real, const std::wstring& target, const TransplantOptions& options, Run& run,
                Bytes& jpeg, struct stat& first) {
  Descriptor in;
  if (!OpenOrFail(real, target, options, run, in, first)) return false;
  const std::uint64_t size = static_cast<std::uint64_t>(first.st_size);
  if (size < 4) return run.Fail(2, "target-not-jpeg");
  if (size > kMaxTarget) return run.Fail(4, "target-too-large");
  if (!ReadWholeFile(in.fd, size, jpeg)) return run.Fail(5, "read-failed");
  return true;
}

// The new image's head: the block built for the saved picture's size and resolution, spliced
// in front of the target's rest and read back. The head carries the first bytes of that rest,
// enough for the read-back, which ends at the first SOS; `tail` is where the rest left over
// begins in the target.
bool BuildHead(const Bytes& exif, const Bytes& jpeg, const TransplantOptions& options, Run& run, Bytes& image,
               std::size_t& tail) {
  TransplantResult& r = run.r;
  if (jpeg[0] != 0xFF || jpeg[1] != 0xD8) return run.Fail(2, "target-not-jpeg");
  if (!ReadFrameSize(jpeg, r.width, r.height)) return run.Fail(3, "target-sof");
  const Resolution resolution = ReadJfifResolution(jpeg);
  TransplantTiff built;
  const char* why = "";
  if (!BuildTransplantTiff(exif, options, r.width, r.height, resolution, built, &why))
    return run.Fail(std::string_view(why) == "app1-overflow" ? 4 : 3, why);
  r.gpsKept = built.gpsKept;
  r.tags = built.tags;
  if (!SpliceExifHead(jpeg, built.bytes, image, tail, &why)) return run.Fail(3, why);
  const std::size_t carried = jpeg.size() - tail < kVerifyCarry ? jpeg.size() - tail : kVerifyCarry;
  image.insert(image.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(tail),
               jpeg.begin() + static_cast<std::ptrdiff_t>(tail + carried));
  tail += carried;
  if (!VerifyTransplant(image, built, options.keepGps, &why)) return run.Fail(3, why);
  return true;
}

// The temporary sibling, created new (never through a name planted there), holding the head
// and the target's rest.
bool WriteTemp(const std::string& real, const Bytes& image, const Bytes& jpeg, std::size_t tail, Run& run,
               TempGuard& temp) {
  temp.file.fd = CreateTempSibling(real, temp.path);
  if (temp.file.fd < 0) {
    temp.path.clear();
    return run.Fail(5, "tmp-write-failed");
  }
  plat::NoteTempFile(plat::PathFromOs(temp.path));
  if (!WriteAll(temp.file.fd, image.data(), image.size()) ||
      !WriteAll(temp.file.fd, jpeg.data() + tail, jpeg.size() - tail))
    return run.Fail(5, "tmp-write-failed");
  return true;
}

void RemoveOld(const std::string& old, const std::wstring& target) {
  if (::unlink(old.c_str()) != 0)
    perf::Log("editmeta", "transplant old-left err=%lu %ls", Err(errno), target.c_str());
}

// After the exchange the old target lies under the temporary name, unless another writer's
// file took the name in the instant before: that one goes back.
TransplantResult& AfterExchange(TempGuard& temp, const std::string& real, const std::wstring& target,
                                const struct stat& now, Run& run) {
  struct stat away{};
  if (::lstat(temp.path.c_str(), &away) != 0 || !SameFile(away, now)) {
    if (Rename2(temp.path, real, RENAME_EXCHANGE) != 0) {
      // Both stay where they are: the other file is never removed by its temporary name.
      temp.kept = true;
      perf::Log("editmeta", "transplant restore FAIL err=%lu %ls", Err(errno), target.c_str());
    }
    return run.Raced();
  }
  // The folder is flushed with the new name first; freeing the old file's blocks need not wait for it.
  temp.kept = true;
  metadata::SyncFolderOf(real);
  RemoveOld(temp.path, target);
  return run.Set(0, "ok");
}

// A file system without the exchange: the target steps aside, the temporary file moves in.
TransplantResult& StepAside(TempGuard& temp, Descriptor& again, const std::string& real, const std::wstring& target,
                            Run& run) {
  const std::wstring wideReal = plat::PathFromOs(real);
  const std::string old = plat::PathToOs(MakeOldSiblingPath(wideReal));
  if (!RenameByHandle(again.fd, wideReal, plat::PathFromOs(old))) {
    if (errno == ESTALE) return run.Raced();
    perf::Log("editmeta", "transplant rename-away FAIL err=%lu %ls", Err(errno), target.c_str());
    return run.Set(5, "rename-away-failed");
  }
  if (RenameByHandle(temp.file.fd, plat::PathFromOs(temp.path), wideReal)) {
    temp.kept = true;
    metadata::SyncFolderOf(real);
    RemoveOld(old, target);
    return run.Set(0, "ok");
  }
  const int inError = errno;
  if (inError == EEXIST) {
    // Another writer put a file at the name meanwhile: theirs stays, the old one goes.
    RemoveOld(old, target);
    return run.Raced();
  }
  if (Rename2(old, real, RENAME_NOREPLACE) != 0)
    perf::Log("editmeta", "transplant restore FAIL err=%lu %ls", Err(errno), target.c_str());
  perf::Log("editmeta", "transplant rename-in FAIL err=%lu %ls", Err(inError), target.c_str());
  return run.Set(5, "rename-in-failed");
}

// One exchange of the two names, so the target's name never stands empty.
TransplantResult& Replace(TempGuard& temp, Descriptor& again, const std::string& real, const std::wstring& target,
                          const struct stat& now, Run& run) {
  struct stat named{};
  if (::lstat(real.c_str(), &named) != 0 || !SameFile(named, now)) return run.Raced();
  Pause(2, real);
  const bool exchange = !(g_hooks && g_hooks->noExchange);
  errno = EINVAL;
  if (exchange && Rename2(temp.path, real, RENAME_EXCHANGE) == 0) return AfterExchange(temp, real, target, now, run);
  const int exchangeError = errno;
  if (exchangeError == ENOENT) return run.Raced();
  if (exchangeError != EINVAL && exchangeError != ENOSYS) {
    perf::Log("editmeta", "transplant rename-away FAIL err=%lu %ls", Err(exchangeError), target.c_str());
    return run.Set(5, "rename-away-failed");
  }
  return StepAside(temp, again, real, target, run);
}

TransplantResult& Transplant(const Bytes& exif, const std::wstring& target, const TransplantOptions& options,
                             Run run) {
  TransplantResult& r = run.r;
  std::string real;
  if (!ResolveTarget(exif, target, run, real)) return r;
  Bytes jpeg;
  struct stat first{};
  if (!ReadTarget(real, target, options, run, jpeg, first)) return r;
  Pause(1, real);
  Bytes image;
  std::size_t tail = 0;
  if (!BuildHead(exif, jpeg, options, run, image, tail)) return r;
  TempGuard temp;
  if (!WriteTemp(real, image, jpeg, tail, run, temp)) return r;
  Bytes().swap(image);
  Bytes().swap(jpeg);
  // The target again: still the file that was read?
  Descriptor again;
  struct stat now{};
  if (!OpenOrFail(real, target, options, run, again, now)) return r;
  if (!SameIdentity(first, now)) return run.Raced();
  // Its side information, then the content on disk before any name changes.
  GiveSideInfo(again.fd, now, temp.file.fd, real, target);
  if (::fsync(temp.file.fd) != 0) return run.Set(5, "tmp-write-failed");
  return Replace(temp, again, real, target, now, run);
}

}  // namespace

bool ReadWholeFile(int fd, std::uint64_t size, Bytes& out) {
  if (size > SIZE_MAX) return false;
  try {
    out.resize(static_cast<std::size_t>(size));
  } catch (...) {
    return false;
  }
  std::uint64_t got = 0;
  while (got < size) {
    const std::uint64_t want = size - got < kPiece ? size - got : kPiece;
    const ssize_t n = ::pread(fd, out.data() + got, static_cast<std::size_t>(want), static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::uint64_t>(n);
  }
  return true;
}

bool RenameByHandle(int fd, const std::wstring& currentPath, const std::wstring& newPath) {
  const std::string from = plat::PathToOs(currentPath);
  struct stat held{}, named{};
  if (::fstat(fd, &held) != 0) return false;
  if (::lstat(from.c_str(), &named) != 0 || !SameFile(held, named)) {
    errno = ESTALE;
    return false;
  }
  return Rename2(from, plat::PathToOs(newPath), RENAME_NOREPLACE) == 0;
}

std::wstring MakeOldSiblingPath(const std::wstring& target) {
  std::wstring candidate = target + L".xqold";
  for (int n = 2; n <= 9999; ++n) {
    struct stat st{};
    if (::lstat(plat::PathToOs(candidate).c_str(), &st) != 0) return candidate;
    candidate = target + L".xqold" + std::to_wstring(n);
  }
  return candidate;
}

void SetTransplantHooksForTest(const TransplantTestHooks* hooks) { g_hooks = hooks; }

TransplantResult TransplantExif(const std::vector<std::uint8_t>& exif, const std::wstring& target,
                                const TransplantOptions& options) {
  TransplantResult r;
  Transplant(exif, target, options, Run{r});
  perf::Log("editmeta", "transplant %s (%s) gps=%d tags=%u %ux%u %ls", CodeWord(r.code), r.detail, r.gpsKept ? 1 : 0,
            r.tags, r.width, r.height, target.c_str());
  return r;
}

}  // namespace metadata
