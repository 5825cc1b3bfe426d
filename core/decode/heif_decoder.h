#pragma once
// HEIF/HEIC over libheif: the primary image at full size in 8-bit BGRA (libheif applies
// rotation, mirroring and cropping), and PQ/HLG images tone-mapped from the high-bit-depth
// samples with their HDR side plane built now or through the "heif-cicp" hook, and Apple HDR
// photos (an SDR primary with a gain-map auxiliary image) with their plane built now or
// through the "heic-apple" hook.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/decode/color_target.h"
#include "core/decode/image_data.h"

struct heif_context;
struct heif_image;
struct heif_image_handle;

namespace vrellcore {

class HeifDecoder : public IDecoder {
 public:
  bool DecodeMemory(const uint8_t* data, uint64_t size, uint32_t maxW, uint32_t maxH, ScaleMode mode, ImageData& out,
                    const CancelToken* cancel) override;
};

// Files above this many pixels are refused (the library of this version sets no limit).
constexpr uint64_t kHeifMaxPixels = 536870912;

// A context and its primary image handle, owned together.
struct HeifHandleHolder {
  heif_context* context = nullptr;
  heif_image_handle* handle = nullptr;
  HeifHandleHolder() = default;
  HeifHandleHolder(const HeifHandleHolder&) = delete;
  HeifHandleHolder& operator=(const HeifHandleHolder&) = delete;
  ~HeifHandleHolder();
};

// A decoded image kept alive together with the context it came from.
struct HeifImageRef {
  heif_image* image = nullptr;
  std::shared_ptr<HeifHandleHolder> owner;
  HeifImageRef() = default;
  HeifImageRef(const HeifImageRef&) = delete;
  HeifImageRef& operator=(const HeifImageRef&) = delete;
  ~HeifImageRef();
};

struct HeifCicpCapture {
  std::shared_ptr<HeifImageRef> ref;
  const uint8_t* plane = nullptr;
  size_t stride = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t channels = 3;
  int bits = 0;
  uint16_t transfer = 0;
  uint16_t primaries = 0;
};

// Opens the bytes (they must outlive the holder) and takes the primary handle; false when
// the library refuses them or the image is above kHeifMaxPixels.
bool OpenHeif(const uint8_t* data, uint64_t size, HeifHandleHolder& holder);
bool BuildHeifHdrPlane(const HeifCicpCapture& capture, ImageData& image, const CancelToken* cancel);
bool RegisterHeifCicpHook(HeifCicpCapture&& capture);
// The tone-mapped picture of a PQ/HLG image into out, with its HDR plane built or deferred.
bool DecodeHeifHdrTransfer(const std::shared_ptr<HeifHandleHolder>& holder, const CicpInfo& cicp, bool hasAlpha,
                           ImageData& out, const CancelToken* cancel);

// What the "heic-apple" hook keeps of the decoded primary: its unconverted BGRA pixels (a
// copy when colour management converts the picture in place) and its ICC profile.
struct HeicAppleCapture {
  std::shared_ptr<uint8_t[]> pixels;
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t stride = 0;
  std::shared_ptr<const std::vector<uint8_t>> icc;
};

// The first auxiliary image (alpha and depth left out, 1..16 of them) whose type names
// Apple's HDR gain map; the caller releases the handle. Null when there is none.
heif_image_handle* FindAppleGainMapAux(heif_image_handle* primary);
// The headroom (above 1) from the image's XMP blocks.
bool HeifXmpHeadroom(heif_image_handle* handle, float* out);
// The headroom from the Apple maker note in the image's Exif blocks.
bool HeifMakerNoteHeadroom(heif_image_handle* handle, float* out);
// The HDR side plane of an Apple HDR photo into out, from the base pixels (8-bit BGRA in the
// file's colours) and the gain-map auxiliary image; out is left without a plane on failure.
void ApplyAppleHeicGainMap(heif_image_handle* primary, const uint8_t* bgra, uint32_t width, uint32_t height,
                           int32_t stride, const std::vector<uint8_t>& icc, ImageData& out,
                           const CancelToken* cancel);
bool RegisterHeicAppleHook(HeicAppleCapture&& capture);

}  // namespace vrellcore
