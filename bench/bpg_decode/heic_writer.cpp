/*
 * Builds a one-item HEIF file in memory out of nested, big-endian, length-prefixed boxes. The
 * stream is split into NAL units, with parameter sets and slices gathered apart. Boxes are then
 * put together from the inside out, because a box's size field needs its finished body. The meta
 * box is built twice, as it holds the absolute file position of the slices that follow it.
 */
#include "bench/bpg_decode/heic_writer.h"

#include <cstring>
#include <string>

#include "core/decode/bpg_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

void U8(Bytes& b, uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
void U16(Bytes& b, uint32_t v) {
  U8(b, v >> 8);
  U8(b, v);
}
void U32(Bytes& b, uint32_t v) {
  U16(b, v >> 16);
  U16(b, v);
}
void Tag(Bytes& b, const char* t) { b.insert(b.end(), t, t + 4); }

// The size counts the 8 header bytes too, so a 12-byte body gives 20.
Bytes Box(const char* type, const Bytes& body) {
  Bytes b;
  U32(b, static_cast<uint32_t>(body.size() + 8));
  Tag(b, type);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}
Bytes FullBox(const char* type, uint32_t versionFlags, const Bytes& body) {
  Bytes v;
  U32(v, versionFlags);
  v.insert(v.end(), body.begin(), body.end());
  return Box(type, v);
}
void Append(Bytes& a, const Bytes& b) { a.insert(a.end(), b.begin(), b.end()); }

}  // namespace

std::vector<uint8_t> WriteHeic(const std::vector<uint8_t>& annexB, uint32_t width, uint32_t height,
                               uint32_t chromaFormat, uint32_t bitDepth) {
  const std::vector<vrellcore::BpgNal> nals = vrellcore::SplitBpgNals(annexB.data(), annexB.size());
  Bytes sets[3], slices;
  for (const vrellcore::BpgNal& n : nals) {
    // The type is the six bits below the top bit: a first byte of 0x42 gives 33, the SPS, kept in
    // sets[1].
    const uint32_t type = (n.data[0] >> 1) & 63;
    if (type >= 32 && type <= 34) {
      // A later set of the same type replaces the earlier one, matching the count of 1 written per
      // array below.
      sets[type - 32].assign(n.data, n.data + n.size);
    } else if (type < 32) {
      U32(slices, static_cast<uint32_t>(n.size));
      slices.insert(slices.end(), n.data, n.data + n.size);
    }
  }
  // The copy below skips 3 bytes and takes 12, so a shorter SPS yields an empty result.
  if (sets[1].size() < 15) return {};
  // hvcC: the profile_tier_level bytes follow the SPS's first byte (no emulation bytes there
  // for the profiles used here).
  Bytes hvcc;
  U8(hvcc, 1);
  hvcc.insert(hvcc.end(), sets[1].begin() + 3, sets[1].begin() + 3 + 12);
  U16(hvcc, 0xF000);
  U8(hvcc, 0xFC);
  U8(hvcc, 0xFC | chromaFormat);
  // Depth must be 8 to 15 to fit the three low bits; 10 gives 0xFA.
  U8(hvcc, 0xF8 | (bitDepth - 8));
  U8(hvcc, 0xF8 | (bitDepth - 8));
  U16(hvcc, 0);
  // The low bits hold the length size minus one: 3 matches the four-byte prefixes put before the
  // slices.
  U8(hvcc, (1 << 3) | (1 << 2) | 3);
  U8(hvcc, 3);
  for (int i = 0; i < 3; ++i) {
    U8(hvcc, 0x80 | (32 + i));
    U16(hvcc, 1);
    U16(hvcc, static_cast<uint32_t>(sets[i].size()));
    Append(hvcc, sets[i]);
  }
  Bytes ispe;
  U32(ispe, width);
  U32(ispe, height);
  Bytes ipco = Box("hvcC", hvcc);
  Append(ipco, FullBox("ispe", 0, ispe));
  Bytes ipma;
  U32(ipma, 1);
  U16(ipma, 1);
  U8(ipma, 2);
  // The top bit marks the property essential; the rest is its 1-based place in ipco, so hvcC must
  // stay first and ispe second.
  U8(ipma, 0x81);
  U8(ipma, 0x02);
  Bytes iprp = Box("ipco", ipco);
  Append(iprp, FullBox("ipma", 0, ipma));

  Bytes hdlr;
  U32(hdlr, 0);
  Tag(hdlr, "pict");
  U32(hdlr, 0);
  U32(hdlr, 0);
  U32(hdlr, 0);
  U8(hdlr, 0);
  Bytes pitm;
  U16(pitm, 1);
  Bytes infe;
  U16(infe, 1);
  U16(infe, 0);
  Tag(infe, "hvc1");
  U8(infe, 0);
  Bytes iinf;
  U16(iinf, 1);
  Append(iinf, FullBox("infe", 0x02000000, infe));

  Bytes ftyp;
  Tag(ftyp, "heic");
  U32(ftyp, 0);
  Tag(ftyp, "mif1");
  Tag(ftyp, "heic");
  const Bytes ftypBox = Box("ftyp", ftyp);

  // The item's offset depends on the size of the meta box, which does not depend on it.
  auto meta = [&](uint32_t offset) {
    Bytes iloc;
    // Offset and length fields are four bytes each, whatever their values.
    U8(iloc, 0x44);
    U8(iloc, 0x00);
    U16(iloc, 1);
    U16(iloc, 1);
    U16(iloc, 0);
    U16(iloc, 1);
    U32(iloc, offset);
    U32(iloc, static_cast<uint32_t>(slices.size()));
    Bytes m = FullBox("hdlr", 0, hdlr);
    Append(m, FullBox("pitm", 0, pitm));
    Append(m, FullBox("iinf", 0, iinf));
    Append(m, FullBox("iloc", 0, iloc));
    Append(m, Box("iprp", iprp));
    return FullBox("meta", 0, m);
  };
  const size_t metaSize = meta(0).size();
  Bytes file = ftypBox;
  // The final 8 steps over the mdat header: with a 24-byte ftyp and a 300-byte meta, the slices
  // start at 332.
  Append(file, meta(static_cast<uint32_t>(ftypBox.size() + metaSize + 8)));
  Append(file, Box("mdat", slices));
  return file;
}
