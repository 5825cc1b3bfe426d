#pragma once
// Gain-map JPEGs (Ultra HDR and Apple) as the dispatcher and the JPEG decoder's HDR hook see
// them, and the Ultra HDR test picture the window's test hook writes.
#include <cstdint>
#include <string>

#include "core/decode/image_data.h"

namespace vrellcore {

bool IsUltraHdrJpeg(const uint8_t* data, uint64_t size);
bool FindAppleGainMapJpeg(const uint8_t* data, uint64_t size);
bool DecodeUltraHdr(const uint8_t* data, uint64_t size, ImageData& out, float boost, const CancelToken* cancel);
bool DecodeAppleGainMapJpeg(const uint8_t* data, uint64_t size, ImageData& out, float boost,
                            const CancelToken* cancel);
bool RegisterJpegGainMapHook(float boost);
// Test hook: writes a 512 x 512 synthetic Ultra HDR JPEG to the path; false when nothing
// was written.
bool WriteUltraHdrTestImage(const std::wstring& path);
// The same ramp at width x height (each 1..16384), for benchmarks of realistic sizes.
bool WriteUltraHdrTestImage(const std::wstring& path, uint32_t width, uint32_t height);

}  // namespace vrellcore
