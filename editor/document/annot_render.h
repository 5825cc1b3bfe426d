#pragma once
// Drawing and measuring annotations: one renderer for the canvas and for burning into the
// raster. Colours are COLORREFs given the alpha of their kind; sizes are image pixels.
#include <memory>

#include "editor/document/editor_document.h"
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
  Gdiplus::Bitmap* bitmap_ = nullptr;
  Gdiplus::Graphics* graphics_ = nullptr;
  bool failed_ = false;
};

// Draws a into g (nothing without points or for another kind); GDI+ errors stay in g's status.
void DrawAnnotation(Gdiplus::Graphics& g, const SAnnotation& a);

// The box of a Text annotation: x, y its first point, the width and height of its text box.
// A null graphics measures with a fresh MeasureContext.
Gdiplus::RectF MeasureTextBox(const SAnnotation& a, Gdiplus::Graphics* graphics);

// The pieces the text box and the Text drawing share: the font (null when none can be
// made), the format, and the box measured with them.
std::unique_ptr<Gdiplus::Font> CreateTextFont(const SAnnotation& a);
void ApplyTextFormat(const SAnnotation& a, Gdiplus::StringFormat& format);
Gdiplus::RectF MeasureTextBoxWith(const SAnnotation& a, const Gdiplus::Font* font, float size,
                                  Gdiplus::StringFormat& format, Gdiplus::Graphics* graphics);

}  // namespace annot
