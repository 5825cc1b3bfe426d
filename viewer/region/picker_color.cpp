// The colour picker's samples, colour models, history and texts.
#include "viewer/region/picker_color.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/text/text.h"
#include "viewer/foundation/lang.h"

namespace region {

using foundation::Lang;

}  // namespace region

namespace region::colorpicker {
namespace {

// Declared separately to carry the attribute, which lets the compiler check the arguments against
// the format string.
std::wstring Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::wstring Format(const char* format, ...) {
  // Holds 255 bytes and the terminator; vsnprintf cuts longer output short instead of overrunning.
  // The bytes are read as UTF-8 afterwards, so signs such as the degree sign count for more than
  // one byte.
  char buf[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  return plat::Utf8ToWide(buf);
}

// The stored pixel a reference coordinate reads: floor((i + 0.5) · size / ref), clamped.
std::uint32_t StoredIndex(int i, std::uint32_t size, float ref) {
  // The half moves the coordinate to its pixel's centre before scaling. With 100 stored pixels for
  // a reference of 400, coordinate 10 gives 10.5 * 100 / 400 = 2.625 and reads pixel 2. Callers
  // make sure that size and ref are above zero, as size - 1 would wrap for an empty image.
  const double v = std::floor((static_cast<double>(i) + 0.5) * size / ref);
  if (v < 0) return 0;
  if (v >= size) return size - 1;
  return static_cast<std::uint32_t>(v);
}

// Hue in degrees from 0, with `max` the largest channel and `d` the spread between largest and
// smallest. A grey has no spread and gets 0, which also avoids the division.
float Hue(float r, float g, float b, float max, float d) {
  if (d == 0) return 0;
  float h;
  // fmod keeps the sign, so a red with more blue than green comes out negative and is lifted by
  // 360 below: for 1, 0, 0.5 this gives -0.5, then -30, then 330.
  if (max == r) h = std::fmod((g - b) / d, 6.0f);
  else if (max == g) h = (b - r) / d + 2;
  else h = (r - g) / d + 4;
  h *= 60;
  if (h < 0) h += 360;
  return h;
}

}  // namespace

// Averages a square centred on (x, y), given in reference coordinates. A size of 0 or 1 reads one
// pixel and 3 reads 3 x 3; an even size reads one more each way, so 2 also covers 3 x 3. Past the
// border the edge pixels are read again and counted again. On failure `out` is opaque black.
bool SampleBox(const vrellcore::ImageData& image, float refW, float refH, int x, int y, int size, PickedColor& out) {
  out = PickedColor{0, 0, 0, 255};
  if (!image.pixels || image.width == 0 || image.height == 0 || !(refW > 0) || !(refH > 0) || size < 0) return false;
  const int half = size / 2;
  std::uint64_t sum[4] = {0, 0, 0, 0};
  std::uint64_t n = 0;
  for (int j = y - half; j <= y + half; ++j) {
    const std::uint8_t* row = image.pixels.get() + static_cast<std::size_t>(StoredIndex(j, image.height, refH)) * image.stride;
    for (int i = x - half; i <= x + half; ++i) {
      const std::uint8_t* p = row + static_cast<std::size_t>(StoredIndex(i, image.width, refW)) * 4;
      int b = p[0], g = p[1], r = p[2];
      const int a = p[3];
      // Partly transparent pixels are stored premultiplied and are divided back to their full
      // colour, rounded: 64 at alpha 128 gives (64 * 255 + 64) / 128 = 128. Alpha 0 is skipped
      // because it cannot be divided by, and 255 needs no change.
      if (a > 0 && a < 255) {
        r = std::min(255, (r * 255 + a / 2) / a);
        g = std::min(255, (g * 255 + a / 2) / a);
        b = std::min(255, (b * 255 + a / 2) / a);
      }
      sum[0] += r, sum[1] += g, sum[2] += b, sum[3] += a;
      ++n;
    }
  }
  // Adding n / 2 rounds to nearest: a sum of 14 over 9 pixels gives (14 + 4) / 9 = 2, where plain
  // division would give 1.
  out.r = static_cast<int>((sum[0] + n / 2) / n);
  out.g = static_cast<int>((sum[1] + n / 2) / n);
  out.b = static_cast<int>((sum[2] + n / 2) / n);
  out.a = static_cast<int>((sum[3] + n / 2) / n);
  return true;
}

float HalfToFloat(std::uint16_t half) {
  const unsigned exponent = (half >> 10) & 0x1F, mantissa = half & 0x3FF;
  float v;
  if (exponent == 0) {
    // Exponent 0 holds zero and the subnormal numbers, which are plain multiples of 2 to the power
    // of -24.
    v = static_cast<float>(mantissa) * std::ldexp(1.0f, -24);
  } else if (exponent == 31) {
    // Infinity becomes 65504, the largest finite half, and NaN becomes 0, so a single such pixel
    // cannot make the whole average infinite or NaN.
    v = mantissa ? 0.0f : 65504.0f;
  } else {
    // Moves the exponent from bias 15 to bias 127, hence 112, and the ten mantissa bits to the top
    // of the 23. For 0x3C00 the exponent 15 becomes 127, which is 1.0.
    const std::uint32_t bits = (exponent + 112) << 23 | mantissa << 13;
    std::memcpy(&v, &bits, 4);
  }
  return (half & 0x8000) ? -v : v;
}

// The HDR counterpart of SampleBox, with the same square and edge rule. Pixels are four packed
// halves, of which the first three are read, in red, green, blue order; values above 1 are kept.
bool SampleHdrBox(const vrellcore::ImageData& image, float refW, float refH, int x, int y, int size, HdrColor& out) {
  out = HdrColor{};
  if (!image.hdr || image.hdrWidth == 0 || image.hdrHeight == 0 || !(refW > 0) || !(refH > 0) || size < 0) return false;
  const int half = size / 2;
  double sum[3] = {0, 0, 0};
  int n = 0;
  const std::size_t rowBytes = static_cast<std::size_t>(image.hdrWidth) * 8;
  for (int j = y - half; j <= y + half; ++j) {
    const std::uint8_t* row = image.hdr.get() + StoredIndex(j, image.hdrHeight, refH) * rowBytes;
    for (int i = x - half; i <= x + half; ++i) {
      std::uint16_t h[3];
      std::memcpy(h, row + static_cast<std::size_t>(StoredIndex(i, image.hdrWidth, refW)) * 8, sizeof h);
      sum[0] += HalfToFloat(h[0]), sum[1] += HalfToFloat(h[1]), sum[2] += HalfToFloat(h[2]);
      ++n;
    }
  }
  out.r = static_cast<float>(sum[0] / n);
  out.g = static_cast<float>(sum[1] / n);
  out.b = static_cast<float>(sum[2] / n);
  return true;
}

void ToHsl(const PickedColor& c, float& h, float& s, float& l) {
  const float r = c.r / 255.0f, g = c.g / 255.0f, b = c.b / 255.0f;
  const float max = std::max({r, g, b}), min = std::min({r, g, b}), d = max - min;
  h = Hue(r, g, b, max, d);
  const float L = (max + min) / 2;
  // The divisor reaches zero only for black and white, where the spread is zero too, so the test
  // on d covers it. The colour 255, 128, 128 gives a saturation of 100 and a lightness of 75.1.
  s = (d > 0 ? d / (1 - std::fabs(2 * L - 1)) : 0) * 100;
  l = L * 100;
}

void ToHsv(const PickedColor& c, float& h, float& s, float& v) {
  const float r = c.r / 255.0f, g = c.g / 255.0f, b = c.b / 255.0f;
  const float max = std::max({r, g, b}), min = std::min({r, g, b}), d = max - min;
  h = Hue(r, g, b, max, d);
  // Black has a maximum of 0 and would divide by zero, so its saturation is set to 0. For 255,
  // 128, 128 the saturation is 49.8, unlike the 100 of ToHsl.
  s = (max > 0 ? d / max : 0) * 100;
  v = max * 100;
}

void ToCmyk(const PickedColor& c, int& cyan, int& magenta, int& yellow, int& key) {
  const float r = c.r / 255.0f, g = c.g / 255.0f, b = c.b / 255.0f;
  const float k = 1 - std::max({r, g, b});
  // Pure black would make 1 - k zero in the divisions below, so it is answered directly as key
  // alone. For 128, 64, 0 the results are 0, 50, 100 and 50.
  if (k >= 1) {
    cyan = magenta = yellow = 0;
    key = 100;
    return;
  }
  cyan = static_cast<int>(std::lround((1 - r - k) / (1 - k) * 100));
  magenta = static_cast<int>(std::lround((1 - g - k) / (1 - k) * 100));
  yellow = static_cast<int>(std::lround((1 - b - k) / (1 - k) * 100));
  key = static_cast<int>(std::lround(k * 100));
}

// Moves a colour already in the list to the front instead of adding it twice: pushing B onto A, B,
// C gives B, A, C. The oldest entries drop off the end past the limit.
void PushRecent(std::deque<std::uint32_t>& recent, std::uint32_t rgb) {
  const auto it = std::find(recent.begin(), recent.end(), rgb);
  if (it != recent.end()) recent.erase(it);
  recent.push_front(rgb);
  while (recent.size() > kRecentColours) recent.pop_back();
}

std::wstring HexText(const PickedColor& c) { return Format("#%02X%02X%02X", c.r, c.g, c.b); }
std::wstring RgbFunctionText(const PickedColor& c) { return Format("rgb(%d, %d, %d)", c.r, c.g, c.b); }

std::wstring SourceLabel(SourceState state, bool hasIcc) {
  std::wstring label = Lang("Picker.SrcLabel");
  if (state == SourceState::Ready && !hasIcc) label += L" (sRGB)";
  return label;
}

// With no source the result is empty and callers leave the line out. The long form adds the
// source's rgb() text, while the short one adds the displayed colour's hex for comparison. A ready
// source whose sample failed falls through to the failure text.
std::wstring SourceLine(SourceState state, bool hasIcc, const PickedColor& display, const PickedColor& source,
                        bool sourceOk, bool longForm) {
  if (state == SourceState::None) return {};
  std::wstring line = SourceLabel(state, hasIcc);
  if (state == SourceState::DisplayIsSource) return line + L" = " + Lang("Picker.DispLabel");
  const std::wstring displaySuffix = std::wstring(L" \u00B7 ") + Lang("Picker.DispLabel") + L"  " + HexText(display);
  if (state == SourceState::Ready && sourceOk) {
    line += L"  " + HexText(source);
    line += longForm ? L" \u00B7 " + RgbFunctionText(source) : displaySuffix;
    return line;
  }
  const char* key = state == SourceState::Loading    ? "Picker.SrcLoading"
                    : state == SourceState::Oversize ? "Picker.SrcOversize"
                                                     : "Picker.SrcFailed";
  line += std::wstring(L"  ") + Lang(key);
  if (!longForm) line += displaySuffix;
  return line;
}

std::wstring FullText(const ColourTexts& t) {
  const PickedColor& c = t.display;
  float h, s, l, hv, sv, v;
  ToHsl(c, h, s, l);
  ToHsv(c, hv, sv, v);
  int cy, m, ye, k;
  ToCmyk(c, cy, m, ye, k);
  std::deque<std::wstring> lines;
  lines.push_back(HexText(c));
  lines.push_back(Format("RGB: %d, %d, %d", c.r, c.g, c.b));
  // Alpha gets its own line only when the colour is not fully opaque.
  if (c.a < 255) lines.push_back(Format("A: %d", c.a));
  lines.push_back(Format("HSL: %.0f\u00B0, %.0f%%, %.0f%%", h, s, l));
  lines.push_back(Format("HSV: %.0f\u00B0, %.0f%%, %.0f%%", hv, sv, v));
  lines.push_back(Format("CMYK: %d%%, %d%%, %d%%, %d%%", cy, m, ye, k));
  std::wstring position = Format("x, y: %d, %d", t.x, t.y);
  if (t.sampleSize > 1) position += Format(" (%d\u00D7%d)", t.sampleSize, t.sampleSize);
  lines.push_back(position);
  lines.push_back(std::wstring(Lang("Picker.DispLabel")) + L"  " + HexText(c) + L" \u00B7 " + RgbFunctionText(c));
  const std::wstring source = SourceLine(t.sourceState, t.hasIcc, c, t.source, t.sourceOk, true);
  if (!source.empty()) lines.push_back(source);
  if (t.hdrOk) lines.push_back(Format("HDR: %.3f, %.3f, %.3f", t.hdr.r, t.hdr.g, t.hdr.b));
  std::wstring out;
  // The break goes before each line but the first, so the text has no trailing line break.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += L"\r\n";
    out += lines[i];
  }
  return out;
}

// The same values as FullText in the panel's shorter layout: alpha shares the RGB line, there is
// no separate hex line, the pinned mark follows the position, and the source line uses the short
// form.
std::deque<std::wstring> PanelLines(const ColourTexts& t) {
  const PickedColor& c = t.display;
  float h, s, l, hv, sv, v;
  ToHsl(c, h, s, l);
  ToHsv(c, hv, sv, v);
  int cy, m, ye, k;
  ToCmyk(c, cy, m, ye, k);
  std::deque<std::wstring> lines;
  lines.push_back(c.a > 254 ? Format("RGB  %d, %d, %d", c.r, c.g, c.b)
                            : Format("RGB  %d, %d, %d \u00B7 A %d", c.r, c.g, c.b, c.a));
  lines.push_back(Format("HSL  %.0f\u00B0, %.0f%%, %.0f%%", h, s, l));
  lines.push_back(Format("HSV  %.0f\u00B0, %.0f%%, %.0f%%", hv, sv, v));
  lines.push_back(Format("CMYK  %d%%, %d%%, %d%%, %d%%", cy, m, ye, k));
  std::wstring position = t.sampleSize < 2 ? Format("x, y  %d, %d", t.x, t.y)
                                           : Format("x, y  %d, %d \u00B7 %d\u00D7%d", t.x, t.y, t.sampleSize, t.sampleSize);
  if (t.pinned) position += std::wstring(L" \u00B7 ") + Lang("Picker.Pinned");
  lines.push_back(position);
  const std::wstring source = SourceLine(t.sourceState, t.hasIcc, c, t.source, t.sourceOk, false);
  if (!source.empty()) lines.push_back(source);
  if (t.hdrOk) lines.push_back(Format("HDR  %.3f, %.3f, %.3f", t.hdr.r, t.hdr.g, t.hdr.b));
  return lines;
}

}  // namespace region::colorpicker
