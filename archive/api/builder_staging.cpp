// The builder's staging folder: "VrellZipLib-build-<pid>-<n>" in the library's
// private temporary folder (0700), one fresh "b<n>" subfolder per staging call.
// Files are staged as symbolic links to their source (a hard link fails across file
// systems, and a link leaves the source's own attributes alone), buffers as files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>

#include "archive/api/builder_handle.h"
#include "archive/api/last_error.h"
#include "archive/common/helpers.h"
#include "archive/common/temp_files.h"
#include "archive/common/text.h"

namespace VrellZip::api {
namespace {

// Both counters are shared by all builders of the process. The first numbers the builders'
// folders, the second the subfolders, so two staging calls never get the same "b<n>".
std::atomic<uint64_t> g_stagingFolders{0};
std::atomic<uint64_t> g_stagingCalls{0};

int32_t Fail(int32_t code, const wchar_t* message) {
  SetLastError(code, message);
  return code;
}

// A folder of ours at path: made now (0700), or already there as a real folder owned by us.
bool MakeOwnFolder(const std::string& path) {
  // Trying mkdir first avoids a gap between looking and creating. Only when the name is taken is
  // it examined, with lstat, so a link to a folder is not accepted in its place.
  if (::mkdir(path.c_str(), 0700) == 0) return true;
  if (errno != EEXIST) return false;
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// Works upwards until it meets an existing folder, then creates the missing levels on the way
// back. For ".../b0/docs/img" with only b0 present it makes docs, then img. An existing final
// entry must be a real folder, not a link.
bool MakeFolders(const std::string& path) {
  if (path.empty()) return true;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const size_t sep = path.find_last_of('/');
  if (sep != std::string::npos && sep > 0 && !MakeFolders(path.substr(0, sep))) return false;
  return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

std::wstring BuilderTempDir(VZL_Builder_t* b) {
  // All staging calls of a builder share one folder. Its name is stored only after the folder was
  // made, so a failed attempt leaves it empty and the next call tries again under a new number.
  if (!b->stagingDir.empty()) return b->stagingDir;
  std::wstring folder;
  if (!PrivateTempFolder(folder)) return std::wstring();
  const std::wstring dir = folder + L"VrellZipLib-build-" + std::to_wstring(::getpid()) + L"-" +
                           std::to_wstring(g_stagingFolders.fetch_add(1));
  if (!MakeOwnFolder(PathToOs(dir))) return std::wstring();
  b->stagingDir = dir;
  return dir;
}

// Looks for ".." as a whole segment: "../a", "a/.." and "a/../b" are caught, while "a..b" and
// "..a/b" pass.
bool HasDotDot(const std::wstring& p) {
  if (p == L"..") return true;
  if (p.size() > 2 && p.compare(0, 3, L"../") == 0) return true;
  if (p.size() > 2 && p.compare(p.size() - 3, 3, L"/..") == 0) return true;
  return p.size() > 3 && p.find(L"/../") != std::wstring::npos;
}

// Steps shared by both staging calls: the archive path checked and the subfolder made.
int32_t Prepare(VZL_Builder_t* b, const wchar_t* archivePath, std::wstring& sub, std::wstring& rel,
                std::wstring& target) {
  const std::wstring s = BuilderTempDir(b);
  if (s.empty()) return Fail(VZL_E_TEMP_FILE, L"failed to create builder temp dir");
  rel = archivePath;
  // Backslashes are converted before the segment check, so "a\..\b" is recognised as well.
  std::replace(rel.begin(), rel.end(), L'\\', L'/');
  // Leading slashes are dropped to keep the path relative to the subfolder: "//docs/a.txt" becomes
  // "docs/a.txt". A path of slashes alone becomes empty and is refused below.
  rel.erase(0, rel.find_first_not_of(L'/') == std::wstring::npos ? rel.size() : rel.find_first_not_of(L'/'));
  if (rel.empty()) return InvalidArg(L"archive_path resolves to empty");
  if (HasDotDot(rel)) return InvalidArg(L"archive_path may not contain '..' segments");
  // A subfolder of its own for each call lets the same archive path be staged twice without one
  // input overwriting the other.
  sub = s + L"/b" + std::to_wstring(g_stagingCalls.fetch_add(1));
  if (!MakeOwnFolder(PathToOs(sub))) return Fail(VZL_E_TEMP_FILE, L"failed to create per-call temp subdir");
  target = sub + L"/" + rel;
  const size_t sep = rel.find_last_of(L'/');
  if (sep != std::wstring::npos && !MakeFolders(PathToOs(sub + L"/" + rel.substr(0, sep))))
    return Fail(VZL_E_TEMP_FILE, L"failed to create nested temp dirs");
  return VZL_S_OK;
}

// A plain name is added as a file. For "docs/img/a.png" the top folder "docs" is added
// recursively, which keeps the nested path; nothing else comes along, since the subfolder holds
// this call's input alone.
void AddStaged(VZL_Builder_t* b, const std::wstring& sub, const std::wstring& rel, const std::wstring& target) {
  const size_t sep = rel.find(L'/');
  if (sep == std::wstring::npos) {
    b->creator.impl().AddInputPath(target);
    return;
  }
  ArchiveCreator::ResetJunkNameFilter();
  b->creator.impl().AddInputDirectory(sub + L"/" + rel.substr(0, sep), true);
}

}  // namespace

int32_t StageFileForAdd(VZL_Builder_t* b, const wchar_t* sourcePath, const wchar_t* archivePath) {
  std::wstring sub, rel, target;
  if (const int32_t r = Prepare(b, archivePath, sub, rel, target)) return r;
  std::error_code ec;
  // The link needs an absolute target, because a relative one would be resolved from the staging
  // subfolder and not from the current directory.
  const std::filesystem::path source = std::filesystem::absolute(PathToOs(sourcePath), ec);
  const std::string os = PathToOs(target);
  // Only a file can be renamed this way (a link to a folder would not be entered).
  struct stat st {};
  if (ec || ::stat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return Fail(VZL_E_TEMP_FILE, L"failed to stage source file for AddFile remap");
  // A link is read when the archive is built, so the source must still exist at commit. If linking
  // fails, the file is copied instead, with its content as of now.
  bool placed = ::symlink(source.c_str(), os.c_str()) == 0;
  if (!placed) {
    std::error_code cc;
    placed = std::filesystem::copy_file(PathToOs(sourcePath), os, std::filesystem::copy_options::overwrite_existing, cc);
  }
  if (!placed) return Fail(VZL_E_TEMP_FILE, L"failed to stage source file for AddFile remap");
  AddStaged(b, sub, rel, target);
  return VZL_S_OK;
}

int32_t StageBufferForAdd(VZL_Builder_t* b, const wchar_t* archivePath, const void* data, uint64_t size,
                          uint64_t mtime) {
  std::wstring sub, rel, target;
  if (const int32_t r = Prepare(b, archivePath, sub, rel, target)) return r;
  const std::string os = PathToOs(target);
  const int fd = ::open(os.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool ok = fd >= 0;
  const auto* p = static_cast<const uint8_t*>(data);
  for (uint64_t at = 0; ok && at < size;) {
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(size - at, 1ull << 30));
    ok = WriteAllToFd(fd, p + at, piece);
    at += piece;
  }
  // A zero mtime leaves the time the file was written. Units are 100 ns: a remainder of 12345678
  // after the subtraction gives 1 second and 234567800 nanoseconds. Values not above the constant
  // become 0.
  if (ok && mtime != 0) {
    const uint64_t units = mtime > 116444736000000000ull ? mtime - 116444736000000000ull : 0;
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(units / 10000000ull);
    times[0].tv_nsec = times[1].tv_nsec = static_cast<long>((units % 10000000ull) * 100);
    ::futimens(fd, times);
  }
  // Some file systems report a failed write only at close, so its result counts as well.
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  if (!ok) {
    if (fd >= 0) ::unlink(os.c_str());
    return Fail(VZL_E_TEMP_FILE, L"failed to write temp file for AddBuffer");
  }
  AddStaged(b, sub, rel, target);
  return VZL_S_OK;
}

void RemoveStagingTree(const std::wstring& dir) {
  if (dir.empty()) return;
  // The error code is ignored, so a file that cannot be removed does not disturb the release.
  std::error_code ec;
  std::filesystem::remove_all(PathToOs(dir), ec);
}

}  // namespace VrellZip::api
