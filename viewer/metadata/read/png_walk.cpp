// The PNG chunk walk: eXIf, the XMP iTXt, iCCP's name and size, and every text chunk offered
// to the generation sources, which are resolved once the walk ends.
#include <cstring>
#include <string>

#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/meta_dump.h"
#include "viewer/metadata/read/container_walk.h"
#include "viewer/metadata/read/meta_text.h"
#include "viewer/metadata/read/sd_sources.h"
#include "viewer/metadata/read/tiff_reader.h"
#include "viewer/metadata/read/xmp_reader.h"

namespace metadata {
namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr char kXmpKeyword[] = "XML:com.adobe.xmp";  // 17 + zero byte

bool IsType(const std::uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// The caller has matched the keyword with its zero (bytes 0 to 17) and checked n > 20, so the flag
// at 18 and the method at 19 can be read and n - 20 is at least 1.
void ReadXmpChunk(const std::uint8_t* p, std::size_t n, MetaDump& dump) {
  if (p[18] != 0) {  // compressed: counted, not expanded
    dump.xmpSeen = true;
    dump.xmpBytes += n - 20;
    return;
  }
  const std::uint8_t* end = p + n;
  const std::uint8_t* q = p + 20;  // past the flag and the method
  // Two zero-terminated fields, the language tag and the translated keyword, stand before the
  // packet. Both may be empty; if either lacks its zero within the chunk, nothing is parsed.
  const auto* lang = static_cast<const std::uint8_t*>(std::memchr(q, 0, static_cast<std::size_t>(end - q)));
  if (!lang) return;
  q = lang + 1;
  const auto* trans = static_cast<const std::uint8_t*>(std::memchr(q, 0, static_cast<std::size_t>(end - q)));
  if (!trans) return;
  ParseXmpPacket(trans + 1, static_cast<std::size_t>(end - trans - 1), dump);
}

void ReadIccp(const std::uint8_t* p, std::size_t n, MetaDump& dump) {
  const auto* zero = static_cast<const std::uint8_t*>(std::memchr(p, 0, n));
  if (!zero) return;
  const std::size_t nameLength = static_cast<std::size_t>(zero - p);
  if (nameLength + 2 > n) return;  // the compression-method byte must follow
  dump.iccSeen = true;
  dump.iccCompressed = true;
  // The size of the compressed profile as stored. For a 4-letter name in a chunk of 100 bytes, the
  // zero is at 4, the method at 5, and 94 bytes remain.
  dump.iccBytes = n - nameLength - 2;
  std::wstring name = TextFromBytes(p, nameLength);
  if (!name.empty()) dump.iccRows.emplace_back(L"desc", std::move(name));
}

}  // namespace

bool ReadPngMetadata(const std::uint8_t* data, std::size_t size, ExifInfo& out, MetaDump* dump) {
  if (!data || size < 20 || std::memcmp(data, kSignature, 8) != 0) return false;
  SdSources sources;
  std::size_t at = 8;
  // Twelve bytes surround each chunk's data: length, type and CRC. Since a chunk must fit whole,
  // at never passes size and the subtraction cannot wrap.
  while (size - at >= 12) {
    const std::size_t length = (std::size_t(data[at]) << 24) | (std::size_t(data[at + 1]) << 16) |
                               (std::size_t(data[at + 2]) << 8) | data[at + 3];
    if (length > size || length > size - at - 12) break;
    const std::uint8_t* type = data + at + 4;
    const std::uint8_t* p = data + at + 8;
    if (IsType(type, "IEND")) break;
    if (IsType(type, "eXIf")) {
      // A TIFF header alone takes 8 bytes.
      if (length > 7) ParseExifTiff(p, length, out, dump);
    } else if (IsType(type, "tEXt") || IsType(type, "zTXt") || IsType(type, "iTXt")) {
      if (dump && IsType(type, "iTXt") && length > 20 && std::memcmp(p, kXmpKeyword, sizeof kXmpKeyword) == 0)
        ReadXmpChunk(p, length, *dump);
      // Not an else: an XMP iTXt is offered to the generation sources too, and this happens with
      // or without a dump.
      if (length > 0) sources.TakePngText(type, p, length);
    } else if (dump && IsType(type, "iCCP") && !dump->iccSeen) {
      ReadIccp(p, length, *dump);
    }
    at += 12 + length;
  }
  // Resolved after the last chunk because one reader may need several texts, whatever their order
  // in the file; ReadNovelAI combines Comment, Description and Source.
  sources.Resolve(out, dump);
  out.parsed = true;
  return true;
}

}  // namespace metadata
