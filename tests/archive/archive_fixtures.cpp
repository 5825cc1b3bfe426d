#include "tests/archive/archive_fixtures.h"

#include <zlib.h>

#include "tests/archive/zip_builder.h"

namespace ziptest {

namespace {

uint32_t Crc(const std::string& s) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

std::string Block4(uint8_t type, uint16_t flags, const std::string& body) {
  std::string head;
  head.push_back(static_cast<char>(type));
  Put16(head, flags);
  Put16(head, static_cast<uint16_t>(7 + body.size()));
  head += body;
  std::string out;
  Put16(out, static_cast<uint16_t>(Crc(head) & 0xFFFF));
  return out + head;
}

std::string Vint(uint64_t n) {
  std::string out;
  do {
    uint8_t b = n & 0x7F;
    n >>= 7;
    out.push_back(static_cast<char>(b | (n ? 0x80 : 0)));
  } while (n);
  return out;
}

std::string Header5(const std::string& body) {
  const std::string h = Vint(body.size()) + body;
  std::string out;
  Put32(out, Crc(h));
  return out + h;
}

}  // namespace

std::string BuildRar4(const std::vector<RarEntry>& entries) {
  std::string out("Rar!\x1A\x07\x00", 7);
  out += Block4(0x73, 0, std::string(6, '\0'));
  for (const RarEntry& e : entries) {
    std::string body;
    Put32(body, static_cast<uint32_t>(e.data.size()));  // packed
    Put32(body, static_cast<uint32_t>(e.data.size()));  // unpacked
    body.push_back(0);                                    // host: MS-DOS
    Put32(body, Crc(e.data));
    Put32(body, 0x5A8E3100);  // DOS date and time
    body.push_back(29);       // version needed
    body.push_back(0x30);     // stored
    Put16(body, static_cast<uint16_t>(e.name.size()));
    Put32(body, 0x20);
    body += e.name;
    out += Block4(0x74, static_cast<uint16_t>(0x8000 | (e.encrypted ? 0x04 : 0)), body) + e.data;
  }
  return out + Block4(0x7B, 0x4000, "");
}

std::string BuildRar5(const std::vector<RarEntry>& entries) {
  std::string out("Rar!\x1A\x07\x01\x00", 8);
  out += Header5(Vint(1) + Vint(0) + Vint(0));
  for (const RarEntry& e : entries) {
    std::string body = Vint(2) + Vint(2) + Vint(e.data.size()) + Vint(0x04) + Vint(e.data.size()) + Vint(0x20);
    Put32(body, Crc(e.data));
    body += Vint(0) + Vint(0) + Vint(e.name.size()) + e.name;
    out += Header5(body) + e.data;
  }
  return out + Header5(Vint(5) + Vint(0) + Vint(0));
}

std::vector<std::string> BuildRar4Volumes(const RarEntry& entry, size_t pieceSize) {
  std::vector<std::string> parts;
  for (size_t at = 0; at < entry.data.size(); at += pieceSize) parts.push_back(entry.data.substr(at, pieceSize));
  std::vector<std::string> volumes;
  for (size_t k = 0; k < parts.size(); ++k) {
    const bool first = k == 0, last = k + 1 == parts.size();
    std::string out("Rar!\x1A\x07\x00", 7);
    // Volume, new numbering, first volume.
    out += Block4(0x73, static_cast<uint16_t>(0x01 | 0x10 | (first ? 0x100 : 0)), std::string(6, '\0'));
    std::string body;
    Put32(body, static_cast<uint32_t>(parts[k].size()));
    Put32(body, static_cast<uint32_t>(entry.data.size()));
    body.push_back(0);
    Put32(body, last ? Crc(entry.data) : Crc(parts[k]));  // the last piece carries the file's CRC
    Put32(body, 0x5A8E3100);
    body.push_back(29);
    body.push_back(0x30);
    Put16(body, static_cast<uint16_t>(entry.name.size()));
    Put32(body, 0x20);
    body += entry.name;
    const uint16_t split = static_cast<uint16_t>((first ? 0 : 0x01) | (last ? 0 : 0x02));
    out += Block4(0x74, static_cast<uint16_t>(0x8000 | split), body) + parts[k];
    out += Block4(0x7B, static_cast<uint16_t>(0x4000 | (last ? 0 : 0x01)), "");
    volumes.push_back(out);
  }
  return volumes;
}

}  // namespace ziptest
