#pragma once
// The renderer's side of an SVG decode (librsvg into cairo), run by the render helper
// (pellavo-svg-render) in a process of its own: a render cannot be stopped from inside, so
// the decoder stops it by ending the process.
#include <cstdint>
#include <string_view>

typedef struct _RsvgHandle RsvgHandle;

namespace vrellcore {

struct SvgDocumentRef {
  RsvgHandle* h = nullptr;
  SvgDocumentRef() = default;
  SvgDocumentRef(const SvgDocumentRef&) = delete;
  SvgDocumentRef& operator=(const SvgDocumentRef&) = delete;
  ~SvgDocumentRef();
};

// The renderer's document at 96 dpi; a document with text gets the default font family.
bool OpenSvgDocument(const uint8_t* text, uint64_t textSize, bool hasText, SvgDocumentRef& doc);

// The document's own size in pixels: its width and height, else its viewBox; 0 x 0 when
// it has neither.
void SvgDocumentSize(RsvgHandle* h, double& w, double& hgt);

// Renders the document laid out at docW x docH, scaled by `scale`, into the whole
// premultiplied BGRA buffer, tile by tile where a side passes cairo's surface limit.
bool RenderSvgInto(RsvgHandle* h, uint8_t* pixels, uint32_t outW, uint32_t outH, float scale, double docW,
                   double docH);

// Builds the renderer's font configuration from the decoder's rules (RegisterSvgFonts)
// over the system's and hands it to the calling thread's text layout; nothing for empty
// rules or when the configuration cannot be built.
void UseSvgFontRules(std::string_view rules);

}  // namespace vrellcore
