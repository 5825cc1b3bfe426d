#pragma once
// The new-image dialog and the blank image it makes.
#include <cstdint>
#include <memory>

#include "editor/document/bgra_image.h"
#include "platform/window/window.h"

// The remembered values of the editor settings (EditorNewWidth, EditorNewHeight,
// EditorNewBackground, EditorNewCustomColor).
struct NewImageDefaults {
  int width = 1920;
  int height = 1080;
  int background = 0;
  std::uint32_t customColor = 0xFFFFFF;
};

struct NewImageParams {
  int width = 0;
  int height = 0;
  int background = 0;  // 0 white, 1 black, 2 transparent, 3 custom colour
  std::uint32_t customColor = 0xFFFFFF;
  int rememberedWidth = 0;
  int rememberedHeight = 0;
  int clipboardWidth = 0;
  int clipboardHeight = 0;
  int chosenBackground = 0;
};

namespace newimage {

// True when the user chose OK; out holds the choice.
bool ShowDialog(HINSTANCE instance, HWND owner, const NewImageDefaults& defaults, NewImageParams* out);
// The blank image, or empty on refusal or lack of memory; defaults (when given) remember the choice.
std::shared_ptr<SBgraImage> CreateImage(const NewImageParams& params, NewImageDefaults* defaults);

}  // namespace newimage
