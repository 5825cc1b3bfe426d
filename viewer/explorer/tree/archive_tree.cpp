// The folder tree's view of an archive: folders and nested archives in hierarchical natural
// order, capped, listed from the archive's directory only.
#include "viewer/explorer/tree/archive_tree.h"

#include <algorithm>
#include <set>
#include <unordered_set>
#include <vector>

#include "core/archive/archive.h"
#include "core/base/perf_log.h"
#include "platform/shell/shell.h"
#include "viewer/shellitems/shell_paths.h"

using shellitems::LowerExtension;

namespace explorer {

bool ArchiveTreeEntryLess(const ArchiveTreeEntry& a, const ArchiveTreeEntry& b) {
  const std::wstring_view pa(a.path), pb(b.path);
  std::size_t ia = 0, ib = 0;
  for (;;) {
    // With no separator left, find gives npos and the minimum turns it into the path's length,
    // which marks the last component.
    const std::size_t ea = std::min(pa.find(L'\\', ia), pa.size());
    const std::size_t eb = std::min(pb.find(L'\\', ib), pb.size());
    const bool lastA = ea >= pa.size(), lastB = eb >= pb.size();
    const std::wstring_view ca = pa.substr(ia, ea - ia), cb = pb.substr(ib, eb - ib);
    if (lastA && lastB) {
      if (a.isArchive == b.isArchive) return plat::LogicalCompare(ca, cb) < 0;
      return !a.isArchive;
    }
    const int order = plat::LogicalCompare(ca, cb);
    if (order != 0) {
      // Only an archive's own last component ranks as an archive; a component with more below it
      // is a folder. So "b\c" sorts before the archive "a.zip", although "a.zip" comes first by
      // name.
      const bool arcA = lastA && a.isArchive, arcB = lastB && b.isArchive;
      if (arcA == arcB) return order < 0;
      return !arcA;
    }
    // All components so far are equal, so the path that ends here is the ancestor and goes first.
    if (lastA || lastB) return lastA;
    ia = ea + 1;
    ib = eb + 1;
  }
}

namespace {

std::wstring Leaf(const std::wstring& path) {
  const std::size_t cut = path.rfind(L'\\');
  return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

}  // namespace

ArchiveTreeResult ListArchiveTree(const std::wstring& archivePath, const std::function<bool()>& stopping) {
  ArchiveTreeResult out;
  vrellarc::Archive archive;
  const vrellarc::ArchiveResult res = archive.Open(archivePath, nullptr, false);
  if (res != vrellarc::ArchiveResult::Ok) {
    perf::Log("explorer", "arctree open failed res=%d (%ls)", static_cast<int>(res), archivePath.c_str());
    return out;
  }
  out.ok = true;
  std::unordered_set<std::wstring> folders;
  std::vector<std::wstring> nested;
  const std::size_t count = archive.ItemCount();
  for (std::size_t i = 0; i < count; ++i) {
    // Stopping leaves a partial list with ok still true; the worker thread discards it because it
    // checks its stop flag again before storing.
    if (i % 1024 == 0 && stopping && stopping()) break;
    const std::wstring& p = archive.Item(i).path;
    std::size_t e = p.rfind(L'\\');
    while (e != std::wstring::npos && e > 0) {
      // A folder already in the set had its ancestors added with it, so the walk can end.
      // "a\b\c.txt" adds "a\b" and "a"; a following "a\b\d.txt" stops at once.
      if (!folders.insert(p.substr(0, e)).second) break;
      e = p.rfind(L'\\', e - 1);
    }
    if (p.empty() || p.back() == L'\\') continue;
    const std::wstring leaf = Leaf(p);
    if (!leaf.empty() && vrellarc::IsArchiveExtension(LowerExtension(leaf))) nested.push_back(p);
  }
  out.entries.reserve(folders.size() + nested.size());
  for (const std::wstring& f : folders) out.entries.push_back({f, Leaf(f), false});
  std::set<std::wstring> seen;
  for (std::wstring& n : nested) {
    // A path that also holds items stays a folder, and a repeated archive path is listed once.
    if (folders.count(n) || !seen.insert(n).second) continue;
    // Taken before the path is moved into the entry.
    std::wstring name = Leaf(n);
    out.entries.push_back({std::move(n), std::move(name), true});
  }
  std::sort(out.entries.begin(), out.entries.end(), ArchiveTreeEntryLess);
  if (out.entries.size() > kArchiveTreeEntryCap) {
    perf::Log("explorer", "arctree truncated %zu -> %zu (%ls)", out.entries.size(), kArchiveTreeEntryCap,
              archivePath.c_str());
    // Cutting the tail is enough: the sort puts each folder before its contents, so no kept entry
    // loses its parent.
    out.entries.resize(kArchiveTreeEntryCap);
  }
  return out;
}

}  // namespace explorer
