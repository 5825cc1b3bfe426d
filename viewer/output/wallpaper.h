#pragma once
// The desktop wallpaper: the options the dialog edits, and the run that composes one picture
// per monitor at the monitor's pixel size, writes each as PNG and hands them to the desktop
// (platform/shell/desktop_wallpaper.h), or only writes them into a dump folder.
#include <cstdint>
#include <string>
#include <vector>

#include "core/decode/image_data.h"
#include "platform/win/types.h"
#include "platform/window/gdi.h"

namespace plat::imaging {
class Factory;
}

namespace output::wallpaper {

// How a run ended.
enum class ApplyOutcome { Failed, Applied, SavedOnly, Dumped };

struct WallpaperJob {
  vrellcore::ImageData image;  // premultiplied BGRA, shared with the dialog
  bool applyAll = true;
  RECT viewerMonitor{};
  COLORREF background = 0;  // 0x00BBGGRR
  double scale = 1.0;
  double offsetX = 0.0;
  double offsetY = 0.0;
  std::wstring dumpFolder;  // when not empty: write here, apply nothing
  bool result = false;      // set by the worker: every step succeeded
  ApplyOutcome outcome = ApplyOutcome::Failed;
  std::wstring folder;  // where the files went
};

struct MonitorTarget {
  std::wstring devicePath;  // the monitor's output name
  RECT rect{};
};

// The worker body.
void ComposeAndApply(WallpaperJob* job);
// The monitors of the desktop in screen order, physical pixels.
std::vector<MonitorTarget> DesktopMonitors();
// The run over a given monitor list (ComposeAndApply passes DesktopMonitors()).
void ComposeAndApplyOn(WallpaperJob& job, std::vector<MonitorTarget> monitors);

// The placement rule: the picture fitted inside the monitor without enlarging, times scale,
// centred plus the offsets, composited over the background; opaque. False without a factory,
// a picture, a positive monitor size, or when a side passes kMaxSide.
constexpr int kMaxSide = 65536;
bool ComposeMonitorImage(plat::imaging::Factory* factory, const vrellcore::ImageData& picture, int monitorWidth,
                         int monitorHeight, COLORREF background, double scale, double offsetX, double offsetY,
                         vrellcore::ImageData& out);
// The PNG through a temporary file beside it, moved into place; nothing left on failure.
bool WritePng(const vrellcore::ImageData& image, const std::wstring& path);

// The bounding rectangle of the monitors (empty for none).
RECT MonitorBounds(const std::vector<MonitorTarget>& monitors);
// The per-monitor pictures laid into one picture of `bounds` (the GNOME span, the bounding
// rectangle of every monitor); the rest is background.
bool ComposeSpan(const RECT& bounds, const std::vector<MonitorTarget>& monitors,
                 const std::vector<vrellcore::ImageData>& pictures, COLORREF background, vrellcore::ImageData& out);

}  // namespace output::wallpaper
