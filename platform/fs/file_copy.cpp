// CopyFileW and SHCreateDirectoryExW over POSIX calls.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/fs/file_api.h"
#include "platform/fs/temp_owner.h"
#include "platform/text/text.h"
#include "platform/win/last_error.h"

// With failIfExists the target itself is created and filled; otherwise a sibling is filled,
// flushed and renamed over the target, so a failed copy leaves the old target untouched.
BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists) {
  const std::string f = plat::WideToUtf8(from ? from : L"");
  const std::string t = plat::WideToUtf8(to ? to : L"");
  const int in = open(f.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    SetLastError(plat::FileErrorFromErrno(errno));
    return FALSE;
  }
  struct stat st{};
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int err = errno;
    close(in);
    SetLastError(err ? plat::FileErrorFromErrno(err) : ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Without failIfExists the bytes go into a fresh sibling that is renamed over the target.
  const std::string dest = failIfExists ? t : t + ".xqcopy";
  // O_EXCL makes this call the creator of dest, which is why the cleanup below may unlink it. A
  // leftover sibling of the same name makes the copy fail here.
  const int out = open(dest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 07777);
  if (out < 0) {
    const int err = errno;
    close(in);
    SetLastError(plat::FileErrorFromErrno(err));
    return FALSE;
  }
  if (!failIfExists) plat::NoteTempFile(plat::Utf8ToWide(dest));
  HANDLE hin = CreateFileW(from, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  close(in);
  bool ok = false;
  DWORD error = 0;
  if (hin == INVALID_HANDLE_VALUE) {
    error = GetLastError();
  } else {
    const std::wstring wdest = plat::Utf8ToWide(dest);
    HANDLE hout = CreateFileW(wdest.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hout == INVALID_HANDLE_VALUE) {
      error = GetLastError();
    } else {
      // The length is the size read by fstat above, so bytes appended to the source later are not
      // copied. Flushing comes before the rename, so the target name is not given to unflushed
      // data.
      ok = plat::CopyFileData(hin, hout, static_cast<std::uint64_t>(st.st_size)) && FlushFileBuffers(hout);
      // The error is saved before the CloseHandle calls, which could overwrite it.
      if (!ok) error = GetLastError();
      CloseHandle(hout);
    }
    CloseHandle(hin);
  }
  close(out);
  if (ok && !failIfExists && rename(dest.c_str(), t.c_str()) != 0) {
    ok = false;
    error = plat::FileErrorFromErrno(errno);
  }
  if (!ok) {
    unlink(dest.c_str());
    SetLastError(error ? error : ERROR_WRITE_FAULT);
    return FALSE;
  }
  return TRUE;
}

// Errors are the return value; last error is not set here. Parents already created stay when a
// later one fails.
int SHCreateDirectoryExW(HWND, LPCWSTR path, void*) {
  const std::string p = plat::WideToUtf8(path ? path : L"");
  if (p.empty()) return static_cast<int>(ERROR_PATH_NOT_FOUND);
  struct stat st{};
  if (stat(p.c_str(), &st) == 0) return static_cast<int>(S_ISDIR(st.st_mode) ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS);
  // Every prefix that ends before a '/' is created in turn; existing folders are passed.
  for (size_t i = 1; i <= p.size(); ++i) {
    if (i < p.size() && p[i] != '/') continue;
    const std::string part = p.substr(0, i);
    if (mkdir(part.c_str(), 0777) == 0) continue;
    const int err = errno;
    if (err == EEXIST) {
      // stat follows links, so a link to a folder passes as a parent while a dangling one ends in
      // ERROR_FILE_EXISTS.
      if (stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
      return static_cast<int>(ERROR_FILE_EXISTS);
    }
    return static_cast<int>(plat::FileErrorFromErrno(err));
  }
  return static_cast<int>(ERROR_SUCCESS);
}
