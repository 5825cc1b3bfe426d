// The canvas's paint: the whole client composed in a client-sized back buffer and copied to
// the screen once; the raster below 100 % from a scaled copy rebuilt only when the zoom, the
// pixels or the visible part change; the annotations and overlays on top.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "editor/base/editor_log.h"
#include "editor/base/hooks.h"
#include "editor/document/annot_render.h"
#include "editor/document/bgra_ops.h"
#include "editor/ui/canvas/canvas_geometry.h"
#include "editor/ui/canvas/canvas_pixels.h"
#include "editor/ui/canvas/editor_canvas.h"
#include "editor/ui/kit/ui_kit.h"

namespace {

// Composes a whole frame in a back buffer the size of the client and copies it to the window in
// one blit, so no half-drawn state shows. Paint lays down background, checkerboard, raster, frame,
// annotations and overlays in that order, each over the last. PaintImage asks MapVisibleRect which
// raster pixels are in view, then draws them directly at 100 % and above, or through a cached
// scaled copy below that. The cache fields describe what the copy was built from, and ReleaseCache
// clears them together with the bitmap. Drag previews are drawn from temporary copies, so painting
// leaves the document unchanged.
constexpr std::uint64_t kFullCopyLimit = 0x4000000;  // 64 MiB

// The hook is read on the first call and the answer kept for the life of the process; setting it
// later has no effect.
bool PaintCacheDisabled() {
  static const bool disabled = editorhooks::HookText(editorhooks::Hook::EditorNoPaintCache) != nullptr;
  return disabled;
}

double ElapsedMs(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Rectangles that do not meet give a zero-sized result rather than a negative one, so widths taken
// from it are usable without a further check.
RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

using BgraImage::NewDib;

}  // namespace

// Finds the raster pixels that show inside clip and the client rectangle they cover. The source is
// rounded outwards and the target derived back from it, so dstClient can reach past clip: at zoom
// 3 with origin 0 and a clip 100 wide, the source is columns 0 to 34 and the target 0 to 102.
// Callers therefore still have to clip. The two outputs are written only on success.
bool CEditorDocument::MapVisibleRect(POINT origin, float zoom, const RECT& clip, RECT& srcPx, RECT& dstClient) const {
  if (!raster.Valid() || raster.stride % 4 != 0 || !(zoom > 0)) return false;
  const int w = raster.width, h = raster.height;
  const double z = zoom;
  const RECT whole{origin.x, origin.y, static_cast<LONG>(origin.x + std::ceil(w * z)),
                   static_cast<LONG>(origin.y + std::ceil(h * z))};
  const RECT ix = Intersect(whole, clip);
  if (Empty(ix)) return false;
  auto clampTo = [](double v, int hi) { return static_cast<LONG>(std::clamp(v, 0.0, static_cast<double>(hi))); };
  RECT s{clampTo(std::floor((ix.left - origin.x) / z), w), clampTo(std::floor((ix.top - origin.y) / z), h),
         clampTo(std::ceil((ix.right - origin.x) / z), w), clampTo(std::ceil((ix.bottom - origin.y) / z), h)};
  // Rounding and clamping may leave no pixel, so one is added where the raster has room. A slice
  // starting at the far edge stays empty and is refused by the next check.
  if (s.left >= s.right) s.right = std::min<LONG>(s.left + 1, w);
  if (s.top >= s.bottom) s.bottom = std::min<LONG>(s.top + 1, h);
  if (Empty(s)) return false;
  // Both edges use the same ceil formula as the whole picture above, so a source that ends at the
  // raster's last column ends exactly at the picture's right edge.
  const RECT d{static_cast<LONG>(origin.x + std::ceil(s.left * z)), static_cast<LONG>(origin.y + std::ceil(s.top * z)),
               static_cast<LONG>(origin.x + std::ceil(s.right * z)), static_cast<LONG>(origin.y + std::ceil(s.bottom * z))};
  if (Empty(d)) return false;
  srcPx = s;
  dstClient = d;
  return true;
}

// Frees the scaled copy and resets what identifies it. The pixel memory belongs to the bitmap, so
// cacheBits is cleared and not freed. A null cacheDib is enough to make PaintImage rebuild.
void CEditorCanvas::ReleaseCache() {
  if (cacheDib) DeleteObject(cacheDib);
  cacheDib = nullptr;
  cacheBits = nullptr;
  cacheSize = SIZE{0, 0};
  cacheRect = RECT{0, 0, 0, 0};
  cacheZoom = 0;
  cacheRevision = 0;
  cachePixels = nullptr;
  cacheAlpha = false;
  cacheFull = false;
}

void CEditorCanvas::Paint() {
  if (!hwnd) return;
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(hwnd, &ps);
  RECT client{};
  GetClientRect(hwnd, &client);
  const int cw = client.right - client.left, ch = client.bottom - client.top;
  // BeginPaint has already run, so every early exit from here on must still call EndPaint.
  if (!dc || cw <= 0 || ch <= 0) {
    EndPaint(hwnd, &ps);
    return;
  }
  ClampScroll();
  const bool dark = theme ? theme->dark : true;
  const COLORREF background = dark ? 0x202020 : 0xF3F3F3;
  // The buffer is reused until the client size changes. A failed allocation leaves size and bits
  // cleared, and the next paint tries again.
  if (!backBuffer || backBufferSize.cx != cw || backBufferSize.cy != ch) {
    if (backBuffer) DeleteObject(backBuffer);
    backBuffer = NewDib(cw, ch, &backBufferBits);
    backBufferSize = backBuffer ? SIZE{cw, ch} : SIZE{0, 0};
    if (!backBuffer) backBufferBits = nullptr;
  }
  // Without a buffer there is nothing to compose in; the window gets the plain background so that
  // it does not keep stale pixels.
  if (!backBuffer) {
    HBRUSH brush = CreateSolidBrush(background);
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    EndPaint(hwnd, &ps);
    return;
  }
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = mem ? SelectObject(mem, backBuffer) : nullptr;
  const auto start = std::chrono::steady_clock::now();
  cacheState = L"none";
  canvasui::Surface surface{static_cast<std::uint8_t*>(backBufferBits), cw, ch, cw * 4};
  canvasui::Fill(surface, client, background);
  const bool valid = ValidDocument();
  if (valid) {
    const RECT r = ImageRectInClient();
    // The checkerboard has to be down before the raster, which is blended over it where it is
    // transparent. The part outside the client is cut off first.
    if (document->raster.hasAlpha) {
      const RECT ix = Intersect(r, client);
      if (!Empty(ix)) PaintCheckerboard(mem, ix);
    }
    PaintImage(mem, *document, POINT{r.left, r.top}, client);
    // Grown by one pixel on each side, the outline falls just outside the picture and hides none
    // of its pixels.
    canvasui::Frame(surface, RECT{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1}, dark ? 0x4A4A4A : 0xD4D0D0);
    PaintAnnotations(mem);
    PaintSelectionHandles(mem);
    PaintRegionRect(mem);
    PaintCropOverlay(mem);
  }
  if (mem) {
    BitBlt(dc, 0, 0, cw, ch, mem, 0, 0, SRCCOPY);
    // The back buffer outlives this paint, so it is taken out of the DC before the DC goes; a
    // bitmap still selected into a DC cannot be deleted on the next resize.
    SelectObject(mem, old);
    DeleteDC(mem);
  }
  EndPaint(hwnd, &ps);
  if (valid && editorlog::IsOn()) {
    const double ms = ElapsedMs(start);
    const int percent = static_cast<int>(std::lroundf(zoom * 100));
    if (std::wcscmp(cacheState, L"rebuild") == 0) {
      editorlog::Log(L"[Canvas] paint %.1f ms zoom=%d%% client=%dx%d cache=rebuild %.1f ms", ms, percent, cw, ch,
                     cacheBuildMs);
    } else {
      editorlog::Log(L"[Canvas] paint %.1f ms zoom=%d%% client=%dx%d cache=%s", ms, percent, cw, ch, cacheState);
    }
  }
}

// Below 100 % it tries the cached copy, then builds a new one, and falls back to DrawDirect if the
// build fails. cacheState records the way taken for the log line in Paint.
void CEditorCanvas::PaintImage(HDC /*dc*/, const CEditorDocument& doc, POINT origin, const RECT& clip) {
  RECT src{}, dst{};
  if (!backBufferBits || !doc.MapVisibleRect(origin, zoom, clip, src, dst)) {
    cacheState = L"none";
    return;
  }
  canvasui::Surface surface{static_cast<std::uint8_t*>(backBufferBits), backBufferSize.cx, backBufferSize.cy,
                            backBufferSize.cx * 4};
  const SBgraImage& raster = doc.raster;
  if (zoom >= 1.0f || PaintCacheDisabled()) {
    canvasui::DrawDirect(surface, raster, origin, zoom, src, dst, clip);
    cacheState = L"direct";
    return;
  }
  // The copy is current while zoom, revision, pixel address and alpha flag are those it was built
  // from. The address also catches a buffer replaced under the same revision.
  const bool current = cacheDib && cacheZoom == zoom && cacheRevision == doc.revision &&
                       cachePixels == static_cast<const void*>(raster.pixels.data()) && cacheAlpha == raster.hasAlpha;
  // A full copy serves any scroll position, a partial one just the source rectangle and size it
  // was made for.
  const bool hit = current && (cacheFull || (std::memcmp(&cacheRect, &src, sizeof src) == 0 &&
                                             cacheSize.cx == dst.right - dst.left && cacheSize.cy == dst.bottom - dst.top));
  if (hit) {
    cacheState = L"hit";
  } else {
    const auto buildStart = std::chrono::steady_clock::now();
    const std::uint64_t fullW = static_cast<std::uint64_t>(std::ceil(static_cast<double>(raster.width) * zoom));
    const std::uint64_t fullH = static_cast<std::uint64_t>(std::ceil(static_cast<double>(raster.height) * zoom));
    const bool wholeVisible = src.left == 0 && src.top == 0 && src.right == raster.width && src.bottom == raster.height;
    // The first paint after a change scales the visible part alone unless the whole picture shows.
    // If a later paint wants another part of the same picture, current holds and the whole raster
    // is scaled, so further scrolling hits. The limit overrides this: 10000 x 8000 at 50 % needs
    // 5000 x 4000 x 4 = 80,000,000 bytes, over 67,108,864, and stays partial.
    const bool partial = fullW * fullH * 4 > kFullCopyLimit || (!wholeVisible && !current);
    RECT copyRect = src;
    SIZE copySize{dst.right - dst.left, dst.bottom - dst.top};
    if (!partial) {
      copyRect = RECT{0, 0, raster.width, raster.height};
      copySize = SIZE{static_cast<LONG>(fullW), static_cast<LONG>(fullH)};
    }
    // The old copy goes first so that both are not in memory together; current was worked out
    // before this and must not be evaluated again below.
    ReleaseCache();
    void* bits = nullptr;
    HBITMAP made = NewDib(copySize.cx, copySize.cy, &bits);
    if (!made) {
      canvasui::DrawDirect(surface, raster, origin, zoom, src, dst, clip);
      cacheState = L"direct";
      return;
    }
    canvasui::Surface copy{static_cast<std::uint8_t*>(bits), copySize.cx, copySize.cy, copySize.cx * 4};
    if (!canvasui::AreaScale(raster, copyRect, copy)) {
      // The cache does not own the new bitmap yet, so it is deleted here.
      DeleteObject(made);
      canvasui::DrawDirect(surface, raster, origin, zoom, src, dst, clip);
      cacheState = L"direct";
      return;
    }
    // The identifying fields are set only once scaling has succeeded; a failed build leaves the
    // cache empty and cannot be taken for a hit.
    cacheDib = made;
    cacheBits = bits;
    cacheSize = copySize;
    cacheRect = copyRect;
    cacheZoom = zoom;
    cacheRevision = doc.revision;
    cachePixels = raster.pixels.data();
    cacheAlpha = raster.hasAlpha;
    cacheFull = !partial;
    cacheBuildMs = ElapsedMs(buildStart);
    cacheState = L"rebuild";
  }
  canvasui::Surface copy{static_cast<std::uint8_t*>(cacheBits), cacheSize.cx, cacheSize.cy, cacheSize.cx * 4};
  RECT part{};
  POINT from{0, 0};
  // A full copy is read at the offset of the visible part: with origin.x at -300 and a clip
  // starting at 0, reading starts at column 300. A partial copy begins at dst itself, so its
  // offset stays 0.
  if (cacheFull) {
    part = Intersect(RECT{origin.x, origin.y, origin.x + cacheSize.cx, origin.y + cacheSize.cy}, clip);
    from = POINT{part.left - origin.x, part.top - origin.y};
  } else {
    part = dst;
  }
  if (Empty(part)) return;
  canvasui::Blit(surface, part, copy, from, cacheAlpha);
}

void CEditorCanvas::PaintCheckerboard(HDC /*dc*/, const RECT& r) {
  if (!backBufferBits) return;
  const bool dark = theme ? theme->dark : true;
  const COLORREF a = dark ? 0x3A3A3A : 0xE7E4E4;
  const COLORREF b = uikit::LerpColor(dark ? 0x333333 : 0xFFFFFF, a, 0.4f);
  canvasui::Surface surface{static_cast<std::uint8_t*>(backBufferBits), backBufferSize.cx, backBufferSize.cy,
                            backBufferSize.cx * 4};
  canvasui::Checkerboard(surface, r, a, b);
}

void CEditorCanvas::PaintAnnotations(HDC /*dc*/) {
  if (!backBufferBits || !ValidDocument()) return;
  const RECT r = ImageRectInClient();
  {
    // GDI+ draws straight into the back buffer's memory. The enclosing block ends the Graphics and
    // the Bitmap before the dashed frame below writes to the same pixels.
    Gdiplus::Bitmap bitmap(backBufferSize.cx, backBufferSize.cy, backBufferSize.cx * 4, Gdiplus::PixelFormat32bppPARGB,
                           static_cast<BYTE*>(backBufferBits));
    if (bitmap.GetLastStatus() != Gdiplus::Ok) return;
    Gdiplus::Graphics g(&bitmap);
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
    // Set before the transform, the clip is in client pixels and cuts annotations off at the
    // picture's edge.
    g.SetClip(Gdiplus::RectF(static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right - r.left),
                             static_cast<float>(r.bottom - r.top)));
    // GDI+ prepends by default, so a point is scaled first and then moved: image point (100, 50)
    // at zoom 0.5 with the picture at (20, 10) lands on (70, 35).
    g.TranslateTransform(static_cast<float>(r.left), static_cast<float>(r.top));
    g.ScaleTransform(zoom, zoom);
    const int moveDx = dragCurX - dragStartX, moveDy = dragCurY - dragStartY;
    for (std::size_t i = 0; i < document->annotations.size(); ++i) {
      const SAnnotation& a = document->annotations[i];
      const bool isSelected = static_cast<int>(i) == selected;
      if (textEdit && static_cast<int>(i) == textEditIndex) continue;
      // A move is previewed on a shifted copy; the offsets are in the same image units as the
      // points.
      if (moving && isSelected && (moveDx != 0 || moveDy != 0)) {
        SAnnotation shifted = a;
        for (POINT& p : shifted.points) {
          p.x += moveDx;
          p.y += moveDy;
        }
        annot::DrawAnnotation(g, shifted);
      } else if (handleDrag != -1 && isSelected) {
        // Kinds 8 and 10 are placed by their first point and an angle, kinds 1 to 7 by a whole
        // list of points, so each group takes its own drag values. A selection that fits neither
        // is drawn unchanged.
        if ((a.kind == 8 || a.kind == 10) && !a.points.empty()) {
          SAnnotation copy = a;
          copy.points.front() = dragFirstPoint;
          if (a.kind == 10) copy.size = dragSize;
          if (a.kind == 8) {
            copy.boxWidth = dragBoxW;
            copy.boxHeight = dragBoxH;
          }
          copy.angle = dragAngle;
          annot::DrawAnnotation(g, copy);
        } else if (a.kind >= 1 && a.kind <= 7 && !dragPoints.empty()) {
          SAnnotation copy = a;
          copy.points = dragPoints;
          annot::DrawAnnotation(g, copy);
        } else {
          annot::DrawAnnotation(g, a);
        }
      } else {
        annot::DrawAnnotation(g, a);
      }
    }
    if (drawing && tool != kToolEraser) annot::DrawAnnotation(g, inProgress);
  }
  // The dashed frame of a selection that has no handles of its own.
  if (SelectionCategory() != 6) return;
  const SAnnotation& a = document->annotations[static_cast<std::size_t>(selected)];
  if (!(tool == kToolSelect || a.kind == tool)) return;
  if (textEdit && selected == textEditIndex) return;
  RECT b = annot::Bounds(a);
  if (moving) {
    b.left += dragCurX - dragStartX;
    b.right += dragCurX - dragStartX;
    b.top += dragCurY - dragStartY;
    b.bottom += dragCurY - dragStartY;
  }
  const int pad = Dip(4);
  // The bounds are scaled to client pixels while the padding keeps its size at any zoom. With left
  // 100, zoom 0.5, the picture at 20 and a pad of 4, the frame starts at 20 + 50 - 4 = 66.
  RECT f{static_cast<LONG>(r.left + std::ceil(b.left * static_cast<double>(zoom))) - pad,
         static_cast<LONG>(r.top + std::ceil(b.top * static_cast<double>(zoom))) - pad,
         static_cast<LONG>(r.left + std::ceil(b.right * static_cast<double>(zoom))) + pad,
         static_cast<LONG>(r.top + std::ceil(b.bottom * static_cast<double>(zoom))) + pad};
  const LONG w = std::max<LONG>(1, f.right - f.left - 1), h = std::max<LONG>(1, f.bottom - f.top - 1);
  canvasui::Surface surface{static_cast<std::uint8_t*>(backBufferBits), backBufferSize.cx, backBufferSize.cy,
                            backBufferSize.cx * 4};
  const bool dark = theme ? theme->dark : true;
  canvasui::DashedFrame(surface, RECT{f.left, f.top, f.left + w + 1, f.top + h + 1}, dark ? 0xCC7A00 : 0xB85F00);
}
