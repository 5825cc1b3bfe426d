/*
 * Builds a small little-endian DNG in a byte vector: the header, IFD0, a SubIFD, the raw samples
 * and, if asked for, a preview, in that order. A directory has to name offsets of data that is
 * appended later, so these entries are first written as 0. WriteIfd reports where the value of an
 * entry sits, Find looks that position up by tag, and Set32 overwrites the zero once the offset is
 * known.
 */
#include "tests/decode/dng_fixture.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace fixtures {

namespace {

enum Type : uint16_t { kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kSRational = 10 };

struct Entry {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  Bytes data;  // little-endian values, count * type size bytes
};

void Put16(Bytes& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void Set32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

Entry Short(uint16_t tag, std::initializer_list<uint16_t> v) {
  Entry e{tag, kShort, uint32_t(v.size()), {}};
  for (uint16_t x : v) Put16(e.data, x);
  return e;
}
Entry Long(uint16_t tag, std::initializer_list<uint32_t> v) {
  Entry e{tag, kLong, uint32_t(v.size()), {}};
  for (uint32_t x : v) Put32(e.data, x);
  return e;
}
Entry ByteList(uint16_t tag, std::initializer_list<uint8_t> v) { return Entry{tag, kByte, uint32_t(v.size()), Bytes(v)}; }
Entry Ascii(uint16_t tag, const std::string& s) {
  Entry e{tag, kAscii, uint32_t(s.size() + 1), Bytes(s.begin(), s.end())};
  e.data.push_back(0);
  return e;
}
// Numerators over a fixed 10000: 32406 is stored as 32406/10000 = 3.2406. Negative values keep
// their two's complement bits, which a signed rational reads back.
Entry Rationals(uint16_t tag, uint16_t type, std::initializer_list<int32_t> numsTimes10000) {
  Entry e{tag, type, uint32_t(numsTimes10000.size()), {}};
  for (int32_t n : numsTimes10000) {
    Put32(e.data, uint32_t(n));
    Put32(e.data, 10000);
  }
  return e;
}

// Appends an IFD at the end of file (word aligned); returns its offset. Values longer than
// four bytes follow the IFD. Entries are sorted by tag. The offsets of entries named in
// patch are reported so that the caller can fill them in.
uint32_t WriteIfd(Bytes& file, std::vector<Entry> entries, uint32_t next, std::vector<std::pair<uint16_t, size_t>>* where) {
  if (file.size() & 1) file.push_back(0);
  // TIFF wants ascending tags. Sorting here lets MakeDng append optional entries, such as 256
  // after 50728, in whatever order suits it.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
  const uint32_t at = uint32_t(file.size());
  // The first byte after the directory: 2 for the count, 12 an entry, 4 for the next offset. Eight
  // entries at offset 8 give 8 + 2 + 96 + 4 = 110.
  size_t extra = at + 2 + entries.size() * 12 + 4;
  Put16(file, uint16_t(entries.size()));
  Bytes tail;
  for (const Entry& e : entries) {
    Put16(file, e.tag);
    Put16(file, e.type);
    Put32(file, e.count);
    if (where) where->emplace_back(e.tag, file.size());
    // A value of up to four bytes sits in the entry itself, padded with zeros. Three shorts take
    // six bytes, so they go to the tail and the entry holds their offset.
    if (e.data.size() <= 4) {
      Bytes v = e.data;
      v.resize(4, 0);
      file.insert(file.end(), v.begin(), v.end());
    } else {
      Put32(file, uint32_t(extra + tail.size()));
      tail.insert(tail.end(), e.data.begin(), e.data.end());
      if (tail.size() & 1) tail.push_back(0);
    }
  }
  Put32(file, next);
  file.insert(file.end(), tail.begin(), tail.end());
  return at;
}

size_t Find(const std::vector<std::pair<uint16_t, size_t>>& where, uint16_t tag) {
  for (const auto& [t, at] : where)
    if (t == tag) return at;
  // 0 is free to mean absent, because the file header is there and no entry value can be.
  return 0;
}

}  // namespace

Bytes MakeDng(const DngSpec& s) {
  Bytes file = {'I', 'I', 42, 0, 0, 0, 0, 0};

  // The raw image: 16-bit samples, white level 65535.
  Bytes raw;
  raw.reserve(size_t(s.rawW) * s.rawH * 2);
  for (int y = 0; y < s.rawH; ++y)
    for (int x = 0; x < s.rawW; ++x) {
      const bool left = x < s.rawW / 2;
      uint16_t v;
      if (s.monochrome) {
        // A ramp from 8000 to 48000; max keeps a width of 1 from dividing by zero.
        v = uint16_t(8000 + (x * 40000) / std::max(1, s.rawW - 1));
      } else {
        const int site = (y & 1) * 2 + (x & 1);  // RGGB
        if (site == 0) v = left ? 42000 : 4000;
        else if (site == 3) v = left ? 4000 : 42000;
        else v = 9000;
      }
      Put16(raw, v);
    }

  Bytes preview;
  int pw = 0, ph = 0;
  const bool jpeg = !s.jpeg.empty();
  if (jpeg) {
    preview = s.jpeg;
    // The preview's size from its SOF0 segment.
    for (size_t i = 2; i + 8 < preview.size();) {
      // i is at the FF byte. After the marker come a two-byte length and the sample precision, so
      // height is at i + 5 and width at i + 7.
      const uint8_t m = preview[i + 1];
      const size_t len = (size_t(preview[i + 2]) << 8) | preview[i + 3];
      if (m >= 0xC0 && m <= 0xC2) {
        ph = (preview[i + 5] << 8) | preview[i + 6];
        pw = (preview[i + 7] << 8) | preview[i + 8];
        break;
      }
      i += 2 + len;
    }
  } else if (s.bitmapW > 0 && s.bitmapH > 0) {
    pw = s.bitmapW;
    ph = s.bitmapH;
    for (int y = 0; y < ph; ++y)
      for (int x = 0; x < pw; ++x) {
        preview.push_back(uint8_t(x * 255 / std::max(1, pw - 1)));
        preview.push_back(uint8_t(60));
        preview.push_back(uint8_t(y * 255 / std::max(1, ph - 1)));
      }
  }

  std::vector<Entry> ifd0 = {
      Long(254, {1}),
      Ascii(271, "Pellavo"),
      Ascii(272, "Test DNG"),
      Short(274, {uint16_t(s.orientation)}),
      Long(330, {0}),
      ByteList(50706, {1, 4, 0, 0}),
      ByteList(50707, {1, 1, 0, 0}),
      Ascii(50708, "Pellavo Test DNG"),
  };
  if (!s.monochrome) {
    // XYZ to camera: the inverse of sRGB's matrix (D65), so camera RGB is linear sRGB.
    ifd0.push_back(Rationals(50721, kSRational,
                             {32406, -15372, -4986, -9689, 18758, 415, 557, -2040, 10570}));
    ifd0.push_back(Short(50778, {21}));
    ifd0.push_back(Rationals(50728, kRational, {10000, 10000, 10000}));
  }
  if (!preview.empty()) {
    ifd0.push_back(Long(256, {uint32_t(pw)}));
    ifd0.push_back(Long(257, {uint32_t(ph)}));
    ifd0.push_back(Short(258, {8, 8, 8}));
    // Compression 7 is JPEG and 1 is none; the colour tag after it goes along, 6 for YCbCr and 2
    // for RGB.
    ifd0.push_back(Short(259, {uint16_t(jpeg ? 7 : 1)}));
    ifd0.push_back(Short(262, {uint16_t(jpeg ? 6 : 2)}));
    ifd0.push_back(Long(273, {0}));
    ifd0.push_back(Short(277, {3}));
    ifd0.push_back(Long(278, {uint32_t(ph)}));
    ifd0.push_back(Long(279, {uint32_t(preview.size())}));
    ifd0.push_back(Short(284, {1}));
  }
  std::vector<std::pair<uint16_t, size_t>> where0;
  const uint32_t ifd0At = WriteIfd(file, ifd0, 0, &where0);
  Set32(file, 4, ifd0At);

  std::vector<Entry> sub = {
      Long(254, {0}),
      Long(256, {uint32_t(s.rawW)}),
      Long(257, {uint32_t(s.rawH)}),
      Short(258, {16}),
      Short(259, {1}),
      Short(262, {uint16_t(s.monochrome ? 34892 : 32803)}),
      Long(273, {0}),
      Short(277, {1}),
      Long(278, {uint32_t(s.rawH)}),
      Long(279, {uint32_t(raw.size())}),
      Short(284, {1}),
      Long(50714, {0}),
      Long(50717, {65535}),
  };
  if (!s.monochrome) {
    sub.push_back(Short(33421, {2, 2}));
    // 0, 1, 1, 2 is red, green, green, blue, the same order as the sites in the sample loop; the
    // two have to change together.
    sub.push_back(ByteList(33422, {0, 1, 1, 2}));
  }
  std::vector<std::pair<uint16_t, size_t>> whereSub;
  const uint32_t subAt = WriteIfd(file, sub, 0, &whereSub);
  // A single LONG is held in the entry, so the reported position is that of the offset itself. The
  // SubIFD is reached through this tag alone, as IFD0's next offset is 0.
  Set32(file, Find(where0, 330), subAt);

  if (file.size() & 1) file.push_back(0);
  Set32(file, Find(whereSub, 273), uint32_t(file.size()));
  file.insert(file.end(), raw.begin(), raw.end());
  if (!preview.empty()) {
    if (file.size() & 1) file.push_back(0);
    Set32(file, Find(where0, 273), uint32_t(file.size()));
    file.insert(file.end(), preview.begin(), preview.end());
  }
  return file;
}

}  // namespace fixtures
