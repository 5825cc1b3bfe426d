// The document's undo and redo history within its memory budget.
#include <sys/types.h>

#include <cstring>
#include <new>

#include "editor/base/editor_log.h"
#include "editor/base/hooks.h"
#include "editor/base/wide_format.h"
#include "editor/document/editor_document.h"
#include "platform/sys/memory.h"

namespace {

// The count limits below work together with the byte budget and apply to the undo list alone.
// Every entry counts towards 64, but only those holding a whole raster count towards 8.
constexpr std::uint64_t kMiB = 1ull << 20;
constexpr std::size_t kMaxEntries = 64;
constexpr std::size_t kMaxRasterEntries = 8;

double Mb(std::uint64_t bytes) { return static_cast<double>(bytes) / static_cast<double>(kMiB); }

// The rectangle must not be empty or inverted, since a negative side would become a huge unsigned
// number; PushHistory checks this first. A 100 × 50 region gives 4 · 100 · 50 = 20000 bytes.
std::uint64_t RegionBytes(const RECT& r) {
  return 4ull * static_cast<std::uint64_t>(r.right - r.left) * static_cast<std::uint64_t>(r.bottom - r.top);
}

}  // namespace

// Annotation lists are not counted, so an entry without pixels weighs 0 against the budget.
std::uint64_t HistoryEntry::PixelBytes() const {
  if (raster) return raster->pixels.size();
  if (region) return region->pixels.size();
  return 0;
}

// Digits are read after leading white space and the rest is ignored, so "512abc" gives 512 MiB. A
// sign, a zero or no digit at all gives no budget, and the limits then come from the available
// memory.
std::optional<std::uint64_t> ParseHistoryBudget(const char* text) {
  if (!text) return std::nullopt;
  const std::size_t len = std::strlen(text);
  if (len < 1 || len > 31) return std::nullopt;
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
  std::uint64_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + static_cast<std::uint64_t>(*p - '0');
    if (v > 16384) v = 16385;  // clamped below; keeps the number from overflowing
  }
  if (v == 0) return std::nullopt;
  if (v > 16384) v = 16384;
  return v * kMiB;
}

// An environment value serves as both limits. Otherwise the budget is an eighth of the available
// memory, held between 256 MiB and 2 GiB, and one snapshot may take half of that memory. With 8
// GiB available this gives 1 GiB and 4 GiB; with 1 GiB the eighth is 128 MiB, raised to 256 MiB,
// and the single limit is 512 MiB.
HistoryLimits ComputeHistoryLimits(std::optional<std::uint64_t> env, std::uint64_t available) {
  HistoryLimits l;
  if (env) {
    l.budget = *env;
    l.single = *env;
    return l;
  }
  if (available == 0) {
    l.budget = 0x80000000ull;
    l.single = 0;
    return l;
  }
  std::uint64_t b = available / 8;
  if (b < 0x10000000ull) b = 0x10000000ull;
  if (b > 0x80000000ull) b = 0x80000000ull;
  l.budget = b;
  l.single = available / 2;
  return l;
}

std::optional<std::uint64_t> CEditorDocument::EnvHistoryBudget() {
  return ParseHistoryBudget(editorhooks::HookText(editorhooks::Hook::EditorHistoryBudgetMb));
}

void CEditorDocument::DropHistory() {
  undo.clear();
  redo.clear();
  historyLost = true;
}

// Must run before the edit, because it records the state to return to. After a successful
// kWholeRaster push the raster has no pixels left, so the caller must install new ones before
// anything reads it. False means that no step was stored and the whole history is gone; the raster
// then still has its pixels.
bool CEditorDocument::PushHistory(int kind, const RECT* region) {
  mergeOpen = false;
  std::uint64_t size = 0;
  if (kind == kWholeRaster) {
    size = raster.pixels.size();
  } else if (kind == kRegion) {
    // A missing or empty region still gets an undo step, for the annotations and counters alone.
    if (!region || region->right <= region->left || region->bottom <= region->top) {
      kind = kAnnotationsOnly;
    } else {
      size = RegionBytes(*region);
    }
  } else {
    kind = kAnnotationsOnly;
  }
  std::uint64_t available = 0;
  if (!plat::QueryAvailablePhysicalMemory(available)) available = 0;
  const HistoryLimits limits = ComputeHistoryLimits(EnvHistoryBudget(), available);
  // Only pixel snapshots can be refused. With a 64 MiB budget from the environment, a packed 5000
  // × 4000 raster (80000000 bytes, about 76.3 MiB) is too large. The older steps go too, as they
  // would otherwise be applied to a raster changed by an edit that has no step.
  if (kind != kAnnotationsOnly && limits.single != 0 && size > limits.single) {
    const std::wstring why = editorfmt::Format(96, L"생략 — %.1f MB 가 단일 상한 %.1f MB 초과", Mb(size), Mb(limits.single));
    editorlog::Log(L"[Editor] 이력 스냅샷 %s (%dx%d) — 이력 전부 폐기 (되돌릴 수 없음)", why.c_str(), raster.width,
                   raster.height);
    DropHistory();
    return false;
  }
  try {
    HistoryEntry entry;
    entry.annotations = annotations;
    entry.nextNumber = nextNumber;
    entry.numberFloor = numberFloor;
    if (kind == kRegion) {
      auto snap = std::make_unique<RegionSnapshot>();
      RECT r = *region;
      if (r.left < 0) r.left = 0;
      if (r.top < 0) r.top = 0;
      if (r.right > raster.width) r.right = raster.width;
      if (r.bottom > raster.height) r.bottom = raster.height;
      snap->rect = r;
      if (r.right > r.left && r.bottom > r.top) {
        const std::size_t rowBytes = 4u * static_cast<std::size_t>(r.right - r.left);
        snap->pixels.resize(rowBytes * static_cast<std::size_t>(r.bottom - r.top));
        // Rows are copied one by one because the raster advances by its stride while the snapshot
        // is packed. For a region from (10,20) to (30,25) a row is 80 bytes, and raster row 22
        // lands at offset 160.
        for (LONG y = r.top; y < r.bottom; ++y) {
          std::memcpy(snap->pixels.data() + rowBytes * static_cast<std::size_t>(y - r.top),
                      raster.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(raster.stride) +
                          4u * static_cast<std::size_t>(r.left),
                      rowBytes);
        }
      }
      entry.region = std::move(snap);
    }
    // Everything that can run out of memory, the holder and the list slot, is obtained before the
    // pixels move. A failure therefore leaves the raster intact.
    std::unique_ptr<SBgraImage> whole;
    if (kind == kWholeRaster) whole = std::make_unique<SBgraImage>();
    undo.emplace_back();
    if (whole) {
      // The raster's pixels move into the history; the caller installs the next ones.
      whole->width = raster.width;
      whole->height = raster.height;
      whole->stride = raster.stride;
      whole->hasAlpha = raster.hasAlpha;
      whole->pixels = std::move(raster.pixels);
      entry.raster = std::move(whole);
    }
    undo.back() = std::move(entry);
  } catch (const std::bad_alloc&) {
    editorlog::Log(L"[Editor] 이력 스냅샷 %s (%dx%d) — 이력 전부 폐기 (되돌릴 수 없음)", L"메모리 부족", raster.width,
                   raster.height);
    DropHistory();
    return false;
  }
  // A new edit makes the undone steps unreachable. The budget is enforced only now, so that the
  // new entry is counted as the newest.
  redo.clear();
  EnforceHistoryBudget(limits.budget);
  return true;
}

// The newest undo entry with pixels is left out, so one large snapshot cannot exceed the budget by
// itself. With 30, 40 and 50 MB in undo and nothing in redo the result is 70 MB. Redo snapshots
// count in full.
std::uint64_t CEditorDocument::PastSnapshotBytes() const {
  std::uint64_t total = 0;
  for (const HistoryEntry& e : undo) total += e.PixelBytes();
  for (const HistoryEntry& e : redo) total += e.PixelBytes();
  for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
    if (it->HasPixels()) {
      const std::uint64_t newest = it->PixelBytes();
      return total > newest ? total - newest : 0;
    }
  }
  return total;
}

// Drops entries from the old end until the count limits and the budget hold. With a budget of 100
// MB and three 60 MB snapshots the past is 120 MB; one drop brings it to 60 MB and the loop ends.
void CEditorDocument::EnforceHistoryBudget(std::uint64_t budget) {
  int dropped = 0;
  while (!undo.empty()) {
    std::size_t rasters = 0, withPixels = 0;
    for (const HistoryEntry& e : undo) {
      rasters += e.raster ? 1 : 0;
      withPixels += e.HasPixels() ? 1 : 0;
    }
    if (undo.size() <= kMaxEntries && rasters <= kMaxRasterEntries) {
      // With fewer than two pixel entries in undo there is no older snapshot to give up, so the
      // budget no longer forces a drop.
      if (withPixels < 2 || PastSnapshotBytes() <= budget) break;
    }
    // The oldest entry goes even if it holds no pixels, since the steps kept must form an unbroken
    // run back from the present.
    undo.pop_front();
    ++dropped;
  }
  if (dropped == 0) return;
  int left = 0, pixels = 0;
  for (const HistoryEntry& e : undo) {
    ++left;
    pixels += e.HasPixels() ? 1 : 0;
  }
  editorlog::Log(L"[Editor] 이력 상한 — 오래된 %d개 폐기 (남은 항목 %d, 래스터 %d, 과거 래스터 %.1f MB / 예산 %.0f MB)", dropped,
                 left, pixels, Mb(PastSnapshotBytes()), Mb(budget));
}

// The image must not be the document's own raster, whose pixels PushHistory moves away. The
// replacement goes ahead even when the push fails; it just cannot be undone then.
void CEditorDocument::ReplaceRaster(SBgraImage&& image) {
  const bool hadAnnotations = !annotations.empty();
  PushHistory(kWholeRaster, nullptr);
  raster.width = image.width;
  raster.height = image.height;
  raster.stride = image.stride;
  raster.hasAlpha = image.hasAlpha;
  raster.pixels = std::move(image.pixels);
  // The list is cleared only after PushHistory has copied it, so an undo brings the annotations
  // back together with the old raster.
  if (hadAnnotations) {
    annotations.clear();
    numberFloor = nextNumber;
  }
  ++revision;
  modified = true;
}

// Exchanges the present state with the entry and pushes what was replaced onto the opposite list.
// The entry is left emptied, and the caller removes it.
void CEditorDocument::ApplySnapshot(HistoryEntry& entry, std::deque<HistoryEntry>& opposite) {
  HistoryEntry reverse;
  reverse.annotations = std::move(annotations);
  annotations.clear();
  reverse.nextNumber = nextNumber;
  reverse.numberFloor = numberFloor;
  if (entry.raster) {
    try {
      auto current = std::make_unique<SBgraImage>();
      current->width = raster.width;
      current->height = raster.height;
      current->stride = raster.stride;
      current->hasAlpha = raster.hasAlpha;
      current->pixels = std::move(raster.pixels);
      reverse.raster = std::move(current);
    } catch (const std::bad_alloc&) {
      // The current pixels stay out of the reverse step; the snapshot is installed all the same.
    }
    raster.width = entry.raster->width;
    raster.height = entry.raster->height;
    raster.stride = entry.raster->stride;
    raster.hasAlpha = entry.raster->hasAlpha;
    raster.pixels = std::move(entry.raster->pixels);
    entry.raster.reset();
    ++revision;
  } else if (entry.region) {
    RegionSnapshot& snap = *entry.region;
    const RECT r = snap.rect;
    const LONG w = r.right - r.left, h = r.bottom - r.top;
    // A region fits only a raster that still contains it. On a mismatch the pixels stay untouched,
    // but the annotations and counters are restored all the same.
    const bool fits = w > 0 && h > 0 && r.left >= 0 && r.top >= 0 && r.right <= raster.width && r.bottom <= raster.height &&
                      raster.Valid() && snap.pixels.size() == 4ull * static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
    if (fits) {
      const std::size_t rowBytes = 4u * static_cast<std::size_t>(w);
      // The two pixel blocks are swapped in place through a small stack buffer, so this needs no
      // allocation that could fail. A region 1500 pixels wide has rows of 6000 bytes, swapped as
      // 4096 and then 1904. Afterwards the snapshot holds the replaced pixels and can serve as the
      // reverse step.
      std::uint8_t buffer[4096];
      for (LONG y = 0; y < h; ++y) {
        std::uint8_t* row = raster.pixels.data() + static_cast<std::size_t>(r.top + y) * static_cast<std::size_t>(raster.stride) +
                            4u * static_cast<std::size_t>(r.left);
        std::uint8_t* saved = snap.pixels.data() + rowBytes * static_cast<std::size_t>(y);
        for (std::size_t off = 0; off < rowBytes; off += sizeof buffer) {
          const std::size_t n = std::min(sizeof buffer, rowBytes - off);
          std::memcpy(buffer, row + off, n);
          std::memcpy(row + off, saved + off, n);
          std::memcpy(saved + off, buffer, n);
        }
      }
      ++revision;
    } else {
      editorlog::Log(L"[Editor] 조각 스냅샷 불일치 — (%ld,%ld %dx%d) vs 래스터 %dx%d, 래스터는 그대로", static_cast<long>(r.left),
                     static_cast<long>(r.top), static_cast<int>(w), static_cast<int>(h), raster.width, raster.height);
    }
    reverse.region = std::move(entry.region);
  }
  annotations = std::move(entry.annotations);
  entry.annotations.clear();
  nextNumber = entry.nextNumber;
  numberFloor = entry.numberFloor;
  // The document is already restored here, so a failure costs only the step in the opposite
  // direction.
  try {
    opposite.push_back(std::move(reverse));
  } catch (const std::bad_alloc&) {
    editorlog::Log(L"[Editor] 되돌리기 짝 저장 실패 — 메모리 부족 (반대 방향은 불가)");
  }
  modified = true;
}

// The entry is popped only after ApplySnapshot, which works on it by reference. An empty list
// leaves historyLost as it is.
bool CEditorDocument::Undo() {
  if (undo.empty()) return false;
  historyLost = false;
  ApplySnapshot(undo.back(), redo);
  undo.pop_back();
  return true;
}

bool CEditorDocument::Redo() {
  if (redo.empty()) return false;
  historyLost = false;
  ApplySnapshot(redo.back(), undo);
  redo.pop_back();
  return true;
}
