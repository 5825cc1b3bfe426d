#pragma once
// The viewer commands that act only on a shown picture: the list state has none to act on, so
// the frame refuses them there and its menus grey them.
#include <algorithm>
#include <iterator>

#include "viewer/foundation/command_ids.h"

namespace explorer {

inline constexpr unsigned kViewOnlyCommands[] = {
    cmdid::kNavPrev, cmdid::kNavNext, cmdid::kNavFirst, cmdid::kNavLast, cmdid::kJumpBack10,
    cmdid::kJumpFwd10, cmdid::kRandomPrev, cmdid::kRandomNext, cmdid::kZoomReset, cmdid::kZoom100,
    cmdid::kZoomIn, cmdid::kZoomOut, cmdid::kZoomInFine, cmdid::kZoomOutFine, cmdid::kRotateNone,
    cmdid::kRotate180, cmdid::kRotateLeft, cmdid::kRotateRight, cmdid::kRotateCcwKey, cmdid::kRotateCwKey,
    cmdid::kRotateCw90, cmdid::kRotateCcw90, cmdid::kRotateRight10, cmdid::kRotateLeft10,
    cmdid::kFlipHorizontal, cmdid::kFlipVertical, cmdid::kViewReset, cmdid::kAdjustPanel,
    cmdid::kAnimPlayPause, cmdid::kAnimStepFwd, cmdid::kAnimStepBack, cmdid::kAnimSpeedQuarter,
    cmdid::kAnimSpeedHalf, cmdid::kAnimSpeedNormal, cmdid::kAnimSpeedDouble, cmdid::kAnimSpeedFourfold,
    cmdid::kAnimFrameSave, cmdid::kRegionSearch, cmdid::kTextLayer, cmdid::kColorPicker, cmdid::kGridView,
    cmdid::kCloseImage};
static_assert(std::size(kViewOnlyCommands) == 42);

inline bool IsViewOnlyCommand(unsigned id) {
  return std::find(std::begin(kViewOnlyCommands), std::end(kViewOnlyCommands), id) != std::end(kViewOnlyCommands);
}

}  // namespace explorer
