// The details view's small pictures: a folder drawn in two yellows, and a coloured type badge
// per type text with up to four letters in the largest bold face that fits, made once per text
// and DPI into the view's image list.
#include <algorithm>
#include <cstring>
#include <cwchar>

#include "platform/window/gdi.h"
#include "viewer/explorer/details/details_view.h"

namespace explorer {
namespace {

// A 32-bit top-down DIB section of s × s pixels from the screen's context, drawn on through a
// memory context; Close flushes the drawing and gives the pixels (B, G, R, A) to finish by hand.
struct Canvas {
  HBITMAP bitmap = nullptr;
  HDC dc = nullptr;
  HGDIOBJ previous = nullptr;
  std::uint32_t* bits = nullptr;

  bool Open(int s) {
    if (s <= 0) return false;
    void* pixels = nullptr;
    bitmap = plat::NewTopDownDib(s, s, &pixels);
    dc = bitmap ? CreateCompatibleDC(nullptr) : nullptr;
    if (!bitmap || !dc) {
      if (bitmap) DeleteObject(bitmap);
      if (dc) DeleteDC(dc);
      bitmap = nullptr;
      dc = nullptr;
      return false;
    }
    bits = static_cast<std::uint32_t*>(pixels);
    previous = SelectObject(dc, bitmap);
    return true;
  }
  std::uint32_t* Close() {
    GdiFlush();
    SelectObject(dc, previous);
    DeleteDC(dc);
    dc = nullptr;
    return bits;
  }
};

void Fill(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// A one-pixel frame just inside the rectangle.
void Frame(HDC dc, const RECT& r, COLORREF colour) {
  Fill(dc, RECT{r.left, r.top, r.right, r.top + 1}, colour);
  Fill(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, colour);
  Fill(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, colour);
  Fill(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, colour);
}

HFONT BadgeFont(int height) {
  LOGFONTW lf{};
  lf.lfHeight = -height;
  lf.lfWeight = 700;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfQuality = 5;  // ClearType
  std::wcsncpy(lf.lfFaceName, L"Segoe UI", LF_FACESIZE - 1);
  return CreateFontIndirectW(&lf);
}

// Draws the label centred in the largest height from 9/16 of the badge down to 4/16 at which it
// fits inside the frame; at the smallest height tried it is drawn even when too wide.
void DrawLabel(HDC dc, int s, const std::wstring& label) {
  const int first = s * 9 / 16, least = s * 4 / 16;
  if (first < least) return;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  for (int h = first; h > 4 && h >= least; --h) {
    HFONT font = BadgeFont(h);
    if (!font) continue;
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, label.c_str(), static_cast<int>(label.size()), &size);
    const bool last = h == std::max(least, 5);
    if (size.cx <= s - 2 || last) {
      RECT r{(s - size.cx) / 2, (s - size.cy) / 2, (s - size.cx) / 2 + size.cx, (s - size.cy) / 2 + size.cy};
      DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &r, DT_SINGLELINE | DT_NOPREFIX);
      SelectObject(dc, old);
      DeleteObject(font);
      return;
    }
    SelectObject(dc, old);
    DeleteObject(font);
  }
}

}  // namespace

HBITMAP ExpDetailsView::MakeBadgeBitmap(int s, const std::wstring& text, COLORREF colour) {
  Canvas c;
  if (!c.Open(s)) return nullptr;
  const RECT all{0, 0, s, s};
  Fill(c.dc, all, colour);
  Frame(c.dc, all, RGB(GetRValue(colour) * 7 / 10, GetGValue(colour) * 7 / 10, GetBValue(colour) * 7 / 10));
  if (!text.empty()) DrawLabel(c.dc, s, text.substr(0, 4));
  std::uint32_t* bits = c.Close();
  const size_t n = static_cast<size_t>(s) * static_cast<size_t>(s);
  for (size_t i = 0; i < n; ++i) bits[i] |= 0xFF000000u;
  const size_t corners[4] = {0, static_cast<size_t>(s) - 1, n - static_cast<size_t>(s), n - 1};
  for (size_t k : corners) bits[k] = 0;
  return c.bitmap;
}

HBITMAP ExpDetailsView::MakeFolderBitmap(int s) {
  Canvas c;
  if (!c.Open(s)) return nullptr;
  Fill(c.dc, RECT{0, 0, s, s}, RGB(0, 0, 0));
  Fill(c.dc, RECT{s / 8, 2 * s / 8, s / 8 + 3 * s / 8, 4 * s / 8}, RGB(229, 173, 41));
  Fill(c.dc, RECT{s / 8, 3 * s / 8, s - s / 8, 7 * s / 8}, RGB(255, 201, 65));
  std::uint32_t* bits = c.Close();
  const size_t n = static_cast<size_t>(s) * static_cast<size_t>(s);
  for (size_t i = 0; i < n; ++i) bits[i] = (bits[i] & 0x00FFFFFFu) ? (bits[i] | 0xFF000000u) : 0u;
  return c.bitmap;
}

int ExpDetailsView::BadgeIndex(const std::wstring& text) {
  if (!imageList) return -1;
  const auto found = badgeIndices.find(text);
  if (found != badgeIndices.end()) return found->second;
  HBITMAP bitmap = MakeBadgeBitmap(DetailsPx(dpi, 16), text, BadgeColour(text));
  if (!bitmap) return -1;
  const int index = ImageList_Add(imageList, bitmap, nullptr);
  DeleteObject(bitmap);
  badgeIndices.emplace(text, index);
  return index;
}

}  // namespace explorer
