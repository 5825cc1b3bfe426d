/*
 * Translates between the pane's row numbers and indices in the viewer's file list. Rebuild walks
 * the list once and keeps the matching entries in rows; after that RowToIndex and IndexToRow look
 * through that vector, or pass numbers straight through when nothing narrows the list. The stored
 * indices go stale when the list, the archive folder or the search text changes, so Rebuild has to
 * run again then.
 */
#include "viewer/explorer/pane/list_model.h"

#include <algorithm>

#include "platform/shell/path_match.h"
#include "platform/text/case_map.h"
#include "viewer/filelist/file_list.h"

namespace explorer {

namespace {

// The name a search looks at: the text after the path's last '\' or '/'.
std::wstring_view NameOf(std::wstring_view path) {
  const size_t cut = path.find_last_of(L"\\/");
  return cut == std::wstring_view::npos ? path : path.substr(cut + 1);
}

bool NameMatches(std::wstring_view name, const std::wstring& filter, bool pattern) {
  if (pattern) return PathMatchSpecW(std::wstring(name).c_str(), filter.c_str()) != FALSE;
  if (name.size() < filter.size()) return false;
  return plat::SimpleLower(name).find(filter) != std::wstring::npos;
}

}  // namespace

int ListModel::RowCount() const {
  if (suppressed) return 0;
  if (filtered) return static_cast<int>(rows.size());
  return list ? static_cast<int>(std::min<size_t>(list->Count(), INT32_MAX)) : 0;
}

int ListModel::RowToIndex(int row) const {
  if (row < 0 || row >= RowCount()) return -1;
  return filtered ? rows[static_cast<size_t>(row)] : row;
}

int ListModel::IndexToRow(int index) const {
  if (index < 0) return -1;
  if (filtered) {
    // Rebuild appends indices in rising order, which this binary search needs. With rows {2, 5,
    // 9}, index 5 gives row 1, while 6 lands on 9 and gives -1.
    const auto at = std::lower_bound(rows.begin(), rows.end(), index);
    return at != rows.end() && *at == index ? static_cast<int>(at - rows.begin()) : -1;
  }
  if (suppressed || !list) return -1;
  return static_cast<size_t>(index) < list->Count() ? index : -1;
}

void ListModel::Rebuild() {
  rows.clear();
  nested.clear();
  filtered = false;
  const bool archive = list && !archivePath.empty();
  const bool filter = list && !filterText.empty();
  if (!archive && !filter) return;
  std::wstring prefix;
  if (archive) prefix = archivePath + L"::" + (innerPath.empty() ? std::wstring() : innerPath + L"\\");
  const size_t count = std::min<size_t>(list->Count(), INT32_MAX);
  rows.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const std::wstring path = list->PathAt(i);
    if (archive) {
      if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) continue;
      // The folder tiles come from these alone, so the list is walked once.
      if (path.find(L'\\', prefix.size()) != std::wstring::npos) {
        // Taken before the search test, so a search text does not remove entries below subfolders.
        nested.push_back(static_cast<int32_t>(i));
        continue;
      }
    }
    if (filter && !NameMatches(NameOf(path), filterText, filterIsPattern)) continue;
    rows.push_back(static_cast<int32_t>(i));
  }
  // Set even when nothing matched, so an empty result shows no rows instead of the whole list.
  filtered = true;
}

}  // namespace explorer
