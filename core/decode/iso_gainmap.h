#pragma once
// ISO 21496-1 gain maps: the byte form of the parameters, the gain tables, and the
// side-channel mode that turns an SDR base plus gain map into the HDR side plane.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/decode/image_data.h"

namespace vrellcore {

struct IsoGainMapMetadata {
  float gainMapMin[3] = {0, 0, 0};
  float gainMapMax[3] = {0, 0, 0};
  float gainMapGamma[3] = {1, 1, 1};
  float baseOffset[3] = {0, 0, 0};
  float alternateOffset[3] = {0, 0, 0};
  float baseHdrHeadroom = 0;
  float alternateHdrHeadroom = 0;
  bool useBaseColorSpace = true;
};

struct GainMapPlane {
  const void* pixels = nullptr;
  size_t stride = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t channels = 1;
  uint32_t depth = 8;
  uint32_t refWidth = 0;
  uint32_t refHeight = 0;
};

bool ParseIsoGainMapMetadata(const uint8_t* data, size_t size, IsoGainMapMetadata& out);
void BuildGainLut(std::vector<float>& table, unsigned bits, float min, float max, float gamma);
bool ApplyIsoGainMap(ImageData& image, const uint8_t* base, uint32_t width, uint32_t height, int32_t stride,
                     const float* baseLinear, const float* matrix, bool hasAlpha, bool basePremultiplied,
                     const GainMapPlane& gain, const IsoGainMapMetadata& meta, float displayBoost, const char* tag,
                     const CancelToken* cancel);

// The SDR rendition of a PQ base (16-bit or float, 3 or 4 samples) whose gain map leads down
// to SDR, written as premultiplied BGRA with ordered dithering.
bool RenderIsoGainMapSdr(uint8_t* out, size_t outStride, const void* base, size_t baseStride, uint32_t width,
                         uint32_t height, uint32_t baseChannels, bool baseIsFloat, uint16_t baseTransfer,
                         const float* matrix, const GainMapPlane& gain, const IsoGainMapMetadata& meta, const char* tag,
                         const CancelToken* cancel);

struct IsoGainMapRowContext {
  const uint8_t* base = nullptr;
  uint32_t width = 0, height = 0;
  int32_t stride = 0;
  const float* baseLinear = nullptr;
  bool hasAlpha = false;
  const GainMapPlane* gain = nullptr;
  const IsoGainMapMetadata* meta = nullptr;
  const std::vector<float>* tables[3] = {nullptr, nullptr, nullptr};
  uint32_t refWidth = 0, refHeight = 0;
  float* row = nullptr;  // width x (3 + hasAlpha)
};
const float* IsoGainMapRow(void* context, uint32_t row);

// The premultiplied argument of the gain-map steps of the decoders (ApplyAvifGainMap,
// ApplyJxlGainMap): whether the base pixels they read are premultiplied.
inline constexpr bool kBasePremultiplied = true;
inline constexpr bool kBaseStraightAlpha = false;

}  // namespace vrellcore
