#pragma once
// Burning annotations into a raster's own pixels with the canvas' renderer.
#include <vector>

#include "editor/document/editor_document.h"

namespace annot {

// Draws the list into the image's pixels: premultiplied (or made opaque) around the drawing
// and left straight whatever happens. False for an invalid image or a failed drawing.
bool BurnAnnotations(SBgraImage& image, const std::vector<SAnnotation>& list);

}  // namespace annot
