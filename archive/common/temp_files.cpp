/*
 * Chooses a per-user private folder and creates randomly named files and folders in it. Each
 * creation call works out the folder again from the environment, so nothing is cached and a folder
 * removed in the meantime is made anew. Nothing here deletes what it creates; the descriptor and
 * the path pass to the caller.
 */
#include "archive/common/temp_files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "archive/common/helpers.h"
#include "archive/common/text.h"

namespace VrellZip {

// getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop fills
// the rest. On false the buffer may be partly filled.
bool RandomBytes(void* buffer, size_t size) {
  auto* p = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::getrandom(p + done, size - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

namespace {

// Makes sure dir is a private folder of ours; creates it when missing.
bool EnsurePrivateFolder(const std::string& dir) {
  // A folder that already exists is accepted here and judged below through its descriptor, so the
  // checks and the chmod apply to the same folder even if the name changes.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
  // Group or other bits, as in 0755, are cut back to 0700; the folder is refused only if that
  // fails.
  if (ok && (st.st_mode & 077) != 0) ok = ::fchmod(fd, 0700) == 0;
  ::close(fd);
  return ok;
}

// Relative values are ignored, as they would depend on the current folder.
bool UsableBase(const char* value) { return value && value[0] == '/'; }

}  // namespace

bool PrivateTempFolder(std::wstring& folder) {
  folder.clear();
  std::string dir;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (UsableBase(runtime)) {
    dir = std::string(runtime) + "/VrellZipLib";
    // An unusable runtime folder isn't fatal: clearing dir leads to the TMPDIR or /tmp choice.
    if (!EnsurePrivateFolder(dir)) dir.clear();
  }
  if (dir.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = UsableBase(tmp) ? tmp : "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // The shared base needs the user id in the name: "/var/tmp/" and user 1000 give
    // "/var/tmp/VrellZipLib-1000".
    dir = base + "/VrellZipLib-" + std::to_string(::geteuid());
    if (!EnsurePrivateFolder(dir)) return false;
  }
  folder = PathFromOs(dir) + L"/";
  return true;
}

int CreatePrivateTempFile(const std::wstring& prefix, const std::wstring& extension,
                          std::wstring& path) {
  path.clear();
  std::wstring folder;
  if (!PrivateTempFolder(folder)) return -1;
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::wstring candidate = folder + prefix + RandomHexName() + extension;
    int fd = ::open(PathToOs(candidate).c_str(),
                    O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      path = candidate;
      return fd;
    }
    // Only a name already taken is worth another draw; other errors end the attempts at once.
    if (errno != EEXIST) return -1;
  }
  return -1;
}

bool CreatePrivateTempFolder(const std::wstring& prefix, std::wstring& path) {
  path.clear();
  std::wstring folder;
  if (!PrivateTempFolder(folder)) return false;
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::wstring candidate = folder + prefix + RandomHexName();
    // mkdir fails on any existing name, links included, so success means the folder is new.
    if (::mkdir(PathToOs(candidate).c_str(), 0700) == 0) {
      path = candidate;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

}  // namespace VrellZip
