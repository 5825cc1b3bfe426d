/*
 * Draws the print dialog's page preview, either straight into the control or ahead of time into a
 * memory context. PreparePreview and PaintPreview share one drawing routine and one prepared
 * surface, and a key built from the print state tells whether its pixels still fit. A paint copies
 * them on a match and otherwise draws afresh. The preview bitmap is made on first need and kept in
 * the print state until it is deleted, which drops the prepared surface too.
 */
#include "viewer/output/print_preview.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "viewer/output/print_job.h"
#include "viewer/output/print_layout.h"
#include "viewer/output/print_state.h"

namespace output::printmgr {

namespace {

// Everything a painted preview depends on: the control's size, the options of the layout, the
// paper, the layout size and the preview bitmap.
struct PreviewKey {
  int width = 0, height = 0;
  bool rotate = false, fit = false;
  int scale = 0, left = 0, top = 0, right = 0, bottom = 0;
  double paperWidth = 0, paperHeight = 0;
  std::uint32_t layoutWidth = 0, layoutHeight = 0;
  HBITMAP bitmap = nullptr;
  int bitmapWidth = 0, bitmapHeight = 0;
  // The comparison covers every member, so whatever newly affects the drawing must be added here
  // and in KeyOf, or stale pixels get painted.
  bool operator==(const PreviewKey&) const = default;
};

PreviewKey KeyOf(int width, int height) {
  const PrintState& s = State();
  const PrintOptions& o = s.current;
  // The values are matched by position and must follow the order of PreviewKey's members.
  return PreviewKey{width,          height,         o.rotate,      o.fit,          o.scalePercent,
                    o.marginLeft,   o.marginTop,    o.marginRight, o.marginBottom, s.paperWidthMm,
                    s.paperHeightMm, s.previewLayoutWidth, s.previewLayoutHeight, s.previewBitmap,
                    s.previewWidth, s.previewHeight};
}

// The preview drawn ahead into a memory context, for the paint that follows.
struct PreparedPreview {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  int width = 0, height = 0;
  bool valid = false;
  PreviewKey key;
};

PreparedPreview& Prepared() {
  static PreparedPreview p;
  return p;
}

void ReleasePrepared() {
  PreparedPreview& p = Prepared();
  if (p.dc) {
    // A bitmap cannot be deleted while selected into a context, so the old one goes back first.
    SelectObject(p.dc, p.old);
    DeleteDC(p.dc);
  }
  if (p.bitmap) DeleteObject(p.bitmap);
  p = PreparedPreview{};
}

}  // namespace

void DeletePreviewBitmap() {
  // GDI may reuse the value of a deleted handle, so a new bitmap of equal size could match the old
  // key. Dropping the prepared pixels rules that out.
  ReleasePrepared();
  PrintState& s = State();
  if (s.previewBitmap) DeleteObject(s.previewBitmap);
  s.previewBitmap = nullptr;
  s.previewWidth = s.previewHeight = 0;
}

// The prepared preview can stay, since it is drawn from the preview bitmap alone.
void DeletePrintBitmap() {
  PrintState& s = State();
  if (s.printBitmap) DeleteObject(s.printBitmap);
  s.printBitmap = nullptr;
  s.printWidth = s.printHeight = 0;
}

void EnsurePreviewBitmap() {
  PrintState& s = State();
  if (s.previewBitmap) return;
  if (!s.previewImage.IsValid()) {
    s.previewImage = s.printSource;
    if (s.previewImage.IsValid()) s.previewImage.DownscaleToMaxSide(1024);
  }
  s.previewBitmap = MakePrintBitmap(s.previewImage, s.previewWidth, s.previewHeight);
  s.previewImage = vrellcore::ImageData{};
}

namespace {

// The grey field, the page, the guides and the picture into r of dc.
void DrawPreview(HDC dc, const RECT& r) {
  PrintState& s = State();
  const int w = r.right - r.left, h = r.bottom - r.top;
  HBRUSH grey = CreateSolidBrush(RGB(0x50, 0x50, 0x50));
  FillRect(dc, &r, grey);
  DeleteObject(grey);
  if (w <= 0 || h <= 0) return;

  const double aspect = s.paperHeightMm > 0 ? s.paperWidthMm / s.paperHeightMm : 0.707;
  int pageW, pageH;
  // The page takes 90% of whichever side limits it. For a 400 x 300 control and 210 x 297 mm
  // paper, 1.33 exceeds 0.707, so the page is 270 high and 190 wide, at 105, 15.
  if (static_cast<double>(w) / h > aspect) {
    pageH = static_cast<int>(h * 0.9);
    pageW = static_cast<int>(pageH * aspect);
  } else {
    pageW = static_cast<int>(w * 0.9);
    pageH = static_cast<int>(pageW / aspect);
  }
  const int left = r.left + (w - pageW) / 2, top = r.top + (h - pageH) / 2;
  const RECT page{left, top, left + pageW, top + pageH};
  FillRect(dc, &page, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // Pixels per millimetre, used for both axes: 190 / 210 gives about 0.90.
  const double u = s.paperWidthMm > 0 ? pageW / s.paperWidthMm : 1.0;

  EnsurePreviewBitmap();
  const PrintOptions& o = s.current;
  // The layout uses the separate layout size, not the bitmap's, so reducing the bitmap does not
  // change the picture's place or size on the page.
  const PageLayout l = ComputePageLayout(s.previewLayoutWidth, s.previewLayoutHeight, o.rotate, o.fit, o.scalePercent,
                                         s.paperWidthMm, s.paperHeightMm, o.marginLeft, o.marginTop, o.marginRight,
                                         o.marginBottom);
  if (!l.valid) return;
  auto at = [u](double mm) { return static_cast<int>(std::lround(mm * u)); };
  const int gl = left + at(l.areaX), gr = left + at(l.areaX + l.areaWidth);
  const int gt = top + at(l.areaY), gb = top + at(l.areaY + l.areaHeight);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0xC0, 0xC0, 0xC0));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  for (const int x : {gl, gr}) {
    MoveToEx(dc, x, top, nullptr);
    LineTo(dc, x, top + pageH);
  }
  for (const int y : {gt, gb}) {
    MoveToEx(dc, left, y, nullptr);
    LineTo(dc, left + pageW, y);
  }
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  // Without a bitmap the page and guides still show.
  if (!s.previewBitmap) return;

  // Keeps a picture larger than the margins allow inside the guides.
  HRGN clip = CreateRectRgn(gl, gt, gr, gb);
  SelectClipRgn(dc, clip);
  const int x = left + at(l.imageX), y = top + at(l.imageY);
  // The far edge is rounded and then the near one subtracted, so a picture filling the area ends
  // exactly on the guide. At one pixel per mm, 10.4 + 10.4 gives edges 10 and 21, a width of 11,
  // where rounding the width alone gives 10.
  const int dw = std::max(1, left + at(l.imageX + l.imageWidth) - x);
  const int dh = std::max(1, top + at(l.imageY + l.imageHeight) - y);
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ oldBitmap = SelectObject(memory, s.previewBitmap);
  SetStretchBltMode(dc, HALFTONE);
  // HALFTONE stretching needs the brush origin set after the mode, or the pattern can be
  // misaligned.
  SetBrushOrgEx(dc, 0, 0, nullptr);
  // If the rotated blit reports failure, the picture is stretched unrotated into the same
  // rectangle.
  if (!o.rotate || !BlitRotated(dc, memory, s.previewWidth, s.previewHeight, x, y, dw, dh))
    StretchBlt(dc, x, y, dw, dh, memory, 0, 0, s.previewWidth, s.previewHeight, SRCCOPY);
  // The bitmap outlives this context and can be selected into only one at a time.
  SelectObject(memory, oldBitmap);
  DeleteDC(memory);
  SelectClipRgn(dc, nullptr);
  DeleteObject(clip);
}

}  // namespace

void PreparePreview(int w, int h) {
  if (w <= 0 || h <= 0) return;
  // Must precede KeyOf, because the key holds the bitmap's handle and size.
  EnsurePreviewBitmap();
  const PreviewKey key = KeyOf(w, h);
  PreparedPreview& p = Prepared();
  if (p.valid && p.key == key) return;
  // A surface of the right size is reused and simply drawn over.
  if (!p.dc || p.width != w || p.height != h) {
    ReleasePrepared();
    p.dc = CreateCompatibleDC(nullptr);
    p.bitmap = CreateCompatibleBitmap(nullptr, w, h);
    if (!p.dc || !p.bitmap) {
      ReleasePrepared();
      return;
    }
    p.old = SelectObject(p.dc, p.bitmap);
    p.width = w, p.height = h;
  }
  DrawPreview(p.dc, RECT{0, 0, w, h});
  p.key = key;
  p.valid = true;
}

void PaintPreview(const DRAWITEMSTRUCT& item) {
  const RECT& r = item.rcItem;
  const int w = r.right - r.left, h = r.bottom - r.top;
  const PreparedPreview& p = Prepared();
  if (w > 0 && h > 0 && p.valid) {
    EnsurePreviewBitmap();
    if (p.key == KeyOf(w, h) && BitBlt(item.hDC, r.left, r.top, w, h, p.dc, 0, 0, SRCCOPY)) return;
  }
  // Draws directly and leaves the prepared surface as it was.
  DrawPreview(item.hDC, r);
}

}  // namespace output::printmgr
