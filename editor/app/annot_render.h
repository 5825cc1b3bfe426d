#pragma once
// Drawing and measuring annotations: one renderer for the canvas and for burning into the
// raster.
#include "editor/app/editor_document.h"
#include "platform/gdiplus/gdiplus.h"

namespace annot {

// A graphics context for measuring text where the caller has none, made on first use.
class MeasureContext {
 public:
  MeasureContext() = default;
  MeasureContext(const MeasureContext&) = delete;
  MeasureContext& operator=(const MeasureContext&) = delete;
  ~MeasureContext();
  // The context, or null for good when it cannot be made.
  Gdiplus::Graphics* Graphics();

 private:
  void* bitmap_ = nullptr;
  Gdiplus::Graphics* graphics_ = nullptr;
  bool failed_ = false;
};

// The box of a Text annotation: x, y its first point, the width and height of its text box.
// A null graphics measures with a fresh MeasureContext.
Gdiplus::RectF MeasureTextBox(const SAnnotation& a, Gdiplus::Graphics* graphics);

}  // namespace annot
