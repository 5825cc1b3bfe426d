// The document's loading and the edits of its annotation list.
#include "editor/document/editor_document.h"

#include <new>

#include "editor/base/editor_log.h"
#include "editor/document/annot_text.h"

// Assembles the new raster and name aside and swaps them in only when nothing more can fail, so a
// false result leaves the document as it was. With move false the image is only read, with move
// true its pixels are taken.
bool CEditorDocument::Load(SBgraImage& image, const std::wstring& newName, bool move) {
  if (!image.Valid()) {
    editorlog::Log(L"[Editor] 문서 열기 실패 — 픽셀이 없다 (memory)");
    return false;
  }
  try {
    SBgraImage loaded;
    loaded.width = image.width;
    loaded.height = image.height;
    loaded.stride = image.stride;
    loaded.hasAlpha = image.hasAlpha;
    if (move) {
      loaded.pixels = std::move(image.pixels);
    } else {
      loaded.pixels = image.pixels;
    }
    // The last step that can run out of memory; the two moves after it cannot.
    std::wstring loadedName = newName;
    raster = std::move(loaded);
    name = std::move(loadedName);
  } catch (const std::bad_alloc&) {
    editorlog::Log(L"[Editor] 문서 열기 실패 — 메모리 부족 (%dx%d)", image.width, image.height);
    return false;
  }
  // Counts on across loads while the history, annotations and numbering start afresh.
  ++revision;
  annotations.clear();
  undo.clear();
  redo.clear();
  mergeOpen = false;
  historyLost = false;
  openedFromFile = false;
  modified = false;
  nextNumber = 1;
  numberFloor = 1;
  return true;
}

bool CEditorDocument::LoadFromPixels(const SBgraImage& image, const std::wstring& newName) {
  // The cast is sound because Load does not write to the image when move is false.
  return Load(const_cast<SBgraImage&>(image), newName, false);
}

bool CEditorDocument::LoadFromPixels(SBgraImage&& image, const std::wstring& newName) {
  return Load(image, newName, true);
}

// Must run before the edit, as it records the state to return to. Successive calls with the same
// nonzero id and index share one undo step: three moves with id 9 on annotation 2 push once, and
// one undo takes back all three. Id 0 pushes each time and leaves no chain open.
void CEditorDocument::ChainSnapshot(int id, std::size_t index) {
  if (id != 0 && mergeOpen && mergeId == id && mergeIndex == index) return;
  PushHistory(kAnnotationsOnly, nullptr);
  mergeId = id;
  mergeIndex = index;
  mergeOpen = id != 0;
}

// Continues from the last numbered annotation in list order, not from the highest number. With 1,
// 2, 3 in the list, removing 3 makes the next one 3, while removing 1 leaves it at 4. The floor is
// the lower limit.
void CEditorDocument::RecountNumbers() {
  int next = 1;
  for (auto it = annotations.rbegin(); it != annotations.rend(); ++it) {
    if (it->kind == 7) {
      next = it->number + 1;
      break;
    }
  }
  nextNumber = next > numberFloor ? next : numberFloor;
}

void CEditorDocument::AddAnnotation(const SAnnotation& a) {
  if (!raster.Valid() || a.points.empty()) return;
  if ((a.kind == 8 || a.kind == 10) && a.text.empty()) return;
  historyLost = false;
  try {
    SAnnotation copy = a;
    if (copy.kind == 8) copy.text = annot::NormalizeNewlines(copy.text);
    // The copy and the room for it are secured before the snapshot, so running out of memory here
    // leaves no undo step without an edit.
    annotations.reserve(annotations.size() + 1);
    PushHistory(kAnnotationsOnly, nullptr);
    annotations.push_back(std::move(copy));
  } catch (const std::bad_alloc&) {
    editorlog::Log(L"[Editor] 주석 추가 실패 — 메모리 부족");
    return;
  }
  if (a.kind == 7) nextNumber = a.number + 1;
  modified = true;
}

// With chain set, successive removals collapse into one undo step.
void CEditorDocument::RemoveAnnotation(std::size_t index, bool chain) {
  if (index >= annotations.size()) return;
  historyLost = false;
  // The index is not compared, unlike in ChainSnapshot, because each removal shifts the positions
  // behind it.
  if (!(chain && mergeOpen && mergeId == 5)) {
    PushHistory(kAnnotationsOnly, nullptr);
    mergeOpen = chain;
    mergeId = 5;
    mergeIndex = 0;
  }
  annotations.erase(annotations.begin() + static_cast<std::ptrdiff_t>(index));
  RecountNumbers();
  modified = true;
}

// Returns how many were removed. An empty list returns 0 and adds no undo step.
int CEditorDocument::ClearAnnotations() {
  if (!raster.Valid() || annotations.empty()) return 0;
  historyLost = false;
  PushHistory(kAnnotationsOnly, nullptr);
  const int removed = static_cast<int>(annotations.size());
  annotations.clear();
  nextNumber = numberFloor;
  modified = true;
  return removed;
}

// The offsets are relative to the previous call, not to the start of a drag, and add up. A zero
// move returns early, so it neither pushes history nor opens a chain.
void CEditorDocument::MoveAnnotation(std::size_t index, int dx, int dy, int dragId) {
  if (index >= annotations.size() || (dx == 0 && dy == 0)) return;
  historyLost = false;
  ChainSnapshot(dragId, index);
  for (POINT& p : annotations[index].points) {
    p.x += dx;
    p.y += dy;
  }
  modified = true;
}

void CEditorDocument::SetEmojiGeometry(std::size_t index, POINT position, int size, float angle) {
  if (index >= annotations.size()) return;
  SAnnotation& a = annotations[index];
  if (a.kind != 10 || a.points.empty() || size <= 0) return;
  historyLost = false;
  // Unchanged geometry must not leave an undo step that does nothing.
  if (a.points[0].x == position.x && a.points[0].y == position.y && a.size == size && a.angle == angle) return;
  PushHistory(kAnnotationsOnly, nullptr);
  // Looked up again so that the writes do not rest on a reference taken before PushHistory.
  SAnnotation& b = annotations[index];
  b.points[0] = position;
  b.size = size;
  b.angle = angle;
  modified = true;
}

// Copies the style fields only; text, position, box and angle stay.
void CEditorDocument::SetTextStyle(std::size_t index, const SAnnotation& style) {
  if (index >= annotations.size() || annotations[index].kind != 8) return;
  historyLost = false;
  const SAnnotation& a = annotations[index];
  // Both values are normalised before the comparison, so an align of 3 or more counts as 0 and a
  // size of 0 or less keeps the present one.
  const std::uint8_t align = style.align >= 3 ? 0 : style.align;
  const std::int32_t size = style.size <= 0 ? a.size : style.size;
  if (a.fontName == style.fontName && a.bold == style.bold && a.italic == style.italic &&
      a.underline == style.underline && a.strikeout == style.strikeout && a.align == align &&
      a.background == style.background && a.fillColor == style.fillColor && a.fillOpacity == style.fillOpacity &&
      a.size == size && a.color == style.color && a.opacity == style.opacity)
    return;
  try {
    // The font name is copied before the snapshot, because that allocation can fail.
    std::wstring font = style.fontName;
    PushHistory(kAnnotationsOnly, nullptr);
    SAnnotation& b = annotations[index];
    b.fontName = std::move(font);
    b.bold = style.bold;
    b.italic = style.italic;
    b.underline = style.underline;
    b.strikeout = style.strikeout;
    b.align = align;
    b.background = style.background;
    b.fillColor = style.fillColor;
    b.fillOpacity = style.fillOpacity;
    b.size = size;
    b.color = style.color;
    b.opacity = style.opacity;
  } catch (const std::bad_alloc&) {
    return;
  }
  modified = true;
}

void CEditorDocument::SetTextBox(std::size_t index, POINT position, int boxWidth, int boxHeight, float angle) {
  if (index >= annotations.size()) return;
  const SAnnotation& a = annotations[index];
  if (a.kind != 8 || a.points.empty()) return;
  historyLost = false;
  // Clamped before the comparison: a width of -5 on a box of width 0 is no change and adds no undo
  // step.
  if (boxWidth < 0) boxWidth = 0;
  if (boxHeight < 0) boxHeight = 0;
  if (a.points[0].x == position.x && a.points[0].y == position.y && a.boxWidth == boxWidth &&
      a.boxHeight == boxHeight && a.angle == angle)
    return;
  PushHistory(kAnnotationsOnly, nullptr);
  SAnnotation& b = annotations[index];
  b.points[0] = position;
  b.boxWidth = boxWidth;
  b.boxHeight = boxHeight;
  b.angle = angle;
  modified = true;
}

// Replaces the whole point list of kinds 1 to 6; the count may differ from the old one.
void CEditorDocument::SetShapePoints(std::size_t index, const std::vector<POINT>& points) {
  if (index >= annotations.size()) return;
  const SAnnotation& a = annotations[index];
  if (a.kind < 1 || a.kind > 6 || points.empty()) return;
  historyLost = false;
  if (a.points.size() == points.size()) {
    bool same = true;
    for (std::size_t i = 0; i < points.size() && same; ++i) same = a.points[i].x == points[i].x && a.points[i].y == points[i].y;
    if (same) return;
  }
  // Copied ahead of the snapshot, so a failed allocation leaves both history and shape untouched.
  std::vector<POINT> copy;
  try {
    copy = points;
  } catch (const std::bad_alloc&) {
    editorlog::Log(L"[Editor] 도형 점 교체 실패 — 메모리 부족 (점=%d)", static_cast<int>(points.size()));
    return;
  }
  PushHistory(kAnnotationsOnly, nullptr);
  annotations[index].points = std::move(copy);
  modified = true;
}

// Mask bits: 1 colour, 2 width, 4 opacity, 8 fill colour, 16 fill opacity. Bits that the kind does
// not support are ignored: mask 31 on kind 3 becomes 31 & 7 = 7. Returns true only when a value
// really changed.
bool CEditorDocument::ApplyStyle(std::size_t index, const SAnnotation& style, unsigned mask, int id) {
  if (index >= annotations.size()) return false;
  const SAnnotation& a = annotations[index];
  unsigned allowed = 0;
  switch (a.kind) {
    case 1:
    case 2:
    case 7: allowed = 1 | 2; break;
    case 3:
    case 4: allowed = 1 | 2 | 4; break;
    case 5:
    case 6: allowed = 1 | 2 | 4 | 8 | 16; break;
    default: allowed = 0; break;
  }
  const unsigned bits = mask & allowed;
  if (bits == 0) return false;
  historyLost = false;
  // A width below the kind's minimum means keep the present one. Kind 7 accepts 0, the others need
  // at least 1.
  const bool widthKept = a.kind == 7 ? style.width < 0 : style.width < 1;
  bool changes = false;
  if ((bits & 1) && a.color != style.color) changes = true;
  if ((bits & 2) && !widthKept && a.width != style.width) changes = true;
  if ((bits & 4) && a.opacity != style.opacity) changes = true;
  if ((bits & 8) && a.fillColor != style.fillColor) changes = true;
  if ((bits & 16) && a.fillOpacity != style.fillOpacity) changes = true;
  if (!changes) return false;
  // Reached only with a real change, so an ineffective call neither adds an undo step nor disturbs
  // an open chain.
  ChainSnapshot(id, index);
  SAnnotation& b = annotations[index];
  if (bits & 1) b.color = style.color;
  if ((bits & 2) && !widthKept) b.width = style.width;
  if (bits & 4) b.opacity = style.opacity;
  if (bits & 8) b.fillColor = style.fillColor;
  if (bits & 16) b.fillOpacity = style.fillOpacity;
  modified = true;
  return true;
}
