#pragma once
// The file calls of the shell layer. Each passes the stall point first: with the test hooks
// on, PELLAVO_TEST_STALL_PATH=PATH[|MS] makes every call on PATH or below wait MS
// milliseconds (for ever without MS) after logging once per thread "test stall path=…
// thread=ui|worker" (tag "shell"), and PATH counts as a remote mount.
#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/fs/file_api.h"
#include "platform/fs/mount_info.h"
#include "platform/shell/shell.h"
#include "platform/win/handle.h"

namespace plat::shellfs {

// Waits when the hook names the path or a folder above it.
void StallPoint(const std::string& osPath);
// stat (links followed) / lstat through the stall point; false when the path is not there.
bool Stat(const std::string& osPath, struct stat* st);
bool LinkStat(const std::string& osPath, struct stat* st);
// The size by statx without a sync of remote attributes; false when the path is not there.
bool SizeOf(const std::string& osPath, std::uint64_t* size);
// The last-write time by statx without a sync, as local time (localtime_r); false when the
// path is not there.
bool LastWriteLocalTime(const std::string& osPath, struct tm* local);
// Whether the path lies on a remote or FUSE mount, or below the stall path.
bool IsRemote(const std::string& osPath);
// Whether the stall hook names the path or a folder above it.
bool UnderStallPath(const std::string& osPath);
// Whether the path is an automount point.
bool IsAutomountPoint(const std::string& osPath);
// Whether the path is neither below the stall path, nor on a remote or FUSE mount, nor an
// automount point: IsRemote and IsAutomountPoint false, from one look at the kept mount table.
bool PlainLocalPath(const std::string& osPath);
// The same on a mount table the caller took (CurrentMounts) for a run of paths.
bool PlainLocalPath(const std::string& osPath, const plat::MountSnapshot& mounts);
// The whole of a small file (at most `limit` bytes; false when it is larger or missing).
bool ReadSmallFile(const std::string& osPath, std::size_t limit, std::string* bytes);
// The same with the reason of a failure in *error (an errno value: EFBIG for a file over the
// limit, EISDIR for anything but a regular file; 0 on success). Opened O_RDONLY|O_NOFOLLOW|
// O_CLOEXEC; a read interrupted (EINTR, EAGAIN) is read again.
bool ReadSmallFile(const std::string& osPath, std::size_t limit, std::string* bytes, int* error);
// Replaces a private file with the bytes: opened O_CREAT|O_TRUNC|O_NOFOLLOW, mode 0600 (an
// older file is set to 0600 too), a link at the name refused, only a regular file written.
// False when it cannot be opened or written whole.
bool WritePrivateFile(const std::string& osPath, const std::string& bytes);

// The attributes and reparse tag a find call gives the one entry at the path (see
// FindFirstFileExW below); false when the path is not there.
bool EntryAttributes(std::string osPath, DWORD* attributes, DWORD* tag);

// The names a folder's ".hidden" file lists (one a line), sorted; none when it has none.
std::vector<std::string> HiddenNames(const std::string& osFolder);
// The same read through the folder's open descriptor, so the name is not looked up again.
std::vector<std::string> HiddenNames(const std::string& osFolder, int folderFd);

// A folder's entries in the kernel's order, read with getdents64 in large batches.
class FolderReader {
 public:
  enum class Kind : std::uint8_t { Folder, File, Other };
  struct Entry {
    const char* name;
    Kind kind;
  };
  // Opens the folder (false when it cannot be opened); batchBytes is the read size.
  bool Open(const std::string& osFolder, std::size_t batchBytes);
  // The same when the path is a folder itself; false for a link (to a folder or not), a file,
  // or a path that is not there, so one open tells what an lstat would have told first.
  bool OpenUnlinked(const std::string& osFolder, std::size_t batchBytes);
  // The next entry other than "." and ".."; links and unknown types are classed by fstatat
  // (a dangling link is Other). False at the end, or when the folder went.
  bool Next(Entry* entry);
  // The open folder's descriptor (-1 when closed).
  int Descriptor() const { return fd_; }
  ~FolderReader();

 private:
  int fd_ = -1;
  std::unique_ptr<char[]> buffer_;
  std::size_t size_ = 0, used_ = 0, filled_ = 0;
  std::string folder_;
  bool OpenWith(const std::string& osFolder, std::size_t batchBytes, int flags);
};

}  // namespace plat::shellfs

// Find handles over FolderReader. A pattern ending in "/*" lists the folder, beginning with
// its own "." (so a folder that opens always has a first entry); any other path describes that
// one entry. Attributes: FILE_ATTRIBUTE_DIRECTORY; FILE_ATTRIBUTE_HIDDEN for a
// leading '.'; FILE_ATTRIBUTE_REPARSE_POINT (tag IO_REPARSE_TAG_SYMLINK) for a link or an
// automount point; FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS for a folder on a remote mount.
enum FINDEX_INFO_LEVELS { FindExInfoStandard = 0, FindExInfoBasic = 1 };
enum FINDEX_SEARCH_OPS { FindExSearchNameMatch = 0 };
constexpr DWORD FIND_FIRST_EX_LARGE_FETCH = 0x2;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x4;
constexpr DWORD FILE_ATTRIBUTE_OFFLINE = 0x1000;
constexpr DWORD FILE_ATTRIBUTE_RECALL_ON_OPEN = 0x40000;
constexpr DWORD FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS = 0x400000;
constexpr DWORD IO_REPARSE_TAG_SYMLINK = 0xA000000C;
constexpr DWORD IO_REPARSE_TAG_CLOUD = 0x9000001A;
HANDLE FindFirstFileExW(const wchar_t* pattern, FINDEX_INFO_LEVELS level, void* data, FINDEX_SEARCH_OPS op,
                        void* filter, DWORD flags);
BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data);
BOOL FindClose(HANDLE find);

namespace plat {
// The attributes of a path through the stall point, links followed: FILE_ATTRIBUTE_DIRECTORY
// or FILE_ATTRIBUTE_NORMAL; INVALID_FILE_ATTRIBUTES when it is not there.
DWORD ShellPathAttributes(const std::wstring& path);
// Whether each path is there (links followed), as ShellPathAttributes tells, through the stall
// point: a run of paths in one folder is looked up by name in that folder, opened once, so
// each check walks one name instead of the whole path; a long run is answered from one listing
// of the folder, and only the names it does not hold as files or folders are looked up.
// `there` gets one entry a path.
void ShellPathsExist(const std::vector<std::wstring>& paths, std::vector<char>& there);
}  // namespace plat
