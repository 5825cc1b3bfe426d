#pragma once
// Win32-shaped file handles over POSIX descriptors, for the commands that create, write,
// replace and delete files by the rules the viewer's file commands follow.
//
// - CREATE_NEW is O_CREAT|O_EXCL|O_NOFOLLOW: an existing name, a dangling link included, fails
//   with ERROR_FILE_EXISTS.
// - Share modes have no counterpart (Linux has no mandatory sharing) and are accepted as given.
// - DELETE access asks whether the caller may delete the name: write and search access to its
//   folder and, in a sticky folder, owning the file or the folder (root may always). An open
//   for DELETE alone holds an O_PATH descriptor of the name (the link itself with
//   FILE_FLAG_OPEN_REPARSE_POINT).
// - WriteFile loops over short writes and interrupted calls; a write that stops early leaves
//   the count it reached in *written and fails with the reason.
// - The delete disposition unlinks the name at once, and only while the name still is the
//   open file (same device and inode); the data go with the last descriptor.
#include <cstdint>
#include <string>

#include "platform/win/handle.h"
#include "platform/win/types.h"

using LPCWSTR = const wchar_t*;
using LARGE_INTEGER_VALUE = std::int64_t;

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD DELETE = 0x00010000u;

constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr DWORD FILE_FLAG_OPEN_REPARSE_POINT = 0x00200000u;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;

constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_HANDLE_DISK_FULL = 39;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
constexpr DWORD ERROR_FILE_TOO_LARGE = 223;
constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 1921;
constexpr DWORD ERROR_DIRECTORY = 267;
constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_READ_FAULT = 30;

enum FILE_INFO_BY_HANDLE_CLASS { FileDispositionInfo = 4 };
struct FILE_DISPOSITION_INFO {
  BOOL DeleteFile;
};

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, void* security, DWORD disposition, DWORD flags,
                   HANDLE templateFile);
BOOL WriteFile(HANDLE file, const void* data, DWORD size, DWORD* written, void* overlapped);
BOOL ReadFile(HANDLE file, void* data, DWORD size, DWORD* read, void* overlapped);
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER_VALUE distance, LARGE_INTEGER_VALUE* newPosition, DWORD method);
BOOL SetEndOfFile(HANDLE file);
BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER_VALUE* size);
BOOL FlushFileBuffers(HANDLE file);
BOOL SetFileInformationByHandle(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, const void* info, DWORD size);
// lstat: a link is reported as itself (FILE_ATTRIBUTE_REPARSE_POINT), so a dangling link exists.
DWORD GetFileAttributesW(LPCWSTR path);
// FILE_ATTRIBUTE_READONLY clears the write bits, its absence gives the owner write access back;
// other attributes have no counterpart.
BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes);
BOOL DeleteFileW(LPCWSTR path);
BOOL CreateDirectoryW(LPCWSTR path, void* security);
BOOL RemoveDirectoryW(LPCWSTR path);
// MOVEFILE_REPLACE_EXISTING renames over the target, else renameat2(RENAME_NOREPLACE);
// MOVEFILE_COPY_ALLOWED copies across devices (fsync, then the source is removed);
// MOVEFILE_WRITE_THROUGH fsyncs the folders of both names afterwards.
BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags);

namespace plat {

// The Windows error for an errno value of a file call.
DWORD FileErrorFromErrno(int err);
// The errno this thread last mapped, when it maps to `error`; 0 when the error came otherwise.
int ErrnoBehind(DWORD error);
// The descriptor behind a file handle (-1, with ERROR_INVALID_HANDLE, when it is none).
int FileDescriptorOf(HANDLE file);
// Reserves `size` bytes of disk for the open file (posix_fallocate from offset 0), so that a
// later write of that many bytes cannot run out of space; the file grows to `size` when it
// was shorter, existing bytes are kept. False with the last error set.
bool ReserveFileSpace(HANDLE file, std::uint64_t size);
// Copies `size` bytes from the current position of `from` to that of `to` inside the kernel
// (copy_file_range, read and write where it cannot), in pieces of at most 16 MiB. A source that
// ends early fails with ERROR_HANDLE_EOF; false with the last error set.
bool CopyFileData(HANDLE from, HANDLE to, std::uint64_t size);
// The mode bits (07777) of `path`, or -1 when it cannot be read.
int FileModeOf(const std::wstring& path);
// A new file without a name in `folder` (O_TMPFILE, mode 0666 less the umask), open for
// writing: a crash before LinkUnnamedFile leaves nothing on disk. INVALID_HANDLE_VALUE with
// ERROR_NOT_SUPPORTED when the folder's file system has no unnamed files, else with the error
// of the refused creation. Test hook: with PELLAVO_TEST_HOOKS=1 and PELLAVO_TEST_NO_TMPFILE=1
// every file system answers ERROR_NOT_SUPPORTED.
HANDLE CreateUnnamedFile(const std::wstring& folder);
// The same as a descriptor (O_WRONLY, `mode` less the umask): -1 with errno, EOPNOTSUPP when
// the file system has no unnamed files (or the test hook above says so).
int CreateUnnamedDescriptor(const std::string& osFolder, int mode);
// Links the unnamed file of descriptor `fd` as `osPath` (never replacing: EEXIST); 0 or errno.
int LinkUnnamedDescriptor(int fd, const std::string& osPath);
// Gives the unnamed file the name `path`, never replacing a file there (ERROR_FILE_EXISTS);
// the handle then names that path. False with the last error set.
bool LinkUnnamedFile(HANDLE file, const std::wstring& path);

}  // namespace plat

// Copies the file's bytes and mode. With failIfExists the target is created O_EXCL (an
// existing name, a dangling link included, fails with ERROR_FILE_EXISTS); without it the copy
// replaces the target. The copy is flushed before the call returns; a copy that fails on the
// way is removed again.
BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists);
// Creates the folder with every missing parent: ERROR_SUCCESS, ERROR_ALREADY_EXISTS when the
// folder existed, ERROR_FILE_EXISTS when a file holds the name (or a parent's name), else the
// error of the failed creation. The owner window is not used.
int SHCreateDirectoryExW(HWND owner, LPCWSTR path, void* security);
