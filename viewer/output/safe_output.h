#pragma once
// Output files beside their targets: the temporary sibling a finished output replaces its
// target from, and whether two paths name one file.
#include <string>

namespace output {

// The first free name of target + ".xqtmp", ".xqtmp2" … ".xqtmp9999"; empty when all are taken.
std::wstring MakeTempSiblingPath(const std::wstring& target);

// Creates the first free temporary sibling of `target` as a new empty file of ours
// (O_CREAT | O_EXCL | O_NOFOLLOW), so no other file is ever written through its name; the
// name, or empty (with errno) when none could be made.
std::wstring ReserveTempSibling(const std::wstring& target);

enum class FileIdentity { Different = 0, Same = 1, Undetermined = 2 };

// Same when both name one file (device and inode), Undetermined when either is missing, a
// folder or cannot be asked.
FileIdentity CompareFileIdentity(const std::wstring& a, const std::wstring& b);

}  // namespace output
