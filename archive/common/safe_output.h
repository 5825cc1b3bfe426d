#pragma once
// Writing extracted entries below a destination folder without ever following
// a symbolic link on the way: every folder below the root is opened with
// O_NOFOLLOW (created when missing) and the file itself is opened with
// O_NOFOLLOW, so a link planted in the destination (or by an earlier entry)
// makes the write fail instead of redirecting it.
#include <cstdint>
#include <string>

namespace VrellZip {

// Creates (or truncates) root/relPath for writing; -1 with errno on failure,
// also when relPath has a ".." segment, names no file at all or a link is in the
// way; empty and "." segments are dropped.
int CreateFileBelow(const std::wstring& root, const std::wstring& relPath);
// Makes sure the folder root/relPath exists, under the same rules.
bool CreateFolderBelow(const std::wstring& root, const std::wstring& relPath);
// Opens the folder root/relFolder (created when missing, relFolder may be empty for
// root itself) under the same rules; its descriptor, or -1 with errno.
int OpenFolderBelow(const std::wstring& root, const std::wstring& relFolder);
// Sets the modification (and access) time of an open file from a FILETIME; 0 leaves it.
void SetFileTimeFromFiletime(int fd, uint64_t fileTime);

}  // namespace VrellZip
