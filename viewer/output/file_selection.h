#pragma once
// The file-selection dialog's model: the offered files as rows (name, size, folder), ticked
// when already queued, bulk ticking, the count label and the ticked files taken in order.
#include <string>
#include <vector>

namespace output::filesel {

struct Row {
  std::wstring name;
  std::wstring size;  // empty for archive entries and unreadable files
  std::wstring folder;
  bool ticked = false;
};

// One row per offered path; ticked when the path is in `current` (compared exactly: Linux
// names differing in case are two files).
std::vector<Row> BuildRows(const std::vector<std::wstring>& offered, const std::vector<std::wstring>& current);

// how 1 ticks every row, 0 clears every row, 2 inverts every row.
void SetAllChecks(std::vector<Row>& rows, int how);

// "FileSel.SelectedLabel: ticked / rows".
std::wstring SelectedLabel(const std::vector<Row>& rows);

// The offered paths of the ticked rows, in row order (rows beyond the offered list ignored).
std::vector<std::wstring> TickedPaths(const std::vector<Row>& rows, const std::vector<std::wstring>& offered);

}  // namespace output::filesel
