#pragma once
// The splitters of the pane in the frame window: cursors, drags and their written sizes; the
// path edit a click on the path box opens; and the colours of the pane's edit boxes.
#include "platform/win/types.h"

namespace explorer {

// Pixels at `dpi` in DIP, rounded half up.
int PixelsToDip(int pixels, int dpi);
// The folder tree's width (120..800 DIP) and the preview's height (100..600 DIP).
int ClampTreeDip(int dip);
int ClampPreviewDip(int dip);
// WM_SETCURSOR, the button and mouse messages of a drag and of a click on the path box,
// WM_CAPTURECHANGED and WM_CTLCOLOREDIT of the frame window; true when handled (its answer in
// *result).
bool HandleSplitterMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

}  // namespace explorer
