#pragma once
// Zoom, pan, rotation, flip and fit state of a canvas and the geometry built from it:
// the fit scale, pan limits, the image-to-client matrix with its inverse and the
// snapping of the picture to whole device pixels. Also the EXIF orientation helpers.
#include <cstdint>
#include <utility>

namespace render {

struct ViewTransformParts {
  float originX = 0, originY = 0;
  float angle = 0;
  float scaleX = 0, scaleY = 0;
  float translateX = 0, translateY = 0;
  float snapScale = 0;
  float snapDx = 0, snapDy = 0;
};

struct PanRange {
  float minX = 0, maxX = 0, minY = 0, maxY = 0;
  bool canPanX = false, canPanY = false;
};

// Row-vector 3 x 2 affine matrix: (x, y) -> (x*m11 + y*m21 + dx, x*m12 + y*m22 + dy).
struct ViewMatrix {
  float m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
};

struct Viewport {
  bool valid = false;
  bool inverseValid = false;
  float zoom = 1.0f;
  float panX = 0, panY = 0;
  int32_t rotation = 0;
  bool autoRotated = false;
  bool flipH = false, flipV = false;
  uint32_t fitMode = 0;
  bool upscaleSmall = true;
  bool alignTop = false;
  float topInset = 0;
  uint32_t orientation = 1;
  int32_t orientationRotation = 0;
  bool orientationMirror = false;
  bool pixelSnap = true;
  ViewMatrix matrix;
  ViewMatrix inverse;
  ViewTransformParts parts;
  float rightInset = 0;
  float bottomInset = 0;

  // Every change of the state goes through Invalidate (or a setter that calls it).
  void Invalidate() {
    valid = false;
    inverseValid = false;
  }
  void SetOrientation(uint32_t o);
  // Values from outside are limited to 2..4, else 0.
  void SetFitMode(uint32_t mode);
  void SetZoom(float z) { zoom = z, Invalidate(); }
  void SetPan(float x, float y) { panX = x, panY = y, Invalidate(); }
  void SetRotation(int32_t deg) { rotation = deg, Invalidate(); }
  void SetFlips(bool h, bool v) { flipH = h, flipV = v, Invalidate(); }
  void ClearFlips() { SetFlips(false, false); }
  // Back to no pan, no turn and no flip, as a document opened afresh (or closed) is shown;
  // zoom and fit stay as they are.
  void ResetPanAndTurns() {
    panX = 0;
    panY = 0;
    rotation = 0;
    autoRotated = false;
    flipH = false;
    flipV = false;
    Invalidate();
  }

  // View angle in degrees, 0..359.
  int32_t ViewAngle() const;
  std::pair<float, float> RotatedExtent(float w, float h) const;
  float FitScale(float rw, float rh, float aw, float ah) const;
  float DisplayScale(float w, float h, float cw, float ch) const;
  bool Overflows(float w, float h, float cw, float ch) const;
  PanRange PanLimits(float w, float h, float availW, float availH) const;
  bool ClampPan(float w, float h, float cw, float ch);
  ViewTransformParts TransformParts(float w, float h, float availW, float availH) const;
  ViewMatrix UpdateTransform(float w, float h, float cw, float ch);
  bool ClientToImage(float x, float y, float& ix, float& iy);
  bool ImageToClient(float x, float y, float& cx, float& cy) const;
};

float StepZoomPercent(float percent, bool zoomIn, float step);
uint32_t ComposeOrientation(uint32_t orientation, int32_t rotationDeg, bool flipH, bool flipV);
std::pair<float, float> ToOrientedPoint(uint32_t orientation, float x, float y, float rawW, float rawH);
std::pair<float, float> FromOrientedPoint(uint32_t orientation, float x, float y, float rawW, float rawH);

struct MappedRect {
  bool ok = false;
  float left = 0, top = 0, right = 0, bottom = 0;
};
MappedRect MapRectBetweenOrientations(float left, float top, float right, float bottom, float srcW, float srcH,
                                      uint32_t srcOrientation, float dstW, float dstH, uint32_t dstOrientation);
bool TryMapRectBetweenOrientations(float left, float top, float right, float bottom, float srcW, float srcH,
                                   uint32_t srcOrientation, float dstW, float dstH, uint32_t dstOrientation,
                                   float& outLeft, float& outTop, float& outRight, float& outBottom);

// The inset helpers of the window: pure forms of the rules, fed by the window's state.
// Height of the horizontal film strip's inset at `dpi`.
float BottomStripInsetFor(bool stripOn, int layout, bool barPinnedOrHidden, int suppressReason, int dpi);
// Top inset of the pinned title bar at `dpi` (kept fractional).
float TitleBarInsetFor(bool fullscreen, bool suppressed, bool pinned, int dpi);
// Applies new insets; true when any changed (the matrix is then invalid).
bool ApplyViewInsets(Viewport& vp, float top, float right, float bottom);

}  // namespace render
