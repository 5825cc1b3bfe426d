// The batch conversion's queue: adding without duplicates, added order and sorting.
#include "viewer/output/convert_queue.h"

#include <sys/stat.h>

#include <algorithm>
#include <numeric>
#include <unordered_set>

#include "platform/shell/shell.h"
#include "platform/text/text.h"

namespace output::convertdialog {
namespace {

struct FileFacts {
  std::int64_t time = 0;
  std::uint64_t size = 0;
};

FileFacts Facts(const std::wstring& path) {
  FileFacts f;
  struct stat st;
  if (path.find(L"::") == std::wstring::npos && ::stat(plat::PathToOs(path).c_str(), &st) == 0) {
    // Seconds and nanoseconds join into one number, so files written within the same second still
    // sort by time.
    f.time = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    f.size = static_cast<std::uint64_t>(st.st_size);
  }
  return f;
}

}  // namespace

ConvertQueue& BatchQueue() {
  static ConvertQueue queue;
  return queue;
}

// Only the counts are compared: a caller that changes `paths` alone and keeps its length is not
// noticed. New numbers run from 0 in the current order, and nextNumber goes on after them.
void MakeAddedOrderConsistent(ConvertQueue& q) {
  if (q.added.size() == q.paths.size()) return;
  q.added.resize(q.paths.size());
  std::iota(q.added.begin(), q.added.end(), std::uint64_t{0});
  q.nextNumber = q.paths.size();
}

std::size_t AddToQueue(ConvertQueue& q, const std::vector<std::wstring>& paths) {
  if (paths.empty()) return 0;
  // Has to come before the appends, which extend both vectors together and so need them equally
  // long.
  MakeAddedOrderConsistent(q);
  std::unordered_set<std::wstring> queued(q.paths.begin(), q.paths.end());
  std::size_t added = 0;
  for (const std::wstring& path : paths) {
    // The set starts with the queued paths and grows with each new one, so this one test catches
    // both kinds of duplicate.
    if (!queued.insert(path).second) continue;
    q.paths.push_back(path);
    q.added.push_back(q.nextNumber++);
    ++added;
  }
  return added;
}

std::wstring QueueDisplayName(const std::wstring& path) {
  const std::size_t entry = path.find(L"::");
  const std::size_t from = entry == std::wstring::npos ? 0 : entry + 2;
  const std::size_t sep = path.find_last_of(L"\\/");
  // A separator before the "::" belongs to the archive's own path and does not count:
  // "/a/b.zip::c.jpg" gives "c.jpg", as does "/a/b.zip::d/c.jpg".
  return sep == std::wstring::npos || sep < from ? path.substr(from) : path.substr(sep + 1);
}

std::wstring QueueFolderText(const std::wstring& path) {
  // For an entry at the archive's top the "::" stays: "/a/b.zip::c.jpg" gives "/a/b.zip::". A file
  // in the root folder gives empty text.
  std::wstring folder = path.substr(0, path.size() - QueueDisplayName(path).size());
  while (!folder.empty() && (folder.back() == L'/' || folder.back() == L'\\')) folder.pop_back();
  return folder;
}

void SortQueue(ConvertQueue& q, int mode) {
  MakeAddedOrderConsistent(q);
  const std::size_t n = q.paths.size();
  if (n < 2) return;
  // Gathered once before sorting, so the comparison reads no disk and a file changing meanwhile
  // cannot make the order inconsistent.
  std::vector<FileFacts> facts;
  if (mode == kSortDate || mode == kSortSize) {
    facts.reserve(n);
    for (const std::wstring& p : q.paths) facts.push_back(Facts(p));
  }
  std::vector<std::wstring> names;
  if (mode == kSortName) {
    names.reserve(n);
    for (const std::wstring& p : q.paths) names.push_back(QueueDisplayName(p));
  }
  // Indices are sorted instead of the paths, so that the same order can be applied to `paths` and
  // `added` and each number stays with its file.
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    switch (mode) {
      case kSortName: return plat::LogicalCompare(names[a], names[b]) < 0;
      case kSortDate: return facts[a].time < facts[b].time;
      case kSortSize: return facts[a].size < facts[b].size;
      default: return q.added[a] < q.added[b];
    }
  });
  std::vector<std::wstring> paths(n);
  std::vector<std::uint64_t> added(n);
  for (std::size_t i = 0; i < n; ++i) {
    paths[i] = std::move(q.paths[order[i]]);
    added[i] = q.added[order[i]];
  }
  q.paths = std::move(paths);
  q.added = std::move(added);
}

}  // namespace output::convertdialog
