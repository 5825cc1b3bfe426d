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
  TransplantResult& Raced() {
    r.raced = true;
    return Set(1, "raced");
  }
};

TransplantResult& Transplant(const Bytes& exif, const std::wstring& target, const TransplantOptions& options,
                             Run run) {
  TransplantResult& r = run.r;
  // 1. What there is to do.
  if (exif.empty()) return run.Set(2, "no-source-exif");
  if (target.empty() || target.find(L"::") != std::wstring::npos) return run.Set(2, "virtual-path");
  // 2. The file a link names is replaced; the link stays.
  char* resolved = ::realpath(plat::PathToOs(target).c_str(), nullptr);
  if (!resolved) return run.Set(5, "stat-failed");
  const std::string real = resolved;
  std::free(resolved);
  struct stat attrs{};
  if (::stat(real.c_str(), &attrs) != 0) return run.Set(5, "stat-failed");
  if (!S_ISREG(attrs.st_mode) || !(attrs.st_mode & S_IWUSR)) return run.Set(5, "target-readonly");
  // 3-4. The whole target.
  Bytes jpeg;
  struct stat first{};
  {
    Descriptor in;
    int error = 0;
    const Opened o = OpenTarget(real, options, in, first, error);
    if (o != Opened::Ok) {
      perf::Log("editmeta", "transplant open FAIL err=%lu %ls", Err(error), target.c_str());
      return run.Set(5, o == Opened::Aborted ? "cancelled" : "open-failed");
    }
    const std::uint64_t size = static_cast<std::uint64_t>(first.st_size);
    if (size < 4) return run.Set(2, "target-not-jpeg");
    if (size > kMaxTarget) return run.Set(4, "target-too-large");
    if (!ReadWholeFile(in.fd, size, jpeg)) return run.Set(5, "read-failed");
  }
  Pause(1, real);
  // 5-7. The saved picture's size and resolution.
  if (jpeg[0] != 0xFF || jpeg[1] != 0xD8) return run.Set(2, "target-not-jpeg");
  if (!ReadFrameSize(jpeg, r.width, r.height)) return run.Set(3, "target-sof");
  const Resolution resolution = ReadJfifResolution(jpeg);
  // 8-9. The block, the new image, and the image read back.
  TransplantTiff built;
  const char* why = "";
  if (!BuildTransplantTiff(exif, options, r.width, r.height, resolution, built, &why))
    return run.Set(std::string_view(why) == "app1-overflow" ? 4 : 3, why);
  r.gpsKept = built.gpsKept;
  r.tags = built.tags;
  // The new image is its new head and the rest of the target as it stands; the head carries
  // the first bytes of that rest, enough for the read-back, which ends at the first SOS.
  Bytes image;
  std::size_t tail = 0;
  if (!SpliceExifHead(jpeg, built.bytes, image, tail, &why)) return run.Set(3, why);
  const std::size_t carried = jpeg.size() - tail < kVerifyCarry ? jpeg.size() - tail : kVerifyCarry;
  image.insert(image.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(tail),
               jpeg.begin() + static_cast<std::ptrdiff_t>(tail + carried));
  tail += carried;
  if (!VerifyTransplant(image, built, options.keepGps, &why)) return run.Set(3, why);
  // 10. The temporary sibling, created new (never through a name planted there).
  TempGuard temp;
  temp.file.fd = CreateTempSibling(real, temp.path);
  if (temp.file.fd < 0) {
    temp.path.clear();
    return run.Set(5, "tmp-write-failed");
  }
  plat::NoteTempFile(plat::PathFromOs(temp.path));
  if (!WriteAll(temp.file.fd, image.data(), image.size()) ||
      !WriteAll(temp.file.fd, jpeg.data() + tail, jpeg.size() - tail))
    return run.Set(5, "tmp-write-failed");
  Bytes().swap(image);
  Bytes().swap(jpeg);
  // 11. The target again: still the file that was read?
  Descriptor again;
  struct stat now{};
  {
    int error = 0;
    const Opened o = OpenTarget(real, options, again, now, error);
    if (o != Opened::Ok) {
      perf::Log("editmeta", "transplant open FAIL err=%lu %ls", Err(error), target.c_str());
      return run.Set(5, o == Opened::Aborted ? "cancelled" : "open-failed");
    }
  }
  if (!SameIdentity(first, now)) return run.Raced();
  // 12. Its side information, then the content on disk before any name changes.
  GiveSideInfo(again.fd, now, temp.file.fd, real, target);
  if (::fsync(temp.file.fd) != 0) return run.Set(5, "tmp-write-failed");
  // 13-15. One exchange of the two names: the target's name never stands empty.
  struct stat named{};
  if (::lstat(real.c_str(), &named) != 0 || !SameFile(named, now)) return run.Raced();
  Pause(2, real);
  const bool exchange = !(g_hooks && g_hooks->noExchange);
  errno = EINVAL;
  if (exchange && Rename2(temp.path, real, RENAME_EXCHANGE) == 0) {
    struct stat away{};
    if (::lstat(temp.path.c_str(), &away) != 0 || !SameFile(away, now)) {
      // Another writer's file took the name in the instant before: it goes back.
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
    if (::unlink(temp.path.c_str()) != 0)
      perf::Log("editmeta", "transplant old-left err=%lu %ls", Err(errno), target.c_str());
    return run.Set(0, "ok");
  }
  const int exchangeError = errno;
  if (exchangeError == ENOENT) return run.Raced();
  if (exchangeError != EINVAL && exchangeError != ENOSYS) {
    perf::Log("editmeta", "transplant rename-away FAIL err=%lu %ls", Err(exchangeError), target.c_str());
    return run.Set(5, "rename-away-failed");
  }
  // A file system without the exchange: the target steps aside, the temporary file moves in.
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
    if (::unlink(old.c_str()) != 0)
      perf::Log("editmeta", "transplant old-left err=%lu %ls", Err(errno), target.c_str());
    return run.Set(0, "ok");
  }
  const int inError = errno;
  if (inError == EEXIST) {
    // Another writer put a file at the name meanwhile: theirs stays, the old one goes.
    if (::unlink(old.c_str()) != 0)
      perf::Log("editmeta", "transplant old-left err=%lu %ls", Err(errno), target.c_str());
    return run.Raced();
  }
  if (Rename2(old, real, RENAME_NOREPLACE) != 0)
    perf::Log("editmeta", "transplant restore FAIL err=%lu %ls", Err(errno), target.c_str());
  perf::Log("editmeta", "transplant rename-in FAIL err=%lu %ls", Err(inError), target.c_str());
  return run.Set(5, "rename-in-failed");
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
