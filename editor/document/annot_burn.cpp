/*
 * Draws a list of annotations permanently into an image's own pixels. BurnAnnotations brings the
 * alpha into the form that the drawing surface expects, Draw paints the annotations in list order
 * through GDI+, and the alpha is then converted back. An invalid image fails, while an empty list
 * succeeds without touching a pixel.
 */
#include "editor/document/annot_burn.h"

#include <new>

#include "editor/base/editor_log.h"
#include "editor/document/annot_render.h"
#include "editor/document/bgra_ops.h"

namespace annot {
namespace {

bool Draw(SBgraImage& image, const std::vector<SAnnotation>& list) {
  // The bitmap wraps the raster's own bytes: nothing is copied.
  Gdiplus::Bitmap bitmap(image.width, image.height, image.stride, Gdiplus::PixelFormat32bppPARGB, image.pixels.data());
  if (bitmap.GetLastStatus() != Gdiplus::Ok) {
    editorlog::Log(L"[Editor] 합성 실패 — GDI+ Bitmap status=%d (%dx%d)", static_cast<int>(bitmap.GetLastStatus()), image.width,
                   image.height);
    return false;
  }
  Gdiplus::Graphics g(&bitmap);
  if (g.GetLastStatus() != Gdiplus::Ok) {
    editorlog::Log(L"[Editor] 합성 실패 — GDI+ Graphics status=%d", static_cast<int>(g.GetLastStatus()));
    return false;
  }
  g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
  bool ok = true;
  try {
    for (const SAnnotation& a : list) DrawAnnotation(g, a);
  } catch (const std::bad_alloc&) {
    // Caught here so that the caller still gets to convert the alpha back.
    ok = false;
  }
  if (!ok || g.GetLastStatus() == Gdiplus::OutOfMemory) {
    editorlog::Log(L"[Editor] 합성 실패 — 그리기 중 메모리 부족 (strokes=%d)", static_cast<int>(list.size()));
    ok = false;
  }
  g.Flush();
  return ok;
}

}  // namespace

bool BurnAnnotations(SBgraImage& image, const std::vector<SAnnotation>& list) {
  if (!image.Valid()) return false;
  if (list.empty()) return true;
  if (image.hasAlpha) BgraImage::Premultiply(image);
  else BgraImage::SetOpaque(image);
  const bool ok = Draw(image, list);
  // Runs after a failed Draw too, or the image would stay premultiplied. On false, some
  // annotations may already be in the pixels.
  if (image.hasAlpha) BgraImage::Unpremultiply(image);
  return ok;
}

}  // namespace annot
