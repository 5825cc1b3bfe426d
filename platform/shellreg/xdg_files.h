#pragma once
// The freedesktop files of the shell registration: where they live ($XDG_DATA_HOME,
// $XDG_CONFIG_HOME and the system folders), read with a bound, and replaced under the
// per-user registration lock without ever losing the old file.
#include <string>
#include <vector>

namespace shellreg {

// Largest registration file read or rewritten (mimeapps.list, desktop entries, thumbnailers).
constexpr size_t kMaxFileBytes = 1u << 20;

// $XDG_DATA_HOME (else ~/.local/share) and $XDG_CONFIG_HOME (else ~/.config); empty without HOME.
std::string DataHome();
std::string ConfigHome();
// $XDG_DATA_DIRS (else /usr/local/share:/usr/share) and $XDG_CONFIG_DIRS (else /etc/xdg).
std::vector<std::string> DataDirs();
std::vector<std::string> ConfigDirs();
// $XDG_CURRENT_DESKTOP split at ':' and lower-cased, in order.
std::vector<std::string> CurrentDesktops();

enum class ReadResult { kOk, kMissing, kTooLarge, kFailed };
// Reads a regular file of at most kMaxFileBytes (a link is followed).
ReadResult ReadSmallFile(const std::string& path, std::string& bytes);
bool FileExists(const std::string& path);
bool IsExecutableFile(const std::string& path);

// Writes `bytes` to `path` through a temporary file beside it and a rename; a symbolic link
// at `path` is kept and its target is replaced. Missing folders are made (0755). A new file
// gets `mode`; an existing one keeps its own, plus the execute bits of `mode`.
bool ReplaceFile(const std::string& path, const std::string& bytes, unsigned mode = 0644);
bool RemoveFile(const std::string& path);

// The per-user lock every change of the registration files runs under (flock on a file in
// the private runtime folder); it serialises this process's threads and other processes.
class UserLock {
 public:
  UserLock();
  ~UserLock();
  UserLock(const UserLock&) = delete;
  UserLock& operator=(const UserLock&) = delete;

 private:
  int fd_ = -1;
};

// True when this process may write the user's registration: its effective user owns $HOME.
// A process run for another user (sudo keeps HOME) writes nothing, so it leaves no files
// the user cannot change.
bool WritesAllowed();

}  // namespace shellreg
