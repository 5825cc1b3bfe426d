#pragma once
// The print dialog's page preview: a grey field, the white page, the margin guides and the
// picture, painted from a bitmap of at most 1024 pixels on its longer side.
#include "platform/window/menu.h"

namespace printmgr {

// Makes the preview bitmap when there is none: from the preview image, or from the print
// source reduced to 1024 pixels when there is no preview image; the preview image is then
// released.
void EnsurePreviewBitmap();
// WM_DRAWITEM of the preview control.
void PaintPreview(const DRAWITEMSTRUCT& item);
// Deletes the preview bitmap (its size 0); the print bitmap likewise.
void DeletePreviewBitmap();
void DeletePrintBitmap();

}  // namespace printmgr
