#pragma once
// Which entries of the viewer's file list the pane shows as file rows. Without an archive
// folder or a search text, row n is entry n; otherwise `rows` lists the shown entries. Rows
// are files only: the views count their up item and tiles ahead of them.
#include <cstdint>
#include <string>
#include <vector>

namespace filelist {
class FileList;
}

namespace explorer {

struct ListModel {
  filelist::FileList* list = nullptr;  // the viewer's list; bound when the pane's children exist
  std::wstring archivePath;             // the archive shown; empty outside archives
  std::wstring innerPath;               // the folder inside it; empty for its root
  std::wstring filterText;              // the search text, lower-cased
  bool filterIsPattern = false;         // filterText holds '*' or '?'
  std::vector<int32_t> rows;            // file-list index of each row, ascending
  std::vector<int32_t> nested;          // in an archive folder: the entries below its subfolders, ascending
  bool filtered = false;                // rows is in force
  bool suppressed = false;              // the pane hides the whole list

  int RowCount() const;
  int RowToIndex(int row) const;
  int IndexToRow(int index) const;
  // Recomputes rows, nested and filtered from the bound list (UI thread).
  void Rebuild();
};

}  // namespace explorer
