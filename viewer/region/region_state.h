#pragma once
// The region tool's one process-wide record and its state operations: arming, the commit of a
// drawn rectangle, cancelling, the re-clamp after a comic layout change and the hint toasts.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/text_layout.h"
#include "platform/win/types.h"
#include "viewer/region/crop_types.h"
#include "viewer/region/region_geometry.h"
#include "viewer/region/region_input.h"
#include "viewer/region/crop_pipeline.h"
#include "viewer/region/region_tools.h"

namespace app {
struct AppContext;
}  // namespace app

namespace region::search {

// 0 none (hovering), 1 resize by a handle, 2 move, 3 press outside the selection.
enum class AdjustOp : std::int32_t { None = 0, Resize = 1, Move = 2, Outside = 3 };

struct IntPair {
  std::int32_t x = 0, y = 0;
};
struct FloatPair {
  float x = 0, y = 0;
};

struct RegionState {
  RegionMode mode = RegionMode::Idle;
  bool rightCancelLatch = false;
  IntPair dragAnchor, dragCurrent;
  SelRect sel;
  AdjustOp adjustOp = AdjustOp::None;
  bool resizeLeft = false, resizeRight = false, resizeTop = false, resizeBottom = false;
  FloatPair grabOffset;
  IntPair pressPoint;
  bool pressMoved = false;
  IntPair panLast;
  std::int32_t cursorKind = -1;
  std::int32_t hoverButton = -1;
  // Bar text metrics.
  std::wstring metricsLanguage;
  std::int32_t metricsDpi = 0;
  float labelWidth[9] = {};
  plat::gfx::TextLayoutPtr labelLayout[9];  // the measured labels, drawn as they were laid out
  float labelHeight = 0;
  std::int32_t lastBarPlacement = -1;
  float lastPanel[4] = {};
  // Crop bookkeeping.
  bool cropSaveTestArm = false;
  std::uint32_t cropIdCounter = 0;
  std::uint32_t progressOwner = 0;
  std::uint32_t progressStartTick = 0;
  std::uint32_t watchId = 0;
  HWND watchWindow = nullptr;
  std::uint32_t watchGeneration = 0;
  std::wstring watchPath;
  std::int32_t watchPause = 0;  // 0 running, 1 minimised, 2 hidden
  std::uint32_t lastJobId = 0;
  CropContext lastJobContext;
  std::wstring lastOwnerLabel;
  bool lastPendingPress = false;
  std::uint32_t ownClipBefore = 0, ownClipAfter = 0;
  // Zoom stack and animation.
  std::vector<ZoomStackEntry> zoomStack;  // at most 16, the oldest first
  bool zoomAnimating = false;
  double animStartMs = 0;
  float animFromZoom = 1, animToZoom = 1;
  FloatPair animAnchor, animFrom, animTo, animPan;
  bool animHint = true;
  bool clickPopArmed = false;
  IntPair clickPopPoint;
  std::int32_t clickPopTick = 0;
  bool plainDragArmed = false;
  IntPair plainDragPoint;
  bool plainDrag = false;
  std::int32_t hoverKind = -1;
  bool zoomHintShown = false;
  std::uint32_t moveKeyLatch = 0;
  std::uint64_t logTicks[4] = {};
  // Size editor.
  SizeEdit edit;  // field -1 while closed; the text holds at most 7 ASCII digits
  bool editError = false;
  float editCentreOffset = 0;
  SelRect editRevert;
  bool imeDetached = false;
  std::int32_t editKey = 0, closeKeyLatch = 0;
  std::int32_t hoverBox = -1;
  bool editHintShown = false;
  // Size-row metrics and the log caches of the bar and overlay painting.
  float digitWidth[10] = {};
  float timesWidth = 0;
  std::int32_t errorLayoutRange[2] = {-1, -1};
  // The size row's two tip layouts: the editing tip (of a dpi and language) and the range hint.
  plat::gfx::TextLayoutPtr tipLayout, errorLayout;
  std::int32_t tipLayoutDpi = 0;
  std::wstring tipLayoutLanguage;
  std::int32_t lastBarLabel[3] = {-1, -1, -1};
  float lastSizeBoxes[8] = {};
  std::int32_t lastEditFlag = -1;
  std::int32_t lastTipPlacement = -1;
  float lastTipBox[4] = {};
  std::int32_t lastErrorPlacement = -1;
  float lastErrorBox[4] = {};
  std::int32_t dragLabel[5] = {-1, -1, -1, -1, -1};
  // Rate-limit stamps.
  std::uint64_t swallowedKeyTick = 0;
  std::uint32_t swallowedKey = 0;
  std::uint64_t latchAbsorbedTick = 0;
  std::uint64_t blockedSysKeyTick = 0;
  std::uint32_t blockedSysKey = 0;
  std::uint64_t ignoredStepTick = 0;
  std::int32_t ignoredStepReason = 0;
  // Stale-click snapshot.
  bool staleValid = false;
  HitLayout staleLayout;
  std::int32_t staleTime = 0, staleX = 0, staleY = 0;
  bool overlayOrderLogged = false;
};

// The one record, alive for the whole process.
RegionState& Region();

void EnterAdjust(app::AppContext& ctx, int left, int top, int right, int bottom);
void DismissHints(app::AppContext& ctx, const char* stateName);

}  // namespace region::search
