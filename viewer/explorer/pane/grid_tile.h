#pragma once
// A folder or archive tile of the shown location: the path it opens and the name it shows.
// The pane keeps the location's tiles; the views show them ahead of the file rows.
#include <string>

namespace explorer {

struct GridTile {
  std::wstring path;
  std::wstring name;
};

}  // namespace explorer
