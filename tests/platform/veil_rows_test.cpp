// Held draws laid row by row give the painter's bytes, and a sparse picture's spans are read
// only for the rows the picture covers: its spans here fill one page between two unreadable
// ones, so a look at the span of a row above or below the picture faults.
#include "platform/gfx/veil_rows.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QImage>
#include <QPainter>
#include <cstdint>
#include <cstring>

#include "platform/gfx/span_blend.h"
#include "tests/support/qt_app.h"

using plat::gfx::RowDraw;
using plat::gfx::RowSpan;

namespace {

// Room for `count` spans that ends and begins at a page no process may read.
class GuardedSpans {
 public:
  explicit GuardedSpans(size_t count) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    bytes_ = (count * sizeof(RowSpan) + page - 1) / page * page;
    base_ = mmap(nullptr, bytes_ + 2 * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base_ == MAP_FAILED) return;
    auto* inside = static_cast<char*>(base_) + page;
    if (mprotect(inside, bytes_, PROT_READ | PROT_WRITE) != 0) return;
    // The last span ends where the page after begins.
    spans_ = reinterpret_cast<RowSpan*>(inside + bytes_) - count;
    page_ = page;
  }
  ~GuardedSpans() {
    if (base_ != MAP_FAILED) munmap(base_, bytes_ + 2 * page_);
  }
  RowSpan* spans() const { return spans_; }

 private:
  void* base_ = MAP_FAILED;
  size_t bytes_ = 0, page_ = 0;
  RowSpan* spans_ = nullptr;
};

// Premultiplied pixels of every alpha, none transparent.
QImage Under(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.setPixel(x, y, qPremultiply(qRgba((x * 37 + y) % 256, (y * 29 + x * 3) % 256, (x * y) % 256, 255)));
  return img;
}

// Transparent but for a run of pixels of varying alpha on each row.
QImage Sprite(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(0);
  for (int y = 0; y < h; ++y)
    for (int x = (y * 3) % (w / 2); x < (y * 3) % (w / 2) + w / 3; ++x)
      img.setPixel(x, y, qPremultiply(qRgba(200, (x * 11) % 256, y % 256, (x * 29 + y * 7) % 256)));
  return img;
}

}  // namespace

TEST(VeilRows, ASparsePictureIsLaidAsThePainterBlitsItAndOnlyItsOwnRowsSpansAreRead) {
  testenv::EnsureQtApp();
  // The spans of 512 rows fill one 4 KiB page; the target runs far above and below them.
  constexpr int kSpriteW = 40, kSpriteH = 512, kTargetW = 96, kTargetH = 1400;
  const QImage sprite = Sprite(kSpriteW, kSpriteH);
  GuardedSpans room(kSpriteH);
  ASSERT_NE(room.spans(), nullptr);
  plat::gfx::FindRowSpans(sprite.constBits(), static_cast<uint32_t>(sprite.bytesPerLine()), kSpriteW, kSpriteH,
                          room.spans());

  struct Case {
    int ox, oy;  // where the sprite's pixel (0, 0) lands
  };
  const Case cases[] = {{10, 400}, {-8, -100}, {70, 1300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "sprite at " << c.ox << "," << c.oy);
    const QImage under = Under(kTargetW, kTargetH);
    QImage want = under.copy();
    {
      QPainter p(&want);
      p.drawImage(c.ox, c.oy, sprite);
    }
    QImage got = under.copy();
    RowDraw draws[2];
    draws[0].rect = got.rect();
    draws[0].from = under.constBits();
    draws[0].fromStride = under.bytesPerLine();
    draws[0].opaque = true;
    draws[1].rect = QRect(c.ox, c.oy, kSpriteW, kSpriteH).intersected(got.rect());
    draws[1].from = sprite.constBits();
    draws[1].fromStride = sprite.bytesPerLine();
    draws[1].ox = c.ox;
    draws[1].oy = c.oy;
    draws[1].spans = room.spans();
    plat::gfx::DrawVeiledRows(got, draws, 2, nullptr, 0);
    EXPECT_EQ(std::memcmp(want.constBits(), got.constBits(), static_cast<size_t>(want.sizeInBytes())), 0);
  }
}
