// The blank image of the new-image dialog, and the remembered choice.
#include <new>

#include "editor/base/editor_log.h"
#include "editor/base/editor_settings.h"
#include "editor/ui/dialogs/new_image.h"
#include "editor/ui/dialogs/size_dialogs.h"

namespace newimage {

std::shared_ptr<SBgraImage> CreateImage(const NewImageParams& params, NewImageDefaults* defaults) {
  const int width = params.width <= 0 ? 1 : std::min(params.width, kMaxImageSide);
  const int height = params.height <= 0 ? 1 : std::min(params.height, kMaxImageSide);
  const int background = params.background < 0 ? 0 : std::min(params.background, 3);
  const std::uint64_t bytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4;
  if (bytes > 0x20000000u) {
    editorlog::Log(L"[Editor] 새 이미지 거부 — 너무 큼 %dx%d", width, height);
    return nullptr;
  }
  std::shared_ptr<SBgraImage> image;
  try {
    image = std::make_shared<SBgraImage>();
    image->pixels.assign(static_cast<std::size_t>(bytes), 0);
  } catch (const std::bad_alloc&) {
    editorlog::Log(L"[Editor] 새 이미지 실패 — 메모리 부족 %dx%d", width, height);
    return nullptr;
  }
  image->width = width;
  image->height = height;
  image->stride = 4 * width;
  image->hasAlpha = background == 2;
  if (background != 2) {
    const std::uint32_t rgb = background == 0 ? 0xFFFFFFu : background == 1 ? 0u : (params.customColor & 0xFFFFFFu);
    // COLORREF is 0x00BBGGRR; the raster's bytes are B, G, R, A.
    const std::uint8_t px[4] = {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                                static_cast<std::uint8_t>(rgb), 255};
    std::uint8_t* row = image->pixels.data();
    for (int x = 0; x < width; ++x) std::copy(px, px + 4, row + 4 * x);
    for (int y = 1; y < height; ++y) std::copy(row, row + image->stride, row + static_cast<std::size_t>(y) * image->stride);
  }
  if (defaults) {
    defaults->width = width;
    defaults->height = height;
    defaults->background = background;
    defaults->customColor = params.customColor;
  }
  editorsettings::WriteDword(L"EditorNewWidth", static_cast<std::uint32_t>(width));
  editorsettings::WriteDword(L"EditorNewHeight", static_cast<std::uint32_t>(height));
  editorsettings::WriteDword(L"EditorNewBackground", static_cast<std::uint32_t>(background));
  editorsettings::WriteDword(L"EditorNewCustomColor", params.customColor);
  editorlog::Log(L"[Editor] 새 이미지 %dx%d bg=%d", width, height, background);
  return image;
}

}  // namespace newimage
