// Enumeration threads of the archive and explicit-list sources.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <unordered_set>
#include <unordered_map>

#include "core/archive/archive.h"
#include "core/archive/archive_pool.h"
#include "core/base/archive_path.h"
#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "core/base/extensions.h"
#include "viewer/filelist/list_enumerators.h"
#include "viewer/filelist/raw_policy.h"
#include "viewer/filelist/sort_types.h"

namespace filelist {

using vrellcore::IsImageExtension;
using vrellcore::LowerExtension;
namespace {

// The callback runs while enumerating is still true, and the flag is cleared even if the callback
// throws. A cancelled list gets no callback, but its flag is cleared all the same.
void Complete(FileList& list, const FileList::DoneCallback& onDone) {
  if (onDone && !list.IsCancelled()) {
    try {
      onDone();
    } catch (...) {
      perf::Log("nav", "list completion callback failed (exception)");
    }
  }
  list.enumerating.store(false, std::memory_order_release);
}

// Follows symbolic links. A failed stat gives 0, which looks the same as an empty file.
std::uint64_t FileSize(const std::wstring& path) {
  struct stat st;
  if (::stat(plat::PathToOs(path).c_str(), &st) != 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

// Steps of one explicit run; false when cancelled (no callback then).
bool EnumerateExplicit(FileList& list, const std::wstring& src) {
  const double startMs = perf::NowMs();
  std::vector<std::wstring> paths;
  std::vector<std::uint64_t> sizes;
  std::uint64_t sequence = 0;
  {
    // The lists are copied so that the slow work below runs without the lock. The sequence number
    // tells later whether the explicit list was replaced meanwhile.
    std::lock_guard<std::mutex> lock(list.mutex);
    paths = list.explicitPaths;
    sizes = list.explicitSizes;
    sequence = list.explicitSequence;
  }
  // Supplied sizes are used only if there is one for each path. With 3 paths and 2 sizes, the
  // sizes are discarded and all 3 are looked up.
  if (sizes.size() != paths.size()) {
    sizes.clear();
    sizes.reserve(paths.size());
    for (const std::wstring& p : paths) {
      if (list.IsCancelled()) return false;
      // Archive entries get no file-system call; the lexical test is enough here.
      sizes.push_back(archivepath::HasSeparator(p) ? 0 : FileSize(p));
    }
  }
  // A source that is not in the list anchors at the first path with found left false; an empty
  // list anchors at -1. The match is exact and takes the first occurrence.
  int anchor = paths.empty() ? -1 : 0;
  bool found = false;
  for (size_t k = 0; k < paths.size(); ++k) {
    if (paths[k] == src) {
      anchor = static_cast<int>(k);
      found = true;
      break;
    }
  }
  size_t count = 0;
  int anchorNow = -1;
  {
    std::lock_guard<std::mutex> lock(list.mutex);
    // If another explicit list was set since the copy, or the list is no longer explicit, this
    // result is dropped. Otherwise the archive data and groups are cleared with it, since they
    // would describe the previous paths.
    if (list.isExplicit && list.explicitSequence == sequence) {
      list.paths = std::move(paths);
      list.sizes = std::move(sizes);
      list.archiveIndices.clear();
      list.archiveFolders.clear();
      list.groups.clear();
      list.anchorIndex = anchor;
      list.anchorFound = found;
      list.recursive = false;
    }
    // Read from the list and not from the local vectors, which may have been moved away; after a
    // dropped result the log shows what the list holds instead.
    count = list.paths.size();
    anchorNow = list.anchorIndex;
  }
  perf::Log("nav", "explicit-enum done %.2fms files=%zu anchorIdx=%d", perf::NowMs() - startMs, count, anchorNow);
  return true;
}

}  // namespace

// An exception leaves finish true, so the callback still runs and the list does not appear to be
// enumerating for ever. Only a cancelled run skips Complete, and it clears the flag itself.
void RunExplicitEnumeration(FileList& list, std::wstring source, FileList::DoneCallback onDone) {
  bool finish = true;
  try {
    finish = EnumerateExplicit(list, source);
  } catch (...) {
    perf::Log("nav", "explicit-enum failed (exception)");
  }
  if (finish) {
    Complete(list, onDone);
  } else {
    list.enumerating.store(false, std::memory_order_release);
  }
}

namespace {

// Adapter for the archive library's callback; user must be the FileList that was passed along with
// it.
bool ListCancelled(void* user) { return static_cast<FileList*>(user)->IsCancelled(); }

// One run of the archive enumeration: what the archive listed, and the list it builds for
// publishing.
struct ArchiveRun {
  // The list and the source are references, so a run must not outlive the call that owns them.
  FileList& list;
  const std::wstring& src;
  double startMs = 0;
  // Stays at IoError when there is no pool to ask, and is then published with an empty list.
  vrellarc::ArchiveResult openResult = vrellarc::ArchiveResult::IoError;
  bool solid = false;
  bool headsReadable = false;
  std::vector<CollectedEntry> entries;
  std::vector<std::uint64_t> modified;  // parallel to entries until the RAW filter
  std::vector<std::wstring> folders;
  std::vector<std::wstring> paths;
  std::vector<std::uint64_t> sizes;
  std::vector<std::int32_t> indices;
  std::vector<std::vector<GroupMember>> groups;
};

// The archive's image entries and every folder named in its entry paths, taken from the
// pool; false when the list was cancelled while listing.
bool ListArchiveEntries(ArchiveRun& run) {
  FileList& list = run.list;
  vrellarc::ArchivePool* pool = nullptr;
  {
    // The lock covers only the reading of the pointer; acquiring and listing the archive happen
    // outside it.
    std::lock_guard<std::mutex> lock(list.mutex);
    pool = list.archivePool;
  }
  // Returning true lets the run go on to publish an empty list. A cancel noticed here also takes
  // that way, and Complete then withholds the callback.
  if (!pool || list.IsCancelled()) return true;
  const vrellarc::CancelCallback cancel{&ListCancelled, &list};
  // The archive pointer comes from the lease, so the lease is held until the end of this function
  // and the pointer is not kept in the run.
  vrellarc::ArchivePool::Lease lease = pool->Acquire(run.src, &run.openResult, &cancel);
  vrellarc::Archive* archive = lease.Get();
  if (!archive) return true;
  run.openResult = vrellarc::ArchiveResult::Ok;
  run.solid = archive->IsSolid();
  const size_t count = archive->ItemCount();
  run.entries.reserve(count);
  for (size_t h = 0; h < count; ++h) {
    if (h % 1024 == 0 && list.IsCancelled()) return false;
    const vrellarc::ArchiveItem& item = archive->Item(h);
    // For "a\b\c.jpg" this adds "a" and "a\b". Starting at 1 keeps a leading backslash from adding
    // an empty name. It comes before the image test, so folders without images are listed too;
    // repeated names are removed in EnumerateArchive.
    for (size_t k = 1; k < item.path.size(); ++k) {
      if (item.path[k] == L'\\') run.folders.push_back(item.path.substr(0, k));
    }
    if (!IsImageExtension(LowerExtension(item.path))) continue;
    CollectedEntry e;
    e.path = archivepath::JoinEntryPath(run.src, item.path);
    e.size = item.size;
    e.archiveIndex = static_cast<std::int32_t>(item.index);
    run.entries.push_back(std::move(e));
    run.modified.push_back(item.modified);
  }
  if (!run.entries.empty()) {
    vrellarc::Buffer head;
    // One probe stands for the whole archive: the first image entry in archive order is asked for
    // its first 4096 bytes. It must run before the filter, which may remove that entry.
    run.headsReadable = archive->ReadItemHead(static_cast<std::uint32_t>(run.entries.front().archiveIndex), 4096,
                                              head) == vrellarc::ArchiveResult::Ok;
  }
  return true;
}

// The RAW policy filters the entries; the times travel with them by archive index into the
// sort items.
std::vector<SortItem> FilterIntoSortItems(ArchiveRun& run, int rawPolicy) {
  // Needed because the filter can remove entries. If the second of three goes, position 1 in
  // entries would pair with the removed entry's time, while the archive index still finds the
  // right one.
  std::unordered_map<std::int32_t, std::uint64_t> timeByIndex;
  timeByIndex.reserve(run.entries.size());
  for (size_t k = 0; k < run.entries.size(); ++k) timeByIndex.emplace(run.entries[k].archiveIndex, run.modified[k]);
  run.modified.clear();
  ApplyRawFilter(run.entries, rawPolicy);
  std::vector<SortItem> items;
  items.reserve(run.entries.size());
  for (CollectedEntry& e : run.entries) {
    SortItem it;
    it.path = std::move(e.path);
    it.size = e.size;
    it.archiveIndex = e.archiveIndex;
    const auto t = timeByIndex.find(e.archiveIndex);
    // A time of 0 means the archive gave none, so hasTimes stays false. The creation time is
    // simply the same value.
    it.modified = it.created = t == timeByIndex.end() ? 0 : t->second;
    it.hasTimes = it.modified != 0;
    items.push_back(std::move(it));
  }
  run.entries.clear();
  return items;
}

// Sorted by name first, then by the list's order; for an archive the name order is explorer
// order and the date taken is the modification time.
void SortArchiveItems(ArchiveRun& run, std::vector<SortItem>& items, int sortType, bool sortReverse) {
  SortItems(items, static_cast<int>(SortType::Name), false);
  // Changing date taken to modified also keeps GatherSortKeys from starting the date-taken pass.
  int effective = sortType;
  if (effective == static_cast<int>(SortType::Name)) effective = static_cast<int>(SortType::Explorer);
  if (effective == static_cast<int>(SortType::DateTaken)) effective = static_cast<int>(SortType::Modified);
  // GatherSortKeys leaves the times of archive entries as they are, so the values from the listing
  // are what gets sorted. The empty query means this step cannot be cancelled.
  GatherSortKeys(items, effective, CancelQuery());
  SortItems(items, effective, sortReverse);
  run.paths.reserve(items.size());
  run.sizes.reserve(items.size());
  run.indices.reserve(items.size());
  // The three vectors are filled in step, so position k describes the same entry in each of them.
  for (SortItem& it : items) {
    run.paths.push_back(std::move(it.path));
    run.sizes.push_back(it.size);
    run.indices.push_back(it.archiveIndex);
  }
}

// Publishes the run's list when the list still shows this archive, and logs the list as it
// then is.
void PublishArchiveRun(ArchiveRun& run) {
  FileList& list = run.list;
  size_t count = 0;
  {
    std::lock_guard<std::mutex> lock(list.mutex);
    // The list may have moved on to another source during the listing; the result is then
    // discarded.
    if (list.source == run.src && list.isArchive) {
      // Must come before the paths are moved, as run.paths cannot be relied on for its emptiness
      // afterwards.
      list.anchorIndex = run.paths.empty() ? -1 : 0;
      list.paths = std::move(run.paths);
      list.sizes = std::move(run.sizes);
      list.archiveIndices = std::move(run.indices);
      list.archiveFolders = std::move(run.folders);
      list.groups = std::move(run.groups);
      list.archiveSolid = run.solid;
      list.archiveHeadsReadable = run.headsReadable;
      list.archiveResult = run.openResult;
      list.recursive = false;
    }
    count = list.paths.size();
  }
  perf::Log("nav", "archive-enum done %.2fms entries=%zu solid=%d rc=%d %s", perf::NowMs() - run.startMs, count,
            run.solid ? 1 : 0, static_cast<int>(run.openResult), plat::WideToUtf8(run.src).c_str());
}

// Steps of one archive run; false when cancelled while listing (no callback then).
bool EnumerateArchive(FileList& list, const std::wstring& src) {
  ArchiveRun run{list, src};
  run.startMs = perf::NowMs();
  if (!ListArchiveEntries(run)) return false;
  // Read after the listing, so a change of order or policy made during a long listing still takes
  // effect.
  const auto [sortType, sortReverse, rawPolicy] = list.ReadOrderSettings();
  std::vector<SortItem> items = FilterIntoSortItems(run, rawPolicy);
  SortArchiveItems(run, items, sortType, sortReverse);
  items.clear();
  // The policy may have changed while the listing was sorted: grouping follows the current one.
  if (list.ReadOrderSettings().rawPolicy == 3) GroupCompanions(run.paths, run.sizes, &run.indices, run.groups);
  // Sorting comes first because unique removes only neighbouring duplicates: "a", "a\b", "a"
  // becomes "a", "a\b".
  std::sort(run.folders.begin(), run.folders.end());
  run.folders.erase(std::unique(run.folders.begin(), run.folders.end()), run.folders.end());
  PublishArchiveRun(run);
  return true;
}

}  // namespace

// If the run throws before publishing, the list keeps its earlier contents, yet the callback still
// runs unless the list was cancelled.
void RunArchiveEnumeration(FileList& list, std::wstring source, FileList::DoneCallback onDone) {
  bool finish = true;
  try {
    finish = EnumerateArchive(list, source);
  } catch (...) {
    perf::Log("nav", "archive-enum failed (exception)");
  }
  if (finish) {
    Complete(list, onDone);
  } else {
    list.enumerating.store(false, std::memory_order_release);
  }
}

namespace {

// Breadth-first from `top`; subfolders only when `recurse`, never through symbolic links.
void ScanImagesUnder(const std::wstring& top, bool recurse, std::vector<SortItem>& out) {
  // Taking folders from the front and adding subfolders at the back gives the breadth-first order.
  // The rule about links applies to what is found inside: a top folder that is itself a link is
  // opened.
  std::deque<std::wstring> pending{top};
  while (!pending.empty()) {
    const std::wstring folder = std::move(pending.front());
    pending.pop_front();
    DIR* dir = ::opendir(plat::PathToOs(folder).c_str());
    // A folder that cannot be opened is passed over, and the scan continues with the others.
    if (!dir) continue;
    // Avoids a doubled slash: "/" stays "/", while "/pics" becomes "/pics/".
    const std::wstring prefix = folder.empty() || folder.back() == L'/' ? folder : folder + L"/";
    while (dirent* d = ::readdir(dir)) {
      if (!std::strcmp(d->d_name, ".") || !std::strcmp(d->d_name, "..")) continue;
      const std::wstring path = prefix + plat::PathFromOs(d->d_name);
      struct stat st;
      // lstat reports the link itself, which is how links are told apart. For a link to a file,
      // the stat below then overwrites st, so the size is the target's while the path stays the
      // link's own.
      if (::lstat(plat::PathToOs(path).c_str(), &st) != 0) continue;
      if (S_ISLNK(st.st_mode)) {
        // A link to a file counts as the file; a link to a folder is not followed.
        if (::stat(plat::PathToOs(path).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
      }
      if (S_ISDIR(st.st_mode)) {
        if (recurse) pending.push_back(path);
        continue;
      }
      if (!S_ISREG(st.st_mode) || !IsImageExtension(LowerExtension(path))) continue;
      SortItem item;
      item.path = path;
      item.size = static_cast<std::uint64_t>(st.st_size);
      out.push_back(std::move(item));
    }
    ::closedir(dir);
  }
}

}  // namespace

// Expands folders and archives into their images, removes repeated paths, sorts, and returns the
// paths alone. Arguments that do not exist or are neither folder, archive nor image are dropped
// without an error.
std::vector<std::wstring> ExpandOpenArguments(const std::vector<std::wstring>& args, bool recurse, int sortType,
                                              bool reverse) {
  const double startMs = perf::NowMs();
  std::vector<SortItem> items;
  size_t skipped = 0;
  for (const std::wstring& arg : args) {
    struct stat st;
    if (::stat(plat::PathToOs(arg).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      ScanImagesUnder(arg, recurse, items);
      continue;
    }
    const std::wstring ext = LowerExtension(arg);
    if (vrellarc::IsArchiveExtension(ext)) {
      vrellarc::Archive archive;
      const vrellarc::ArchiveResult rc = archive.Open(arg, nullptr, false);
      // An archive that does not open is counted and logged, and the other arguments are still
      // expanded.
      if (rc != vrellarc::ArchiveResult::Ok) {
        perf::Log("nav", "multi-expand archive skip rc=%d %s", static_cast<int>(rc), plat::WideToUtf8(arg).c_str());
        ++skipped;
        continue;
      }
      for (size_t h = 0; h < archive.ItemCount(); ++h) {
        const vrellarc::ArchiveItem& it = archive.Item(h);
        if (!IsImageExtension(LowerExtension(it.path))) continue;
        SortItem item;
        item.path = archivepath::JoinEntryPath(arg, it.path);
        item.size = it.size;
        item.archiveIndex = static_cast<std::int32_t>(it.index);
        item.modified = item.created = it.modified;
        item.hasTimes = it.modified != 0;
        items.push_back(std::move(item));
      }
      continue;
    }
    if (!IsImageExtension(ext)) continue;
    SortItem item;
    item.path = arg;
    // Something that is neither a folder nor a regular file, such as a device, has no meaningful
    // length and gets 0.
    item.size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
    items.push_back(std::move(item));
  }

  // Paths are compared exactly: two spellings are two files on a case-sensitive system.
  std::unordered_set<std::wstring> seen;
  seen.reserve(items.size());
  // A path arrives twice when, for example, a folder and a file inside it are both given; insert
  // reports false the second time and the repeat is removed.
  items.erase(std::remove_if(items.begin(), items.end(), [&](const SortItem& it) { return !seen.insert(it.path).second; }),
              items.end());

  SortItems(items, static_cast<int>(SortType::Name), false);
  const int effective = sortType == static_cast<int>(SortType::Name) ? static_cast<int>(SortType::Explorer) : sortType;
  if (effective == static_cast<int>(SortType::Explorer)) {
    // An archive sorts like a folder of its name: its "::" becomes a folder separator.
    std::vector<SortItem> copies = items;
    // "/p/a.zip::x.jpg" is sorted as "/p/a.zip/x.jpg". Only the copies are altered, so the
    // returned paths keep their "::".
    for (size_t k = 0; k < copies.size(); ++k) {
      const size_t sep = copies[k].path.find(L"::");
      if (sep != std::wstring::npos) copies[k].path.replace(sep, 2, L"/");
      copies[k].archiveIndex = static_cast<std::int32_t>(k);  // carries the position through the sort
    }
    SortItems(copies, effective, reverse);
    std::vector<SortItem> ordered;
    ordered.reserve(items.size());
    // Each position occurs once among the copies, so each item is moved exactly once and keeps its
    // own archive index.
    for (const SortItem& c : copies) ordered.push_back(std::move(items[static_cast<size_t>(c.archiveIndex)]));
    items = std::move(ordered);
  } else {
    // Unlike the archive listing, date taken is not replaced here: plain files have their dates
    // read, while archive entries fall back to their listed times.
    GatherSortKeys(items, effective, CancelQuery());
    SortItems(items, effective, reverse);
  }
  std::vector<std::wstring> result;
  result.reserve(items.size());
  for (SortItem& it : items) result.push_back(std::move(it.path));
  perf::Log("nav", "multi-expand args=%zu files=%zu arcskip=%zu sort=%d rev=%d %.1fms head=%s", args.size(),
            result.size(), skipped, sortType, reverse ? 1 : 0, perf::NowMs() - startMs,
            result.empty() ? "-" : plat::WideToUtf8(result.front()).c_str());
  return result;
}

// Sorts in place by moving the paths into sort items and back. Only path and size are written back
// to an entry. A cancel merely cuts short the reading of dates; the list is still sorted with the
// keys gathered so far.
void SortShellList(std::vector<ShellListEntry>& entries, int sortType, bool reverse, const CancelQuery& cancel) {
  if (entries.size() < 2) return;
  const double startMs = perf::NowMs();
  std::vector<SortItem> items;
  items.reserve(entries.size());
  for (ShellListEntry& e : entries) {
    SortItem it;
    it.path = std::move(e.path);
    it.size = e.size;
    items.push_back(std::move(it));
  }
  GatherSortKeys(items, sortType, cancel);
  SortItems(items, sortType, reverse);
  for (size_t k = 0; k < items.size(); ++k) {
    entries[k].path = std::move(items[k].path);
    entries[k].size = items[k].size;
  }
  perf::Log("nav", "shell-list sort n=%zu sort=%d rev=%d %.1fms", entries.size(), sortType, reverse ? 1 : 0,
            perf::NowMs() - startMs);
}

}  // namespace filelist
