// A swap chain's new or resized buffers read transparent (all zero) wherever they are mapped,
// may be written to their last byte, and those of a window's size start on a huge-page
// boundary, so that their first drawing takes whole huge pages. A back buffer asked to be
// faulted in comes into memory whole without losing what is drawn into it.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QImage>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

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

namespace {

// Whether every page of `bytes` at `data` (page-aligned) is in memory.
bool AllResident(const void* data, size_t bytes) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> in((bytes + page - 1) / page);
  if (mincore(const_cast<void*>(data), bytes, in.data()) != 0) return false;
  for (unsigned char b : in)
    if (!(b & 1)) return false;
  return true;
}

// Waits (a minute at most) until the prefault threads have every page of the range in.
bool BecomesResident(const void* data, size_t bytes) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!AllResident(data, bytes) && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  return AllResident(data, bytes);
}

// A software device's two-buffer chain of a 1000 x 700 window (null, the test failed, when
// either cannot be made).
std::shared_ptr<SwapChain> WindowChain(std::shared_ptr<Device>& device) {
  testenv::EnsureQtApp();
  std::shared_ptr<SwapChain> chain;
  EXPECT_EQ(Device::Create(DriverType::Warp, device), S_OK);
  if (device) {
    EXPECT_EQ(device->CreateSwapChainForComposition(1000, 700, PixelFormat::Bgra8Premultiplied, 2, chain), S_OK);
  }
  return chain;
}

}  // namespace

TEST(SwapChainBuffers, PrefaultedFreshBuffersComeInWholeKeepingWhatIsDrawnAndMayGoAtOnce) {
  std::shared_ptr<Device> device;
  const std::shared_ptr<SwapChain> chain = WindowChain(device);
  ASSERT_TRUE(chain);
  QImage& back = chain->State()->buffers[chain->State()->back];
  const size_t bytes = static_cast<size_t>(back.sizeInBytes());
  const size_t hugePage = 2u << 20;
  // Where a buffer's last huge page starts, and what of the buffer lies in it.
  const size_t lastPage = (bytes - 1) / hugePage * hugePage, lastBytes = bytes - lastPage;
  // Nothing drawn yet: the last huge page of the buffer is not in memory.
  ASSERT_FALSE(AllResident(back.constBits() + lastPage, lastBytes));
  // The buffer drawn after the first present is fresh too.
  const QImage& second = chain->State()->buffers[1 - chain->State()->back];
  ASSERT_FALSE(AllResident(second.constBits() + lastPage, lastBytes));
  std::memset(back.scanLine(0), 0x7F, static_cast<size_t>(back.bytesPerLine()));
  chain->PrefaultFreshBuffers();
  std::memset(back.scanLine(1), 0x3C, static_cast<size_t>(back.bytesPerLine()));
  EXPECT_TRUE(BecomesResident(back.constBits(), bytes));
  EXPECT_TRUE(BecomesResident(second.constBits(), bytes));
  EXPECT_TRUE(AllZero(second));
  // Whatever was drawn before or meanwhile stays; the rest is still transparent.
  for (int x = 0; x < back.width(); ++x) {
    ASSERT_EQ(reinterpret_cast<const uint32_t*>(back.constScanLine(0))[x], 0x7F7F7F7Fu);
    ASSERT_EQ(reinterpret_cast<const uint32_t*>(back.constScanLine(1))[x], 0x3C3C3C3Cu);
  }
  QImage rest = back.copy(0, 2, back.width(), back.height() - 2);
  EXPECT_TRUE(AllZero(rest));
  // Chains resized and dropped while their buffers wait for the prefault, and a heap buffer
  // (nothing to fault in): all go cleanly.
  for (int i = 0; i < 40; ++i) {
    std::shared_ptr<SwapChain> brief;
    ASSERT_EQ(device->CreateSwapChainForComposition(900 + i, 700, PixelFormat::Bgra8Premultiplied, 2, brief), S_OK);
    brief->PrefaultFreshBuffers();
    ASSERT_EQ(brief->ResizeBuffers(1100, 800 + i), S_OK);
    brief->PrefaultFreshBuffers();
  }
  std::shared_ptr<SwapChain> small;
  ASSERT_EQ(device->CreateSwapChainForComposition(64, 48, PixelFormat::Bgra8Premultiplied, 2, small), S_OK);
  small->PrefaultFreshBuffers();
  EXPECT_TRUE(AllZero(small->State()->buffers[small->State()->back]));
}

// A present hands only its own buffer to the window: the other one, never presented, is still
// offered for faulting in (the frame a window draws after its first present goes there), and
// once both have been presented neither is.
TEST(SwapChainBuffers, AfterTheFirstPresentTheOtherBufferIsStillOfferedForFaultingIn) {
  std::shared_ptr<Device> device;
  const std::shared_ptr<SwapChain> chain = WindowChain(device);
  ASSERT_TRUE(chain);
  SwapChainState& st = *chain->State();
  const int first = st.back;
  std::memset(st.buffers[first].bits(), 0x11, static_cast<size_t>(st.buffers[first].sizeInBytes()));
  ASSERT_EQ(chain->Present(1), S_OK);
  EXPECT_EQ(st.mapped[first], nullptr);
  ASSERT_NE(st.mapped[1 - first], nullptr);
  const QImage& next = st.buffers[st.back];
  ASSERT_EQ(st.back, 1 - first);
  const size_t bytes = static_cast<size_t>(next.sizeInBytes());
  ASSERT_FALSE(AllResident(next.constBits(), bytes));
  chain->PrefaultFreshBuffers();
  EXPECT_TRUE(BecomesResident(next.constBits(), bytes));
  EXPECT_TRUE(AllZero(next));
  ASSERT_EQ(chain->Present(1), S_OK);
  EXPECT_EQ(st.mapped[0], nullptr);
  EXPECT_EQ(st.mapped[1], nullptr);
  // Nothing is offered now; the frames go on alternating as before.
  chain->PrefaultFreshBuffers();
  EXPECT_EQ(st.back, first);
}
