#pragma once
// Small free functions over the shell namespace and paths, shared by the browser window, the
// tree worker, the explorer mode and the output's dialogs: the allow list of virtual folders
// and their "shell:" paths, the Recycle Bin test, archive-entry paths ("archive::inner", split
// where archivepath splits), extensions and leaf names, item ID lists to paths, names and
// icons, a shell bitmap as an image, and a set of paths compared exactly.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/decode/image_data.h"
#include "platform/shell/shell.h"

namespace shellitems {

// "shell:" and the name, the leading "::" of a virtual folder's name left out.
std::wstring ShellPathFromParsingName(const std::wstring& parsingName);
// One of the five allowed virtual folders (any case), alone or followed by '\'.
bool IsVirtualShellFolder(const std::wstring& parsingName);
// A Recycle Bin folder ("\$recycle.bin" in any case) or a freedesktop Trash: $XDG_DATA_HOME/Trash,
// ".Trash-UID" or ".Trash/UID" of this user, or anything below them.
bool IsRecycleBinPath(const std::wstring& path);
// Folders of the navigation pane, hidden items as the user shows them.
SHCONTF EnumFlagsFromShellSettings();
// The existing folder behind a file-system list; empty for files, missing paths and virtual folders.
std::wstring FolderPathOfPidl(PCIDLIST_ABSOLUTE pidl, SFGAOF attributes);
// The child's name in its folder; empty when it cannot be read.
std::wstring DisplayNameInFolder(IShellFolder* folder, PCUITEMID_CHILD child);
// The small system icon of the list, or -1.
int SysIconIndexOfPidl(PCIDLIST_ABSOLUTE pidl);
// Builds the process's system icon list on the first call (any thread), logging
// "sysimagelist init …"; later calls do nothing.
void EnsureSysImageList();
// The 32-bit pixels of a bitmap as an image (alpha made opaque when every alpha byte is 0);
// empty when the bitmap cannot be read. The caller keeps the bitmap.
vrellcore::ImageData ImageFromHBitmap(HBITMAP bitmap);

// The text after the last '.', lower case; empty without one or when a separator follows it.
std::wstring LowerExtension(const std::wstring& path);
// The last component, trailing separators removed while the text is longer than one character
// ("/" gives an empty leaf).
std::wstring LeafName(const std::wstring& path);
// The entry's own name: after the last "::" of an archive-entry path, then after the last separator.
std::wstring ItemDisplayName(const std::wstring& path);
// Splits an archive-entry path where archivepath splits it (the part before must be an existing
// regular file); otherwise container = path and inner is empty.
void SplitArchivePath(const std::wstring& path, std::wstring& container, std::wstring& inner);
std::wstring JoinArchivePath(const std::wstring& container, const std::wstring& inner);
// The entry's folder inside its archive ("dir\sub"); empty without one.
std::wstring ArchiveInnerFolder(const std::wstring& path);
// An archive entry exists when its archive does; an empty path counts as existing.
bool PathOrContainerExists(const std::wstring& path);

// A set of paths over the caller's vector: Insert appends a path not yet there. Paths compare
// exactly (file systems here tell case apart); the hash is FNV-1a over the path's UTF-16 units.
struct UniquePathSet {
  std::unordered_multimap<std::uint64_t, std::size_t> index;
  std::uint64_t comparisons = 0;  // full string comparisons made

  bool Insert(std::vector<std::wstring>& paths, const std::wstring& path);
};

}  // namespace shellitems
