#pragma once
// Laid-out text of the text factory: a paragraph wrapped to a maximum width in one text
// format, with its line metrics and overall metrics, drawn onto a device context at a point.
// Text positions and lengths count UTF-16 units, as the layout's own text does.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gfx/device.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/gfx_types.h"

class QFont;

namespace plat::gfx {

struct TextLineMetrics {
  uint32_t length = 0;                    // units of the line, its trailing white space and newline included
  uint32_t trailingWhitespaceLength = 0;  // white space at the line's end, newline included
  uint32_t newlineLength = 0;             // the newline that ends the line (0 when wrapped or last)
  float height = 0;
  float baseline = 0;
  float left = 0, top = 0;  // the line's origin inside the layout
  float width = 0;          // the line's ink advance without trailing white space
};

struct TextMetrics {
  float left = 0, top = 0;
  float width = 0;  // widest line without trailing white space
  float widthIncludingTrailingWhitespace = 0;
  float height = 0;
  float layoutWidth = 0, layoutHeight = 0;
  uint32_t lineCount = 0;
};

class TextLayout {
 public:
  virtual ~TextLayout() = default;
  virtual HRESULT GetMetrics(TextMetrics* out) const = 0;
  // Fills up to maxCount entries; *actualCount receives the layout's line count. Fails
  // with kInsufficientBuffer (the count still written) when the buffer is too small.
  virtual HRESULT GetLineMetrics(TextLineMetrics* out, uint32_t maxCount, uint32_t* actualCount) const = 0;
  // Draws the lines with their top-left corner at (x, y) in the context's current space.
  virtual void Draw(DeviceContext& context, float x, float y, const SolidColorBrush& brush) const = 0;
};

using TextLayoutPtr = std::shared_ptr<TextLayout>;

constexpr HRESULT kInsufficientBuffer = static_cast<HRESULT>(0x8007007Au);

// Lays `text` out in `format` (its wrap flag decides whether lines wrap at maxWidth; a
// word longer than a line breaks where it must). maxHeight is recorded, never clips.
// Fails without a factory or for a maxWidth that is not positive.
HRESULT CreateTextLayout(const TextFactory* factory, const std::wstring& text, const TextFormat& format, float maxWidth,
                         float maxHeight, TextLayoutPtr& out);

// Loads the font of `format`, then shapes `sample` with it and draws it off screen, as
// DeviceContext::DrawText would, at each quarter-pixel offset: the first text later drawn in
// that format on this thread finds the font, its shaping tables and the sample's glyphs made.
// For the UI thread's idle time before a window that draws in that format first opens.
void WarmUpText(const TextFormat& format, const std::wstring& sample);
// The same for a widget's font on a screen of that pixel ratio, for the platform layer's own
// warm-ups.
void WarmUpFont(const QFont& font, const std::wstring& sample, double pixelRatio);
// Lists the installed fonts and chooses the fallbacks of `format`'s family for `sample`, on a
// thread of the toolkit's pool: the font database is one for every thread, so the first text
// the UI thread lays out in that family finds both done (each thread still makes the font
// itself). For the start, while the first window's other work goes on.
void PrepareFontAside(const TextFormat& format, const std::wstring& sample);

}  // namespace plat::gfx
