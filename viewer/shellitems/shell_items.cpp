// The shell-items listing of the tree worker: one shell folder for the explorer's item view,
// its folders and archives as tiles, its image files as a sorted list of paths and sizes. A
// newer request makes a running listing stale; a large folder is published twice, a partial
// result once enough files are known and a short time has passed, then the whole.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>
#include <unordered_set>

#include "core/archive/archive_types.h"
#include "core/base/extensions.h"
#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "viewer/filelist/list_enumerators.h"
#include "viewer/foundation/hooks.h"
#include "viewer/shellitems/shell_child_entry.h"
#include "viewer/shellitems/shell_paths.h"
#include "viewer/shellitems/tree_worker.h"

namespace shellitems {
namespace {

constexpr std::size_t kTileCap = 4096;

struct ChunkSettings {
  unsigned long firstChunk = 300;
  unsigned long partialDelayMs = 200;
  unsigned long testDelayMs = 0;
};

ChunkSettings ReadChunkSettings() {
  ChunkSettings s;
  const char* text = foundation::HookText(foundation::Hook::ShellChunk);
  if (!text) return s;
  const std::size_t n = std::strlen(text);
  if (n < 1 || n > 63) return s;
  unsigned long a = 0, b = 0, c = 0;
  const int read = std::sscanf(text, "%lu,%lu,%lu", &a, &b, &c);
  if (read >= 2 && a != 0) {
    s.firstChunk = a;
    s.partialDelayMs = b;
  }
  if (read == 3) s.testDelayMs = std::min(c, 10000ul);
  return s;
}

ShellTreeItem TileCopy(const ShellTreeItem& t) {
  ShellTreeItem c;
  c.path = t.path;
  c.name = t.name;
  c.parsingName = t.parsingName;
  c.iconIndex = t.iconIndex;
  c.isArchive = t.isArchive;
  return c;
}

std::wstring NameOf(PCIDLIST_ABSOLUTE pidl, SIGDN kind) {
  wchar_t* text = nullptr;
  if (!pidl || FAILED(SHGetNameFromIDList(pidl, kind, &text)) || !text) return {};
  std::wstring out = text;
  CoTaskMemFree(text);
  return out;
}

// The listing's state while it runs.
struct Listing {
  BrowserTreeWorker::Shared& shared;
  TreeJob& job;
  double t0 = 0;
  std::string parsing;  // the job's path for the log lines
  std::vector<ShellChildEntry> tiles;
  std::vector<filelist::ShellListEntry> images;
  std::unordered_set<std::wstring> seen;
  std::map<std::wstring, int> icons;
  std::size_t scanned = 0;
  int cloud = 0, skipped = 0, overCap = 0;
  bool partialPublished = false;
  std::wstring name;
  ChunkSettings chunk;
  // The bound folder and its item list, both owned by RunShellItems.
  PIDLIST_ABSOLUTE pidl = nullptr;
  IShellFolder* folder = nullptr;
  int folderIcon = 0;

  bool Current() const { return job.token == shared.latestShellItemsToken.load(); }
  double Elapsed() const { return perf::SessionElapsedMs() - t0; }

  void Cancelled() {
    perf::Log("explorer", "shell-items cancelled parsing=%s scanned=%zu ms=%.1f", parsing.c_str(), scanned, Elapsed());
  }

  void Sort(std::vector<filelist::ShellListEntry>& list) {
    filelist::SortShellList(list, shared.shellSortType.load(), shared.shellSortReverse.load(),
                             [this] { return !Current(); });
  }

  // False when the listing was found stale during the partial sort.
  bool MaybePublishPartial() {
    if (partialPublished || images.size() < chunk.firstChunk || Elapsed() < static_cast<double>(chunk.partialDelayMs))
      return true;
    partialPublished = true;
    std::vector<filelist::ShellListEntry> copy = images;
    Sort(copy);
    if (!Current()) return false;
    TreeWorkerResult r;
    r.token = job.token;
    r.kind = TreeJobKind::ShellItems;
    r.name = name;
    r.cloudCount = cloud;
    for (filelist::ShellListEntry& e : copy) {
      r.filePaths.push_back(std::move(e.path));
      r.fileSizes.push_back(e.size);
    }
    for (const ShellChildEntry& t : tiles) r.items.push_back(TileCopy(t.item));
    r.ok = true;
    r.done = false;
    perf::Log("explorer", "shell-items partial parsing=%s files=%zu tiles=%zu ms=%.1f", parsing.c_str(),
              r.filePaths.size(), r.items.size(), Elapsed());
    Publish(shared, std::move(r));
    return true;
  }

  // One child of the folder kept as a tile or an image, or counted as skipped; false when
  // the listing was found stale.
  bool Take(ShellChildEntry& entry) {
    SFGAOF attributes = SFGAO_FILESYSTEM | SFGAO_FOLDER | SFGAO_STREAM;
    PCUITEMID_CHILD one[] = {entry.child};
    if (FAILED(folder->GetAttributesOf(1, one, &attributes))) attributes = 0;
    PIDLIST_ABSOLUTE full = ILCombine(pidl, entry.child);
    if (!full) return true;
    struct Owned {
      PIDLIST_ABSOLUTE p;
      ~Owned() { ILFree(p); }
    } ownedFull{full};
    std::wstring fsPath;
    if (attributes & SFGAO_FILESYSTEM) {
      wchar_t buffer[1024];
      if (SHGetPathFromIDListEx(full, buffer, 1024, 0)) fsPath = buffer;
    }
    if ((attributes & SFGAO_FOLDER) && !(attributes & SFGAO_STREAM)) {
      TakeFolder(entry, full, fsPath);
      return true;
    }
    if (fsPath.empty()) {
      ++skipped;
      return true;
    }
    const std::wstring ext = LowerExtension(LeafName(fsPath));
    if (!ext.empty() && vrellcore::IsImageExtension(ext)) return TakeImage(entry, fsPath);
    if (!ext.empty() && vrellarc::IsArchiveExtension(ext)) {
      if (tiles.size() >= kTileCap) {
        ++overCap;
        return true;
      }
      ShellTreeItem& tile = entry.item;
      tile.path = fsPath;
      tile.name = LeafName(fsPath);
      tile.isArchive = true;
      tile.iconIndex = IconOfExtension(icons, ext);
      tiles.push_back(std::move(entry));
      return true;
    }
    ++skipped;
    return true;
  }

  // A folder's tile: a file-system folder by its path, a virtual one by its shell path; any
  // other is skipped.
  void TakeFolder(ShellChildEntry& entry, PCIDLIST_ABSOLUTE full, const std::wstring& fsPath) {
    ShellTreeItem& tile = entry.item;
    if (!fsPath.empty()) {
      tile.path = fsPath;
      tile.iconIndex = folderIcon;
    } else {
      const std::wstring parsingName = NameOf(full, SIGDN_DESKTOPABSOLUTEPARSING);
      if (parsingName.empty() || !IsVirtualShellFolder(parsingName)) {
        ++skipped;
        return;
      }
      tile.path = ShellPathFromParsingName(parsingName);
      tile.parsingName = parsingName;
      tile.iconIndex = SysIconIndexOfPidl(full);
    }
    if (tiles.size() >= kTileCap) {
      ++overCap;
      return;
    }
    tile.name = DisplayNameInFolder(folder, entry.child);
    tiles.push_back(std::move(entry));
  }

  // An image file with its size; false when the partial publish found the listing stale.
  bool TakeImage(const ShellChildEntry& entry, const std::wstring& fsPath) {
    // Paths compare exactly: two names that differ only in case are two files here.
    if (!seen.insert(fsPath).second) return true;
    filelist::ShellListEntry image{fsPath, 0};
    WIN32_FIND_DATAW data;
    if (SUCCEEDED(SHGetDataFromIDListW(folder, entry.child, SHGDFIL_FINDDATA, &data, sizeof data))) {
      image.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
      if (data.dwFileAttributes & (0x1000u | 0x40000u | 0x400000u)) ++cloud;
    }
    images.push_back(std::move(image));
    return MaybePublishPartial();
  }

  // Archives after folders, each group in the folder's own order; the images in the
  // browser's sort.
  void SortAll() {
    IShellFolder* f = folder;
    std::stable_sort(tiles.begin(), tiles.end(), [f](const ShellChildEntry& a, const ShellChildEntry& b) {
      if (a.item.isArchive != b.item.isArchive) return !a.item.isArchive;
      const HRESULT hr = f->CompareIDs(0, a.child, b.child);
      return SUCCEEDED(hr) && static_cast<short>(hr & 0xFFFF) < 0;
    });
    Sort(images);
  }

  void PublishWhole() {
    TreeWorkerResult r;
    r.token = job.token;
    r.kind = TreeJobKind::ShellItems;
    for (ShellChildEntry& t : tiles) r.items.push_back(TileCopy(t.item));
    for (filelist::ShellListEntry& e : images) {
      r.filePaths.push_back(std::move(e.path));
      r.fileSizes.push_back(e.size);
    }
    r.name = name;
    r.cloudCount = cloud;
    r.skippedCount = skipped;
    r.count = overCap;
    r.ok = true;
    r.done = true;
    perf::Log("explorer", "shell-items done parsing=%s name=%s files=%zu tiles=%zu cloud=%d skipped=%d partial=%d ms=%.1f",
              parsing.c_str(), plat::WideToUtf8(name).c_str(), r.filePaths.size(), r.items.size(), cloud, skipped,
              partialPublished ? 1 : 0, Elapsed());
    Publish(shared, std::move(r));
  }
};

// The folder's display name into `L`; true, with the refusal published, for a folder the
// item view does not list (a foreign virtual folder, the recycle bin).
bool PublishDenied(Listing& L, TreeWorkerResult& head) {
  L.name = NameOf(L.pidl, SIGDN_NORMALDISPLAY);
  const std::wstring parsingName = NameOf(L.pidl, SIGDN_DESKTOPABSOLUTEPARSING);
  if (!parsingName.empty()) {
    if (parsingName.compare(0, 2, L"::") == 0 && !IsVirtualShellFolder(parsingName)) head.denied = 1;
    else if (IsRecycleBinPath(parsingName)) head.denied = 2;
  }
  if (!head.denied) return false;
  perf::Log("explorer", "shell-items denied=%d parsing=%s name=%s", head.denied, L.parsing.c_str(),
            plat::WideToUtf8(L.name).c_str());
  head.name = L.name;
  Publish(L.shared, std::move(head));
  return true;
}

}  // namespace

void RunShellItems(BrowserTreeWorker::Shared& shared, TreeJob& job) {
  Listing L{shared, job};
  L.t0 = perf::SessionElapsedMs();
  L.parsing = plat::WideToUtf8(job.path);
  PIDLIST_ABSOLUTE pidl = nullptr;
  if (!job.path.empty() && FAILED(SHParseDisplayName(job.path.c_str(), nullptr, &pidl, 0, nullptr))) pidl = nullptr;
  struct Owned {
    PIDLIST_ABSOLUTE p;
    ~Owned() { ILFree(p); }
  } owned{pidl};
  L.pidl = pidl;
  if (!L.Current()) return;
  TreeWorkerResult head;
  head.token = job.token;
  head.kind = TreeJobKind::ShellItems;
  head.done = true;
  if (pidl && PublishDenied(L, head)) return;
  IShellFolder* folder = nullptr;
  IEnumIDList* list = nullptr;
  SHCONTF flags = (EnumFlagsFromShellSettings() & ~SHCONTF_NAVIGATION_ENUM) | SHCONTF_NONFOLDERS;
  if (!pidl || FAILED(SHBindToObject(nullptr, pidl, nullptr, &folder)) || !folder ||
      folder->EnumObjects(nullptr, flags, &list) != S_OK || !list) {
    if (folder) folder->Release();
    perf::Log("explorer", "shell-items bind failed parsing=%s pidl=%d", L.parsing.c_str(), pidl ? 1 : 0);
    head.name = L.name;
    Publish(shared, std::move(head));
    return;
  }
  struct Release {
    IShellFolder* f;
    IEnumIDList* l;
    ~Release() {
      l->Release();
      f->Release();
    }
  } release{folder, list};
  L.folder = folder;
  L.folderIcon = GenericFolderIcon();
  L.chunk = ReadChunkSettings();
  for (;;) {
    PITEMID_CHILD child = nullptr;
    ULONG fetched = 0;
    if (list->Next(1, &child, &fetched) != S_OK || fetched != 1 || !child) {
      ILFree(child);
      break;
    }
    ShellChildEntry entry;
    entry.child = child;
    ++L.scanned;
    if ((L.scanned % 32 == 0 && (!L.Current() || Stopped(shared))) || !L.Take(entry)) {
      L.Cancelled();
      return;
    }
  }
  L.SortAll();
  // The test hook's hold before the publish, cut short by a newer request or the stop.
  const double holdStart = perf::NowMs();
  while (L.Current() && !Stopped(shared) && perf::NowMs() - holdStart < static_cast<double>(L.chunk.testDelayMs))
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (!L.Current()) {
    perf::Log("explorer", "shell-items cancelled parsing=%s scanned=%zu (before publish) ms=%.1f", L.parsing.c_str(),
              L.scanned, L.Elapsed());
    return;
  }
  L.PublishWhole();
}

}  // namespace shellitems
