/*
 * Builds image files in memory whose declared size and actual payload are chosen independently, so
 * a header can promise far more than the data holds. Small helpers append or patch integers in the
 * byte order each format wants, while zlib, giflib and libwebp produce the compressed payloads.
 * Fields that depend on later bytes are either computed from the compressed size beforehand or
 * patched once the buffer is complete, so the order of the appends matters. The builders share no
 * state and do not check their arguments.
 */
#include "tests/decode/budget/attack_files.h"

#include <gif_lib.h>
#include <webp/encode.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "tests/decode/fixtures.h"

namespace attackfiles {

namespace {

// Put16 and Put32 overwrite bytes that must already exist, whereas the Add helpers grow the
// buffer.
void Put16(Bytes& b, size_t at, uint32_t v) { b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8); }
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
void Add16(Bytes& b, uint32_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); }
void Add24(Bytes& b, uint32_t v) {
  for (int i = 0; i < 3; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void Add32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void AddTag(Bytes& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }
void AddBe32(Bytes& b, uint32_t v) {
  for (int i = 3; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
}
// The length field counts only the data, but the CRC covers type and data, so start is taken after
// the length is written.
void AddPngChunk(Bytes& b, const char* type, const Bytes& data) {
  AddBe32(b, static_cast<uint32_t>(data.size()));
  const size_t start = b.size();
  AddTag(b, type);
  b.insert(b.end(), data.begin(), data.end());
  AddBe32(b, static_cast<uint32_t>(crc32(0, b.data() + start, static_cast<uInt>(b.size() - start))));
}
// giflib's output callback: UserData is the buffer handed to EGifOpen, and returning len reports
// the whole write as done.
int WriteToBytes(GifFileType* g, const GifByteType* data, int len) {
  auto* out = static_cast<Bytes*>(g->UserData);
  out->insert(out->end(), data, data + len);
  return len;
}

}  // namespace

Bytes Bmp(uint32_t w, uint32_t h, uint16_t bpp, uint32_t compression, const Bytes& palette, const Bytes& pixels) {
  Bytes b(14 + 40, 0);
  b[0] = 'B', b[1] = 'M';
  // Pixels start after both headers and the palette: 54 with no palette, 62 with two four-byte
  // entries.
  Put32(b, 10, static_cast<uint32_t>(14 + 40 + palette.size()));
  Put32(b, 14, 40);
  Put32(b, 18, w);
  Put32(b, 22, h);
  Put16(b, 26, 1);
  Put16(b, 28, bpp);
  Put32(b, 30, compression);
  Put32(b, 46, static_cast<uint32_t>(palette.size() / 4));
  b.insert(b.end(), palette.begin(), palette.end());
  b.insert(b.end(), pixels.begin(), pixels.end());
  // Holds the real size of the buffer, not the size that w, h and bpp imply, and so has to come
  // last.
  Put32(b, 2, static_cast<uint32_t>(b.size()));
  return b;
}

Bytes ManyFrameGif(uint16_t w, uint16_t h, int frames) {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
  Add16(b, w), Add16(b, h);
  b.insert(b.end(), {0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF});
  for (int i = 0; i < frames; ++i) {
    b.insert(b.end(), {0x21, 0xF9, 0x04, 0x00, 0x0A, 0x00, 0x00, 0x00});
    b.push_back(0x2C);
    // Frames walk a grid 100 pixels wide: frame 250 sits at x 50, y 2. With 2000 frames the rows
    // run from 0 to 19.
    Add16(b, static_cast<uint16_t>(i % 100)), Add16(b, static_cast<uint16_t>(i / 100)), Add16(b, 1), Add16(b, 1);
    b.insert(b.end(), {0x00, 0x02, 0x02, 0x44, 0x01, 0x00});  // LZW: clear, index 1, end
  }
  b.push_back(0x3B);
  return b;
}

Bytes DeflateTiff(uint32_t w, uint32_t h, const Bytes& rows) {
  uLongf len = compressBound(static_cast<uLong>(rows.size()));
  Bytes z(len);
  // len goes in as the buffer's capacity and comes back as the compressed size, hence the resize.
  compress(z.data(), &len, rows.data(), static_cast<uLong>(rows.size()));
  z.resize(len);
  struct Entry {
    uint16_t tag, type;
    uint32_t value;
  };
  // Both the height and the rows per strip come from h, never from rows, so the strip may promise
  // more rows than it inflates to. The strip offset (273) is a placeholder, filled in below once
  // the number of entries is known.
  const Entry entries[] = {{256, 4, w}, {257, 4, h}, {258, 3, 8}, {259, 3, 8}, {262, 3, 1},
                           {273, 4, 0}, {277, 3, 1}, {278, 4, h}, {279, 4, static_cast<uint32_t>(z.size())}};
  // With nine entries the strip data begins at 8 + 2 + 108 + 4 = 122.
  const uint32_t n = sizeof entries / sizeof entries[0], data = 8 + 2 + 12 * n + 4;
  Bytes b = {'I', 'I', 42, 0};
  Add32(b, 8);
  Add16(b, n);
  for (const Entry& e : entries) {
    Add16(b, e.tag), Add16(b, e.type), Add32(b, 1);
    // 16-bit values may be written as 32 bits here because little-endian order puts the
    // significant bytes first in the value field.
    Add32(b, e.tag == 273 ? data : e.value);
  }
  Add32(b, 0);
  b.insert(b.end(), z.begin(), z.end());
  return b;
}

Bytes SharedBlockTiff(uint32_t w, uint32_t h, uint32_t block, bool tiled) {
  const Bytes rows(size_t(tiled ? block : w) * block, 0x60);
  uLongf len = compressBound(static_cast<uLong>(rows.size()));
  Bytes z(len);
  compress(z.data(), &len, rows.data(), static_cast<uLong>(rows.size()));
  z.resize(len);
  // Rounds up so that partial blocks at the edges count: 1000 x 1000 with tiles of 256 gives 4
  // down and 16 in all, with strips just 4.
  const uint32_t down = (h + block - 1) / block, blocks = tiled ? down * ((w + block - 1) / block) : down;
  struct Entry {
    uint16_t tag, type;
    uint32_t count, value;
  };
  constexpr uint32_t n = 10;
  // The two arrays follow the directory, then the data. For 16 blocks: offsets at 134, byte counts
  // at 198, the shared block at 262.
  const uint32_t offsets = 8 + 2 + 12 * n + 4, counts = offsets + 4 * blocks, data = counts + 4 * blocks;
  // Strips: offsets (273), rows per strip (278), byte counts (279); tiles: width (322),
  // length (323), offsets (324), byte counts (325). Tags stay in ascending order.
  const Entry stripped[n] = {{256, 4, 1, w},      {257, 4, 1, h},           {258, 3, 1, 8},
                             {259, 3, 1, 8},      {262, 3, 1, 1},           {273, 4, blocks, offsets},
                             {277, 3, 1, 1},      {278, 4, 1, block},       {279, 4, blocks, counts},
                             {284, 3, 1, 1}};
  const Entry tiles[n] = {{256, 4, 1, w},         {257, 4, 1, h},           {258, 3, 1, 8},
                          {259, 3, 1, 8},         {262, 3, 1, 1},           {277, 3, 1, 1},
                          {322, 4, 1, block},     {323, 4, 1, block},       {324, 4, blocks, offsets},
                          {325, 4, blocks, counts}};
  Bytes b = {'I', 'I', 42, 0};
  Add32(b, 8);
  Add16(b, n);
  for (const Entry& e : tiled ? tiles : stripped) Add16(b, e.tag), Add16(b, e.type), Add32(b, e.count), Add32(b, e.value);
  Add32(b, 0);
  for (uint32_t i = 0; i < blocks; ++i) Add32(b, data);
  for (uint32_t i = 0; i < blocks; ++i) Add32(b, static_cast<uint32_t>(z.size()));
  b.insert(b.end(), z.begin(), z.end());
  return b;
}

Bytes VastProgressiveJpeg(uint16_t w, uint16_t h, int emptyScans) {
  Bytes j = fixtures::MakeJpeg(16, 16, 80, -1, true);
  Bytes lastSos;
  // Walks the segments from just after the start marker. A segment's length includes its own two
  // bytes, so adding 2 for the marker reaches the next one.
  for (size_t i = 2; i + 4 < j.size();) {
    if (j[i] != 0xFF) break;
    const uint8_t m = j[i + 1];
    const size_t len = (size_t(j[i + 2]) << 8) | j[i + 3];
    if (m == 0xC2) {
      // The frame header stores height before width; only these four bytes change, so the coded
      // data still describes 16 x 16.
      j[i + 5] = uint8_t(h >> 8), j[i + 6] = uint8_t(h), j[i + 7] = uint8_t(w >> 8), j[i + 8] = uint8_t(w);
    }
    if (m == 0xDA) {
      // Overwritten at each scan, so the last one remains; only the header is copied, without its
      // entropy-coded data.
      lastSos.assign(j.begin() + i, j.begin() + i + 2 + len);
      size_t k = i + 2 + len;  // skip the entropy-coded data to the next marker
      while (k + 1 < j.size() && !(j[k] == 0xFF && j[k + 1] != 0 && !(j[k + 1] >= 0xD0 && j[k + 1] <= 0xD7))) ++k;
      i = k;
      continue;
    }
    if (m == 0xD9) break;
    i += 2 + len;
  }
  // Drops the end marker, which must be the file's last two bytes, so that the extra scans come
  // before the new one.
  Bytes out(j.begin(), j.end() - 2);
  for (int k = 0; k < emptyScans; ++k) out.insert(out.end(), lastSos.begin(), lastSos.end());
  out.push_back(0xFF), out.push_back(0xD9);
  return out;
}

Bytes VastAnimatedWebp(uint32_t w, uint32_t h) {
  const uint8_t px[4] = {0x20, 0x40, 0x80, 0xFF};
  uint8_t* enc = nullptr;
  const size_t n = WebPEncodeLosslessBGRA(px, 1, 1, 4, &enc);
  Bytes still(enc, enc + n);
  WebPFree(enc);
  // Skips the 12 bytes of RIFF tag, size and WEBP tag.
  const Bytes vp8l(still.begin() + 12, still.end());  // the "VP8L" chunk
  Bytes anmf;
  // Offsets are zero and the sizes are stored minus one, so the zeros mean a 1 x 1 frame at the
  // origin.
  Add24(anmf, 0), Add24(anmf, 0), Add24(anmf, 0), Add24(anmf, 0), Add24(anmf, 100);
  anmf.push_back(0);
  anmf.insert(anmf.end(), vp8l.begin(), vp8l.end());
  Bytes b = {'R', 'I', 'F', 'F'};
  Add32(b, 0), AddTag(b, "WEBP");
  // The canvas sides are also stored minus one: 4000 becomes 3999, and a side of 0 would wrap.
  AddTag(b, "VP8X"), Add32(b, 10), b.push_back(0x12), Add24(b, 0), Add24(b, w - 1), Add24(b, h - 1);
  AddTag(b, "ANIM"), Add32(b, 6), Add32(b, 0), Add16(b, 0);
  AddTag(b, "ANMF"), Add32(b, static_cast<uint32_t>(anmf.size()));
  b.insert(b.end(), anmf.begin(), anmf.end());
  // The pad byte keeps chunks on even offsets and is not counted in the chunk's size, but is
  // counted in the RIFF size patched next.
  if (anmf.size() & 1) b.push_back(0);
  Put32(b, 4, static_cast<uint32_t>(b.size() - 8));
  return b;
}

Bytes Png(uint32_t w, uint32_t h, uint8_t colorType, bool interlaced, const Bytes& filteredRows) {
  uLongf len = compressBound(static_cast<uLong>(filteredRows.size()));
  Bytes z(len);
  compress2(z.data(), &len, filteredRows.data(), static_cast<uLong>(filteredRows.size()), 9);
  z.resize(len);
  Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  AddBe32(ihdr, w), AddBe32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, colorType, 0, 0, uint8_t(interlaced ? 1 : 0)});
  AddPngChunk(b, "IHDR", ihdr);
  AddPngChunk(b, "IDAT", z);
  AddPngChunk(b, "IEND", {});
  return b;
}

Bytes CutInterlacedGif(uint16_t w, uint16_t h, size_t keepBytes) {
  Bytes whole;
  int err = 0;
  GifFileType* g = EGifOpen(&whole, WriteToBytes, &err);
  GifColorType colours[2] = {{0, 0, 0}, {200, 100, 50}};
  ColorMapObject* map = GifMakeMapObject(2, colours);
  EGifPutScreenDesc(g, w, h, 1, 0, map);
  EGifPutImageDesc(g, 0, 0, w, h, true, nullptr);
  const size_t imageStart = whole.size();
  // All lines are identical, so the order in which interlacing stores them makes no difference.
  std::vector<GifPixelType> row(w, 1);
  for (uint16_t y = 0; y < h; ++y) EGifPutLine(g, row.data(), w);
  EGifCloseFile(g, &err);
  GifFreeMapObject(map);
  // The descriptor's bytes are written when the first line is: keep them and cut after.
  const size_t cut = std::min(whole.size() - 1, imageStart + 11 + keepBytes);
  Bytes b(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
  b.push_back(0);     // an empty sub-block ends the data
  b.push_back(0x3B);  // trailer
  return b;
}

Bytes FlatRlePsd(uint32_t w, uint32_t h, uint16_t channels) {
  Bytes b;
  AddTag(b, "8BPS");
  b.insert(b.end(), {0, 1, 0, 0, 0, 0, 0, 0, uint8_t(channels >> 8), uint8_t(channels)});
  AddBe32(b, h);
  AddBe32(b, w);
  b.insert(b.end(), {0, 8, 0, 3});               // 8 bits, RGB
  b.insert(b.end(), 12, 0);                      // empty colour-mode, resource and layer sections
  b.insert(b.end(), {0, 1});                     // run-length merged image
  Bytes row;
  for (uint32_t left = w; left > 0;) {
    const uint32_t run = std::min<uint32_t>(left, 128);
    // PackBits codes a run of n as 257 - n: 128 becomes 129. A last run of 1 wraps to 0, a literal
    // of one byte, which reads the same.
    row.push_back(uint8_t(257 - run));
    row.push_back(0);  // the value, set per channel
    left -= run;
  }
  // The table of row lengths for every channel precedes all the data. It can be written before the
  // values are set because they do not alter a row's length, which must fit in 16 bits.
  for (uint32_t i = 0; i < uint32_t(channels) * h; ++i) b.insert(b.end(), {uint8_t(row.size() >> 8), uint8_t(row.size())});
  for (uint16_t c = 0; c < channels; ++c) {
    // Values sit at the odd positions, after their run codes; channels get 40, 100, 160 and 220.
    for (size_t i = 1; i < row.size(); i += 2) row[i] = uint8_t(40 + 60 * c);
    for (uint32_t y = 0; y < h; ++y) b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

Bytes FlatRleRadiance(uint32_t w, uint32_t h) {
  const std::string head = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(h) + " +X " + std::to_string(w) + "\n";
  Bytes b(head.begin(), head.end());
  Bytes line = {2, 2, uint8_t(w >> 8), uint8_t(w)};
  const uint8_t rgbe[4] = {128, 96, 64, 129};
  // A scan line stores its four components one after another, each in its own runs. Runs stop at
  // 127 because the code is 128 + run: a width of 300 gives 255, 255 and 174.
  for (uint8_t value : rgbe)
    for (uint32_t left = w; left > 0;) {
      const uint32_t run = std::min<uint32_t>(left, 127);
      line.push_back(uint8_t(128 + run));
      line.push_back(value);
      left -= run;
    }
  for (uint32_t y = 0; y < h; ++y) b.insert(b.end(), line.begin(), line.end());
  return b;
}

}  // namespace attackfiles
