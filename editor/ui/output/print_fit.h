#pragma once
// Where the printed image goes on the page: scaled to fill the printable width or height with
// its proportions kept, centred.
#include "platform/win/types.h"

namespace editorprint {

// The rectangle (left, top, right, bottom) of an image of w × h on a page of pw × ph pixels;
// each side at least 1.
RECT FitToPage(int w, int h, int pw, int ph);

}  // namespace editorprint
