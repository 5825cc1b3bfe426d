/*
 * Builds test inputs as byte strings in memory and moves them to and from disk. The tar, PNG and
 * QOI builders return plain strings, so a test joins pieces or cuts them short before use.
 * Big-endian numbers go through Be32, and PNG parts through Chunk, which adds length and CRC.
 * PngTexts walks the same chunk layout in the other direction.
 */
#include "tests/shell/fixtures.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

namespace shellfix {

namespace {

void Be32(std::string& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>((v >> s) & 0xFF));
}

// The CRC covers the type and the data but not the length, so those two are joined first. `type`
// must have at least four characters.
void Chunk(std::string& png, const char* type, const std::string& data) {
  Be32(png, static_cast<uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  png += body;
  Be32(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

}  // namespace

std::string Folder(const std::string& hint) { return testenv::MakeTempDir(hint); }

bool In(const std::string& folder, const std::string& command) {
  return testtool::Shell("cd '" + folder + "' && " + command) == 0;
}

// A file that can't be opened gives an empty string, the same as an empty file.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string TarHeader(const std::string& name, uint64_t size, const std::string& prefix, bool base256) {
  std::string h(512, '\0');
  std::memcpy(&h[0], name.data(), std::min<size_t>(name.size(), 100));
  std::memcpy(&h[100], "0000644", 7);
  std::memcpy(&h[108], "0000000", 7);
  std::memcpy(&h[116], "0000000", 7);
  if (base256) {
    // The set top bit marks a binary size. Its low eight bytes go big-endian into 128 to 135: 300
    // (0x12C) puts 0x01 at 134 and 0x2C at 135.
    h[124] = static_cast<char>(0x80);
    for (int i = 0; i < 8; ++i) h[135 - i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  } else {
    char field[13];
    // Eleven octal digits hold sizes below 8 GiB; 300 becomes 00000000454.
    std::snprintf(field, sizeof field, "%011llo", static_cast<unsigned long long>(size));
    std::memcpy(&h[124], field, 11);
  }
  std::memcpy(&h[136], "00000000000", 11);
  h[156] = '0';
  std::memcpy(&h[257], "ustar", 6);
  std::memcpy(&h[263], "00", 2);
  std::memcpy(&h[345], prefix.data(), std::min<size_t>(prefix.size(), 155));
  // The checksum is taken with its own field as spaces, so this must follow every other write to
  // the header.
  std::memset(&h[148], ' ', 8);
  unsigned sum = 0;
  // Unsigned, so that bytes from 0x80 up add to the sum rather than subtract.
  for (unsigned char c : h) sum += c;
  char check[8];
  std::snprintf(check, sizeof check, "%06o", sum);
  std::memcpy(&h[148], check, 7);
  return h;
}

std::string TarBody(const std::string& bytes) {
  std::string b = bytes;
  // Rounds up to whole blocks: 3 gives 512, 512 stays 512 and 0 stays empty.
  b.resize((bytes.size() + 511) / 512 * 512, '\0');
  return b;
}

std::string TarEnd() { return std::string(1024, '\0'); }

std::string Png(uint32_t w, uint32_t h, uint32_t rows) {
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  Be32(ihdr, w);
  Be32(ihdr, h);
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);
  Chunk(png, "IHDR", ihdr);
  // Each row is a filter byte (0, none) and four bytes a pixel.
  std::string raw(static_cast<size_t>(w * 4 + 1) * rows, '\0');
  std::string packed(compressBound(static_cast<uLong>(raw.size())), '\0');
  // `n` goes in as the buffer's capacity and comes back as the compressed length.
  uLongf n = static_cast<uLongf>(packed.size());
  compress(reinterpret_cast<Bytef*>(packed.data()), &n, reinterpret_cast<const Bytef*>(raw.data()),
           static_cast<uLong>(raw.size()));
  packed.resize(n);
  Chunk(png, "IDAT", packed);
  Chunk(png, "IEND", "");
  return png;
}

std::string Qoi(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  std::string q = "qoif";
  Be32(q, w);
  Be32(q, h);
  q += std::string("\x04\x00", 2);
  for (uint64_t i = 0; i < static_cast<uint64_t>(w) * h; ++i) {
    q.push_back(static_cast<char>(0xFF));
    q += {static_cast<char>(r), static_cast<char>(g), static_cast<char>(b), static_cast<char>(a)};
  }
  return q + std::string(7, '\0') + "\x01";
}

std::vector<std::pair<std::string, std::string>> PngTexts(const std::string& png) {
  std::vector<std::pair<std::string, std::string>> texts;
  size_t pos = 8;
  while (pos + 12 <= png.size()) {
    const uint32_t len = (uint32_t(uint8_t(png[pos])) << 24) | (uint32_t(uint8_t(png[pos + 1])) << 16) |
                         (uint32_t(uint8_t(png[pos + 2])) << 8) | uint8_t(png[pos + 3]);
    // The loop condition keeps this subtraction from wrapping. A chunk cut short ends the walk,
    // and the texts found so far are returned.
    if (len > png.size() - pos - 12) break;
    if (png.compare(pos + 4, 4, "tEXt") == 0) {
      const std::string body = png.substr(pos + 8, len);
      const size_t nul = body.find('\0');
      if (nul != std::string::npos) texts.emplace_back(body.substr(0, nul), body.substr(nul + 1));
    }
    pos += 12 + len;
  }
  return texts;
}

}  // namespace shellfix
