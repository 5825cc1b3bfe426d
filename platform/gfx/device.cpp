#include "platform/gfx/device.h"

#include <QImage>
#include <atomic>
#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>

#include "platform/gfx/composition.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/swap_chain_state.h"
#include "platform/gfx/window_bridge.h"
#include "platform/sys/page_prefault.h"

namespace plat::gfx {

DeviceFaults& Faults() {
  static DeviceFaults faults;
  return faults;
}

namespace {
std::atomic<uint64_t> g_nextDomain{1};

bool TakeCount(int& n) {
  if (n <= 0) return false;
  --n;
  return true;
}

// A transparent buffer: transparent is all zero bits in both formats, so a large buffer is
// mapped as fresh zero pages instead of filled. Those pages are touched only when drawn, so a
// resize of a window that is not drawn (a hidden viewer) or is drawn over at once costs no
// pass over its pixels. A small one comes zeroed from the heap.
constexpr size_t kMappedBufferBytes = 256 * 1024;

// A buffer of at least one huge page is laid on huge-page boundaries and offered to the kernel
// for transparent huge pages: its first drawing then takes one fault per 2 MiB instead of one
// per 4 KiB page, a few times cheaper for a window-sized buffer. Pages still come only when
// touched; where the kernel gives no huge pages the mapping is an ordinary one.
constexpr size_t kHugePageBytes = 2 * 1024 * 1024;

struct MappedBlock {
  void* data;   // the mapping
  size_t bytes; // its length
  std::atomic<int> holders{1};  // the image, and a prefault waiting or running
};

void FreeMapped(void* info) {
  auto* block = static_cast<MappedBlock*>(info);
  if (block->holders.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  munmap(block->data, block->bytes);
  delete block;
}

// `bytes` of fresh zero pages, as whole huge pages from a huge-page boundary when `bytes` is at
// least one (the last one's tail is mapped and unused); `block` gets the mapping to unmap. Null
// when nothing could be mapped.
void* MapZeroPages(size_t bytes, MappedBlock& block) {
  const bool huge = bytes >= kHugePageBytes;
  const size_t run = huge ? (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes : bytes;
  const size_t length = huge ? run + kHugePageBytes : bytes;
  void* map = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) return nullptr;
  block.data = map;
  block.bytes = length;
  if (!huge) return map;
  const auto start = reinterpret_cast<std::uintptr_t>(map);
  const std::uintptr_t aligned = (start + kHugePageBytes - 1) & ~static_cast<std::uintptr_t>(kHugePageBytes - 1);
  // The slack before and after the aligned run is given back at once.
  if (aligned > start) munmap(map, aligned - start);
  const std::uintptr_t end = start + length, used = aligned + run;
  if (end > used) munmap(reinterpret_cast<void*>(used), end - used);
  block.data = reinterpret_cast<void*>(aligned);
  block.bytes = run;
#ifdef MADV_HUGEPAGE
  madvise(block.data, run, MADV_HUGEPAGE);
#endif
  return block.data;
}

void FreeHeap(void* data) { std::free(data); }

// `mapped` gets the mapping under the buffer, or null for a heap one.
QImage TransparentBuffer(uint32_t w, uint32_t h, QImage::Format qf, void** mapped) {
  *mapped = nullptr;
  const size_t bytesPerPixel = qf == QImage::Format_RGBA16FPx4_Premultiplied ? 8 : 4;
  const size_t bytesPerLine = static_cast<size_t>(w) * bytesPerPixel;
  const size_t bytes = bytesPerLine * h;
  const qsizetype line = static_cast<qsizetype>(bytesPerLine);
  if (bytes < kMappedBufferBytes) {
    void* data = std::calloc(static_cast<size_t>(h), bytesPerLine);
    if (!data) return QImage();
    QImage image(static_cast<uchar*>(data), static_cast<int>(w), static_cast<int>(h), line, qf, FreeHeap, data);
    if (image.isNull()) std::free(data);
    return image;
  }
  auto* block = new MappedBlock{nullptr, 0};
  void* data = MapZeroPages(bytes, *block);
  if (!data) {
    delete block;
    return QImage();
  }
  QImage image(static_cast<uchar*>(data), static_cast<int>(w), static_cast<int>(h), line, qf, FreeMapped, block);
  if (image.isNull()) FreeMapped(block);
  else *mapped = block;
  return image;
}

bool MakeBuffers(SwapChainState& st, uint32_t w, uint32_t h, PixelFormat f, uint32_t count) {
  const QImage::Format qf = f == PixelFormat::RgbaHalfPremultiplied ? QImage::Format_RGBA16FPx4_Premultiplied
                                                                     : QImage::Format_ARGB32_Premultiplied;
  for (uint32_t i = 0; i < st.buffers.size(); ++i) {
    st.mapped[i] = nullptr;
    st.buffers[i] = i < count ? TransparentBuffer(w, h, qf, &st.mapped[i]) : QImage();
    if (i < count && st.buffers[i].isNull()) return false;
  }
  st.back = 0;
  st.presentedOnce = false;
  st.format = f;
  return true;
}
}  // namespace

HRESULT Device::Create(DriverType driver, std::shared_ptr<Device>& out) {
  out.reset();
  const DeviceFaults& f = Faults();
  if ((driver == DriverType::Hardware && f.failHardware) || (driver == DriverType::Warp && f.failWarp))
    return static_cast<HRESULT>(0x887A0004u);  // unsupported
  out.reset(new Device(driver, g_nextDomain.fetch_add(1)));
  return S_OK;
}

Device::~Device() = default;

SwapChain::SwapChain(std::shared_ptr<Device> device, uint32_t width, uint32_t height, PixelFormat format,
                     uint32_t bufferCount)
    : device_(std::move(device)), state_(std::make_shared<SwapChainState>()), width_(width), height_(height),
      format_(format), bufferCount_(bufferCount) {}

SwapChain::~SwapChain() = default;

static HRESULT CreateChain(const std::shared_ptr<Device>& device, uint32_t width, uint32_t height, PixelFormat format,
                    uint32_t bufferCount, std::shared_ptr<SwapChain>& out) {
  out.reset();
  if (!device) return E_POINTER;
  if (device->GetDeviceRemovedReason() != S_OK) return device->GetDeviceRemovedReason();
  if (width == 0 || height == 0 || bufferCount != 2) return E_INVALIDARG;
  if (width > kMaxBitmapSide || height > kMaxBitmapSide) return E_INVALIDARG;
  if (format == PixelFormat::RgbaHalfPremultiplied && Faults().failHalfFloatChain) return E_OUTOFMEMORY;
  auto chain = std::make_shared<SwapChain>(device, width, height, format, bufferCount);
  if (!MakeBuffers(*chain->State(), width, height, format, bufferCount)) return E_OUTOFMEMORY;
  out = std::move(chain);
  return S_OK;
}

HRESULT Device::CreateSwapChainForComposition(uint32_t width, uint32_t height, PixelFormat format, uint32_t bufferCount,
                                              std::shared_ptr<SwapChain>& out) {
  return CreateChain(shared_from_this(), width, height, format, bufferCount, out);
}

HRESULT SwapChain::ResizeBuffers(uint32_t width, uint32_t height) {
  DeviceFaults& f = Faults();
  if (TakeCount(f.resizeCount)) return f.resizeResult;
  if (device_->GetDeviceRemovedReason() != S_OK) return device_->GetDeviceRemovedReason();
  if (width == 0 || height == 0 || width > kMaxBitmapSide || height > kMaxBitmapSide) return E_INVALIDARG;
  if (!MakeBuffers(*state_, width, height, format_, bufferCount_)) return E_OUTOFMEMORY;
  width_ = width;
  height_ = height;
  return S_OK;
}

void SwapChain::PrefaultFreshBuffers() {
  SwapChainState& st = *state_;
  for (const int i : {st.back, 1 - st.back}) {
    if (st.buffers[i].isNull() || !st.mapped[i]) continue;
    auto* block = static_cast<MappedBlock*>(st.mapped[i]);
    // The block is held until its pages are in: a buffer dropped meanwhile is unmapped after.
    block->holders.fetch_add(1, std::memory_order_relaxed);
    PrefaultPagesLater(block->data, block->bytes, FreeMapped, block);
  }
}

HRESULT SwapChain::Present(uint32_t syncInterval) {
  (void)syncInterval;  // the window's paint paces the frames
  DeviceFaults& f = Faults();
  if (TakeCount(f.presentCount)) return f.presentResult;
  if (device_->GetDeviceRemovedReason() != S_OK) return device_->GetDeviceRemovedReason();
  SwapChainState& st = *state_;
  // A presented buffer is shared with the window that shows it, and a later drawing into it
  // may copy it away from its mapping: only fresh buffers are offered for faulting in. The
  // other one, never presented, stays fresh until its own present.
  st.mapped[st.back] = nullptr;
  st.back = 1 - st.back;  // the drawn buffer is now the front one
  st.presentedOnce = true;
  // The window shows this frame only when its composition shows this chain.
  for (HWND hwnd : WindowsShowing(this)) {
    if (Bridge().present) Bridge().present(hwnd, st.FrontImage());
  }
  return S_OK;
}

uint32_t SwapChain::CheckColorSpaceSupport(ColorSpace cs) const {
  if (Faults().failColorSpace) return 0;
  if (format_ == PixelFormat::RgbaHalfPremultiplied) return cs == ColorSpace::ScRgbLinear || cs == ColorSpace::SrgbG22;
  return cs == ColorSpace::SrgbG22 ? 1u : 0u;
}

HRESULT SwapChain::SetColorSpace(ColorSpace cs) {
  if (!(CheckColorSpaceSupport(cs) & 1u)) return E_INVALIDARG;
  colorSpace_ = cs;
  return S_OK;
}

bool SwapChain::MapBackBuffer(const uint8_t*& data, uint32_t& pitch) const {
  const QImage* img = state_->BackImage();
  if (!img) return false;
  data = img->constBits();
  pitch = static_cast<uint32_t>(img->bytesPerLine());
  return true;
}

HRESULT Factory::Create(std::shared_ptr<Factory>& out) {
  out = std::make_shared<Factory>();
  return S_OK;
}

HRESULT Factory::CreateDrawingDevice(const std::shared_ptr<Device>& device, std::shared_ptr<DrawingDevice>& out) {
  out.reset();
  if (!device) return E_POINTER;
  if (device->GetDeviceRemovedReason() != S_OK) return device->GetDeviceRemovedReason();
  out = std::make_shared<DrawingDevice>(device);
  return S_OK;
}

HRESULT DrawingDevice::CreateDeviceContext(std::shared_ptr<DeviceContext>& out) {
  out.reset();
  if (Faults().failContext) return E_OUTOFMEMORY;
  if (device_->GetDeviceRemovedReason() != S_OK) return device_->GetDeviceRemovedReason();
  out = std::make_shared<DeviceContext>(device_);
  return S_OK;
}

HRESULT TextFactory::Create(std::shared_ptr<TextFactory>& out) {
  out = std::make_shared<TextFactory>();
  return S_OK;
}

}  // namespace plat::gfx
