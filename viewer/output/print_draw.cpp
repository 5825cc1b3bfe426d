// The print bitmap on a printer context: clipped to the printable area, turned when asked.
#include <cstdlib>
#include <cstring>

#include "viewer/foundation/hooks.h"
#include "viewer/output/print_job.h"
#include "viewer/output/print_state.h"

namespace output::printmgr {
namespace {

// The fault switch: 1 to 7 characters read as a decimal number, else 0.
long PlgBltFailLevel() {
  // Null text counts as length 0 and gives 0, and so does text of 8 characters or more.
  const char* text = foundation::HookText(foundation::Hook::PrintPlgbltFail);
  const std::size_t n = text ? std::strlen(text) : 0;
  return n >= 1 && n <= 7 ? std::strtol(text, nullptr, 10) : 0;
}

}  // namespace

bool BlitRotated(HDC destination, HDC source, int sourceWidth, int sourceHeight, int x, int y, int width,
                 int height) {
  // Level 0 or less leaves both ways open, 1 skips the direct turned blit, and 2 or more also
  // skips the off-screen one, so the result is false.
  const long level = PlgBltFailLevel();
  if (level < 1) {
    // PlgBlt takes the targets of the source's top-left, top-right and bottom-left corners.
    // Top-left goes to the top right and bottom-left to the top left, which is the clockwise turn.
    const POINT corners[3] = {{x + width, y}, {x + width, y + height}, {x, y}};
    if (PlgBlt(destination, corners, source, 0, 0, sourceWidth, sourceHeight, nullptr, 0, 0)) return true;
  }
  HDC turned = CreateCompatibleDC(destination);
  if (!turned) return false;
  // The sides are swapped: a 300 × 200 source needs a 200 × 300 bitmap, which StretchBlt then
  // scales into the rectangle.
  HBITMAP bitmap = CreateCompatibleBitmap(destination, sourceHeight, sourceWidth);
  bool ok = false;
  if (bitmap) {
    HGDIOBJ old = SelectObject(turned, bitmap);
    if (level < 2) {
      const POINT corners[3] = {{sourceHeight, 0}, {sourceHeight, sourceWidth}, {0, 0}};
      ok = PlgBlt(turned, corners, source, 0, 0, sourceWidth, sourceHeight, nullptr, 0, 0) &&
           StretchBlt(destination, x, y, width, height, turned, 0, 0, sourceHeight, sourceWidth, SRCCOPY);
    }
    SelectObject(turned, old);
  }
  DeleteDC(turned);  // ends its drawing on the bitmap before the bitmap goes
  if (bitmap) DeleteObject(bitmap);
  return ok;
}

bool DrawClipped(HDC printer, HDC memory, RECT clip, int x, int y, int width, int height) {
  const PrintState& s = State();
  // IntersectClipRect can only shrink the clip, so the saved state must come back or one page's
  // clip would narrow the next.
  const int saved = SaveDC(printer);
  IntersectClipRect(printer, clip.left, clip.top, clip.right, clip.bottom);
  const bool ok = s.current.rotate
                      ? BlitRotated(printer, memory, s.printWidth, s.printHeight, x, y, width, height)
                      : StretchBlt(printer, x, y, width, height, memory, 0, 0, s.printWidth, s.printHeight, SRCCOPY);
  RestoreDC(printer, saved);
  return ok;
}

}  // namespace output::printmgr
