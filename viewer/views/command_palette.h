#pragma once
#include <vector>

#include "platform/gfx/gfx_types.h"

namespace app {
struct AppContext;
}  // namespace app
namespace render {
struct GfxDevice;
}  // namespace render

namespace views {

// The fullscreen command palette: a card of ten commands at the left edge (px are client pixels).
struct CommandPalette {
  bool shown = false;
  bool explorerLabel = false;  // the UI-mode row reads "Menu.UiModeViewer"
  int hovered = -1;            // slot under the pointer, -1 none
  plat::gfx::RectF rect;       // the card of the last paint; zero until the first paint after a show
  std::vector<plat::gfx::RectF> slotRects;  // 13 after a paint; separators stay zero

  struct Slot {
    unsigned command;  // 0: separator
    const char* key;
  };
  static const Slot kSlots[13];

  // A client-area mouse move: shows, hides and hovers; true when the palette must be repainted.
  bool OnMouseMove(int x, int y, int dpi, bool fullscreen);
  // The command of the row under the point; 0 when hidden, over no row or a separator.
  unsigned CommandAt(int x, int y) const;
  // Draws the card (shown and fullscreen only) and refreshes rect and slotRects.
  void Paint(render::GfxDevice& gfx, int dpi, bool fullscreen);
  // Whether the palette is shown and its card holds the point (edges inclusive).
  static bool Contains(app::AppContext& ctx, int x, int y);
  static unsigned CommandAt(app::AppContext& ctx, int x, int y);
  // Hover (and the palette's showing at the left edge); true when it wants a repaint.
  static bool OnMouseMove(app::AppContext& ctx, int x, int y, int dpi, bool fullscreen);
};

}  // namespace views
