/*
 * Works from the bytes alone: a content sniff picks the route, and the path serves only the
 * refusal check. The decoded rows are copied into a fresh editor raster and turned to straight
 * alpha there. Rotation is left to the caller, whose orientation is written only when the result
 * is Decoded.
 */
#include "editor/document/core_decode.h"

#include <cstring>

#include "core/decode/dispatch.h"
#include "core/decode/image_data.h"
#include "core/decode/sniff.h"
#include "editor/document/bgra_ops.h"

namespace ImageWriter {

bool CoreDecodes(const std::vector<std::uint8_t>& bytes) {
  const vrellcore::SniffedFormat f = vrellcore::SniffImageFormat(bytes.data(), bytes.size());
  return f == vrellcore::SniffedFormat::Heif || f == vrellcore::SniffedFormat::Jxl;
}

CoreDecode DecodeWithCore(const std::vector<std::uint8_t>& bytes, const std::wstring& path,
                          bool (*refuse)(std::uint32_t w, std::uint32_t h, const std::wstring& path),
                          SBgraImage& out, unsigned& orientation) {
  vrellcore::ImageData picture;
  // No box: the whole picture, as the imaging component gives the other formats.
  if (!vrellcore::LoadImageFromMemory(bytes.data(), bytes.size(), 0, 0, vrellcore::ScaleMode::Within, picture,
                                      nullptr, nullptr, nullptr) ||
      !picture.IsValid())
    return CoreDecode::Failed;
  // Asked after the core has decoded but before the editor's own raster is allocated.
  if (refuse(picture.width, picture.height, path)) return CoreDecode::Refused;
  if (!BgraImage::Allocate(out, static_cast<int>(picture.width), static_cast<int>(picture.height), false))
    return CoreDecode::OutOfMemory;
  // Copied row by row, since the two strides may differ.
  for (uint32_t y = 0; y < picture.height; ++y)
    std::memcpy(out.pixels.data() + std::size_t(y) * static_cast<std::size_t>(out.stride),
                picture.pixels.get() + std::size_t(y) * picture.stride, std::size_t(picture.width) * 4);
  // The core's alpha is premultiplied, the editor's straight.
  BgraImage::Unpremultiply(out);
  // Values outside 1 to 8, such as 0, count as upright.
  orientation = picture.orientation >= 1 && picture.orientation <= 8 ? picture.orientation : 1;
  return CoreDecode::Decoded;
}

}  // namespace ImageWriter
