/*
 * Gives the declared decoders and probes bodies that report failure at once, without reading input
 * or touching the output image. A caller sees the same false as for a file that could not be
 * decoded, so it needs no special case for these formats.
 */
#include "core/decode/pending_decoders.h"


namespace vrellcore {

// Resets convertMs so that a reused decoder object does not report the time of an earlier picture.
// A class whose real DecodeMemory is linked has to leave the list below, or the linker finds two
// definitions.
#define PELLAVO_NOT_WIRED(Class)                                                                                   \
  bool Class::DecodeMemory(const uint8_t*, uint64_t, uint32_t, uint32_t, ScaleMode, ImageData&, const CancelToken*) { \
    convertMs = 0;                                                                                                 \
    return false;                                                                                                  \
  }

PELLAVO_NOT_WIRED(AvifDecoder)
PELLAVO_NOT_WIRED(HeifDecoder)
PELLAVO_NOT_WIRED(JxlImageDecoder)
PELLAVO_NOT_WIRED(ExrDecoder)
PELLAVO_NOT_WIRED(BpgDecoder)
PELLAVO_NOT_WIRED(SvgDecoder)
PELLAVO_NOT_WIRED(LibRawDecoder)
PELLAVO_NOT_WIRED(DdsDecoder)
PELLAVO_NOT_WIRED(FreeImageDecoder)
#undef PELLAVO_NOT_WIRED

bool DdsDecoder::DecodeBitMaskPixels(const uint8_t*, uint64_t, ImageData&, const CancelToken*) { return false; }

bool DecodeJ2kMemory(const uint8_t*, uint64_t, int, uint32_t, uint32_t, ScaleMode, ImageData&, const CancelToken*) {
  return false;
}
bool DecodeUgoiraFirstFrame(const uint8_t*, uint64_t, ImageData&, const CancelToken*) { return false; }
bool DecodeClipPreview(const uint8_t*, uint64_t, uint32_t, uint32_t, ScaleMode, ImageData&, const CancelToken*) {
  return false;
}
bool DecodeRawFastPreview(const uint8_t*, uint64_t, uint32_t, uint32_t, ImageData&, const CancelToken*) {
  return false;
}
// The probes answer false as well, so a gain-map JPEG is not recognised as one here.
bool IsUltraHdrJpeg(const uint8_t*, uint64_t) { return false; }
bool FindAppleGainMapJpeg(const uint8_t*, uint64_t) { return false; }
bool DecodeUltraHdr(const uint8_t*, uint64_t, ImageData&, float, const CancelToken*) { return false; }
bool DecodeAppleGainMapJpeg(const uint8_t*, uint64_t, ImageData&, float, const CancelToken*) { return false; }

}  // namespace vrellcore
