// The theme record, the palette and the desktop's colour scheme.
#include "editor/ui/kit/editor_theme.h"
#include "platform/sys/color_scheme.h"

namespace {

struct Pair {
  std::uint32_t light, dark;
};

constexpr Pair kPalette[uikit::kPaletteSize] = {
    {0xF3F3F3, 0x202020}, {0xEAEAEC, 0x262626}, {0xF2F2F4, 0x1E1E1E}, {0xFBFBFB, 0x2D2D2D}, {0xFFFFFF, 0x333333},
    {0xE9E9EB, 0x3D3D3D}, {0xDEDEE1, 0x4D4D4D}, {0xE4E4E7, 0x3A3A3A}, {0xD0D0D4, 0x4A4A4A}, {0xA6A6AE, 0x5A5A5A},
    {0xE6E6E9, 0x1D1D1D}, {0x1B1B1D, 0xE0E0E0}, {0x5C5C62, 0xB0B0B0}, {0x8A8A90, 0x8A8A8A}, {0x005FB8, 0x007ACC},
    {0x004C93, 0x1B8FD8}, {0xD6E8F7, 0x11324A}, {0xFFFFFF, 0xFFFFFF}, {0xE80D0D, 0xE80D0D}, {0xC50B0B, 0xFF5252},
    {0xB86E00, 0xF5A524}, {0xE61A1A, 0xE61A1A}, {0x8256D0, 0x8256D0}, {0x1F9D63, 0x1F9D63}, {0xC2701F, 0xC2701F},
    {0x1F9D3A, 0x33D058}, {0xE8352E, 0xE8352E},
};

// The desktop portal's answer waited for at most this long.
constexpr int kPortalWaitMs = 500;

}  // namespace

void EditorTheme::Resolve() {
  if (mode == 2) {
    dark = true;
  } else if (mode == 1) {
    dark = false;
  } else {
    // The settings portal's color-scheme: 1 prefers dark; no preference, light, or no answer
    // (no session bus, no portal) is light.
    dark = plat::PortalColorScheme(kPortalWaitMs) == 1;
  }
}

namespace editortheme {

EditorTheme& Current() {
  static EditorTheme theme{1, false};
  return theme;
}

}  // namespace editortheme

namespace uikit {

const EditorTheme* ActiveTheme = nullptr;

COLORREF PaletteColor(int index, bool dark) {
  if (index < 0 || index >= kPaletteSize) return 0;
  const std::uint32_t v = dark ? kPalette[index].dark : kPalette[index].light;
  return RGB(static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v));
}

}  // namespace uikit
