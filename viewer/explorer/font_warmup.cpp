// The fonts the frame draws its first text in, made in the UI thread's idle time: loading a
// font, its shaping tables and its glyphs took a few milliseconds of the frame's first paint.
#include <cwchar>

#include "platform/gfx/text_layout.h"
#include "platform/window/gdi.h"
#include "platform/window/toolkit_warmup.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/grid/grid_view.h"

namespace explorer {

namespace {

using plat::kWarmUpSample;

// The chrome's UI font through the GDI calls its toolbars and bands measure and draw with.
void WarmUpChromeFont(int dpi) {
  HFONT font = CreateUiFont(dpi);
  if (!font) return;
  constexpr int kWidth = 1024, kHeight = 64;
  HDC screen = GetDC(nullptr);
  HDC dc = screen ? CreateCompatibleDC(screen) : nullptr;
  HBITMAP bitmap = dc ? CreateCompatibleBitmap(screen, kWidth, kHeight) : nullptr;
  if (screen) ReleaseDC(nullptr, screen);
  if (bitmap) {
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HGDIOBJ oldFont = SelectObject(dc, font);
    const int length = static_cast<int>(std::wcslen(kWarmUpSample));
    SIZE size{};
    GetTextExtentPoint32W(dc, kWarmUpSample, length, &size);
    RECT box{0, 0, kWidth, kHeight};
    DrawTextW(dc, kWarmUpSample, length, &box, DT_SINGLELINE | DT_NOPREFIX | DT_LEFT);
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
  }
  if (dc) DeleteDC(dc);
  DeleteObject(font);
}

}  // namespace

void WarmUpFonts(int dpi) {
  WarmUpChromeFont(dpi);
  plat::gfx::WarmUpText(ExpGridView::NameFormatAt(dpi), kWarmUpSample);
  plat::gfx::WarmUpText(ExpGridView::InfoFormatAt(dpi), kWarmUpSample);
}

}  // namespace explorer
