#pragma once
// The floating control bar at the bottom of the canvas: its state, geometry, input and
// painting (control_bar.cpp, control_bar_paint.cpp).
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/gfx_types.h"
#include "platform/win/types.h"
#include "viewer/views/scrub_thumb_cache.h"

namespace render {
struct GfxDevice;
class IconCache;
}  // namespace render
namespace engine {
class Engine;
}

namespace views {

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
  void Paint(render::GfxDevice& device, render::IconCache& icons, float clientWidth, float clientHeight, int dpi,
             size_t count, int currentIndex, const ControlBarPaintState& state, engine::Engine* engine, bool preview);
  // The button icons (file name, pixel size) Paint draws at this DPI, in the order drawn.
  std::vector<std::pair<std::wstring, float>> PaintIcons(int dpi) const;
  // Play/pause, frame scrubber and frame counter.
  void PaintAnimationSection(render::GfxDevice& device, float clientWidth, float clientHeight, int dpi, float alpha);
  // Starts timer 104 on the window unless it runs (not while hidden), counting its ticks
  // from 0; every start of the timer goes through here.
  void StartTimer(HWND hwnd, const char* source);
  bool Dragging() const { return sliderDrag || animSliderDrag; }
};

}  // namespace views
