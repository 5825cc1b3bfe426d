#pragma once
// The list of entries the viewer navigates: a folder's images (optionally with its
// subfolders), an archive's image entries, or an explicit list of paths.
//
// Locking: every operation takes `mutex` itself unless its name ends in Locked. Other
// components may hold Mutex() briefly to read the public fields below; they change them
// only through these operations. Out-of-range indices give "", 0, -1, false or an empty
// vector and never fail.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/archive/archive_types.h"
#include "viewer/filelist/raw_policy.h"

namespace vrellarc {
class ArchivePool;
}

namespace filelist {

enum class ExplicitKind : std::int32_t {
  PathList = 0,     // opened together (command line, drop, playlist); not re-sortable
  ShellFolder = 1,  // files of a shell folder (search results); sortable
};

// Why the top folder of the last folder enumeration could not be listed. The values are
// the list's stored kinds and appear as numbers in log lines.
enum class FolderEnumError : std::uint32_t {
  None = 0,
  AccessDenied = 1,
  NotFound = 2,
  Other = 3,
};
// The kind's name in log lines: "none", "access-denied", "not-found", "other".
const char* FolderEnumErrorName(FolderEnumError kind);

enum class Recurse : std::int32_t {
  UseSetting = 0,  // recurse when includeSubfolders is set
  Off = 1,         // the folder alone
  Keep = 2,        // as the previous folder enumeration did
};

class FileList {
 public:
  using GroupMember = filelist::GroupMember;
  using DoneCallback = std::function<void()>;

  FileList();
  ~FileList();
  FileList(const FileList&) = delete;
  FileList& operator=(const FileList&) = delete;

  // Sources and options (UI thread). None of these touches the published entries.
  void SetFolderSource(const std::wstring& path, Recurse recurse);
  void SetFolderSourceWithAnchor(const std::wstring& folder, const std::wstring& anchorPath, Recurse recurse);
  void SetArchiveSource(const std::wstring& archivePath, vrellarc::ArchivePool* pool);
  void SetExplicitSource(std::vector<std::wstring> paths, const std::wstring& source, ExplicitKind kind,
                         const std::vector<std::uint64_t>& sizes);
  void SetSort(int type, bool reverse);
  void SetRawPolicy(int policy);
  void SetIncludeSubfolders(bool on);

  // Threads. onDone runs on the enumeration thread after the run, without the list
  // mutex held, unless the list was cancelled; it may take Mutex() itself.
  void StartEnumeration(DoneCallback onDone);
  void JoinThreads();
  void Clear();

  // Reading (any thread).
  std::mutex& Mutex() { return mutex; }
  std::size_t Count();
  std::wstring PathAt(std::uint64_t index);
  // Whether the entry at `index` has exactly this path; no copy of it is made.
  bool PathAtIs(std::uint64_t index, const std::wstring& path);
  std::uint64_t EntrySize(std::uint64_t index);
  int ArchiveItemIndex(std::uint64_t index);
  std::wstring ArchivePath();
  bool IsArchiveSolid();
  bool CanReadArchiveHeads();
  int AnchorIndex();
  int StartIndexLocked() const;
  std::wstring SourceFolder();
  int IndexOf(const std::wstring& path);
  int IndexOfPathOrMember(const std::wstring& path);
  std::size_t GroupMemberCount(std::uint64_t index);
  std::vector<std::wstring> EntryWithGroupMembers(std::uint64_t index);

  // Changing entries (UI thread); none starts an enumeration.
  bool RemoveAt(std::uint64_t index);
  bool RemoveIndices(const std::vector<int>& indices);
  bool ReplacePath(std::uint64_t index, const std::wstring& newPath);
  std::wstring RotateGroup(std::uint64_t index);

  // Re-sorts the published entries in place (UI thread) and returns the new index of
  // keepPath (0 when absent, -1 for an empty list). Type 4 on an archive listing applies
  // the collected dates taken, or sorts by modified time while there are none.
  int Resort(int type, bool reverse, const std::wstring& keepPath);
  // Starts the archive date-taken collector for a date-taken archive listing whose heads
  // can be read; onDone runs on the collector thread when it found at least one date.
  bool StartArchiveDateTakenCollect(DoneCallback onDone);

  std::uint64_t Generation() const { return generation.load(std::memory_order_acquire); }
  bool IsEnumerating() const { return enumerating.load(std::memory_order_acquire); }
  bool IsCancelled() const { return cancelled.load(std::memory_order_acquire); }

  // The order and RAW policy an enumeration applies, read together under the list's lock.
  struct OrderSettings {
    int sortType = 0;
    bool sortReverse = false;
    int rawPolicy = 0;
  };
  OrderSettings ReadOrderSettings() {
    std::lock_guard<std::mutex> lock(mutex);
    return {sortType, sortReverse, rawPolicy};
  }

  // What a finished enumeration published, read together under the list's lock: the
  // anchor, whether it was found, the kind of listing, the archive status, the top
  // folder's failure and the entry count.
  struct ListFacts {
    int anchor = -1;
    bool anchorFound = false;
    bool archive = false;
    bool explicitList = false;
    vrellarc::ArchiveResult archiveResult = vrellarc::ArchiveResult::Ok;
    FolderEnumError unreadable = FolderEnumError::None;
    std::uint32_t unreadableCode = 0;
    std::size_t count = 0;
  };
  ListFacts ReadListFacts();

  // --- The record. Guarded by `mutex` except the four atomics. ---
  std::mutex mutex;
  std::thread enumThread;
  std::atomic<bool> cancelled{false};
  std::atomic<bool> enumerating{false};
  std::vector<std::wstring> paths;
  std::vector<std::uint64_t> sizes;
  std::vector<std::int32_t> archiveIndices;
  std::vector<std::wstring> archiveFolders;
  std::wstring source;
  std::wstring anchorOverride;
  std::wstring openedFile;
  std::int32_t anchorIndex = -1;
  bool anchorFound = false;
  FolderEnumError enumError = FolderEnumError::None;
  std::uint32_t enumErrorCode = 0;  // errno of that failure
  bool isArchive = false;
  bool archiveSolid = false;
  bool archiveHeadsReadable = false;
  std::wstring archivePath;
  vrellarc::ArchivePool* archivePool = nullptr;  // not owned
  vrellarc::ArchiveResult archiveResult = vrellarc::ArchiveResult::Ok;
  bool isExplicit = false;
  ExplicitKind explicitKind = ExplicitKind::PathList;
  std::vector<std::wstring> explicitPaths;
  std::vector<std::uint64_t> explicitSizes;
  std::uint64_t explicitSequence = 0;
  std::int32_t sortType = 0;
  bool sortReverse = false;
  std::int32_t rawPolicy = 0;
  std::vector<std::vector<GroupMember>> groups;
  bool includeSubfolders = false;
  bool recursive = false;
  Recurse recurse = Recurse::UseSetting;
  std::atomic<std::uint64_t> generation{0};
  std::thread dateThread;
  std::atomic<bool> dateCollecting{false};
  std::uint64_t dateCacheGeneration = 0;
  bool dateCacheComplete = false;
  std::unordered_map<std::uint32_t, std::uint64_t> dateCache;

 private:
  void ResetSourceLocked();
  void JoinDateThread();
  void CollectArchiveDateTaken(std::uint64_t gen, DoneCallback onDone);
};

// Whether two paths name the same entry: exact, with '\\' and '/' taken as one separator.
bool SamePathExactly(const std::wstring& a, const std::wstring& b);

// For each of `paths`, the index of the first equal element of `list`, -1 when absent.
std::vector<int> FindPathIndices(const std::vector<std::wstring>& list, const std::vector<std::wstring>& paths);

// True for a source that names a folder opened as such: it ends in "\." or "/.".
bool IsFolderDotSource(const std::wstring& source);

}  // namespace filelist
