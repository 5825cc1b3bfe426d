// The canvas's region tools: the Mosaic and Blur rectangles with their strength rules, and the
// crop rectangle with its handles, drag, overlay, apply and cancel.
#include <algorithm>
#include <cmath>
#include <string>

#include "editor/base/editor_log.h"
#include "editor/document/region_filters.h"
#include "editor/ui/canvas/canvas_pixels.h"
#include "editor/ui/canvas/canvas_region_rules.h"
#include "editor/ui/canvas/editor_canvas.h"
#include "platform/gdiplus/gdiplus.h"
#include "platform/sys/metrics.h"

namespace {

// The message that tells the window a region operation failed; 0 when it cannot be had.
UINT CanvasOpFailedMessage() {
  // The id is registered on the first call and kept for the process. Windows gives every window
  // that registers this same string the same number, which is how the parent recognises the
  // message. Registration can fail and return 0, so both senders test the value before sending.
  static const UINT id = RegisterWindowMessageW(L"PellavoEditor_CanvasOpFailed");
  return id;
}

// Maps an image coordinate to a client coordinate, rounding up, with the product taken in double.
// At zoom 1.5 and origin 10, image 3 becomes ceil(4.5) + 10 = 15. Painting and hit testing of the
// crop both go through it, so the frame drawn and the area that reacts agree to the pixel.
LONG MapCeil(LONG v, float zoom, LONG origin) {
  return static_cast<LONG>(std::ceil(static_cast<double>(v) * zoom)) + origin;
}

}  // namespace

namespace canvasui {

// The cell grows with the rectangle but never falls under the minimum of its strength. At strength
// 1 a mean side of 320 gives 320 / 10 = 32, while a mean side of 100 gives 10 and is raised to 14.
// The last clamp matters only for huge rectangles, which stop at 1024.
int MosaicCell(const RECT& r, int strength) {
  static const int kDivisor[3] = {16, 10, 6}, kMinimum[3] = {8, 14, 24};
  const int s = std::clamp(strength, 0, 2);
  const int side = uikit::RectMeanSide(r);
  return std::clamp(std::max(kMinimum[s], side / kDivisor[s]), 2, 1024);
}

// Works like MosaicCell with its own tables. At strength 2 a mean side of 600 gives a radius of
// 60, a side of 100 gives 10 and is raised to 14, and sides from 2560 up stay at 256.
int BlurRadius(const RECT& r, int strength) {
  static const int kDivisor[3] = {40, 20, 10}, kMinimum[3] = {4, 8, 14};
  const int s = std::clamp(strength, 0, 2);
  const int side = uikit::RectMeanSide(r);
  return std::clamp(std::max(kMinimum[s], side / kDivisor[s]), 1, 256);
}

// An image of 1000 x 500 gives margins of 80 and 40, so the crop starts as (80, 40, 920, 460). The
// margins round down to 0 for sides of up to 12 pixels, so the whole-image case is reached only
// when a side is itself shorter than 8.
RECT StartCrop(int w, int h) {
  const int i = (8 * w) / 100, j = (8 * h) / 100;
  if (w - 2 * i < 8 || h - 2 * j < 8) return RECT{0, 0, w, h};
  return RECT{i, j, w - i, h - j};
}

// Handles run clockwise from the top left corner: 0, 2, 4 and 6 are corners, 1, 3, 5 and 7 are the
// top, right, bottom and left sides. dx and dy are the whole distance since the press, in image
// pixels, and r0 is the rectangle at the press.
RECT DraggedCrop(const RECT& r0, int handle, int dx, int dy, int w, int h) {
  RECT r = r0;
  if (handle == 8) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
    // A move that leaves the image is pushed back by the overshoot on both edges, which keeps the
    // size. With left -5 and right 95, subtracting -5 makes right 100 and left 0.
    if (r.left < 0) {
      r.right -= r.left;
      r.left = 0;
    }
    if (r.top < 0) {
      r.bottom -= r.top;
      r.top = 0;
    }
    // The same push from the far side. A rectangle that fitted the image at the press cannot get a
    // negative left here, because its width is at most w.
    if (r.right > w) {
      r.left -= r.right - w;
      r.right = w;
    }
    if (r.bottom > h) {
      r.top -= r.bottom - h;
      r.bottom = h;
    }
  } else {
    const bool left = handle == 0 || handle == 6 || handle == 7;
    const bool right = handle == 2 || handle == 3 || handle == 4;
    const bool top = handle == 0 || handle == 1 || handle == 2;
    const bool bottom = handle == 4 || handle == 5 || handle == 6;
    // The inner limit keeps 8 pixels to the opposite edge, the outer one keeps the edge in the
    // image and wins when both cannot hold. With left 100, right 200 and dx 150, left stops at 192
    // instead of 250.
    if (left) r.left = std::max<LONG>(0, std::min<LONG>(r.left + dx, r.right - 8));
    if (right) r.right = std::min<LONG>(w, std::max<LONG>(r.right + dx, r.left + 8));
    if (top) r.top = std::max<LONG>(0, std::min<LONG>(r.top + dy, r.bottom - 8));
    if (bottom) r.bottom = std::min<LONG>(h, std::max<LONG>(r.bottom + dy, r.top + 8));
  }
  // A last clamp for both branches. Right and bottom are held at or above left and top, so the
  // result may be empty but is never inverted.
  r.left = std::max<LONG>(r.left, 0);
  r.top = std::max<LONG>(r.top, 0);
  r.right = std::max<LONG>(std::min<LONG>(r.right, w), r.left);
  r.bottom = std::max<LONG>(std::min<LONG>(r.bottom, h), r.top);
  return r;
}

}  // namespace canvasui

// Runs the Blur or Mosaic tool on rasterRect, which is in image pixels. A rectangle under 2 pixels
// in either direction changes nothing and only causes a repaint.
void CEditorCanvas::ApplyRegionOperation() {
  const RECT r = rasterRect;
  if (!document || r.right - r.left < 2 || r.bottom - r.top < 2) {
    Repaint();
    return;
  }
  const int s = std::clamp(regionStrength, 0, 2);
  const bool blur = tool == kToolBlur;
  const wchar_t* word = blur ? L"흐림" : L"모자이크";
  // The amount is derived from the rectangle's size as well as the strength, so the same strength
  // gives a larger radius or cell on a larger rectangle.
  const int value = blur ? canvasui::BlurRadius(r, s) : canvasui::MosaicCell(r, s);
  const bool ok = blur ? document->Blur(r, value) : document->Mosaic(r, value);
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (ok) {
    editorlog::Log(L"[Editor] %s (%d,%d %dx%d) 강도=%d %s=%dpx", word, static_cast<int>(r.left), static_cast<int>(r.top), w,
                   h, s, blur ? L"반지름" : L"칸", value);
    if (listener) listener->OnDocumentChanged();
    Repaint();
    return;
  }
  editorlog::Log(L"[Editor] %s 실패 (%d,%d %dx%d)", word, static_cast<int>(r.left), static_cast<int>(r.top), w, h);
  Repaint();
  // SendMessageW returns only after the parent has handled the message, so it comes last, when the
  // canvas has nothing left to do. Without a parent window or a registered message the failure is
  // only logged.
  HWND parent = hwnd ? GetParent(hwnd) : nullptr;
  if (const UINT msg = CanvasOpFailedMessage(); msg && parent) SendMessageW(parent, msg, 0, 0);
}

// Draws the preview during the drag straight into the back buffer's memory and does not use the
// device context.
void CEditorCanvas::PaintRegionRect(HDC /*dc*/) {
  if (!rasterDrag || !backBufferBits) return;
  const RECT o = ImageRectInClient();
  // Both edges are rounded by the same rule, so a narrow rectangle at low zoom can collapse to
  // zero width or height. The test below then skips it.
  const RECT m{MapCeil(rasterRect.left, zoom, o.left), MapCeil(rasterRect.top, zoom, o.top),
               MapCeil(rasterRect.right, zoom, o.left), MapCeil(rasterRect.bottom, zoom, o.top)};
  const LONG w = m.right - m.left, h = m.bottom - m.top;
  if (w <= 0 || h <= 0) return;
  // COLORREF stores blue in the high byte, so both values are blues. With no theme set the dark
  // variant is used.
  const COLORREF accent = (theme ? theme->dark : true) ? 0xCC7A00 : 0xB85F00;
  canvasui::Surface s{static_cast<std::uint8_t*>(backBufferBits), backBufferSize.cx, backBufferSize.cy,
                      backBufferSize.cx * 4};
  canvasui::FillBlend(s, m, accent, 0x28);
  // The frame is at least 2 pixels in each direction: a mapped width of 1 becomes max(0, 1) + 1 =
  // 2, and a width of 2 or more stays as it is.
  canvasui::Frame(s, RECT{m.left, m.top, m.left + std::max<LONG>(w - 1, 1) + 1, m.top + std::max<LONG>(h - 1, 1) + 1},
                  accent);
}

// Sets up the start rectangle and tells the listener, but does not set the tool. The other crop
// methods do nothing unless tool is already or becomes kToolCrop, apart from DragCrop, which looks
// at cropHandle.
void CEditorCanvas::BeginCrop() {
  if (!ValidDocument()) return;
  cropRect = canvasui::StartCrop(document->raster.width, document->raster.height);
  // -1 means that no handle is held, and DragCrop ignores movement until one is.
  cropHandle = -1;
  selected = -1;
  NotifySelection();
  if (listener) listener->OnCropChanged(true, &cropRect);
  Repaint();
}

// Gives the handle's square in client pixels. Side handles are centred on their edge; corner
// handles are shifted inward by e. At 96 DPI r is 14, v is 7 and e is 3, so a corner square
// reaches 4 pixels outside the frame, as far as the bracket PaintCropOverlay draws there.
RECT CEditorCanvas::CropHandleRect(int handle) const {
  const RECT o = ImageRectInClient();
  const LONG x1 = MapCeil(cropRect.left, zoom, o.left), y1 = MapCeil(cropRect.top, zoom, o.top);
  const LONG x2 = MapCeil(cropRect.right, zoom, o.left), y2 = MapCeil(cropRect.bottom, zoom, o.top);
  const int r = Dip(14), u = Dip(4), v = r / 2, e = v - u;
  POINT c{0, 0};
  switch (handle) {
    case 0: c = POINT{x1 + e, y1 + e}; break;
    case 1: c = POINT{(x1 + x2) / 2, y1}; break;
    case 2: c = POINT{x2 - e, y1 + e}; break;
    case 3: c = POINT{x2, (y1 + y2) / 2}; break;
    case 4: c = POINT{x2 - e, y2 - e}; break;
    case 5: c = POINT{(x1 + x2) / 2, y2}; break;
    case 6: c = POINT{x1 + e, y2 - e}; break;
    case 7: c = POINT{x1, (y1 + y2) / 2}; break;
    default: return RECT{0, 0, 0, 0};
  }
  // The far edges are the near edges plus r, not the centre plus v, so an odd size loses no pixel
  // to the halving.
  return RECT{c.x - v, c.y - v, c.x - v + r, c.y - v + r};
}

// Returns 0 to 7 for a handle, 8 for the inside and -1 for neither, the same numbers DraggedCrop
// takes.
int CEditorCanvas::CropHandleAt(POINT p) const {
  if (tool != kToolCrop) return -1;
  const int grow = Dip(4);
  // Corners are tested before sides, so on a small crop where the squares overlap the corner wins.
  // The inside comes last, so a press just within the frame near a handle resizes instead of
  // moving.
  for (int handle : {0, 2, 4, 6, 1, 3, 5, 7}) {
    const RECT r = CropHandleRect(handle);
    if (p.x >= r.left - grow && p.x < r.right + grow && p.y >= r.top - grow && p.y < r.bottom + grow) return handle;
  }
  const RECT o = ImageRectInClient();
  const LONG x1 = MapCeil(cropRect.left, zoom, o.left), y1 = MapCeil(cropRect.top, zoom, o.top);
  const LONG x2 = MapCeil(cropRect.right, zoom, o.left), y2 = MapCeil(cropRect.bottom, zoom, o.top);
  if (p.x >= x1 && p.x < x2 && p.y >= y1 && p.y < y2) return 8;
  return -1;
}

// Each step starts again from cropAtPress and the total movement. A drag beyond the image and back
// therefore returns to the same rectangle, with no error built up from the clamping.
void CEditorCanvas::DragCrop(POINT image) {
  if (!ValidDocument() || cropHandle < 0) return;
  const RECT r = canvasui::DraggedCrop(cropAtPress, cropHandle, image.x - cropPressX, image.y - cropPressY,
                                           document->raster.width, document->raster.height);
  // Movement held back by the limits changes nothing, so the listener is not called and no repaint
  // is asked for.
  if (r.left == cropRect.left && r.top == cropRect.top && r.right == cropRect.right && r.bottom == cropRect.bottom) return;
  cropRect = r;
  if (listener) listener->OnCropChanged(true, &cropRect);
  Repaint();
}

// Changes the tool without telling the listener. ApplyCrop and CancelCrop do that themselves,
// after OnCropChanged.
void CEditorCanvas::SetToolSelectAfterCrop() {
  tool = kToolSelect;
  editorlog::Log(L"[Editor] 도구 = %d", tool);
}

// Leaves crop mode whether or not the document accepts the crop. Only success reports a document
// change, and only failure sends the message to the parent.
void CEditorCanvas::ApplyCrop() {
  if (tool != kToolCrop || !ValidDocument()) return;
  const int w = document->raster.width, h = document->raster.height;
  RECT r = cropRect;
  r.left = std::max<LONG>(r.left, 0);
  r.top = std::max<LONG>(r.top, 0);
  r.right = std::max<LONG>(std::min<LONG>(r.right, w), r.left);
  r.bottom = std::max<LONG>(std::min<LONG>(r.bottom, h), r.top);
  const bool ok = document->Crop(r);
  const int rw = r.right - r.left, rh = r.bottom - r.top;
  if (ok) {
    // The raster's size is read after the crop, so the last pair in the log is the new image size.
    editorlog::Log(L"[Editor] 자르기 (%d,%d %dx%d) → %dx%d", static_cast<int>(r.left), static_cast<int>(r.top), rw, rh,
                   document->raster.width, document->raster.height);
  } else {
    editorlog::Log(L"[Editor] 자르기 실패 (%d,%d %dx%d)", static_cast<int>(r.left), static_cast<int>(r.top), rw, rh);
  }
  ReleaseCaptureIfHeld();
  cropHandle = -1;
  selected = -1;
  NotifySelection();
  SetToolSelectAfterCrop();
  // After a successful crop in fit mode the zoom must be worked out again for the new size.
  // Otherwise the zoom stays and the scroll position is brought back into range before the scroll
  // bars are updated from it.
  if (ok && fitMode) {
    FitToWindow();
  } else {
    ClampScroll();
    UpdateScrollBars();
  }
  Repaint();
  // The listener is called after tool, selection and scrolling are settled, so it sees the final
  // state if it asks the canvas. It gets the clamped rectangle r that was passed to Crop.
  if (listener) {
    listener->OnCropChanged(false, &r);
    if (ok) listener->OnDocumentChanged();
    listener->OnToolChanged(kToolSelect);
  }
  if (!ok) {
    HWND parent = hwnd ? GetParent(hwnd) : nullptr;
    if (const UINT msg = CanvasOpFailedMessage(); msg && parent) SendMessageW(parent, msg, 0, 0);
  }
}

// Leaves the document and cropRect as they are; the listener gets the last rectangle along with
// the end of crop mode.
void CEditorCanvas::CancelCrop() {
  if (tool != kToolCrop) return;
  ReleaseCaptureIfHeld();
  cropHandle = -1;
  SetToolSelectAfterCrop();
  Repaint();
  if (listener) {
    listener->OnCropChanged(false, &cropRect);
    listener->OnToolChanged(kToolSelect);
  }
}

void CEditorCanvas::PaintCropOverlay(HDC /*dc*/) {
  if (tool != kToolCrop || !backBufferBits || !ValidDocument()) return;
  const RECT o = ImageRectInClient();
  const LONG x1 = MapCeil(cropRect.left, zoom, o.left), y1 = MapCeil(cropRect.top, zoom, o.top);
  const LONG x2 = MapCeil(cropRect.right, zoom, o.left), y2 = MapCeil(cropRect.bottom, zoom, o.top);
  const LONG cw = backBufferSize.cx, ch = backBufferSize.cy;
  canvasui::Surface s{static_cast<std::uint8_t*>(backBufferBits), cw, ch, cw * 4};
  // The top and bottom strips span the full width, the left and right ones only the rows between
  // them. The strips do not overlap, so no pixel is darkened twice.
  canvasui::FillBlend(s, RECT{0, 0, cw, y1}, 0, 0x61);
  canvasui::FillBlend(s, RECT{0, y2, cw, ch}, 0, 0x61);
  canvasui::FillBlend(s, RECT{0, y1, x1, y2}, 0, 0x61);
  canvasui::FillBlend(s, RECT{x2, y1, cw, y2}, 0, 0x61);
  // The bitmap uses the back buffer's memory without copying or owning it, so drawing lands
  // directly in the buffer, which must outlive this object.
  Gdiplus::Bitmap bitmap(cw, ch, cw * 4, Gdiplus::PixelFormat32bppPARGB, static_cast<BYTE*>(backBufferBits));
  if (bitmap.GetLastStatus() != Gdiplus::Ok) return;
  Gdiplus::Graphics g(&bitmap);
  g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  const Gdiplus::Color white(255, 255, 255, 255);
  // Dip(96) / 96 is the display scale as a fraction, 1.5 at 144 DPI, which lets pen widths scale
  // without rounding to whole pixels.
  const float dpiScale = static_cast<float>(Dip(96)) / 96.0f;
  Gdiplus::Pen frame(white, 1.5f * dpiScale);
  g.DrawRectangle(&frame, static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2 - x1),
                  static_cast<float>(y2 - y1));
  Gdiplus::Pen bracket(white, 2.5f * dpiScale);
  bracket.SetLineJoin(Gdiplus::LineJoinMiter);
  const float arm = static_cast<float>(Dip(14)), out = static_cast<float>(Dip(4));
  const float fx1 = static_cast<float>(x1), fy1 = static_cast<float>(y1), fx2 = static_cast<float>(x2),
              fy2 = static_cast<float>(y2);
  // Each corner is one line of three points, arm end, corner, arm end, moved out from the frame by
  // Dip(4). Drawing it as one line lets the miter join make a sharp corner.
  const Gdiplus::PointF corners[4][3] = {
      {{fx1 - out + arm, fy1 - out}, {fx1 - out, fy1 - out}, {fx1 - out, fy1 - out + arm}},
      {{fx2 + out - arm, fy1 - out}, {fx2 + out, fy1 - out}, {fx2 + out, fy1 - out + arm}},
      {{fx2 + out - arm, fy2 + out}, {fx2 + out, fy2 + out}, {fx2 + out, fy2 + out - arm}},
      {{fx1 - out + arm, fy2 + out}, {fx1 - out, fy2 + out}, {fx1 - out, fy2 + out - arm}}};
  for (const auto& c : corners) g.DrawLines(&bracket, c, 3);
  const float mx = static_cast<float>((x1 + x2) / 2), my = static_cast<float>((y1 + y2) / 2);
  g.DrawLine(&bracket, mx - arm / 2, fy1, mx + arm / 2, fy1);
  g.DrawLine(&bracket, mx - arm / 2, fy2, mx + arm / 2, fy2);
  g.DrawLine(&bracket, fx1, my - arm / 2, fx1, my + arm / 2);
  g.DrawLine(&bracket, fx2, my - arm / 2, fx2, my + arm / 2);
  // The size label in a capsule above the frame, inside it when the window's top is near.
  const std::wstring label = std::to_wstring(cropRect.right - cropRect.left) + L" × " +
                             std::to_wstring(cropRect.bottom - cropRect.top);
  Gdiplus::Font font(L"Segoe UI", static_cast<float>(Dip(11)), Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
  Gdiplus::StringFormat format;
  format.SetAlignment(Gdiplus::StringAlignmentCenter);
  format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
  Gdiplus::RectF measured;
  // The layout rectangle of zero size sets no limit, so the label is measured on one line at its
  // natural width.
  g.MeasureString(label.c_str(), static_cast<int>(label.size()), &font, Gdiplus::RectF(0, 0, 0, 0), &format, &measured);
  const float pillW = measured.Width + 2.0f * static_cast<float>(Dip(9)), pillH = static_cast<float>(Dip(20));
  const float gap = static_cast<float>(Dip(6));
  float top = fy1 - gap - pillH;
  // With y1 at 20 and 96 DPI, top is 20 - 6 - 20 = -6; adding 20 + 12 gives 26, which is one gap
  // below the frame's top edge.
  if (top < 2) top += pillH + 2 * gap;
  const float left = (fx1 + fx2) / 2 - pillW / 2;
  Gdiplus::SolidBrush pill(Gdiplus::Color(0xD9, 0x1E, 0x1E, 0x22));
  g.FillEllipse(&pill, left, top, pillH, pillH);
  g.FillEllipse(&pill, left + pillW - pillH, top, pillH, pillH);
  g.FillRectangle(&pill, left + pillH / 2, top, std::max(0.0f, pillW - pillH), pillH);
  Gdiplus::SolidBrush text(white);
  g.DrawString(label.c_str(), static_cast<int>(label.size()), &font, Gdiplus::RectF(left, top, pillW, pillH), &format,
               &text);
}
