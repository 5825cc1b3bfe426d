// The tile jobs of the tree worker: a folder's subfolders and archives as tiles, one tile's
// thumbnail (or its icon and whether it still exists), and which paths of a list are gone.
#include <algorithm>
#include <map>

#include "core/archive/archive_types.h"
#include "core/base/archive_path.h"
#include "platform/shell/shell_files.h"
#include "viewer/filelist/siblings.h"
#include "viewer/shellitems/shell_paths.h"
#include "viewer/shellitems/tree_worker.h"

namespace shellitems {
namespace {

// Runs three jobs of the tree worker, each of which fills one result with the job's token and kind
// and ends by publishing it, also on failure, so the owner gets an answer to match with its
// request. Listing a folder gathers and sorts tiles without thumbnails; probing a tile then
// supplies the picture or a fallback icon. The path check handles a whole list at once. Icons are
// looked up by attributes and name alone, with no need for the item to exist.
constexpr std::size_t kTileCap = 4096;

int FolderIcon() {
  SHFILEINFOW info;
  if (!SHGetFileInfoW(L"folder", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info,
                      SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES | SHGFI_SMALLICON))
    return -1;
  return info.iIcon;
}

// The folder and its child joined by one separator ("/" gives "/usr").
std::wstring ChildPath(const std::wstring& folder, const std::wstring& name) {
  // Only a folder that already ends in a slash, such as the root, is joined without adding one.
  if (!folder.empty() && folder.back() == L'/') return folder + name;
  return folder + L'/' + name;
}

}  // namespace

// The map belongs to the caller and spares a shell call for each further file with the same
// extension.
int IconOfExtension(std::map<std::wstring, int>& icons, const std::wstring& ext) {
  const auto it = icons.find(ext);
  if (it != icons.end()) return it->second;
  SHFILEINFOW info;
  const std::wstring probe = L"x." + ext;
  int icon = -1;
  if (SHGetFileInfoW(probe.c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
                     SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES | SHGFI_SMALLICON))
    icon = info.iIcon;
  // A failed lookup is stored as -1 as well, so it is not repeated for every file of that type.
  icons.emplace(ext, icon);
  return icon;
}

// Makes the folder icon available outside this file's unnamed namespace.
int GenericFolderIcon() { return FolderIcon(); }

void RunFolderTiles(BrowserTreeWorker::Shared& shared, TreeJob& job) {
  TreeWorkerResult r;
  r.token = job.token;
  r.kind = TreeJobKind::FolderTiles;
  r.done = true;
  const HiddenRule rule = ReadHiddenRule();
  const int folderIcon = FolderIcon();
  WIN32_FIND_DATAW entry;
  HANDLE h = FindFirstFileExW(ChildPath(job.path, L"*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                              nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (h == INVALID_HANDLE_VALUE) {
    // Goes out with `ok` still false but `done` true: the folder could not be listed, and nothing
    // more follows.
    Publish(shared, std::move(r));
    return;
  }
  r.ok = true;
  std::map<std::wstring, int> icons;
  std::size_t seen = 0;
  int dropped = 0;
  do {
    // The stop request is looked at once per 1024 entries to keep the loop cheap. Leaving here
    // still closes the handle and passes on the tiles gathered so far.
    if (++seen % 1024 == 0 && Stopped(shared)) break;
    if (rule.Skip(entry.dwFileAttributes)) continue;
    const std::wstring name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    const bool folder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    std::wstring ext;
    if (!folder) {
      ext = LowerExtension(name);
      if (ext.empty() || !vrellarc::IsArchiveExtension(ext)) continue;
    }
    // The cap is tested after the filters, so `dropped` counts only entries that would have become
    // tiles: 4100 suitable entries give 4096 tiles and 4 dropped. Since sorting comes later, the
    // tiles kept are the first ones enumerated, not the first by name.
    if (r.items.size() >= kTileCap) {
      ++dropped;
      continue;
    }
    ShellTreeItem tile;
    tile.path = ChildPath(job.path, name);
    tile.name = name;
    tile.iconIndex = folder ? folderIcon : IconOfExtension(icons, ext);
    tile.isArchive = !folder;
    r.items.push_back(std::move(tile));
  } while (FindNextFileW(h, &entry));
  FindClose(h);
  // Folders come before archives, each group in logical name order; names that compare equal keep
  // the order of the enumeration.
  std::stable_sort(r.items.begin(), r.items.end(), [](const ShellTreeItem& a, const ShellTreeItem& b) {
    if (a.isArchive != b.isArchive) return !a.isArchive;
    return filelist::LogicalCompare(a.name, b.name) < 0;
  });
  r.count = dropped;
  Publish(shared, std::move(r));
}

void RunTileProbe(BrowserTreeWorker::Shared& shared, TreeJob& job) {
  TreeWorkerResult r;
  r.token = job.token;
  r.kind = TreeJobKind::TileProbe;
  r.text = job.path;
  r.done = true;
  const std::wstring& path = job.path;
  // Entries inside an archive have no shell item of their own, so they go straight to the icon
  // below.
  if (!path.empty() && !archivepath::IsEntryPath(path)) {
    IShellItemImageFactory* factory = nullptr;
    if (SUCCEEDED(SHCreateItemFromParsingName(path.c_str(), nullptr, &factory)) && factory) {
      HBITMAP bitmap = nullptr;
      if (SUCCEEDED(factory->GetImage(SIZE{256, 256}, 0, &bitmap)) && bitmap) {
        r.image = ImageFromHBitmap(bitmap);
        // The bitmap is owned here and can go at once, because ImageFromHBitmap has copied its
        // pixels.
        DeleteObject(bitmap);
        r.ok = r.image.IsValid();
      }
      factory->Release();
    }
  }
  // Existence is checked only without a thumbnail. `ok` stays false on this way, and the result
  // carries an icon and the `missing` mark instead.
  if (!r.image.IsValid()) {
    std::wstring leaf = path;
    const std::size_t at = leaf.rfind(L"::");
    if (at != std::wstring::npos) leaf = leaf.substr(at + 2);
    const std::size_t sep = leaf.find_last_of(L"\\/");
    if (sep != std::wstring::npos) leaf = leaf.substr(sep + 1);
    // An empty path, or one ending in a separator, has no leaf and gets neither an icon nor an
    // existence check.
    if (!leaf.empty()) {
      SHFILEINFOW info;
      if (SHGetFileInfoW(leaf.c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
                         SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES | SHGFI_SMALLICON))
        r.iconIndex = info.iIcon;
      r.missing = !PathOrContainerExists(path);
    }
  }
  Publish(shared, std::move(r));
}

void RunCheckPaths(BrowserTreeWorker::Shared& shared, TreeJob& job) {
  TreeWorkerResult r;
  r.token = job.token;
  r.kind = TreeJobKind::CheckPaths;
  r.text = job.path;
  r.ok = true;
  r.done = true;
  // Archive entries count as there with their archive; the other paths are asked in one call,
  // which looks a folder's names up in that folder. The job's paths are moved, not copied:
  // the job ends here.
  std::vector<std::wstring> plain;
  plain.reserve(job.paths.size());
  // Empty paths and archive entries are left out here, so they are never reported as missing.
  for (std::wstring& p : job.paths)
    if (!p.empty() && !archivepath::IsEntryPath(p)) plain.push_back(std::move(p));
  std::vector<char> there;
  plat::ShellPathsExist(plain, there);
  // `there` runs parallel to `plain`, so a path may be moved out only after its own flag is read.
  // The missing paths keep the job's order.
  for (std::size_t k = 0; k < plain.size(); ++k)
    if (!there[k]) r.missingPaths.push_back(std::move(plain[k]));
  Publish(shared, std::move(r));
}

}  // namespace shellitems
