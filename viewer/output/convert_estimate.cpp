// Output sizes, estimates, size texts and the sample name of the batch dialog.
#include "viewer/output/convert_estimate.h"

#include <algorithm>
#include <cstdio>

#include "viewer/foundation/lang.h"
#include "viewer/output/convert_file.h"

namespace output {

using foundation::Lang;

}  // namespace output

namespace output::convertdialog {

// Units step by 1024: 1536 gives "1.5 KB". Rounding comes after the unit is chosen, so 1048575
// shows as "1024.0 KB".
std::wstring FormatSize(std::uint64_t bytes) {
  wchar_t text[64];
  if (bytes < 1024) std::swprintf(text, 64, L"%llu B", static_cast<unsigned long long>(bytes));
  else if (bytes < 1048576) std::swprintf(text, 64, L"%.1f KB", bytes / 1024.0);
  else if (bytes < 1073741824) std::swprintf(text, 64, L"%.2f MB", bytes / 1048576.0);
  else std::swprintf(text, 64, L"%.2f GB", bytes / 1073741824.0);
  return text;
}

PixelSize ConvertOutputSize(std::int64_t sw, std::int64_t sh, const output::ConvertOptions& o) {
  PixelSize out{sw, sh};
  const std::int64_t w = o.width, h = o.height;
  if (w > 0 && h > 0 && sw > 0 && sh > 0) {
    switch (o.resizeMode) {
      case output::kResizeFitWidth:
        // Shrinks but never enlarges. Multiplying first keeps precision: 4000x3000 at width 1000
        // gives 3000 * 1000 / 4000 = 750.
        if (sw > w) out = {w, sh * w / sw};
        break;
      case output::kResizeFitHeight:
        if (sh > h) out = {sw * h / sh, h};
        break;
      case output::kResizeFitBoth: {
        // The smaller ratio makes both sides fit: 4000x2000 in 1000x1000 scales by 0.25 to
        // 1000x500.
        const double scale = std::min(double(h) / double(sh), double(w) / double(sw));
        if (scale < 1.0) out = {std::int64_t(sw * scale), std::int64_t(sh * scale)};
        break;
      }
      case output::kResizeAbsolute:
      case output::kResizePadCanvas:
      case output::kResizeCropCanvas:
        out = {w, h};
        break;
      default: break;
    }
  }
  // Integer division can reach 0: 5000x1 at width 1000 gives a height of 0, raised to 1.
  out.width = std::max<std::int64_t>(out.width, 1);
  out.height = std::max<std::int64_t>(out.height, 1);
  return out;
}

double EstimatedBytesPerPixel(const output::ConvertOptions& o) {
  // Quality becomes a fraction from 0.01 to 1. JPEG at 80 gives 1.5 * 0.8 + 0.05 = 1.25 bytes per
  // pixel.
  const double q = std::clamp(o.quality, 1, 100) / 100.0;
  switch (o.format) {
    case output::kOutJpeg:
      return 1.5 * q + 0.05;
    case output::kOutPng:
      return 2.0;
    case output::kOutWebp:
      // Quality 100 has its own figure, so the estimate jumps from 1.03 at 99 to 1.8.
      return o.quality >= 100 ? 1.8 : q + 0.04;
    case output::kOutAvif:
      return 0.6 * q + 0.02;
    case output::kOutJxl:
      return o.quality >= 100 ? 1.5 : 0.8 * q + 0.03;
    case output::kOutBmp:
      return o.keepAlpha ? 4.0 : 3.0;
    case output::kOutTiff:
      return o.keepAlpha ? 2.0 : 1.5;
    default: return 2.0;
  }
}

std::uint64_t EstimatedOutputBytes(PixelSize output, const output::ConvertOptions& o) {
  // 1920x1080 at 1.25 bytes per pixel gives 2592000.
  return static_cast<std::uint64_t>(double(output.width) * double(output.height) * EstimatedBytesPerPixel(o));
}

// An empty queue yields a bare file name, a filled one a whole path. With auto-rename this looks
// at the disk, so the result can change between calls.
std::wstring SampleOutputName(const std::vector<std::wstring>& queue, const output::ConvertOptions& o) {
  if (queue.empty()) return o.namePrefix + Lang("Convert.SampleFileName") + L"." + output::OutputExtension(o.format);
  std::wstring out;
  if (!output::BuildOutputPath(queue.front(), o, out, nullptr)) return Lang("Convert.NameResolveFailed");
  return out;
}

}  // namespace output::convertdialog
