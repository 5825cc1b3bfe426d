/*
 * Turns the error of a failed file operation into a translated message that ends with its cause.
 * Errno values and Windows-style errors share one errno table. A Windows-style error is first
 * traced back to its errno, and its own code decides only when that gives no match.
 */
#include "viewer/commands/failure_cause.h"

#include <cerrno>

#include "platform/fs/file_api.h"
#include "viewer/foundation/lang.h"

namespace commands {

using foundation::Lang;

namespace {

const char* KnownErrnoCause(int err) {
  switch (err) {
    case ENOSPC: case EDQUOT: return "Cmd.CauseNoSpace";
    case EROFS: return "Cmd.CauseReadOnly";
    case ENAMETOOLONG: return "Cmd.CauseNameTooLong";
    case EACCES: case EPERM: return "Cmd.CausePermission";
    case ENOENT: case ENOTDIR: return "Cmd.CauseNotFound";
    case EEXIST: case ENOTEMPTY: return "Cmd.CauseExists";
    case EXDEV: return "Cmd.CauseOtherDevice";
    case EIO: return "Cmd.CauseIo";
    // Null instead of a general cause lets FailureCauseKey go on to its own switch.
    default: return nullptr;
  }
}

}  // namespace

const char* ErrnoCauseKey(int err) {
  if (err == 0) return nullptr;
  const char* key = KnownErrnoCause(err);
  // A nonzero errno outside the table still gets a cause, the general I/O one.
  return key ? key : "Cmd.CauseIo";
}

std::wstring ErrnoFailureText(const char* key, int err) {
  std::wstring text = Lang(key);
  if (const char* cause = ErrnoCauseKey(err)) text += std::wstring(L": ") + Lang(cause);
  return text;
}

const char* FailureCauseKey(DWORD error) {
  if (error == 0) return nullptr;
  // Must come before the switch: ERROR_ACCESS_DENIED with EROFS behind it then reads as a
  // read-only device, not as a refused permission.
  if (const char* key = KnownErrnoCause(plat::ErrnoBehind(error))) return key;
  switch (error) {
    case ERROR_DISK_FULL: return "Cmd.CauseNoSpace";
    case ERROR_ACCESS_DENIED: return "Cmd.CausePermission";
    case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: return "Cmd.CauseNotFound";
    case ERROR_FILE_EXISTS: case ERROR_ALREADY_EXISTS: return "Cmd.CauseExists";
    case ERROR_NOT_SAME_DEVICE: return "Cmd.CauseOtherDevice";
    default: return "Cmd.CauseIo";
  }
}

std::wstring FailureText(const char* key, DWORD error) {
  std::wstring text = Lang(key);
  if (const char* cause = FailureCauseKey(error)) text += std::wstring(L": ") + Lang(cause);
  return text;
}

}  // namespace commands
