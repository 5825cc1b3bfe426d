// The handles of a selected emoji or text: a box that turns with the annotation, its corner
// and edge handles and the rotation knob, found under the pointer, dragged from the state at
// the press and committed as one document change; the keyboard's nudge and delete.
#include <algorithm>
#include <cmath>

#include "editor/base/editor_log.h"
#include "editor/ui/canvas/canvas_geometry.h"
#include "editor/ui/canvas/canvas_text_measure.h"
#include "editor/ui/canvas/editor_canvas.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

LONG Rnd(double v) { return static_cast<LONG>(std::lround(std::clamp(v, -2e9, 2e9))); }

// The local offset (u, v) turned by deg degrees.
void Turn(double deg, double u, double v, double& x, double& y) {
  const double a = deg * kPi / 180.0;
  x = u * std::cos(a) - v * std::sin(a);
  y = u * std::sin(a) + v * std::cos(a);
}

long long Dist2(POINT a, POINT b) {
  const long long dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

bool MovesLeft(int h) { return h == 0 || h == 3 || h == 8; }
bool MovesRight(int h) { return h == 1 || h == 2 || h == 6; }
bool MovesTop(int h) { return h == 0 || h == 1 || h == 5; }
bool MovesBottom(int h) { return h == 2 || h == 3 || h == 7; }

}  // namespace

bool CEditorCanvas::HandlesActive() const {
  const int category = SelectionCategory();
  if (textEdit && (textEditIndex < 0 || textEditIndex == selected)) return false;
  switch (category) {
    case 1: return tool == kToolSelect || tool == kToolEmoji;
    case 2: return tool == kToolSelect || tool == kToolText;
    case 3:
    case 4:
    case 5: return tool == kToolSelect || document->annotations[static_cast<std::size_t>(selected)].kind == tool;
    default: return false;
  }
}

bool CEditorCanvas::SelectionBox(RotatedBox& out) const {
  const int category = SelectionCategory();
  if (category != 1 && category != 2) return false;
  SAnnotation a = document->annotations[static_cast<std::size_t>(selected)];
  if (moving) {
    for (POINT& p : a.points) {
      p.x += dragCurX - dragStartX;
      p.y += dragCurY - dragStartY;
    }
  }
  if (handleDrag != -1) {
    a.points.front() = dragFirstPoint;
    a.size = dragSize;
    a.boxWidth = dragBoxW;
    a.boxHeight = dragBoxH;
    a.angle = dragAngle;
  }
  out.angle = a.angle;
  if (category == 1) {
    const float s = static_cast<float>(a.size > 0 ? a.size : 16);
    out.cx = static_cast<float>(a.points.front().x) + s / 2;
    out.cy = static_cast<float>(a.points.front().y) + s / 2;
    out.hw = out.hh = s / 2;
    return true;
  }
  const canvasui::TextBox m = canvasui::MeasureText(a);
  out.cx = m.x + m.width / 2;
  out.cy = m.y + m.height / 2;
  out.hw = m.width / 2;
  out.hh = m.height / 2;
  return true;
}

POINT CEditorCanvas::BoxHandlePoint(const RotatedBox& box, int handle) const {
  const double z = zoom > 0 ? zoom : 1.0;
  double u = 0, v = 0;
  switch (handle) {
    case 0: u = -box.hw; v = -box.hh; break;
    case 1: u = box.hw; v = -box.hh; break;
    case 2: u = box.hw; v = box.hh; break;
    case 3: u = -box.hw; v = box.hh; break;
    case 4: v = -box.hh - Dip(24) / z; break;
    case 5: v = -box.hh; break;
    case 6: u = box.hw; break;
    case 7: v = box.hh; break;
    case 8: u = -box.hw; break;
    default: break;
  }
  double x = 0, y = 0;
  Turn(box.angle, u, v, x, y);
  const RECT r = ImageRectInClient();
  return POINT{Rnd((box.cx + x) * z) + r.left, Rnd((box.cy + y) * z) + r.top};
}

POINT CEditorCanvas::BoxHandleAnchor(const RotatedBox& box, int handle, bool textBox) const {
  POINT p = BoxHandlePoint(box, handle);
  if (!textBox || handle < 0 || handle > 3) return p;
  const double push = Dip(5);
  const double u = (handle == 0 || handle == 3) ? -push : push;
  const double v = (handle == 0 || handle == 1) ? -push : push;
  double x = 0, y = 0;
  Turn(box.angle, u, v, x, y);
  p.x += Rnd(x);
  p.y += Rnd(y);
  return p;
}

int CEditorCanvas::HandleAt(POINT client) const {
  const int category = SelectionCategory();
  if (category >= 3 && category <= 5) return ShapeHandleAt(client);
  RotatedBox box;
  if (!SelectionBox(box)) return -1;
  const bool text = category == 2;
  const long long knob = Dip(3) + Dip(26) / 2;
  if (Dist2(BoxHandleAnchor(box, 4, text), client) <= knob * knob) return 4;
  const long long r = Dip(3) + Dip(10) / 2;
  for (int h = 0; h < 4; ++h)
    if (Dist2(BoxHandleAnchor(box, h, text), client) <= r * r) return h;
  if (!text) return -1;
  const double z = zoom > 0 ? zoom : 1.0;
  for (int h = 5; h <= 8; ++h) {
    const double length = (h == 5 || h == 7) ? 2 * box.hw * z : 2 * box.hh * z;
    if (h != handleDrag && length < Dip(30)) continue;
    if (Dist2(BoxHandleAnchor(box, h, true), client) <= r * r) return h;
  }
  return -1;
}

void CEditorCanvas::BeginHandleDrag(int h, POINT client) {
  if (selected < 0 || !document || static_cast<std::size_t>(selected) >= document->annotations.size()) return;
  const SAnnotation& a = document->annotations[static_cast<std::size_t>(selected)];
  if (a.points.empty()) return;
  handleDrag = hoverHandle = h;
  handleOrig = a;
  dragFirstPoint = a.points.front();
  dragSize = a.size > 0 ? a.size : 16;
  dragBoxW = a.boxWidth;
  dragBoxH = a.boxHeight;
  dragAngle = a.angle;
  grabOffset[0] = grabOffset[1] = 0;
  const double z = zoom > 0 ? zoom : 1.0;
  if (a.kind == kToolText && h != 4) {
    RotatedBox box;
    if (SelectionBox(box)) {
      const POINT p = BoxHandlePoint(box, h);
      double x = 0, y = 0;
      Turn(-box.angle, (client.x - p.x) / z, (client.y - p.y) / z, x, y);
      grabOffset[0] = static_cast<float>(x);
      grabOffset[1] = static_cast<float>(y);
    }
  } else if (a.kind >= kToolPen && a.kind <= kToolNumber) {
    dragPoints = a.points;
    ShapeFrame frame;
    float hx = 0, hy = 0;
    if (ShapeGeometry(frame) && frame.HandlePosition(h, hx, hy)) {
      const RECT r = ImageRectInClient();
      grabOffset[0] = static_cast<float>((client.x - r.left) / z - hx);
      grabOffset[1] = static_cast<float>((client.y - r.top) / z - hy);
    }
  }
  if (hwnd) SetCapture(hwnd);
  Repaint();
}

void CEditorCanvas::DragHandle(POINT client, bool shift) {
  if (handleDrag == -1 || handleOrig.points.empty()) return;
  if (handleOrig.kind >= kToolPen && handleOrig.kind <= kToolNumber) {
    DragShapeHandle(client, shift);
    return;
  }
  const double z = zoom > 0 ? zoom : 1.0;
  const RECT r = ImageRectInClient();
  const double px = (client.x - r.left) / z, py = (client.y - r.top) / z;
  const SAnnotation& o = handleOrig;
  const bool emoji = o.kind == kToolEmoji;
  double cx = 0, cy = 0, hw = 0, hh = 0;
  if (emoji) {
    const double s = o.size > 0 ? o.size : 16;
    cx = o.points.front().x + s / 2;
    cy = o.points.front().y + s / 2;
    hw = hh = s / 2;
  } else {
    const canvasui::TextBox m = canvasui::MeasureText(o);
    cx = m.x + m.width / 2.0;
    cy = m.y + m.height / 2.0;
    hw = m.width / 2.0;
    hh = m.height / 2.0;
  }
  const double w = px - cx, v = py - cy;
  const int h = handleDrag;
  if (h == 4) {
    double angle = std::atan2(w, -v) * 180.0 / kPi;
    if (shift) angle = std::round(angle / 15.0) * 15.0;
    angle = std::fmod(angle, 360.0);
    if (angle >= 180.0) angle -= 360.0;
    if (angle < -180.0) angle += 360.0;
    if (angle == 0) angle = 0;  // never -0
    dragAngle = static_cast<float>(angle);
    dragFirstPoint = o.points.front();
    dragSize = o.size > 0 ? o.size : 16;
    dragBoxW = o.boxWidth;
    dragBoxH = o.boxHeight;
    Repaint();
    return;
  }
  double x = 0, y = 0;
  Turn(-o.angle, w, v, x, y);
  if (emoji) {
    if (h < 0 || h > 3) return;
    const int sx = (h == 0 || h == 3) ? 1 : -1;
    const int sy = (h == 0 || h == 1) ? 1 : -1;
    const int k = std::min(StyleScale(), 4);
    const LONG n = std::clamp<LONG>(Rnd(std::max(std::fabs(x - sx * hw), std::fabs(y - sy * hh))), 16 * k, 256 * k);
    double ox = 0, oy = 0;
    Turn(o.angle, (hw - n / 2.0) * sx, (hh - n / 2.0) * sy, ox, oy);
    dragFirstPoint = POINT{Rnd(cx + ox - n / 2.0), Rnd(cy + oy - n / 2.0)};
    dragSize = static_cast<int>(n);
    dragAngle = o.angle;
    Repaint();
    return;
  }
  x -= grabOffset[0];
  y -= grabOffset[1];
  if (o.angle == 0 && ValidDocument()) {
    x = std::clamp(x, -cx, document->raster.width - cx);
    y = std::clamp(y, -cy, document->raster.height - cy);
  }
  const bool ml = MovesLeft(h), mr = MovesRight(h), mt = MovesTop(h), mb = MovesBottom(h);
  const double w0 = Rnd(2 * hw), h0 = Rnd(2 * hh);
  SAnnotation first = o;
  first.text = o.text.substr(0, o.text.find(L'\n'));
  if (first.text.empty()) first.text = L"A";
  first.boxWidth = first.boxHeight = 0;
  const double minW = std::min(w0, static_cast<double>(o.size > 0 ? o.size : 16));
  const double minH = std::min(h0, std::max(1.0, static_cast<double>(canvasui::MeasureText(first).height)));
  const double L = ml ? std::min(hw - minW, x) : -hw;
  const double R = mr ? std::max(L + minW, x) : hw;
  const double T = mt ? std::min(hh - minH, y) : -hh;
  const double B = mb ? std::max(T + minH, y) : hh;
  SAnnotation copy = o;
  if (ml || mr) {
    const LONG nw = std::max(Rnd(R - L), Rnd(minW));
    copy.boxWidth = (o.boxWidth <= 0 && nw == static_cast<LONG>(w0)) ? 0 : static_cast<int>(nw);
  }
  if (mt || mb) {
    const LONG nh = std::max(Rnd(B - T), Rnd(minH));
    copy.boxHeight = (o.boxHeight <= 0 && nh == static_cast<LONG>(h0)) ? 0 : static_cast<int>(nh);
  }
  const canvasui::TextBox m = canvasui::MeasureText(copy);
  const double left = ml ? R - m.width : L;
  const double top = mt ? B - m.height : T;
  double ox = 0, oy = 0;
  Turn(o.angle, left + m.width / 2.0, top + m.height / 2.0, ox, oy);
  copy.points.front() = POINT{Rnd(cx + ox - m.width / 2.0), Rnd(cy + oy - m.height / 2.0)};
  ClampTextToImage(copy, true);
  dragFirstPoint = copy.points.front();
  dragBoxW = copy.boxWidth;
  dragBoxH = copy.boxHeight;
  dragAngle = o.angle;
  Repaint();
}

void CEditorCanvas::EndHandleDrag() {
  handleDrag = -1;
  ReleaseCaptureIfHeld();
  if (handleOrig.kind >= kToolPen && handleOrig.kind <= kToolNumber) {
    EndShapeHandleDrag();
    return;
  }
  if (!document || selected < 0 || static_cast<std::size_t>(selected) >= document->annotations.size()) {
    Repaint();
    return;
  }
  const SAnnotation& stored = document->annotations[static_cast<std::size_t>(selected)];
  if (stored.points.empty() || stored.kind != handleOrig.kind) {
    Repaint();
    return;
  }
  if (stored.kind == kToolText) {
    const canvasui::TextBox natural = canvasui::MeasureText(stored);
    if (stored.boxWidth <= 0 && std::lroundf(natural.width) == dragBoxW) dragBoxW = 0;
    if (stored.boxHeight <= 0 && std::lroundf(natural.height) == dragBoxH) dragBoxH = 0;
    SAnnotation copy = stored;
    copy.points.front() = dragFirstPoint;
    copy.boxWidth = dragBoxW;
    copy.boxHeight = dragBoxH;
    copy.angle = dragAngle;
    ClampTextToImage(copy, true);
    const POINT p = copy.points.front();
    if (p.x != stored.points.front().x || p.y != stored.points.front().y || copy.boxWidth != stored.boxWidth ||
        copy.boxHeight != stored.boxHeight || copy.angle != stored.angle) {
      document->SetTextBox(static_cast<std::size_t>(selected), p, copy.boxWidth, copy.boxHeight, copy.angle);
      const SAnnotation& now = document->annotations[static_cast<std::size_t>(selected)];
      editorlog::Log(L"[Editor] 텍스트 상자 폭=%d 높이=%d 각도=%.1f", now.boxWidth, now.boxHeight,
                     static_cast<double>(now.angle));
      if (listener) listener->OnDocumentChanged();
    }
  } else if (stored.kind == kToolEmoji) {
    const POINT p = stored.points.front();
    if (dragFirstPoint.x != p.x || dragFirstPoint.y != p.y || dragSize != stored.size || dragAngle != stored.angle) {
      document->SetEmojiGeometry(static_cast<std::size_t>(selected), dragFirstPoint, dragSize, dragAngle);
      editorlog::Log(L"[Editor] 이모지 기하 크기=%d 각도=%.1f", dragSize, static_cast<double>(dragAngle));
      if (listener) listener->OnDocumentChanged();
    }
  }
  Repaint();
}

LPCWSTR CEditorCanvas::HandleCursor(int handle) const {
  if (handle == 4) return IDC_HAND;
  if (handle == 9 || handle == 10) return IDC_SIZEALL;
  float base = 0;
  switch (handle) {
    case 5: case 7: base = 90; break;
    case 6: case 8: base = 0; break;
    case 0: case 2: base = 45; break;
    case 1: case 3: base = 135; break;
    default: return IDC_ARROW;
  }
  float rotation = 0;
  const int category = SelectionCategory();
  if (category == 1 || category == 2)
    rotation = handleDrag != -1 ? dragAngle : document->annotations[static_cast<std::size_t>(selected)].angle;
  return ResizeCursorForAngle(base, rotation);
}

bool CEditorCanvas::OnSelectionKey(UINT vk, bool shift) {
  if (vk == VK_DELETE || vk == VK_BACK) {
    if (selected < 0) return false;
    moving = false;
    handleDrag = -1;
    dragPoints.clear();
    ReleaseCaptureIfHeld();
    if (document && static_cast<std::size_t>(selected) < document->annotations.size()) {
      document->RemoveAnnotation(static_cast<std::size_t>(selected), false);
      selected = -1;
      moving = false;
      if (listener) listener->OnDocumentChanged();
      Repaint();
    }
    NotifySelection();
    return true;
  }
  if (vk < VK_LEFT || vk > VK_DOWN || !ValidDocument()) return false;
  if (selected < 0 || static_cast<std::size_t>(selected) >= document->annotations.size()) return false;
  if (tool != kToolSelect && document->annotations[static_cast<std::size_t>(selected)].kind != tool) return false;
  const int step = shift ? 10 : 1;
  int dx = vk == VK_LEFT ? -step : vk == VK_RIGHT ? step : 0;
  int dy = vk == VK_UP ? -step : vk == VK_DOWN ? step : 0;
  ClampMoveDelta(dx, dy);
  document->MoveAnnotation(static_cast<std::size_t>(selected), dx, dy, 4);
  if (listener) listener->OnDocumentChanged();
  Repaint();
  return true;
}
