#pragma once
// The size of a frame the graphics device hands to its window bridge, for bridges made in tests.
class QImage;

namespace testenv {

void FrameSize(const QImage& frame, int& width, int& height);

}  // namespace testenv
