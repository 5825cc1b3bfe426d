// The file-selection dialog's rows, ticks and count.
#include "viewer/output/file_selection.h"

#include <sys/stat.h>

#include <unordered_set>

#include "platform/text/text.h"
#include "viewer/foundation/lang.h"
#include "viewer/output/convert_estimate.h"

namespace output {

using foundation::Lang;

}  // namespace output

namespace output::filesel {

// Rows come out in the order of `offered`, one for each path even when a path repeats; TickedPaths
// and the dialog's OK depend on that to get from a row back to its path. The set makes each tick a
// single lookup instead of a search through the queue.
std::vector<Row> BuildRows(const std::vector<std::wstring>& offered, const std::vector<std::wstring>& current) {
  const std::unordered_set<std::wstring> queued(current.begin(), current.end());
  std::vector<Row> rows;
  rows.reserve(offered.size());
  for (const std::wstring& path : offered) {
    Row row;
    // "::" divides an archive from the entry inside it. "/pics/a.zip::sub/b.png" gives the name
    // "b.png" and the folder "/pics/a.zip"; "sub" is shown nowhere. The split is at the first
    // "::", so a further one stays in the inner part.
    const std::size_t entry = path.find(L"::");
    if (entry != std::wstring::npos) {
      const std::wstring inner = path.substr(entry + 2);
      const std::size_t sep = inner.find_last_of(L"\\/");
      row.name = sep == std::wstring::npos ? inner : inner.substr(sep + 1);
      row.folder = path.substr(0, entry);
    } else {
      struct stat st;
      // A file that cannot be examined still gets its row, only with an empty size.
      if (::stat(plat::PathToOs(path).c_str(), &st) == 0)
        row.size = output::convertdialog::FormatSize(static_cast<std::uint64_t>(st.st_size));
      // Without a separator the whole path is the name and the folder is empty. "/b.png" also has
      // an empty folder, since the separator belongs to neither part.
      const std::size_t sep = path.find_last_of(L"\\/");
      row.folder = sep == std::wstring::npos ? std::wstring() : path.substr(0, sep);
      row.name = sep == std::wstring::npos ? path : path.substr(sep + 1);
    }
    row.ticked = queued.count(path) != 0;
    rows.push_back(std::move(row));
  }
  return rows;
}

void SetAllChecks(std::vector<Row>& rows, int how) {
  // Any value other than 1 or 2 clears the ticks, not just 0.
  for (Row& row : rows) row.ticked = how == 2 ? !row.ticked : how == 1;
}

std::wstring SelectedLabel(const std::vector<Row>& rows) {
  std::size_t ticked = 0;
  for (const Row& row : rows) ticked += row.ticked ? 1 : 0;
  return std::wstring(Lang("FileSel.SelectedLabel")) + L": " + std::to_wstring(ticked) + L" / " +
         std::to_wstring(rows.size());
}

std::vector<std::wstring> TickedPaths(const std::vector<Row>& rows, const std::vector<std::wstring>& offered) {
  std::vector<std::wstring> result;
  // The shorter list sets the end, so neither index can run over. Ticks of yes, no, yes over a, b,
  // c give a, c.
  for (std::size_t i = 0; i < rows.size() && i < offered.size(); ++i)
    if (rows[i].ticked) result.push_back(offered[i]);
  return result;
}

}  // namespace output::filesel
