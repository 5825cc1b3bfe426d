#pragma once
// Parts of the tile view's frame kept as opaque pictures between frames: the header strip,
// and the tile labels over the view's colour. Each is drawn once on a context of its own and
// laid on the frame as a copy of its pixels while everything it shows stays the same; the
// pictures are the very pixels drawing the part straight onto the frame gives.
#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/device_context.h"

namespace browser {

// Everything the header strip shows; the strip is drawn from this alone.
struct HeaderLook {
  int width = 0;
  int dpi = 96;
  int antialias = 0;
  bool playlist = false;
  int hover = 0;  // the header element under the pointer (HeaderHitTest's codes)
  bool filterFocused = false;
  bool treeVisible = false;
  std::wstring sortLabel, filterText, hint, count;
  std::wstring family;
  float sizePx = 0;
  bool operator==(const HeaderLook&) const = default;
};

// What a tile label's picture depends on: its text, font, colour, box width and DPI, and
// where the text falls within a pixel.
struct LabelKey {
  std::wstring text;
  std::wstring family;
  float sizePx = 0;
  float width = 0, height = 0;  // the box's
  std::array<float, 8> colours{};  // the text's and the view's, red, green, blue, alpha
  int dpi = 96;
  int antialias = 0;
  float fractionX = 0, fractionY = 0;  // the box's place within a pixel
  bool operator==(const LabelKey&) const = default;
};

struct LabelKeyHash {
  std::size_t operator()(const LabelKey& key) const;
};

// A label's picture: the pixels the text's ink changes (and those between them) drawn over the
// view's colour, `left` and `top` whole pixels from the box's own whole-pixel corner.
struct KeptLabel {
  LabelKey key;
  plat::gfx::BitmapPtr bitmap;  // null: the text left no ink, or its ink ran off the picture
  bool inkless = false;         // the text changes no pixel
  int left = 0, top = 0;
};

struct TileKept {
  // False: every part is drawn straight onto the frame (to compare frames with).
  bool enabled = true;
  // The context the pictures are drawn on, over the frame's device; null until first needed.
  std::unique_ptr<plat::gfx::DeviceContext> context;
  HeaderLook headerLook;
  plat::gfx::BitmapPtr header;
  std::uint64_t headerDraws = 0;  // times the header's picture was drawn anew
  // The labels' pictures, most recently drawn first, at most kLabelCap.
  std::list<KeptLabel> labels;
  std::unordered_map<LabelKey, std::list<KeptLabel>::iterator, LabelKeyHash> labelIndex;
  std::uint64_t labelDraws = 0;  // labels' pictures drawn anew

  static constexpr std::size_t kLabelCap = 600;

  // Lets every picture go (a new device, a DPI or theme change).
  void Clear() {
    context.reset();
    header.reset();
    headerLook = HeaderLook();
    labels.clear();
    labelIndex.clear();
  }
  // The context for `dc`'s device, made anew (and every picture let go) for another device.
  plat::gfx::DeviceContext* ContextFor(plat::gfx::DeviceContext* dc) {
    if (context && context->GetDevice() != dc->GetDevice()) Clear();
    if (!context) context = std::make_unique<plat::gfx::DeviceContext>(dc->GetDevice());
    return context.get();
  }
};

// Draws a tile label (one line, the tile labels' format) as its kept picture, made first when
// missing: the text drawn over the opaque `background`, which `safe` (view pixels) holds alone
// at this point of the frame. False when the label must be drawn straight instead: a box off
// the 1/64 pixel grid or above or left of the view (where moving the text by whole pixels
// might not move its pixels alike), a transform, a colour that is not opaque, ink outside
// `safe`, or a failed drawing.
bool DrawKeptLabel(TileKept& kept, plat::gfx::DeviceContext* dc, const plat::gfx::TextFormat& format,
                   const plat::gfx::SolidColorBrush& brush, plat::gfx::ColorF background, int dpi,
                   const std::wstring& text, const plat::gfx::RectF& box, const plat::gfx::RectF& safe);

}  // namespace browser
