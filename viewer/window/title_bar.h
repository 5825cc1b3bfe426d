#pragma once
// The in-canvas title bar and toolbar of the main window: its record, geometry, hit tests,
// pointer following, painting and test dump. Geometry and hit tests share one code path
// (ButtonRect, FirstVisibleButton and the stored left rectangles), which painting uses too.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/text_layout.h"
#include "platform/win/types.h"

namespace app {
struct AppContext;
}  // namespace app
namespace render {
class GfxDevice;
class IconCache;
}  // namespace render

namespace window {

// The format the title bar draws the window's caption in at `dpi`.
plat::gfx::TextFormat CaptionTextFormat(int dpi);

enum class TitleBarButton : std::int32_t {
  None = 0,
  Exif = 1,
  Gps = 2,
  TextLayer = 3,
  UiMode = 4,
  ViewMode = 5,
  Slideshow = 6,
  Rating = 7,
  Bookmark = 8,
  Settings = 9,
  Fullscreen = 10,
  Pin = 11,
  Minimize = 12,
  Maximize = 13,
  Close = 14,
};

struct TitleBarRect {
  float left = 0, top = 0, right = 0, bottom = 0;
  bool Contains(float x, float y) const { return x >= left && x < right && y >= top && y < bottom; }
};

struct TitleBar {
  std::uint32_t colour = 0xFFFFFFFFu;  // 0xRRGGBB, or -1 for the built-in grey
  // The bookmark fact: the path last asked of the bookmark store and its answer; an empty
  // path makes the next paint ask again.
  std::wstring bookmarkCachePath;
  bool bookmarkCached = false;
  std::int32_t hoveredButton = 0;
  std::int32_t pressedButton = 0;
  bool iconHovered = false;
  bool suppressed = false;
  bool revealed = false;
  bool summoned = false;
  float opacity = 0.0f;
  bool tooltipShown = false;
  std::int32_t tooltipButton = 0;
  std::uint32_t hoverTick = 0;
  // Per-frame facts written by the render callback before each paint.
  bool exifOpen = false;
  bool hasGps = false;
  bool gpsEditable = false;
  bool bookmarked = false;
  bool textLayerOn = false;
  bool textLayerAvailable = false;
  bool slideshowRunning = false;
  std::int32_t rating = 0;
  bool framed = false;
  bool hostMode = false;
  TitleBarRect exifRect, gpsRect, textRect;
  bool leftValid = false;
  float modeLabelWidth = 0.0f;

  // Band height (58 P).
  static float Height(int dpi) { return dpi * 58.0f / 144.0f; }
  // Whether the bar is drawn at all for these pinned/fullscreen facts.
  bool Shown(bool pinned, bool fullscreen) const;

  static TitleBarRect ButtonRect(float clientRight, int dpi, int button);
  static bool IsModeButtonCompact(float clientRight, int dpi);
  static int FirstVisibleButton(float clientRight, int dpi);
  static int ButtonAt(HWND hwnd, int x, int y, int dpi, bool pinned, bool fullscreen);
  bool IsOverIcon(int x, int y, int dpi, bool pinned, bool fullscreen) const;
  static bool IsOverCaption(HWND hwnd, int x, int y, int dpi, bool pinned, bool fullscreen);
  static bool OnMouseMove(HWND hwnd, int x, int y, int dpi, bool pinned, bool fullscreen);
  static std::wstring TooltipText(int button, HWND hwnd, bool pinned);
  static void Paint(TitleBar& bar, render::GfxDevice& device, render::IconCache& icons, HWND hwnd, int dpi, bool pinned,
                    bool fullscreen);
  // The icons (file name, pixel size) a paint of this bar draws at this DPI, in the order drawn.
  static std::vector<std::pair<std::wstring, float>> PaintIcons(const TitleBar& bar, int dpi, bool pinned,
                                                                 bool fullscreen);
  // Test dump of the bar's geometry and state (xq-titlebar-state.txt).
  static void DumpState(HWND hwnd, int dpi);

  // The geometry facts of one bar at one width (mode label, host mode) without a window.
  static TitleBarRect ButtonRectFor(const TitleBar& bar, float clientRight, int dpi, int button);
  static bool IsModeButtonCompactFor(const TitleBar& bar, float clientRight, int dpi);
  static int FirstVisibleButtonFor(const TitleBar& bar, float clientRight, int dpi);
  static int ButtonAtFor(const TitleBar& bar, float clientRight, int x, int y, int dpi, bool pinned, bool fullscreen);
};

}  // namespace window
