// The wallpaper options' rules: zoom and offset steps with their limits, the automatic colour
// and the stored settings.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/base/regsettings.h"
#include "viewer/output/wallpaper_options.h"

namespace output::wallpaper {

// The two factors are reciprocal, so one step in and one out return to the same scale, apart from
// rounding: 1.0, 1.1, 1.0. At a limit this no longer holds: zooming in at 10.0 stays there, and
// the next step out gives about 9.09.
void ZoomIn(WallpaperOptions& o) { o.scale = std::clamp(o.scale * 1.1, kMinScale, kMaxScale); }
void ZoomOut(WallpaperOptions& o) { o.scale = std::clamp(o.scale * 0.9090909090909091, kMinScale, kMaxScale); }

// Offsets are fractions of the monitor's size, not pixels: one step of 0.02 is 38.4 pixels on a
// width of 1920, and 75 steps from the centre reach the limit of 1.5.
void Nudge(WallpaperOptions& o, int dx, int dy) {
  o.offsetX = std::clamp(o.offsetX + dx * kOffsetStep, -kMaxOffset, kMaxOffset);
  o.offsetY = std::clamp(o.offsetY + dy * kOffsetStep, -kMaxOffset, kMaxOffset);
}

void ResetPlacement(WallpaperOptions& o) {
  o.scale = 1.0;
  o.offsetX = o.offsetY = 0.0;
  o.bgMode = 0;
}

// autoColor is not computed here, so it must be filled in before mode 1 is used.
COLORREF BackgroundOf(const WallpaperOptions& o) {
  return o.bgMode == 1 ? o.autoColor : o.bgMode == 2 ? o.bgColor : 0;
}

COLORREF AutoColor(const vrellcore::ImageData& image) {
  if (!image.IsValid()) return 0;
  uint64_t sum[3] = {0, 0, 0}, reads = 0;
  // Pixels are 4 bytes in the order blue, green, red, alpha; the fourth is left out of the mean.
  auto add = [&](uint32_t x, uint32_t y) {
    const uint8_t* p = image.pixels.get() + static_cast<size_t>(y) * image.stride + static_cast<size_t>(x) * 4;
    for (int c = 0; c < 3; ++c) sum[c] += p[c];
    ++reads;
  };
  // A width of 15 reads columns 0, 7 and 14. With at least one column and one row, reads is 4 or
  // more, so the divisions below are defined; corners may count twice.
  for (uint32_t x = 0; x < image.width; x += 7) {
    add(x, 0);
    add(x, image.height - 1);
  }
  for (uint32_t y = 0; y < image.height; y += 7) {
    add(0, y);
    add(image.width - 1, y);
  }
  const uint32_t b = static_cast<uint32_t>(sum[0] / reads), g = static_cast<uint32_t>(sum[1] / reads),
                 r = static_cast<uint32_t>(sum[2] / reads);
  // COLORREF keeps red in the low byte, the reverse of the pixel order: r 255, g 32, b 16 give
  // 0x1020FF.
  return r | g << 8 | b << 16;
}

void ApplyStoredApplyAll(bool present, DWORD value, WallpaperOptions& o) {
  if (present) o.applyAll = value != 0;
}
void ApplyStoredBgMode(bool present, DWORD value, WallpaperOptions& o) {
  // An unknown stored mode becomes black, while a missing one keeps the default.
  if (present) o.bgMode = value > 2 ? 0 : static_cast<int>(value);
}
void ApplyStoredBgColor(bool present, DWORD value, WallpaperOptions& o) {
  // The high byte of a COLORREF must be 0 for a plain RGB colour.
  if (present) o.bgColor = value & 0xFFFFFF;
}

// v is shared by the three reads, so a value counts only together with its own present flag.
void ReadStoredSettings(WallpaperOptions& o) {
  DWORD v = 0;
  bool present = regsettings::ReadDword(L"WallpaperApplyAll", v);
  ApplyStoredApplyAll(present, v, o);
  present = regsettings::ReadDword(L"WallpaperBgMode", v);
  ApplyStoredBgMode(present, v, o);
  present = regsettings::ReadDword(L"WallpaperBgColor", v);
  ApplyStoredBgColor(present, v, o);
}

// A control of 300 by 214 pixels and a 1920 by 1080 monitor are limited by width: the box is 270
// by 151, placed at 15, 31.
bool LayoutPreview(const RECT& control, const WallpaperOptions& o, PreviewLayout& out) {
  out = PreviewLayout{};
  if (o.monitorWidth <= 0 || o.monitorHeight <= 0) return false;
  const int cw = control.right - control.left, ch = control.bottom - control.top;
  const double aspect = static_cast<double>(o.monitorWidth) / o.monitorHeight;
  int bw = 0, bh = 0;
  if (static_cast<double>(cw) / std::max(ch, 1) > aspect) {
    bh = static_cast<int>(ch * 0.9);
    bw = static_cast<int>(bh * aspect);
  } else {
    bw = static_cast<int>(cw * 0.9);
    bh = static_cast<int>(bw / aspect);
  }
  out.box.left = control.left + (cw - bw) / 2;
  out.box.top = control.top + (ch - bh) / 2;
  out.box.right = out.box.left + bw;
  out.box.bottom = out.box.top + bh;
  if (o.previewWidth <= 0 || o.previewHeight <= 0 || !o.image.IsValid()) return true;
  const double mw = o.monitorWidth, mh = o.monitorHeight;
  // At scale 1.0 a large picture shrinks to fit and a small one keeps its size: 3840 by 2160 on
  // 1920 by 1080 gives 0.5, 800 by 600 gives 1.0.
  const double base = std::min({mh / o.image.height, mw / o.image.width, 1.0}) * o.scale;
  const double pw = base * o.image.width, ph = base * o.image.height;
  const double x = mw * o.offsetX + mw / 2 - pw / 2, y = mh * o.offsetY + mh / 2 - ph / 2;
  const double k = bw / mw;
  out.picture = RECT{out.box.left + static_cast<LONG>(std::lround(k * x)), out.box.top + static_cast<LONG>(std::lround(k * y)),
                     out.box.left + static_cast<LONG>(std::lround(k * (x + pw))),
                     out.box.top + static_cast<LONG>(std::lround(k * (y + ph)))};
  out.hasPicture = true;
  return true;
}

}  // namespace output::wallpaper
