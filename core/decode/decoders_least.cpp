// Off forms of the decoders and HDR steps the dispatcher routes to without their codec in the
// build. Each reports failure, so the dispatcher takes the fall-through it takes for any failed
// decoder (usually the platform imaging component). They are built as an object library that
// joins every program linking the decoding core, never as a member of its static library.
#include "core/decode/pending_decoders.h"

namespace vrellcore {

#define PELLAVO_OFF_DECODER(Class)                                                                    \
  [[gnu::weak]] bool Class::DecodeMemory(const uint8_t*, uint64_t, uint32_t, uint32_t, ScaleMode, ImageData&, \
                                         const CancelToken*) {                                        \
    return false;                                                                                      \
  }

PELLAVO_OFF_DECODER(ExrDecoder)
PELLAVO_OFF_DECODER(BpgDecoder)
PELLAVO_OFF_DECODER(SvgDecoder)
PELLAVO_OFF_DECODER(LibRawDecoder)
PELLAVO_OFF_DECODER(DdsDecoder)
PELLAVO_OFF_DECODER(FreeImageDecoder)
#undef PELLAVO_OFF_DECODER

[[gnu::weak]] bool DdsDecoder::DecodeBitMaskPixels(const uint8_t*, uint64_t, ImageData&, const CancelToken*) {
  return false;
}

[[gnu::weak]] bool DecodeJ2kMemory(const uint8_t*, uint64_t, int, uint32_t, uint32_t, ScaleMode, ImageData&,
                                   const CancelToken*) {
  return false;
}
[[gnu::weak]] bool DecodeUgoiraFirstFrame(const uint8_t*, uint64_t, ImageData&, const CancelToken*) { return false; }
[[gnu::weak]] bool DecodeClipPreview(const uint8_t*, uint64_t, uint32_t, uint32_t, ScaleMode, ImageData&,
                                     const CancelToken*) {
  return false;
}
[[gnu::weak]] bool DecodeRawFastPreview(const uint8_t*, uint64_t, uint32_t, uint32_t, ImageData&,
                                        const CancelToken*) {
  return false;
}

}  // namespace vrellcore
