/*
 * Finds the folders or archives beside a given path, puts them in order and locates the path among
 * them. The two sibling listings cut the path at its last separator, scan the parent through
 * ForEachEntry, sort, and only then look up the current index, since sorting moves the entries.
 * FindSiblingArchive takes one step from that index. FolderHasImages uses the same scan and
 * descends into subfolders on request.
 */
#include "viewer/filelist/siblings.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <numeric>

#include "core/archive/archive_types.h"
#include "platform/shell/shell.h"
#include "platform/text/text.h"
#include "core/base/extensions.h"
#include "viewer/filelist/file_list.h"
#include "viewer/filelist/sort_types.h"

namespace filelist {

using vrellcore::IsImageExtension;
using vrellcore::LowerExtension;
namespace {

bool IsSep(wchar_t c) { return c == L'/' || c == L'\\'; }

std::wstring Child(const std::wstring& folder, const char* name) {
  std::wstring p = folder;
  // Keeps a child of the root as "/2024" rather than "//2024".
  if (p.empty() || !IsSep(p.back())) p += L'/';
  return p + plat::PathFromOs(name);
}

// Uses stat, which follows symbolic links, so a linked archive gets the time of its target. On
// failure the result is 0, which sorts ahead of present-day dates.
std::uint64_t ModifiedOf(const std::wstring& path) {
  struct stat st;
  if (::stat(plat::PathToOs(path).c_str(), &st) != 0) return 0;
  return UnixToFileTime(st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec));
}

// Calls visit(name, lstat result) for every entry but "." and ".."; false when the folder
// cannot be read.
template <class Visit>
bool ForEachEntry(const std::wstring& folder, Visit visit) {
  const std::string os = plat::PathToOs(folder);
  DIR* d = ::opendir(os.empty() ? "." : os.c_str());
  if (!d) return false;
  while (dirent* e = ::readdir(d)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    struct stat st;
    const std::string child = (os.empty() || os.back() == '/' ? os : os + "/") + e->d_name;
    // lstat describes a link itself, so a link to a folder is not reported as a directory. The
    // scans below rely on this to stay out of linked folders and link cycles. An entry that cannot
    // be examined, perhaps because it was just deleted, is skipped without ending the scan.
    if (::lstat(child.c_str(), &st) != 0) continue;
    // A false from visit ends the scan early but still counts as success, and the directory is
    // closed either way.
    if (!visit(e->d_name, st)) break;
  }
  ::closedir(d);
  return true;
}

}  // namespace

int LogicalCompare(std::wstring_view a, std::wstring_view b) { return plat::LogicalCompare(a, b); }

std::vector<FolderEntry> ListSubfolders(const std::wstring& folder, bool withTimes) {
  std::vector<FolderEntry> out;
  ForEachEntry(folder, [&](const char* name, const struct stat& st) {
    if (S_ISDIR(st.st_mode)) out.push_back({Child(folder, name), 0});
    return true;
  });
  if (withTimes)
    for (FolderEntry& e : out) e.modified = ModifiedOf(e.path);
  return out;
}

std::vector<FolderEntry> ListArchiveFiles(const std::wstring& folder, bool withTimes) {
  std::vector<FolderEntry> out;
  ForEachEntry(folder, [&](const char* name, const struct stat& st) {
    // What remains, symbolic links included, is judged by its extension alone.
    if (S_ISDIR(st.st_mode)) return true;
    const std::wstring path = Child(folder, name);
    const std::wstring ext = LowerExtension(path);
    if (!ext.empty() && vrellarc::IsArchiveExtension(ext)) out.push_back({path, 0});
    return true;
  });
  if (withTimes)
    for (FolderEntry& e : out) e.modified = ModifiedOf(e.path);
  return out;
}

void SortFolderEntries(std::vector<FolderEntry>& entries, const FolderScanOptions& options) {
  std::vector<size_t> order(entries.size());
  std::iota(order.begin(), order.end(), size_t{0});
  if (options.sortType == 1) {
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
      // Compared as signed numbers, so a value with the top bit set counts as earlier than 0.
      return static_cast<std::int64_t>(entries[x].modified) < static_cast<std::int64_t>(entries[y].modified);
    });
  } else {
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t x, size_t y) { return LogicalCompare(entries[x].path, entries[y].path) < 0; });
  }
  std::vector<FolderEntry> sorted;
  sorted.reserve(entries.size());
  for (size_t k : order) sorted.push_back(std::move(entries[k]));
  entries = std::move(sorted);
  // Reversing after the sort also turns ties around: two entries with equal times that came out as
  // a, b become b, a.
  if (options.reverse) std::reverse(entries.begin(), entries.end());
}

int FindFolderEntry(const std::vector<FolderEntry>& entries, const std::wstring& path) {
  for (size_t k = 0; k < entries.size(); ++k) {
    if (SamePathExactly(entries[k].path, path)) return static_cast<int>(k);
  }
  return -1;
}

SiblingFolders ListSiblingFolders(const std::wstring& folderPath, const FolderScanOptions& options) {
  SiblingFolders out;
  const size_t sep = folderPath.find_last_of(L"\\/");
  if (sep == std::wstring::npos) return out;
  // The root of the tree plays the drive root: "/2024" has the folders of "/" beside it.
  const std::wstring parent = sep == 0 ? folderPath.substr(0, 1) : folderPath.substr(0, sep);
  // The root "/" has no parent to scan and so no siblings.
  if (parent.empty() || (sep == 0 && folderPath.size() == 1)) return out;
  out.folders = ListSubfolders(parent, options.sortType == 1);
  if (!out.folders.empty()) {
    SortFolderEntries(out.folders, options);
    out.current = FindFolderEntry(out.folders, folderPath);
  }
  return out;
}

SiblingArchives ListSiblingArchives(const std::wstring& archivePath, const FolderScanOptions& options) {
  SiblingArchives out;
  const size_t sep = archivePath.find_last_of(L"\\/");
  if (sep == std::wstring::npos) return out;
  std::vector<FolderEntry> entries = ListArchiveFiles(sep == 0 ? archivePath.substr(0, 1) : archivePath.substr(0, sep),
                                                      options.sortType == 1);
  if (entries.empty()) return out;
  SortFolderEntries(entries, options);
  // Must come before the loop below, which moves the paths out of entries.
  out.current = FindFolderEntry(entries, archivePath);
  out.paths.reserve(entries.size());
  for (FolderEntry& e : entries) out.paths.push_back(std::move(e.path));
  return out;
}

SiblingArchiveResult FindSiblingArchive(const std::wstring& archivePath, int dir, const FolderScanOptions& options) {
  SiblingArchiveResult out;
  if (dir == 0 || archivePath.empty()) return out;
  const std::wstring ext = LowerExtension(archivePath);
  if (ext.empty() || !vrellarc::IsArchiveExtension(ext)) return out;
  const SiblingArchives siblings = ListSiblingArchives(archivePath, options);
  // The archive is not in the listing, for instance because it has been deleted, so the status
  // stays 2.
  if (siblings.current < 0) return out;
  // Only the sign of dir matters, and the ends do not wrap: with three archives and current 2, a
  // dir of 5 gives target 3 and status 1.
  const int target = siblings.current + (dir < 0 ? -1 : 1);
  if (target < 0 || target >= static_cast<int>(siblings.paths.size())) {
    out.status = 1;
    return out;
  }
  out.status = 0;
  out.path = siblings.paths[static_cast<size_t>(target)];
  return out;
}

bool FolderHasImages(const std::wstring& folder, bool includeSubfolders, int depth) {
  // The starting folder has depth 0 and folders down to depth 32 are still scanned.
  if (depth > 32) return false;
  bool found = false;
  std::vector<std::wstring> subfolders;
  ForEachEntry(folder, [&](const char* name, const struct stat& st) {
    if (S_ISDIR(st.st_mode)) {
      if (includeSubfolders) subfolders.push_back(Child(folder, name));
      return true;
    }
    const std::wstring ext = LowerExtension(plat::PathFromOs(name));
    if (!ext.empty() && IsImageExtension(ext)) {
      found = true;
      // One image is enough, so the rest of the folder is not read.
      return false;
    }
    return true;
  });
  if (found) return true;
  // Subfolders are visited only after this folder's scan has closed its handle, so deep trees do
  // not pile up open directories, and an image directly in the folder spares the descent.
  for (const std::wstring& sub : subfolders) {
    if (FolderHasImages(sub, includeSubfolders, depth + 1)) return true;
  }
  return false;
}

}  // namespace filelist
