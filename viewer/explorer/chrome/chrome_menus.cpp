// Texts of the frame menus' items.
#include <algorithm>

#include "viewer/explorer/chrome/chrome_state.h"
#include "viewer/foundation/lang.h"

namespace explorerframe {

std::wstring CellSizeLabel(int step) {
  static const int kSizes[] = {96, 128, 160, 192, 224, 256};
  static const char* const kKeys[] = {"Explorer.CellSizeXS", "Explorer.CellSizeS", "Explorer.CellSizeM",
                                      "Explorer.CellSizeL", "Explorer.CellSizeXL"};
  const int size = kSizes[std::clamp(step, 0, 5)];
  const char* key = (step >= 0 && step <= 4) ? kKeys[step] : "Explorer.CellSizeXXL";
  return std::wstring(Lang(key)) + L" (" + std::to_wstring(size) + L" " + Lang("Common.UnitPx") + L")";
}

}  // namespace explorerframe
