#pragma once
// The title bar's drawn glyphs: the window buttons, the rating star, and the substitutes that
// take the place of an icon file that is missing or cannot be decoded.
#include "platform/gfx/device_context.h"

namespace window {

enum class Kind { Eye, Slideshow, Bookmark, Settings, Fullscreen, Pin, UiMode, Chevron, Star, Minimize, Maximize, Close };

// Draws the glyph centred on (cx, cy) in a size x size box, white at `opacity`. `flag`: the pin
// is pinned (filled), the UI-mode window is framed (left pane), the maximise button shows the
// restore glyph, the fullscreen marks point inwards.
void Draw(plat::gfx::DeviceContext& dc, plat::gfx::SolidColorBrush& brush, Kind kind, float cx, float cy, float size,
          float opacity, bool flag, int dpi);

}  // namespace window
