#pragma once
// Painting services of the control bar and the film strip: element tooltips, the rounded
// text pill, the position counter over the slider, the scrub preview and a text bubble.
#include <cstddef>
#include <string>

#include "platform/gfx/text_layout.h"

namespace views {

struct ControlBar;

}  // namespace views
namespace render {
struct GfxDevice;
}  // namespace render
namespace views {

struct ScrubThumbCache;

}  // namespace views
namespace engine {
class Engine;
}

namespace views {

// The tooltip of a control-bar element, or null; texts with a shortcut stay valid until the
// next call for that element.
const wchar_t* ControlBarTooltip(int element, bool pinned, bool framed);
void PaintTooltipPill(render::GfxDevice& device, const std::wstring& text, float fontSize, float padding, float anchorX,
                      float bottomY, float opacity, float margin, float radius);
void PaintScrubCounter(render::GfxDevice& device, const ControlBar& bar, int dpi, size_t total);
void PaintScrubPreview(ScrubThumbCache& cache, render::GfxDevice& device, const ControlBar& bar, int dpi, size_t total,
                       engine::Engine* engine, float opacity);
void PaintTextBubble(render::GfxDevice& device, const plat::gfx::TextLayout* layout, float x, float y, int align,
                     int dpi);

}  // namespace views
