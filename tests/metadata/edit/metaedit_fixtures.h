#pragma once
// Small containers for the edit tests, written byte by byte: JPEG, PNG, WebP and HEIF files
// around a given TIFF block, and hex texts for the expected bytes.
#include <cstdint>
#include <string>
#include <vector>

namespace editfix {

using Bytes = std::vector<std::uint8_t>;

// "49 49 2A 00" -> bytes; blanks ignored.
Bytes Hex(const std::string& text);
std::string ToHex(const Bytes& bytes);
Bytes Text(const std::string& text);
void Append(Bytes& to, const Bytes& more);

// A little-endian block: IFD0 with DateTime (20 bytes), an Exif IFD with DateTimeOriginal and
// DateTimeDigitized (20 bytes each), next-IFD 0. Offsets written out by hand.
Bytes DateBlock();

// SOI, [APP1 Exif block], APP0 JFIF, [segments], SOS, some scan bytes, EOI.
Bytes Jpeg(const Bytes* tiff, const std::vector<Bytes>& segments = {});
// One JPEG segment: FF marker, length, payload.
Bytes Segment(std::uint8_t marker, const Bytes& payload);

// Signature, IHDR 1x1, the chunks, IDAT, IEND (every CRC right).
Bytes Png(const std::vector<Bytes>& chunks);
Bytes PngChunk(const char type[5], const Bytes& data);
// An iTXt XMP chunk, plain or deflated.
Bytes PngXmp(const std::string& packet, bool compressed);

// RIFF WEBP around the chunks (each padded to even).
Bytes Webp(const std::vector<Bytes>& chunks);
Bytes WebpChunk(const char type[5], const Bytes& data);
// A VP8 key-frame header of width x height (no real image data behind it).
Bytes Vp8Frame(int width, int height);
Bytes Vp8lFrame(int width, int height, bool alpha);

struct HeifItem {
  std::uint32_t id;
  std::string type;         // "Exif", "mime", "hvc1"
  std::string contentType;  // for mime
  Bytes data;
  int extents = 1;  // data split over this many extents
};
// ftyp, meta (hdlr, iinf of version-2 infe boxes, iloc version 1 with 4-byte offsets and
// lengths, base offset 0), mdat holding the items' data.
Bytes Heif(const std::vector<HeifItem>& items);
// The Exif item data in the HEIF form: 4-byte offset 6, "Exif\0\0", block.
Bytes HeifExifPayload(const Bytes& tiff);

}  // namespace editfix
