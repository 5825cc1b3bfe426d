#pragma once
// The grid's drawing device as the grid reaches it. The device and its upload lie in the
// main window's layer, above the explorer; viewer/app/grid_host.cpp answers each call with the
// window's own GfxDevice and UploadBitmap.
#include <cstdint>

#include "core/decode/image_data.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/gfx_types.h"
#include "platform/win/types.h"

namespace render {
struct GfxDevice;
}  // namespace render

namespace explorer::host {

using DrawCallback = void (*)(void* user, plat::gfx::DeviceContext* context);

render::GfxDevice* NewDevice();
void DeleteDevice(render::GfxDevice* device);
bool InitDevice(render::GfxDevice& device, HWND window);
void RenderFrame(render::GfxDevice& device, DrawCallback draw, void* user);
// A frame whose callback's first drawing is expected to cover the whole target with opaque
// pixels: the frame's clear is left to the callback, which settles it with SettleClear before
// it draws anything.
void RenderCoveringFrame(render::GfxDevice& device, DrawCallback draw, void* user);
// Within a RenderCoveringFrame's callback: `covered` when the first drawing is certain to cover
// the target (the clear is then skipped), else the clear is made now.
void SettleClear(render::GfxDevice& device, bool covered);
void ResizeBuffers(render::GfxDevice& device, std::uint32_t width, std::uint32_t height);
bool HasContext(const render::GfxDevice& device);
// The device's generation: it changes when the device is lost or made again.
std::uint32_t Generation(const render::GfxDevice& device);
// The device's one shared brush recoloured for the output; null when there is none.
plat::gfx::SolidColorBrush* SolidBrush(render::GfxDevice& device, plat::gfx::ColorF color);
plat::gfx::BitmapPtr Upload(plat::gfx::DeviceContext* context, const vrellcore::ImageData& image);

}  // namespace explorer::host
