#pragma once
// The metadata blocks of an image file that a re-encode carries over: EXIF, XMP, IPTC and
// comments, read from JPEG, PNG, TIFF and WebP files (other containers give none). Only
// metadata is taken: colour profiles, multi-picture indexes, JFIF and Adobe colour-transform
// blocks describe the old coding and are never read into it. Every block is bounded
// (kMaxMetadataBlock) and a damaged one is left out; reading never fails the caller.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat::imaging {

constexpr size_t kMaxMetadataBlock = 16u << 20;

struct MetadataBlocks {
  std::vector<uint8_t> exif;          // TIFF structure ("II*\0" / "MM\0*"), without "Exif\0\0"
  std::string xmp;                    // the XMP packet
  std::vector<uint8_t> iptc;          // IPTC-IIM records (0x1C ...)
  std::vector<std::string> comments;  // JPEG COM segments, PNG "Comment" texts
  bool Empty() const { return exif.empty() && xmp.empty() && iptc.empty() && comments.empty(); }
};

MetadataBlocks ReadMetadataBlocks(const uint8_t* data, size_t size);
// The location entries removed: the EXIF is rebuilt without its GPS directory (none of its
// bytes remain) and the nine XMP location properties go.
void StripLocation(MetadataBlocks& blocks);
// XMP without the exif:GPS* properties of the location (attributes and elements).
std::string XmpWithoutLocation(const std::string& xmp);
// The EXIF with orientation `value` in IFD0 (rebuilt); unchanged when it cannot be read.
void SetOrientationTag(MetadataBlocks& blocks, int value);

}  // namespace plat::imaging
