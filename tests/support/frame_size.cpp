/*
 * Copies a QImage's pixel width and height into the caller's two integers.
 */
#include "tests/support/frame_size.h"

#include <QImage>

namespace testenv {

void FrameSize(const QImage& frame, int& width, int& height) {
  width = frame.width();
  height = frame.height();
}

}  // namespace testenv
