// The region tool's modes and their transitions: arming, the commit of a drawn rectangle,
// cancelling, the re-clamp of a comic-page selection and the removal of the tool's hints.
#include "viewer/region/region_state.h"

#include <algorithm>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/window/window.h"
#include "viewer/foundation/lang.h"
#include "viewer/views/notification.h"

using app::AppContext;

namespace region {

using foundation::Lang;
using views::Notification;

}  // namespace region

namespace region::search {
namespace {

// Drives the tool between Idle, Armed, Dragging and Adjust on one shared RegionState. Enter arms
// it from Idle, EnterAdjust turns a finished client rectangle into a clamped selection or falls
// back to Idle, and CancelSelection leads back to Idle from the other modes.
// RepublishComicSelection fits an existing selection to new page bounds and cancels it when
// nothing remains. Each transition clears the hover, log or drag values that would otherwise carry
// over.
constexpr int kCloseDrop = 2;  // CloseSizeEdit: the editor's text is dropped
constexpr UINT_PTR kToastTimer = 100;

// Only marks the window for painting, without erasing the background; with no window it does
// nothing.
void Repaint(AppContext& ctx) {
  if (HWND hwnd = region::host::Window(ctx)) InvalidateRect(hwnd, nullptr, FALSE);
}

void Toast(AppContext& ctx, const char* key, unsigned long ms, Notification::Category category) {
  Notification::Show(region::host::Window(ctx), Lang(key), ms, category);
}

// 1 when the toast now shows the text.
int ToastShows(AppContext& ctx, const char* key) { return region::host::Notices(ctx).toastText == Lang(key) ? 1 : 0; }

// The tool falls back to Idle after a refused commit.
void Refuse(AppContext& ctx, const char* key, unsigned long ms) {
  // The toast explains the refusal; the mode then goes to Idle, and the repaint takes the veil off
  // the screen.
  Toast(ctx, key, ms, Notification::Ordinary);
  RegionState& s = Region();
  s.plainDrag = false;
  s.mode = RegionMode::Idle;
  Repaint(ctx);
}

void ResetAdjustCaches(RegionState& s) {
  // These start values match no real one: a swap flag is 0 or 1 and a placement 0 to 2, so -1
  // makes the first paint of a new adjustment log its label and placements again.
  s.cursorKind = s.hoverKind = s.hoverBox = -1;
  std::fill(std::begin(s.lastBarLabel), std::end(s.lastBarLabel), -1);
  std::fill(std::begin(s.lastSizeBoxes), std::end(s.lastSizeBoxes), 0.0f);
  s.lastEditFlag = s.lastTipPlacement = s.lastErrorPlacement = s.lastBarPlacement = -1;
  // Zero means "never" for the ticks, so the first event of each kind is logged without waiting
  // for the second to pass.
  std::fill(std::begin(s.logTicks), std::end(s.logTicks), 0);
  s.swallowedKeyTick = s.latchAbsorbedTick = s.blockedSysKeyTick = s.ignoredStepTick = 0;
  s.swallowedKey = s.blockedSysKey = 0;
  s.ignoredStepReason = 0;
  s.staleValid = false;
}

void LogComicSel(const char* what, int button, const ImageFrame& f, const region::host::PartRect& part,
                 const SelRect& sel) {
  perf::Log("region",
            "comic-sel %s btn=%d origin=(%.2f,%.2f) page=(%.2f,%.2f,%.2f,%.2f) bounds=(%d,%d,%d,%d) "
            "sel=(%.1f,%.1f,%.1f,%.1f)",
            what, button, f.originX, f.originY, part.left, part.top, part.right, part.bottom,
            static_cast<int>(f.boundsLeft), static_cast<int>(f.boundsTop), static_cast<int>(f.boundsRight),
            static_cast<int>(f.boundsBottom), sel.left, sel.top, sel.right, sel.bottom);
}

}  // namespace

// The single instance, built on first use. Callers share it by reference, so a change made by a
// key handler shows in the next paint.
RegionState& Region() {
  static RegionState state;
  return state;
}

RegionMode State(const AppContext&) { return Region().mode; }

void Enter(AppContext& ctx) {
  RegionState& s = Region();
  // Calling it again while the tool is armed or a selection exists changes nothing.
  if (s.mode != RegionMode::Idle) return;
  region::colorpicker::Dismiss(ctx);
  vrellcore::Settings& settings = region::host::Settings(ctx);
  // Using the tool once counts as having learned the tip, and the setting is saved only on that
  // first change.
  if (!settings.values.RegionTipDismissed) {
    settings.values.RegionTipDismissed = true;
    settings.Save();
    perf::Log("region", "tip auto-dismiss (enter used)");
  }
  region::host::HideDragTip(ctx);
  s.mode = RegionMode::Armed;
  Toast(ctx, "Region.DragHint", 2500, Notification::Ordinary);
  perf::Log("region", "hint show key=drag slot=%d", ToastShows(ctx, "Region.DragHint"));
  // Sets the cross at once, instead of leaving the old pointer until the next time the cursor is
  // set.
  SetCursor(LoadCursorW(nullptr, IDC_CROSS));
  Repaint(ctx);
}

void CancelSelection(AppContext& ctx) {
  RegionState& s = Region();
  // Comes before the Idle test, so an editor left open is closed even when there is no selection
  // to cancel.
  CloseSizeEdit(ctx, kCloseDrop, "cancel", "-");
  s.staleValid = false;
  if (s.mode == RegionMode::Idle) return;
  const RegionMode left = s.mode;
  if (left == RegionMode::Adjust) perf::Log("region", "adjust cancel");
  s.hoverButton = -1;
  // The mode is Idle before ReleaseCapture, which sends WM_CAPTURECHANGED to the window during the
  // call; a handler reading the mode then already finds the tool ended.
  s.mode = RegionMode::Idle;
  s.adjustOp = AdjustOp::None;
  s.hoverBox = -1;
  ReleaseCapture();
  DismissHints(ctx, left == RegionMode::Adjust ? "adjust" : left == RegionMode::Armed ? "armed" : "dragging");
  Repaint(ctx);
}

void EnterAdjust(AppContext& ctx, int left, int top, int right, int bottom) {
  RegionState& s = Region();
  ImageFrame f;
  const bool framed = SelectionFrame(ctx, &f);
  if (region::host::IsErrorPageCurrent(ctx)) {
    perf::Log("region", "adjust refused (load-error page) msg=Region.ErrNoImageForRegion");
    Refuse(ctx, "Region.ErrNoImageForRegion", 3000);
    return;
  }
  // The corners may come in any order; they are sorted before mapping, and again after it because
  // a turned or mirrored view can reverse them.
  const int l = std::min(left, right), r = std::max(left, right);
  const int t = std::min(top, bottom), b = std::max(top, bottom);
  float ax = 0, ay = 0, bx = 0, by = 0;
  const bool mapped = region::host::ClientToImage(ctx, static_cast<float>(l), static_cast<float>(t), ax, ay) &&
                      region::host::ClientToImage(ctx, static_cast<float>(r), static_cast<float>(b), bx, by);
  if (!framed) {
    Refuse(ctx, "Region.ErrNoImage", 3000);
    return;
  }
  if (!mapped) {
    Refuse(ctx, "Region.ErrNoImageForRegion", 3000);
    return;
  }
  // Moves page-relative coordinates into the space of the bounds; without it the clamp below would
  // cut at the wrong place.
  if (f.comic) ax += f.originX, bx += f.originX, ay += f.originY, by += f.originY;
  s.sel.left = std::clamp(std::min(ax, bx), f.boundsLeft, f.boundsRight);
  s.sel.right = std::clamp(std::max(ax, bx), f.boundsLeft, f.boundsRight);
  s.sel.top = std::clamp(std::min(ay, by), f.boundsTop, f.boundsBottom);
  s.sel.bottom = std::clamp(std::max(ay, by), f.boundsTop, f.boundsBottom);
  const vrellcore::ImageData& img = region::host::ShownImage(ctx);
  // The minimum is 8 pixels of the decoded image, not of the source. For a source 4000 wide
  // decoded at 1000, a selection 30 wide gives 7.5 and is refused.
  const float decodedW = static_cast<float>(img.width) / f.sourceWidth * (s.sel.right - s.sel.left);
  const float decodedH = static_cast<float>(img.height) / f.sourceHeight * (s.sel.bottom - s.sel.top);
  if (decodedW < 8 || decodedH < 8) {
    // A plain drag may be no more than a shaky click, so it ends without a message; a drag with
    // the armed tool gets one.
    if (s.plainDrag) {
      perf::Log("region", "plain-drag too-small (silent)");
      s.plainDrag = false;
      s.mode = RegionMode::Idle;
      Repaint(ctx);
    } else {
      Refuse(ctx, "Region.ErrTooSmall", 2500);
    }
    return;
  }
  // Checked after the size, so a tiny plain drag over a loading picture stays silent too.
  if (region::host::ShownIsPending(ctx)) {
    Toast(ctx, "Common.Loading", 1000, Notification::Ordinary);
    perf::Log("region", "adjust refused (image pending) msg=Common.Loading cur=%ls shown=%ls",
              CurrentEntryPath(ctx).c_str(), region::host::ShownPathField(ctx).c_str());
    s.plainDrag = false;
    s.mode = RegionMode::Idle;
    return;
  }
  s.plainDrag = false;
  s.mode = RegionMode::Adjust;
  s.adjustOp = AdjustOp::None;
  s.pressMoved = false;
  // The caches are reset before snapping, and the log line follows the snap, so it shows the
  // selection as finally kept.
  ResetAdjustCaches(s);
  SnapSelection(ctx, 0, "enter");
  perf::Log("region", "adjust enter img=(%.1f,%.1f,%.1f,%.1f) client=(%d,%d,%d,%d)", s.sel.left, s.sel.top,
            s.sel.right, s.sel.bottom, l, t, r, b);
  if (f.comic) {
    region::host::PartRect part;
    region::host::ComicPart(ctx, part);
    LogComicSel("enter", -1, f, part, s.sel);
  }
  Toast(ctx, "Region.AdjustHint", 2500, Notification::Transient);
  perf::Log("region", "hint show key=adjust slot=%d", ToastShows(ctx, "Region.AdjustHint"));
  Repaint(ctx);
}

void RepublishComicSelection(AppContext& ctx) {
  RegionState& s = Region();
  ImageFrame f;
  if (s.mode != RegionMode::Adjust || !SelectionFrame(ctx, &f) || !f.comic) return;
  // A running drag is left alone, as changing the selection under it would disturb it. A move that
  // is pressed but has not moved yet does not count as running.
  if (s.adjustOp == AdjustOp::Resize || (s.adjustOp == AdjustOp::Move && s.pressMoved)) {
    perf::Log("region", "comic-sel republish skip why=drag drag=%d", static_cast<int>(s.adjustOp));
    return;
  }
  const SelRect from = s.sel;
  SelRect to;
  // Each edge is clamped on its own, so the selection is cut, not shifted: with bounds 100 to 900,
  // 50 to 300 becomes 100 to 300, while 20 to 80 becomes 100 to 100, which is empty and leads to
  // the cancel below.
  to.left = std::clamp(from.left, f.boundsLeft, f.boundsRight);
  to.right = std::clamp(from.right, f.boundsLeft, f.boundsRight);
  to.top = std::clamp(from.top, f.boundsTop, f.boundsBottom);
  to.bottom = std::clamp(from.bottom, f.boundsTop, f.boundsBottom);
  if (to.left < to.right && to.top < to.bottom) {
    // The editor closes even if the clamp changes nothing, and its text is dropped.
    CloseSizeEdit(ctx, kCloseDrop, "republish", "-");
    const bool changed =
        to.left != from.left || to.top != from.top || to.right != from.right || to.bottom != from.bottom;
    if (changed) {
      s.sel = to;
      s.hoverButton = -1;
      s.hoverBox = -1;
      Repaint(ctx);
    }
    region::host::PartRect part;
    region::host::ComicPart(ctx, part);
    perf::Log("region",
              "comic-sel republish clamp changed=%d from=(%.1f,%.1f,%.1f,%.1f) origin=(%.2f,%.2f) "
              "page=(%.2f,%.2f,%.2f,%.2f) bounds=(%d,%d,%d,%d) sel=(%.1f,%.1f,%.1f,%.1f)",
              changed ? 1 : 0, from.left, from.top, from.right, from.bottom, f.originX, f.originY, part.left,
              part.top, part.right, part.bottom, static_cast<int>(f.boundsLeft), static_cast<int>(f.boundsTop),
              static_cast<int>(f.boundsRight), static_cast<int>(f.boundsBottom), s.sel.left, s.sel.top, s.sel.right,
              s.sel.bottom);
    return;
  }
  perf::Log("region", "comic-sel republish cancel from=(%.1f,%.1f,%.1f,%.1f) bounds=(%d,%d,%d,%d)", from.left,
            from.top, from.right, from.bottom, static_cast<int>(f.boundsLeft), static_cast<int>(f.boundsTop),
            static_cast<int>(f.boundsRight), static_cast<int>(f.boundsBottom));
  CancelSelection(ctx);
}

void DismissHints(AppContext& ctx, const char* stateName) {
  Notification& n = region::host::Notices(ctx);
  static const struct {
    const char* key;
    const char* name;
  } kHints[] = {{"Region.AdjustHint", "adjust"}, {"Region.DragHint", "drag"}, {"Region.SizeEditHint", "size"}};
  for (const auto& h : kHints) {
    // Compares the shown text with the tool's own hints, so a toast from another part of the
    // viewer is left in place. The empty test keeps a toast that is not showing from matching.
    if (n.toastText.empty() || n.toastText != Lang(h.key)) continue;
    n.toastText.clear();
    HWND hwnd = region::host::Window(ctx);
    // The timer and its armed flag go together with the text, so no later tick is left waiting for
    // a toast already gone.
    if (hwnd) KillTimer(hwnd, kToastTimer);
    n.toastTimerArmed = false;
    Repaint(ctx);
    perf::Log("region", "hint dismiss key=%s state=%s", h.name, stateName);
    return;
  }
}

}  // namespace region::search
