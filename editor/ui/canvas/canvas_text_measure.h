#pragma once
// Text measured as the annotation renderer measures it, with one measuring context kept for
// the canvas's thread.
#include "editor/document/editor_document.h"

namespace canvasui {

struct TextBox {
  float x = 0, y = 0, width = 0, height = 0;
};

// The box of a Text annotation (its first point, the size of its laid-out text).
TextBox MeasureText(const SAnnotation& a);

}  // namespace canvasui
