#pragma once
// The last steps of writing an output beside its target: the finished temporary file takes the
// target's name, the old target is kept as a backup, and the source's origin marks follow it.
#include <string>

namespace output {

// The temporary file replaces the target: keeping the old file's side information while that
// configuration is on, else flushed, given the old target's mode and renamed over it. False
// leaves the target as it was; the temporary file stays the caller's.
bool ReplaceTarget(const std::wstring& tempPath, const std::wstring& targetPath);
// The temporary file, flushed, takes the target's name only while nothing is there (the folder
// flushed after). False with errno, EEXIST when a file took the name meanwhile.
bool PlaceNewTarget(const std::wstring& tempPath, const std::wstring& targetPath);
// The first free name of target + ".bak", ".bak2" … ".bak9999" (the last one even when taken).
std::wstring BackupPathFor(const std::wstring& target);
// A second name for the target (a hard link, so the target never goes missing), else the
// target renamed to it; neither ever replaces a file there. False with errno.
bool MakeBackup(const std::wstring& target, const std::wstring& backup, bool* linked);
// The origin marks (user.xdg.origin.* extended attributes) of `from` set on `to`.
void CopyOriginMarks(const std::wstring& from, const std::wstring& to);

}  // namespace output
