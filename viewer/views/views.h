#pragma once
// The view modes and overlays of the main window. The notices, the welcome text and the
// animation player have their own headers; the other records hold the state the window and
// the commands read.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win/types.h"
#include "core/decode/image_data.h"
#include "platform/gfx/device_context.h"
#include "viewer/filelist/folder_watcher.h"
#include "viewer/views/anim_player.h"
#include "viewer/views/film_strip.h"
#include "viewer/views/notification.h"
#include "viewer/window/scrub_thumb_cache.h"

struct AppContext;
struct GfxDevice;
class IconCache;
namespace plat::gfx {
class DeviceContext;
}
namespace vrellcore {
class Engine;
}

// The view facts the control bar is painted with.
struct ControlBarPaintState {
  int fitMode = 0;
  bool webtoonActive = false;  // the continuous strip is shown
  float webtoonWidth = 0;
  bool dualActive = false;
  bool quadActive = false;
  bool framed = false;          // the viewer is attached to its browser frame
  bool filmStripShown = false;  // the film strip is on or shown
};


// The floating bar at the bottom of the canvas. Two sets of member names for the same
// values: the window's input routing names and the bar's own; the second set are references
// to the first, so the record is never copied.
struct ControlBar {
  bool pinned = true;
  const bool* hiddenSetting = nullptr;  // bound to the ControlBarHidden settings value at window creation
  int pressedElement = -1;
  int hoveredElement = -1;
  int scrubTarget = -1;       // slider drag target index, -1 none
  float sliderPointerX = -1;  // pointer x over the slider (hover or drag), -1 none
  bool sliderDrag = false;
  bool animSliderDrag = false;
  bool summoned = false;
  bool shown = false;
  float opacity = 0.0f;
  float pressScale = 1.0f;
  bool pressed = false;
  bool fadeTimerRunning = false;
  HWND fadeWindow = nullptr;
  bool viewModePopupOpen = false;
  int viewModePopupHoveredRow = -1;
  ScrubThumbCache scrubThumbs;

  // The bar's own state (px are client pixels).
  float bottomInset = 0, wantedBottomInset = 0;
  bool bottomInsetHeld = false;
  float triggerExtra = 0;
  float rightInset = 0, wantedRightInset = 0;
  bool rightInsetHeld = false;
  float loggedRight = 0;
  bool loggedFit = false;
  float loggedBarLeft = 0, loggedBarWidth = 0;
  bool attachedToFrame = false;
  bool appliedHidden = false;
  float hoverScale[20] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  int rippleElement = -1;
  float rippleScale = 1.0f;
  float rippleAlpha = 0.0f;
  std::uint32_t peekDeadline = 0;
  bool peekActive = false;
  std::uint32_t peekMs = 0;
  std::uint32_t timerTicks = 0;
  bool animationPresent = false;
  bool animationSectionShown = false;
  bool animationPlaying = false;
  std::uint64_t animationFrame = 0;
  std::uint64_t animationFrameCount = 0;
  // The bar's names of the routing members.
  int& hovered = hoveredElement;
  bool& scrubbing = sliderDrag;
  bool& frameScrubbing = animSliderDrag;
  int& scrubIndex = scrubTarget;
  float& sliderHoverX = sliderPointerX;
  bool& timerRunning = fadeTimerRunning;
  HWND& timerWindow = fadeWindow;

  ControlBar() = default;
  ControlBar(const ControlBar&) = delete;
  ControlBar& operator=(const ControlBar&) = delete;

  bool Hidden() const { return hiddenSetting && *hiddenSetting; }
  bool Wanted() const { return shown || pinned || summoned; }
  bool SectionShows() const { return animationPresent && animationSectionShown; }

  // Restores the pinned state saved in the settings.
  static void Restore(ControlBar& bar, HWND hwnd, bool pinnedState);
  static void ApplyHiddenSetting(HWND hwnd, const char* source);
  // Timer 104: the bar's fade step.
  static void OnFadeTimer(HWND hwnd, int dpi);
  // Element 0..19 under the point, or -1.
  static int ButtonAt(HWND hwnd, int dpi, int x, int y);
  static bool IsOverViewModePopup(HWND hwnd, int dpi, int x, int y);
  static bool IsOverBar(HWND hwnd, int dpi, int x, int y);
  static bool IsEngaged(HWND hwnd, int dpi);
  static int ViewModePopupItemAt(HWND hwnd, int dpi, int x, int y);
  // Sets the scrub target from the pointer's x over the slider.
  static void ScrubTo(HWND hwnd, int x, int dpi, int count);
  // Animation frame under x, or -1.
  static int CounterIndexAt(HWND hwnd, int dpi, int x);
  static void Wake(HWND hwnd, const char* src);
  static std::uint32_t Peek(HWND hwnd, unsigned ms);
  static void RefreshHover(HWND hwnd, int dpi);
  static bool OnMouseMove(HWND hwnd, int x, int y, int dpi, int count);
  // Geometry of this bar for a client size (px).
  float UsableWidth(float clientWidth, int dpi) const;
  float SliderWidth(float clientWidth, int dpi) const;
  plat::gfx::RectF BarRect(float clientWidth, float clientHeight, int dpi) const;
  plat::gfx::RectF PillRect(float clientWidth, float clientHeight, int dpi) const;
  // All zero for 15, 19, and 17/18 while the animation section is not shown. 15 and 19 are
  // numbers of no element: never drawn, never hit.
  plat::gfx::RectF ElementRect(float clientWidth, float clientHeight, int dpi, int element) const;
  // Draws the bar at its opacity (nothing at 0 or while hidden) from the geometry above.
  void Paint(GfxDevice& device, IconCache& icons, float clientWidth, float clientHeight, int dpi, size_t count,
             int currentIndex, const ControlBarPaintState& state, vrellcore::Engine* engine, bool preview);
  // Play/pause, frame scrubber and frame counter.
  void PaintAnimationSection(GfxDevice& device, float clientWidth, float clientHeight, int dpi, float alpha);
  // Starts timer 104 on the window unless it runs (not while hidden), counting its ticks
  // from 0; every start of the timer goes through here.
  void StartTimer(HWND hwnd, const char* source);
  bool Dragging() const { return sliderDrag || animSliderDrag; }
};

// The welcome text of the empty viewer (drawn by notification_welcome.cpp).
struct WelcomeMessage {
  float phase = 0;  // radians, 0..2 pi
  bool hovered = false;
  bool animating = false;  // timer 103 runs
  plat::gfx::RectF textRect;  // px, where the text was last drawn
  bool textRectValid = false;
  // On: timer 103 every 30 ms; off: the timer stops and the hover and text box are forgotten.
  void SetAnimating(HWND hwnd, bool on);
  void Paint(GfxDevice& dev, const std::wstring& text, float topInset, int dpi, float yFraction);
  // The pointer counts as over the text within 30 px of where it was drawn.
  bool Hovers(float x, float y) const;
};

// One row of the recent-files panel.
struct RecentPanelRow {
  std::wstring path;  // as stored in the recent list
  std::wstring name;
  std::wstring folderText;
  bool isFolder = false;
};

// The recent-files panel of the empty viewer (px are client pixels). The folder flag of row i
// arrives from the detached probe as rowExists[i] (WM_APP+36, checked against generation).
struct RecentPanel {
  int generation = 0;
  std::vector<bool> rowExists;  // one flag per row of the panel: the path is a folder
  std::vector<RecentPanelRow> rows;  // at most 10
  std::vector<plat::gfx::RectF> rowRects, removeRects;
  plat::gfx::RectF panelRect, closeRect;
  int hoveredRow = -1;
  bool closeHot = false;
  bool removeHot = false;
  bool shownLastFrame = false;

  // Rebuilds the rows from the recent list; with a window, a detached thread probes which
  // rows are folders and posts the answer.
  void Refresh(HWND window);
  bool IsFolder(size_t row) const { return row < rowExists.size() && rowExists[row]; }
  int RowAt(int x, int y) const;
  int RemoveButtonAt(int x, int y) const;
  void Paint(GfxDevice& gfx, float top, float bottom, int dpi);
  // The worker: one byte per path, 1 for a folder; posts WM_APP+36 with the generation.
  static void ProbeKinds(std::vector<std::wstring> paths, HWND window, int generation);
  static void PaintFileIcon(plat::gfx::DeviceContext& dc, GfxDevice& gfx, const plat::gfx::RectF& box, float radius,
                            float lineWidth);
};

struct NavButtons {
  float leftOpacity = 0, rightOpacity = 0;
  bool leftHovered = false, rightHovered = false;
  int hotButton = -1;  // 0 left, 1 right, -1 none; follows HitTest on each mouse move
  bool fadeTimerOn = false;
  struct Circle {
    float cx = 0, cy = 0, r = 0;
  };
  // Timer 131: the buttons' fade step.
  static void OnFadeTimer(AppContext& ctx);
  // 0 left, 1 right, -1 none.
  static int HitTest(AppContext& ctx, int x, int y);
  // The hover zones for a pointer over the canvas (inside) or away from it.
  static void UpdateZones(AppContext& ctx, int x, int y, bool inside);
  // A press on a button navigates; true when the press was taken.
  static bool OnClick(AppContext& ctx, int x, int y);
  static bool IsOverButton(AppContext& ctx, int x, int y);
  static Circle ButtonGeometry(AppContext& ctx, bool right);
  // The list position the buttons step from: the current index, else the anchor (at least 0).
  static int CurrentIndex(AppContext& ctx);
  static void Paint(AppContext& ctx, plat::gfx::DeviceContext* dc);
};

// The minimap's layout for the current view.
struct NavMapLayout {
  bool shown = false;
  plat::gfx::RectF mapRect;
  plat::gfx::RectF closeRect;
  float imageToMap[6] = {1, 0, 0, 1, 0, 0};
  float mapToImage[6] = {1, 0, 0, 1, 0, 0};
  float imageWidth = 0, imageHeight = 0;
};

struct NavMap {
  bool shownThisSession = true;
  bool dragging = false;
  bool hovered = false;  // written by the move handler
  NavMapLayout dragLayout;  // the layout taken when the drag began
  bool lastVisible = false;
  float loggedViewportRect[4] = {-1e9f, 0, 0, 0};
  static bool IsShown(AppContext& ctx);
  static NavMapLayout ComputeLayout(AppContext& ctx);
  // Pans the view so that the image point under the map point (x, y) comes to its centre.
  static void CenterViewAt(AppContext& ctx, const NavMapLayout& layout, float x, float y);
  static bool OnLButtonDown(AppContext& ctx, int x, int y);
  static bool OnLButtonUp(AppContext& ctx, int x, int y);
  static void Paint(AppContext& ctx, plat::gfx::DeviceContext* dc);
};

// The fullscreen command palette: a card of ten commands at the left edge (px are client pixels).
struct CommandPalette {
  bool shown = false;
  bool explorerLabel = false;  // the UI-mode row reads "Menu.UiModeViewer"
  int hovered = -1;            // slot under the pointer, -1 none
  plat::gfx::RectF rect;       // the card of the last paint; zero until the first paint after a show
  std::vector<plat::gfx::RectF> slotRects;  // 13 after a paint; separators stay zero

  struct Slot {
    unsigned command;  // 0: separator
    const char* key;
  };
  static const Slot kSlots[13];

  // A client-area mouse move: shows, hides and hovers; true when the palette must be repainted.
  bool OnMouseMove(int x, int y, int dpi, bool fullscreen);
  // The command of the row under the point; 0 when hidden, over no row or a separator.
  unsigned CommandAt(int x, int y) const;
  // Draws the card (shown and fullscreen only) and refreshes rect and slotRects.
  void Paint(GfxDevice& gfx, int dpi, bool fullscreen);
  // Whether the palette is shown and its card holds the point (edges inclusive).
  static bool Contains(AppContext& ctx, int x, int y);
  static unsigned CommandAt(AppContext& ctx, int x, int y);
  // Hover (and the palette's showing at the left edge); true when it wants a repaint.
  static bool OnMouseMove(AppContext& ctx, int x, int y, int dpi, bool fullscreen);
};

// The adjust panel's five sliders over the canvas's top right; its open flag and hover and
// drag rows live in the dispatcher's state, the values in AppContext::adjustValues.
struct AdjustPanel {
  struct Slider {
    const char* key;
    int minimum, maximum, defaultValue;
  };
  static const Slider kSliders[5];
  // The panel rectangle in client pixels.
  static plat::gfx::RectF Rect(AppContext& ctx);
  // -1 closed or outside, 0 close, 1 reset, 10..14 slider rows, 2 elsewhere on the panel.
  static int HitTest(AppContext& ctx, int x, int y);
  static bool OnLButtonDown(AppContext& ctx, int x, int y);
  // Sets slider 0..4 from a point on its track; true (and a repaint) when the value changed.
  static bool SetValueFromX(AppContext& ctx, int slider, int x);
  // The value line of a slider: "+5", "1.50", "100%", "7".
  static std::wstring ValueText(int slider, int value);
  // The address of a slider's value in the adjustments; nullptr for another number.
  static int* Value(AppContext& ctx, int slider);
  // Whether any value differs from its default.
  static bool Changed(AppContext& ctx);
  static void Paint(AppContext& ctx, GfxDevice& gfx);
};

// The grid's geometry for one operation (pixels; cells 192 x 192 plus an 18-pixel name line
// on a 200 x 218 pitch).
struct GridViewLayout {
  float header = 0;  // dpi x 58 / 144: the top of the cells' area
  float clientWidth = 0;
  float visibleHeight = 0;
  int columns = 0;
  int itemCount = 0;
  int rows = 0;
  float contentHeight = 0;
  float leftMargin = 0;
};

// A cached grid thumbnail; path empty: not bound to a path.
struct GridCell {
  plat::gfx::BitmapPtr bitmap;
  std::wstring path;
  uint64_t size = 0;
};

struct GridView {
  bool active = false;
  float scrollY = 0;       // top of the view within the cells' content
  int selectedIndex = -1;
  int hoveredIndex = -1;
  bool thumbDragging = false;  // the scroll-bar thumb is dragged
  int dragStartY = 0;
  float dragStartScroll = 0;
  std::unordered_map<int, GridCell> cells;  // cached thumbnails by list index
  uint32_t deviceGeneration = 0;
  std::wstring selectedPath;
  std::wstring pendingPath;
  bool followCurrent = false;
  bool deferredRequests = false;
  std::vector<PathChange> renames;  // folder-watcher renames since the last full listing
  plat::gfx::TextFormat labelFormat;
  bool labelFormatValid = false;

  static GridViewLayout ComputeLayout(AppContext& ctx);
  static void Enter(AppContext& ctx);
  static void Exit(AppContext& ctx);
  static void SetSelection(AppContext& ctx, int index);
  // Drops the cached thumbnails (they are colour-managed for the display).
  static void ClearThumbnailCache(AppContext& ctx);
  int pendingIndex = -1;  // the list index to select after a list change, -1 none
  // The selected cell's list index; -1 when the grid is not active or nothing is selected.
  static int SelectedIndex(AppContext& ctx);
  static void ScrollSelectionIntoView(AppContext& ctx, const GridViewLayout& layout);
  static void RequestVisibleThumbnails(AppContext& ctx, const GridViewLayout& layout);
  static int RequestThumbnailsAround(AppContext& ctx, const GridViewLayout& layout);
  // 0 none, 1 thumb, 2 track above the thumb, 3 track below.
  static int ScrollbarHitTest(AppContext& ctx, const GridViewLayout& layout, int x, int y);
  static plat::gfx::BitmapPtr CellBitmap(AppContext& ctx, plat::gfx::DeviceContext* dc, int index,
                                         const std::wstring& path, bool bind);
  static int RebindCells(AppContext& ctx, int first, int last);
  // Follows the chain of renames from path; true when path moved to an existing new name.
  static bool ApplyPathChanges(const std::vector<PathChange>& changes, std::wstring& path);
  // The grid's keys while it is active (modifiers: bit 0 Ctrl, bit 1 Shift, bit 2 Alt).
  static bool OnKeyDown(AppContext& ctx, unsigned vk, unsigned modifiers);
  static bool OnLButtonDown(AppContext& ctx, int x, int y);
  static bool OnMouseMove(AppContext& ctx, int x, int y);
  static bool SelectOnRightClick(AppContext& ctx, int x, int y);
  static void Relayout(AppContext& ctx);
  static void OnPathRenamed(AppContext& ctx, const std::wstring& oldPath, const std::wstring& newPath);
  static void OnPathsChanged(AppContext& ctx, const std::vector<PathChange>& changes);
  // Re-finds the selection after the list changed: sync after a change made in place,
  // not sync after a new listing was published.
  static void RemapSelection(AppContext& ctx, bool sync);
  static void Paint(AppContext& ctx, plat::gfx::DeviceContext* dc);
  // The cell index under a client point, -1 none.
  static int CellAt(const GridViewLayout& layout, float scrollY, int x, int y);
  // The visible index range [first, last]; false without rows.
  static bool VisibleRange(const GridViewLayout& layout, float scrollY, int& first, int& last);
};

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

// The pair decision of the two-page view for the current index.
struct DualPairInfo {
  bool paired = false, cover = false, landscapeCurrent = false, landscapeRight = false, hasRight = false;
};

struct DualView {
  bool active = false;  // the two-page view is on
  uint32_t mode = 0;    // 0 plain two-page, 1 smart right to left, 2 smart left to right
  plat::gfx::BitmapPtr rightBitmap;
  vrellcore::ImageData rightPage;
  int32_t rightIndex = -1;
  uint32_t rightBitmapGeneration = 0;
  int32_t refreshIndex = -1;
  uint64_t refreshTarget = 0;
  bool rightFitTarget = false;
  int32_t loggedPairIndex = -2;
  bool loggedPaired = false;
  struct Snap {
    float n = 0, left = 0, top = 0;
  } snap[3];
  int32_t adoptions = 0;
  std::wstring backdropKey;
  int32_t backdropLoggedIndex = -2;
  int32_t backdropLoggedState = 0;
  uint32_t backdropListGeneration = 0;
  uint32_t listGeneration = 0;  // the list generation as the view knows it
  uint32_t rightGeneration = 0;
  uint32_t publishedGeneration = 0;
  std::wstring openRightPath;
  bool openTransition = false;
  bool holdPaired = false;
  uint32_t holdAdoption = 0;  // the spread held on screen (its adoption number), 0 = no hold
  vrellcore::ImageData holdPage;
  plat::gfx::BitmapPtr holdBitmap;
  uint32_t holdBitmapGeneration = 0;
  uint32_t transitionLoggedGeneration = 0;
  bool transitionLogged = false;
  uint64_t holdReleasedEpoch = 0;  // engine epoch whose wait for the left page was released
  // A right page that arrived before its left page: since when (0 none), whether a spread
  // was drawn while it waited, and whether its larger-decode check is due.
  double rightWaitStartMs = 0;
  bool rightWaitedForLeft = false;
  bool refreshPending = false;
  uint32_t lastPairIndex = 0;
  bool pairShown = false;  // a spread was drawn since the last published navigation
  bool reenumNote = false;
  std::wstring reenumRightPath;
  uint64_t reenumRightSize = 0;
  uint32_t reenumAdoptions = 0;
  int32_t reenumRightIndex = -1;
  // The last published left page's request sequence, and whether its publish is awaited.
  uint32_t publishedSequence = 0;
  bool publishedPending = false;

  // A listing was published; pending when the re-anchoring still waits for its picture.
  static void OnListPublished(AppContext& ctx, bool navigatedDuringEnumeration);
  static void OnReenumerated(AppContext& ctx, bool navigatedDuringEnumeration);
  // Lets a held spread go when its left page is the current entry; true when it released one.
  static bool ReleaseHoldIfLeftCurrent(AppContext& ctx, const char* why);
  static void Toggle(AppContext& ctx, int mode);
  // Another view mode was chosen: the two-page view goes off and lets its right page go.
  static void TurnOff(AppContext& ctx);
  static int StepCount(AppContext& ctx, int dir);
  static void EnsureRightPage(AppContext& ctx);
  static void AdoptDecodedRightPage(AppContext& ctx);
  // The larger decode of the right page for the current view box.
  static void RefreshRightPage(AppContext& ctx, const char* why);
  static void ReleaseRightPage(AppContext& ctx);
  // Lets the spread held on screen go.
  static void ReleaseTransitionHold(AppContext& ctx);
  static bool IsLandscape(const vrellcore::ImageData& page);
  static DualPairInfo PairInfo(AppContext& ctx);
  // The integer scale that replaces a fitted scale within half a pixel of it, else 0.
  static float IntegerScaleSnap(float scale, float width, float height, int rotation);
  // The right page is entry max(current, 0) + 1 of this list generation and has pixels.
  static bool RightUpToDate(AppContext& ctx);
  // Whether a list is being opened (its generation is not published yet).
  static bool ListOpening(AppContext& ctx);
  // Pinned title-bar reserve of the page box (0 in full screen or in the frame).
  static float TitleReserve(AppContext& ctx);
  static void Paint(AppContext& ctx, plat::gfx::DeviceContext* dc, int backdropLevel);
  static void DrawSlot(AppContext& ctx, plat::gfx::DeviceContext* dc, const plat::gfx::BitmapPtr& bitmap,
                       float pageWidth, float pageHeight, int orientation, int slot);
  static int DrawBackdrop(AppContext& ctx, plat::gfx::DeviceContext* dc, int index, bool paired, bool rtl,
                          const plat::gfx::BitmapPtr& secondPage, unsigned adoptionCount, int secondOrientation,
                          bool keepPrevious, int level);
};

struct QuadView {
  bool active = false;  // the four-page view is on
  vrellcore::ImageData auxPage[3];
  int32_t auxIndex[3] = {-1, -1, -1};
  bool auxFailed[3] = {false, false, false};
  plat::gfx::BitmapPtr auxBitmap[3];
  uint32_t auxBitmapGeneration[3] = {0, 0, 0};
  uint32_t loggedBase = 0xFFFFFFFFu;
  // Lets all three side pages go.
  static void ReleaseAuxPages(AppContext& ctx);
  static void RealignAuxPages(AppContext& ctx);
  // Asks the engine for the next side page that is not loaded.
  static void RequestNextAuxPage(AppContext& ctx);
  static void AdoptDecodedAuxPage(AppContext& ctx);
  static void Paint(AppContext& ctx, plat::gfx::DeviceContext* dc);
  static void DrawSlot(AppContext& ctx, plat::gfx::DeviceContext* dc, const plat::gfx::BitmapPtr& bitmap,
                       float pageWidth, float pageHeight, int orientation, int slot);
};
