#pragma once
// The explorer chrome's icons: SVG files of the program's icon folder rasterised once per size
// into coverage masks, then tinted with a palette colour into premultiplied 32-bit pictures.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/types.h"
#include "platform/window/gdi.h"

namespace explorer {

// One cached mask: size × size coverage bytes, row-major, 0 transparent, with the picture's
// own width, height and offset inside it (a smaller picture is centred).
struct IconMask {
  std::wstring file;
  int size = 0;
  std::vector<std::uint8_t> mask;
  int width = 0, height = 0, x = 0, y = 0;
};

// One layer of a composed picture: an icon file (null for none) at a size and position.
struct IconLayer {
  const wchar_t* file = nullptr;
  int size = 0;
  int x = 0, y = 0;
};

// One toolbar image cell in pixels at the chrome's DPI.
struct ButtonCellMetrics {
  int cellWidth = 0, cellHeight = 0, iconSize = 0, arrowSize = 0;
  int iconX = 0, iconXWide = 0, iconY = 0, arrowX = 0, arrowY = 0;
};

// The mask of `folder`/`file` at `size`, decoded on the first request of that pair and kept
// for the process at a stable address. A file that cannot be decoded logs "chrome icon missing"
// once and stays an empty mask.
const IconMask& GetIconMask(const std::wstring& folder, const wchar_t* file, int size);
// One (file, size) pair a picture will be composed from.
struct IconRequest {
  const wchar_t* file = nullptr;
  int size = 0;
};
// Makes the masks of `wanted` not made yet, several at a time on short-lived threads, and keeps
// them in `wanted`'s order (a pair named twice once), as GetIconMask would one by one; the
// masks and their "chrome icon missing" lines are those GetIconMask makes. UI thread.
void PrepareIconMasks(const std::wstring& folder, const std::vector<IconRequest>& wanted);
// Starts making the masks of `wanted` not made yet on helper threads while the UI thread goes
// on; the next PrepareIconMasks (or BeginIconMasks) waits for them and keeps them, in
// `wanted`'s order, before anything else. UI thread.
void BeginIconMasks(const std::wstring& folder, const std::vector<IconRequest>& wanted);
// How many (file, size) masks the process has made so far.
std::size_t IconMaskCount();
// The mask made `index`-th (below IconMaskCount), at its stable address.
const IconMask& IconMaskAt(std::size_t index);

// The layers tinted with `colour` into `bgra` (width × height, 4 bytes a pixel, zeroed by the
// caller): each covered pixel becomes (channel · c + 127) / 255 with alpha c; later layers
// overwrite earlier ones where they cover.
void ComposeIconPixels(const std::wstring& folder, int width, int height, const IconLayer* layers,
                       std::size_t count, COLORREF colour, std::uint8_t* bgra);
// The same as a 32-bit top-down bitmap the caller owns; null when it cannot be created.
HBITMAP ComposeIconBitmap(const std::wstring& folder, int width, int height, const IconLayer* layers,
                          std::size_t count, COLORREF colour);

// A toolbar cell with or without labels at `dpi`.
ButtonCellMetrics ButtonMetrics(bool labels, int dpi);

}  // namespace explorer
