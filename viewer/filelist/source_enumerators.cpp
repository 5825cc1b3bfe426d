// Enumeration threads of the archive and explicit-list sources.
#include <sys/stat.h>

#include "core/base/archive_path.h"
#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "viewer/filelist/list_enumerators.h"

namespace vrellcore {
namespace {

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
    std::lock_guard<std::mutex> lock(list.mutex);
    paths = list.explicitPaths;
    sizes = list.explicitSizes;
    sequence = list.explicitSequence;
  }
  if (sizes.size() != paths.size()) {
    sizes.clear();
    sizes.reserve(paths.size());
    for (const std::wstring& p : paths) {
      if (list.IsCancelled()) return false;
      // Archive entries get no file-system call; the lexical test is enough here.
      sizes.push_back(archivepath::HasSeparator(p) ? 0 : FileSize(p));
    }
  }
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
    count = list.paths.size();
    anchorNow = list.anchorIndex;
  }
  perf::Log("nav", "explicit-enum done %.2fms files=%zu anchorIdx=%d", perf::NowMs() - startMs, count, anchorNow);
  return true;
}

}  // namespace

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

// Archive listings need the archive pool, which comes with the archive backends. Until
// then every archive source is treated as one the pool cannot open: an empty listing
// with the I/O result, so the old folder's entries never stand for the archive's.
void RunArchiveEnumeration(FileList& list, std::wstring source, FileList::DoneCallback onDone) {
  try {
    const double startMs = perf::NowMs();
    const vrellarc::ArchiveResult result = vrellarc::ArchiveResult::IoError;
    size_t count = 0;
    {
      std::lock_guard<std::mutex> lock(list.mutex);
      if (list.source == source && list.isArchive) {
        list.paths.clear();
        list.sizes.clear();
        list.archiveIndices.clear();
        list.archiveFolders.clear();
        list.groups.clear();
        list.anchorIndex = -1;
        list.archiveSolid = false;
        list.archiveHeadsReadable = false;
        list.archiveResult = result;
        list.recursive = false;
      }
      count = list.paths.size();
    }
    perf::Log("nav", "archive-enum done %.2fms entries=%zu solid=%d rc=%d %s", perf::NowMs() - startMs, count, 0,
              static_cast<int>(result), plat::WideToUtf8(source).c_str());
  } catch (...) {
    perf::Log("nav", "archive-enum failed (exception)");
  }
  Complete(list, onDone);
}

}  // namespace vrellcore
