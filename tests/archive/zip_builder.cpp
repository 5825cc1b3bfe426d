/*
 * Assembles ZIP archives in memory as strings of little-endian fields. The Put helpers feed the
 * extra-field and end-record makers, and Build joins the parts in file order: local headers with
 * their data, the central directory, then the end records. Each offset is noted before its part is
 * appended, because the directory and the end records point back to it. Values go in as given,
 * with no check that they agree, and the entries' CRC fields hold 0.
 */
#include "tests/archive/zip_builder.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace ziptest {

// The low byte goes first: 0x5A21 is stored as 21 5A. The wider versions split their value and
// rely on this order.
void Put16(Bytes& b, uint16_t v) {
  b.push_back(char(v & 0xFF));
  b.push_back(char(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, uint16_t(v & 0xFFFF));
  Put16(b, uint16_t(v >> 16));
}
void Put64(Bytes& b, uint64_t v) {
  Put32(b, uint32_t(v));
  Put32(b, uint32_t(v >> 32));
}

Bytes ExtraField(uint16_t id, const Bytes& data) {
  Bytes b;
  Put16(b, id);
  Put16(b, uint16_t(data.size()));
  return b + data;
}

Bytes UnicodePathExtra(const Bytes& utf8Name) {
  Bytes data;
  data.push_back(1);     // version
  Put32(data, 0x12345678);  // CRC of the header name: not checked by readers
  return ExtraField(0x7075, data + utf8Name);
}

Bytes EndRecord(uint16_t count, uint32_t dirSize, uint32_t dirOffset, const Bytes& comment) {
  Bytes b = "PK\x05\x06";
  Put16(b, 0);
  Put16(b, 0);
  Put16(b, count);
  Put16(b, count);
  Put32(b, dirSize);
  Put32(b, dirOffset);
  Put16(b, uint16_t(comment.size()));
  return b + comment;
}

Layout Build(const std::vector<Entry>& entries, const Bytes& comment, bool zip64) {
  Layout out;
  std::vector<uint32_t> offsets;
  for (const Entry& e : entries) {
    offsets.push_back(uint32_t(out.bytes.size()));
    Bytes h = "PK\x03\x04";
    Put16(h, 20);
    Put16(h, e.flags);
    Put16(h, e.method);
    Put16(h, 0);
    Put16(h, 0x21);
    Put32(h, 0);
    Put32(h, uint32_t(e.data.size()));
    Put32(h, uint32_t(e.data.size()));
    Put16(h, uint16_t(e.name.size()));
    Put16(h, 0);
    out.bytes += h + e.name + e.data;
  }
  out.dirOffset = out.bytes.size();
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    Bytes c = "PK\x01\x02";
    c.push_back(20);
    c.push_back(char(e.hostSystem));
    Put16(c, 20);
    Put16(c, e.flags);
    Put16(c, e.method);
    Put16(c, 0x6000);  // 12:00
    Put16(c, 0x5A21);  // 2025-01-01
    Put32(c, 0);
    // The override reaches only the directory; the local header above keeps the true size.
    const uint32_t size = e.sizeOverride ? e.sizeOverride : uint32_t(e.data.size());
    Put32(c, size);
    Put32(c, size);
    Put16(c, uint16_t(e.name.size()));
    // The recorded length may differ from the extra bytes appended below, for instance 500 for a
    // 12-byte block.
    Put16(c, e.extraLengthOverride != 0xFFFF ? e.extraLengthOverride : uint16_t(e.extra.size()));
    Put16(c, 0);
    Put16(c, 0);
    Put16(c, 0);
    Put32(c, 0);
    Put32(c, offsets[i]);
    out.bytes += c + e.name + e.extra;
  }
  out.dirSize = out.bytes.size() - out.dirOffset;
  if (zip64) {
    const uint64_t recordAt = out.bytes.size();
    Bytes r = "PK\x06\x06";
    // The size leaves out the signature and this field: 56 - 12 = 44. With the 20-byte locator,
    // the record starts 76 bytes before endOffset, and tests patch it by that distance.
    Put64(r, 44);
    Put16(r, 45);
    Put16(r, 45);
    Put32(r, 0);
    Put32(r, 0);
    Put64(r, entries.size());
    Put64(r, entries.size());
    Put64(r, out.dirSize);
    Put64(r, out.dirOffset);
    Bytes l = "PK\x06\x07";
    Put32(l, 0);
    Put64(l, recordAt);
    Put32(l, 1);
    out.bytes += r + l;
    out.endOffset = out.bytes.size();
    out.bytes += EndRecord(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, comment);
  } else {
    out.endOffset = out.bytes.size();
    out.bytes += EndRecord(uint16_t(entries.size()), uint32_t(out.dirSize), uint32_t(out.dirOffset), comment);
  }
  return out;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), std::streamsize(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

std::string WriteInto(const std::string& dir, const std::string& name, const Bytes& bytes) {
  WriteFile(dir + "/" + name, bytes);
  return dir + "/" + name;
}

Bytes ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  // A file that cannot be opened gives an empty string here, while WriteFile throws.
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace ziptest
