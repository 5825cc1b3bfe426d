/*
 * Builds small image containers in memory, from byte helpers up to whole files, so that tests can
 * state every offset as a sum of known sizes. Chunk, segment and box builders add type, length and
 * any checksum or padding, and the file builders join their results in order. Nothing is
 * validated, so a test can pass in broken pieces or overwrite bytes of the result. PNG, JPEG and
 * HEIF numbers are big-endian, those of RIFF little-endian. HEIF alone needs two passes, because
 * its index stores absolute offsets of data that comes after it.
 */
#include "tests/metadata/edit/metaedit_fixtures.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

namespace editfix {

namespace {

void Be16(Bytes& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
void Be32(Bytes& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}
void Le32(Bytes& b, std::uint32_t v) {
  for (int s = 0; s < 32; s += 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}
// The size field counts its own 4 bytes and the type as well as the payload, so an empty box has
// size 8.
Bytes Box(const char type[5], const Bytes& payload) {
  Bytes b;
  Be32(b, static_cast<std::uint32_t>(payload.size() + 8));
  b.insert(b.end(), type, type + 4);
  Append(b, payload);
  return b;
}

}  // namespace

// Digits pair up across anything that is not a hex digit, so the grouping in the text is free. A
// single digit left at the end is dropped.
Bytes Hex(const std::string& text) {
  Bytes out;
  int hi = -1;
  for (char c : text) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else continue;
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(hi * 16 + v));
      hi = -1;
    }
  }
  return out;
}

std::string ToHex(const Bytes& bytes) {
  std::string s;
  // Room for a blank, two digits and the NUL.
  char b[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", bytes[i]);
    s += b;
  }
  return s;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// Each part starts where the one before ends: IFD0 at 8 is 2 + 2 * 12 + 4 = 30 bytes, DateTime is
// at 0x26, the Exif IFD at 0x3A, and its two dates are at 0x58 and 0x6C. The block is 128 bytes, a
// number that tests rely on.
Bytes DateBlock() {
  Bytes b = Hex("49 49 2A 00 08 00 00 00");
  Append(b, Hex("02 00  32 01 02 00 14 00 00 00 26 00 00 00  69 87 04 00 01 00 00 00 3A 00 00 00  00 00 00 00"));
  Append(b, Text(std::string("2020:01:02 03:04:05") + '\0'));
  Append(b, Hex("02 00  03 90 02 00 14 00 00 00 58 00 00 00  04 90 02 00 14 00 00 00 6C 00 00 00  00 00 00 00"));
  Append(b, Text(std::string("2020:01:02 03:04:05") + '\0'));
  Append(b, Text(std::string("2020:01:02 03:04:05") + '\0'));
  return b;
}

Bytes Segment(std::uint8_t marker, const Bytes& payload) {
  Bytes b{0xFF, marker};
  // The length counts itself but not the marker. It has 16 bits, so a payload may be at most 65533
  // bytes.
  Be16(b, static_cast<unsigned>(payload.size() + 2));
  Append(b, payload);
  return b;
}

Bytes Jpeg(const Bytes* tiff, const std::vector<Bytes>& segments) {
  Bytes b{0xFF, 0xD8};
  if (tiff) {
    Bytes payload = Text(std::string("Exif\0\0", 6));
    Append(payload, *tiff);
    Append(b, Segment(0xE1, payload));
  }
  // The explicit count of 14 is needed because the text holds NULs, at which a plain literal would
  // end.
  Append(b, Segment(0xE0, Text(std::string("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14))));
  for (const Bytes& s : segments) Append(b, s);
  Append(b, Segment(0xDA, Hex("01 01 00 00 3F 00")));
  Append(b, Hex("12 34 56 78 FF 00 9A FF D9"));
  return b;
}

Bytes PngChunk(const char type[5], const Bytes& data) {
  Bytes b;
  Be32(b, static_cast<std::uint32_t>(data.size()));
  b.insert(b.end(), type, type + 4);
  Append(b, data);
  // The CRC covers type and data but not the length, hence the start at byte 4.
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), b.data() + 4, static_cast<uInt>(data.size() + 4));
  Be32(b, static_cast<std::uint32_t>(crc));
  return b;
}

Bytes Png(const std::vector<Bytes>& chunks) {
  Bytes b = Hex("89 50 4E 47 0D 0A 1A 0A");
  Append(b, PngChunk("IHDR", Hex("00 00 00 01 00 00 00 01 08 00 00 00 00")));
  for (const Bytes& c : chunks) Append(b, c);
  Append(b, PngChunk("IDAT", Hex("78 9C 63 60 00 00 00 02 00 01")));
  Append(b, PngChunk("IEND", {}));
  return b;
}

Bytes PngXmp(const std::string& packet, bool compressed) {
  Bytes d = Text("XML:com.adobe.xmp");
  d.push_back(0);
  d.push_back(compressed ? 1 : 0);
  d.push_back(0);
  d.push_back(0);  // language
  d.push_back(0);  // translated keyword
  if (compressed) {
    // On entry n is the room in z and on return the bytes used, so z is cut to fit afterwards.
    uLongf n = compressBound(static_cast<uLong>(packet.size()));
    Bytes z(n);
    compress(z.data(), &n, reinterpret_cast<const Bytef*>(packet.data()), static_cast<uLong>(packet.size()));
    z.resize(n);
    Append(d, z);
  } else {
    Append(d, Text(packet));
  }
  return PngChunk("iTXt", d);
}

Bytes WebpChunk(const char type[5], const Bytes& data) {
  Bytes b(type, type + 4);
  Le32(b, static_cast<std::uint32_t>(data.size()));
  Append(b, data);
  // The pad byte is not part of the size written above.
  if (data.size() % 2) b.push_back(0);
  return b;
}

Bytes Webp(const std::vector<Bytes>& chunks) {
  Bytes body = Text("WEBP");
  for (const Bytes& c : chunks) Append(body, c);
  Bytes b = Text("RIFF");
  // The size counts the WEBP tag and the chunks, which is the file length less 8.
  Le32(b, static_cast<std::uint32_t>(body.size()));
  Append(b, body);
  return b;
}

Bytes Vp8Frame(int width, int height) {
  // The low bit of the first byte is 0 for a key frame, and 9D 01 2A is the start code. Width and
  // height have 14 bits each, so values must stay below 16384.
  Bytes d = Hex("50 01 00 9D 01 2A");
  d.push_back(static_cast<std::uint8_t>(width));
  d.push_back(static_cast<std::uint8_t>(width >> 8));
  d.push_back(static_cast<std::uint8_t>(height));
  d.push_back(static_cast<std::uint8_t>(height >> 8));
  Append(d, Hex("00 00 00 00"));
  return WebpChunk("VP8 ", d);
}

Bytes Vp8lFrame(int width, int height, bool alpha) {
  // Both sizes are stored less one in 14 bits each: 16 x 8 with alpha gives 15 | 7 << 14 | 1 << 28
  // = 0x1001C00F.
  const std::uint32_t bits = static_cast<std::uint32_t>(width - 1) | (static_cast<std::uint32_t>(height - 1) << 14) |
                             (alpha ? 1u << 28 : 0u);
  Bytes d{0x2F};
  Le32(d, bits);
  d.push_back(0);
  return WebpChunk("VP8L", d);
}

Bytes HeifExifPayload(const Bytes& tiff) {
  Bytes b = Hex("00 00 00 06");
  Append(b, Text(std::string("Exif\0\0", 6)));
  Append(b, tiff);
  return b;
}

Bytes Heif(const std::vector<HeifItem>& items) {
  const Bytes ftyp = Box("ftyp", Text(std::string("heic\0\0\0\0mif1heic", 16)));
  Bytes hdlr = Hex("00 00 00 00 00 00 00 00");
  Append(hdlr, Text("pict"));
  hdlr.insert(hdlr.end(), 13, 0);
  Bytes iinfPayload = Hex("00 00 00 00");
  Be16(iinfPayload, static_cast<unsigned>(items.size()));
  for (const HeifItem& it : items) {
    Bytes infe = Hex("02 00 00 00");
    Be16(infe, it.id);
    Be16(infe, 0);
    Append(infe, Text(it.type.substr(0, 4)));
    infe.push_back(0);
    if (!it.contentType.empty()) {
      Append(infe, Text(it.contentType));
      infe.push_back(0);
    }
    Append(iinfPayload, Box("infe", infe));
  }
  auto iloc = [&](std::uint32_t dataStart) {
    // The 44 sets offsets and lengths to 4 bytes each, and the 00 after it leaves out base offset
    // and index.
    Bytes p = Hex("01 00 00 00 44 00");
    Be16(p, static_cast<unsigned>(items.size()));
    std::uint32_t at = dataStart;
    for (const HeifItem& it : items) {
      Be16(p, it.id);
      Be16(p, 0);
      Be16(p, 0);
      Be16(p, static_cast<unsigned>(it.extents));
      const std::uint32_t n = static_cast<std::uint32_t>(it.data.size());
      for (int e = 0; e < it.extents; ++e) {
        // Cuts the data into adjoining parts without losing a remainder: 138 bytes in two extents
        // give 0 to 69 and 69 to 138.
        const std::uint32_t from = n * e / it.extents, to = n * (e + 1) / it.extents;
        Be32(p, at + from);
        Be32(p, to - from);
      }
      at += n;
    }
    return Box("iloc", p);
  };
  auto meta = [&](std::uint32_t dataStart) {
    Bytes p = Hex("00 00 00 00");
    Append(p, Box("hdlr", hdlr));
    Append(p, Box("iinf", iinfPayload));
    Append(p, iloc(dataStart));
    return Box("meta", p);
  };
  // The offsets have a fixed width, so a trial meta built with 0 has the same size as the final
  // one. The 8 is the header of mdat.
  const std::uint32_t dataStart = static_cast<std::uint32_t>(ftyp.size() + meta(0).size() + 8);
  Bytes mdat;
  for (const HeifItem& it : items) Append(mdat, it.data);
  Bytes file = ftyp;
  Append(file, meta(dataStart));
  Append(file, Box("mdat", mdat));
  return file;
}

}  // namespace editfix
