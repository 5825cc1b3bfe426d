#pragma once
// The print dialog's page preview: a grey field, the white page, the margin guides and the
// picture, painted from a bitmap of at most 1024 pixels on its longer side.
#include "platform/window/menu.h"

namespace output::printmgr {

// Makes the preview bitmap when there is none: from the preview image, or from the print
// source reduced to 1024 pixels when there is no preview image; the preview image is then
// released.
void EnsurePreviewBitmap();
// The preview drawn ahead for a control of w x h pixels into pixels of its own, which the
// control's paints copy while the options, the paper, the control's size and the preview bitmap
// are those they were drawn for.
void PreparePreview(int w, int h);
// WM_DRAWITEM of the preview control.
void PaintPreview(const DRAWITEMSTRUCT& item);
// Deletes the preview bitmap (its size 0) and the prepared preview; the print bitmap likewise.
void DeletePreviewBitmap();
void DeletePrintBitmap();

}  // namespace output::printmgr
