#pragma once
// SVG and gzip-compressed SVG over librsvg, rendered straight at the size of the box into
// premultiplied BGRA. Every document first passes the markup guard (svg_guard.h): one over
// its limits is refused, and too fine dash patterns are switched off in a private copy. The
// renderer cannot be stopped from inside, so each document is parsed and rendered by the
// render helper (svg_helper.h), which a cancel ends.
#include <cstdint>
#include <string>
#include <vector>

#include "core/decode/image_data.h"

namespace vrellcore {

class SvgDecoder : public IDecoder {
 public:
  bool DecodeFile(const std::wstring& path, uint32_t maxW, uint32_t maxH, ScaleMode mode, ImageData& out,
                  const CancelToken* cancel) override;
  // The box maxW x maxH (1024 x 1024 when a side is 0) chooses the size; the mode is not used.
  bool DecodeMemory(const uint8_t* data, uint64_t size, uint32_t maxW, uint32_t maxH, ScaleMode mode, ImageData& out,
                    const CancelToken* cancel) override;
};

// The first gzip member of data, into at most 256 MiB; false (out empty) otherwise.
bool GunzipBuffer(const uint8_t* data, uint64_t size, std::vector<uint8_t>& out);

// Finds the rules that point the font families SVG documents name at the fonts installed
// here (a fontconfig configuration of the renderer's own) and logs what it found. Once per
// process.
void RegisterSvgFonts();
// Those rules, a fontconfig document the render helper loads before the system's; empty
// before RegisterSvgFonts has run.
std::string SvgFontRules();

// Source side of a rendered document: floor(v + 0.5), held to 1..UINT32_MAX.
uint32_t SvgSourceSide(double v);

}  // namespace vrellcore
