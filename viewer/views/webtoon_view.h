#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "core/decode/image_data.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/device_context.h"
#include "platform/win/types.h"

struct AppContext;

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
  static void ComputeBudget(AppContext& ctx);
  static double UploadCapMs();
  static void ProcessLoadedPages(AppContext& ctx);
  static bool UpdateResidency(AppContext& ctx, bool allowUploads);
  static bool DrainUploads(AppContext& ctx, float nearDistance);
  static bool UploadPage(AppContext& ctx, WebtoonPage& page, const WebtoonUpload& upload);
  static void Evict(AppContext& ctx, float nearDistance);
  static void RequestReloads(AppContext& ctx, float nearDistance, uint32_t neededWidth);
  static void ReleasePageTiles(AppContext& ctx, WebtoonPage& page);
  static void CheckDeviceLost(AppContext& ctx);
  static int FindPage(AppContext& ctx, int index, const std::wstring& path);
  static void ClearPages(AppContext& ctx);
  // Sets the view's decode and draw widths for strip width w (no engine write).
  static void ComputeWidths(AppContext& ctx, float w);

  // Layout, scrolling and navigation (webtoon_layout.cpp, webtoon_scroll.cpp).
  static float MaxScroll(AppContext& ctx);
  // The page at the view's centre, or null without pages.
  static const WebtoonPage* PageAtViewCenter(AppContext& ctx);
  static int ListIndexOfPage(AppContext& ctx, const WebtoonPage& page);
  static void ScrollToPage(AppContext& ctx, int index);
  // A jump to `target` beyond the loaded pages (frontier: last loaded page's index or -1).
  static void NavigateToPage(AppContext& ctx, int target, int frontier);
  // Makes `page` (or the page at the centre when null) the current entry when it differs.
  static void FollowCenter(AppContext& ctx, const WebtoonPage* page);
  // The strip's scroll keys while it is active (modifiers: bit 0 Ctrl, bit 1 Shift, bit 2 Alt).
  static bool OnScrollKey(AppContext& ctx, unsigned vk, unsigned modifiers);
  // A move while the thumb or the strip is dragged; true when handled.
  static bool OnScrollbarDrag(AppContext& ctx, int y);
  static void ReanchorAfterResize(AppContext& ctx, float oldWidth, float newWidth, float oldHeight, float newHeight,
                                  bool sideChanged);
  // Resolves a pending navigation target after a pump batch.
  static void ResolvePendingTarget(AppContext& ctx, bool appended);

  // Painting (webtoon_paint.cpp).
  static void Paint(AppContext& ctx, plat::gfx::DeviceContext* dc);
  static void PaintScrollbar(AppContext& ctx, plat::gfx::DeviceContext* dc, float stackedHeight);
  static void PaintStatus(AppContext& ctx, plat::gfx::DeviceContext* dc);
  static void EnsureStatusFormat(AppContext& ctx);

  // Lifecycle (webtoon_mode.cpp, webtoon_window.cpp).
  static void Enter(AppContext& ctx, int width);
  static void Exit(AppContext& ctx);
  static void AbortForFolderSwap(AppContext& ctx);
  static void SetWidth(AppContext& ctx, int width);
  // The next wider or narrower strip width.
  static void StepWidth(AppContext& ctx, bool wider);
  static void FitWindowToWidth(AppContext& ctx);
  static void ApplyWindowRectOnEnter(AppContext& ctx);
  static void RestoreWindowRectOnExit(AppContext& ctx);
  static void ChooseExitPage(AppContext& ctx);
  static void SuspendForListMutation(AppContext& ctx);
  // Lays the strip out anew after any change of the file list while it is active.
  static void RebuildAfterListMutation(AppContext& ctx);
  // Stops loading pages while they still arrive; true when it was loading.
  static bool StopLoading(AppContext& ctx);
  // The page a copy takes (path, layout size): 0 shown, 1 still loading, 2 missing or not active.
  static int PageForCopy(AppContext& ctx, std::wstring& path, int& width, int& height);
  static void DumpState(AppContext& ctx);
};

}  // namespace views
