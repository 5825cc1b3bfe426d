#pragma once
// JPEG XL over libjxl (bare codestreams and containers): the first frame at full size in
// 8-bit BGRA, and PQ/HLG images decoded again as floats, tone-mapped by our own mapping and
// given their HDR side plane now or through the "jxl-hdr" hook.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/decode/image_data.h"
#include "core/decode/iso_gainmap.h"

namespace vrellcore {

class JxlImageDecoder : public IDecoder {
 public:
  bool DecodeMemory(const uint8_t* data, uint64_t size, uint32_t maxW, uint32_t maxH, ScaleMode mode, ImageData& out,
                    const CancelToken* cancel) override;
};

// The gain-map box's parts, pointing into the caller's data.
struct JxlGainMapBundle {
  const uint8_t* metadata = nullptr;
  size_t metadataSize = 0;
  const uint8_t* codestream = nullptr;
  size_t codestreamSize = 0;
  uint8_t colorEncodingSize = 0;  // non-zero: a colour encoding is declared (not usable)
};

// Walks the container's boxes for the first "jhgm" box; true when it is usable.
bool FindJxlGainMapBox(const uint8_t* data, size_t size, JxlGainMapBundle& out);

// The gain-map codestream decoded into buffer (1 or 3 channels, 8 bits, or 16 when allowed
// and fitting); runner may be null.
bool DecodeJxlGainPlane(const uint8_t* codestream, size_t size, std::vector<uint8_t>& buffer, GainMapPlane& out,
                        const CancelToken* cancel, bool allow16, void* runner);
// The HDR side plane of an SDR base from the file's gain map (nothing when it has none).
void ApplyJxlGainMap(const uint8_t* data, size_t size, const uint8_t* base, uint32_t width, uint32_t height,
                     bool alphaPresent, bool premultiplied, uint16_t transfer, float gamma, uint16_t primaries,
                     ImageData& out, const CancelToken* cancel, void* runner);

struct JxlHdrCapture {
  std::shared_ptr<std::vector<float>> pixels;
  size_t stride = 0;  // width x channels x 4
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t channels = 3;
  uint16_t transfer = 0;
  uint16_t primaries = 0;
};

bool BuildJxlHdrPlane(const JxlHdrCapture& capture, ImageData& image, const CancelToken* cancel);
bool DeferJxlHdrPlane(JxlHdrCapture capture);
// The float decode: tone-maps the 8-bit base of an HDR-coded image and builds or defers the
// HDR side plane. runner may be null.
void BuildJxlHdrSideChannel(const uint8_t* data, size_t size, bool isContainer, ImageData& out, uint8_t* base,
                            uint32_t stride, uint32_t width, uint32_t height, const CancelToken* cancel,
                            void* runner);

}  // namespace vrellcore
