// Tool names, style defaults and the EditorStyles record.
#include "editor/ui/tool_style.h"

#include <cstdio>
#include <cwchar>
#include <cwctype>

namespace {

// The position is the tool index, and the names go into the saved records, so renaming one makes
// Parse refuse records written under the old name.
constexpr const wchar_t* kToolNames[kToolCount] = {L"Select", L"Pen",    L"Highlighter", L"Line",  L"Arrow",
                                                   L"Rect",   L"Ellipse", L"Number",     L"Text",  L"Eraser",
                                                   L"Emoji",  L"Mosaic", L"Blur",        L"Crop"};

bool SameIgnoringCase(const std::wstring& a, const wchar_t* b) {
  const std::size_t n = std::wcslen(b);
  // Equal lengths are checked first, so the loop can index both strings with one counter.
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  return true;
}

// A whole field of 1..maxLength digits of the base within [min, max].
bool Number(const std::wstring& field, std::size_t maxLength, int base, long long min, long long max, long long& out) {
  // The length limit also prevents overflow: the callers allow at most 10 decimal or 6 hex digits,
  // which fit easily in a long long. Signs and spaces are not digits, so "-1" fails.
  if (field.empty() || field.size() > maxLength) return false;
  long long value = 0;
  for (wchar_t c : field) {
    int digit;
    if (c >= L'0' && c <= L'9') digit = c - L'0';
    else if (base == 16 && c >= L'a' && c <= L'f') digit = c - L'a' + 10;
    else if (base == 16 && c >= L'A' && c <= L'F') digit = c - L'A' + 10;
    else return false;
    // For "1F" in base 16 the value goes 1, then 1 * 16 + 15 = 31.
    value = value * base + digit;
  }
  if (value < min || value > max) return false;
  out = value;
  return true;
}

}  // namespace

const wchar_t* ToolName(int tool) { return tool >= 0 && tool < kToolCount ? kToolNames[tool] : L""; }

int ToolFromName(const std::wstring& name) {
  for (int i = 0; i < kToolCount; ++i) {
    if (SameIgnoringCase(name, kToolNames[i])) return i;
  }
  return -1;
}

// Each thickness set here has to lie within ThicknessRange for the same tool, or a record made
// from the defaults would not parse back; the highlighter's 8 lies in 4..21 and the emoji's 64 in
// 16..256.
ToolStyle ToolStyle::Defaults(int tool) {
  ToolStyle s;
  if (tool == 2) {
    s.color = RGB(160, 220, 60);
    s.thickness = 8;
  } else if (tool == 3 || tool == 6) {
    s.color = RGB(0, 95, 184);
  } else if (tool == 10) {
    s.thickness = 64;
  }
  return s;
}

// Parse uses min and max as the limits of the stored thickness and ignores scale, so records hold
// the unscaled value.
void ToolStyle::ThicknessRange(int tool, int& min, int& max, int& scale) {
  scale = 1;
  if (tool == 2) {
    min = 4;
    max = 21;
    scale = 3;
  } else if (tool == 7) {
    min = 0;
    max = 40;
  } else if (tool == 10) {
    min = 16;
    max = 256;
  } else {
    min = 1;
    max = 24;
  }
}

// Writes 15 fields in the order Parse reads them, so both must change together. Numbers are
// written without a range check; it is Parse that refuses those out of range.
std::wstring ToolStyle::Format(int tool, const ToolStyle& s) {
  if (tool < 0 || tool >= kToolCount) return std::wstring();
  std::wstring font = s.fontName;
  for (auto& c : font) {
    // A bar inside the font name would shift every later field when the record is split. The
    // change is not undone on reading: "A|B" comes back as "A/B".
    if (c == L'|' || c == L';') c = L'/';
  }
  // The same limit Parse sets for this field.
  if (font.size() > 64) font.resize(64);
  // One bit for each style: bold with underline gives 1 + 4 = 5.
  const int flags = (s.bold ? 1 : 0) | (s.italic ? 2 : 0) | (s.underline ? 4 : 0) | (s.strikeout ? 8 : 0);
  wchar_t buffer[256];
  // A COLORREF holds red in its lowest byte, so the hex digits read blue, green, red: RGB(160,
  // 220, 60) is written as 3CDCA0.
  const int n = std::swprintf(buffer, 256, L"%ls|%ls|%06X|%d|%d|%d|%d|%06X|%d|%d|%d|%ls|%d|%d|%d", ToolName(tool), L"v1",
                              static_cast<unsigned>(s.color & 0xFFFFFF), s.thickness, s.textSize, s.strength, s.opacity,
                              static_cast<unsigned>(s.fillColor & 0xFFFFFF), s.fillOpacity, s.fillSwitch ? 1 : 0,
                              s.emojiIndex, font.c_str(), flags, s.align, s.textBackground ? 1 : 0);
  // swprintf returns a negative count when the text does not fit the buffer, and the result is
  // then empty.
  return n > 0 ? std::wstring(buffer, static_cast<std::size_t>(n)) : std::wstring();
}

bool ToolStyle::Parse(int tool, const std::wstring& record, ToolStyle& out) {
  if (tool < 0 || tool >= kToolCount) return false;
  std::vector<std::wstring> f;
  editorstyle::SplitFields(record, f);
  // Fields after the fifteenth are ignored; fewer than fifteen fail.
  if (f.size() < 15) return false;
  // The record must name the very tool asked for. The tool name may differ in case, but the
  // version mark must match exactly.
  if (!SameIgnoringCase(f[0], ToolName(tool)) || f[1] != L"v1") return false;
  int tmin, tmax, tscale;
  ThicknessRange(tool, tmin, tmax, tscale);
  long long color, thickness, textSize, strength, opacity, fillColor, fillOpacity, fillSwitch, emoji, flags, align, bg;
  // Numbers go into wide locals first, so the casts below only see values already within their
  // ranges. The thickness limits depend on the tool: 30 passes for tool 7 but fails for tool 1.
  if (!Number(f[2], 6, 16, 0, 0xFFFFFF, color) || !Number(f[3], 10, 10, tmin, tmax, thickness) ||
      !Number(f[4], 10, 10, 4, 200, textSize) || !Number(f[5], 10, 10, 0, 2, strength) ||
      !Number(f[6], 10, 10, 0, 255, opacity) || !Number(f[7], 6, 16, 0, 0xFFFFFF, fillColor) ||
      !Number(f[8], 10, 10, 0, 255, fillOpacity) || !Number(f[9], 10, 10, 0, 1, fillSwitch) ||
      !Number(f[10], 10, 10, 0, 129, emoji) || f[11].empty() || f[11].size() > 64 ||
      !Number(f[12], 10, 10, 0, 15, flags) || !Number(f[13], 10, 10, 0, 2, align) || !Number(f[14], 10, 10, 0, 1, bg))
    return false;
  ToolStyle s;
  s.color = static_cast<COLORREF>(color);
  s.thickness = static_cast<int>(thickness);
  s.textSize = static_cast<int>(textSize);
  s.strength = static_cast<int>(strength);
  s.opacity = static_cast<int>(opacity);
  s.fillColor = static_cast<COLORREF>(fillColor);
  s.fillOpacity = static_cast<int>(fillOpacity);
  s.fillSwitch = fillSwitch != 0;
  s.emojiIndex = static_cast<int>(emoji);
  s.fontName = f[11];
  s.bold = (flags & 1) != 0;
  s.italic = (flags & 2) != 0;
  s.underline = (flags & 4) != 0;
  s.strikeout = (flags & 8) != 0;
  s.align = static_cast<int>(align);
  s.textBackground = bg != 0;
  out = s;
  return true;
}

namespace editorstyle {

// Gives one piece more than there are bars: "a||b" yields "a", "" and "b", and an empty text
// yields one empty piece. Parse relies on the empty pieces to keep field positions fixed.
void SplitFields(const std::wstring& text, std::vector<std::wstring>& out) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = text.find(L'|', start);
    if (bar == std::wstring::npos) {
      out.push_back(text.substr(start));
      return;
    }
    out.push_back(text.substr(start, bar - start));
    start = bar + 1;
  }
}

}  // namespace editorstyle
