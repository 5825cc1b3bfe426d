#pragma once
// Decoders and HDR steps the dispatcher routes to whose codecs are not in the build. Their
// off forms (decoders_least.cpp) report failure, so the dispatcher takes the fall-through it
// takes for any failed decoder (usually the platform imaging component). A decoder built for
// real gets its own file, and its off form leaves decoders_least.cpp in the same change.
#include <cstdint>
#include <string>

#include "core/decode/avif_decoder.h"
#include "core/decode/heif_decoder.h"
#include "core/decode/image_data.h"
#include "core/decode/jxl_decoder.h"
#include "core/decode/png_decoder.h"
#include "core/decode/webp_decoder.h"
#include "core/decode/wic_decoder.h"

namespace vrellcore {

class ExrDecoder : public IDecoder {
 public:
  bool DecodeMemory(const uint8_t* data, uint64_t size, uint32_t maxW, uint32_t maxH, ScaleMode mode, ImageData& out,
                    const CancelToken* cancel) override;
};
class BpgDecoder : public IDecoder {
 public:
  bool DecodeMemory(const uint8_t* data, uint64_t size, uint32_t maxW, uint32_t maxH, ScaleMode mode, ImageData& out,
                    const CancelToken* cancel) override;
};
class SvgDecoder : public IDecoder {
 public:
  bool DecodeMemory(const uint8_t* data, uint64_t size, uint32_t maxW, uint32_t maxH, ScaleMode mode, ImageData& out,
                    const CancelToken* cancel) override;
};
class LibRawDecoder : public IDecoder {
 public:
  bool DecodeMemory(const uint8_t* data, uint64_t size, uint32_t maxW, uint32_t maxH, ScaleMode mode, ImageData& out,
                    const CancelToken* cancel) override;
};
class DdsDecoder : public IDecoder {
 public:
  bool DecodeMemory(const uint8_t* data, uint64_t size, uint32_t maxW, uint32_t maxH, ScaleMode mode, ImageData& out,
                    const CancelToken* cancel) override;
  static bool DecodeBitMaskPixels(const uint8_t* data, uint64_t size, ImageData& out, const CancelToken* cancel);
};

// FreeImage format numbers the dispatcher names.
constexpr int kFreeImageDetect = -1;
constexpr int kFreeImageTarga = 17;
constexpr int kFreeImagePsd = 20;

class FreeImageDecoder : public IDecoder {
 public:
  FreeImageDecoder(int format, uint64_t inputLimit) : format_(format), inputLimit_(inputLimit) {}
  bool DecodeMemory(const uint8_t* data, uint64_t size, uint32_t maxW, uint32_t maxH, ScaleMode mode, ImageData& out,
                    const CancelToken* cancel) override;

 private:
  int format_;
  uint64_t inputLimit_;  // 0: no limit
};

// JPEG 2000: codec 0 bare codestream, 2 JP2 container.
bool DecodeJ2kMemory(const uint8_t* data, uint64_t size, int codec, uint32_t maxW, uint32_t maxH, ScaleMode mode,
                     ImageData& out, const CancelToken* cancel);
bool DecodeUgoiraFirstFrame(const uint8_t* data, uint64_t size, ImageData& out, const CancelToken* cancel);
bool DecodeClipPreview(const uint8_t* data, uint64_t size, uint32_t maxW, uint32_t maxH, ScaleMode mode,
                       ImageData& out, const CancelToken* cancel);
bool DecodeRawFastPreview(const uint8_t* data, uint64_t size, uint32_t maxW, uint32_t maxH, ImageData& out,
                          const CancelToken* cancel);

// Gain-map JPEGs (Ultra HDR and Apple).
bool IsUltraHdrJpeg(const uint8_t* data, uint64_t size);
bool FindAppleGainMapJpeg(const uint8_t* data, uint64_t size);
bool DecodeUltraHdr(const uint8_t* data, uint64_t size, ImageData& out, float boost, const CancelToken* cancel);
bool DecodeAppleGainMapJpeg(const uint8_t* data, uint64_t size, ImageData& out, float boost,
                            const CancelToken* cancel);
bool RegisterJpegGainMapHook(float boost);
// Test hook: writes a 512 x 512 synthetic Ultra HDR JPEG to the path; false when nothing
// was written.
bool WriteUltraHdrTestImage(const std::wstring& path);

}  // namespace vrellcore
