// BMP, DIB and RLE files: our own reader (core, 40-, 52-, 56-, 108- and 124-byte info
// headers; 1/4/8-bit palettes, RLE4/RLE8, 16/24/32-bit with or without bit fields).
// Uncompressed rows are read in place, and a file too short for its declared rows is
// refused before any row is made. Run-length files are indexed once (where each file row
// starts in the stream) and expanded row by row; rows the stream never reaches (skipped
// by a delta, after the end-of-bitmap code or after the end of the data) stay black.
#include <algorithm>

#include "platform/imaging/codecs.h"

namespace plat::imaging::detail {

namespace {

uint32_t Le32(const uint8_t* p) { return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

struct Mask {
  uint32_t mask = 0;
  int shift = 0, bits = 0;
  void Set(uint32_t m) {
    mask = m;
    shift = 0;
    bits = 0;
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    while (shift + bits < 32 && ((m >> (shift + bits)) & 1)) ++bits;
  }
  uint8_t Get(uint32_t v) const {
    if (!mask) return 0;
    const uint32_t x = (v & mask) >> shift;
    const uint32_t max = bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1);
    return static_cast<uint8_t>((static_cast<uint64_t>(x) * 255 + max / 2) / max);
  }
};

struct BmpInfo {
  uint32_t w = 0, h = 0;
  bool topDown = false;
  uint16_t bpp = 0;
  uint32_t compression = 0;
  std::vector<uint8_t> palette;  // BGRA
  Mask r, g, b, a;
  bool hasAlpha = false;
  size_t pixelOffset = 0;
  size_t rowBytes = 0;    // one file row with its padding to 4 bytes
  size_t pixelBytes = 0;  // the pixels of one row without the padding
};

class BmpFrame : public Frame {
 public:
  BmpFrame(const uint8_t* d, size_t n, BmpInfo info, std::shared_ptr<DecodeLimits> limits)
      : d_(d), n_(n), i_(std::move(info)), limits_(std::move(limits)) {}
  uint32_t Width() const override { return i_.w; }
  uint32_t Height() const override { return i_.h; }
  PixelFormat Format() const override { return i_.hasAlpha ? kFormat32bppBGRA : kFormat32bppBGR; }
  const std::vector<std::vector<uint8_t>>& ColorContexts() const override { return none_; }
  // Rows a run-length stream never enters are black.
  bool UniformRow(uint32_t y, uint8_t* pixel) override {
    if ((i_.compression != 1 && i_.compression != 2) || y >= i_.h) return false;
    if (rows_.empty() && !IndexRle()) return false;
    if (rows_[i_.topDown ? y : i_.h - 1 - y].entered) return false;
    pixel[0] = pixel[1] = pixel[2] = 0, pixel[3] = 255;
    return true;
  }
  bool CopyRows(uint32_t y, uint32_t count, uint8_t* buffer, size_t stride) override {
    if (static_cast<uint64_t>(y) + count > i_.h) return false;
    const bool rle = i_.compression == 1 || i_.compression == 2;
    if (rle && rows_.empty() && !IndexRle()) return false;
    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t row = y + k;
      const uint32_t fileRow = i_.topDown ? row : i_.h - 1 - row;
      uint8_t* out = buffer + k * stride;
      if (rle) {
        ExpandRleRow(fileRow, out);
        continue;
      }
      const size_t off = i_.pixelOffset + static_cast<size_t>(fileRow) * i_.rowBytes;
      if (off + i_.pixelBytes > n_) return false;  // refused at open; kept as a guard
      DecodeRow(d_ + off, out);
    }
    return true;
  }

 private:
  void Pal(uint32_t idx, uint8_t* out) const {
    if (idx * 4 + 3 < i_.palette.size()) {
      std::memcpy(out, &i_.palette[idx * 4], 3);
    } else {
      out[0] = out[1] = out[2] = 0;
    }
    out[3] = 255;
  }
  void DecodeRow(const uint8_t* s, uint8_t* out) const {
    for (uint32_t x = 0; x < i_.w; ++x) {
      uint8_t* p = out + x * 4;
      switch (i_.bpp) {
        case 1: Pal((s[x >> 3] >> (7 - (x & 7))) & 1, p); break;
        case 4: Pal((s[x >> 1] >> ((x & 1) ? 0 : 4)) & 15, p); break;
        case 8: Pal(s[x], p); break;
        case 24: p[0] = s[x * 3], p[1] = s[x * 3 + 1], p[2] = s[x * 3 + 2], p[3] = 255; break;
        case 16:
        case 32: {
          const uint32_t v = i_.bpp == 16 ? Le16(s + x * 2) : Le32(s + x * 4);
          p[0] = i_.b.Get(v), p[1] = i_.g.Get(v), p[2] = i_.r.Get(v);
          p[3] = i_.hasAlpha ? i_.a.Get(v) : 255;
          break;
        }
      }
    }
  }
  // Where the stream enters each file row: one pass over the commands, no pixels.
  bool IndexRle() {
    try {
      rows_.assign(i_.h, RowStart{});
    } catch (...) {
      return false;
    }
    NoteRowBufferBytes(rows_.size() * sizeof(RowStart));
    const bool four = i_.compression == 2;
    size_t pos = i_.pixelOffset;
    uint32_t x = 0, y = 0;
    bool entered = false;
    for (uint32_t step = 0; pos + 1 < n_ && y < i_.h; ++step) {
      if ((step & 0xFFFF) == 0 && limits_->Stopped()) {
        rows_.clear();
        return false;
      }
      if (!entered) {
        rows_[y] = RowStart{pos, x, true};
        entered = true;
      }
      const uint8_t c = d_[pos], v = d_[pos + 1];
      pos += 2;
      if (c > 0) {
        x += c;
      } else if (v == 0) {
        x = 0, ++y, entered = false;
      } else if (v == 1) {
        break;
      } else if (v == 2) {
        if (pos + 1 >= n_) break;
        x += d_[pos];
        if (d_[pos + 1] != 0) y += d_[pos + 1], entered = false;
        pos += 2;
      } else {
        const size_t bytes = four ? (v + 1) / 2 : v;
        if (pos + bytes > n_) break;
        x += v;
        pos += (bytes + 1) & ~size_t(1);
      }
    }
    return true;
  }
  // File row fy from its index entry, until the stream leaves the row.
  void ExpandRleRow(uint32_t fy, uint8_t* out) const {
    // Black, written in doubling copies.
    out[0] = out[1] = out[2] = 0, out[3] = 255;
    for (size_t filled = 4, total = static_cast<size_t>(i_.w) * 4; filled < total;) {
      const size_t n = std::min(filled, total - filled);
      std::memcpy(out + filled, out, n);
      filled += n;
    }
    const RowStart& r = rows_[fy];
    if (!r.entered) return;
    const bool four = i_.compression == 2;
    size_t pos = r.pos;
    uint32_t x = r.x;
    auto put = [&](uint32_t idx) {
      if (x < i_.w) Pal(idx, out + static_cast<size_t>(x) * 4);
      ++x;
    };
    while (pos + 1 < n_ && x < i_.w) {
      const uint8_t c = d_[pos], v = d_[pos + 1];
      pos += 2;
      if (c > 0) {
        for (uint32_t k = 0; k < c && x < i_.w; ++k) put(four ? ((k & 1) ? (v & 15) : (v >> 4)) : v);
      } else if (v == 0 || v == 1) {
        return;
      } else if (v == 2) {
        if (pos + 1 >= n_ || d_[pos + 1] != 0) return;
        x += d_[pos];
        pos += 2;
      } else {
        const size_t bytes = four ? (v + 1) / 2 : v;
        if (pos + bytes > n_) return;
        for (uint32_t k = 0; k < v && x < i_.w; ++k)
          put(four ? ((k & 1) ? (d_[pos + k / 2] & 15) : (d_[pos + k / 2] >> 4)) : d_[pos + k]);
        pos += (bytes + 1) & ~size_t(1);
      }
    }
  }

  struct RowStart {
    size_t pos = 0;
    uint32_t x = 0;
    bool entered = false;
  };

  const uint8_t* d_;
  size_t n_;
  BmpInfo i_;
  std::shared_ptr<DecodeLimits> limits_;
  std::vector<RowStart> rows_;
  std::vector<std::vector<uint8_t>> none_;
};

bool ParseBmp(const uint8_t* d, size_t n, BmpInfo& i) {
  if (n < 26) return false;
  const uint32_t hs = Le32(d + 14);
  const uint8_t* h = d + 14;
  if (hs < 12 || 14 + static_cast<size_t>(hs) > n) return false;
  int64_t w, ht;
  uint16_t planes;
  if (hs == 12) {
    w = Le16(h + 4), ht = static_cast<int16_t>(Le16(h + 6)), planes = Le16(h + 8), i.bpp = Le16(h + 10);
  } else {
    if (hs < 40) return false;
    w = static_cast<int32_t>(Le32(h + 4)), ht = static_cast<int32_t>(Le32(h + 8));
    planes = Le16(h + 12), i.bpp = Le16(h + 14), i.compression = Le32(h + 16);
  }
  if (planes != 1 || w <= 0 || ht == 0 || ht == INT32_MIN) return false;
  i.topDown = ht < 0;
  i.w = static_cast<uint32_t>(w);
  i.h = static_cast<uint32_t>(ht < 0 ? -ht : ht);
  if (!SizeOk(i.w, i.h)) return false;
  const uint32_t comp = i.compression;
  const bool rle = (comp == 1 && i.bpp == 8) || (comp == 2 && i.bpp == 4);
  const bool fields = (comp == 3 || comp == 6) && (i.bpp == 16 || i.bpp == 32);
  if (!(comp == 0 || rle || fields)) return false;
  if (i.bpp != 1 && i.bpp != 4 && i.bpp != 8 && i.bpp != 16 && i.bpp != 24 && i.bpp != 32) return false;
  // Colour masks: explicit fields (in the header, or right after a 40-byte one), else 5-5-5 or 8-8-8.
  uint32_t rm = 0, gm = 0, bm = 0, am = 0;
  size_t after = 14 + hs;
  if (fields) {
    const uint8_t* m = hs >= 52 ? h + 40 : d + after;
    if (hs < 52) {
      const size_t need = comp == 6 ? 16 : 12;
      if (after + need > n) return false;
      after += need;
    }
    rm = Le32(m), gm = Le32(m + 4), bm = Le32(m + 8);
    if (hs >= 56 || comp == 6) am = Le32(m + 12);
  } else if (i.bpp == 16) {
    rm = 0x7C00, gm = 0x03E0, bm = 0x001F;
  } else if (i.bpp == 32) {
    rm = 0xFF0000, gm = 0xFF00, bm = 0xFF;
    if (hs >= 56) am = Le32(h + 52);
  }
  i.r.Set(rm), i.g.Set(gm), i.b.Set(bm), i.a.Set(am);
  i.hasAlpha = am != 0;
  if (i.bpp <= 8) {
    const size_t entry = hs == 12 ? 3 : 4;
    uint32_t count = hs >= 40 ? Le32(h + 32) : 0;
    if (count == 0 || count > (1u << i.bpp)) count = 1u << i.bpp;
    for (uint32_t k = 0; k < count && after + (k + 1) * entry <= n; ++k) {
      const uint8_t* e = d + after + k * entry;
      i.palette.insert(i.palette.end(), {e[0], e[1], e[2], 255});
    }
  }
  i.pixelOffset = Le32(d + 10);
  if (i.pixelOffset >= n) return false;
  i.rowBytes = ((static_cast<size_t>(i.w) * i.bpp + 31) / 32) * 4;
  i.pixelBytes = (static_cast<size_t>(i.w) * i.bpp + 7) / 8;
  // Uncompressed rows must all be in the file (the last one may lack its padding): a
  // header declaring more rows than the data holds is refused instead of producing a
  // vast picture out of nothing.
  if (!rle && static_cast<uint64_t>(i.pixelOffset) + static_cast<uint64_t>(i.rowBytes) * (i.h - 1) + i.pixelBytes > n)
    return false;
  return true;
}

}  // namespace

std::unique_ptr<Decoder> OpenBmp(const uint8_t* data, size_t size, const std::shared_ptr<DecodeLimits>& limits) {
  BmpInfo info;
  if (!ParseBmp(data, size, info)) return nullptr;
  return MakeDecoder(Container::Bmp, 1, [data, size, info, limits](uint32_t) -> std::unique_ptr<Frame> {
    return std::make_unique<BmpFrame>(data, size, info, limits);
  });
}

}  // namespace plat::imaging::detail
