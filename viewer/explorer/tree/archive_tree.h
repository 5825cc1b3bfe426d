#pragma once
// What the folder tree shows of an archive: its folders and nested archive files, in a natural
// order per level with folders before archives and every folder directly before its contents,
// capped so that a huge archive costs a bounded answer; and which folders are probed for an
// expand button: those on a local or removable block device or in memory, told by the mount
// table alone, so that a slow or absent network or optical file system is never touched.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "viewer/explorer/tree/folder_tree.h"

namespace explorer {

// The most entries one archive answer carries.
inline constexpr std::size_t kArchiveTreeEntryCap = 4096;
// The most folder probes in flight at once.
inline constexpr std::size_t kTreeProbeCap = 32;

bool ArchiveTreeEntryLess(const ArchiveTreeEntry& a, const ArchiveTreeEntry& b);

// Lists the archive's folders and nested archives without extracting anything; `stopping` is
// asked before the first item and every 1024 items. `ok` false when the archive does not open
// without a password (no prompt is ever shown).
ArchiveTreeResult ListArchiveTree(const std::wstring& archivePath, const std::function<bool()>& stopping);

// Whether the mount holding `path` (the longest mount point of the table that contains it)
// allows probing, read from a table in the format of /proc/self/mountinfo.
bool MountAllowsProbe(std::string_view mountinfo, const std::string& path);
// The same over this process's mount table; false when it cannot be read.
bool PathAllowsProbe(const std::wstring& path);

}  // namespace explorer
