#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "core/decode/image_data.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/device_context.h"
#include "platform/win/types.h"

namespace app {
struct AppContext;
}  // namespace app

namespace views {

// One bitmap of a resident strip page: a band of at most the device's maximum bitmap size
// rows, with its height in layout pixels.
struct WebtoonTile {
  plat::gfx::BitmapPtr bitmap;
  float height = 0;
};

// One loaded list entry of the continuous strip.
struct WebtoonPage {
  int32_t index = -1;
  std::wstring path;             // the entry's path when it was loaded
  float width = 0, height = 0;   // layout size: decoded size, or the source size of a reduced decode
  std::vector<WebtoonTile> tiles;  // top to bottom; empty when not resident
  uint32_t bitmapWidth = 0, bitmapHeight = 0;
  uint64_t residentBytes = 0;
  bool asked = false;   // a re-decode is requested and not delivered yet
  bool failed = false;  // the last upload or re-decode failed; not asked again while set
  uint32_t drawWidth = 0;  // draw width of the resident re-decode (0: first load)
  double askedAtMs = 0;
  double blankSinceMs = 0;  // first seen on screen without a bitmap (0: not blank)
};

// A decoded page waiting to become bitmaps.
struct WebtoonUpload {
  int32_t index = -1;
  std::wstring path;
  vrellcore::ImageData image;
  bool isReload = false;
  uint32_t reloadDrawWidth = 0;
};

// The continuous strip: every list entry stacked in list order at one width. Pages near the
// view are resident as bitmaps within a memory budget; the others are decoded again when
// they come back (webtoon_residency.cpp); layout, scrolling and painting are in
// webtoon_layout.cpp, webtoon_scroll.cpp and webtoon_paint.cpp, the mode's lifecycle in
// webtoon_mode.cpp and webtoon_window.cpp.
struct WebtoonView {
  bool active = false;
  int width = 0;           // chosen strip width, 0 = fit the view width
  float scrollY = 0;       // top of the view within the stacked strip
  float seenSide = -1, seenViewWidth = -1, seenViewHeight = -1;  // geometry of the last paint
  float loggedX0 = -1, loggedWidth = -1;
  int entryStart = -1;     // list index to scroll to once its page has arrived, -1 none
  int pendingTarget = -1;  // navigation target beyond the loaded pages, -1 none
  std::vector<WebtoonPage> pages;
  // Residency.
  uint32_t deviceGeneration = 0;
  uint64_t residentBytes = 0;
  uint64_t budgetBytes = 0;
  uint32_t decodeWidth = 0, drawWidth = 0;
  std::deque<WebtoonUpload> uploads;
  uint64_t pendingUploadBytes = 0;
  bool oneShot = false;       // timer 167 (the pump) is armed
  bool moreBuffered = false;  // the engine still held pages when the last pump stopped taking them
  bool layoutValid = false;
  std::vector<float> distance, visibleExtent;  // per page, written by the residency pass
  uint64_t evictions = 0, reloads = 0;
  // Lifecycle.
  bool suspended = false;  // stopped for a change of the file list
  std::wstring keptPath;
  bool stopped = false;    // loading was stopped with Esc
  bool statusShown = false;
  uint32_t statusFadeStartTick = 0;
  bool scrollAnimating = false;  // timer 105 (the status fade) is set
  bool thumbDragging = false;
  plat::gfx::RectF scrollbarRect;  // the scroll bar's hit area (all 0 without a bar)
  bool handDragging = false;
  int lastDragY = 0;
  plat::gfx::TextFormat statusTextFormat;  // the status and label text, in the UI font
  bool statusFormatValid = false;
  // The window rectangle from before the mode was entered.
  bool savedRectValid = false;
  RECT savedRect{};

  // Residency (webtoon_residency.cpp, webtoon_uploads.cpp).
  static void ComputeBudget(app::AppContext& ctx);
  static double UploadCapMs();
  static void ProcessLoadedPages(app::AppContext& ctx);
  static bool UpdateResidency(app::AppContext& ctx, bool allowUploads);
  static bool DrainUploads(app::AppContext& ctx, float nearDistance);
  static bool UploadPage(app::AppContext& ctx, WebtoonPage& page, const WebtoonUpload& upload);
  static void Evict(app::AppContext& ctx, float nearDistance);
  static void RequestReloads(app::AppContext& ctx, float nearDistance, uint32_t neededWidth);
  static void ReleasePageTiles(app::AppContext& ctx, WebtoonPage& page);
  static void CheckDeviceLost(app::AppContext& ctx);
  static int FindPage(app::AppContext& ctx, int index, const std::wstring& path);
  static void ClearPages(app::AppContext& ctx);
  // Sets the view's decode and draw widths for strip width w (no engine write).
  static void ComputeWidths(app::AppContext& ctx, float w);

  // Layout, scrolling and navigation (webtoon_layout.cpp, webtoon_scroll.cpp).
  static float MaxScroll(app::AppContext& ctx);
  // The page at the view's centre, or null without pages.
  static const WebtoonPage* PageAtViewCenter(app::AppContext& ctx);
  static int ListIndexOfPage(app::AppContext& ctx, const WebtoonPage& page);
  static void ScrollToPage(app::AppContext& ctx, int index);
  // A jump to `target` beyond the loaded pages (frontier: last loaded page's index or -1).
  static void NavigateToPage(app::AppContext& ctx, int target, int frontier);
  // Makes `page` (or the page at the centre when null) the current entry when it differs.
  static void FollowCenter(app::AppContext& ctx, const WebtoonPage* page);
  // The strip's scroll keys while it is active (modifiers: bit 0 Ctrl, bit 1 Shift, bit 2 Alt).
  static bool OnScrollKey(app::AppContext& ctx, unsigned vk, unsigned modifiers);
  // A move while the thumb or the strip is dragged; true when handled.
  static bool OnScrollbarDrag(app::AppContext& ctx, int y);
  static void ReanchorAfterResize(app::AppContext& ctx, float oldWidth, float newWidth, float oldHeight,
                                  float newHeight, bool sideChanged);
  // Resolves a pending navigation target after a pump batch.
  static void ResolvePendingTarget(app::AppContext& ctx, bool appended);

  // Painting (webtoon_paint.cpp).
  static void Paint(app::AppContext& ctx, plat::gfx::DeviceContext* dc);
  static void PaintScrollbar(app::AppContext& ctx, plat::gfx::DeviceContext* dc, float stackedHeight);
  static void PaintStatus(app::AppContext& ctx, plat::gfx::DeviceContext* dc);
  static void EnsureStatusFormat(app::AppContext& ctx);

  // Lifecycle (webtoon_mode.cpp, webtoon_window.cpp).
  static void Enter(app::AppContext& ctx, int width);
  static void Exit(app::AppContext& ctx);
  static void AbortForFolderSwap(app::AppContext& ctx);
  static void SetWidth(app::AppContext& ctx, int width);
  // The next wider or narrower strip width.
  static void StepWidth(app::AppContext& ctx, bool wider);
  static void FitWindowToWidth(app::AppContext& ctx);
  static void ApplyWindowRectOnEnter(app::AppContext& ctx);
  static void RestoreWindowRectOnExit(app::AppContext& ctx);
  static void ChooseExitPage(app::AppContext& ctx);
  static void SuspendForListMutation(app::AppContext& ctx);
  // Lays the strip out anew after any change of the file list while it is active.
  static void RebuildAfterListMutation(app::AppContext& ctx);
  // Stops loading pages while they still arrive; true when it was loading.
  static bool StopLoading(app::AppContext& ctx);
  // The page a copy takes (path, layout size): 0 shown, 1 still loading, 2 missing or not active.
  static int PageForCopy(app::AppContext& ctx, std::wstring& path, int& width, int& height);
  static void DumpState(app::AppContext& ctx);
};

}  // namespace views
