// The colour picker's state and its life: entering on the shown picture (each refusal a toast),
// leaving it, the stale check every input handler asks first, and the sample point's bounds.
#include "viewer/region/picker_state.h"

#include <algorithm>

#include "core/base/perf_log.h"
#include "platform/window/window.h"
#include "viewer/foundation/lang.h"
#include "viewer/region/crop_pipeline.h"
#include "viewer/region/picker_panel.h"
#include "viewer/region/region_escape.h"
#include "viewer/region/region_host.h"
#include "viewer/region/region_tools.h"
#include "viewer/views/anim_player.h"
#include "viewer/views/notification.h"

using app::AppContext;

namespace region {

using foundation::Lang;
using views::Notification;

}  // namespace region

namespace region::colorpicker {
namespace {

void Toast(AppContext& ctx, const char* key, unsigned long ms, Notification::Category category) {
  Notification::Show(region::host::Window(ctx), Lang(key), ms, category);
}

// The whole client area is invalidated without erasing; with no window there is nothing to do.
void Repaint(AppContext& ctx) {
  if (HWND w = region::host::Window(ctx)) InvalidateRect(w, nullptr, FALSE);
}

// The reason entering is refused, or null.
const char* Refusal(AppContext& ctx) {
  // The checks run in a fixed order and the first that matches ends the call, so one refusal shows
  // exactly one toast. The returned word is only a non-null marker for Enter; the user sees the
  // toast's text.
  if (region::host::GridActive(ctx) || region::host::WebtoonActive(ctx) || region::host::DualActive(ctx) ||
      region::host::QuadActive(ctx)) {
    Toast(ctx, "Picker.ErrMode", 2500, Notification::Ordinary);
    return "mode";
  }
  float crop[4];
  if (region::host::ComicFractions(ctx, crop)) {
    Toast(ctx, "Picker.ErrComicCrop", 2500, Notification::Ordinary);
    return "comic-crop";
  }
  const vrellcore::ImageData& record = region::host::ShownImage(ctx);
  const bool errorPage = region::host::IsErrorPageCurrent(ctx);
  // An error page counts as no image even when it has a bitmap of its own, so it is asked about
  // separately from the pixel and size checks.
  if (!region::host::HasShownBitmap(ctx) || !record.pixels || !record.width || !record.height || errorPage) {
    Toast(ctx, "Region.ErrNoImage", 2500, Notification::Ordinary);
    if (errorPage) perf::Log("picker", "enter refused (load-error page) msg=Region.ErrNoImage");
    return "no-image";
  }
  if (region::host::ShownIsPending(ctx)) {
    Toast(ctx, "Common.Loading", 1000, Notification::Ordinary);
    perf::Log("picker", "enter refused (image pending) msg=Common.Loading idx=%d", region::host::CurrentIndex(ctx));
    return "pending";
  }
  // Either sign of an animation is enough: frames already held by the player, or the record's own
  // flag while the player has none.
  if (region::host::Animation(ctx).frameCount > 0 || record.animated) {
    Toast(ctx, "Picker.ErrNoAnim", 3500, Notification::Ordinary);
    return "animation";
  }
  if (region::host::SlideshowRunning(ctx)) {
    Toast(ctx, "Picker.ErrSlideshow", 2500, Notification::Ordinary);
    return "slideshow";
  }
  return nullptr;
}

}  // namespace

// Built on the first call and kept until the process ends. Enter and Dismiss reset most fields but
// leave the recent list alone, so it outlives a single picking session.
PickerState& State() {
  static PickerState state;
  return state;
}

const vrellcore::ImageData& ShownRecord(AppContext& ctx) {
  const vrellcore::ImageData* tiled = region::host::TiledImage(ctx);
  return tiled ? *tiled : region::host::ShownImage(ctx);
}

void ReferenceSize(AppContext& ctx, int& w, int& h) {
  const vrellcore::ImageData& r = ShownRecord(ctx);
  w = static_cast<int>(r.srcWidth ? r.srcWidth : r.width);
  h = static_cast<int>(r.srcHeight ? r.srcHeight : r.height);
}

bool MapClientPoint(AppContext& ctx, int cx, int cy, int& ix, int& iy) {
  int w = 0, h = 0;
  ReferenceSize(ctx, w, h);
  float fx = 0, fy = 0;
  if (!region::host::ClientToImage(ctx, static_cast<float>(cx) + 0.5f, static_cast<float>(cy) + 0.5f, fx, fy))
    return false;
  // The test comes before the casts because they truncate toward zero: -0.4 would otherwise become
  // column 0. In a picture 100 wide, 99.9 gives column 99 and 100.0 is refused. Written as a
  // negated conjunction, it refuses NaN too.
  if (!(fx >= 0 && fy >= 0 && fx < static_cast<float>(w) && fy < static_cast<float>(h))) return false;
  ix = static_cast<int>(fx);
  iy = static_cast<int>(fy);
  return true;
}

// The index alone would still match after another file took the same position, and the path alone
// would match the same file at a different position.
bool BoundToCurrent(AppContext& ctx) {
  const PickerState& s = State();
  return s.imageIndex == region::host::CurrentIndex(ctx) && s.imagePath == region::search::CurrentEntryPath(ctx);
}

bool Active(AppContext&) { return State().active; }
bool Pinned(AppContext&) { return State().pinned; }
void Unpin(AppContext&) { State().pinned = false; }
int SampleSize(AppContext&) { return State().sampleSize; }
void SetSampleSize(AppContext&, int size) { State().sampleSize = size; }
void SetPinned(AppContext&, bool pinned) { State().pinned = pinned; }
void SamplePoint(AppContext&, int& x, int& y) {
  x = State().x;
  y = State().y;
}
void SetSamplePoint(AppContext&, int x, int y) {
  State().x = x;
  State().y = y;
}
void SetLastCursor(AppContext&, int x, int y) {
  State().lastCursorX = x;
  State().lastCursorY = y;
}

// True means the picker is open and still belongs to the current entry. A stale picker is closed
// on the way, so after false the state is inactive in either case.
bool DismissIfStale(AppContext& ctx) {
  if (!State().active) return false;
  if (BoundToCurrent(ctx)) return true;
  Dismiss(ctx);
  return false;
}

// std::clamp needs its upper bound not below its lower one, so an empty picture gives the range 0
// to 0 instead of 0 to -1. A width of 100 allows 0 to 99.
void ClampPosition(AppContext& ctx) {
  int w = 0, h = 0;
  ReferenceSize(ctx, w, h);
  PickerState& s = State();
  s.x = std::clamp(s.x, 0, std::max(w - 1, 0));
  s.y = std::clamp(s.y, 0, std::max(h - 1, 0));
}

// Works as a toggle: on the picture it was opened for, a second call closes the picker. A picker
// left from another entry is closed by the stale check, and entering then goes on for the present
// one.
void Enter(AppContext& ctx) {
  if (DismissIfStale(ctx)) {
    Dismiss(ctx);
    return;
  }
  if (Refusal(ctx)) return;
  // The selection and the text layer are given up only once nothing refuses, so a refused entry
  // leaves them as they were.
  region::search::CancelSelection(ctx);
  region::ocr::DismissLayer(ctx);
  PickerState& s = State();
  s.active = true;
  s.pinned = false;
  s.sampleSize = 1;
  // Index and path are stored together as the binding that BoundToCurrent compares later.
  s.imageIndex = region::host::CurrentIndex(ctx);
  s.imagePath = region::search::CurrentEntryPath(ctx);
  s.sourceState = SourceState::None;
  s.sourceImage = vrellcore::ImageData{};
  s.sourceIcc.clear();
  POINT cursor{};
  GetCursorPos(&cursor);
  if (HWND w = region::host::Window(ctx)) ScreenToClient(w, &cursor);
  s.lastCursorX = cursor.x;
  s.lastCursorY = cursor.y;
  region::host::RefreshViewTransform(ctx);
  int ix = 0, iy = 0;
  // A cursor off the picture starts the sample at the middle instead: 101 by 50 gives (50, 25).
  if (!MapClientPoint(ctx, cursor.x, cursor.y, ix, iy)) {
    int w = 0, h = 0;
    ReferenceSize(ctx, w, h);
    ix = w / 2;
    iy = h / 2;
  }
  s.x = ix;
  s.y = iy;
  ClampPosition(ctx);
  StartSourceDecode(ctx);
  Toast(ctx, "Picker.EnterHint", 2500, Notification::Transient);
  perf::Log("picker", "enter idx=%d xy=%d,%d src=%d", s.imageIndex, s.x, s.y, static_cast<int>(s.sourceState));
  Repaint(ctx);
}

void Dismiss(AppContext& ctx) {
  PickerState& s = State();
  // An inactive picker with a decode still pending goes on past this line, so that the decode is
  // cancelled too.
  if (!s.active && s.pendingId == 0) return;
  const bool was = s.active;
  s.active = false;
  s.pinned = false;
  s.imageIndex = -1;
  s.imagePath.clear();
  // The source fields are reset after the cancel, so they end up empty whatever state the decode
  // had reached.
  CancelSourceDecode(ctx);
  s.sourceState = SourceState::None;
  s.sourceImage = vrellcore::ImageData{};
  s.sourceIcc.clear();
  ReleasePanelPixels();
  Notification::DismissTransient(region::host::Window(ctx));
  if (was) perf::Log("picker", "dismiss");
  Repaint(ctx);
}

}  // namespace region::colorpicker
