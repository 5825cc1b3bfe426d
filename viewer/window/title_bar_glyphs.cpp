/*
 * Draws the title bar glyphs from lines, rectangles and ellipses around a centre point. Draw works
 * out the DPI scale and stroke widths, resets the caller's brush to white, then runs the case for
 * the kind. The eye, settings, star, minimise, maximise and close glyphs take their measures from
 * the DPI alone; the others scale with the size argument.
 */
#include "viewer/window/title_bar_glyphs.h"

#include <cmath>

namespace window {

using namespace plat::gfx;

namespace {

constexpr float kPi = 3.14159265358979f;

// Approximates the outline with 32 chords of 11.25 degrees; the last ends at 2 pi, where the first
// began, so the ring closes.
void StrokeEllipse(DeviceContext& dc, SolidColorBrush& b, float cx, float cy, float rx, float ry, float w) {
  constexpr int n = 32;
  for (int i = 0; i < n; ++i) {
    const float a0 = 2 * kPi * i / n, a1 = 2 * kPi * (i + 1) / n;
    dc.DrawLine(cx + rx * std::cos(a0), cy + ry * std::sin(a0), cx + rx * std::cos(a1), cy + ry * std::sin(a1), b, w);
  }
}

}  // namespace

void Draw(DeviceContext& dc, SolidColorBrush& brush, Kind kind, float cx, float cy, float size, float opacity,
          bool flag, int dpi) {
  // Lengths are given for 144 DPI, where P is 1 and line is 2; at 96 DPI, P is 0.667 and line
  // about 1.33.
  const float P = dpi / 144.0f;
  const float line = 2 * P, outline = 1.5f * P;
  const float h = size / 2;
  brush.SetColor(ColorF{1, 1, 1, opacity});
  switch (kind) {
    case Kind::Eye:
      StrokeEllipse(dc, brush, cx, cy, 10 * P, 6 * P, outline);
      dc.FillEllipse(cx, cy, 3 * P, 3 * P, brush);
      break;
    case Kind::Slideshow: {
      dc.DrawRectangle(RectF{cx - h * 0.8f, cy - h * 0.6f, cx + h * 0.8f, cy + h * 0.6f}, brush, outline);
      const float s = h * 0.35f;
      dc.DrawLine(cx - s * 0.6f, cy - s, cx - s * 0.6f, cy + s, brush, line);
      dc.DrawLine(cx - s * 0.6f, cy - s, cx + s, cy, brush, line);
      dc.DrawLine(cx - s * 0.6f, cy + s, cx + s, cy, brush, line);
      break;
    }
    case Kind::Bookmark: {
      const float l = cx - h * 0.5f, r = cx + h * 0.5f, t = cy - h * 0.8f, b = cy + h * 0.8f;
      dc.DrawLine(l, t, r, t, brush, line);
      dc.DrawLine(l, t, l, b, brush, line);
      dc.DrawLine(r, t, r, b, brush, line);
      // The lower edge is notched. With size 20, h is 10: the corners lie 8 below cy and the notch
      // 3.5 below.
      dc.DrawLine(l, b, cx, b - h * 0.45f, brush, line);
      dc.DrawLine(r, b, cx, b - h * 0.45f, brush, line);
      break;
    }
    case Kind::Settings:
      StrokeEllipse(dc, brush, cx, cy, 12 * P / 2 * 1.4f, 12 * P / 2 * 1.4f, outline);
      dc.FillEllipse(cx, cy, 5 * P / 2 * 1.4f, 5 * P / 2 * 1.4f, brush);
      break;
    case Kind::Fullscreen: {
      const float e = h * 0.8f, m = h * 0.35f;
      const float sx[4] = {-1, 1, -1, 1}, sy[4] = {-1, -1, 1, 1};
      for (int i = 0; i < 4; ++i) {
        const float x = cx + sx[i] * e, y = cy + sy[i] * e;
        // With size 20 the top-left corner sits at (-8, -8) from the centre. Unflagged, its arms
        // run inwards to -4.5; flagged, they run outwards to -11.5, so the corner itself points
        // in.
        const float dx = flag ? sx[i] * m : -sx[i] * m, dy = flag ? sy[i] * m : -sy[i] * m;
        dc.DrawLine(x, y, x + dx, y, brush, line);
        dc.DrawLine(x, y, x, y + dy, brush, line);
      }
      break;
    }
    case Kind::Pin: {
      const float r = h * 0.4f;
      if (flag) {
        // The stem drawn after the branch uses this colour too, so a pinned pin is amber
        // throughout.
        brush.SetColor(ColorF{1.0f, 0.784f, 0.239f, opacity});
        dc.FillEllipse(cx, cy - h * 0.3f, r, r, brush);
      } else {
        StrokeEllipse(dc, brush, cx, cy - h * 0.3f, r, r, outline);
      }
      dc.DrawLine(cx, cy - h * 0.3f + r, cx, cy + h * 0.85f, brush, line);
      break;
    }
    case Kind::UiMode: {
      const RectF box{cx - h * 0.85f, cy - h * 0.7f, cx + h * 0.85f, cy + h * 0.7f};
      dc.DrawRectangle(box, brush, outline);
      if (flag)
        dc.DrawLine(box.left + (box.right - box.left) * 0.35f, box.top, box.left + (box.right - box.left) * 0.35f,
                    box.bottom, brush, outline);
      else
        dc.DrawLine(box.left, box.top + h * 0.4f, box.right, box.top + h * 0.4f, brush, outline);
      break;
    }
    case Kind::Chevron:
      dc.DrawLine(cx - h * 0.6f, cy - h * 0.3f, cx, cy + h * 0.3f, brush, line);
      dc.DrawLine(cx, cy + h * 0.3f, cx + h * 0.6f, cy - h * 0.3f, brush, line);
      break;
    case Kind::Star: {
      const float outer = 9.5f * P, inner = 0.382f * outer;
      for (int k = 0; k < 10; ++k) {
        // Points lie 36 degrees apart, starting straight up because y grows downwards; even ones
        // take the outer radius, odd ones the inner. At k = 9 the end index 10 is even and closes
        // the star at its tip.
        const float a0 = k * kPi / 5 - kPi / 2, a1 = (k + 1) * kPi / 5 - kPi / 2;
        const float r0 = k % 2 == 0 ? outer : inner, r1 = (k + 1) % 2 == 0 ? outer : inner;
        dc.DrawLine(cx + r0 * std::cos(a0), cy + r0 * std::sin(a0), cx + r1 * std::cos(a1), cy + r1 * std::sin(a1),
                    brush, outline);
      }
      break;
    }
    case Kind::Minimize: dc.DrawLine(cx - 10 * P, cy, cx + 10 * P, cy, brush, line); break;
    case Kind::Maximize:
      if (flag) {
        // Here s is the whole side, in the other branch half of it: at 144 DPI, two squares of 9
        // shifted by 3, against one of 18.
        const float s = 9 * P, o = 3 * P;
        dc.DrawRectangle(RectF{cx - s / 2 + o, cy - s / 2 - o, cx + s / 2 + o, cy + s / 2 - o}, brush, outline);
        dc.DrawRectangle(RectF{cx - s / 2, cy - s / 2, cx + s / 2, cy + s / 2}, brush, outline);
      } else {
        const float s = 9 * P;
        dc.DrawRectangle(RectF{cx - s, cy - s, cx + s, cy + s}, brush, line);
      }
      break;
    case Kind::Close: {
      const float s = 10 * P;
      dc.DrawLine(cx - s, cy - s, cx + s, cy + s, brush, line);
      dc.DrawLine(cx - s, cy + s, cx + s, cy - s, brush, line);
      break;
    }
  }
}

}  // namespace window
