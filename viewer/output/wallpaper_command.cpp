// The wallpaper command: the target decoded on its own (the shown picture standing in where
// it may), the options filled from the picture, the viewer's monitor and the stored settings,
// and dialog 214 run over them.
#include <cstring>
#include <string>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/sys/message_box.h"
#include "platform/sys/monitors.h"
#include "platform/window/modal_wait.h"
#include "viewer/foundation/lang.h"
#include "viewer/output/print_current.h"
#include "viewer/output/wallpaper_options.h"

using app::AppContext;

namespace output {

using foundation::Lang;

}  // namespace output

namespace output::wallpaper {
namespace {

void Box(HWND viewer, const char* key) {
  MessageBoxW(viewer, Lang(key), Lang("Wallpaper.Title"), MB_ICONINFORMATION);
}

// A 32-bit top-down DIB section holding a copy of the picture's rows.
HBITMAP PreviewBitmap(const vrellcore::ImageData& image) {
  // No picture gives a null bitmap, which the caller treats as no preview.
  if (!image.IsValid()) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = static_cast<LONG>(image.width);
  // The negative height makes row 0 the top row, the same order as the picture's.
  info.bmiHeader.biHeight = -static_cast<LONG>(image.height);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) return bitmap;
  // Rows of a 32-bit DIB have no padding, while the picture's stride may be wider, so the rows are
  // copied one at a time.
  const size_t row = static_cast<size_t>(image.width) * 4;
  for (uint32_t y = 0; y < image.height; ++y)
    std::memcpy(static_cast<uint8_t*>(bits) + y * row, image.pixels.get() + static_cast<size_t>(y) * image.stride, row);
  return bitmap;
}

}  // namespace

// With snapshot set, the shown picture is a fallback for a failed decode and must be valid from
// the start. Without it, only a successful decode of the path leads to the dialog.
void SetAsWallpaperFrom(AppContext* app, WallpaperMemory& memory, HWND viewer, const vrellcore::ImageData& shown,
                        const std::wstring& path, bool snapshot) {
  if (snapshot && !shown.IsValid()) {
    Box(viewer, "Print.ErrNoDisplayedImage");
    return;
  }
  WallpaperOptions o;
  o.app = app;
  o.memory = &memory;
  o.viewer = viewer;
  if (snapshot) o.image = shown;
  bool decoded = false;
  if (!path.empty()) {
    output::printmgr::IndependentDecodeBlock block;
    block.path = path;
    block.listIndex = -1;
    std::vector<HWND> guarded{viewer};
    const BOOL wasEnabled = IsWindowEnabled(viewer);
    // The viewer takes no mouse or keyboard input during the decode. It is enabled again only if
    // it was before, so a caller that had disabled it finds it unchanged.
    EnableWindow(viewer, FALSE);
    // A false return counts as a failed decode, whatever the block holds.
    if (!plat::RunWorkPumping([&block] { output::printmgr::IndependentDecode(block); }, guarded)) block.ok = false;
    if (wasEnabled) EnableWindow(viewer, TRUE);
    if (block.ok) {
      // Replaces the snapshot put there earlier; after a failed decode that snapshot simply stays.
      o.image = std::move(block.image);
      decoded = true;
      perf::Log("wallpaper", "indep decode %ux%u [%s]", o.image.width, o.image.height,
                block.stats.decoder ? block.stats.decoder : "");
    } else if (snapshot) {
      perf::Log("wallpaper", "indep decode FAIL — snapshot fallback");
    }
  }
  // An empty path without a snapshot ends here as well.
  if (!snapshot && !decoded) {
    perf::Log("wallpaper", "target decode failed — no snapshot fallback");
    Box(viewer, "Misc.ImageOpenFailed");
    return;
  }
  o.preview = PreviewBitmap(o.image);
  if (o.preview) {
    o.previewWidth = static_cast<int>(o.image.width);
    o.previewHeight = static_cast<int>(o.image.height);
  }
  o.autoColor = AutoColor(o.image);
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  // If the query fails, the monitor fields keep their initial values.
  if (GetMonitorInfoW(MonitorFromWindow(viewer, MONITOR_DEFAULTTONEAREST), &mi)) {
    o.monitorRect = mi.rcMonitor;
    o.monitorWidth = mi.rcMonitor.right - mi.rcMonitor.left;
    o.monitorHeight = mi.rcMonitor.bottom - mi.rcMonitor.top;
  }
  ReadStoredSettings(o);
  EnsureOptionsTemplate();
  // The dialog is modal, so the local options outlive it and the preview bitmap can be deleted
  // once the call returns.
  DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kOptionsDialogId), viewer, &OptionsDialogProc,
                  reinterpret_cast<LPARAM>(&o));
  if (o.preview) DeleteObject(o.preview);
}

}  // namespace output::wallpaper
