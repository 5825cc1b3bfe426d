// The canvas's view: zoom, fit, scrolling, the mapping between client and image pixels, the
// wheel, the tool switch, the selection reports and the scale of the tool style.
#include <algorithm>
#include <cmath>

#include "editor/base/editor_log.h"
#include "editor/ui/canvas/canvas_geometry.h"
#include "editor/ui/canvas/editor_canvas.h"
#include "editor/ui/kit/ui_kit.h"
#include "platform/sys/metrics.h"
#include "platform/window/scroll_bar.h"

namespace {

// Places the image in the client area from zoom, scroll position and client size.
// ImageRectInClient derives the rectangle, and the pixel mapping and hit tests work from it. A
// zoom by wheel or percentage commits an open text box while the old zoom still holds, shifts the
// scroll position to keep one point still, then stores the zoom and brings the scroll bars into
// line. Switching the tool or resetting the document ends running gestures before NotifySelection
// tells the listener what changed in the selection.
float ClampZoom(float z) {
  if (!(z > 0.1f)) z = 0.1f;  // NaN too
  if (z > 8.0f) z = 8.0f;
  if (std::fabs(z - 1.0f) < 0.001f) z = 1.0f;
  return z;
}

// Rounds up, so a partly covered pixel counts: 101 at zoom 0.5 is 51. KeepAnchorOnZoom rounds the
// same way.
int ScaledSide(int side, float zoom) { return static_cast<int>(std::ceil(static_cast<double>(side) * zoom)); }

int g_forwardDepth = 0;

}  // namespace

CEditorCanvas::CEditorCanvas() {
  emojiText = L"\U0001F600";
  inProgress = SAnnotation{};
  handleOrig = SAnnotation{};
}

CEditorCanvas::~CEditorCanvas() { Destroy(); }

bool CEditorCanvas::ValidDocument() const { return document && document->raster.Valid(); }

int CEditorCanvas::Dip(int n) const {
  UINT dpi = hwnd ? GetDpiForWindow(hwnd) : 96;
  if (dpi == 0) dpi = 96;
  return MulDiv(n, static_cast<int>(dpi), 96);
}

void CEditorCanvas::Repaint() {
  if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
}

void CEditorCanvas::ReleaseCaptureIfHeld() {
  if (hwnd && GetCapture() == hwnd) ReleaseCapture();
}

void CEditorCanvas::Destroy() {
  // Comes first, while the canvas window still exists: the EDIT is its child, and the font and
  // brush are released on this path.
  CommitTextEdit(false);
  if (textBgBrush) {
    DeleteObject(textBgBrush);
    textBgBrush = nullptr;
  }
  if (textContrastBrush) {
    DeleteObject(textContrastBrush);
    textContrastBrush = nullptr;
  }
  // The window may already be gone, for example destroyed along with its parent.
  if (hwnd && IsWindow(hwnd)) {
    ReleaseCaptureIfHeld();
    DestroyWindow(hwnd);
  }
  hwnd = nullptr;
  if (backBuffer) DeleteObject(backBuffer);
  backBuffer = nullptr;
  backBufferBits = nullptr;
  backBufferSize = SIZE{0, 0};
  ReleaseCache();
  spaceHeld = panning = moving = rasterDrag = drawing = false;
  inProgress = SAnnotation{};
  cropHandle = selected = handleDrag = hoverHandle = textEditIndex = announcedText = announcedShape = -1;
  dragPoints.clear();
}

RECT CEditorCanvas::ImageRectInClient() const {
  RECT r{0, 0, 0, 0};
  if (!hwnd || !ValidDocument()) return r;
  RECT client{};
  GetClientRect(hwnd, &client);
  const int cw = client.right - client.left, ch = client.bottom - client.top;
  const int w = ScaledSide(document->raster.width, zoom), h = ScaledSide(document->raster.height, zoom);
  // An image larger than the client is shifted by the scroll position; a smaller one is centred,
  // so 600 in a client of 800 starts at 100.
  r.left = w > cw ? -scrollX : (cw - w) / 2;
  r.top = h > ch ? -scrollY : (ch - h) / 2;
  r.right = r.left + w;
  r.bottom = r.top + h;
  return r;
}

POINT CEditorCanvas::ImagePoint(POINT client) const {
  const RECT r = ImageRectInClient();
  const float z = zoom > 0 ? zoom : 1.0f;
  // Floor, not truncation: at zoom 2 with the image at 100, client x 99 gives -0.5 and so -1,
  // which InsideImage rejects; truncation would give pixel 0. The clamp below keeps the conversion
  // to LONG in range.
  const double x = std::floor((client.x - r.left) / static_cast<double>(z));
  const double y = std::floor((client.y - r.top) / static_cast<double>(z));
  return POINT{static_cast<LONG>(std::clamp(x, -1e9, 1e9)), static_cast<LONG>(std::clamp(y, -1e9, 1e9))};
}

bool CEditorCanvas::InsideImage(POINT p) const {
  return ValidDocument() && p.x >= 0 && p.y >= 0 && p.x < document->raster.width && p.y < document->raster.height;
}

void CEditorCanvas::ClampScroll() {
  if (!hwnd || !ValidDocument()) {
    scrollX = scrollY = 0;
    return;
  }
  RECT client{};
  GetClientRect(hwnd, &client);
  const int maxX = std::max(0, ScaledSide(document->raster.width, zoom) - (client.right - client.left));
  const int maxY = std::max(0, ScaledSide(document->raster.height, zoom) - (client.bottom - client.top));
  scrollX = std::clamp(scrollX, 0, maxX);
  scrollY = std::clamp(scrollY, 0, maxY);
}

void CEditorCanvas::UpdateScrollBars() {
  if (!hwnd) return;
  RECT before{};
  GetClientRect(hwnd, &before);
  // Showing or hiding a bar changes the client, so the bars settle within three passes.
  for (int pass = 0; pass < 3; ++pass) {
    const int w = ValidDocument() ? ScaledSide(document->raster.width, zoom) : 0;
    const int h = ValidDocument() ? ScaledSide(document->raster.height, zoom) : 0;
    ClampScroll();
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    // The range is inclusive and the largest position is nMax - nPage + 1: image 1000 and client
    // 800 give 999 - 800 + 1 = 200, the same limit as in ClampScroll.
    si.nMax = std::max(0, w - 1);
    si.nPage = static_cast<UINT>(std::max<LONG>(0, before.right - before.left));
    si.nPos = scrollX;
    SetScrollInfo(hwnd, SB_HORZ, &si, TRUE);
    si.nMax = std::max(0, h - 1);
    si.nPage = static_cast<UINT>(std::max<LONG>(0, before.bottom - before.top));
    si.nPos = scrollY;
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
    RECT after{};
    GetClientRect(hwnd, &after);
    if (after.right == before.right && after.bottom == before.bottom && after.left == before.left &&
        after.top == before.top)
      break;
    before = after;
  }
}

void KeepAnchorOnZoom(int imageW, int imageH, SIZE client, POINT anchor, float oldZoom, float newZoom, int* scrollX,
                      int* scrollY) {
  if (!scrollX || !scrollY || !(oldZoom > 0) || !(newZoom > 0)) return;
  auto axis = [&](int size, LONG clientSize, LONG a, int* scroll) {
    const int s = static_cast<int>(std::ceil(static_cast<double>(size) * oldZoom));
    const int edge = s > clientSize ? -*scroll : static_cast<int>((clientSize - s) / 2);
    // Finds the image position under the anchor and puts it back there at the new zoom. Image
    // 1000, client 800, scroll 100, anchor 400, zoom 1 to 2: (400 + 100) * 2 - 400 = 600. The
    // result can lie outside the scroll range, so callers run ClampScroll after storing the new
    // zoom.
    const double v = (static_cast<double>(a) - edge) / oldZoom * newZoom - a;
    *scroll = static_cast<int>(std::lround(std::clamp(v, -2e9, 2e9)));
  };
  axis(imageW, client.cx, anchor.x, scrollX);
  axis(imageH, client.cy, anchor.y, scrollY);
}

void CEditorCanvas::SetZoomPercent(int percent) {
  if (!hwnd) return;
  fitMode = false;
  const float factor = ClampZoom(static_cast<float>(std::clamp(percent, 10, 800)) / 100.0f);
  if (factor == zoom) return;
  // The box was laid out for the old zoom, so it closes before zoom and scroll change.
  CommitTextEdit(true);
  if (ValidDocument()) {
    RECT client{};
    GetClientRect(hwnd, &client);
    const SIZE cs{client.right - client.left, client.bottom - client.top};
    KeepAnchorOnZoom(document->raster.width, document->raster.height, cs, POINT{cs.cx / 2, cs.cy / 2}, zoom, factor,
                     &scrollX, &scrollY);
  }
  zoom = factor;
  ClampScroll();
  UpdateScrollBars();
  Repaint();
  if (listener) listener->OnZoomChanged(static_cast<int>(std::lroundf(zoom * 100)));
}

void CEditorCanvas::FitToWindow() {
  if (!hwnd || !ValidDocument()) return;
  CommitTextEdit(true);
  // The window rectangle, not the client: the scroll bars must not change the result.
  RECT wr{};
  GetWindowRect(hwnd, &wr);
  const int availW = std::max(1, static_cast<int>(wr.right - wr.left) - 2);
  const int availH = std::max(1, static_cast<int>(wr.bottom - wr.top) - 2);
  const int w = document->raster.width, h = document->raster.height;
  // The tighter side decides: an image of 2000 by 1000 in 800 by 600 gives 0.6 and 0.4, so 0.4.
  // Small images are not enlarged, and very large ones stop at ClampZoom's 0.1 and still scroll.
  float z = std::min(static_cast<float>(availH) / static_cast<float>(h), static_cast<float>(availW) / static_cast<float>(w));
  z = std::min(z, 1.0f);
  zoom = ClampZoom(z);
  fitMode = true;
  // Remembered so that OnDocumentReset can tell whether the image changed size since the last fit.
  fitImageW = w;
  fitImageH = h;
  scrollX = scrollY = 0;
  UpdateScrollBars();
  Repaint();
  if (listener) listener->OnZoomChanged(static_cast<int>(std::lroundf(zoom * 100)));
}

void CEditorCanvas::OnWheel(short delta, UINT keys, POINT screen, bool horizontal) {
  if (!hwnd) return;
  POINT p = screen;
  ScreenToClient(hwnd, &p);
  const int oldX = scrollX, oldY = scrollY;
  if (!horizontal && (keys & MK_CONTROL)) {
    if (!ValidDocument()) return;
    // One notch of 120 multiplies the zoom by 1.15, and -120 divides by it; finer wheels get the
    // matching fraction of a step.
    const float next = ClampZoom(static_cast<float>(zoom * std::pow(1.15, delta / 120.0)));
    if (next == zoom) return;
    CommitTextEdit(true);
    RECT client{};
    GetClientRect(hwnd, &client);
    KeepAnchorOnZoom(document->raster.width, document->raster.height,
                     SIZE{client.right - client.left, client.bottom - client.top}, p, zoom, next, &scrollX, &scrollY);
    zoom = next;
    fitMode = false;
    ClampScroll();
    UpdateScrollBars();
    Repaint();
    if (listener) listener->OnZoomChanged(static_cast<int>(std::lroundf(zoom * 100)));
    return;
  }
  // One notch is 60 units scaled by the DPI, so 90 pixels at 144 DPI. Deltas too small for a pixel
  // round to 0.
  const int step = MulDiv(Dip(60), delta, 120);
  if (step == 0) return;
  if (horizontal) {
    scrollX += step;
  } else if (keys & MK_SHIFT) {
    scrollX -= step;
  } else {
    scrollY -= step;
  }
  ClampScroll();
  // At the end of the range nothing moves, and an open text box stays open.
  if (scrollX == oldX && scrollY == oldY) return;
  CommitTextEdit(true);
  UpdateScrollBars();
  Repaint();
}

int CEditorCanvas::HitTestAt(POINT client) const {
  if (!ValidDocument()) return -1;
  const RECT r = ImageRectInClient();
  const float z = zoom > 0 ? zoom : 1.0f;
  const float x = static_cast<float>(client.x - r.left) / z, y = static_cast<float>(client.y - r.top) / z;
  // The tolerance is fixed on screen, so it is divided by the zoom: 8 pixels at zoom 2 are 4 image
  // pixels.
  const int hit = document->HitTestAnnotation(x, y, static_cast<float>(Dip(8)) / z);
  if (hit >= 0) return hit;
  return document->HitTestInvisible(POINT{static_cast<LONG>(std::floor(x)), static_cast<LONG>(std::floor(y))});
}

int CEditorCanvas::SelectionCategory() const {
  if (!document || selected < 0 || static_cast<std::size_t>(selected) >= document->annotations.size()) return 0;
  const SAnnotation& a = document->annotations[static_cast<std::size_t>(selected)];
  if (a.points.empty()) return 0;
  switch (a.kind) {
    case 10: return 1;
    case 8: return 2;
    case 3:
    case 4: return 3;
    case 5:
    case 6: return 4;
    case 7: return 6;
    case 1:
    case 2: {
      // A stroke whose points all coincide falls in category 6 together with kind 7; one differing
      // point makes it 5.
      for (const POINT& p : a.points)
        if (p.x != a.points.front().x || p.y != a.points.front().y) return 5;
      return 6;
    }
    default: return 0;
  }
}

// Compares the selection with the indices last announced, so calling it repeatedly reports nothing
// new. Category 2 goes out as a text and those above as a shape; category 1 is reported as
// neither. Null tells the listener that its kind of selection ended.
void CEditorCanvas::NotifySelection() {
  const int category = SelectionCategory();
  const bool valid = category > 0;
  if ((category < 3 || !valid) && announcedShape >= 0) {
    announcedShape = -1;
    if (listener) listener->OnShapeSelectionChanged(nullptr);
  }
  const int t = category == 2 ? selected : -1;
  if (t != announcedText) {
    announcedText = t;
    if (listener) {
      if (t < 0) {
        listener->OnTextSelectionChanged(nullptr);
      } else {
        const SAnnotation copy = ToUiStyle(document->annotations[static_cast<std::size_t>(t)]);
        listener->OnTextSelectionChanged(&copy);
      }
    }
  }
  if (category > 2 && selected != announcedShape) {
    announcedShape = selected;
    if (listener) {
      const SAnnotation copy = ToUiStyle(document->annotations[static_cast<std::size_t>(selected)]);
      listener->OnShapeSelectionChanged(&copy);
    }
  }
}

int CEditorCanvas::StyleScale() const {
  if (!ValidDocument()) return 1;
  const int side = std::max(document->raster.width, document->raster.height);
  // One step per 1500 pixels of the longer side, rounded: 4000 gives 3, and anything below 2250
  // gives 1.
  return static_cast<int>(std::clamp<long>(std::lround(side / 1500.0), 1, 8));
}

int CEditorCanvas::ToImageWidth(int kind, int uiWidth) const {
  const int s = StyleScale();
  // ToUiStyle inverts this: width 3 at scale 2 becomes 16 * 2 - 13 = 19, and 19 goes back as 32 /
  // 2 - 13 = 3.
  if (kind == 7) return static_cast<int>(std::max(0L, std::lround((uiWidth + 13.0) * s - 13.0)));
  if (kind == 8 || kind == 10) return uiWidth;
  return s * uiWidth;
}

SAnnotation CEditorCanvas::ToUiStyle(const SAnnotation& in) const {
  SAnnotation out = in;
  const double s = StyleScale();
  if (in.kind == 7) {
    out.width = static_cast<int>(std::max(0L, std::lround((in.width + 13.0) / s - 13.0)));
  } else if (in.kind >= 1 && in.kind <= 6) {
    out.width = static_cast<int>(std::max(1L, std::lround(in.width / s)));
  } else if (in.kind == 8) {
    out.size = static_cast<int>(std::max(1L, std::lround(in.size / s)));
  } else if (in.kind == 10) {
    // For this kind the divisor stops at 4, even where StyleScale goes up to 8.
    out.size = static_cast<int>(std::max(1L, std::lround(in.size / std::min(s, 4.0))));
  }
  return out;
}

void CEditorCanvas::SetTool(int newTool) {
  if (newTool == tool) return;
  CommitTextEdit(true);
  ReleaseCaptureIfHeld();
  panning = moving = rasterDrag = drawing = false;
  inProgress = SAnnotation{};
  cropHandle = handleDrag = hoverHandle = -1;
  if (document) document->mergeOpen = false;
  const int old = tool;
  tool = newTool;
  editorlog::Log(L"[Editor] 도구 = %d", tool);
  if (old == kToolCrop && listener) listener->OnCropChanged(false, &cropRect);
  if (tool != kToolSelect) {
    // A drawing tool keeps the selection only if the selected annotation is of that tool's own
    // kind; the select tool leaves it alone.
    bool keep = false;
    if (document && selected >= 0 && static_cast<std::size_t>(selected) < document->annotations.size()) {
      const SAnnotation& a = document->annotations[static_cast<std::size_t>(selected)];
      keep = !a.points.empty() && ((a.kind >= 1 && a.kind <= 8) || a.kind == 10) && a.kind == tool;
    }
    if (!keep) selected = -1;
  }
  if (tool == kToolCrop && ValidDocument()) BeginCrop();
  NotifySelection();
  Repaint();
  if (hwnd) {
    POINT cursor{};
    GetCursorPos(&cursor);
    if (WindowFromPoint(cursor) == hwnd) UpdateCursor();
  }
}

void CEditorCanvas::OnDocumentReset() {
  // Dropped, not kept: textEditIndex may not mean the same annotation after the reset.
  CommitTextEdit(false);
  ReleaseCaptureIfHeld();
  panning = moving = rasterDrag = drawing = false;
  inProgress = SAnnotation{};
  cropHandle = selected = handleDrag = hoverHandle = -1;
  if (tool == kToolCrop && ValidDocument()) BeginCrop();
  if (!hwnd || !ValidDocument()) {
    ClampScroll();
    UpdateScrollBars();
  } else if (!backBuffer) {
    FitToWindow();
  } else if (fitMode && (document->raster.width != fitImageW || document->raster.height != fitImageH)) {
    // Fit mode follows a new image size; with the same size the current zoom is kept.
    FitToWindow();
  } else {
    ClampScroll();
    UpdateScrollBars();
  }
  Repaint();
  NotifySelection();
}

LRESULT ForwardToParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND parent = hwnd ? GetParent(hwnd) : nullptr;
  // If the parent's handling sends the message back here, the counter is above 0 and
  // DefWindowProcW takes it, which ends the loop. The counter is shared by all windows using this
  // procedure.
  if (parent && g_forwardDepth <= 0) {
    ++g_forwardDepth;
    const LRESULT result = SendMessageW(parent, msg, wParam, lParam);
    --g_forwardDepth;
    return result;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}
