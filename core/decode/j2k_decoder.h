#pragma once
// JPEG 2000 over OpenJPEG: raw codestreams and JP2 files at full resolution, components
// brought to a common grid, YCC turned into RGB and the result stored as BGRA.
#include <cstdint>
#include <string>

#include "core/decode/image_data.h"

struct opj_image;

namespace vrellcore {

// Codec formats of DecodeJ2kMemory.
constexpr int kJ2kCodestream = 0;
constexpr int kJ2kJp2 = 2;

class J2kDecoder : public IDecoder {
 public:
  bool DecodeFile(const std::wstring& path, uint32_t maxW, uint32_t maxH, ScaleMode mode, ImageData& out,
                  const CancelToken* cancel) override;
  bool DecodeMemory(const uint8_t* data, uint64_t size, uint32_t maxW, uint32_t maxH, ScaleMode mode, ImageData& out,
                    const CancelToken* cancel) override;
};

bool DecodeJ2kMemory(const uint8_t* data, uint64_t size, int codecFormat, ImageData& out, const CancelToken* cancel,
                     double* convertMs);
bool J2kImageToBgra(const opj_image* image, ImageData& out, const CancelToken* cancel, double* convertMs);

// True when the data starts with the codestream's SOC and SIZ markers.
bool IsJ2kCodestream(const uint8_t* data, uint64_t size);

}  // namespace vrellcore
