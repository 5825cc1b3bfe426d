#pragma once
// The film strip: square thumbnails of the file list over the canvas, in one of three
// layouts (0 floating above the control bar, 1 a band along the bottom, 2 a column at the
// right edge). Its geometry, its baked cells and its scrolling, input and painting live in
// film_strip_*.cpp; everything runs on the main window's UI thread.
#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/gfx_types.h"
#include "platform/gfx/text_layout.h"
#include "platform/win/types.h"

namespace app {
struct AppContext;
}  // namespace app
namespace plat::gfx {
class DeviceContext;
}

namespace views {

// The strip's geometry for one client size (pixels; the scroll axis is x in layouts 0 and
// 1, y in layout 2).
struct FilmStripLayout {
  float left = 0, top = 0, right = 0, bottom = 0;
  float cell = 0, gap = 0, pitch = 0;
  float crossStart = 0;  // leading edge of the cells across the scroll axis
  float markerPos = 0;   // cross-axis position of the current and hover markers
  float border = 0;      // marker thickness
  float padding = 0;
  float viewStart = 0, viewEnd = 0;  // the band along the scroll axis in which cells show
  float viewLength = 0;
  float contentLength = 0;
  float maxScroll = 0;
  float origin = 0;  // cell 0's leading edge at scroll position 0
  bool scrollable = false;
  bool floating = false;
  bool vertical = false;
  int32_t count = 0;
};

// One baked cell: a px x px bitmap, or (fallback) the whole thumbnail drawn through its crop.
struct FilmStripCell {
  plat::gfx::BitmapPtr bitmap;
  std::wstring path;
  uint64_t entrySize = 0;
  plat::gfx::RectF dest{};  // where the picture lies inside the px x px box
  plat::gfx::RectF crop{};  // fallback: the square taken from the thumbnail
  uint32_t sourceWidth = 0, sourceHeight = 0;
  bool fallback = false;
  bool hasAlpha = false;
  bool opaque = false;
  uint64_t bytes = 0;
  uint64_t useStamp = 0;
};

// Where a thumbnail of w x h goes in a px x px cell: the square taken from it (the top of a
// tall picture, else the centre) and where that lands (small pictures keep their size).
struct FilmStripBakePlan {
  uint32_t side = 0, x = 0, y = 0;
  plat::gfx::RectF dest{};
  bool small = false;
};

struct FilmStripFailure {
  std::wstring path;
  uint64_t entrySize = 0;
};

struct FilmStrip {
  // Placement and session.
  bool sessionActive = false;  // on for the current archive session although ShowFilmstrip is off
  bool sessionKept = false;    // the session survives the next source until its list arrives
  bool awaitingList = false;   // a new source opened while on: no cells until its list arrives
  int32_t lastLayout = -1;
  bool shown = false;
  bool lastLineShown = false;
  int32_t loggedHiddenReason = -1, loggedHiddenLayout = -1;
  bool loggedHiddenDock = false;
  float loggedRect[4] = {};
  float loggedCell = -1;
  int32_t loggedCount = -1;
  float loggedViewStart = -1, loggedViewEnd = -1;
  int32_t loggedShownLayout = -1;
  bool loggedShownDock = false;
  float loggedBarBottom = -1, loggedBarRight = -1, loggedTrigger = -1, loggedAreaRight = -1, loggedAreaBottom = -1;

  // Cells, requests, failures and background bakes.
  std::unordered_map<int32_t, FilmStripCell> cells;
  std::unordered_map<int32_t, FilmStripFailure> failed;
  uint32_t deviceGeneration = 0;
  int32_t bakedPx = 0;
  uint64_t useCounter = 0;
  int32_t issuedFirst = 0, issuedLast = -1, issuedSoonFirst = 0, issuedSoonLast = -1;
  bool deferred = false;
  HWND requestTimerWindow = nullptr;
  double requestTimerDue = 0;
  int32_t missing = 1;
  int32_t pending = 0;
  int32_t pollFirst = 0, pollLast = -1;
  double pollProgressMs = 0;
  bool pollStopped = false;
  bool prebakeActive = false, prebakeLogged = false, prebakeRearm = true;
  int32_t prebakeFirst = 0, prebakeLast = -1, prebakeSoonFirst = 0, prebakeSoonLast = -1;
  int32_t prebakeWait = 0;
  const char* prebakeWhy = "";
  uint32_t prebakeTicks = 0, prebakeSkips = 0, prebakeBaked = 0, prebakeStalls = 0;
  double prebakeStartMs = 0, prebakeMaxUs = 0;
  double lastBakeUs = 0;
  bool lastBakeFirst = false;
  bool firstBakeGenerationKnown = false;
  uint32_t firstBakeGeneration = 0;
  uint32_t statFrames = 0;
  double statTotalUs = 0, statMaxUs = 0;
  uint32_t statUploads = 0;

  // Scrolling, following, input and the tooltip.
  float scrollPos = 0;
  bool animating = false;
  float animFrom = 0, animTo = 0;
  double animStartMs = 0;
  int32_t lastFollowedIdx = -1;
  double lastIndexChangeMs = -1e9;
  bool rapid = false;
  int32_t direction = 1;
  bool firstFollowPending = true;
  float lastViewStart = 0, lastViewEnd = 0;
  bool currentFullyVisible = false;
  bool motionKnown = false, motionOn = true;
  bool pressed = false, dragging = false, thumbDragging = false;
  int32_t pressCoord = 0;
  float scrollAtPress = 0, grabOffset = 0;
  int32_t pressedIdx = -1;
  std::wstring pressedPath;
  int32_t hoveredIdx = -1;
  bool hoverInStrip = false, hoverOnScrollBar = false;
  double hoverStartMs = 0;
  bool tipShown = false;
  int32_t tipIdx = -1;
  int32_t tipLayoutIdx = -1, tipLayoutCount = -1;
  plat::gfx::TextFormat tipFormat;
  bool tipFormatValid = false;
  plat::gfx::TextLayoutPtr tipLayout;
  plat::gfx::BitmapPtr failedIcon;
  uint32_t failedIconGeneration = 0;
  float failedIconSize = 0;
  bool failedIconBlack = false, failedIconValid = false;
  double fillStartMs = 0;
  bool filledLogged = false;
  int32_t tickPeriod = 0;

  // Placement (film_strip_layout.cpp).
  static int SuppressReason(app::AppContext& ctx);
  static const char* ReasonName(int reason);
  static bool IsVisible(app::AppContext& ctx);
  static float RightInset(app::AppContext& ctx);
  static float BottomInset(app::AppContext& ctx);
  static float RightInsetForContentWidth(app::AppContext& ctx, float contentWidth);
  static float RightInsetForClientWidth(app::AppContext& ctx, float clientWidth);
  static float BottomLimit(app::AppContext& ctx, plat::gfx::SizeF clientSize);
  static plat::gfx::RectF FloatingRect(app::AppContext& ctx, plat::gfx::SizeF clientSize, int count);
  static plat::gfx::RectF ColumnRect(app::AppContext& ctx, plat::gfx::SizeF clientSize);
  static FilmStripLayout ComputeLayout(app::AppContext& ctx, plat::gfx::SizeF clientSize);
  static FilmStripLayout CurrentLayout(app::AppContext& ctx);
  float CellOffset(const FilmStripLayout& layout, int i) const;
  void VisibleRange(const FilmStripLayout& layout, int& first, int& last) const;
  static void SoonRange(const FilmStripLayout& layout, int first, int last, int& soonFirst, int& soonLast);
  int CellAt(const FilmStripLayout& layout, int x, int y) const;
  static bool HitTest(app::AppContext& ctx, int x, int y);
  static void UpdateLayout(app::AppContext& ctx);
  static void LogShownLayout(app::AppContext& ctx, const FilmStripLayout& layout);
  static void Toggle(app::AppContext& ctx);
  // An archive's list was published with ArchiveViewMode 1.
  static void StartArchiveSession(app::AppContext& ctx);
  // The options left ArchiveViewMode at another value than 1.
  static void EndArchiveSessionForOptions(app::AppContext& ctx);
  // The strip is on (ShowFilmstrip or the archive session).
  static bool IsOn(app::AppContext& ctx);
  // The normalised layout (0, 1 or 2) and whether it takes canvas space.
  static int Layout(app::AppContext& ctx);
  static bool Docked(app::AppContext& ctx);
  // The strip shows only while the control bar does (layouts 0 and 1 over an unpinned bar).
  static bool DependsOnBar(app::AppContext& ctx);

  // Cells (film_strip_cells.cpp).
  static void ResetRequests(app::AppContext& ctx);
  static void IssueRequests(app::AppContext& ctx, const FilmStripLayout& layout, double nowMs);
  static void ArmRequestTimer(app::AppContext& ctx);
  static void OnRequestTimer(app::AppContext& ctx, HWND hwnd);
  static FilmStripBakePlan PlanBake(uint32_t width, uint32_t height, int px);
  static bool BakeCell(app::AppContext& ctx, plat::gfx::DeviceContext* dc, int index, int px, FilmStripCell& out,
                       bool prebake);
  void EvictCells(int first, int last, int soonFirst, int soonLast);
  static bool PollFailures(app::AppContext& ctx);
  static void PrebakeStep(app::AppContext& ctx, bool repaintPending);
  static void StopPrebake(app::AppContext& ctx, const char* why, int wait);
  static void OnThumbReady(app::AppContext& ctx);
  // The list was published anew (mutation false) or changed in place (mutation true).
  static void RemapAfterListChange(app::AppContext& ctx, bool mutation);
  static int RemapCells(app::AppContext& ctx, int first, int last);
  static int RemapFailed(app::AppContext& ctx, int first, int last);
  static void ResetForSource(app::AppContext& ctx, bool keepSession);
  static void CheckDevice(app::AppContext& ctx);
  static void FlushStats(app::AppContext& ctx);
  void StartPrebake(const char* why, double nowMs);
  void RestartFillClock(double nowMs);

  // Scrolling, input and painting (film_strip_input.cpp, film_strip_paint.cpp).
  static bool IsOnScrollBar(app::AppContext& ctx, const FilmStripLayout& layout, int x, int y);
  static plat::gfx::RectF ThumbRect(app::AppContext& ctx, const FilmStripLayout& layout, bool wide);
  static float ScrollFromThumb(app::AppContext& ctx, const FilmStripLayout& layout, float p);
  static float FollowTarget(app::AppContext& ctx, const FilmStripLayout& layout, int i);
  static bool IsCurrentFullyVisible(app::AppContext& ctx, const FilmStripLayout& layout, float pos);
  static bool FollowCurrent(app::AppContext& ctx, const FilmStripLayout& layout, double nowMs);
  static void RefreshMotionPreference(app::AppContext& ctx);
  static bool OnLButtonDown(app::AppContext& ctx, int x, int y);
  static bool OnMouseMove(app::AppContext& ctx, int x, int y);
  static bool OnLButtonUp(app::AppContext& ctx, int x, int y);
  static bool OnMouseWheel(app::AppContext& ctx, int delta, int x, int y);
  static bool OnMouseLeave(app::AppContext& ctx);
  static void EndDrag(app::AppContext& ctx, const char* why);
  static void OnTickTimer(app::AppContext& ctx);
  static void ChooseTickPeriod(app::AppContext& ctx);
  static void Paint(app::AppContext& ctx, plat::gfx::DeviceContext* dc);
  static void PaintTooltip(app::AppContext& ctx, plat::gfx::DeviceContext* dc);
  static bool BuildTooltipLayout(app::AppContext& ctx, const FilmStripLayout& layout);
  // The tooltip text with the middle of the name cut: base's first ceil(k/2) and last
  // floor(k/2) characters around "…", then the extension and the suffix.
  static std::wstring ElideMiddle(const std::wstring& base, const std::wstring& extension,
                                  const std::wstring& suffix, size_t k);
  // The two-page view shows the current index with current + 1.
  static bool PairShown(app::AppContext& ctx);
  void DropHover();
  void ClearHoverAndTooltip();
  bool Busy() const { return pressed || dragging || thumbDragging; }
};

// The vertical film strip's right inset for a client width, and its reserve for a content
// width (film_strip_layout.cpp).
float FilmStripRightInsetForClientWidth(app::AppContext& ctx, float clientWidth);
float FilmStripRightInsetForContentWidth(app::AppContext& ctx, float contentWidth);
}  // namespace views
