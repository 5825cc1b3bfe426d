#pragma once
// The colour picker's state, one per process on the UI thread, and the steps its files share:
// the shown picture it samples, that picture's reference grid and the mapping of a client point
// into it.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "core/decode/image_data.h"
#include "viewer/region/picker_color.h"

namespace app {
struct AppContext;
}  // namespace app

namespace region::colorpicker {

struct PickerState {
  bool active = false;
  bool pinned = false;
  int sampleSize = 1;
  int x = 0, y = 0;
  int lastCursorX = 0, lastCursorY = 0;
  int imageIndex = -1;
  std::wstring imagePath;
  std::deque<std::uint32_t> recent;
  SourceState sourceState = SourceState::None;
  vrellcore::ImageData sourceImage;
  std::vector<std::uint8_t> sourceIcc;
  int pendingId = 0;
};
PickerState& State();

// The picture record the canvas shows: the tiled one's when tiles are shown, else the current.
const vrellcore::ImageData& ShownRecord(app::AppContext& ctx);
// Its source size, each side its decoded size where the source size is unknown.
void ReferenceSize(app::AppContext& ctx, int& w, int& h);
// The client point's pixel centre mapped into the reference grid, truncated; false outside it.
bool MapClientPoint(app::AppContext& ctx, int cx, int cy, int& ix, int& iy);
// The picker's image is still the current entry (index and path alike).
bool BoundToCurrent(app::AppContext& ctx);
// The texts' inputs at the sample point for a display colour: the source colour (when ready) and
// the HDR value sampled with the same box.
ColourTexts TextsAt(app::AppContext& ctx, const PickedColor& display);
// The full text of the colour at the sample point.
std::wstring FullText(app::AppContext& ctx, const PickedColor& display);

// The file's own value: started when the picker is entered, cancelled when it leaves.
void StartSourceDecode(app::AppContext& ctx);
void CancelSourceDecode(app::AppContext& ctx);

}  // namespace region::colorpicker
