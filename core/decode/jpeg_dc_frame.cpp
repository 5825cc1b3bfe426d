/*
 * Walks the header segments from SOI to the first scan and fills one JpegDcFrame, returning false
 * as soon as something falls outside what the DC reader takes. Tables may come before or after the
 * frame header, but both must precede the scan header, because ReadSos checks its ids and table
 * numbers against what has been stored by then. ReadSos then lays the components out as the slots
 * of an MCU. The frame passed in must be freshly constructed: maxima, scales and slot counts build
 * on their defaults. After a false return its contents are partial.
 */
#include "core/decode/jpeg_dc_frame.h"

#include <algorithm>
#include <cstring>

namespace vrellcore {

namespace {

constexpr uint32_t kMaxSide = 65500;

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// Needs `total` to be the sum of the 16 counts and at most 256; ReadDht checks that before the
// copy into `values`. `defined` is set last, so a refused table stays undefined.
bool BuildHuffman(const uint8_t* counts, const uint8_t* values, int total, bool dc, JpegDcHuffman& h) {
  h = JpegDcHuffman{};
  std::memcpy(h.values, values, static_cast<size_t>(total));
  int code = 0, k = 0;
  for (int len = 1; len <= 16; ++len) {
    const int n = counts[len - 1];
    if (n == 0) {
      h.maxCode[len] = -1;
    } else {
      // A code of this length finds its symbol at values[code + valOffset[len]]. With two codes of
      // length 2 and three of length 3, the latter start at code 4 and k = 2, so the offset is -2
      // and codes 4 to 6 give values 2 to 4.
      h.valOffset[len] = k - code;
      for (int i = 0; i < n; ++i, ++k, ++code) {
        // libjpeg refuses a table whose codes of one length reach all ones.
        if (code >= (1 << len) - 1) return false;
        const uint8_t sym = values[k];
        if (dc && sym > 15) return false;
        if (len <= kJpegDcLookBits) {
          const int shift = kJpegDcLookBits - len;
          // Each index that begins with this code gets its entry, whatever bits follow: code 01 of
          // length 2 has shift 8 and fills 256 to 511.
          for (int fill = 0; fill < (1 << shift); ++fill) {
            const int at = (code << shift) | fill;
            h.dcLook[at] = static_cast<uint16_t>(len | (sym << 8));
            if (!dc) {
              const int r = sym >> 4, s = sym & 15;
              h.acAdvance[at] = static_cast<uint8_t>(len + s);
              // A zero magnitude size moves k only for run 15, by 16; any other run with size 0
              // counts as the end of block.
              h.acStep[at] = static_cast<uint8_t>(s ? r + 1 : (r == 15 ? 16 : 0));
            }
          }
        }
      }
      h.maxCode[len] = code - 1;
    }
    code <<= 1;
  }
  // Larger than any 17-bit code, so a search by length that compares with maxCode stops here at
  // the latest.
  h.maxCode[17] = 0x7FFFFFFF;
  h.defined = true;
  return true;
}

// One segment may hold several tables back to back; each takes 17 bytes plus its symbols, and the
// segment must end exactly after the last.
bool ReadDht(const uint8_t* p, size_t len, JpegDcFrame& f) {
  while (len > 0) {
    if (len < 17) return false;
    const int tc = p[0] >> 4, th = p[0] & 15;
    if (tc > 1 || th > 3) return false;
    int total = 0;
    for (int i = 0; i < 16; ++i) total += p[1 + i];
    if (total > 256 || len < 17 + static_cast<size_t>(total)) return false;
    if (!BuildHuffman(p + 1, p + 17, total, tc == 0, tc == 0 ? f.dcTables[th] : f.acTables[th])) return false;
    p += 17 + total;
    len -= 17 + static_cast<size_t>(total);
  }
  return true;
}

bool ReadDqt(const uint8_t* p, size_t len, JpegDcFrame& f) {
  while (len > 0) {
    const int pq = p[0] >> 4, tq = p[0] & 15;
    if (pq > 1 || tq > 3) return false;
    const size_t bytes = 1 + 64 * static_cast<size_t>(pq + 1);
    if (len < bytes) return false;
    for (int i = 0; i < 64; ++i) {
      const int q = pq ? Be16(p + 1 + 2 * i) : p[1 + i];
      // libjpeg keeps the factors of its scaled inverse DCTs in 16 bits.
      if (q > 32767) return false;
      f.quant[tq][kJpegNaturalOrder[i]] = static_cast<int16_t>(q);
    }
    f.quantDefined[tq] = true;
    p += bytes;
    len -= bytes;
  }
  return true;
}

bool ReadSof(const uint8_t* p, size_t len, JpegDcFrame& f) {
  if (len < 6 || p[0] != 8) return false;
  f.height = Be16(p + 1);
  f.width = Be16(p + 3);
  f.count = p[5];
  if (f.width == 0 || f.height == 0 || f.width > kMaxSide || f.height > kMaxSide) return false;
  if ((f.count != 1 && f.count != 3) || len != 6 + 3 * static_cast<size_t>(f.count)) return false;
  for (int c = 0; c < f.count; ++c) {
    JpegDcComponent& k = f.comps[c];
    k.id = p[6 + 3 * c];
    k.h = p[7 + 3 * c] >> 4;
    k.v = p[7 + 3 * c] & 15;
    k.quant = p[8 + 3 * c];
    // Zero factors have to go here, as the sampling checks below divide by them.
    if (k.h < 1 || k.h > 4 || k.v < 1 || k.v > 4 || k.quant > 3) return false;
    // ReadSos finds components by id, so two with the same id could not be told apart.
    for (int o = 0; o < c; ++o)
      if (f.comps[o].id == k.id) return false;
  }
  if (f.count == 1) {
    // One component is its own MCU whatever factors it declares.
    f.comps[0].h = f.comps[0].v = 1;
  }
  for (int c = 0; c < f.count; ++c) {
    f.hMax = std::max(f.hMax, f.comps[c].h);
    f.vMax = std::max(f.vMax, f.comps[c].v);
  }
  for (int c = 0; c < f.count; ++c) {
    JpegDcComponent& k = f.comps[c];
    // For 4:2:0, hMax = vMax = 2 and chroma has h = v = 1, so `scaled` doubles once to 2. For
    // 4:2:2, vMax = 1 is not divisible by 2 and it stays 1.
    if (f.hMax % k.h || f.vMax % k.v) return false;
    while (k.scaled < 8 && f.hMax % (k.h * k.scaled * 2) == 0 && f.vMax % (k.v * k.scaled * 2) == 0) k.scaled *= 2;
    // Only the 2 x 2 reduction is read here; 4 x 4 (4:1:0 at its extreme) is libjpeg's.
    if (k.scaled > 2) return false;
    if (k.scaled == 2) f.anyTwoByTwo = true;
  }
  return true;
}

bool ReadSos(const uint8_t* p, size_t len, JpegDcFrame& f) {
  if (f.count == 0 || len < 1) return false;
  const int ns = p[0];
  if (ns != f.count || len != 4 + 2 * static_cast<size_t>(ns)) return false;
  int order[3] = {};
  bool seen[3] = {};
  for (int i = 0; i < ns; ++i) {
    const int id = p[1 + 2 * i], td = p[2 + 2 * i] >> 4, ta = p[2 + 2 * i] & 15;
    int c = 0;
    while (c < f.count && f.comps[c].id != id) ++c;
    if (c == f.count || seen[c] || td > 3 || ta > 3) return false;
    if (!f.dcTables[td].defined || !f.acTables[ta].defined || !f.quantDefined[f.comps[c].quant]) return false;
    seen[c] = true;
    order[i] = c;
    const JpegDcComponent& k = f.comps[c];
    // These pointers lead into `f` itself, so a copied frame would still refer to the tables of
    // the original.
    f.slotCoder[i] = JpegDcCoder{&f.dcTables[td], &f.acTables[ta], k.scaled == 2 ? f.quant[k.quant] : nullptr};
  }
  const uint8_t* tail = p + 1 + 2 * ns;
  if (tail[0] != 0 || tail[1] != 63 || tail[2] != 0) return false;
  if (f.count == 3) {
    // libjpeg's reading of the colour space: JFIF means YCbCr, then the Adobe transform,
    // then component ids R, G, B.
    const bool rgbIds = f.comps[0].id == 82 && f.comps[1].id == 71 && f.comps[2].id == 66;
    if (!f.jfif && f.adobe && f.adobeTransform != 1) return false;
    if (!f.jfif && !f.adobe && rgbIds) return false;
  }
  // slotCoder has so far been indexed by scan component. The loop below refills it by slot, and a
  // 2 x 2 luma would overwrite entries 1 and 2 before they are read.
  const JpegDcCoder coders[3] = {f.slotCoder[0], f.slotCoder[1], f.slotCoder[2]};
  f.slots = 0;
  for (int i = 0; i < ns; ++i) {
    const JpegDcComponent& k = f.comps[order[i]];
    for (int dy = 0; dy < k.v; ++dy)
      for (int dx = 0; dx < k.h; ++dx) {
        if (f.slots == kJpegDcMaxBlocksPerMcu) return false;
        f.slotComp[f.slots] = order[i];
        f.slotDx[f.slots] = dx;
        f.slotDy[f.slots] = dy;
        f.slotCoder[f.slots] = coders[i];
        ++f.slots;
        if (coders[i].quant) ++f.twoByTwoSlots;
        // Written after the increment, so entry s counts the 2 x 2 blocks in slots before s. For
        // 4:2:0 with luma first, entries 0 to 4 are 0, entry 5 is 1 and entry 6 is 2.
        f.twoByTwoBefore[f.slots] = f.twoByTwoSlots;
      }
  }
  if (f.count == 1) {
    f.mcusX = (f.width + 7) / 8;
    f.mcusY = (f.height + 7) / 8;
  } else {
    // Rounded up to whole MCUs: width 100 with hMax 2 gives 115 / 16 = 7. The 4:2:0 planes are
    // then 7 x 2 = 14 samples wide for luma and chroma alike, more than the 13 output pixels.
    f.mcusX = (f.width + 8 * f.hMax - 1) / (8 * f.hMax);
    f.mcusY = (f.height + 8 * f.vMax - 1) / (8 * f.vMax);
  }
  for (int c = 0; c < f.count; ++c) {
    f.planeW[c] = f.mcusX * static_cast<uint32_t>(f.comps[c].h * f.comps[c].scaled);
    f.planeH[c] = f.mcusY * static_cast<uint32_t>(f.comps[c].v * f.comps[c].scaled);
  }
  return true;
}

}  // namespace

bool ReadJpegDcFrame(const uint8_t* data, size_t size, JpegDcFrame& f) {
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
  size_t at = 2;
  bool sof = false;
  for (;;) {
    if (at + 4 > size || data[at] != 0xFF) return false;
    while (at + 4 <= size && data[at + 1] == 0xFF) ++at;
    // Skipping fill bytes moves `at`, so the marker code and length have to be checked against the
    // end again.
    if (at + 4 > size) return false;
    const uint8_t code = data[at + 1];
    const size_t len = Be16(data + at + 2);
    // The length counts its own two bytes; a smaller value would make bodyLen wrap around.
    if (len < 2 || at + 2 + len > size) return false;
    const uint8_t* body = data + at + 4;
    const size_t bodyLen = len - 2;
    switch (code) {
      case 0xC0:
      case 0xC1:
        if (sof || !ReadSof(body, bodyLen, f)) return false;
        sof = true;
        break;
      case 0xC4:
        if (!ReadDht(body, bodyLen, f)) return false;
        break;
      case 0xDB:
        if (!ReadDqt(body, bodyLen, f)) return false;
        break;
      case 0xDD:
        if (bodyLen != 2) return false;
        f.restartInterval = Be16(body);
        break;
      case 0xDA:
        if (!sof || !ReadSos(body, bodyLen, f)) return false;
        f.scanStart = at + 2 + len;
        return true;
      case 0xFE:
        break;
      default:
        if (code < 0xE0 || code > 0xEF) return false;
        // Comparing 5 bytes includes the zero that ends "JFIF".
        if (code == 0xE0 && bodyLen >= 5 && std::memcmp(body, "JFIF", 5) == 0) f.jfif = true;
        if (code == 0xEE && bodyLen >= 12 && std::memcmp(body, "Adobe", 5) == 0) {
          f.adobe = true;
          f.adobeTransform = body[11];
        }
        break;
    }
    at += 2 + len;
  }
}

}  // namespace vrellcore
