/*
 * Holds the entry list behind one mutex and starts the thread that fills it. Setting a source only
 * records what to list; StartEnumeration copies it under the lock and picks the worker for that
 * kind, while readers go on answering from the entries published before. Paths, sizes, archive
 * indices and groups are parallel vectors, but the last three may be shorter or empty, so an index
 * is checked against the vector it is used on and a removal is applied to them all. Starting,
 * clearing and removing also advance the generation counter, which tells holders of older indices
 * that the list has moved on.
 */
#include "viewer/filelist/file_list.h"

#include <algorithm>

#include "core/base/fnv1a.h"
#include "core/base/perf_log.h"
#include "viewer/filelist/list_enumerators.h"
#include "viewer/filelist/sort_types.h"

namespace filelist {

const char* FolderEnumErrorName(FolderEnumError kind) {
  switch (kind) {
    case FolderEnumError::None: return "none";
    case FolderEnumError::AccessDenied: return "access-denied";
    case FolderEnumError::NotFound: return "not-found";
    case FolderEnumError::Other: return "other";
  }
  // Reached only by a number cast to the enum that matches none of its kinds.
  return "none";
}

bool IsFolderDotSource(const std::wstring& s) {
  return s.size() >= 2 && s.back() == L'.' && (s[s.size() - 2] == L'\\' || s[s.size() - 2] == L'/');
}

FileList::FileList() = default;

// The worker holds a reference to this list, and destroying a std::thread that is still joinable
// terminates the program, so both threads are joined first.
FileList::~FileList() { JoinThreads(); }

// The caller holds the mutex. The published paths, sizes and groups are left alone, so the old
// list stays usable until a new run replaces it.
void FileList::ResetSourceLocked() {
  anchorIndex = -1;
  anchorFound = false;
  isArchive = false;
  archiveSolid = false;
  isExplicit = false;
  archivePath.clear();
  archivePool = nullptr;
  archiveResult = vrellarc::ArchiveResult::Ok;
  enumError = FolderEnumError::None;
  enumErrorCode = 0;
  explicitPaths.clear();
}

// A path such as "/pics/a.jpg" lists "/pics" and remembers a.jpg as the opened file, which the
// folder run keeps even where its filters would drop it. "/pics/." names the folder itself, so
// there is no opened file.
void FileList::SetFolderSource(const std::wstring& path, Recurse r) {
  std::lock_guard<std::mutex> lock(mutex);
  ResetSourceLocked();
  source = path;
  anchorOverride.clear();
  if (IsFolderDotSource(path)) {
    openedFile.clear();
  } else {
    openedFile = path;
  }
  recurse = r;
}

void FileList::SetFolderSourceWithAnchor(const std::wstring& folder, const std::wstring& anchorPath, Recurse r) {
  std::lock_guard<std::mutex> lock(mutex);
  ResetSourceLocked();
  // The folder run cuts the source at its last separator, so "/pics" has to become "/pics/." for
  // "/pics" itself to be listed rather than its parent.
  source = folder + L"/.";
  anchorOverride = anchorPath;
  recurse = r;
}

void FileList::SetArchiveSource(const std::wstring& path, vrellarc::ArchivePool* pool) {
  std::lock_guard<std::mutex> lock(mutex);
  ResetSourceLocked();
  source = path;
  archivePath = path;
  anchorOverride.clear();
  openedFile.clear();
  recurse = Recurse::UseSetting;
  isArchive = true;
  archivePool = pool;
}

void FileList::SetExplicitSource(std::vector<std::wstring> list, const std::wstring& src, ExplicitKind kind,
                                 const std::vector<std::uint64_t>& knownSizes) {
  std::lock_guard<std::mutex> lock(mutex);
  ResetSourceLocked();
  explicitKind = kind;
  // Sizes are matched to paths by position, so a vector of another length is useless and is
  // dropped whole.
  if (knownSizes.size() == list.size()) {
    explicitSizes = knownSizes;
  } else {
    explicitSizes.clear();
  }
  source = src;
  anchorOverride.clear();
  openedFile.clear();
  recurse = Recurse::UseSetting;
  isExplicit = true;
  explicitPaths = std::move(list);
  ++explicitSequence;
}

void FileList::SetSort(int type, bool reverse) {
  std::lock_guard<std::mutex> lock(mutex);
  sortReverse = reverse;
  sortType = (type >= 0 && type < kSortTypeCount) ? type : 0;
}

void FileList::SetRawPolicy(int policy) {
  std::lock_guard<std::mutex> lock(mutex);
  rawPolicy = (policy >= 0 && policy < kRawPolicyCount) ? policy : 0;
}

void FileList::SetIncludeSubfolders(bool on) {
  std::lock_guard<std::mutex> lock(mutex);
  includeSubfolders = on;
}

void FileList::JoinDateThread() {
  if (dateThread.joinable()) dateThread.join();
}

// Waits for the previous run to end before starting the next, so it must not be called from
// onDone: that runs on the enumeration thread, which cannot join itself. After JoinThreads has set
// the cancelled flag, this returns without starting anything.
void FileList::StartEnumeration(DoneCallback onDone) {
  if (enumThread.joinable()) enumThread.join();
  if (cancelled.load(std::memory_order_acquire)) return;
  // Advanced before the join, so a date collector that is still running can already see the change
  // while this thread waits for it.
  generation.fetch_add(1, std::memory_order_acq_rel);
  JoinDateThread();
  std::wstring copied;
  bool explicitList = false, archiveList = false;
  {
    // Taken only after both joins: the workers lock this mutex themselves, and holding it while
    // waiting for them would deadlock. With the collector gone, nothing can refill the cache after
    // it is cleared.
    std::lock_guard<std::mutex> lock(mutex);
    dateCache.clear();
    dateCacheComplete = false;
    copied = source;
    explicitList = isExplicit;
    archiveList = isArchive;
    enumError = FolderEnumError::None;
    enumErrorCode = 0;
  }
  // Set before the thread exists, because the worker clears the flag when it ends; a short run
  // could otherwise finish first and leave the flag true for good.
  enumerating.store(true, std::memory_order_release);
  auto body = explicitList ? &RunExplicitEnumeration : archiveList ? &RunArchiveEnumeration : &RunFolderEnumeration;
  try {
    enumThread = std::thread(body, std::ref(*this), std::move(copied), std::move(onDone));
  } catch (...) {
    // Without a worker nobody else would clear the flag. The caller gets the exception.
    enumerating.store(false, std::memory_order_release);
    throw;
  }
}

// The flag goes up before the join so that a run polling it stops early and skips its onDone. The
// joinable checks make repeated calls harmless, as when the destructor follows an explicit call.
void FileList::JoinThreads() {
  cancelled.store(true, std::memory_order_release);
  if (enumThread.joinable()) enumThread.join();
  enumerating.store(false, std::memory_order_release);
  generation.fetch_add(1, std::memory_order_acq_rel);
  JoinDateThread();
  dateCollecting.store(false, std::memory_order_release);
}

// Unlike JoinThreads this does not cancel: it waits for a current run to finish, and the list can
// be enumerated again afterwards. Sort order, RAW policy and the subfolder option survive.
void FileList::Clear() {
  if (enumThread.joinable()) enumThread.join();
  generation.fetch_add(1, std::memory_order_acq_rel);
  JoinDateThread();
  std::lock_guard<std::mutex> lock(mutex);
  dateCache.clear();
  dateCacheComplete = false;
  paths.clear();
  sizes.clear();
  archiveIndices.clear();
  archiveFolders.clear();
  groups.clear();
  explicitPaths.clear();
  source.clear();
  anchorOverride.clear();
  openedFile.clear();
  archivePath.clear();
  anchorIndex = -1;
  anchorFound = false;
  isArchive = false;
  archiveSolid = false;
  isExplicit = false;
  recursive = false;
  archivePool = nullptr;
  archiveResult = vrellarc::ArchiveResult::Ok;
  enumError = FolderEnumError::None;
  enumErrorCode = 0;
  recurse = Recurse::UseSetting;
}

std::size_t FileList::Count() {
  std::lock_guard<std::mutex> lock(mutex);
  return paths.size();
}

std::wstring FileList::PathAt(std::uint64_t index) {
  std::lock_guard<std::mutex> lock(mutex);
  return index < paths.size() ? paths[index] : std::wstring();
}

bool FileList::PathAtIs(std::uint64_t index, const std::wstring& path) {
  std::lock_guard<std::mutex> lock(mutex);
  return index < paths.size() && paths[index] == path;
}

std::uint64_t FileList::EntrySize(std::uint64_t index) {
  std::lock_guard<std::mutex> lock(mutex);
  return index < sizes.size() ? sizes[index] : 0;
}

int FileList::ArchiveItemIndex(std::uint64_t index) {
  std::lock_guard<std::mutex> lock(mutex);
  return (isArchive && index < archiveIndices.size()) ? archiveIndices[index] : -1;
}

std::wstring FileList::ArchivePath() {
  std::lock_guard<std::mutex> lock(mutex);
  return isArchive ? archivePath : std::wstring();
}

bool FileList::IsArchiveSolid() {
  std::lock_guard<std::mutex> lock(mutex);
  return isArchive && archiveSolid;
}

bool FileList::CanReadArchiveHeads() {
  std::lock_guard<std::mutex> lock(mutex);
  return isArchive && archiveHeadsReadable;
}

FileList::ListFacts FileList::ReadListFacts() {
  ListFacts l;
  std::lock_guard<std::mutex> lock(mutex);
  l.anchor = anchorIndex;
  l.anchorFound = anchorFound;
  l.archive = isArchive;
  l.explicitList = isExplicit;
  l.archiveResult = archiveResult;
  l.unreadable = enumError;
  l.unreadableCode = enumErrorCode;
  l.count = paths.size();
  return l;
}

int FileList::AnchorIndex() {
  std::lock_guard<std::mutex> lock(mutex);
  return anchorIndex;
}

// The caller holds the mutex. An anchor that was not found is only the fallback entry 0, which is
// a fair start for a folder opened as such but not for a named file: with no match, "/pics/."
// gives 0 and "/pics/gone.jpg" gives -1.
int FileList::StartIndexLocked() const {
  if (anchorIndex < 0 || anchorFound || isArchive || isExplicit) return anchorIndex;
  // Tested before the source, because a source set together with an anchor also ends in "/." and
  // would pass as a plain folder.
  if (!anchorOverride.empty()) return -1;
  if (IsFolderDotSource(source)) return anchorIndex;
  return -1;
}

std::wstring FileList::SourceFolder() {
  std::lock_guard<std::mutex> lock(mutex);
  if (isArchive || isExplicit || source.empty()) return {};
  const size_t sep = source.find_last_of(L"\\/");
  if (sep == std::wstring::npos) return {};
  return source.substr(0, sep);
}

int FileList::IndexOf(const std::wstring& path) {
  std::lock_guard<std::mutex> lock(mutex);
  for (size_t k = 0; k < paths.size(); ++k) {
    if (paths[k] == path) return static_cast<int>(k);
  }
  return -1;
}

int FileList::IndexOfPathOrMember(const std::wstring& path) {
  std::lock_guard<std::mutex> lock(mutex);
  for (size_t k = 0; k < paths.size(); ++k) {
    if (paths[k] == path) return static_cast<int>(k);
  }
  // Members are searched only after every visible entry, so a path that is an entry itself wins
  // over the same path inside an earlier group.
  for (size_t k = 0; k < groups.size() && k < paths.size(); ++k) {
    for (const GroupMember& m : groups[k]) {
      if (m.path == path) return static_cast<int>(k);
    }
  }
  return -1;
}

std::size_t FileList::GroupMemberCount(std::uint64_t index) {
  std::lock_guard<std::mutex> lock(mutex);
  return index < groups.size() ? groups[index].size() : 0;
}

std::vector<std::wstring> FileList::EntryWithGroupMembers(std::uint64_t index) {
  std::lock_guard<std::mutex> lock(mutex);
  std::vector<std::wstring> out;
  if (index >= paths.size()) return out;
  out.push_back(paths[index]);
  if (index < groups.size()) {
    for (const GroupMember& m : groups[index]) out.push_back(m.path);
  }
  return out;
}

bool FileList::RemoveAt(std::uint64_t index) {
  std::lock_guard<std::mutex> lock(mutex);
  if (index >= paths.size()) return false;
  // Comes after the range check, so a refused removal leaves the generation as it was.
  generation.fetch_add(1, std::memory_order_acq_rel);
  paths.erase(paths.begin() + static_cast<std::ptrdiff_t>(index));
  if (index < sizes.size()) sizes.erase(sizes.begin() + static_cast<std::ptrdiff_t>(index));
  if (index < archiveIndices.size()) archiveIndices.erase(archiveIndices.begin() + static_cast<std::ptrdiff_t>(index));
  if (index < groups.size()) groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(index));
  const std::int64_t count = static_cast<std::int64_t>(paths.size());
  // Removing the last of five entries moves an anchor of 4 to 3; removing the only entry gives -1.
  if (anchorIndex >= count) anchorIndex = static_cast<std::int32_t>(count - 1);
  return true;
}

namespace {

// Removes the ascending indices [first, last) from v: each run between two removed indices
// moves down in one piece.
template <typename T>
void DropSorted(std::vector<T>& v, std::vector<int>::const_iterator first, std::vector<int>::const_iterator last) {
  // The indices must be strictly ascending. A vector that ends before the first of them, such as
  // the empty archive indices of a folder listing, is left untouched.
  if (first == last || *first < 0 || static_cast<size_t>(*first) >= v.size()) return;
  // Everything before the first removed index stays where it is.
  auto write = v.begin() + *first;
  // Dropping 1 and 3 from a b c d e: write starts at 1 and read at 2, c moves to 1, read jumps to
  // 4, e moves to 2, and the tail from 3 on is erased, leaving a c e.
  auto read = write + 1;
  for (auto next = first + 1; next != last; ++next) {
    const auto removed = v.begin() + *next;
    if (removed >= v.end()) break;
    write = std::move(read, removed, write);
    read = removed + 1;
  }
  write = std::move(read, v.end(), write);
  v.erase(write, v.end());
}

}  // namespace

bool FileList::RemoveIndices(const std::vector<int>& indices) {
  // Equal neighbours count as not ascending too, so a list with duplicates takes the slower branch
  // below.
  const bool ascending =
      std::adjacent_find(indices.begin(), indices.end(), [](int a, int b) { return a >= b; }) == indices.end();
  // This branch must not hold the mutex, since Count and RemoveAt each lock it.
  if (indices.size() >= 2 && !ascending) {
    const std::int64_t count = static_cast<std::int64_t>(Count());
    std::vector<int> valid;
    for (int i : indices) {
      if (i >= 0 && i < count) valid.push_back(i);
    }
    // Highest first, so that a removal does not shift the indices still to come: {2, 5, 2} becomes
    // 5, 2.
    std::sort(valid.begin(), valid.end(), std::greater<int>());
    valid.erase(std::unique(valid.begin(), valid.end()), valid.end());
    bool removed = false;
    // RemoveAt stands left of the || so that it runs for each index, even after one has succeeded.
    for (int i : valid) removed = RemoveAt(static_cast<std::uint64_t>(i)) || removed;
    perf::Log("nav", "list remove-indices unsorted n=%zu -> one by one removed=%d", indices.size(), removed ? 1 : 0);
    return removed;
  }
  std::lock_guard<std::mutex> lock(mutex);
  const int count = static_cast<int>(paths.size());
  // The two searches trim indices outside the list: {-1, 0, 3, 9} on five entries leaves {0, 3}.
  auto first = std::lower_bound(indices.begin(), indices.end(), 0);
  auto last = std::lower_bound(first, indices.end(), count);
  if (first == last) return false;
  generation.fetch_add(1, std::memory_order_acq_rel);
  DropSorted(paths, first, last);
  DropSorted(sizes, first, last);
  DropSorted(archiveIndices, first, last);
  // Without any grouped entry the group slots are all alike: the removed ones come off the end
  // instead of moving every slot down.
  if (std::all_of(groups.begin(), groups.end(), [](const std::vector<GroupMember>& g) { return g.empty(); })) {
    // Counts only removed indices that have a group slot, so the subtraction cannot go below zero
    // when groups is shorter than paths or empty.
    const auto dropped = std::lower_bound(first, last, static_cast<int>(groups.size())) - first;
    groups.resize(groups.size() - static_cast<std::size_t>(dropped));
  } else {
    DropSorted(groups, first, last);
  }
  const std::int32_t newCount = static_cast<std::int32_t>(paths.size());
  if (anchorIndex >= newCount) anchorIndex = newCount - 1;
  return true;
}

bool FileList::ReplacePath(std::uint64_t index, const std::wstring& newPath) {
  std::lock_guard<std::mutex> lock(mutex);
  if (index >= paths.size()) return false;
  // Compared before the entry is overwritten, so a renamed opened file is still recognised as the
  // opened one by the next folder run.
  if (!openedFile.empty() && openedFile == paths[index]) openedFile = newPath;
  paths[index] = newPath;
  return true;
}

// The first member becomes the entry and the old entry joins the end of the group, so repeated
// calls cycle through all of them: A with [B, C] becomes B with [C, A], then C with [A, B], then A
// again. Size and archive index travel with the path. An entry without members gives an empty
// string.
std::wstring FileList::RotateGroup(std::uint64_t index) {
  std::lock_guard<std::mutex> lock(mutex);
  if (index >= paths.size() || index >= groups.size() || groups[index].empty()) return {};
  std::vector<GroupMember>& group = groups[index];
  GroupMember taken = std::move(group.front());
  group.erase(group.begin());
  GroupMember current;
  current.path = paths[index];
  current.size = index < sizes.size() ? sizes[index] : 0;
  current.archiveIndex = index < archiveIndices.size() ? archiveIndices[index] : -1;
  group.push_back(std::move(current));
  paths[index] = taken.path;
  if (index < sizes.size()) sizes[index] = taken.size;
  if (index < archiveIndices.size()) archiveIndices[index] = taken.archiveIndex;
  return taken.path;
}

std::vector<int> FindPathIndices(const std::vector<std::wstring>& list, const std::vector<std::wstring>& wanted) {
  // Paths are matched exactly (case-sensitive file systems); FNV-1a over the code
  // points narrows each element of `list` to the few candidates with its hash.
  auto hash = [](const std::wstring& s) { return vrellcore::Fnv1a64(std::wstring_view(s)); };
  std::vector<int> out(wanted.size(), -1);
  if (wanted.empty()) return out;
  // Only the wanted paths are hashed into a sorted table, each with its position; the list is then
  // walked once against it.
  std::vector<std::pair<std::uint64_t, size_t>> keyed;
  keyed.reserve(wanted.size());
  for (size_t p = 0; p < wanted.size(); ++p) keyed.emplace_back(hash(wanted[p]), p);
  std::sort(keyed.begin(), keyed.end());
  size_t unassigned = wanted.size();
  for (size_t k = 0; k < list.size() && unassigned > 0; ++k) {
    const std::uint64_t h = hash(list[k]);
    // Position 0 is the smallest possible second value, so the search lands on the first pair with
    // this hash.
    auto it = std::lower_bound(keyed.begin(), keyed.end(), std::make_pair(h, size_t(0)));
    for (; it != keyed.end() && it->first == h; ++it) {
      // The full comparison rules out hash collisions, and the test for a negative slot keeps the
      // first match. Duplicates in wanted each get an answer: list {a, b, a} with wanted {a, x, a}
      // gives {0, -1, 0}.
      if (out[it->second] < 0 && wanted[it->second] == list[k]) {
        out[it->second] = static_cast<int>(k);
        --unassigned;
      }
    }
  }
  return out;
}

}  // namespace filelist
