#pragma once
// The small readers of the first-stage picture: the head and size of a file, the facts of a
// JPEG's head (orientation, embedded thumbnail, frame size), a PNG's size from its header,
// and the 2 x 2 box reduction that halves a picture. The parsers look only at the bytes given.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/decode/image_data.h"
#include "core/decode/jpeg_markers.h"

namespace engine {

// The head every first-stage parser reads: 96 KiB.
constexpr std::size_t kFileHeadBytes = 98304;

// One read of at most kFileHeadBytes with the sequential-scan hint; false when the file
// cannot be opened (a FIFO or device is never opened), the read fails or reads nothing.
bool ReadFileHead(const std::wstring& path, std::vector<std::uint8_t>& out);
// The size of a regular file; false for anything else or when it cannot be opened.
bool PlainFileBytes(const std::wstring& path, std::uint64_t& bytes);

// False unless the data are at least 3 bytes starting FF D8 FF. Fills the EXIF facts and
// the frame size of the first start-of-frame marker (left as they are when none is found).
bool ParseJpegHead(const std::uint8_t* data, std::size_t size, vrellcore::JpegExifHead& head, std::uint32_t* width,
                   std::uint32_t* height);

// The IHDR size of a PNG: true when both sides are non-zero.
bool ReadPngSize(const std::uint8_t* data, std::size_t size, std::uint32_t* width, std::uint32_t* height);

// Replaces the pixels by a 2 x 2 box reduction (orientation and source size kept).
void HalveImage(vrellcore::ImageData& image);

}  // namespace engine
