// The document's geometry: composition, the shared composed image, crop, quarter turn,
// flips and resize. Each works on the composed raster and installs its result through
// ReplaceRaster, so one undo step brings back the raster and its editable annotations.
#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "editor/base/editor_log.h"
#include "editor/document/annot_burn.h"
#include "editor/document/bgra_ops.h"
#include "editor/document/editor_document.h"

namespace {

std::uint8_t* RowOf(SBgraImage& img, int y) {
  return img.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(img.stride);
}

int Count(const std::vector<SAnnotation>& list) { return static_cast<int>(list.size()); }

}  // namespace

// Burns list onto a copy, so the raster itself stays as it was. out is emptied first and filled
// only at the end, so a false answer leaves an empty picture, not a half-burnt one. A failed burn
// is not logged here.
bool CEditorDocument::Compose(const std::vector<SAnnotation>& list, SBgraImage& out) const {
  out = SBgraImage{};
  if (!raster.Valid()) return false;
  SBgraImage copy;
  if (!BgraImage::Copy(raster, copy)) {
    editorlog::Log(L"[Editor] 합성 실패 — 메모리 부족 (%dx%d)", raster.width, raster.height);
    return false;
  }
  if (!annot::BurnAnnotations(copy, list)) return false;
  out = std::move(copy);
  return true;
}

// The result has pixels of its own, so later edits of the document do not reach a holder of the
// pointer. Null when the raster is not valid or a step fails.
std::shared_ptr<SBgraImage> CEditorDocument::ToSharedImage() const {
  if (!raster.Valid()) return nullptr;
  std::shared_ptr<SBgraImage> image;
  try {
    image = std::make_shared<SBgraImage>();
  } catch (const std::bad_alloc&) {
    editorlog::Log(L"[Editor] 합성 실패 — 메모리 부족 (%dx%d)", raster.width, raster.height);
    return nullptr;
  }
  if (annotations.empty()) {
    if (!BgraImage::Copy(raster, *image)) {
      editorlog::Log(L"[Editor] 합성 실패 — 메모리 부족 (%dx%d)", raster.width, raster.height);
      return nullptr;
    }
    return image;
  }
  if (!Compose(annotations, *image)) return nullptr;
  return image;
}

bool CEditorDocument::Crop(const RECT& r) {
  if (!raster.Valid()) return false;
  // The corners may come in any order and reach outside the picture. On a 100×80 raster, x from
  // 120 back to 90 becomes 90..120 and then 90..100: ten columns.
  const LONG minX = std::min(r.left, r.right), maxX = std::max(r.left, r.right);
  const LONG minY = std::min(r.top, r.bottom), maxY = std::max(r.top, r.bottom);
  const LONG left = std::clamp<LONG>(minX, 0, raster.width - 1);
  const LONG top = std::clamp<LONG>(minY, 0, raster.height - 1);
  // At least one column and one row remain, so the allocation below gets no zero side: x 30..30
  // gives 30..31, and 150..200 on a width of 100 gives left 99 and right 100.
  const LONG right = std::min<LONG>(raster.width, std::max<LONG>(maxX, left + 1));
  const LONG bottom = std::min<LONG>(raster.height, std::max<LONG>(maxY, top + 1));
  // The whole picture is a success that changes nothing: no undo step, and the annotations stay
  // editable.
  if (left == 0 && top == 0 && right == raster.width && bottom == raster.height) return true;
  const int w = right - left, h = bottom - top;
  SBgraImage cut;
  if (!BgraImage::Allocate(cut, w, h, raster.hasAlpha)) {
    editorlog::Log(L"[Editor] 자르기 실패 — 메모리 부족 (%dx%d)", w, h);
    return false;
  }
  for (int y = 0; y < h; ++y)
    std::memcpy(RowOf(cut, y), RowOf(raster, top + y) + 4u * static_cast<std::size_t>(left), 4u * static_cast<std::size_t>(w));
  // Only the cut is burnt, which spares a composed copy of the full raster. The points move in a
  // copied list by the crop's origin, so (50,40) with left 30 and top 10 lands at (20,30), and a
  // failure leaves the document's own annotations in place.
  if (!annotations.empty()) {
    std::vector<SAnnotation> moved;
    try {
      moved = annotations;
    } catch (const std::bad_alloc&) {
      editorlog::Log(L"[Editor] 자르기 실패 — 메모리 부족 (strokes=%d)", Count(annotations));
      return false;
    }
    for (SAnnotation& a : moved)
      for (POINT& p : a.points) {
        p.x -= left;
        p.y -= top;
      }
    if (!annot::BurnAnnotations(cut, moved)) {
      editorlog::Log(L"[Editor] 주석 합성 실패 — 자르기를 접는다 (strokes=%d)", Count(annotations));
      return false;
    }
  }
  ReplaceRaster(std::move(cut));
  return true;
}

bool CEditorDocument::Rotate90() {
  if (!raster.Valid()) return false;
  SBgraImage composed;
  if (!annotations.empty() && !Compose(annotations, composed)) {
    editorlog::Log(L"[Editor] 주석 합성 실패 — 기하 연산을 접는다 (strokes=%d)", Count(annotations));
    return false;
  }
  // Without annotations this refers to the document's own raster, which saves a copy; it must not
  // be read after ReplaceRaster has put the new picture there.
  const SBgraImage& source = annotations.empty() ? raster : composed;
  SBgraImage turned;
  if (!BgraImage::Rotate(source, 6, turned)) {
    editorlog::Log(L"[Editor] 회전 실패 — 메모리 부족 (%dx%d)", source.height, source.width);
    return false;
  }
  ReplaceRaster(std::move(turned));
  return true;
}

bool CEditorDocument::FlipHorizontal() {
  if (!raster.Valid()) return false;
  SBgraImage image;
  if (annotations.empty()) {
    if (!BgraImage::Copy(raster, image)) {
      editorlog::Log(L"[Editor] 좌우 반전 실패 — 메모리 부족 (%dx%d)", raster.width, raster.height);
      return false;
    }
  } else if (!Compose(annotations, image)) {
    editorlog::Log(L"[Editor] 주석 합성 실패 — 좌우 반전을 접는다 (strokes=%d)", Count(annotations));
    return false;
  }
  // Whole 32-bit pixels are reversed, so B, G, R and A keep their order within each. Padding after
  // image.width is left alone, and a picture one pixel wide has nothing to reverse but is still
  // installed as an edit.
  for (int y = 0; y < image.height && image.width > 1; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(RowOf(image, y));
    std::reverse(row, row + image.width);
  }
  ReplaceRaster(std::move(image));
  return true;
}

bool CEditorDocument::FlipVertical() {
  if (!raster.Valid()) return false;
  SBgraImage image;
  if (annotations.empty()) {
    if (!BgraImage::Copy(raster, image)) {
      editorlog::Log(L"[Editor] 상하 반전 실패 — 메모리 부족 (%dx%d)", raster.width, raster.height);
      return false;
    }
  } else if (!Compose(annotations, image)) {
    editorlog::Log(L"[Editor] 주석 합성 실패 — 상하 반전을 접는다 (strokes=%d)", Count(annotations));
    return false;
  }
  const std::size_t rowBytes = 4u * static_cast<std::size_t>(image.width);
  std::vector<std::uint8_t> buffer;
  try {
    buffer.resize(rowBytes);
  } catch (const std::bad_alloc&) {
    editorlog::Log(L"[Editor] 상하 반전 실패 — 메모리 부족 (행 %dpx)", image.width);
    return false;
  }
  // Stopping at half the height keeps each pair from being swapped back. With 5 rows, 0↔4 and 1↔3
  // change places and row 2 stays.
  for (int i = 0; i < image.height / 2; ++i) {
    std::uint8_t* a = RowOf(image, i);
    std::uint8_t* b = RowOf(image, image.height - 1 - i);
    std::memcpy(buffer.data(), a, rowBytes);
    std::memcpy(a, b, rowBytes);
    std::memcpy(b, buffer.data(), rowBytes);
  }
  ReplaceRaster(std::move(image));
  return true;
}

bool CEditorDocument::Resize(unsigned width, unsigned height) {
  if (!raster.Valid()) return false;
  constexpr unsigned kMaxSide = 16383;
  // The sides are unsigned, so a negative number converted by a caller arrives as a huge one and
  // fails the upper bound.
  if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide) {
    editorlog::Log(L"[Editor] 크기 조절 거부 — %dx%d (1~%d)", static_cast<int>(width), static_cast<int>(height),
                   static_cast<int>(kMaxSide));
    return false;
  }
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  if (w == raster.width && h == raster.height) return true;
  SBgraImage composed;
  if (!annotations.empty() && !Compose(annotations, composed)) {
    editorlog::Log(L"[Editor] 주석 합성 실패 — 기하 연산을 접는다 (strokes=%d)", Count(annotations));
    return false;
  }
  const SBgraImage& source = annotations.empty() ? raster : composed;
  SBgraImage resized;
  // The second resampler runs only when the first fails. If both fail, nothing has been installed
  // and the document is unchanged.
  if (!BgraImage::ResizeWic(source, w, h, resized)) {
    editorlog::Log(L"[Editor] 크기 조절 — HALFTONE 으로 물러남 (%dx%d → %dx%d)", source.width, source.height, w, h);
    if (!BgraImage::ResizeHalftone(source, w, h, resized)) return false;
  }
  ReplaceRaster(std::move(resized));
  return true;
}
