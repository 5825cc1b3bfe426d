#pragma once
// The software graphics device: the device object (stand-in for the Direct3D device),
// composition swap chains whose back buffers are images in memory, the drawing factory
// and drawing device from which device contexts are made, and the test switches that
// make creation steps fail or a device report itself removed.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/gfx_types.h"

namespace plat::gfx {

class DeviceContext;
class SwapChain;
struct SwapChainState;

enum class DriverType : uint8_t { Hardware = 0, Warp = 1 };

// Colour spaces a swap chain can be told its contents are in.
enum class ColorSpace : uint8_t { SrgbG22 = 0, ScRgbLinear = 1, Hdr10Pq = 12 };

// Process-wide switches that make device operations fail; only tests and the window's
// test hooks set them. Counters count down once per failed call; 0 means "no failure".
struct DeviceFaults {
  bool failHardware = false;
  bool failWarp = false;
  bool failHalfFloatChain = false;
  bool failColorSpace = false;
  bool failContext = false;
  bool failComposition = false;
  unsigned failEffectMask = 0;  // bit per EffectKind
  int failCommit = 0;
  int failTargetCreate = 0;
  HRESULT endDrawResult = 0;
  int endDrawCount = 0;
  HRESULT presentResult = 0;
  int presentCount = 0;
  HRESULT resizeResult = 0;
  int resizeCount = 0;
  int failBitmapCreate = 0;  // DeviceContext::CreateBitmap calls that fail with E_OUTOFMEMORY
  int passBitmapCreate = 0;  // CreateBitmap calls that succeed before those failures begin
  // BeginHold holds nothing back: the frame is drawn whole and the veil passes over it after.
  bool noVeilHold = false;
  // Held draws go through the painter (FillVeil's band by band) even when they could be laid
  // row by row.
  bool noVeilRows = false;
};
DeviceFaults& Faults();

class Device : public std::enable_shared_from_this<Device> {
 public:
  static HRESULT Create(DriverType driver, std::shared_ptr<Device>& out);
  ~Device();

  uint64_t Domain() const { return domain_; }
  DriverType Driver() const { return driver_; }
  // S_OK while healthy, else the reason it was removed.
  HRESULT GetDeviceRemovedReason() const { return removedReason_; }
  // Simulated loss (what a driver reset does to a real device).
  void MarkRemoved(HRESULT reason) { removedReason_ = reason; }

  HRESULT CreateSwapChainForComposition(uint32_t width, uint32_t height, PixelFormat format, uint32_t bufferCount,
                                        std::shared_ptr<SwapChain>& out);
  void ClearState() {}
  void Flush() {}

 private:
  Device(DriverType driver, uint64_t domain) : driver_(driver), domain_(domain) {}
  DriverType driver_;
  uint64_t domain_;
  HRESULT removedReason_ = S_OK;
};

class SwapChain {
 public:
  SwapChain(std::shared_ptr<Device> device, uint32_t width, uint32_t height, PixelFormat format, uint32_t bufferCount);
  ~SwapChain();

  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  PixelFormat Format() const { return format_; }
  uint32_t BufferCount() const { return bufferCount_; }
  const std::shared_ptr<Device>& GetDevice() const { return device_; }

  // Keeps buffer count and format.
  HRESULT ResizeBuffers(uint32_t width, uint32_t height);
  // Has the pages of the fresh buffers (made, not presented yet) faulted in on another thread,
  // the back one first, for a window about to be drawn: its first drawing and the one after
  // its first present then take no page faults. Contents are left as they are; a buffer once
  // presented is never offered, so after the first present only the other buffer is, and
  // after the second nothing.
  void PrefaultFreshBuffers();
  // Flips the back buffer to the front and hands it to the window that shows this chain.
  HRESULT Present(uint32_t syncInterval);

  // Bit 0: presenting in this colour space is supported.
  uint32_t CheckColorSpaceSupport(ColorSpace cs) const;
  HRESULT SetColorSpace(ColorSpace cs);
  ColorSpace GetColorSpace() const { return colorSpace_; }

  // Read access to the current back buffer (staging copy not needed: memory is the CPU's).
  bool MapBackBuffer(const uint8_t*& data, uint32_t& pitch) const;

  const std::shared_ptr<SwapChainState>& State() const { return state_; }

 private:
  std::shared_ptr<Device> device_;
  std::shared_ptr<SwapChainState> state_;
  uint32_t width_, height_;
  PixelFormat format_;
  uint32_t bufferCount_;
  ColorSpace colorSpace_ = ColorSpace::SrgbG22;
};

// The drawing side (stand-in for the Direct2D factory and device).
class DrawingDevice;
class Factory {
 public:
  static HRESULT Create(std::shared_ptr<Factory>& out);
  HRESULT CreateDrawingDevice(const std::shared_ptr<Device>& device, std::shared_ptr<DrawingDevice>& out);
};

class DrawingDevice {
 public:
  explicit DrawingDevice(std::shared_ptr<Device> device) : device_(std::move(device)) {}
  HRESULT CreateDeviceContext(std::shared_ptr<DeviceContext>& out);
  const std::shared_ptr<Device>& GetDevice() const { return device_; }

 private:
  std::shared_ptr<Device> device_;
};

// Text layout services (stand-in for the DirectWrite factory); survives device loss.
class TextFactory {
 public:
  static HRESULT Create(std::shared_ptr<TextFactory>& out);
};

}  // namespace plat::gfx
