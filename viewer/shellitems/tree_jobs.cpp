// The folder-tree jobs of the tree worker: the desktop node, a node's children, a typed path
// resolved to its list (with the folders on its way listed ahead), and the cheap probe whether
// a folder has anything to expand.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <deque>
#include <string>
#include <string_view>
#include <vector>
#include <mutex>
#include <thread>

#include "core/archive/archive_types.h"
#include "core/base/perf_log.h"
#include "platform/shell/shell_files.h"
#include "platform/shell/shell_notify.h"
#include "platform/text/text.h"
#include "viewer/foundation/hooks.h"
#include "viewer/shellitems/shell_child_entry.h"
#include "viewer/shellitems/shell_paths.h"
#include "viewer/shellitems/tree_worker.h"

namespace shellitems {
namespace {

constexpr std::size_t kChunk = 400;
constexpr int kLoggedSkips = 8;

unsigned ProbeDelayMs() {
  static const unsigned delay = [] {
    const char* text = foundation::HookText(foundation::Hook::ArcprobeDelayMs);
    if (!text) return 0u;
    const std::size_t n = std::strlen(text);
    if (n < 1 || n > 15) return 0u;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    if (end == text) return 0u;
    if (v <= 0) return 0u;
    return v > 5000 ? 5000u : static_cast<unsigned>(v);
  }();
  return delay;
}

bool IsDriveRoot(const std::wstring& path) { return path == L"/"; }

// A probe reads a folder in batches of this size; most probes stop at their first entries.
constexpr std::size_t kProbeBatchBytes = 32 * 1024;

// What the probed folder itself rules out before its scan: "gone" when it is not there,
// "cloud" for a folder on a remote mount, "reparse" for a link or an automount point; null
// when it may be scanned.
const char* SelfVerdict(const std::string& os) {
  DWORD a = 0, tag = 0;
  if (!plat::shellfs::EntryAttributes(os, &a, &tag)) return "gone";
  if (a & (FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_RECALL_ON_OPEN | FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS)) return "cloud";
  if ((a & FILE_ATTRIBUTE_REPARSE_POINT) && (tag & ~0xF000u) != IO_REPARSE_TAG_CLOUD) return "reparse";
  return nullptr;
}

// Whether a file name ends in an archive extension (compared lower-cased).
bool ArchiveName(const char* name) {
  const char* dot = std::strrchr(name, '.');
  if (!dot || !dot[1]) return false;
  std::wstring ext = plat::Utf8ToWide(dot + 1);
  for (wchar_t& c : ext) c = static_cast<wchar_t>(std::towlower(c));
  return vrellarc::IsArchiveExtension(ext);
}

}  // namespace

void RunRoot(BrowserTreeWorker::Shared& shared, TreeJob& job) {
  TreeWorkerResult r;
  r.token = job.token;
  r.kind = TreeJobKind::Root;
  r.done = true;
  PIDLIST_ABSOLUTE desktop = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktop)) || !desktop) {
    Publish(shared, std::move(r));
    return;
  }
  ShellTreeItem node;
  node.pidl = desktop;
  SHFILEINFOW info;
  if (SHGetFileInfoW(reinterpret_cast<const wchar_t*>(desktop), 0, &info, sizeof info,
                     SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_DISPLAYNAME | SHGFI_SMALLICON)) {
    node.name = info.szDisplayName;
    node.iconIndex = info.iIcon;
  }
  node.path = FolderPathOfPidl(desktop, SFGAO_FILESYSTEM);
  node.hasChildren = true;
  r.items.push_back(std::move(node));
  r.ok = true;
  Publish(shared, std::move(r));
}

namespace {

// A child's name as the shell folder's display name gives it (a 260-character buffer).
constexpr std::size_t kNameChars = 259;
// SHGetPathFromIDListEx's buffer of a listed child's path.
constexpr std::size_t kPathChars = 1024;

// Publishes a listing's items in the order given, in results of kChunk items (the first with
// the count filtered out, the last done), all at once when they are made; `fill(k, item)`
// makes the k-th item of that order.
template <class Fill>
void PublishChildren(BrowserTreeWorker::Shared& shared, std::uint64_t token, int filtered, std::size_t count,
                     Fill&& fill) {
  std::vector<TreeWorkerResult> results;
  results.reserve(count / kChunk + 1);
  for (std::size_t start = 0; start == 0 || start < count; start += kChunk) {
    if (start > 0 && Stopped(shared)) return;
    const std::size_t end = std::min(count, start + kChunk);
    TreeWorkerResult& r = results.emplace_back();
    r.token = token;
    r.kind = TreeJobKind::Children;
    r.count = start == 0 ? filtered : 0;
    r.ok = true;
    r.done = end == count;
    r.items.reserve(end - start);
    for (std::size_t k = start; k < end; ++k) fill(k, r.items.emplace_back());
  }
  Publish(shared, std::move(results));
}

void PublishFailedChildren(BrowserTreeWorker::Shared& shared, std::uint64_t token) {
  TreeWorkerResult failed;
  failed.token = token;
  failed.kind = TreeJobKind::Children;
  failed.done = true;
  Publish(shared, std::move(failed));
}

// `attributes` are the child's shell attributes (SFGAO_*).
void LogFilterSkip(const std::wstring& name, SFGAOF attributes) {
  perf::Log("browser", "tree filter-skip name=%s folder=%d stream=%d", plat::WideToUtf8(name).c_str(),
            (attributes & SFGAO_FOLDER) ? 1 : 0, (attributes & SFGAO_STREAM) ? 1 : 0);
}

// A child of a file-system folder kept by its listing: its leaf in the listing's names, its
// sort key in the listing's keys.
struct ListedChild {
  std::size_t nameAt;
  std::uint32_t nameLength;
  std::uint32_t keyLength;
  std::size_t keyAt;
  bool folder;
  bool hidden;
  bool isArchive;
};

// A file-system folder's listing as its walk keeps it: the kept children's leaves and sort
// keys in two shared buffers, and the count of the files filtered out.
struct FolderListing {
  std::string names, keys;
  std::vector<ListedChild> kept;
  int filtered = 0;
};

// A kept child's place in the sorted order: its key's first eight bytes as one number (zeros
// after a shorter key), and its index in the listing.
struct ListedOrder {
  std::uint64_t lead;
  std::uint32_t index;
};

// Walks the folder through the layer, keeping its folders (and its archives when the tree
// shows them); the others are counted, the first few logged. The walk's answer: S_FALSE for
// a folder only the shell folder lists.
HRESULT WalkFolder(BrowserTreeWorker::Shared& shared, TreeJob& job, SHCONTF flags, FolderListing& l) {
  const plat::LogicalKeyMaker keyMaker;
  l.names.reserve(64 * 1024);
  l.keys.reserve(128 * 1024);
  l.kept.reserve(1024);
  std::size_t seen = 0;
  return plat::EnumFileSystemChildren(job.pidl, flags, [&](const plat::ShellFolderEntry& e) {
    if (seen++ % 256 == 0 && Stopped(shared)) return false;
    const std::string_view leaf(e.name);
    bool isArchive = false;
    if (!e.folder) {
      std::wstring name;
      if (shared.includeArchives) {
        name = plat::Utf8ToWide(leaf);
        if (name.size() > kNameChars) name.resize(kNameChars);
        const std::wstring ext = LowerExtension(name);
        isArchive = !ext.empty() && vrellarc::IsArchiveExtension(ext);
      }
      if (!isArchive) {
        if (l.filtered < kLoggedSkips) {
          if (name.empty()) name = plat::Utf8ToWide(leaf);
          if (name.size() > kNameChars) name.resize(kNameChars);
          LogFilterSkip(name, SFGAO_STREAM);
        }
        ++l.filtered;
        return true;
      }
    }
    ListedChild c;
    c.nameAt = l.names.size();
    c.nameLength = static_cast<std::uint32_t>(leaf.size());
    l.names.append(leaf);
    // The whole name's order, then its bytes: CompareIDs of two children of one folder.
    c.keyAt = l.keys.size();
    keyMaker.AppendUtf8(leaf, &l.keys);
    l.keys.append(leaf);
    c.keyLength = static_cast<std::uint32_t>(l.keys.size() - c.keyAt);
    c.folder = e.folder;
    c.hidden = e.hidden;
    c.isArchive = isArchive;
    l.kept.push_back(c);
    return true;
  });
}

// The kept children in their keys' order. The sort compares the keys' first eight bytes as
// one number, and the whole keys only where those are the same.
std::vector<ListedOrder> SortedOrder(const FolderListing& l) {
  std::vector<ListedOrder> order(l.kept.size());
  const char* keyBytes = l.keys.data();
  for (std::size_t i = 0; i < order.size(); ++i) {
    std::uint64_t lead = 0;
    for (std::uint32_t b = 0; b < 8; ++b) {
      const unsigned char byte = b < l.kept[i].keyLength ? static_cast<unsigned char>(keyBytes[l.kept[i].keyAt + b]) : 0;
      lead = lead << 8 | byte;
    }
    order[i] = {lead, static_cast<std::uint32_t>(i)};
  }
  std::sort(order.begin(), order.end(), [&](const ListedOrder& a, const ListedOrder& b) {
    if (a.lead != b.lead) return a.lead < b.lead;
    const ListedChild& x = l.kept[a.index];
    const ListedChild& y = l.kept[b.index];
    return std::string_view(keyBytes + x.keyAt, x.keyLength) < std::string_view(keyBytes + y.keyAt, y.keyLength);
  });
  return order;
}

// Makes the tree items of the kept children in their sorted order, in the published results.
void PublishListing(BrowserTreeWorker::Shared& shared, TreeJob& job, const FolderListing& l,
                    const std::vector<ListedOrder>& order) {
  // A child's path: the folder, one separator, the leaf (as ILCombine joins its list).
  std::wstring folderWide = plat::Utf8ToWide(job.pidl->path);
  if (folderWide.back() != L'/') folderWide.push_back(L'/');
  int folderIcon = 0;
  bool folderIconKnown = false;
  ITEMIDLIST child;  // the child list ILCombine joins, its path buffer reused
  child.form = ITEMIDLIST::Form::ChildName;
  PublishChildren(shared, job.token, l.filtered, order.size(), [&](std::size_t k, ShellTreeItem& item) {
    const ListedChild& c = l.kept[order[k].index];
    const std::string_view leaf(l.names.data() + c.nameAt, c.nameLength);
    child.type = c.folder ? ITEMIDLIST::Type::Folder : ITEMIDLIST::Type::File;
    child.hidden = c.hidden;
    child.path.assign(leaf);
    item.pidl = ILCombine(job.pidl, &child);  // never null: the folder has a path
    std::wstring name = plat::Utf8ToWide(leaf);
    const std::size_t pathLength = folderWide.size() + name.size();
    if (pathLength + 1 <= kPathChars) {
      item.path.reserve(pathLength);
      item.path = folderWide;
      item.path += name;
    } else if (c.folder) {
      item.parsingName = folderWide + name;
    }
    if (name.size() > kNameChars) name.resize(kNameChars);
    item.name = std::move(name);
    if (c.folder) {
      // Every folder of a listing has the folder icon.
      if (!folderIconKnown) {
        folderIcon = SysIconIndexOfPidl(item.pidl);
        folderIconKnown = true;
      }
      item.iconIndex = folderIcon;
    } else {
      item.iconIndex = SysIconIndexOfPidl(item.pidl);
    }
    // Subfolders are not looked for: a folder may have some, and an archive is opened. For a
    // local folder this says nothing, and the explorer's tree lets its probe decide the button.
    item.hasChildren = true;
    item.isArchive = c.isArchive;
  });
}

// The children of a file-system folder by the layer's walk of it: the items, names, paths and
// order of the shell folder's own listing (EnumObjects, GetAttributesOf, the display and path
// names, CompareIDs), without an item ID list, a name buffer or a comparison call per child
// before the sort. The walk keeps each child's leaf and sort key in two shared buffers; the
// items are made once, in their sorted order, in the results. False, with nothing published,
// for a folder only the shell folder lists.
bool RunFileSystemChildren(BrowserTreeWorker::Shared& shared, TreeJob& job, SHCONTF flags) {
  if (job.pidl->path.empty()) return false;
  FolderListing listing;
  const HRESULT hr = WalkFolder(shared, job, flags, listing);
  if (hr == S_FALSE) return false;
  if (FAILED(hr)) {
    PublishFailedChildren(shared, job.token);
    return true;
  }
  if (listing.filtered > 0) perf::Log("browser", "tree filtered=%d kept=%zu", listing.filtered, listing.kept.size());
  PublishListing(shared, job, listing, SortedOrder(listing));
  return true;
}

}  // namespace

void RunChildren(BrowserTreeWorker::Shared& shared, TreeJob& job) {
  if (!job.pidl) {
    PublishFailedChildren(shared, job.token);
    return;
  }
  SHCONTF flags = EnumFlagsFromShellSettings();
  if (shared.includeArchives) flags |= SHCONTF_NONFOLDERS;
  if (RunFileSystemChildren(shared, job, flags)) return;
  // The desktop and the virtual roots: their items come from the shell folder alone.
  IShellFolder* folder = nullptr;
  if (FAILED(SHBindToObject(nullptr, job.pidl, nullptr, &folder)) || !folder) {
    PublishFailedChildren(shared, job.token);
    return;
  }
  IEnumIDList* list = nullptr;
  if (folder->EnumObjects(nullptr, flags, &list) != S_OK || !list) {
    folder->Release();
    PublishFailedChildren(shared, job.token);
    return;
  }
  // A deque: the entries never move while the listing grows.
  std::deque<ShellChildEntry> nodes;
  int filtered = 0;
  for (;;) {
    if (Stopped(shared)) break;
    PITEMID_CHILD child = nullptr;
    ULONG fetched = 0;
    if (list->Next(1, &child, &fetched) != S_OK || fetched != 1 || !child) {
      ILFree(child);
      break;
    }
    ShellChildEntry entry;
    entry.child = child;
    SFGAOF attributes = SFGAO_HASSUBFOLDER | SFGAO_FILESYSTEM | SFGAO_FOLDER | SFGAO_STREAM;
    PCUITEMID_CHILD one[] = {child};
    if (FAILED(folder->GetAttributesOf(1, one, &attributes))) attributes = 0;
    const bool isFolder = (attributes & SFGAO_FOLDER) && !(attributes & SFGAO_STREAM);
    bool isArchive = false;
    if (!isFolder && shared.includeArchives && (attributes & SFGAO_FILESYSTEM)) {
      STRRET name;
      wchar_t buffer[260];
      if (SUCCEEDED(folder->GetDisplayNameOf(child, SHGDN_INFOLDER | SHGDN_FORPARSING, &name)) &&
          SUCCEEDED(StrRetToBufW(&name, child, buffer, 260))) {
        const std::wstring ext = LowerExtension(buffer);
        isArchive = !ext.empty() && vrellarc::IsArchiveExtension(ext);
      }
    }
    if (!isFolder && !isArchive) {
      if (filtered < kLoggedSkips) LogFilterSkip(DisplayNameInFolder(folder, child), attributes);
      ++filtered;
      continue;
    }
    ShellTreeItem& item = entry.item;
    item.name = DisplayNameInFolder(folder, child);
    item.pidl = ILCombine(job.pidl, child);
    if (!item.pidl) continue;
    item.path = FolderPathOfPidl(item.pidl, attributes);
    if (isArchive && item.path.empty()) {
      wchar_t buffer[kPathChars];
      if (SHGetPathFromIDListEx(item.pidl, buffer, kPathChars, 0)) item.path = buffer;
    }
    if (isFolder && item.path.empty()) {
      wchar_t* parsing = nullptr;
      if (SUCCEEDED(SHGetNameFromIDList(item.pidl, SIGDN_DESKTOPABSOLUTEPARSING, &parsing)) && parsing) {
        item.parsingName = parsing;
        CoTaskMemFree(parsing);
      }
    }
    item.iconIndex = SysIconIndexOfPidl(item.pidl);
    // The layer's SFGAO_HASSUBFOLDER of a file-system folder only says it may have subfolders.
    item.hasChildren = isArchive ? true : (attributes & SFGAO_HASSUBFOLDER) != 0;
    item.isArchive = isArchive;
    nodes.push_back(std::move(entry));
  }
  list->Release();
  if (filtered > 0) perf::Log("browser", "tree filtered=%d kept=%zu", filtered, nodes.size());
  // The order is found on the entries' places, so the sort moves no entry.
  std::vector<std::size_t> order(nodes.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const HRESULT hr = folder->CompareIDs(0, nodes[a].child, nodes[b].child);
    return SUCCEEDED(hr) && static_cast<short>(hr & 0xFFFF) < 0;
  });
  folder->Release();
  // The items go from their entries straight into the results, in the sorted order.
  PublishChildren(shared, job.token, filtered, order.size(),
                  [&](std::size_t k, ShellTreeItem& item) { item = std::move(nodes[order[k]].item); });
}

std::vector<PIDLIST_ABSOLUTE> AheadChain(PCIDLIST_ABSOLUTE target, const std::vector<PIDLIST_ABSOLUTE>& bases) {
  std::vector<PIDLIST_ABSOLUTE> chain;
  if (!target) return chain;
  // The bases above the target lie on one line of ancestors: the deepest is below all others.
  PCIDLIST_ABSOLUTE deepest = nullptr;
  for (PCIDLIST_ABSOLUTE b : bases) {
    if (!b || !ILIsParent(b, target, FALSE)) continue;
    if (!deepest || ILIsParent(deepest, b, FALSE)) deepest = b;
  }
  if (!deepest) return chain;
  PIDLIST_ABSOLUTE at = ILClone(target);
  while (at && ILRemoveLastID(at) && ILIsParent(deepest, at, FALSE)) chain.push_back(ILClone(at));
  ILFree(at);
  std::reverse(chain.begin(), chain.end());
  while (chain.size() > static_cast<std::size_t>(kResolveAheadMax)) {
    ILFree(chain.back());
    chain.pop_back();
  }
  chain.erase(std::remove(chain.begin(), chain.end(), nullptr), chain.end());
  return chain;
}

void RunResolvePath(BrowserTreeWorker::Shared& shared, TreeJob& job) {
  TreeWorkerResult r;
  r.token = job.token;
  r.kind = TreeJobKind::ResolvePath;
  r.done = true;
  std::vector<PIDLIST_ABSOLUTE> ahead;
  if (!job.path.empty()) {
    PIDLIST_ABSOLUTE pidl = nullptr;
    if (SUCCEEDED(SHParseDisplayName(job.path.c_str(), nullptr, &pidl, 0, nullptr)) && pidl) {
      r.pidl = pidl;
      r.ok = true;
      ahead = AheadChain(pidl, job.bases);
      for (PIDLIST_ABSOLUTE folder : ahead) {
        ShellTreeItem item;
        item.pidl = ILClone(folder);
        r.items.push_back(std::move(item));
      }
    }
  }
  Publish(shared, std::move(r));
  // The walk needs these listings one level after another; listed here they follow the
  // resolved path without waiting for the owner to ask. A newer path to resolve makes them
  // useless; any other job waiting goes first, the rest queued behind it as listings.
  auto listing = [&](std::size_t k) {
    TreeJob j;
    j.token = job.token + 1 + k;
    j.kind = TreeJobKind::Children;
    j.pidl = ahead[k];
    ahead[k] = nullptr;
    return j;
  };
  for (std::size_t k = 0; k < ahead.size(); ++k) {
    {
      std::lock_guard<std::mutex> lock(shared.mutex);
      if (shared.stop) break;
      const auto& jobs = shared.jobs;
      if (std::any_of(jobs.begin(), jobs.end(), [](const TreeJob& j) { return j.kind == TreeJobKind::ResolvePath; }))
        break;
      if (std::any_of(jobs.begin(), jobs.end(), [](const TreeJob& j) { return j.kind != TreeJobKind::TileProbe; })) {
        for (; k < ahead.size(); ++k) shared.jobs.push_back(listing(k));
        break;
      }
    }
    TreeJob now = listing(k);
    RunChildren(shared, now);
  }
  for (PIDLIST_ABSOLUTE left : ahead) ILFree(left);
}

namespace {

// The test hook's hold before a probe, in steps that notice the worker's stop; true when it
// stopped.
bool StoppedDuringProbeHold(BrowserTreeWorker::Shared& shared) {
  const unsigned delay = ProbeDelayMs();
  for (unsigned waited = 0; waited < delay;) {
    if (Stopped(shared)) return true;
    const unsigned step = std::min(50u, delay - waited);
    std::this_thread::sleep_for(std::chrono::milliseconds(step));
    waited += step;
  }
  return false;
}

// Reads an open folder up to its first entry that makes it expandable: a folder, or an
// archive, skipping hidden ones unless the rule shows them. The verdict: "dir", "arc", "none"
// (read to its end), or "cap", "stop" and "time" for a scan given up; `scanned` counts the
// entries read.
const char* ScanForExpandable(BrowserTreeWorker::Shared& shared, plat::shellfs::FolderReader& reader,
                              const std::string& os, const HiddenRule& rule, std::size_t& scanned) {
  const double opened = perf::NowMs();
  // The folder's ".hidden" names, read only once an entry that would decide needs them.
  bool hiddenRead = false;
  std::vector<std::string> hiddenNames;
  auto hidden = [&](const char* name) {
    if (name[0] == '.') return true;
    if (!hiddenRead) {
      hiddenNames = plat::shellfs::HiddenNames(os, reader.Descriptor());
      hiddenRead = true;
    }
    return std::binary_search(hiddenNames.begin(), hiddenNames.end(), std::string(name));
  };
  // The folder's own "." counts as the first entry scanned, as a listing begins with it.
  scanned = 1;
  plat::shellfs::FolderReader::Entry entry;
  while (reader.Next(&entry)) {
    if (entry.kind == plat::shellfs::FolderReader::Kind::Other) continue;
    ++scanned;
    if (scanned > 20000) return "cap";
    if (scanned % 1024 == 0) {
      if (Stopped(shared)) return "stop";
      if (perf::NowMs() - opened > 100.0) return "time";
    }
    const bool folder = entry.kind == plat::shellfs::FolderReader::Kind::Folder;
    if (!folder && !ArchiveName(entry.name)) continue;
    if (!rule.showHidden && hidden(entry.name)) continue;
    return folder ? "dir" : "arc";
  }
  return "none";
}

}  // namespace

void RunArchiveProbe(BrowserTreeWorker::Shared& shared, TreeJob& job) {
  const double start = perf::NowMs();
  int hit = -1;
  const char* why = "none";
  std::size_t scanned = 0;
  bool decided = StoppedDuringProbeHold(shared);
  if (decided) why = "stop";
  UINT previousMode = 0;
  SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
  const std::wstring& path = job.path;
  std::string os = plat::WideToUtf8(path);
  plat::shellfs::FolderReader reader;
  bool opened = false;
  if (!decided && !path.empty() && !IsDriveRoot(path)) {
    // A folder on a plain local mount that opens without following a link passes the folder
    // check as it stands, so the open that scans it is the check; anything else (a link, a
    // file, a path not there, a remote mount or automount point) gets the check in full.
    opened = os.back() != '/' && plat::shellfs::PlainLocalPath(os, RunMounts(shared)) && reader.OpenUnlinked(os, kProbeBatchBytes);
    if (!opened) {
      why = SelfVerdict(os);
      decided = why != nullptr;
      if (!decided) why = "none";
    }
  }
  if (!decided && path.empty()) {
    why = "open";
    decided = true;
  }
  if (!decided) {
    const HiddenRule rule = RunHiddenRule(shared);
    if (os.size() > 1 && os.back() == '/') os.pop_back();
    if (!opened && !reader.Open(os, kProbeBatchBytes)) {
      why = "open";
    } else {
      why = ScanForExpandable(shared, reader, os, rule, scanned);
      hit = std::strcmp(why, "dir") == 0 || std::strcmp(why, "arc") == 0 ? 1 : 0;
    }
  }
  SetThreadErrorMode(previousMode, nullptr);
  // Only a scan read to its end or to a hit answers; any other verdict leaves the folder unknown.
  if (std::strcmp(why, "none") && std::strcmp(why, "dir") && std::strcmp(why, "arc")) hit = -1;
  perf::Log("explorer", "tree arc-probe scan token=%llu path=%s hit=%d why=%s scanned=%zu ms=%.1f",
            static_cast<unsigned long long>(job.token), plat::WideToUtf8(path).c_str(), hit, why, scanned,
            perf::NowMs() - start);
  TreeWorkerResult r;
  r.token = job.token;
  r.kind = TreeJobKind::ArchiveProbe;
  r.probeHit = hit;
  r.ok = hit >= 0;
  r.done = true;
  Publish(shared, std::move(r));
}

}  // namespace shellitems
