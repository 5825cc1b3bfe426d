// The mode guide's picture: the window of the mode that was left behind, drawn with its
// mode button and mode menu and the numbered steps, into the owner-drawn control 3252.
#include <algorithm>
#include <string>

#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/window_rules.h"
#include "viewer/window/guide/mode_guide.h"

using app::AppContext;
using foundation::DpiForWindow;
using foundation::Lang;

namespace window {
namespace {

constexpr UINT kLine = DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS;
// A label in a box measured for it: no ellipsis from rounding.
constexpr UINT kMeasured = DT_SINGLELINE | DT_VCENTER | DT_LEFT;

// The viewer window as it looks with the viewer mode current.
void DrawViewerPicture(GuideCanvas& c) {
  const RECT area{c.Px(8), c.Px(8), c.Width() - c.Px(8), c.Height() - c.Px(8)};
  c.Fill(area, RGB(30, 30, 30));
  const RECT band{area.left, area.top, area.right, area.top + c.Px(38)};
  c.Fill(band, RGB(38, 38, 38));
  c.Frame(area, 1, RGB(68, 68, 68));
  const int bandH = band.bottom - band.top;
  const int midY = band.top + bandH / 2;
  c.DrawIcon(L"pellavo.png", c.Px(18), area.left + c.Px(8), band.top + (bandH - c.Px(18)) / 2, 0, true);

  // Caption buttons from the right edge: close, maximise, minimise.
  const COLORREF glyph = RGB(230, 230, 230);
  const int slot = c.Px(26), pen = c.Px(1.5), half = c.Px(5);
  int right = area.right - c.Px(4);
  for (int k = 0; k < 3; ++k, right -= slot) {
    const int cx = right - slot / 2;
    if (k == 0) {
      c.Line(cx - half, midY - half, cx + half + 1, midY + half + 1, pen, glyph);
      c.Line(cx + half, midY - half, cx - half - 1, midY + half + 1, pen, glyph);
    } else if (k == 1) {
      c.Frame(RECT{cx - half, midY - half, cx + half, midY + half}, std::max(1, pen), glyph);
    } else {
      c.Line(cx - half, midY, cx + half, midY, pen, glyph);
    }
  }
  const int icon = c.Px(14);
  // Seven toolbar icons, each further left.
  const wchar_t* order[] = {L"pin_off.svg", L"fullscreen.svg", L"settings.svg", L"bookmark.svg",
                            L"star.svg",    L"slideshow.svg",  L"eye.svg"};
  for (const wchar_t* name : order) {
    c.DrawIcon(name, icon, right - slot + (slot - icon) / 2, midY - icon / 2, glyph, false);
    right -= slot;
  }

  // The mode button, full band height, ending where the icons begin.
  HFONT font = c.Font(9, false);
  const std::wstring label = Lang("Toolbar.TipViewerMode");
  const int labelW = c.TextWidth(label, font);
  const int width = c.Px(8) + c.Px(16) + c.Px(6) + labelW + c.Px(4) + c.Px(10) + c.Px(8);
  const RECT button{right - width, band.top, right, band.bottom};
  c.Fill(button, RGB(77, 77, 77));
  int x = button.left + c.Px(8);
  c.DrawIcon(L"window.svg", c.Px(16), x, midY - c.Px(16) / 2, glyph, false);
  x += c.Px(16) + c.Px(6);
  c.Text(label, RECT{x, band.top, x + labelW + c.Px(4), band.bottom}, font, glyph, kMeasured);
  x += labelW + c.Px(4);
  c.DrawIcon(L"chevron_down.svg", c.Px(10), x, midY - c.Px(10) / 2, glyph, false);

  const int captionLeft = area.left + c.Px(8) + c.Px(8) + c.Px(18);
  c.Text(Lang("App.TitleSuffix"), RECT{captionLeft, band.top, button.left - c.Px(10), band.bottom}, font,
         RGB(240, 240, 240), kLine);
  c.DrawBadge(button.left, button.top + c.Px(2), L"1");
  c.DrawModeMenu(button.left, band.bottom + c.Px(2), false, GuideCanvas::DarkMenu());
}

// The explorer frame's colours: its theme while the frame exists, else its light default.
explorer::ThemeColors ExplorerColours(AppContext* ctx, bool& frameDark) {
  explorer::ThemeColors t{};
  frameDark = false;
  if (ctx && explorer::CurrentThemeColors(*ctx, t)) {
    frameDark = t.dark;
    return t;
  }
  // The light chrome palette: content, chrome band, text, icon tint, hover face and border,
  // the selection colour as the accent, border lines.
  t.background = RGB(255, 255, 255);
  t.band = RGB(245, 245, 250);
  t.text = RGB(27, 27, 31);
  t.iconTint = RGB(58, 58, 64);
  t.buttonFace = RGB(229, 243, 255);
  t.buttonBorder = RGB(185, 218, 245);
  t.accent = RGB(204, 232, 255);
  t.lines = RGB(220, 221, 228);
  t.dark = false;
  return t;
}

std::wstring WithoutFirstMnemonic(std::wstring s) {
  const size_t at = s.find(L'&');
  if (at != std::wstring::npos) s.erase(at, 1);
  return s;
}

// The explorer frame as it looks with the explorer mode current.
void DrawExplorerPicture(GuideCanvas& c, AppContext* ctx) {
  bool frameDark = false;
  const explorer::ThemeColors t = ExplorerColours(ctx, frameDark);
  const RECT area{c.Px(8), c.Px(8), c.Width() - c.Px(8), c.Height() - c.Px(8)};
  c.Fill(area, t.background);
  const int menuH = c.Px(22), toolH = c.Px(44);
  const RECT band{area.left, area.top, area.right, area.top + menuH + toolH};
  c.Fill(band, t.band);
  c.Frame(area, 1, t.lines);
  c.Fill(RECT{band.left, band.bottom - 1, band.right, band.bottom}, t.lines);

  // The menu bar.
  HFONT menuFont = c.Font(8.5, false);
  const char* menus[] = {"Explorer.MenuFile", "Explorer.MenuEdit",  "Explorer.MenuView", "Explorer.MenuGo",
                         "Explorer.MenuFav",  "Explorer.MenuTools", "Explorer.MenuHelp"};
  int x = area.left + c.Px(10);
  for (const char* key : menus) {
    const std::wstring label = WithoutFirstMnemonic(Lang(key));
    const int w = c.TextWidth(label, menuFont);
    if (x + w > area.right - c.Px(10)) break;
    c.Text(label, RECT{x, area.top, x + w, area.top + menuH}, menuFont, t.text, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    x += w + c.Px(14);
  }

  // The toolbar: four view icons, a separator before the fourth.
  const int toolTop = area.top + menuH;
  const int toolMid = toolTop + toolH / 2;
  const int icon = c.Px(20), slot = c.Px(36);
  const wchar_t* views[] = {L"image.svg", L"fullscreen.svg", L"slideshow.svg", L"apps_list_detail.svg"};
  int slotLeft = area.left + c.Px(10);
  for (int i = 0; i < 4; ++i) {
    if (i == 3) {
      c.Fill(RECT{slotLeft + c.Px(5), toolTop + c.Px(10), slotLeft + c.Px(5) + 1, toolTop + toolH - c.Px(10)}, t.lines);
      slotLeft += c.Px(10);
    }
    c.DrawIcon(views[i], icon, slotLeft + c.Px(6), toolMid - icon / 2, t.iconTint, false);
    slotLeft += slot;
  }
  const int settingsLeft = area.right - c.Px(8) - slot;
  c.DrawIcon(L"settings.svg", icon, settingsLeft + c.Px(8), toolMid - icon / 2, t.iconTint, false);

  // The mode button left of the settings slot.
  HFONT font = c.Font(9, false);
  const std::wstring label = Lang("Toolbar.TipExplorerMode");
  const int labelW = c.TextWidth(label, font);
  const int width = c.Px(10) + icon + c.Px(6) + labelW + c.Px(4) + c.Px(10) + c.Px(10);
  const RECT button{settingsLeft - width, toolTop + c.Px(6), settingsLeft, toolTop + toolH - c.Px(6)};
  HPEN pen = CreatePen(PS_SOLID, 1, t.buttonBorder);
  HBRUSH face = CreateSolidBrush(t.buttonFace);
  HGDIOBJ oldPen = SelectObject(c.Dc(), pen);
  HGDIOBJ oldBrush = SelectObject(c.Dc(), face);
  RoundRect(c.Dc(), button.left, button.top, button.right, button.bottom, 2 * c.Px(4), 2 * c.Px(4));
  SelectObject(c.Dc(), oldPen);
  SelectObject(c.Dc(), oldBrush);
  DeleteObject(pen);
  DeleteObject(face);
  x = button.left + c.Px(10);
  c.DrawIcon(L"panel_left.svg", icon, x, toolMid - icon / 2, t.iconTint, false);
  x += icon + c.Px(6);
  c.Text(label, RECT{x, button.top, x + labelW + c.Px(4), button.bottom}, font, t.text, kMeasured);
  x += labelW + c.Px(4);
  c.DrawIcon(L"chevron_down.svg", c.Px(10), x, toolMid - c.Px(10) / 2, t.iconTint, false);
  c.DrawBadge(button.left, button.top, L"1");
  const bool dark = frameDark && ctx && explorer::FrameExists(*ctx);
  c.DrawModeMenu(button.left, band.bottom + c.Px(2), true,
                 dark ? GuideCanvas::DarkMenu() : GuideCanvas::LightMenu(t.accent));
}

}  // namespace

void DrawGuidePicture(HDC dc, const RECT& item, HWND dialog, bool explorer) {
  const int w = item.right - item.left, h = item.bottom - item.top;
  if (w <= 0 || h <= 0) return;
  GuideCanvas canvas(dc, w, h, DpiForWindow(dialog));
  if (!canvas.Ok()) return;
  canvas.Fill(RECT{0, 0, w, h}, RGB(245, 245, 250));
  auto* record = reinterpret_cast<GuideRecord*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
  if (explorer) {
    DrawExplorerPicture(canvas, record ? record->ctx : nullptr);
  } else {
    DrawViewerPicture(canvas);
  }
  BitBlt(dc, item.left, item.top, w, h, canvas.Dc(), 0, 0, SRCCOPY);
}

}  // namespace window
