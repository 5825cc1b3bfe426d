/*
 * Draws, clears, saves and restores rectangles of a packed 32-bit canvas, clipping each to the
 * canvas's right and bottom edges. Saving before a frame is drawn and restoring afterwards undoes
 * that frame; the restore goes through the ordinary copy blit. No state is kept between calls, so
 * the caller holds the canvas and the saved pixels.
 */
#include "core/base/frame_rect.h"

#include <algorithm>
#include <cstring>

namespace vrellcore {

namespace {

// Each channel becomes s + d * (255 - a) / 255, with 127 added to round to nearest. With a = 128
// and d = 255 the canvas keeps (255 * 127 + 127) / 255 = 127, so a source channel of 16 gives 143.
// Premultiplied channels do not exceed a, so the sum stays within 255.
inline uint32_t OverPixel(uint32_t s, uint32_t d) {
  const uint32_t a = s >> 24;
  if (a == 255) return s;
  if (a == 0) return d;
  const uint32_t inv = 255 - a;
  uint32_t r = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t dc = (d >> shift) & 0xFF;
    const uint32_t sc = (s >> shift) & 0xFF;
    r |= (((dc * inv + 127) / 255 + sc) & 0xFF) << shift;
  }
  const uint32_t da = d >> 24;
  r |= ((a + (da * inv + 127) / 255) & 0xFF) << 24;
  return r;
}

}  // namespace

void BlitFrameRect(uint32_t* canvas, unsigned canvasW, unsigned canvasH, const uint32_t* src, unsigned x, unsigned y,
                   unsigned w, unsigned h, BlitMode mode) {
  if (!canvas || !src || x >= canvasW || y >= canvasH) return;
  // The check above guarantees x < canvasW, so the subtraction cannot wrap, whereas x + w could
  // overflow.
  const unsigned cw = std::min(canvasW - x, w);
  const unsigned rows = std::min(canvasH - y, h);
  if (cw == 0 || rows == 0) return;
  if (mode != kBlitCopy && mode != kBlitOver && mode != kBlitCopyOpaque) return;
  for (unsigned i = 0; i < rows; ++i) {
    uint32_t* d = canvas + static_cast<size_t>(y + i) * canvasW + x;
    // Source rows stay w apart even when fewer pixels are drawn: at x = 7 on a canvas 10 wide, a
    // frame 5 wide draws 3 pixels per row and skips 2.
    const uint32_t* s = src + static_cast<size_t>(i) * w;
    switch (mode) {
      case kBlitCopy:
        std::memcpy(d, s, static_cast<size_t>(cw) * 4);
        break;
      case kBlitOver:
        for (unsigned j = 0; j < cw; ++j) d[j] = OverPixel(s[j], d[j]);
        break;
      case kBlitCopyOpaque:
        for (unsigned j = 0; j < cw; ++j)
          if (s[j] >> 24) d[j] = s[j];
        break;
    }
  }
}

// Zero bytes make the pixels transparent black, whatever the canvas held before.
void ClearFrameRect(uint32_t* canvas, unsigned canvasW, unsigned canvasH, unsigned x, unsigned y, unsigned w,
                    unsigned h) {
  if (!canvas || x >= canvasW || y >= canvasH) return;
  const unsigned cw = std::min(canvasW - x, w);
  if (cw == 0) return;
  const unsigned rows = std::min(canvasH - y, h);
  for (unsigned i = 0; i < rows; ++i)
    std::memset(canvas + static_cast<size_t>(y + i) * canvasW + x, 0, static_cast<size_t>(cw) * 4);
}

namespace {

// The part of the rectangle on the canvas: its width and rows (0 when it is off the canvas).
void ClipRect(unsigned canvasW, unsigned canvasH, unsigned x, unsigned y, unsigned w, unsigned h, unsigned& cw,
              unsigned& rows) {
  cw = rows = 0;
  if (x >= canvasW || y >= canvasH) return;
  cw = std::min(canvasW - x, w);
  rows = std::min(canvasH - y, h);
}

}  // namespace

bool SaveFrameRect(const uint32_t* canvas, unsigned canvasW, unsigned canvasH, unsigned x, unsigned y, unsigned w,
                   unsigned h, std::vector<uint32_t>& saved) {
  unsigned cw = 0, rows = 0;
  ClipRect(canvasW, canvasH, x, y, w, h, cw, rows);
  try {
    // The copy is packed to the clipped width, not to w. RestoreFrameRect clips the same way and
    // relies on that size.
    saved.resize(static_cast<size_t>(cw) * rows);
  } catch (...) {
    saved.clear();
    return false;
  }
  if (!canvas) return false;
  if (cw == 0 || rows == 0) return true;  // nothing of the rectangle is on the canvas
  for (unsigned i = 0; i < rows; ++i)
    std::memcpy(saved.data() + static_cast<size_t>(i) * cw, canvas + static_cast<size_t>(y + i) * canvasW + x,
                static_cast<size_t>(cw) * 4);
  return true;
}

void RestoreFrameRect(uint32_t* canvas, unsigned canvasW, unsigned canvasH, unsigned x, unsigned y, unsigned w,
                      unsigned h, const std::vector<uint32_t>& saved) {
  unsigned cw = 0, rows = 0;
  ClipRect(canvasW, canvasH, x, y, w, h, cw, rows);
  // An empty copy, as a failed allocation leaves it, restores nothing. The test compares only the
  // area, so 4 by 3 would pass for 6 by 2; the caller must repeat the rectangle and canvas size
  // used for saving.
  if (cw == 0 || rows == 0 || saved.size() != static_cast<size_t>(cw) * rows) return;
  BlitFrameRect(canvas, canvasW, canvasH, saved.data(), x, y, cw, rows, kBlitCopy);
}

}  // namespace vrellcore
