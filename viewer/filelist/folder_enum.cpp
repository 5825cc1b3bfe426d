// The folder enumeration thread: lists a folder (breadth-first through its subfolders
// when recursion is in force), filters, applies the RAW policy, sorts, finds the anchor
// and publishes into the list unless its source changed meanwhile.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "core/base/extensions.h"
#include "viewer/filelist/entry_sizes.h"
#include "viewer/filelist/list_enumerators.h"
#include "viewer/filelist/sort_types.h"
#include "viewer/foundation/hooks.h"

namespace filelist {

using vrellcore::IsImageExtension;
using vrellcore::IsRawExtension;
using vrellcore::LowerExtension;
using vrellcore::kMaxExtensionLength;
namespace {

constexpr unsigned kCancelPollEntries = 1024;
constexpr unsigned long kMaxEnumDelayMs = 5000;

// PELLAVO_ENUM_DELAY_MS, read by each listing: 1..5000, anything else disables it.
unsigned long EnumDelayMs() {
  const char* v = foundation::HookText(foundation::Hook::EnumDelayMs);
  if (!v || !*v || std::strlen(v) >= 16) return 0ul;
  unsigned long n = 0;
  for (const char* p = v; *p; ++p) {
    if (*p < '0' || *p > '9') return 0ul;
    n = n * 10 + static_cast<unsigned long>(*p - '0');
  }
  return (n >= 1 && n <= kMaxEnumDelayMs) ? n : 0ul;
}

// The lower-cased extension of a file name given as bytes, in a fixed buffer. Only
// ASCII extensions can be listed (every table and user list holds [0-9a-z] only).
bool NameExtension(const char* name, size_t len, wchar_t (&buf)[kMaxExtensionLength + 1], size_t& extLen) {
  const char* dot = static_cast<const char*>(memrchr(name, '.', len));
  if (!dot) return false;
  const size_t start = static_cast<size_t>(dot - name) + 1;
  extLen = len - start;
  if (extLen == 0 || extLen > kMaxExtensionLength) return false;
  for (size_t i = 0; i < extLen; ++i) {
    const unsigned char c = static_cast<unsigned char>(name[start + i]);
    if (c >= 0x80 || c == '\\') return false;
    buf[i] = static_cast<wchar_t>((c >= 'A' && c <= 'Z') ? c + 32 : c);
  }
  buf[extLen] = 0;
  return true;
}

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) {
  std::wstring out;
  out.reserve(folder.size() + 1 + name.size());
  out.append(folder);
  if (out.empty() || out.back() != L'/') out.push_back(L'/');
  out.append(name);
  return out;
}

struct ScanResult {
  std::vector<CollectedEntry> entries;
  FolderEnumError errorKind = FolderEnumError::None;
  std::uint32_t errorCode = 0;
};

void ScanFolders(FileList& list, const std::wstring& top, bool recursionOn, const std::wstring& nameDir,
                 const std::wstring& nameLeaf, ScanResult& out) {
  const std::string leafBytes = plat::PathToOs(nameLeaf);
  std::vector<std::wstring> queue{top};
  for (size_t q = 0; q < queue.size() && !list.IsCancelled(); ++q) {
    const std::wstring folder = queue[q];
    const bool leafAllowed = !nameLeaf.empty() && folder == nameDir;
    DIR* dir = ::opendir(plat::PathToOs(folder).c_str());
    if (!dir) {
      if (q == 0) {
        const int err = errno;
        out.errorKind = ClassifyFindError(err);
        out.errorCode = static_cast<std::uint32_t>(err);
        if (out.errorKind != FolderEnumError::None) {
          perf::Log("nav", "folder-enum open-failed kind=%s err=%lu %s", FolderEnumErrorName(out.errorKind),
                    static_cast<unsigned long>(out.errorCode), plat::WideToUtf8(folder).c_str());
        }
      }
      continue;
    }
    const int dfd = ::dirfd(dir);
    // The names first, their sizes after in one pass that may be shared among threads.
    std::string names;
    std::vector<SizeCandidate> candidates;
    unsigned seen = 0;
    while (struct dirent* e = ::readdir(dir)) {
      if (++seen % kCancelPollEntries == 0 && list.IsCancelled()) break;
      const char* name = e->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      const size_t len = std::strlen(name);
      unsigned char type = e->d_type;
      struct stat st;
      bool haveStat = false;
      if (type == DT_UNKNOWN) {
        if (::fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : S_ISREG(st.st_mode) ? DT_REG : DT_FIFO;
        haveStat = type == DT_REG;
      }
      if (type == DT_DIR) {
        if (recursionOn) queue.push_back(JoinPath(folder, plat::PathFromOs(name)));
        continue;
      }
      if (type != DT_REG && type != DT_LNK) continue;  // FIFOs, sockets and devices are no images
      wchar_t ext[kMaxExtensionLength + 1];
      size_t extLen = 0;
      bool take = NameExtension(name, len, ext, extLen) && IsImageExtension(std::wstring_view(ext, extLen));
      if (!take && leafAllowed) take = leafBytes == name;
      if (!take) continue;
      SizeCandidate c;
      c.nameOffset = static_cast<std::uint32_t>(names.size());
      c.nameLength = static_cast<std::uint32_t>(len);
      c.link = type == DT_LNK;
      c.haveSize = haveStat;
      if (haveStat) c.size = static_cast<std::uint64_t>(st.st_size);
      names.append(name, len + 1);
      candidates.push_back(c);
    }
    // A link to a folder is not descended and not listed; a link to a file is listed with
    // its target's size; a dangling link is listed with size 0.
    ReadEntrySizes(list, dfd, names, candidates);
    const std::wstring prefix = JoinPath(folder, std::wstring());
    for (const SizeCandidate& c : candidates) {
      if (!c.keep) continue;
      const std::string_view bytes(names.data() + c.nameOffset, c.nameLength);
      std::wstring path;
      path.reserve(prefix.size() + c.nameLength);
      path.append(prefix);
      // An ASCII name widens byte for byte; any other goes through the path conversion.
      if (std::all_of(bytes.begin(), bytes.end(), [](char b) { return static_cast<unsigned char>(b) < 0x80; })) {
        path.append(bytes.begin(), bytes.end());
      } else {
        path.append(plat::PathFromOs(bytes));
      }
      out.entries.push_back({std::move(path), c.size, -1});
    }
    ::closedir(dir);
  }
}

// One run of the folder enumeration: what it read at its start, what it found, and the
// list it builds for publishing.
struct FolderRun {
  FileList& list;
  const std::wstring& src;
  double startMs = 0;
  bool recursionOn = false;
  int policyAtStart = 0;
  std::wstring anchorOverride, openedFile;
  std::wstring nameDir, nameLeaf;  // the opened file, when the filter does not list its extension
  ScanResult scan;
  bool rawKept = false;            // the opened RAW file was kept against the RAW policy
  std::vector<std::wstring> paths;
  std::vector<std::uint64_t> sizes;
  std::vector<std::vector<GroupMember>> groups;
  int anchor = -1;
  bool anchorFound = false;
  int keptIndex = -1;              // where the opened file kept outside the filter landed
  const char* keptWhy = nullptr;
};

// Under the list's lock: the recursion in force, the RAW policy and the anchor strings.
void ReadRunSettings(FolderRun& run) {
  FileList& list = run.list;
  std::lock_guard<std::mutex> lock(list.mutex);
  switch (list.recurse) {
    case Recurse::Off: run.recursionOn = false; break;
    case Recurse::Keep: run.recursionOn = list.recursive; break;
    default: run.recursionOn = list.includeSubfolders; break;
  }
  run.policyAtStart = list.rawPolicy;
  run.anchorOverride = list.anchorOverride;
  run.openedFile = list.openedFile;
}

// A file opened with an extension the filter does not list stays in its folder's list.
void FindUnlistedOpenedFile(FolderRun& run) {
  const std::wstring& opened = run.openedFile;
  if (opened.empty() || IsImageExtension(LowerExtension(opened))) return;
  const size_t sep = opened.find_last_of(L"\\/");
  if (sep != std::wstring::npos && sep + 1 < opened.size()) {
    run.nameDir = sep == 0 ? L"/" : opened.substr(0, sep);
    run.nameLeaf = opened.substr(sep + 1);
  }
}

// The folder of the source (and its subfolders when recursion is on); a source without a
// separator lists nothing.
void ScanTopFolder(FolderRun& run) {
  const size_t topSep = run.src.find_last_of(L"\\/");
  if (topSep == std::wstring::npos) return;
  const std::wstring top = topSep == 0 ? std::wstring(L"/") : run.src.substr(0, topSep);
  ScanFolders(run.list, top, run.recursionOn, run.nameDir, run.nameLeaf, run.scan);
}

// The RAW policy filters the entries; an opened RAW file it drops is put back.
void FilterRawKeepingOpened(FolderRun& run, int rawPolicy) {
  std::vector<CollectedEntry>& entries = run.scan.entries;
  bool openedRawFound = false;
  CollectedEntry openedRaw;
  if ((rawPolicy == 1 || rawPolicy == 2) && !run.openedFile.empty() && IsRawExtension(LowerExtension(run.openedFile))) {
    for (const CollectedEntry& e : entries) {
      if (e.path == run.openedFile) {
        openedRaw = e;
        openedRawFound = true;
        break;
      }
    }
  }
  ApplyRawFilter(entries, rawPolicy);
  if (openedRawFound) {
    bool present = false;
    for (const CollectedEntry& e : entries) present = present || e.path == openedRaw.path;
    if (!present) entries.push_back(openedRaw);
    run.rawKept = true;
  }
}

// The entries sorted into the run's paths and sizes. Recursive listings read best in
// explorer order; only this run's order changes, the list's own sort type stays what the
// user chose.
void SortEntries(FolderRun& run, int sortType, bool sortReverse) {
  const int effectiveSort = (sortType == static_cast<int>(SortType::Name) && run.recursionOn)
                                ? static_cast<int>(SortType::Explorer)
                                : sortType;
  std::vector<SortItem> items;
  items.reserve(run.scan.entries.size());
  for (CollectedEntry& e : run.scan.entries) {
    SortItem item;
    item.path = std::move(e.path);
    item.size = e.size;
    items.push_back(std::move(item));
  }
  run.scan.entries.clear();
  GatherSortKeys(items, effectiveSort, CancelQuery());
  SortItems(items, effectiveSort, sortReverse);
  run.paths.reserve(items.size());
  run.sizes.reserve(items.size());
  for (SortItem& item : items) {
    run.paths.push_back(std::move(item.path));
    run.sizes.push_back(item.size);
  }
}

// The anchor is the entry equal to the override (or the source), else the entry whose
// companion group holds it; entry 0 of a non-empty list when neither is found.
void FindAnchor(FolderRun& run) {
  const std::wstring& target = run.anchorOverride.empty() ? run.src : run.anchorOverride;
  run.anchor = run.paths.empty() ? -1 : 0;
  run.anchorFound = false;
  for (size_t k = 0; k < run.paths.size(); ++k) {
    if (run.paths[k] == target) {
      run.anchor = static_cast<int>(k);
      run.anchorFound = true;
      return;
    }
  }
  for (size_t k = 0; k < run.groups.size(); ++k) {
    for (const GroupMember& m : run.groups[k]) {
      if (m.path == target) {
        run.anchor = static_cast<int>(k);
        run.anchorFound = true;
        return;
      }
    }
  }
}

// Where the opened file kept outside the filter (by the RAW policy or its extension) landed.
void FindKeptOpenedFile(FolderRun& run) {
  if (!run.rawKept && run.nameLeaf.empty()) return;
  for (size_t k = 0; k < run.paths.size(); ++k) {
    if (run.paths[k] == run.openedFile) {
      run.keptIndex = static_cast<int>(k);
      run.keptWhy = run.rawKept ? "raw" : "ext";
      return;
    }
  }
}

// The list still waits for this run: its source is unchanged and it is a folder listing.
bool SourceUnchangedLocked(const FolderRun& run) {
  return run.list.source == run.src && !run.list.isArchive && !run.list.isExplicit;
}

// PELLAVO_ENUM_DELAY_MS holds the swap back, ending early on cancellation or a new source.
void WaitTestDelay(const FolderRun& run) {
  const unsigned long delayMs = run.anchorOverride.empty() ? EnumDelayMs() : 0;
  if (delayMs == 0) return;
  perf::Log("nav", "test enum delay %lums (before list swap)", delayMs);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
  while (std::chrono::steady_clock::now() < deadline && !run.list.IsCancelled()) {
    {
      std::lock_guard<std::mutex> lock(run.list.mutex);
      if (!SourceUnchangedLocked(run)) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Publishes the run's list when the source is unchanged, and logs the list as it then is.
void PublishAndReport(FolderRun& run) {
  FileList& list = run.list;
  bool published = false;
  size_t count = 0;
  int anchorNow = -1;
  {
    std::lock_guard<std::mutex> lock(list.mutex);
    if (SourceUnchangedLocked(run)) {
      list.paths = std::move(run.paths);
      list.sizes = std::move(run.sizes);
      list.groups = std::move(run.groups);
      list.archiveIndices.clear();
      list.archiveFolders.clear();
      list.anchorIndex = run.anchor;
      list.anchorFound = run.anchorFound;
      list.recursive = run.recursionOn;
      list.enumError = run.scan.errorKind;
      list.enumErrorCode = run.scan.errorCode;
      published = true;
    }
    count = list.paths.size();
    anchorNow = list.anchorIndex;
  }
  perf::Log("nav", "folder-enum done %.2fms files=%zu anchorIdx=%d recursive=%d", perf::NowMs() - run.startMs, count,
            anchorNow, run.recursionOn ? 1 : 0);
  if (published && run.keptIndex >= 0) {
    perf::Log("nav", "folder-enum opened file kept outside filter why=%s idx=%d %s", run.keptWhy, run.keptIndex,
              plat::WideToUtf8(run.openedFile).c_str());
  }
}

// Steps of one run; false when the run was cancelled and must not call onDone.
bool EnumerateFolder(FileList& list, const std::wstring& src) {
  FolderRun run{list, src};
  run.startMs = perf::NowMs();
  ReadRunSettings(run);
  FindUnlistedOpenedFile(run);
  ScanTopFolder(run);
  if (list.IsCancelled()) return false;
  const auto [sortType, sortReverse, rawPolicy] = list.ReadOrderSettings();
  FilterRawKeepingOpened(run, rawPolicy);
  SortEntries(run, sortType, sortReverse);
  if (run.policyAtStart == 3) GroupCompanions(run.paths, run.sizes, nullptr, run.groups);
  FindAnchor(run);
  FindKeptOpenedFile(run);
  WaitTestDelay(run);
  PublishAndReport(run);
  return true;
}

}  // namespace

FolderEnumError ClassifyFindError(int err) {
  switch (err) {
    case 0: return FolderEnumError::None;
    case ENOENT:
    case ENOTDIR:
      return FolderEnumError::NotFound;
    case EACCES:
    case EPERM:
      return FolderEnumError::AccessDenied;
    default:
      return FolderEnumError::Other;
  }
}

void RunFolderEnumeration(FileList& list, std::wstring src, FileList::DoneCallback onDone) {
  bool finish = true;
  try {
    finish = EnumerateFolder(list, src);
  } catch (...) {
    perf::Log("nav", "folder-enum failed (exception)");
  }
  if (finish && onDone && !list.IsCancelled()) {
    try {
      onDone();
    } catch (...) {
      perf::Log("nav", "folder-enum failed (exception)");
    }
  }
  list.enumerating.store(false, std::memory_order_release);
}

}  // namespace filelist
