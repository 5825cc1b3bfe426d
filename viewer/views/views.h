#pragma once
// The view modes and overlays of the main window. The notices, the welcome text and the
// animation player have their own headers; the other records hold the state the window and
// the commands read, and their entries have off forms in views_least.cpp and
// view_modes_least.cpp.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/types.h"
#include "core/decode/image_data.h"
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
  float fadeStart = 0.0f;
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
  // All zero for 15, 19, and 17/18 while the animation section is not shown.
  plat::gfx::RectF ElementRect(float clientWidth, float clientHeight, int dpi, int element) const;
  // Draws the bar at its opacity (nothing at 0 or while hidden) from the geometry above.
  void Paint(GfxDevice& device, IconCache& icons, float clientWidth, float clientHeight, int dpi, size_t count,
             int currentIndex, const ControlBarPaintState& state, vrellcore::Engine* engine, bool preview);
  // Play/pause, frame scrubber and frame counter.
  void PaintAnimationSection(GfxDevice& device, float clientWidth, float clientHeight, int dpi, float alpha);
  // Starts timer 104 on the window unless it runs (not while hidden).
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
  // Timer 131: the buttons' fade step.
  static void OnFadeTimer(AppContext& ctx);
  // 0 left, 1 right, -1 none.
  static int HitTest(AppContext& ctx, int x, int y);
  // The hover zones for a pointer over the canvas (inside) or away from it.
  static void UpdateZones(AppContext& ctx, int x, int y, bool inside);
  // A press on a button navigates; true when the press was taken.
  static bool OnClick(AppContext& ctx, int x, int y);
  static bool IsOverButton(AppContext& ctx, int x, int y);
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

struct GridView {
  bool active = false;
  float scrollY = 0;       // top of the view within the cells' content
  int hoveredIndex = -1;
  bool thumbDragging = false;  // the scroll-bar thumb is dragged
  static GridViewLayout ComputeLayout(AppContext& ctx);
  static void SetSelection(AppContext& ctx, int index);
  static void RequestVisibleThumbnails(AppContext& ctx, const GridViewLayout& layout);
  static void SelectOnRightClick(AppContext& ctx, int x, int y);
  static bool OnLButtonDown(AppContext& ctx, int x, int y);
  static bool OnMouseMove(AppContext& ctx, int x, int y);
  std::vector<int> cellCache;  // laid-out cells, cleared on monitor and DPI changes
  static void Exit(AppContext& ctx);
  static void Relayout(AppContext& ctx);
  // Maps the selection onto the changed list; keepCurrent keeps it on the current entry.
  static void RemapSelection(AppContext& ctx, bool keepCurrent);
  static void Enter(AppContext& ctx);
  // The selected cell's list index; -1 when the grid is not active or nothing is selected.
  static int SelectedIndex(AppContext& ctx);
  // The grid's keys while it is active (modifiers: bit 0 Ctrl, bit 1 Shift, bit 2 Alt).
  static bool OnKeyDown(AppContext& ctx, unsigned vk, unsigned modifiers);
};

struct WebtoonPage;

struct WebtoonView {
  int width = 0;
  bool active = false;
  float scrollY = 0;       // top of the view within the stacked strip
  int pendingTarget = -1;  // navigation target beyond the loaded pages, -1 none
  bool thumbDragging = false;
  plat::gfx::RectF scrollbarRect;  // the scroll bar's hit area (all 0 without a bar)
  bool handDragging = false;
  int lastDragY = 0;
  // A move while the thumb or the strip is dragged; true when handled.
  static bool OnScrollbarDrag(AppContext& ctx, int y);
  static float MaxScroll(AppContext& ctx);
  // The page at the view's centre, or null without pages.
  static const WebtoonPage* PageAtViewCenter(AppContext& ctx);
  static int ListIndexOfPage(AppContext& ctx, const WebtoonPage& page);
  bool scrollAnimating = false;  // timer 105
  bool oneShot = false;          // timer 167
  bool savedRectValid = false;   // the window rectangle from before the strip resized it
  RECT savedRect{};
  static void DumpState(AppContext& ctx);
  static void ProcessLoadedPages(AppContext& ctx);
  // Lays the strip out anew after any change of the file list while it is active.
  static void RebuildAfterListMutation(AppContext& ctx);
  static void Exit(AppContext& ctx);
  // The next wider or narrower strip width.
  static void StepWidth(AppContext& ctx, bool wider);
  // Lays the strip out again at the given column width.
  static void SetWidth(AppContext& ctx, int width);
  // Stops loading pages while they still arrive; true when it was loading.
  static bool StopLoading(AppContext& ctx);
  // The strip's scroll keys while it is active (modifiers as for the grid).
  static bool OnScrollKey(AppContext& ctx, unsigned vk, unsigned modifiers);
  // The page a copy takes (path, size on screen): 0 shown, 1 still loading, 2 missing or not active.
  static int PageForCopy(AppContext& ctx, std::wstring& path, int& width, int& height);
};

struct DualView {
  bool active = false;
  // The right page: its decoded picture, list index (-1 none) and list generation.
  vrellcore::ImageData rightPage;
  int32_t rightIndex = -1;
  uint32_t rightGeneration = 0;
  uint32_t listGeneration = 0;  // the list generation as the view knows it
  // The last published left page's request sequence, and whether its publish is awaited.
  uint32_t publishedSequence = 0;
  bool publishedPending = false;
  uint64_t holdReleasedEpoch = 0;  // engine epoch whose wait for the left page was released
  bool pairShown = false;          // a spread was drawn since the last published navigation
  // A right page that arrived before its left page: since when (0 none), whether a spread
  // was drawn while it waited, and whether its larger-decode check is due.
  double rightWaitStartMs = 0;
  bool rightWaitedForLeft = false;
  bool refreshPending = false;
  uint32_t holdAdoption = 0;  // the spread held on screen (its adoption number), 0 = no hold
  // mode 0 plain two-page, 1 smart right to left, 2 smart left to right.
  // A listing was published; pending when the re-anchoring still waits for its picture.
  static void OnListPublished(AppContext& ctx, bool pending);
  // Lets a held spread go when its left page is the current entry; true when it released one.
  static bool ReleaseHoldIfLeftCurrent(AppContext& ctx, const char* why);
  static void Toggle(AppContext& ctx, int mode);
  static void EnsureRightPage(AppContext& ctx);
  // The larger decode of the right page for the current view box.
  static void RefreshRightPage(AppContext& ctx, const char* why);
  // Lets the spread held on screen go.
  static void ReleaseTransitionHold(AppContext& ctx);
  // Another view mode was chosen: the two-page view goes off and lets its right page go.
  static void TurnOff(AppContext& ctx);
};

struct QuadView {
  bool active = false;
  // Turns the four-page view off and lets its side pages go.
  static void ReleaseAuxPages(AppContext& ctx);
  // Asks the engine for the next side page that is not loaded.
  static void RequestNextAuxPage(AppContext& ctx);
};
