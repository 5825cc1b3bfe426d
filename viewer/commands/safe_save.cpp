/*
 * Writes files through a temporary file beside the target, and manages the temporary files and
 * folders this needs. PrepareUnnamedSafeSave opens a file without a name in the target's folder,
 * or falls back to PrepareSafeSave with a named sibling where nameless files are not supported.
 * Once the handle has been filled, NameUnnamedTemp links a nameless file to a name, and
 * ReplaceFlushed flushes the named file and moves it over the target. WriteFileDirect goes without
 * the temporary file and writes to the path itself. Failure causes travel in the last error, so it
 * is saved around calls that close or delete.
 */
#include "viewer/commands/safe_save.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/base/perf_log.h"
#include "platform/folders/folders.h"
#include "platform/fs/file_api.h"
#include "platform/fs/temp_owner.h"
#include "platform/text/text.h"
#include "platform/win/last_error.h"
#include "viewer/output/safe_output.h"

namespace commands {
namespace {

// WriteFile takes a 32-bit length while sizes here have 64 bits, so data goes out in pieces: 40
// MiB as 16, 16 and 8.
constexpr std::uint64_t kPiece = 0x1000000;  // 16 MiB

// Creates `path` as a 0700 folder, or accepts an existing one that is a real folder of ours.
bool EnsureOwnFolder(const std::wstring& path) {
  if (CreateDirectoryW(path.c_str(), nullptr)) return true;
  if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
  struct stat st{};
  // lstat does not follow links, so a symbolic link to a folder is refused, as is a folder owned
  // by another user.
  return lstat(plat::WideToUtf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

}  // namespace

// Tries out, before any data is written, whether the temporary file can be created and whether it
// and the target could later be moved or replaced. The handle is returned only with keepOpen and
// no refusal; otherwise the new file is removed again.
SafeSaveTemp PrepareSafeSave(const std::wstring& tempPath, const std::wstring& targetPath, bool keepOpen) {
  SafeSaveTemp r{INVALID_HANDLE_VALUE, nullptr, 0, false};
  const DWORD attrs = GetFileAttributesW(targetPath.c_str());
  // A folder at the target path does not count as an existing target.
  r.targetExists = attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
  // CREATE_NEW fails on a taken name instead of emptying that file. DELETE access is what
  // DeleteOpenedFile needs, and sharing deletion lets the probe below open the same file while
  // this handle is held.
  HANDLE temp = CreateFileW(tempPath.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (temp == INVALID_HANDLE_VALUE) {
    r.error = GetLastError();
    if (r.error == ERROR_ACCESS_DENIED && r.targetExists) r.refusal = "nocreate";
    return r;
  }
  // Asks only for the right to delete and closes again, so nothing is removed. A link is opened
  // itself, not what it points to.
  const auto probe = [](const std::wstring& path, DWORD& err) {
    HANDLE h = CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      err = GetLastError();
      return false;
    }
    CloseHandle(h);
    return true;
  };
  DWORD err = 0;
  // Only a denied access is a refusal; a probe that fails for another reason does not stop the
  // save.
  if (!probe(tempPath, err) && err == ERROR_ACCESS_DENIED) {
    r.refusal = "nodelete";
    r.error = err;
  } else if (r.targetExists && !probe(targetPath, err) && err == ERROR_ACCESS_DENIED) {
    r.refusal = "nodelete-target";
    r.error = err;
  }
  if (!r.refusal && keepOpen) {
    r.file = temp;
    return r;
  }
  if (const DWORD e = DeleteOpenedFile(temp, tempPath))
    perf::Log("file", "save-temp discard FAIL err=%lu %ls", static_cast<unsigned long>(e), tempPath.c_str());
  return r;
}

// `tempPath` comes back empty for a nameless file, which gets its name later from NameUnnamedTemp,
// and filled when the named fallback was used.
SafeSaveTemp PrepareUnnamedSafeSave(const std::wstring& targetPath, std::wstring& tempPath) {
  tempPath.clear();
  const std::size_t slash = targetPath.rfind(L'/');
  // "/p/a.png" gives "/p", "/a.png" gives "/" and "a.png" gives ".".
  const std::wstring folder = slash == std::wstring::npos ? L"." : slash == 0 ? L"/" : targetPath.substr(0, slash);
  HANDLE unnamed = plat::CreateUnnamedFile(folder);
  const DWORD createError = unnamed == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  if (createError == ERROR_NOT_SUPPORTED) {
    tempPath = output::MakeTempSiblingPath(targetPath);
    SafeSaveTemp r = PrepareSafeSave(tempPath, targetPath, true);
    if (r.file != INVALID_HANDLE_VALUE && !plat::NoteTempFile(tempPath))
      perf::Log("file", "save-temp unnoted %ls", tempPath.c_str());
    return r;
  }
  SafeSaveTemp r{INVALID_HANDLE_VALUE, nullptr, 0, false};
  const DWORD attrs = GetFileAttributesW(targetPath.c_str());
  r.targetExists = attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
  if (unnamed == INVALID_HANDLE_VALUE) {
    r.error = createError;
    // Reading the target's attributes may have changed the last error, so the cause of the failed
    // creation is put back.
    SetLastError(createError);
    if (r.error == ERROR_ACCESS_DENIED && r.targetExists) r.refusal = "nocreate";
    return r;
  }
  // The unnamed file is ours and its folder takes new names: only the target may refuse to go.
  if (r.targetExists) {
    HANDLE h = CreateFileW(targetPath.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
    } else if (GetLastError() == ERROR_ACCESS_DENIED) {
      r.refusal = "nodelete-target";
      r.error = ERROR_ACCESS_DENIED;
      // A file without a name disappears with its last handle, so nothing is left to delete.
      CloseHandle(unnamed);
      return r;
    }
  }
  r.file = unnamed;
  r.unnamed = true;
  return r;
}

// Takes over the handle: it is closed on success and on failure, and the caller must not use it
// afterwards. An empty result means failure, with the cause in the last error.
std::wstring NameUnnamedTemp(HANDLE file, const std::wstring& target) {
  // A name taken between the choice and the link moves on to the next free one.
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::wstring temp = output::MakeTempSiblingPath(target);
    if (plat::LinkUnnamedFile(file, temp)) {
      CloseHandle(file);
      if (!plat::NoteTempFile(temp)) perf::Log("file", "save-temp unnoted %ls", temp.c_str());
      return temp;
    }
    // Only a taken name is worth another try, up to 16 in all; other errors would come back the
    // same.
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  const DWORD e = GetLastError();
  CloseHandle(file);
  SetLastError(e);
  return {};
}

// A size of 0 writes nothing and succeeds.
bool WriteAll(HANDLE file, const void* data, std::uint64_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const DWORD piece = static_cast<DWORD>(std::min(size, kPiece));
    DWORD written = 0;
    if (!WriteFile(file, p, piece, &written, nullptr)) return false;
    // A short write is reported by WriteFile as success, so an error is set here for callers that
    // read it.
    if (written != piece) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    p += piece;
    size -= piece;
  }
  return true;
}

// Closes the handle in every case and returns 0 once the file is gone, otherwise an error code.
// Deletion through the handle comes first because it concerns the opened file; deletion by name is
// the fallback.
DWORD DeleteOpenedFile(HANDLE file, const std::wstring& path) {
  FILE_DISPOSITION_INFO info{TRUE};
  if (SetFileInformationByHandle(file, FileDispositionInfo, &info, sizeof info)) {
    CloseHandle(file);
    return 0;
  }
  const DWORD first = GetLastError();
  CloseHandle(file);
  // The name no longer is the file that was opened: someone else's file is not deleted.
  if (first == ERROR_FILE_NOT_FOUND) return first;
  if (DeleteFileW(path.c_str())) return 0;
  const DWORD second = GetLastError();
  return second ? second : first;
}

bool WriteFileDirect(const std::wstring& path, bool overwriteInPlace, const void* data, std::uint64_t size,
                     DWORD* error) {
  // The last error is read first and restored after CloseHandle, so `error` and GetLastError agree
  // for the caller.
  const auto fail = [&](HANDLE h) {
    if (error) *error = GetLastError();
    if (h != INVALID_HANDLE_VALUE) {
      const DWORD keep = GetLastError();
      CloseHandle(h);
      SetLastError(keep);
    }
    return false;
  };
  if (overwriteInPlace) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail(h);
    // Space is reserved before the old contents are overwritten, so a full disk is noticed while
    // they are still there.
    if (!plat::ReserveFileSpace(h, size)) return fail(h);
    // The file is cut at the end of the new data; without this, a shorter text would keep the tail
    // of the longer old one.
    if (!SetFilePointerEx(h, 0, nullptr, FILE_BEGIN) || !WriteAll(h, data, size) || !SetEndOfFile(h)) return fail(h);
    CloseHandle(h);
    return true;
  }
  // An existing file is not touched on this path: CREATE_NEW fails if the name is taken.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(h);
  if (!WriteAll(h, data, size)) {
    // Kept because removing the partial file may change the last error, and the caller needs the
    // cause of the failed write.
    const DWORD e = GetLastError();
    if (error) *error = e;
    if (const DWORD d = DeleteOpenedFile(h, path))
      perf::Log("file", "save-direct partial left err=%lu %ls", static_cast<unsigned long>(d), path.c_str());
    SetLastError(e);
    return false;
  }
  CloseHandle(h);
  return true;
}

std::wstring MakeTempWorkFolder(const wchar_t* purpose) {
  // The private runtime folder (0700, ours): a folder planted in a shared temporary folder by
  // another user is never used.
  const std::wstring root = plat::PrivateRuntimeDir();
  if (root.empty() || !purpose || !*purpose) return {};
  const std::wstring purposeFolder = root + L"/" + purpose;
  if (!EnsureOwnFolder(purposeFolder)) return {};
  PruneStaleTempFolders(purposeFolder);
  struct timeval tv{};
  gettimeofday(&tv, nullptr);
  struct tm local{};
  const time_t secs = tv.tv_sec;
  localtime_r(&secs, &local);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04u%02u%02u-%02u%02u%02u-%03u-%lu", unsigned(local.tm_year + 1900),
                unsigned(local.tm_mon + 1), unsigned(local.tm_mday), unsigned(local.tm_hour), unsigned(local.tm_min),
                unsigned(local.tm_sec), unsigned(tv.tv_usec / 1000), static_cast<unsigned long>(getpid()));
  // Each call gets a folder of its own: a stamp taken twice in one millisecond takes a suffix.
  const std::wstring base = purposeFolder + L"/" + plat::Utf8ToWide(stamp);
  std::wstring folder = base;
  // Tries the plain stamp, then "-2", "-3" and so on up to "-9999". Any error other than a taken
  // name ends the search with an empty result.
  for (int n = 2; !CreateDirectoryW(folder.c_str(), nullptr); ++n) {
    if (GetLastError() != ERROR_ALREADY_EXISTS || n > 9999) return {};
    folder = base + L"-" + std::to_wstring(n);
  }
  return folder;
}

// Goes one level deep: files inside an old folder are removed, folders inside it are not, and
// rmdir then leaves the folder standing because it is not empty.
void PruneStaleTempFolders(const std::wstring& folder) {
  const std::string dir = plat::WideToUtf8(folder);
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  const time_t now = time(nullptr);
  while (dirent* e = readdir(d)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    const std::string sub = dir + "/" + e->d_name;
    struct stat st{};
    // Plain files and symbolic links directly in `folder` are passed over, as lstat reports the
    // link itself.
    if (lstat(sub.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    // Folders younger than 24 hours may still be in use by a running process. A time in the future
    // also counts as young.
    if (st.st_mtime > now || now - st.st_mtime < 24 * 3600) continue;
    if (DIR* inner = opendir(sub.c_str())) {
      while (dirent* f = readdir(inner)) {
        const std::string file = sub + "/" + f->d_name;
        struct stat fs{};
        // unlink removes a symbolic link itself and leaves its destination alone.
        if (lstat(file.c_str(), &fs) == 0 && !S_ISDIR(fs.st_mode)) unlink(file.c_str());
      }
      closedir(inner);
    }
    rmdir(sub.c_str());
  }
  closedir(d);
}

// A negative mode leaves the permissions as they are. On failure the temporary file stays, and
// removing it is up to the caller.
bool ReplaceFlushed(const std::wstring& tempPath, const std::wstring& targetPath, int mode) {
  HANDLE h = CreateFileW(tempPath.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  // The data has to reach the disk before the move; otherwise a crash could leave the target's
  // name on a file with missing contents.
  const bool flushed = FlushFileBuffers(h);
  if (flushed && mode >= 0) fchmod(plat::FileDescriptorOf(h), static_cast<mode_t>(mode));
  const DWORD e = GetLastError();
  CloseHandle(h);
  if (!flushed) {
    SetLastError(e);
    return false;
  }
  return MoveFileExW(tempPath.c_str(), targetPath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

}  // namespace commands
