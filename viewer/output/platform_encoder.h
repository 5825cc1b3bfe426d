#pragma once
// The JPEG, PNG, BMP and TIFF road of the image writer with the metadata already in hand, and
// the one write of a library encoder's bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/imaging/metadata_blocks.h"
#include "viewer/output/image_convert.h"

namespace output {

// EncodeWithWic with the blocks to copy (null: none) instead of a source path.
bool EncodeWithBlocks(const vrellcore::ImageData& image, const std::wstring& path, OutputFormat format, int quality,
                      bool alpha, bool quantizePng, const plat::imaging::MetadataBlocks* metadata,
                      const std::vector<std::uint8_t>& icc, std::wstring& error);
// The metadata of a source file that a re-encode copies: none for an archive entry or a file
// that cannot be read; the location left out with stripGps.
plat::imaging::MetadataBlocks ReadSourceMetadata(const std::wstring& source, bool stripGps);
// Whether every pixel's alpha is 255 (its premultiplied bytes are then the straight ones).
bool OpaquePixels(const vrellcore::ImageData& image);
// The whole buffer into the path (created or emptied, never through a symbolic link); a
// failed or short write deletes the file. False with the file texts.
bool WriteEncodedFile(const std::wstring& path, const void* data, std::size_t size, std::wstring& error);

}  // namespace output
