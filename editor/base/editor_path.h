#pragma once
// Path services of the editor: extensions, the file-name template of new saves, full paths
// and the same-file rule.
#include <string>

#include "platform/fs/trash.h"
#include "platform/win/types.h"

namespace editorpath {

// The text after the last "." of the path's last component, lower-cased; empty when there is
// no "." or nothing follows it.
std::wstring LowerExtension(const std::wstring& path);

// The template with <YYYY> <MM> <DD> <HH> <NN> <SS> (the local time, read once) and <번호>
// (number) replaced; every \ / " * : < > ? | and every control character left becomes "_";
// trailing blanks and dots, then leading blanks removed.
std::wstring ExpandNameTemplate(const std::wstring& templ, unsigned number);
// The same at a given local time.
std::wstring ExpandNameTemplateAt(const std::wstring& templ, unsigned number, const SYSTEMTIME& local);

// The first free folder/name.ext for n = 1..9999 (the template expanded with n, "_n" appended
// from 2 on when it has no <번호>; the default template when it expands to nothing); when all
// are taken, the name of n = 1.
std::wstring UniqueSavePath(const std::wstring& folder, const std::wstring& templ, const std::wstring& extension);

// The absolute path, made lexically ("." and ".." resolved, no links followed, doubled
// separators removed) against the working folder.
std::wstring FullPath(const std::wstring& path);

// Two paths name the same file when their full paths are equal exactly, or both files exist
// with the same device and inode (a hard link, another spelling through a link).
bool SameFile(const std::wstring& a, const std::wstring& b);

// The full path the editor compares and remembers: the lexical absolute path (the file system
// has no short names to widen).
std::wstring FullLongPath(const std::wstring& path);
// The file's identity as it is now (device, inode, size, modification time; links followed);
// out cleared and false when the path is empty or the file cannot be read.
bool GetFileIdentity(const std::wstring& path, plat::FileIdentity& out);
// Both identities valid and equal in every field.
bool SameIdentity(const plat::FileIdentity& a, const plat::FileIdentity& b);
// Something is at the path, a dangling link included.
bool PathExists(const std::wstring& path);
// A RIFF WEBP whose first image chunk, within the first 64 KiB, is "VP8 " (lossy) before any
// "VP8L", "ANMF" or "ANIM"; a file that cannot be read is not lossy.
bool IsLossyWebp(const std::wstring& path);
// The same test over bytes already read.
bool IsLossyWebpBytes(const unsigned char* bytes, std::size_t size);

// A proposed file name made safe: control characters and " * : < > ? | become "_", trailing
// dots and blanks go, a reserved device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9 before the
// first dot, any case) gets "_" in front, and a name above 240 characters is shortened with
// its extension (up to 16 characters) kept.
std::wstring SanitizeLeaf(const std::wstring& leaf);
// leaf alone for an empty folder, folder + leaf after a separator, else folder + "/" + leaf.
std::wstring JoinPath(const std::wstring& folder, const std::wstring& leaf);
// The index of the last dot, or npos.
std::size_t LastDot(const std::wstring& text);
// Where a viewer session saves its copy: folder/leaf when nothing is there, else the first free
// stem-edit.ext, stem-edit2.ext … stem-edit9999.ext (a "-editN" already ending the stem is
// taken off first), else stem-edit-<milliseconds>.ext.
std::wstring EditOutputPath(const std::wstring& folder, const std::wstring& leaf);

}  // namespace editorpath
