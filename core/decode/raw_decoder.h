#pragma once
// Camera RAW over LibRaw (the thread-safe libraw_r). With a box the JPEG preview embedded
// in the file is used when it is large enough and not a grey stand-in for a colour RAW;
// otherwise the RAW is developed (half size with linear interpolation for a box, full
// quality for 0 x 0). A failed development falls back to a decoded preview.
#include <cstdint>

#include "core/decode/image_data.h"

class LibRaw;

namespace vrellcore {

class LibRawDecoder : public IDecoder {
 public:
  bool DecodeFile(const std::wstring& path, uint32_t maxW, uint32_t maxH, ScaleMode mode, ImageData& out,
                  const CancelToken* cancel) override;
  bool DecodeMemory(const uint8_t* data, uint64_t size, uint32_t maxW, uint32_t maxH, ScaleMode mode, ImageData& out,
                    const CancelToken* cancel) override;
};

// The embedded JPEG preview of an opened RAW, decoded for the box; srcWidth x srcHeight
// are the RAW's full output size and orientation comes from its flip code.
bool DecodeRawThumb(LibRaw& raw, uint32_t maxW, uint32_t maxH, ScaleMode mode, ImageData& out,
                    const CancelToken* cancel);

// The engine's first stage: the embedded preview alone; false (out emptied) for a grey
// preview of a colour RAW, so that the caller waits for the full decode.
bool DecodeRawFastPreview(const uint8_t* data, uint64_t size, uint32_t maxW, uint32_t maxH, ImageData& out,
                          const CancelToken* cancel);

// EXIF orientation of a LibRaw flip code.
uint32_t RawFlipToOrientation(int flip);

// Whether a decoded preview satisfies the box: the preview's own size against the box in
// the mode, and against the RAW's longer output side (a preview half as long is enough).
bool RawPreviewServes(const ImageData& preview, uint32_t maxW, uint32_t maxH, ScaleMode mode, uint32_t fullW,
                      uint32_t fullH);

// Mean chroma (max - min of the three colour bytes) below 1.5 over about 65,536 samples.
bool RawPreviewLooksGray(const ImageData& img);

}  // namespace vrellcore
