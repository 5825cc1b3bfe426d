// The canvas's pointer input: what a press, a drag and a release of the left button do with
// each tool, strokes and shapes from press to commit, numbers and emoji, moving the
// selection, the eraser, and which of these hold the mouse capture.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "editor/ui/canvas/canvas_geometry.h"
#include "editor/ui/canvas/editor_canvas.h"
#include "platform/sys/metrics.h"

namespace {

LONG Rnd(double v) { return static_cast<LONG>(std::lround(std::clamp(v, -2e9, 2e9))); }

bool IsShape(int kind) { return kind >= 3 && kind <= 6; }

}  // namespace

void CEditorCanvas::BeginMoving(POINT image) {
  dragStartX = dragCurX = image.x;
  dragStartY = dragCurY = image.y;
  moving = true;
  if (hwnd) SetCapture(hwnd);
  Repaint();
}

bool CEditorCanvas::IsOverSelection(POINT client) const {
  if (!ValidDocument() || selected < 0 || !(zoom > 0)) return false;
  const RECT r = ImageRectInClient();
  const float x = static_cast<float>(client.x - r.left) / zoom, y = static_cast<float>(client.y - r.top) / zoom;
  return document->HitTestAnnotation(x, y, static_cast<float>(Dip(6)) / zoom) == selected;
}

bool CEditorCanvas::TryBeginMoveSelected(POINT client, POINT image) {
  if (selected < 0) return false;
  const bool sameKind = document && static_cast<std::size_t>(selected) < document->annotations.size() &&
                        document->annotations[static_cast<std::size_t>(selected)].kind == tool;
  if (SelectionCategory() > 0 && sameKind && IsOverSelection(client)) {
    BeginMoving(image);
    return true;
  }
  selected = -1;
  hoverHandle = -1;
  Repaint();
  NotifySelection();
  return false;
}

void CEditorCanvas::EraseAtClient(POINT client, bool notify) {
  const RECT r = ImageRectInClient();
  const float z = zoom > 0 ? zoom : 1.0f;
  const float x = static_cast<float>(client.x - r.left) / z, y = static_cast<float>(client.y - r.top) / z;
  if (!document->EraseAt(x, y, static_cast<float>(Dip(8)) / z)) return;
  // Whatever went is shown gone and can be undone at once, the press included.
  if (selected >= static_cast<int>(document->annotations.size())) selected = -1;
  if (notify && listener) listener->OnDocumentChanged();
  Repaint();
}

void CEditorCanvas::OnLButtonDown(POINT client) {
  if (!ValidDocument()) return;
  const bool textWasOpen = textEdit != nullptr;
  CommitTextEdit(true);
  if (hwnd && GetFocus() != hwnd) SetFocus(hwnd);
  if (spaceHeld) {
    panning = true;
    panLast = client;
    if (hwnd) SetCapture(hwnd);
    return;
  }
  if (!textWasOpen && HandlesActive()) {
    const int h = HandleAt(client);
    if (h >= 0) {
      BeginHandleDrag(h, client);
      return;
    }
  }
  const POINT image = ImagePoint(client);
  switch (tool) {
    case kToolSelect:
      selected = HitTestAt(client);
      if (selected < 0) {
        Repaint();
        NotifySelection();
        return;
      }
      BeginMoving(image);
      NotifySelection();
      return;
    case kToolPen:
    case kToolHighlighter:
    case kToolLine:
    case kToolArrow:
    case kToolRect:
    case kToolEllipse:
      if (!TryBeginMoveSelected(client, image)) BeginStroke(image, client);
      return;
    case kToolNumber:
      if (!TryBeginMoveSelected(client, image) && InsideImage(image)) PlaceNumber(image);
      return;
    case kToolText: {
      const int hit = HitTestAt(client);
      if (hit >= 0 && document->annotations[static_cast<std::size_t>(hit)].kind == 8 &&
          !document->annotations[static_cast<std::size_t>(hit)].points.empty()) {
        selected = hit;
        BeginMoving(image);
        NotifySelection();
      } else if (InsideImage(image)) {
        BeginTextEdit(image, -1);
      }
      return;
    }
    case kToolEraser:
      document->mergeOpen = false;
      drawing = true;
      if (hwnd) SetCapture(hwnd);
      EraseAtClient(client, true);
      return;
    case kToolEmoji:
      if (SelectionCategory() == 1 && HitTestAt(client) == selected) {
        BeginMoving(image);
      } else if (InsideImage(image)) {
        PlaceEmoji(image);
      }
      return;
    case kToolMosaic:
    case kToolBlur: {
      const int w = document->raster.width, h = document->raster.height;
      dragStartX = image.x;
      dragStartY = image.y;
      rasterDrag = true;
      rasterRect.left = std::max<LONG>(image.x, 0);
      rasterRect.top = std::max<LONG>(image.y, 0);
      rasterRect.right = std::max<LONG>(std::min<LONG>(w, image.x + 1), rasterRect.left);
      rasterRect.bottom = std::max<LONG>(std::min<LONG>(h, image.y + 1), rasterRect.top);
      if (hwnd) SetCapture(hwnd);
      Repaint();
      return;
    }
    case kToolCrop: {
      const int h = CropHandleAt(client);
      if (h < 0) return;
      cropHandle = h;
      cropAtPress = cropRect;
      cropPressX = image.x;
      cropPressY = image.y;
      if (hwnd) SetCapture(hwnd);
      return;
    }
    default:
      return;
  }
}

void CEditorCanvas::OnMouseMove(POINT client, UINT modifiers) {
  if (hwnd) {
    TRACKMOUSEEVENT tme{};
    tme.cbSize = sizeof tme;
    tme.dwFlags = TME_LEAVE;
    tme.hwndTrack = hwnd;
    TrackMouseEvent(&tme);
  }
  if (!ValidDocument()) return;
  const POINT image = ImagePoint(client);
  if (listener) {
    if (InsideImage(image))
      listener->OnCursorMoved(image.x, image.y);
    else
      listener->OnCursorMoved(-1, -1);
  }
  if (panning) {
    scrollX += panLast.x - client.x;
    scrollY += panLast.y - client.y;
    panLast = client;
    ClampScroll();
    UpdateScrollBars();
    Repaint();
  } else if (handleDrag != -1) {
    DragHandle(client, (modifiers & MK_SHIFT) != 0);
  } else if (drawing) {
    if (tool == kToolEraser)
      EraseAtClient(client, true);
    else
      ExtendStroke(image, client, (modifiers & MK_SHIFT) != 0);
  } else if (moving) {
    int dx = image.x - dragStartX, dy = image.y - dragStartY;
    ClampMoveDelta(dx, dy);
    dragCurX = dragStartX + dx;
    dragCurY = dragStartY + dy;
    Repaint();
  } else if (rasterDrag) {
    const LONG w = document->raster.width, h = document->raster.height;
    rasterRect.left = std::max<LONG>(std::min<LONG>(image.x, dragStartX), 0);
    rasterRect.top = std::max<LONG>(std::min<LONG>(image.y, dragStartY), 0);
    rasterRect.right = std::max<LONG>(std::min<LONG>(w, std::max<LONG>(image.x, dragStartX) + 1), rasterRect.left);
    rasterRect.bottom = std::max<LONG>(std::min<LONG>(h, std::max<LONG>(image.y, dragStartY) + 1), rasterRect.top);
    Repaint();
  } else if (cropHandle != -1) {
    DragCrop(image);
  } else {
    const int h = HandlesActive() ? HandleAt(client) : -1;
    if (h == hoverHandle) return;
    hoverHandle = h;
    Repaint();
  }
}

void CEditorCanvas::OnLButtonUp(POINT client) {
  if (panning) {
    panning = false;
    ReleaseCaptureIfHeld();
  } else if (handleDrag != -1) {
    EndHandleDrag();
  } else if (drawing) {
    drawing = false;
    if (tool == kToolEraser) {
      if (document) document->mergeOpen = false;
    } else {
      FinishStroke(client);
    }
    ReleaseCaptureIfHeld();
  } else if (moving) {
    moving = false;
    ReleaseCaptureIfHeld();
    const int dx = dragCurX - dragStartX, dy = dragCurY - dragStartY;
    if ((dx != 0 || dy != 0) && document && selected >= 0 &&
        static_cast<std::size_t>(selected) < document->annotations.size()) {
      document->MoveAnnotation(static_cast<std::size_t>(selected), dx, dy, 0);
      if (listener) listener->OnDocumentChanged();
    }
    Repaint();
  } else if (rasterDrag) {
    rasterDrag = false;
    ReleaseCaptureIfHeld();
    ApplyRegionOperation();
  } else {
    if (cropHandle != -1) cropHandle = -1;
    ReleaseCaptureIfHeld();
  }
}

void CEditorCanvas::BeginStroke(POINT image, POINT client) {
  CommitTextEdit(true);
  const RECT r = ImageRectInClient();
  const double z = zoom > 0 ? zoom : 1.0;
  strokeStartX = (client.x - r.left) / z;
  strokeStartY = (client.y - r.top) / z;
  strokeMoved = false;
  inProgress = SAnnotation{};
  inProgress.kind = tool;
  inProgress.color = color;
  inProgress.width = ToImageWidth(tool, strokeWidth);
  inProgress.opacity = opacity;
  if (tool == kToolRect || tool == kToolEllipse) {
    inProgress.fillColor = textBgColor;
    inProgress.fillOpacity = textBgOpacity;
  }
  inProgress.points.push_back(image);
  drawing = true;
  if (hwnd) SetCapture(hwnd);
  Repaint();
}

void CEditorCanvas::ExtendStroke(POINT image, POINT client, bool shift) {
  if (inProgress.points.empty()) return;
  const RECT r = ImageRectInClient();
  if (!strokeMoved) {
    const POINT start{Rnd(zoom * strokeStartX) + r.left, Rnd(zoom * strokeStartY) + r.top};
    if (PassedDragThreshold(start, client)) strokeMoved = true;
  }
  const int kind = inProgress.kind;
  POINT p = image;
  const POINT first = inProgress.points.front();
  if (shift && (kind == kToolRect || kind == kToolEllipse)) {
    const long dx = p.x - first.x, dy = p.y - first.y;
    const long m = std::max(std::labs(dx), std::labs(dy));
    p.x = first.x + (dx < 0 ? -m : m);
    p.y = first.y + (dy < 0 ? -m : m);
  } else if (shift && (kind == kToolLine || kind == kToolArrow)) {
    p = SnapTo45(first, p);
  }
  if (kind == kToolPen || kind == kToolHighlighter) {
    const POINT last = inProgress.points.back();
    if (last.x != p.x || last.y != p.y) inProgress.points.push_back(p);
  } else {
    inProgress.points.resize(1);
    inProgress.points.push_back(p);
  }
  Repaint();
}

void CEditorCanvas::FinishStroke(POINT client) {
  const RECT r = ImageRectInClient();
  const POINT start{Rnd(zoom * strokeStartX) + r.left, Rnd(zoom * strokeStartY) + r.top};
  if (!strokeMoved && PassedDragThreshold(start, client)) strokeMoved = true;
  const int kind = inProgress.kind;
  const bool shape = IsShape(kind);
  const bool degenerate = inProgress.points.size() < 2 ||
                          (inProgress.points[0].x == inProgress.points[1].x && inProgress.points[0].y == inProgress.points[1].y);
  if (inProgress.points.empty() || (shape && (!strokeMoved || degenerate))) {
    const bool click = shape && !strokeMoved;
    inProgress = SAnnotation{};
    Repaint();
    if (click) {
      const int hit = HitTestAt(start);
      if (hit >= 0 && document->annotations[static_cast<std::size_t>(hit)].kind == kind) {
        selected = hit;
        handleDrag = hoverHandle = -1;
        NotifySelection();
      }
    }
    return;
  }
  document->AddAnnotation(inProgress);
  inProgress = SAnnotation{};
  if (listener) listener->OnDocumentChanged();
  Repaint();
}

void CEditorCanvas::PlaceNumber(POINT image) {
  CommitTextEdit(true);
  SAnnotation a;
  a.kind = kToolNumber;
  a.color = color;
  a.width = static_cast<int>(std::max(0L, std::lround((strokeWidth + NumberRadiusBase()) * StyleScale() - NumberRadiusBase())));
  a.opacity = opacity;
  a.number = document->nextNumber;
  a.points.push_back(image);
  document->AddAnnotation(a);
  if (listener) listener->OnDocumentChanged();
  Repaint();
}

void CEditorCanvas::PlaceEmoji(POINT image) {
  CommitTextEdit(true);
  if (!ValidDocument() || emojiText.empty()) return;
  const int s = std::clamp(strokeWidth, 16, 256) * std::min(StyleScale(), 4);
  SAnnotation a;
  a.kind = kToolEmoji;
  a.color = color;
  a.width = strokeWidth;
  a.opacity = opacity;
  a.text = emojiText;
  a.size = s;
  a.points.push_back(POINT{image.x - s / 2, image.y - s / 2});
  const std::size_t before = document->annotations.size();
  document->AddAnnotation(a);
  if (document->annotations.size() > before) {
    selected = static_cast<int>(document->annotations.size()) - 1;
    handleDrag = hoverHandle = -1;
  }
  if (listener) listener->OnDocumentChanged();
  Repaint();
  NotifySelection();
}
