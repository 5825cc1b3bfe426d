#include "platform/gfx/veil_rows.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/gfx/span_blend.h"
#include "platform/sys/band_pool.h"

namespace plat::gfx {

namespace {

// Columns [left, right) of one row.
struct Piece {
  int left, right;
};

// The parts of one row that each draw leaves showing, worked out from the last draw back: a
// draw that writes every pixel of its columns (a fill, or a picture whose pixels there are all
// opaque) hides what the draws before it wrote there, so those are not written at all.
class RowPlan {
 public:
  explicit RowPlan(size_t draws) : first_(draws + 1), covers_(draws) {}

  void Make(const RowDraw* draws, size_t count, int y) {
    covered_.clear();
    pieces_.clear();
    // Pieces of draw i are pieces_[first_[i + 1] .. first_[i]), filled from the last draw back.
    first_[count] = 0;
    for (size_t k = count; k-- > 0;) {
      const RowDraw& d = draws[k];
      if (y >= d.rect.top() && y <= d.rect.bottom()) {
        const int left = d.rect.left(), right = d.rect.right() + 1;
        int at = left;
        for (const Piece& c : covered_) {
          if (c.right <= at) continue;
          if (c.left >= right) break;
          if (c.left > at) pieces_.push_back({at, c.left});
          at = std::max(at, c.right);
        }
        if (at < right) pieces_.push_back({at, right});
        covers_[k] = !d.from || d.opaque || (!d.spans && AllOpaque(Source(d, y, left), right - left));
        if (covers_[k]) Cover(left, right);
      }
      first_[k] = pieces_.size();
    }
  }

  // Draws the pieces in order onto `row`.
  void Draw(const RowDraw* draws, size_t count, int y, uint32_t* row) const {
    for (size_t k = 0; k < count; ++k) {
      // A draw that leaves nothing showing on this row (or does not reach it) has no span here.
      if (first_[k + 1] == first_[k]) continue;
      const RowDraw& d = draws[k];
      // A sparse picture's row is blended within its span alone.
      int shownLeft = INT_MIN, shownRight = INT_MAX;
      if (d.spans) {
        const RowSpan& span = d.spans[y - d.oy];
        shownLeft = static_cast<int>(span.left) + d.ox;
        shownRight = static_cast<int>(span.right) + d.ox;
      }
      for (size_t p = first_[k + 1]; p < first_[k]; ++p) {
        const Piece& piece = pieces_[p];
        const int left = std::max(piece.left, shownLeft), right = std::min(piece.right, shownRight);
        if (left >= right) continue;
        uint32_t* const out = row + left;
        const int n = right - left;
        if (!d.from) FillRow(out, n, d.fill);
        else if (covers_[k])
          std::memcpy(out, Source(d, y, left), static_cast<size_t>(n) * 4);
        else
          BlendPremultipliedRow(out, Source(d, y, left), n);
      }
    }
  }

 private:
  static const uint32_t* Source(const RowDraw& d, int y, int x) {
    return reinterpret_cast<const uint32_t*>(d.from + static_cast<qsizetype>(y - d.oy) * d.fromStride) + (x - d.ox);
  }
  // Adds [left, right) to the sorted, separate covered pieces.
  void Cover(int left, int right) {
    std::vector<Piece>& merged = scratch_;
    merged.clear();
    bool placed = false;
    for (const Piece& c : covered_) {
      if (c.right < left || placed) {
        merged.push_back(c);
      } else if (c.left > right) {
        merged.push_back({left, right});
        merged.push_back(c);
        placed = true;
      } else {
        left = std::min(left, c.left), right = std::max(right, c.right);
      }
    }
    if (!placed) merged.push_back({left, right});
    covered_.swap(merged);
  }

  std::vector<Piece> covered_, pieces_, scratch_;
  std::vector<size_t> first_;
  std::vector<bool> covers_;
};

// A sparse picture's rows are a few cache lines each, a whole row of its buffer apart, which
// the processor's own prefetch does not foresee while the target's rows stream by: the span
// of its row this many target rows ahead is asked for.
constexpr int kSparseAheadRows = 8;

void PrefetchSparseRow(const RowDraw& d, int y) {
  if (!d.spans || y < d.rect.top() || y > d.rect.bottom()) return;
  const RowSpan& span = d.spans[y - d.oy];
  const int left = std::max(static_cast<int>(span.left) + d.ox, d.rect.left());
  const int right = std::min(static_cast<int>(span.right) + d.ox, d.rect.right() + 1);
  if (left < right)
    PrefetchPixels<0>(d.from + static_cast<qsizetype>(y - d.oy) * d.fromStride + (left - d.ox) * 4, right - left);
}

// Rows per band: one band for each of the pool's threads and the caller, each of at least a
// few dozen rows. The frame waits for its slowest thread, so bands of 64 rows would have two
// of them take a second band for a 1080-row frame on fifteen.
int BandRows(int height) {
  constexpr int kFewestRows = 32;
  const int workers = static_cast<int>(plat::BandPoolThreads()) + 1;
  const int bands = std::max(1, std::min(workers, height / kFewestRows));
  return std::max(1, (height + bands - 1) / bands);
}

}  // namespace

void DrawVeiledRows(QImage& target, const RowDraw* draws, size_t drawCount, const VeilBlock* blocks,
                    size_t blockCount) {
  // The buffer the target's painter draws into, as it is: a detach here would part the two.
  uchar* const base = const_cast<uchar*>(target.constBits());
  const qsizetype stride = target.bytesPerLine();
  const int height = target.height();
  const int bandRows = BandRows(height);
  const int bands = (height + bandRows - 1) / bandRows;
  plat::RunBands(static_cast<size_t>(bands), [&](size_t b) {
    const int top = static_cast<int>(b) * bandRows, bottom = std::min(height, top + bandRows) - 1;
    RowPlan plan(drawCount);
    for (int y = top; y <= bottom; ++y) {
      auto* const row = reinterpret_cast<uint32_t*>(base + y * stride);
      for (size_t i = 0; i < drawCount; ++i) PrefetchSparseRow(draws[i], y + kSparseAheadRows);
      plan.Make(draws, drawCount, y);
      plan.Draw(draws, drawCount, y, row);
      for (size_t i = 0; i < blockCount; ++i) {
        const VeilBlock& k = blocks[i];
        if (y >= k.rect.top() && y <= k.rect.bottom()) BlendSolidRow(row + k.rect.left(), k.rect.width(), k.src);
      }
    }
  });
}

}  // namespace plat::gfx
