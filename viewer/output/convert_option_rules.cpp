// The option controls' reading and enabling rules.
#include "viewer/output/convert_option_rules.h"

#include <climits>

namespace output::convertdialog {
namespace {

constexpr std::size_t kMaxText = 1023;

// An index outside 0..last leaves `field` alone, so a control reporting -1 for no selection keeps
// the earlier option.
void Index(int index, int last, int& field) {
  if (index >= 0 && index <= last) field = index;
}

std::wstring Cut(const std::wstring& text) { return text.size() > kMaxText ? text.substr(0, kMaxText) : text; }

}  // namespace

bool EditNumber(const std::wstring& text, int& value) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
  // Empty text or blanks alone are no number; `value` is left untouched on this and the other
  // false returns.
  if (i == text.size()) return false;
  long long v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < L'0' || text[i] > L'9') return false;
    v = v * 10 + (text[i] - L'0');
    // Checked after each digit, so `v` is at most INT_MAX before the next multiplication and
    // cannot overflow however long the text is: "2147483648" fails on its last digit.
    if (v > INT_MAX) return false;
  }
  value = static_cast<int>(v);
  return true;
}

void ReadOptionValues(const ConvertControlValues& c, output::ConvertOptions& o) {
  Index(c.rotationRadio, 4, o.rotation);
  // The enums pass through an int because Index writes one; it starts at the current value, so an
  // invalid index casts back to the same mode.
  int v = static_cast<int>(o.resizeMode);
  Index(c.resizeIndex, 6, v);
  o.resizeMode = static_cast<output::ConvertResize>(v);
  EditNumber(c.widthText, o.width);
  EditNumber(c.heightText, o.height);
  v = static_cast<int>(o.format);
  Index(c.formatIndex, 6, v);
  o.format = static_cast<output::OutputFormat>(v);
  // Read into `q` first so that it can be clamped: "250" gives 100, while empty text keeps the old
  // quality.
  if (int q = 0; EditNumber(c.qualityText, q)) o.quality = q < 1 ? 1 : q > 100 ? 100 : q;
  o.keepAlpha = c.keepAlpha;
  o.transparentPad = c.transparentPad;
  o.pngQuantize = c.pngQuantize;
  o.deleteSource = c.deleteSource;
  v = static_cast<int>(o.metadataMode);
  Index(c.metadataIndex, 2, v);
  o.metadataMode = static_cast<output::ConvertExifMode>(v);
  v = static_cast<int>(o.duplicateMode);
  Index(c.duplicateIndex, 2, v);
  o.duplicateMode = static_cast<output::ConvertDupMode>(v);
  Index(c.locationRadio, 2, o.outputLocation);
  o.otherFolder = Cut(c.otherFolder);
  o.subFolderName = Cut(c.subFolderName);
  o.namePrefix = Cut(c.namePrefix);
}

ConvertOptionEnables OptionEnables(const output::ConvertOptions& o) {
  ConvertOptionEnables e;
  const bool pad = o.resizeMode == output::kResizePadCanvas;
  const bool alpha = FormatCarriesAlpha(o.format) && o.keepAlpha;
  e.size = o.resizeMode != output::kResizeNone;
  // The margin colour matters unless the margins really come out transparent. JPEG carries no
  // alpha, so with it the colour stays live even while transparentPad is set.
  e.colour = pad && !(alpha && o.transparentPad);
  e.transparency = pad && alpha;
  e.metadata = o.format == output::kOutJpeg || o.format == output::kOutPng || o.format == output::kOutBmp ||
               o.format == output::kOutTiff;
  return e;
}

void ApplyStoredDupMode(bool isDword, unsigned value, output::ConvertOptions& o) {
  if (isDword && value <= 2) o.duplicateMode = static_cast<output::ConvertDupMode>(value);
}

}  // namespace output::convertdialog
