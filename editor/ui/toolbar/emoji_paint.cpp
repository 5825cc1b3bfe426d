// The property bar's emoji: the glyphs of the sixteen cells and the Emoji tool's size preview,
// drawn from the emoji cache over the bar's surface.
#include <algorithm>
#include <cstdint>
#include <string>

#include "editor/document/bgra_ops.h"
#include "editor/document/emoji_cache.h"
#include "editor/ui/emoji/emoji_table.h"
#include "editor/ui/toolbar/editor_toolbar.h"
#include "platform/gdiplus/gdiplus.h"

namespace {

// The cached bitmaps are drawn through a graphics, which needs pixels it can reach: the square
// under the emoji is copied out of the surface into a DIB, the emoji blended over it there, and
// the square copied back.
void DrawEmojiOver(HDC dc, const std::wstring& glyph, int x, int y, int size, std::uint8_t alpha) {
  if (!dc || glyph.empty() || size <= 0) return;
  void* bits = nullptr;
  HBITMAP dib = BgraImage::NewDib(size, size, &bits);
  if (!dib) return;
  HDC memory = CreateCompatibleDC(dc);
  if (!memory) {
    DeleteObject(dib);
    return;
  }
  HGDIOBJ old = SelectObject(memory, dib);
  BitBlt(memory, 0, 0, size, size, dc, x, y, SRCCOPY);
  // The band under the emoji is opaque; a blit does not carry alpha bytes over.
  auto* pixels = static_cast<std::uint8_t*>(bits);
  const std::size_t count = static_cast<std::size_t>(size) * static_cast<std::size_t>(size);
  for (std::size_t i = 0; i < count; ++i) pixels[4 * i + 3] = 255;
  bool drawn = false;
  {
    Gdiplus::Bitmap canvas(size, size, 4 * size, Gdiplus::PixelFormat32bppPARGB, pixels);
    Gdiplus::Graphics g(&canvas);
    drawn = EmojiCache::Draw(g, glyph, 0, 0, size, alpha);
    g.Flush();
  }
  if (drawn) BitBlt(dc, x, y, size, size, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
  DeleteObject(dib);
}

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

std::wstring GlyphOf(int index) {
  return index >= 0 && static_cast<std::size_t>(index) < emoji::kCount ? std::wstring(emoji::kTable[index].glyph) : std::wstring();
}

}  // namespace

void CEditorToolbar::PaintEmoji(HDC dc, const SPropBarRects& r) {
  const UINT d = dpi >= 48 && dpi <= 960 ? dpi : 96;
  auto px = [d](int n) { return MulDiv(n, static_cast<int>(d), 96); };
  // The size preview: the current emoji at the size it will be placed, within the preview.
  if (!Empty(r.preview) && EffectiveTool() == 10) {
    const int edge = std::min(static_cast<int>(r.preview.bottom - r.preview.top), px(std::max(1, thickness) * thicknessScale));
    const int x = (r.preview.left + r.preview.right - edge) / 2, y = (r.preview.top + r.preview.bottom - edge) / 2;
    DrawEmojiOver(dc, GlyphOf(emojiIndex), x, y, edge, static_cast<std::uint8_t>(std::clamp(opacity, 0, 255)));
  }
  // The cells: cell j holds emoji j, the first one the current emoji when it lies beyond them.
  const int glyphPx = px(24);
  for (int i = 0; i < 16; ++i) {
    const RECT& cell = r.emoji[i];
    if (Empty(cell)) continue;
    const int index = i == 0 && emojiIndex >= 16 ? emojiIndex : i;
    DrawEmojiOver(dc, GlyphOf(index), (cell.left + cell.right - glyphPx) / 2, (cell.top + cell.bottom - glyphPx) / 2, glyphPx, 255);
  }
}
