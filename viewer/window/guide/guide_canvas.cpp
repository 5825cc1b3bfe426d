// The mode guide's drawing surface: a 32-bit bitmap with its memory context, and the
// helpers the picture is drawn with (bands, frames, lines, texts, icons, step badges and
// the drawn mode menu). Lengths given to the helpers are pixels; Px turns DIPs into them.
#include <algorithm>
#include <cmath>

#include "core/decode/decode_context.h"
#include "core/decode/source.h"
#include "viewer/foundation/lang.h"
#include "viewer/window/guide/mode_guide.h"

using foundation::Lang;

namespace window {

// Draws into an off-screen 32-bit bitmap that the caller copies out in one piece. The constructor
// pairs a memory context with a DIB section, so GDI calls and direct pixel writes reach the same
// image. Fill, Text and TextWidth are the base; Frame, DrawBadge and DrawModeMenu build on them,
// while DrawIcon blends decoded pixels straight into the bits. If the bitmap can't be made, bits_
// stays null, and callers must test Ok() before they draw. Fonts gather in fonts_ and live until
// the canvas goes, so a font handle must not outlive it.
GuideCanvas::GuideCanvas(HDC reference, int width, int height, UINT dpi)
    : width_(width), height_(height), dpi_(dpi ? dpi : 96) {
  if (width <= 0 || height <= 0) return;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  dc_ = CreateCompatibleDC(reference);
  bitmap_ = dc_ ? CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0) : nullptr;
  if (!bitmap_) {
    bits_ = nullptr;
    return;
  }
  previous_ = SelectObject(dc_, bitmap_);
}

GuideCanvas::~GuideCanvas() {
  if (dc_) DeleteDC(dc_);  // ends the drawing on the bitmap first
  if (bitmap_) DeleteObject(bitmap_);
  for (HFONT f : fonts_) DeleteObject(f);
}

// Rounds to the nearest pixel: 26 DIPs at 144 DPI give 39, and 1.5 DIPs at 96 DPI give 2.
int GuideCanvas::Px(double dip) const { return static_cast<int>(std::lround(dip * dpi_ / 96.0)); }

// Makes a new font on each call, so fetch one once and reuse it for a run of texts.
HFONT GuideCanvas::Font(double points, bool semibold) {
  LOGFONTW lf{};
  const int tenths = static_cast<int>(std::lround(points * 10));
  // Negative, so GDI takes it as character height without the internal leading. A point is 1/72
  // inch and the size is in tenths, hence 720, with 360 added to round: 9 points at 144 DPI are
  // (90 * 144 + 360) / 720 = 18. The 64-bit product can't overflow.
  lf.lfHeight = -static_cast<LONG>((static_cast<long long>(tenths) * dpi_ + 360) / 720);
  lf.lfWeight = semibold ? 600 : FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfQuality = 5;  // ClearType
  const wchar_t* face = foundation::UiFontName();
  for (int i = 0; face && face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
  HFONT f = CreateFontIndirectW(&lf);
  if (f) fonts_.push_back(f);
  return f;
}

void GuideCanvas::Fill(const RECT& r, COLORREF color) {
  // An empty or inverted rectangle draws nothing, which Frame counts on when the box is too low or
  // narrow for its side strips.
  if (!dc_ || r.right <= r.left || r.bottom <= r.top) return;
  HBRUSH b = CreateSolidBrush(color);
  FillRect(dc_, &r, b);
  DeleteObject(b);
}

void GuideCanvas::Frame(const RECT& r, int t, COLORREF color) {
  Fill(RECT{r.left, r.top, r.right, r.top + t}, color);
  Fill(RECT{r.left, r.bottom - t, r.right, r.bottom}, color);
  // The sides leave out the corners that the top and bottom strips have filled. In a 10 by 10 box
  // with t = 1 they run from row 1 up to row 9.
  Fill(RECT{r.left, r.top + t, r.left + t, r.bottom - t}, color);
  Fill(RECT{r.right - t, r.top + t, r.right, r.bottom - t}, color);
}

void GuideCanvas::Line(int x0, int y0, int x1, int y1, int width, COLORREF color) {
  if (!dc_) return;
  HPEN pen = CreatePen(PS_SOLID, std::max(1, width), color);
  HGDIOBJ old = SelectObject(dc_, pen);
  MoveToEx(dc_, x0, y0, nullptr);
  LineTo(dc_, x1, y1);
  // A pen must be out of the context before it can be deleted.
  SelectObject(dc_, old);
  DeleteObject(pen);
}

void GuideCanvas::Text(const std::wstring& text, const RECT& box, HFONT font, COLORREF color, UINT format) {
  if (!dc_ || text.empty() || box.right <= box.left) return;
  SetBkMode(dc_, TRANSPARENT);
  SetTextColor(dc_, color);
  HGDIOBJ old = SelectObject(dc_, font);
  RECT r = box;
  // DT_NOPREFIX draws an ampersand as itself, which matches TextWidth, where it is measured as a
  // normal character. DrawTextW wants a writable rectangle, hence the copy of the box.
  DrawTextW(dc_, text.c_str(), static_cast<int>(text.size()), &r, format | DT_NOPREFIX);
  if (old) SelectObject(dc_, old);
}

int GuideCanvas::TextWidth(const std::wstring& text, HFONT font) {
  if (!dc_ || text.empty()) return 0;
  HGDIOBJ old = SelectObject(dc_, font);
  SIZE size{};
  GetTextExtentPoint32W(dc_, text.c_str(), static_cast<int>(text.size()), &size);
  if (old) SelectObject(dc_, old);
  return size.cx;
}

void GuideCanvas::DrawIcon(const std::wstring& name, int size, int x, int y, COLORREF tint, bool ownColours) {
  if (size <= 0 || !bits_) return;
  vrellcore::ImageData icon;
  vrellcore::DecodeThreadContext& dc = vrellcore::ThreadDecodeContext();
  // The colour mode belongs to the decode context and not to this one call, so it is set to
  // ToTarget right after the load, before the failure return.
  dc.colorMode = vrellcore::SrgbArtifact;
  const bool ok = vrellcore::LoadImageFromPath(GuideIconFolder() + name, static_cast<uint32_t>(size),
                                               static_cast<uint32_t>(size), vrellcore::ScaleMode::Within, icon,
                                               nullptr, nullptr, -1, nullptr);
  dc.colorMode = vrellcore::ToTarget;
  if (!ok || !icon.IsValid()) return;  // a missing icon leaves its cell empty
  // Decoders without scaling (PNG) give the file's own size: fit it into the cell.
  if (icon.width > static_cast<uint32_t>(size) || icon.height > static_cast<uint32_t>(size))
    icon.DownscaleToMaxSide(static_cast<unsigned>(size));
  // Checked again after the downscale: from here on the icon fits its cell, so the centring
  // offsets below can't be negative.
  if (!icon.IsValid() || icon.width > static_cast<uint32_t>(size) || icon.height > static_cast<uint32_t>(size)) return;
  const int w = static_cast<int>(icon.width), h = static_cast<int>(icon.height);
  const int ox = x + (size - w) / 2, oy = y + (size - h) / 2;
  const unsigned tb = GetBValue(tint), tg = GetGValue(tint), tr = GetRValue(tint);
  for (int row = 0; row < h; ++row) {
    const int cy = oy + row;
    // Direct pixel writes get no clipping from GDI, so rows and columns outside the bitmap have to
    // be skipped here.
    if (cy < 0 || cy >= height_) continue;
    const uint8_t* src = icon.pixels.get() + static_cast<size_t>(row) * icon.stride;
    unsigned char* dst = Bits() + static_cast<size_t>(cy) * static_cast<size_t>(width_) * 4;
    for (int col = 0; col < w; ++col) {
      const int cx = ox + col;
      if (cx < 0 || cx >= width_) continue;
      const uint8_t* s = src + col * 4;
      const unsigned a = s[3];
      if (a == 0) continue;
      unsigned char* d = dst + cx * 4;
      if (ownColours) {
        // The source colour is added without being multiplied by alpha, so it is taken as
        // premultiplied. With 30 below, alpha 128 and source 100 the result is 15 + 100 = 115; min
        // stops an overflow of the byte.
        for (int c = 0; c < 3; ++c) d[c] = static_cast<unsigned char>(std::min(255u, (d[c] * (255 - a) + 127) / 255 + s[c]));
      } else {
        // Only the icon's alpha counts here and the tint gives the colour. With 30 below, tint 230
        // and alpha 128: (30 * 127 + 230 * 128 + 127) / 255 = 130.
        d[0] = static_cast<unsigned char>((d[0] * (255 - a) + tb * a + 127) / 255);
        d[1] = static_cast<unsigned char>((d[1] * (255 - a) + tg * a + 127) / 255);
        d[2] = static_cast<unsigned char>((d[2] * (255 - a) + tr * a + 127) / 255);
      }
      d[3] = 255;
    }
  }
}

// x and y are the centre of the disc, not its corner, so a badge placed on a button's corner
// sticks out on all sides.
void GuideCanvas::DrawBadge(int x, int y, const wchar_t* text) {
  if (!dc_) return;
  const int r = Px(9);
  HPEN pen = CreatePen(PS_SOLID, std::max(1, Px(1.5)), RGB(255, 255, 255));
  HBRUSH brush = CreateSolidBrush(RGB(255, 140, 0));
  HGDIOBJ oldPen = SelectObject(dc_, pen);
  HGDIOBJ oldBrush = SelectObject(dc_, brush);
  Ellipse(dc_, x - r, y - r, x + r, y + r);
  SelectObject(dc_, oldPen);
  SelectObject(dc_, oldBrush);
  DeleteObject(pen);
  DeleteObject(brush);
  Text(text, RECT{x - r, y - r, x + r, y + r}, Font(9, true), RGB(255, 255, 255), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

GuideCanvas::MenuPalette GuideCanvas::DarkMenu() {
  return MenuPalette{RGB(45, 45, 45), RGB(85, 85, 85), RGB(224, 224, 224), RGB(160, 160, 160), RGB(61, 61, 61),
                     RGB(255, 255, 255)};
}

GuideCanvas::MenuPalette GuideCanvas::LightMenu(COLORREF accent) {
  // The accent becomes the highlight face, and the highlighted text stays dark, so the accent has
  // to be a light colour.
  return MenuPalette{RGB(251, 251, 251), RGB(160, 160, 160), RGB(27, 27, 31), RGB(96, 96, 102), accent,
                     RGB(27, 27, 31)};
}

void GuideCanvas::DrawModeMenu(int x, int y, bool explorerCurrent, const MenuPalette& palette) {
  HFONT font = Font(9, false);
  const std::wstring labels[2] = {Lang("Menu.UiModeViewerItem"), Lang("Menu.UiModeExplorerItem")};
  const std::wstring shortcut = ModeShortcutText();
  const int widest = std::max(TextWidth(labels[0], font), TextWidth(labels[1], font));
  int width = Px(26) + widest + Px(14);
  if (!shortcut.empty()) width += TextWidth(shortcut, font) + Px(28);
  width = std::min(width, width_ - Px(16));
  // Moves the menu left when it would pass the right margin. With a canvas of 480, a width of 188
  // and 96 DPI, x = 400 becomes 284. The left margin is applied last and wins on a narrow canvas.
  x = std::max(std::min(x, width_ - Px(8) - width), Px(8));
  const int rowH = Px(26);
  const RECT box{x, y, x + width, y + Px(8) + 2 * rowH};
  Fill(box, palette.background);
  Frame(box, 1, palette.border);
  for (int i = 0; i < 2; ++i) {
    const RECT row{x + Px(2), y + Px(4) + rowH * i, x + width - Px(2), y + Px(4) + rowH * (i + 1)};
    // Row 0 is the viewer and row 1 the explorer. With explorerCurrent true, only i = 1 compares
    // equal and gets the check mark.
    const bool current = (i == 1) == explorerCurrent;
    const UINT line = DT_SINGLELINE | DT_VCENTER;
    const RECT label{row.left + Px(26), row.top, row.right - Px(14), row.bottom};
    if (current) {
      Text(L"\u2713", RECT{row.left, row.top, row.left + Px(26), row.bottom}, font, palette.text, line | DT_CENTER);
      Text(labels[i], label, font, palette.text, line | DT_LEFT | DT_END_ELLIPSIS);
      continue;
    }
    // The other row is the one to pick, so it alone gets the highlight, the shortcut and step 2.
    // The badge comes last to lie over the row's edge.
    Fill(row, palette.highlight);
    Text(labels[i], label, font, palette.highlightText, line | DT_LEFT | DT_END_ELLIPSIS);
    if (!shortcut.empty())
      Text(shortcut, RECT{row.left, row.top, row.right - Px(14), row.bottom}, font, palette.secondary, line | DT_RIGHT);
    DrawBadge(row.left + Px(1), row.top + Px(2), L"2");
  }
}

}  // namespace window
