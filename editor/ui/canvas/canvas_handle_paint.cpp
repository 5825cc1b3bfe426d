// The handles of the selection drawn over the annotations: the turned box of an emoji or text
// with its corners, edges and knob, and the point handles of shapes and strokes.
#include <algorithm>
#include <cmath>
#include <vector>

#include "editor/ui/canvas/editor_canvas.h"
#include "platform/gdiplus/gdiplus.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

Gdiplus::Color Argb(COLORREF c) { return Gdiplus::Color(255, GetRValue(c), GetGValue(c), GetBValue(c)); }

Gdiplus::PointF At(POINT p) { return Gdiplus::PointF(static_cast<float>(p.x), static_cast<float>(p.y)); }

// A closed outline through the points.
void Outline(Gdiplus::Graphics& g, const Gdiplus::Pen& pen, std::vector<Gdiplus::PointF> pts) {
  if (pts.empty()) return;
  pts.push_back(pts.front());
  g.DrawLines(&pen, pts.data(), static_cast<int>(pts.size()));
}

// A square of side s centred on c, turned by deg degrees.
std::vector<Gdiplus::PointF> Square(POINT c, float s, float deg) {
  const double a = deg * kPi / 180.0, h = s / 2.0;
  const double u[4] = {-h, h, h, -h}, v[4] = {-h, -h, h, h};
  std::vector<Gdiplus::PointF> out;
  for (int i = 0; i < 4; ++i)
    out.emplace_back(static_cast<float>(c.x + u[i] * std::cos(a) - v[i] * std::sin(a)),
                     static_cast<float>(c.y + u[i] * std::sin(a) + v[i] * std::cos(a)));
  return out;
}

// The back buffer as a GDI+ surface with the handles' pens and brushes for the theme.
struct HandleSurface {
  HandleSurface(void* bits, SIZE size, bool dark, float dipScale)
      : bitmap(size.cx, size.cy, size.cx * 4, Gdiplus::PixelFormat32bppPARGB, static_cast<BYTE*>(bits)),
        graphics(&bitmap),
        accent(Argb(dark ? RGB(0x00, 0x7A, 0xCC) : RGB(0x00, 0x5F, 0xB8))),
        ring(Argb(dark ? RGB(0x4A, 0x4A, 0x4A) : RGB(0xD0, 0xD0, 0xD4))),
        dip(dipScale),
        thin(accent, dipScale),
        border(accent, 1.5f * dipScale),
        fill(Gdiplus::Color(255, 255, 255, 255)),
        fillActive(accent) {
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  }
  bool Ok() const { return bitmap.GetLastStatus() == Gdiplus::Ok; }
  Gdiplus::Bitmap bitmap;
  Gdiplus::Graphics graphics;
  Gdiplus::Color accent, ring;
  float dip;
  Gdiplus::Pen thin, border;
  Gdiplus::SolidBrush fill, fillActive;
};

}  // namespace

void CEditorCanvas::PaintSelectionHandles(HDC dc) {
  if (!backBufferBits || !HandlesActive()) return;
  const int category = SelectionCategory();
  if (category >= 3 && category <= 5) {
    PaintShapeHandles(dc, category);
    return;
  }
  RotatedBox box;
  if (!SelectionBox(box)) return;
  HandleSurface surface(backBufferBits, backBufferSize, theme ? theme->dark : true, static_cast<float>(Dip(96)) / 96.0f);
  if (!surface.Ok()) return;
  Gdiplus::Graphics& g = surface.graphics;
  const Gdiplus::Color accent = surface.accent, ring = surface.ring;
  const float dip = surface.dip;
  const int active = handleDrag != -1 ? handleDrag : hoverHandle;
  const bool text = category == 2;
  const Gdiplus::Pen &thin = surface.thin, &border = surface.border;
  const Gdiplus::SolidBrush &fill = surface.fill, &fillActive = surface.fillActive;
  Outline(g, thin, {At(BoxHandlePoint(box, 0)), At(BoxHandlePoint(box, 1)), At(BoxHandlePoint(box, 2)),
                    At(BoxHandlePoint(box, 3))});
  const POINT p0 = BoxHandlePoint(box, 0), p1 = BoxHandlePoint(box, 1), knob = BoxHandlePoint(box, 4);
  g.DrawLine(&thin, (p0.x + p1.x) / 2.0f, (p0.y + p1.y) / 2.0f, static_cast<float>(knob.x), static_cast<float>(knob.y));
  const float hs = static_cast<float>(Dip(10));
  if (!text) {
    for (int h = 0; h < 4; ++h) {
      const POINT c = BoxHandleAnchor(box, h, false);
      g.FillEllipse(h == active ? &fillActive : &fill, c.x - hs / 2, c.y - hs / 2, hs, hs);
      g.DrawEllipse(&border, c.x - hs / 2, c.y - hs / 2, hs, hs);
    }
  } else {
    const double z = zoom > 0 ? zoom : 1.0;
    for (int h : {0, 1, 2, 3, 5, 6, 7, 8}) {
      if (h >= 5 && h != handleDrag) {
        const double length = (h == 5 || h == 7) ? 2 * box.hw * z : 2 * box.hh * z;
        if (length < Dip(30)) continue;
      }
      const std::vector<Gdiplus::PointF> sq = Square(BoxHandleAnchor(box, h, true), hs, box.angle);
      g.FillPolygon(h == active ? &fillActive : &fill, sq.data(), 4);
      Outline(g, border, sq);
    }
  }
  // The knob: a white disc with a turn arrow inside.
  const float kd = static_cast<float>(Dip(26));
  g.FillEllipse(&fill, knob.x - kd / 2, knob.y - kd / 2, kd, kd);
  const Gdiplus::Pen ringPen(active == 4 ? accent : ring, dip);
  g.DrawEllipse(&ringPen, knob.x - kd / 2, knob.y - kd / 2, kd, kd);
  const double radius = Dip(26) / 4.0;
  std::vector<Gdiplus::PointF> arc;
  for (int i = 0; i <= 24; ++i) {
    const double deg = (330.0 + 255.0 * i / 24.0) * kPi / 180.0;
    arc.emplace_back(static_cast<float>(knob.x + radius * std::cos(deg)), static_cast<float>(knob.y + radius * std::sin(deg)));
  }
  Gdiplus::Pen arcPen(accent, 1.6f * dip);
  arcPen.SetStartCap(Gdiplus::LineCapRound);
  arcPen.SetEndCap(Gdiplus::LineCapRound);
  g.DrawLines(&arcPen, arc.data(), static_cast<int>(arc.size()));
  // The arrowhead: its tip on the circle at 240 degrees, its base behind it against the arc's turn.
  const double tipA = 240.0 * kPi / 180.0;
  const double tx = knob.x + radius * std::cos(tipA), ty = knob.y + radius * std::sin(tipA);
  const double dx = -std::sin(tipA), dy = std::cos(tipA);  // the clockwise direction at the tip
  const double length = 4.0 * dip, half = 2.8 * dip;
  const double bx = tx - dx * length, by = ty - dy * length;
  const Gdiplus::PointF head[3] = {Gdiplus::PointF(static_cast<float>(tx), static_cast<float>(ty)),
                                   Gdiplus::PointF(static_cast<float>(bx - dy * half), static_cast<float>(by + dx * half)),
                                   Gdiplus::PointF(static_cast<float>(bx + dy * half), static_cast<float>(by - dx * half))};
  g.FillPolygon(&fillActive, head, 3);
}

void CEditorCanvas::PaintShapeHandles(HDC /*dc*/, int category) {
  ShapeFrame f;
  if (!backBufferBits || !ShapeGeometry(f)) return;
  HandleSurface surface(backBufferBits, backBufferSize, theme ? theme->dark : true, static_cast<float>(Dip(96)) / 96.0f);
  if (!surface.Ok()) return;
  Gdiplus::Graphics& g = surface.graphics;
  const Gdiplus::Pen &thin = surface.thin, &border = surface.border;
  const Gdiplus::SolidBrush &fill = surface.fill, &fillActive = surface.fillActive;
  const int active = handleDrag != -1 ? handleDrag : hoverHandle;
  const RECT r = ImageRectInClient();
  const double z = zoom > 0 ? zoom : 1.0;
  auto client = [&](int h) {
    float x = 0, y = 0;
    f.HandlePosition(h, x, y);
    return POINT{static_cast<LONG>(std::lround(x * z)) + r.left, static_cast<LONG>(std::lround(y * z)) + r.top};
  };
  const float hs = static_cast<float>(Dip(10));
  auto disc = [&](int h, bool on) {
    const POINT c = client(h);
    g.FillEllipse(on ? &fillActive : &fill, c.x - hs / 2, c.y - hs / 2, hs, hs);
    g.DrawEllipse(&border, c.x - hs / 2, c.y - hs / 2, hs, hs);
  };
  auto square = [&](int h, bool on) {
    const POINT c = client(h);
    g.FillRectangle(on ? &fillActive : &fill, c.x - hs / 2, c.y - hs / 2, hs, hs);
    g.DrawRectangle(&border, c.x - hs / 2, c.y - hs / 2, hs, hs);
  };
  if (category == 3) {
    for (int h : {9, 10})
      if (h != active) disc(h, false);
    if (active == 9 || active == 10) disc(active, true);
    return;
  }
  Outline(g, thin, {At(client(0)), At(client(1)), At(client(2)), At(client(3))});
  for (int h : {0, 1, 2, 3, 5, 6, 7, 8})
    if (h != active && ShapeHandleShown(category, f, h)) square(h, false);
  if (active >= 0 && active <= 8 && active != 4 && ShapeHandleShown(category, f, active)) square(active, true);
}
