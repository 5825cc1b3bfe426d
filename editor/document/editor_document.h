#pragma once
// The state behind one editor window: a 32-bit BGRA raster, the annotations drawn over it
// (editable until they are burnt into the raster), the undo and redo history bounded by
// memory, the display name and the badge counters. UI thread only; no lock.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/document/bgra_image.h"
#include "platform/win/types.h"
#include "platform/window/gdi.h"

namespace annot {
class MeasureContext;
}

// One annotation; kind uses the tool numbering (1 Pen, 2 Highlighter, 3 Line, 4 Arrow, 5 Rect,
// 6 Ellipse, 7 Number, 8 Text, 10 Emoji).
struct SAnnotation {
  std::int32_t kind = 1;
  COLORREF color = 0x2433EB;
  std::int32_t width = 4;
  std::vector<POINT> points;
  std::wstring text;
  std::int32_t size = 16;
  std::int32_t number = 0;
  std::uint8_t opacity = 255;
  COLORREF fillColor = 0xFFFFFF;
  std::uint8_t fillOpacity = 0;
  float angle = 0;
  std::wstring fontName;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeout = false;
  std::uint8_t align = 0;
  bool background = false;
  std::int32_t boxWidth = 0;
  std::int32_t boxHeight = 0;

  // Whether the point lies on the annotation: a tolerance ≥ 0 widens its reach by that much;
  // a negative one is the pointer's wide test (reach width + 6, margin 6), which also finds
  // invisible outlines. measure may be null.
  bool HitTest(float x, float y, annot::MeasureContext* measure, float tolerance) const;
  // Shows no stroke and no fill, so that only the pointer's wide test finds it.
  bool DrawsNothing() const;
  // The font of a Text at pixelHeight pixels ("Segoe UI" without a name); the caller owns it.
  HFONT CreateFont(int pixelHeight) const;
};

// A rectangle of the raster (right and bottom exclusive), its rows packed.
struct RegionSnapshot {
  RECT rect{};
  std::vector<std::uint8_t> pixels;
};

// One undo or redo step: the annotation list and the counters, and at most one of a
// whole-raster snapshot and a region snapshot.
struct HistoryEntry {
  std::vector<SAnnotation> annotations;
  std::unique_ptr<SBgraImage> raster;
  std::unique_ptr<RegionSnapshot> region;
  std::int32_t nextNumber = 1;
  std::int32_t numberFloor = 1;

  bool HasPixels() const { return raster || region; }
  std::uint64_t PixelBytes() const;
};

// The history's two limits for one snapshot: the budget of the past snapshots and the limit
// of a single one (0: none).
struct HistoryLimits {
  std::uint64_t budget = 0;
  std::uint64_t single = 0;
};
// From the environment budget when set, else from the available physical memory (0: unknown).
HistoryLimits ComputeHistoryLimits(std::optional<std::uint64_t> envBudget, std::uint64_t availablePhysical);
// PELLAVO_EDITOR_HISTORY_BUDGET_MB's rule over a given text (null: unset).
std::optional<std::uint64_t> ParseHistoryBudget(const char* text);

class CEditorDocument {
 public:
  // Snapshot kinds of PushHistory.
  static constexpr int kAnnotationsOnly = 0;
  static constexpr int kWholeRaster = 1;
  static constexpr int kRegion = 2;

  // --- Loading ---
  bool LoadFromPixels(const SBgraImage& image, const std::wstring& name);
  // The same with the image's pixels moved in.
  bool LoadFromPixels(SBgraImage&& image, const std::wstring& name);

  // --- Annotations ---
  void AddAnnotation(const SAnnotation& a);
  void RemoveAnnotation(std::size_t index, bool chain);
  int ClearAnnotations();
  void MoveAnnotation(std::size_t index, int dx, int dy, int dragId);
  void SetEmojiGeometry(std::size_t index, POINT position, int size, float angle);
  void SetTextStyle(std::size_t index, const SAnnotation& style);
  void SetTextBox(std::size_t index, POINT position, int boxWidth, int boxHeight, float angle);
  void SetShapePoints(std::size_t index, const std::vector<POINT>& points);
  bool ApplyStyle(std::size_t index, const SAnnotation& style, unsigned mask, int mergeId);

  // --- Region filters: the rectangle (corners in any order) clamped to the raster ---
  // Square cells from its top-left corner, cut at its edges (cell 2..1024).
  bool Mosaic(const RECT& rect, int cell);
  // Three box passes of radius 1..256 over the rectangle grown by 3 · radius, premultiplied;
  // only the rectangle is written.
  bool Blur(const RECT& rect, int radius);

  // --- Raster operations: on the composed raster, one undo step each ---
  // out := a copy of the raster with the list burnt in; empty and false on failure.
  bool Compose(const std::vector<SAnnotation>& list, SBgraImage& out) const;
  // The raster with the current annotations burnt in (a plain copy without); null on
  // failure. The document does not change.
  std::shared_ptr<SBgraImage> ToSharedImage() const;
  // The rectangle (corners in any order) clamped to at least 1 × 1 inside the raster.
  bool Crop(const RECT& r);
  // A quarter turn clockwise.
  bool Rotate90();
  bool FlipHorizontal();
  bool FlipVertical();
  // Sides 1..16383; the high-quality cubic scaler, area averaging when it fails.
  bool Resize(unsigned width, unsigned height);

  // The topmost annotation the point hits (tolerance at least 0), -1 when none.
  int HitTestAnnotation(float x, float y, float tolerance) const;
  // The topmost annotation under the point when it draws nothing, else -1.
  int HitTestInvisible(POINT p) const;
  // Removes every annotation under the point, topmost first, in one undo chain; true when
  // anything went.
  bool EraseAt(float x, float y, float tolerance);
  // The visible part of the raster drawn at origin and zoom within clip: whole source pixels
  // and their exact place on the client.
  bool MapVisibleRect(POINT origin, float zoom, const RECT& clip, RECT& srcPx, RECT& dstClient) const;

  // --- History ---
  bool PushHistory(int kind, const RECT* region);
  void ReplaceRaster(SBgraImage&& image);
  void ApplySnapshot(HistoryEntry& entry, std::deque<HistoryEntry>& opposite);
  // One undo (redo) step: false when the list is empty.
  bool Undo();
  bool Redo();
  static std::optional<std::uint64_t> EnvHistoryBudget();
  void EnforceHistoryBudget(std::uint64_t budget);
  std::uint64_t PastSnapshotBytes() const;

  SBgraImage raster;
  std::int32_t revision = 0;
  std::vector<SAnnotation> annotations;
  std::deque<HistoryEntry> undo;
  std::deque<HistoryEntry> redo;
  std::wstring name;
  bool openedFromFile = false;
  bool modified = false;
  std::int32_t nextNumber = 1;
  std::int32_t numberFloor = 1;
  bool historyLost = false;
  bool mergeOpen = false;
  std::int32_t mergeId = 0;
  std::size_t mergeIndex = 0;

 private:
  bool Load(SBgraImage& image, const std::wstring& name, bool move);
  // The snapshot of an edit that may join the open chain of id at index.
  void ChainSnapshot(int id, std::size_t index);
  // nextNumber after a removal.
  void RecountNumbers();
  // Empties both lists and marks the history lost.
  void DropHistory();
};
