// The explorer grid's drawing device: the window layer's GfxDevice and its upload.
#include "viewer/explorer/grid/grid_host.h"

#include "viewer/render/gfx_device.h"
#include "viewer/render/gpu_upload.h"

using render::GfxDevice;
using render::UploadBitmap;

namespace explorer::host {

GfxDevice* NewDevice() { return new GfxDevice; }
// Pairs with the new in NewDevice, so only a device made there may be passed; null does nothing.
void DeleteDevice(GfxDevice* device) { delete device; }
bool InitDevice(GfxDevice& device, HWND window) { return device.Init(window); }
void RenderFrame(GfxDevice& device, DrawCallback draw, void* user) { device.RenderFrame(draw, user); }
void RenderCoveringFrame(GfxDevice& device, DrawCallback draw, void* user) {
  // Set before the frame runs, because RenderFrame takes no argument that could say the drawing is
  // expected to cover the target.
  device.coverExpected = true;
  device.RenderFrame(draw, user);
}
// Acts only while a clear is still deferred. A covered frame just drops the pending clear, while
// an uncovered one has it carried out now, so a second call after a covered frame returns at once.
void SettleClear(GfxDevice& device, bool covered) {
  if (!device.clearDeferred) return;
  if (covered) device.clearDeferred = false;
  else device.ClearIfDeferred();
}
void ResizeBuffers(GfxDevice& device, std::uint32_t width, std::uint32_t height) {
  device.ResizeBuffers(width, height);
}
bool HasContext(const GfxDevice& device) { return device.context != nullptr; }
std::uint32_t Generation(const GfxDevice& device) { return device.deviceGeneration; }
plat::gfx::SolidColorBrush* SolidBrush(GfxDevice& device, plat::gfx::ColorF color) {
  return device.SolidBrush(color);
}
plat::gfx::BitmapPtr Upload(plat::gfx::DeviceContext* context, const vrellcore::ImageData& image) {
  return UploadBitmap(context, image);
}

}  // namespace explorer::host
