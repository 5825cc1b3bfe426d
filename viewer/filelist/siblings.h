#pragma once
// The neighbours of the current folder or archive on disk: the sibling folders, the
// archive files of the same folder, their order, and whether a folder holds images.
// Synchronous, on the caller's thread; nothing is kept between calls.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace filelist {

struct FolderEntry {
  std::wstring path;
  std::uint64_t modified = 0;  // FILETIME when date order was asked for, else 0; 0 when unknown
};

struct FolderScanOptions {
  int sortType = 0;      // 1 by modified time, oldest first; anything else by name
  bool reverse = false;  // the finished order reversed
};

struct SiblingFolders {
  std::vector<FolderEntry> folders;
  int current = -1;  // the given folder among them
};

struct SiblingArchives {
  std::vector<std::wstring> paths;
  int current = -1;
};

struct SiblingArchiveResult {
  int status = 2;  // 0 found, 1 none in that direction, 2 not applicable
  std::wstring path;
};

// The shell's logical name order: digit runs by value, other characters without regard to
// case. Below 0 means a before b.
int LogicalCompare(std::wstring_view a, std::wstring_view b);

// Subfolders that are no symbolic links, hidden ones included.
std::vector<FolderEntry> ListSubfolders(const std::wstring& folder, bool withTimes);
// Non-folder entries with an archive extension.
std::vector<FolderEntry> ListArchiveFiles(const std::wstring& folder, bool withTimes);
void SortFolderEntries(std::vector<FolderEntry>& entries, const FolderScanOptions& options);
// The first entry with exactly this path ('\' and '/' taken as one separator), -1 when none.
int FindFolderEntry(const std::vector<FolderEntry>& entries, const std::wstring& path);
// The folders beside folderPath ("/" is the root of the tree, so "/2024" has the folders of
// "/" for siblings); empty with current -1 for a path without a separator.
SiblingFolders ListSiblingFolders(const std::wstring& folderPath, const FolderScanOptions& options);
SiblingArchives ListSiblingArchives(const std::wstring& archivePath, const FolderScanOptions& options);
// dir < 0 the previous archive, dir > 0 the next.
SiblingArchiveResult FindSiblingArchive(const std::wstring& archivePath, int dir, const FolderScanOptions& options);
// Whether the folder (or, with includeSubfolders, a folder at most 32 levels below it that
// is reached without symbolic links) holds an image file. Callers pass depth 0.
bool FolderHasImages(const std::wstring& folder, bool includeSubfolders, int depth);

}  // namespace filelist
