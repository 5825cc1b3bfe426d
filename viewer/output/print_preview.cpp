#include "viewer/output/print_preview.h"

#include <algorithm>
#include <cmath>

#include "viewer/output/print_job.h"
#include "viewer/output/print_layout.h"
#include "viewer/output/print_state.h"

namespace printmgr {

void DeletePreviewBitmap() {
  PrintState& s = State();
  if (s.previewBitmap) DeleteObject(s.previewBitmap);
  s.previewBitmap = nullptr;
  s.previewWidth = s.previewHeight = 0;
}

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

void PaintPreview(const DRAWITEMSTRUCT& item) {
  PrintState& s = State();
  HDC dc = item.hDC;
  const RECT& r = item.rcItem;
  const int w = r.right - r.left, h = r.bottom - r.top;
  HBRUSH grey = CreateSolidBrush(RGB(0x50, 0x50, 0x50));
  FillRect(dc, &r, grey);
  DeleteObject(grey);
  if (w <= 0 || h <= 0) return;

  const double aspect = s.paperHeightMm > 0 ? s.paperWidthMm / s.paperHeightMm : 0.707;
  int pageW, pageH;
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
  const double u = s.paperWidthMm > 0 ? pageW / s.paperWidthMm : 1.0;

  EnsurePreviewBitmap();
  const PrintOptions& o = s.current;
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
  if (!s.previewBitmap) return;

  HRGN clip = CreateRectRgn(gl, gt, gr, gb);
  SelectClipRgn(dc, clip);
  const int x = left + at(l.imageX), y = top + at(l.imageY);
  const int dw = std::max(1, left + at(l.imageX + l.imageWidth) - x);
  const int dh = std::max(1, top + at(l.imageY + l.imageHeight) - y);
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ oldBitmap = SelectObject(memory, s.previewBitmap);
  SetStretchBltMode(dc, HALFTONE);
  SetBrushOrgEx(dc, 0, 0, nullptr);
  if (!o.rotate || !BlitRotated(dc, memory, s.previewWidth, s.previewHeight, x, y, dw, dh))
    StretchBlt(dc, x, y, dw, dh, memory, 0, 0, s.previewWidth, s.previewHeight, SRCCOPY);
  SelectObject(memory, oldBitmap);
  DeleteDC(memory);
  SelectClipRgn(dc, nullptr);
  DeleteObject(clip);
}

}  // namespace printmgr
