// The about box's credits panel: the rolling lines, their fonts, the painting over the starry
// background and the roll by the timer and the wheel.
#include <cmath>
#include <cstdint>
#include <cwchar>
#include <string>

#include "platform/text/text.h"
#include "platform/window/gdi.h"
#include "platform/window/window.h"
#include "viewer/foundation/lang.h"
#include "viewer/options/about_dialog.h"
#include "viewer/options/update_build.h"

namespace options {

using foundation::Lang;

namespace {

// Builds the list of credit lines, paints it and moves it. The shared value is the state's
// `offset`, the distance the roll has risen from the panel's bottom edge: the timer step and the
// wheel change it and invalidate the panel, and PaintCredits turns it into line positions.
// CreditLineHeight serves both the painting and the length of a full turn, so the two stay in
// step. The state's DPI, fonts and credits must be set before the first paint.
constexpr COLORREF kBackground = RGB(16, 24, 32);
constexpr COLORREF kGold = RGB(217, 178, 74);
constexpr COLORREF kCream = RGB(232, 226, 208);
constexpr COLORREF kGrey = RGB(150, 148, 138);
constexpr COLORREF kRule = RGB(90, 78, 44);
constexpr COLORREF kStar = RGB(64, 76, 96);
constexpr COLORREF kGoldStar = RGB(122, 104, 58);
constexpr int kFade = 48;
constexpr double kRollPxPerSecond = 26;
constexpr double kWheelPx = 40;

// The order is the index into AboutState::fonts. The dialog code reaches the notices font by its
// number, 4, so moving a slot means changing it there too.
enum FontSlot { kFontTitle, kFontHeading, kFontBody, kFontSmall, kFontNotices, kFontPledge };

// Scales a 96 DPI length and rounds to the nearest pixel: 10 at 144 DPI gives 15.
int Px(int px96, UINT dpi) { return static_cast<int>(std::lround(px96 * static_cast<double>(dpi) / 96.0)); }

FontSlot FontOf(CreditType type) {
  switch (type) {
    case kTitle: return kFontTitle;
    case kHeading: return kFontHeading;
    case kSmall: return kFontSmall;
    case kPledge: return kFontPledge;
    default: return kFontBody;
  }
}

COLORREF ColourOf(CreditType type) {
  switch (type) {
    case kTitle:
    case kHeading: return kGold;
    case kSmall: return kGrey;
    default: return kCream;
  }
}

HFONT MakeFont(const wchar_t* face, int weight, int height96, UINT dpi) {
  LOGFONTW lf{};
  // A negative height asks for the character height without the internal leading; a positive one
  // would mean the whole cell.
  lf.lfHeight = -Px(height96, dpi);
  lf.lfWeight = weight;
  lf.lfCharSet = 1;  // DEFAULT_CHARSET
  lf.lfQuality = 5;  // CLEARTYPE_QUALITY
  // The structure starts zeroed and at most LF_FACESIZE - 1 characters are copied, so the name
  // stays terminated.
  std::wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirectW(&lf);
}

void Fill(HDC dc, int l, int t, int r, int b, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  RECT rc{l, t, r, b};
  FillRect(dc, &rc, brush);
  DeleteObject(brush);
}

void Centred(HDC dc, const std::wstring& text, HFONT font, COLORREF colour, int width, int top, int height) {
  if (text.empty()) return;
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  SetTextColor(dc, colour);
  RECT band{0, top, width, top + height};
  // DT_NOPREFIX keeps an '&' in the text from turning into an underline.
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &band, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  if (old) SelectObject(dc, old);
}

void AddSection(std::vector<CreditLine>& out, const char* key) {
  out.push_back({std::wstring(L"\u25C6  ") + Lang(key) + L"  \u25C6", kHeading});
}

void AddBody(std::vector<CreditLine>& out, const char* key) {
  const std::wstring text = Lang(key);
  size_t at = 0;
  // Splits at each '|', and an empty piece becomes a spacer: "a||b" gives a body line, a blank and
  // a body line. An empty text still gives one blank.
  while (true) {
    const size_t bar = text.find(L'|', at);
    const std::wstring piece = text.substr(at, bar == std::wstring::npos ? std::wstring::npos : bar - at);
    out.push_back(piece.empty() ? CreditLine{L"", kBlank} : CreditLine{piece, kBody});
    if (bar == std::wstring::npos) break;
    at = bar + 1;
  }
}

HWND Panel(HWND dialog) { return GetDlgItem(dialog, kCredits); }

int PanelHeight(HWND dialog) {
  RECT rc{};
  GetClientRect(Panel(dialog), &rc);
  return rc.bottom - rc.top;
}

}  // namespace

AboutState* StateOf(HWND dialog) {
  return dialog ? reinterpret_cast<AboutState*>(GetWindowLongPtrW(dialog, DWLP_USER)) : nullptr;
}
const AboutState& State(HWND dialog) { return *StateOf(dialog); }
AboutState& MutableState(HWND dialog) { return *StateOf(dialog); }

int CreditLineHeight(CreditType type, UINT dpi) {
  // Indexed by CreditType, so a new type needs its height at the same position. A body line is 26
  // px at 96 DPI and 39 at 144.
  static constexpr int kHeights[] = {64, 30, 34, 26, 22, 24, 46};
  return Px(kHeights[type], dpi);
}

std::vector<CreditLine> BuildCredits() {
  std::vector<CreditLine> out;
  out.push_back({L"", kBlank});
  // Pairs of language keys, a heading and its body. The texts are fetched while the list is built,
  // so a built list keeps the language it was made in.
  const char* sections[][2] = {{"About.SecLicense", "About.LicenseBody"},
                               {"About.SecCopyright", "About.CopyrightBody"},
                               {"About.SecFeatures", "About.FeaturesBody"},
                               {"About.SecThanks", "About.ThanksBody"}};
  for (const auto& s : sections) {
    AddSection(out, s[0]);
    AddBody(out, s[1]);
    out.push_back({L"", kBlank});
    out.push_back({L"", kBlank});
  }
  out.push_back({options::Copyright(), kSmall});
  out.push_back({options::Homepage(), kSmall});
  out.push_back({L"", kBlank});
  out.push_back({L"", kBlank});
  return out;
}

double TotalRollHeight(const AboutState& s, int panelHeight) {
  // The panel's height counts because the roll starts below the bottom edge and has to leave at
  // the top: 1000 px of lines in a 400 px panel take 1400 px for one turn.
  double total = panelHeight;
  for (const CreditLine& line : s.credits) total += CreditLineHeight(line.type, s.dpi);
  return total;
}

void CreateAboutFonts(AboutState& s) {
  // Frees the fonts already held, so calling this again does not leak them.
  DeleteAboutFonts(s);
  const UINT dpi = s.dpi;
  s.fonts[kFontTitle] = MakeFont(L"DejaVu Serif", 700, 34, dpi);
  s.fonts[kFontHeading] = MakeFont(L"Noto Sans CJK KR", 600, 16, dpi);
  s.fonts[kFontBody] = MakeFont(L"Noto Sans CJK KR", 400, 14, dpi);
  s.fonts[kFontSmall] = MakeFont(L"Noto Sans CJK KR", 400, 11, dpi);
  s.fonts[kFontNotices] = MakeFont(L"DejaVu Sans Mono", 400, 12, dpi);
  s.fonts[kFontPledge] = MakeFont(L"Noto Sans CJK KR", 700, 17, dpi);
}

void DeleteAboutFonts(AboutState& s) {
  for (HFONT& f : s.fonts) {
    if (f) DeleteObject(f);
    // Clearing the handle makes a second call harmless.
    f = nullptr;
  }
}

void PaintCredits(AboutState& s, HDC target, int width, int height) {
  // Besides having nothing to draw, a zero width or height would divide by zero when the stars are
  // placed.
  if (width <= 0 || height <= 0 || !target) return;
  // Everything is drawn into a bitmap in memory and copied over in one step, so the panel does not
  // flicker while it rolls.
  HDC dc = CreateCompatibleDC(target);
  HBITMAP bitmap = dc ? CreateCompatibleBitmap(target, width, height) : nullptr;
  if (!bitmap) {
    if (dc) DeleteDC(dc);
    return;
  }
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  const UINT dpi = s.dpi;
  Fill(dc, 0, 0, width, height, kBackground);

  // The start value and the step are fixed, so for a given panel size the stars land on the same
  // pixels at every paint and stand still behind the moving text. The unsigned sum wraps by the
  // language's rules.
  std::uint32_t value = 0xDAA66D13u;
  for (int i = 0; i < 48; ++i) {
    const int x = static_cast<int>(value % static_cast<std::uint32_t>(width));
    // Shifting away the low bits keeps y from simply following x.
    const int y = static_cast<int>((value >> 11) % static_cast<std::uint32_t>(height));
    const COLORREF c = i % 7 == 0 ? kGoldStar : kStar;
    Fill(dc, x, y, x + (i % 5 == 0 ? 2 : 1), y + 1, c);
    value += 0x9E3779B1u;
  }

  SetBkMode(dc, TRANSPARENT);
  int y = Px(10, dpi);
  const bool explorer = IsExplorerExecutable();
  const std::wstring version = std::wstring(Lang("Cmd.AboutVersion")) + L" " +
                               plat::Utf8ToWide(options::ProductVersion()) + L" (appver " +
                               std::to_wstring(options::VersionNumber()) + L", " + Lang("About.Build") + L" 0, x64)";
  // These lines stand still above the roll; only the credits below them move.
  const CreditLine header[] = {{Lang(explorer ? "About.TitleExplorer" : "About.Title"), kTitle},
                               {Lang("Cmd.AboutTagline"), kTagline},
                               {version, kSmall}};
  for (const CreditLine& line : header) {
    const int h = CreditLineHeight(line.type, dpi);
    Centred(dc, line.text, s.fonts[FontOf(line.type)], ColourOf(line.type), width, y, h);
    y += h;
  }
  const int band = CreditLineHeight(kPledge, dpi);
  // The gold box is 4 px (at 96 DPI) shorter than its band at top and bottom, and the pledge is
  // written on it in the background colour.
  Fill(dc, width / 10, y + Px(4, dpi), width - width / 10, y + band - Px(4, dpi), kGold);
  Centred(dc, Lang("About.Pledge"), s.fonts[kFontPledge], kBackground, width, y, band);
  y += band + Px(6, dpi);
  Fill(dc, width / 5, y, 4 * width / 5, y + 1, kRule);
  // The roll's upper edge. At 96 DPI: 10 + 64 + 30 + 22 = 126 below the header, plus 46 + 6 for
  // the pledge puts the rule at 178 and this at 180.
  const int top = y + 2;

  // Placed here since `top` is known only while painting, and once only, or each paint would undo
  // the roll. With height 400 and top 180 the offset is 110, so the first line starts at 290,
  // midway between the two edges.
  if (!s.offsetPlaced) {
    s.offset = (height - top) / 2.0;
    s.offsetPlaced = true;
  }
  s.panelHeight = height;
  const int fade = Px(kFade, dpi);
  const int saved = SaveDC(dc);
  // Cuts off lines sliding under the header. The clip must be undone by RestoreDC before the frame
  // is drawn, as the frame's top edge lies outside it.
  IntersectClipRect(dc, 0, top, width, height);
  // Offset 0 puts the first line just below the panel, and a growing offset lifts it. Rounding
  // once here moves all lines by the same whole pixels.
  int lineTop = height - static_cast<int>(std::floor(s.offset));
  for (const CreditLine& line : s.credits) {
    const int h = CreditLineHeight(line.type, dpi);
    const int lineBottom = lineTop + h;
    if (line.type != kBlank && !line.text.empty() && lineBottom > top && lineTop < height) {
      const double centre = lineTop + h / 2.0;
      double factor = 1;
      // With a fade of 48 px, a line whose centre is 12 px below `top` gets 0.25. A centre above
      // `top` gives a negative factor, which the test below drops.
      if (centre - top < fade) factor = (centre - top) / fade;
      else if (height - centre < fade) factor = (height - centre) / fade;
      if (factor > 0.02) {
        const COLORREF full = ColourOf(line.type);
        // Blends one colour channel from the background towards the text: 16 to 232 at factor 0.5
        // gives 124.
        auto mix = [factor](BYTE back, BYTE fore) {
          return static_cast<BYTE>(back + factor * (static_cast<int>(fore) - static_cast<int>(back)));
        };
        const COLORREF c = RGB(mix(GetRValue(kBackground), GetRValue(full)), mix(GetGValue(kBackground), GetGValue(full)),
                               mix(GetBValue(kBackground), GetBValue(full)));
        Centred(dc, line.text, s.fonts[FontOf(line.type)], c, width, lineTop, h);
      }
    }
    // Runs for skipped lines too, since blanks and lines out of view still take up their height.
    lineTop = lineBottom;
  }
  RestoreDC(dc, saved);

  Fill(dc, 0, 0, width, 1, kRule);
  Fill(dc, 0, height - 1, width, height, kRule);
  Fill(dc, 0, 0, 1, height, kRule);
  Fill(dc, width - 1, 0, width, height, kRule);
  BitBlt(target, 0, 0, width, height, dc, 0, 0, SRCCOPY);
  // A bitmap cannot be deleted while selected into a DC, so the old one goes back first.
  SelectObject(dc, oldBitmap);
  DeleteDC(dc);
  DeleteObject(bitmap);
}

void ScrollCreditsTick(HWND dialog, DWORD now) {
  AboutState& s = MutableState(dialog);
  // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
  const DWORD elapsed = now - s.lastTick;
  s.lastTick = now;
  // A 30 ms step at 96 DPI is 0.78 px, so the offset has to keep its fraction or the roll would
  // lose speed.
  s.offset += kRollPxPerSecond * (s.dpi / 96.0) * elapsed / 1000.0;
  const double total = TotalRollHeight(s, PanelHeight(dialog));
  // Subtracting the turn, rather than setting 0, keeps the overshoot and so an even pace.
  if (total > 0 && total < s.offset) s.offset -= total;
  InvalidateRect(Panel(dialog), nullptr, FALSE);
}

void RollByWheel(HWND dialog, int wheelDelta) {
  AboutState& s = MutableState(dialog);
  // One notch away from the user (120) lowers the offset by 40 px at 96 DPI and moves the lines
  // down.
  s.offset -= wheelDelta / 120.0 * kWheelPx * (s.dpi / 96.0);
  const double total = TotalRollHeight(s, PanelHeight(dialog));
  if (total > 0) {
    s.offset = std::fmod(s.offset, total);
    // fmod keeps the sign of its first argument: -40 in a turn of 1400 stays -40 and becomes 1360
    // here, so the roll can be turned back past its start.
    if (s.offset < 0) s.offset += total;
  }
  InvalidateRect(Panel(dialog), nullptr, FALSE);
  // Paints at once instead of waiting for the queue to run empty, so the roll follows the wheel.
  UpdateWindow(Panel(dialog));
}

}  // namespace options
