// Apple HDR photos in HEIC: the gain-map auxiliary image, its headroom from XMP or the Apple
// maker note, and the HDR side plane built from it now or through the "heic-apple" hook.
#include <libheif/heif.h>

#include <cstring>
#include <utility>
#include <vector>

#include "core/base/perf_log.h"
#include "core/decode/apple_gainmap.h"
#include "core/decode/decode_context.h"
#include "core/decode/heif_decoder.h"

namespace vrellcore {

namespace {

// Alpha and depth images are left out of both the count and the ID list, so they neither use up
// the kMaxAux limit nor get their type checked. Both calls must pass the same filter for the count
// to match the list.
constexpr int kAuxFilter = LIBHEIF_AUX_IMAGE_FILTER_OMIT_ALPHA | LIBHEIF_AUX_IMAGE_FILTER_OMIT_DEPTH;
constexpr int kMaxAux = 16;
// Also the size of the ID array in ForEachMetadataBlock, so no caller may pass a larger maxBlocks;
// the Exif limit of 4 fits.
constexpr int kMaxXmpBlocks = 16;
constexpr size_t kMaxXmpBytes = 1048576;
constexpr int kMaxExifBlocks = 4;
constexpr size_t kMinExifBytes = 12;
constexpr size_t kMaxExifBytes = 4194304;

bool Ok(const heif_error& e) { return e.code == heif_error_Ok; }

// Releases the auxiliary handle on every return path of ApplyAppleHeicGainMap; a null handle is
// left alone.
struct AuxHandle {
  heif_image_handle* handle = nullptr;
  ~AuxHandle() {
    if (handle) heif_image_handle_release(handle);
  }
};

struct ImageGuard {
  heif_image* image = nullptr;
  ~ImageGuard() {
    if (image) heif_image_release(image);
  }
};

// The metadata blocks of one type (count within 1..maxBlocks), each of minBytes..maxBytes,
// handed to fn in order until it returns true.
template <typename Fn>
bool ForEachMetadataBlock(heif_image_handle* handle, const char* type, int maxBlocks, size_t minBytes,
                          size_t maxBytes, Fn&& fn) {
  const int n = heif_image_handle_get_number_of_metadata_blocks(handle, type);
  // Too many blocks means none is read, rather than the first maxBlocks: with a limit of 4, a
  // fifth Exif block makes the result false.
  if (n < 1 || n > maxBlocks) return false;
  heif_item_id ids[kMaxXmpBlocks] = {};
  const int got = heif_image_handle_get_list_of_metadata_block_IDs(handle, type, ids, n);
  std::vector<uint8_t> block;
  for (int i = 0; i < got && i < n; ++i) {
    const size_t size = heif_image_handle_get_metadata_size(handle, ids[i]);
    // A block of the wrong size, or one that libheif fails to read below, is passed over and the
    // search goes on. A failed allocation ends it.
    if (size < minBytes || size > maxBytes) continue;
    try {
      block.resize(size);
    } catch (...) {
      return false;
    }
    if (!Ok(heif_image_handle_get_metadata(handle, ids[i], block.data()))) continue;
    if (fn(block)) return true;
  }
  return false;
}

}  // namespace

heif_image_handle* FindAppleGainMapAux(heif_image_handle* primary) {
  if (!primary) return nullptr;
  const int n = heif_image_handle_get_number_of_auxiliary_images(primary, kAuxFilter);
  // With 17 auxiliary images the answer is null, even if one of them is the gain map.
  if (n < 1 || n > kMaxAux) return nullptr;
  heif_item_id ids[kMaxAux] = {};
  const int got = heif_image_handle_get_list_of_auxiliary_image_IDs(primary, kAuxFilter, ids, n);
  for (int i = 0; i < got && i < n; ++i) {
    heif_image_handle* aux = nullptr;
    if (!Ok(heif_image_handle_get_auxiliary_image_handle(primary, ids[i], &aux)) || !aux) continue;
    const char* type = nullptr;
    bool match = false;
    if (Ok(heif_image_handle_get_auxiliary_type(aux, &type)) && type)
      match = std::strstr(type, "apple:photo:2020:aux:hdrgainmap") != nullptr;
    // The type string belongs to libheif and is freed here, before its handle; match was computed
    // first because the string is gone afterwards.
    if (type) heif_image_handle_free_auxiliary_types(aux, &type);
    if (match) return aux;
    heif_image_handle_release(aux);
  }
  return nullptr;
}

bool HeifXmpHeadroom(heif_image_handle* handle, float* out) {
  if (!handle) return false;
  return ForEachMetadataBlock(handle, "mime", kMaxXmpBlocks, 1, kMaxXmpBytes, [&](const std::vector<uint8_t>& b) {
    float h = 0;
    // Written as !(h > 1) so that a NaN is refused too. Returning false moves on to the next
    // block, and the caller's value stays untouched until a usable headroom turns up.
    if (!ParseGainMapHeadroom(b.data(), b.size(), &h) || !(h > 1)) return false;
    *out = h;
    return true;
  });
}

bool HeifMakerNoteHeadroom(heif_image_handle* handle, float* out) {
  if (!handle) return false;
  return ForEachMetadataBlock(handle, "Exif", kMaxExifBlocks, kMinExifBytes, kMaxExifBytes,
                              [&](const std::vector<uint8_t>& b) {
                                // A big-endian offset to the TIFF header, counted from byte 4.
                                const uint64_t d = (uint64_t(b[0]) << 24) | (uint64_t(b[1]) << 16) |
                                                   (uint64_t(b[2]) << 8) | uint64_t(b[3]);
                                // For an offset of 6 the TIFF header starts at byte 10 and the
                                // block needs at least 18 bytes, which leaves 8 for the header.
                                // The sum is 64-bit, so a huge offset cannot wrap around and pass,
                                // and the subtraction below cannot underflow.
                                if (b.size() < d + 12) return false;
                                return ReadAppleMakerNoteHeadroom(b.data() + 4 + d, b.size() - 4 - d, out);
                              });
}

void ApplyAppleHeicGainMap(heif_image_handle* primary, const uint8_t* bgra, uint32_t width, uint32_t height,
                           int32_t stride, const std::vector<uint8_t>& icc, ImageData& out,
                           const CancelToken* cancel) {
  AuxHandle aux;
  aux.handle = FindAppleGainMapAux(primary);
  if (!aux.handle || IsCancelled(cancel)) return;
  float headroom = 0;
  const char* source = "xmp";
  // The first source that answers wins: XMP of the gain map, then XMP of the primary, then the
  // primary's maker note. Without a headroom the gain map is not even decoded.
  if (!HeifXmpHeadroom(aux.handle, &headroom) && !HeifXmpHeadroom(primary, &headroom)) {
    source = "maker";
    if (!HeifMakerNoteHeadroom(primary, &headroom)) {
      perf::Log("hdr", "apple-heic aux present, headroom 미발견 — skip");
      return;
    }
  }
  ImageGuard gain;
  if (!Ok(heif_decode_image(aux.handle, &gain.image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr)) ||
      !gain.image) {
    perf::Log("hdr", "apple-heic aux decode FAIL");
    return;
  }
  if (IsCancelled(cancel)) return;
  const int gw = heif_image_get_primary_width(gain.image);
  const int gh = heif_image_get_primary_height(gain.image);
  int gstride = 0;
  // The plane points into gain.image, so the guard has to live until ApplyAppleGainMap has
  // returned.
  const uint8_t* plane = heif_image_get_plane_readonly(gain.image, heif_channel_interleaved, &gstride);
  if (!plane || gstride <= 0 || gw < 1 || gh < 1) return;
  // The red sample, the first byte of each RGBA pixel, is the gain code.
  const bool ok = ApplyAppleGainMap(out, bgra, width, height, stride, plane, uint32_t(gw), uint32_t(gh), gstride,
                                    icc.empty() ? nullptr : icc.data(), icc.size(), headroom,
                                    hdrDecodeBoost.load(std::memory_order_relaxed), "apple-gainmap-heic", cancel);
  perf::Log("hdr", "apple-heic src=%s Hc=%.3f ok=%d", source, headroom, ok ? 1 : 0);
}

bool RegisterHeicAppleHook(HeicAppleCapture&& capture) {
  // The capture sits behind a shared pointer, so the pixels and the profile live as long as the
  // hook does, and copying the lambda does not copy the capture.
  auto shared = std::make_shared<HeicAppleCapture>(std::move(capture));
  return InstallHdrHook(kHdrKindGainMap, "heic-apple",
                        [shared](const uint8_t* data, uint64_t size, ImageData& image, const CancelToken* cancel) {
                          if (!data || size == 0) return false;
                          HeifHandleHolder holder;
                          // The capture holds no libheif handle, so the file is opened again from
                          // the bytes given to the hook. They are read without a copy and must
                          // stay valid until holder is destroyed at the end of the call.
                          if (!OpenHeif(data, size, holder)) return false;
                          static const std::vector<uint8_t> kNoIcc;
                          ApplyAppleHeicGainMap(holder.handle, shared->pixels.get(), shared->width, shared->height,
                                                shared->stride, shared->icc ? *shared->icc : kNoIcc, image, cancel);
                          // ApplyAppleHeicGainMap returns nothing, so the presence of a plane
                          // tells whether it succeeded.
                          return image.hdr != nullptr;
                        });
}

}  // namespace vrellcore
