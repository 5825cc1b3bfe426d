#include "core/decode/decode_context.h"
#include "core/decode/gainmap_jpeg.h"

namespace vrellcore {

// Defers a gain-map JPEG's HDR plane to the request's split job: the hook decodes the
// Ultra HDR rendition, else the Apple gain map, from the file's bytes once the 8-bit
// picture is on screen.
bool RegisterJpegGainMapHook(float boost) {
  return InstallHdrHook(kHdrKindGainMap, "jpeg-gainmap",
                        [boost](const uint8_t* data, uint64_t size, ImageData& image, const CancelToken* cancel) {
                          if (size >= 4 && size <= 2147483647ull && IsUltraHdrJpeg(data, size)) {
                            DecodeUltraHdr(data, size, image, boost, cancel);
                            if (image.hdr) return true;
                          }
                          if (IsCancelled(cancel)) return false;
                          DecodeAppleGainMapJpeg(data, size, image, boost, cancel);
                          return image.hdr != nullptr;
                        });
}

}  // namespace vrellcore
