#pragma once
// "archive::inner" entry paths. On Linux "::" may appear in any file or folder name,
// so a path is an archive entry only when the text before a "::" names an existing
// regular file. The engine, the window and the file list all decide through here.
#include <string>
#include <string_view>

namespace archivepath {

// The separator between the archive's own path and the entry path inside it.
inline constexpr std::wstring_view kSeparator = L"::";

// Whether the text contains "::" at all (cheap, no file-system access).
bool HasSeparator(std::wstring_view path);

// Splits at the first "::" whose left part is an existing regular file (symlinks
// followed) and whose right part is not empty. False, with both outputs untouched,
// when no "::" qualifies; either output may be null.
bool SplitEntryPath(std::wstring_view path, std::wstring* archive, std::wstring* inner);

// True when SplitEntryPath would split the path.
bool IsEntryPath(std::wstring_view path);

// The folder a file lives in, for an archive's entry the archive's folder ("/" for a file at
// the root); empty for a path without '/'.
std::wstring ContainingFolder(std::wstring_view path);

// archive + "::" + inner.
std::wstring JoinEntryPath(std::wstring_view archive, std::wstring_view inner);

}  // namespace archivepath
