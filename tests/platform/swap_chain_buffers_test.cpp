// A swap chain's new or resized buffers read transparent (all zero) wherever they are mapped,
// may be written to their last byte, and those of a window's size start on a huge-page
// boundary, so that their first drawing takes whole huge pages.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/gfx/device.h"
#include "platform/gfx/swap_chain_state.h"
#include "tests/support/qt_app.h"

using namespace plat::gfx;

namespace {

bool AllZero(const QImage& img) {
  for (int y = 0; y < img.height(); ++y) {
    const uchar* row = img.constScanLine(y);
    const size_t bytes = static_cast<size_t>(img.width()) * (img.depth() / 8);
    for (size_t i = 0; i < bytes; ++i)
      if (row[i] != 0) return false;
  }
  return true;
}

// Writes every byte of both buffers: a buffer mapped short of its last row would fault here.
void Scribble(SwapChain& chain) {
  for (QImage& img : chain.State()->buffers)
    if (!img.isNull()) std::memset(img.bits(), 0x5A, static_cast<size_t>(img.sizeInBytes()));
}

}  // namespace

TEST(SwapChainBuffers, NewAndResizedBuffersAreTransparentAndWholeAndLargeOnesStartOnAHugePage) {
  testenv::EnsureQtApp();
  std::shared_ptr<Device> device;
  ASSERT_EQ(Device::Create(DriverType::Warp, device), S_OK);
  struct Case {
    const char* what;
    uint32_t w, h;
    PixelFormat format;
    bool hugeAligned;
  };
  const Case cases[] = {
      {"small, from the heap", 100, 60, PixelFormat::Bgra8Premultiplied, false},
      {"mapped, under a huge page", 400, 300, PixelFormat::Bgra8Premultiplied, false},
      {"exactly one huge page", 1024, 512, PixelFormat::Bgra8Premultiplied, true},
      {"a window, a huge page and a part", 1000, 700, PixelFormat::Bgra8Premultiplied, true},
      {"half float, an odd size", 777, 555, PixelFormat::RgbaHalfPremultiplied, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::shared_ptr<SwapChain> chain;
    ASSERT_EQ(device->CreateSwapChainForComposition(c.w, c.h, c.format, 2, chain), S_OK);
    for (const QImage& img : chain->State()->buffers) {
      ASSERT_FALSE(img.isNull());
      EXPECT_EQ(img.width(), static_cast<int>(c.w));
      EXPECT_EQ(img.height(), static_cast<int>(c.h));
      EXPECT_TRUE(AllZero(img));
      const auto address = reinterpret_cast<std::uintptr_t>(img.constBits());
      if (c.hugeAligned) {
        EXPECT_EQ(address % (2u << 20), 0u);
      }
    }
    Scribble(*chain);
    // Resized to another size and back: fresh zero pages again, never the scribbled ones.
    ASSERT_EQ(chain->ResizeBuffers(c.w + 3, c.h + 1), S_OK);
    for (const QImage& img : chain->State()->buffers) EXPECT_TRUE(AllZero(img));
    Scribble(*chain);
    ASSERT_EQ(chain->ResizeBuffers(c.w, c.h), S_OK);
    for (const QImage& img : chain->State()->buffers) EXPECT_TRUE(AllZero(img));
    Scribble(*chain);
  }
}
