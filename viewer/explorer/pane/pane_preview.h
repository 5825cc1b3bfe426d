#pragma once
// The explorer pane's preview: a child window below the folder tree that shows the selected
// file's picture fitted into it over a one-line caption (name, pixel size, file size). It
// draws through a graphics device of its own; the selection and the viewer's decodes hand it
// pictures, and a thumbnail never replaces the full decode it shows.
#include <cstdint>
#include <memory>
#include <string>

#include "core/decode/image_data.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/gfx_types.h"
#include "platform/win/types.h"
#include "viewer/explorer/grid/grid_view.h"

namespace render {
struct GfxDevice;
}  // namespace render

namespace explorer {

// The longest side a picture keeps before it is uploaded.
inline constexpr unsigned kPreviewLongSide = 2048;

// Where the picture goes in a client of (width, height) pixels at `dpi`, with or without a
// caption line: nothing when the free area is 8 pixels or less on a side.
struct PreviewPlacement {
  bool draw = false;
  plat::gfx::RectF dest{};
  plat::gfx::Interpolation interpolation = plat::gfx::Interpolation::Linear;
};
PreviewPlacement PlacePreview(int clientWidth, int clientHeight, int dpi, bool hasCaption, float bitmapWidth,
                              float bitmapHeight);

struct ExpPreview {
  HWND window = nullptr;
  int dpi = 96;
  std::unique_ptr<render::GfxDevice, GridDeviceDeleter> device;
  std::uint32_t deviceGeneration = 0;
  vrellcore::ImageData image;
  bool dirty = false;
  bool full = false;
  bool dark = false;
  plat::gfx::ColorF background{0.965f, 0.965f, 0.97f, 1.0f};
  plat::gfx::ColorF textColour{0.25f, 0.25f, 0.27f, 1.0f};
  plat::gfx::BitmapPtr bitmap;
  std::wstring caption;
  std::wstring entryPath;  // the list entry the caption and picture belong to
  bool captionFormatMade = false;
  plat::gfx::TextFormat captionFormat;
  int uploads = 0;  // pictures uploaded to the device (diagnostics)

  void Create(HWND parent, int dpiValue);
  // Replaces the picture; a thumbnail (full false) is refused while a full decode is shown.
  void Show(const vrellcore::ImageData& picture, bool isFull);
  // No picture and no caption.
  void Clear();
  // No picture; the caption stays (a new entry whose picture has not arrived yet).
  void ClearPicture();
  void SetCaption(const std::wstring& text);
  void Destroy();
  void Draw(plat::gfx::DeviceContext* dc);
  void Invalidate() const;
  // The dark or light colours of the pane's theme.
  void SetDark(bool isDark);
  static void DrawCallback(void* preview, plat::gfx::DeviceContext* dc);
  static LRESULT StaticWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
};

// The pane's preview.
ExpPreview& Preview();

}  // namespace explorer
