// The imaging-component path: codecs of the stand-in, the reduction while streaming, the
// budget, profiles from the containers, version-5 BMP profiles and HDR pixel formats.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <lcms2.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/decode/color_target.h"
#include "core/decode/decode_context.h"
#include "core/decode/dispatch.h"
#include "core/decode/hdr_tonemap.h"
#include "core/decode/source.h"
#include "core/decode/wic_decoder.h"
#include "core/decode/wic_hdr.h"
#include "platform/imaging/imaging.h"
#include "tests/decode/fixtures.h"
#include "tests/decode/libjpeg_fixtures.h"
#include "tests/decode/tool_refs.h"
#include "tests/support/log_capture.h"
#include "tests/decode/png_fixtures.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

using namespace vrellcore;
using fixtures::Bytes;

namespace {

// Monitor profile, colour management and HDR decoding are settings that outlast a single test, so
// each test starts from the same three values. A test may therefore change colour management
// without putting it back.
class ImagingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMonitorProfile(L"");
    SetColorManagement(1);
    SetHdrDecode(false, 4.0f);
  }
  void TearDown() override {
    // The variable belongs to the process; left set, it would make later tests shrink large
    // pictures.
    unsetenv("PELLAVO_IMAGE_BUDGET_MB");
    SetHdrDecode(false, 4.0f);
  }
};

// Sends the bytes through the whole dispatcher, with no hint of the file type, and reports which
// decoder the statistics name. The tag is written on failure too.
bool Load(const Bytes& b, ImageData& out, const char** tag, uint32_t bw = 0, uint32_t bh = 0,
          ScaleMode m = ScaleMode::Cover) {
  DecodeStats st;
  const bool ok = LoadImageFromMemory(b.data(), b.size(), bw, bh, m, out, &st, nullptr, nullptr);
  *tag = st.decoder;
  return ok;
}

// Returns the bytes in memory order: blue, green, red, alpha. The position is not checked and the
// stride is used as it is, so the image must be valid.
std::vector<int> Pixel(const ImageData& img, uint32_t x, uint32_t y) {
  const uint8_t* p = img.pixels.get() + y * img.stride + x * 4;
  return {p[0], p[1], p[2], p[3]};
}

// ---- fixtures ----

int WriteMem(GifFileType* g, const GifByteType* b, int n) {
  // giflib takes any count other than n as a write error. UserData is the Bytes object given to
  // EGifOpen.
  static_cast<Bytes*>(g->UserData)->insert(static_cast<Bytes*>(g->UserData)->end(), b, b + n);
  return n;
}

// Writes 8 x 6 frames in horizontal stripes, with the last column transparent. Frame f uses colour
// (f + y) % 3 in row y, so pixel (0, 0) is red in the first frame and green in the second, which
// tells the two apart.
Bytes MakeGif(int frames) {
  Bytes out;
  int err = 0;
  GifFileType* g = EGifOpen(&out, WriteMem, &err);
  GifColorType colors[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}};
  // giflib accepts only colour maps whose size is a power of two, hence a fourth entry, which
  // serves as the transparent one.
  ColorMapObject* map = GifMakeMapObject(4, colors);
  EGifPutScreenDesc(g, 8, 6, 2, 0, map);
  for (int f = 0; f < frames; ++f) {
    GraphicsControlBlock gcb{};
    gcb.DelayTime = 10;
    gcb.TransparentColor = 3;
    GifByteType ext[4];
    const size_t n = EGifGCBToExtension(&gcb, ext);
    // A graphics control block applies to the next image only, so it is written before each frame.
    EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext);
    EGifPutImageDesc(g, 0, 0, 8, 6, false, nullptr);
    for (int y = 0; y < 6; ++y) {
      GifPixelType row[8];
      for (int x = 0; x < 8; ++x) row[x] = static_cast<GifPixelType>(x == 7 ? 3 : (f + y) % 3);
      EGifPutLine(g, row, 8);
    }
  }
  EGifCloseFile(g, &err);
  GifFreeMapObject(map);
  return out;
}

// One frame of 64 x 64 at (3, 5) on a 70 x 72 screen, written plainly or interlaced;
// index FrameIndex(x, y), 3 transparent.
int FrameIndex(int x, int y) {
  // Unsigned arithmetic wraps in a defined way, so the writer and the checks compute the same
  // index for the same pixel.
  uint32_t h = static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u;
  h ^= h >> 13;
  // The shifted product is at most 65535, so the cast cannot go negative and the result is 0, 1 or
  // 2, never the transparent 3.
  return static_cast<int>(h * 2246822519u >> 16) % 3;  // little pattern, so the data spans many blocks
}
Bytes MakeOffsetGif(bool interlaced) {
  Bytes out;
  int err = 0;
  GifFileType* g = EGifOpen(&out, WriteMem, &err);
  GifColorType colors[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}};
  ColorMapObject* map = GifMakeMapObject(4, colors);
  EGifPutScreenDesc(g, 70, 72, 2, 0, map);
  GraphicsControlBlock gcb{};
  gcb.TransparentColor = 3;
  GifByteType ext[4];
  const size_t n = EGifGCBToExtension(&gcb, ext);
  EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext);
  EGifPutImageDesc(g, 3, 5, 64, 64, interlaced, nullptr);
  std::vector<int> order;
  if (interlaced) {
    // Interlaced rows are stored in four passes: 0, 8, 16 and so on, then 4, 12, then 2, 6, then
    // 1, 3. For 64 rows that is 8 + 8 + 16 + 32.
    const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int p = 0; p < 4; ++p)
      for (int y = start[p]; y < 64; y += step[p]) order.push_back(y);
  } else {
    for (int y = 0; y < 64; ++y) order.push_back(y);
  }
  // EGifPutLine stores rows in the order they arrive, so the caller has to produce the interlaced
  // order. The index depends on the real y, and both variants show the same picture.
  for (int y : order) {
    GifPixelType row[64];
    for (int x = 0; x < 64; ++x) row[x] = static_cast<GifPixelType>(FrameIndex(x, y));
    EGifPutLine(g, row, 64);
  }
  EGifCloseFile(g, &err);
  GifFreeMapObject(map);
  return out;
}

// Low byte first, as BMP and icon files need. The four bytes must already exist in b.
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// A 4 x 2 24-bit BITMAPV5HEADER file with the profile after the pixels.
Bytes MakeBmpV5(const Bytes& profile, uint32_t csType = 0x4D424544) {
  // Four 3-byte pixels fill 12 bytes, already a multiple of four, so rows need no padding. Pixels
  // start at byte 138 and the profile at byte 162.
  const uint32_t rowBytes = 12, pixels = rowBytes * 2, off = 14 + 124;
  Bytes b(off + pixels, 0);
  b[0] = 'B', b[1] = 'M';
  Put32(b, 10, off);
  Put32(b, 14, 124);
  Put32(b, 18, 4);
  Put32(b, 22, 2);
  b[26] = 1, b[28] = 24;
  Put32(b, 14 + 56, csType);
  // The field counts from byte 14 of the file: 124 + 24 = 148 means file position 162.
  Put32(b, 14 + 112, 124 + pixels);  // profile offset from the info header
  Put32(b, 14 + 116, static_cast<uint32_t>(profile.size()));
  for (uint32_t i = 0; i < pixels; i += 3) b[off + i] = 40, b[off + i + 1] = 160, b[off + i + 2] = 60;
  b.insert(b.end(), profile.begin(), profile.end());
  // The file size can be written only after the profile has been appended.
  Put32(b, 2, static_cast<uint32_t>(b.size()));
  return b;
}

// One icon image: an opaque PNG of one colour, side x side (an icon entry may hold a PNG).
Bytes IconPng(int side, uint8_t r, uint8_t g, uint8_t b) {
  Bytes rgba(size_t(side) * side * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = r, rgba[i + 1] = g, rgba[i + 2] = b, rgba[i + 3] = 255;
  return pngfix::Rgba8(uint32_t(side), uint32_t(side), rgba);
}

// Two images in one icon directory: a 16 x 16 green image first, then a 32 x 32 red one. A
// cursor's entries carry a hot spot (here the centre) where an icon's carry planes and bit count.
Bytes MakeIco(bool cursor) {
  const Bytes images[] = {IconPng(16, 10, 200, 30), IconPng(32, 200, 10, 30)};
  const int sides[] = {16, 32};
  // The third byte tells an icon (1) from a cursor (2); the fifth is the number of images.
  Bytes out = {0, 0, uint8_t(cursor ? 2 : 1), 0, 2, 0};
  // Image data begins behind the 6-byte header and two 16-byte entries, at byte 38; each image
  // moves the offset on by its own length.
  uint32_t offset = 6 + 2 * 16;
  for (int i = 0; i < 2; ++i) {
    const uint8_t side = uint8_t(sides[i]);
    // Bytes 4 to 7 hold two 16-bit fields: 1 plane and 32 bits for an icon, the hot spot 8, 8 for
    // the 16-pixel cursor.
    const Bytes entry = {side, side, 0, 0, uint8_t(cursor ? side / 2 : 1), 0, uint8_t(cursor ? side / 2 : 32), 0,
                         0, 0, 0, 0, 0, 0, 0, 0};
    const size_t at = out.size();
    out.insert(out.end(), entry.begin(), entry.end());
    Put32(out, at + 8, static_cast<uint32_t>(images[i].size()));
    Put32(out, at + 12, offset);
    offset += static_cast<uint32_t>(images[i].size());
  }
  for (const Bytes& image : images) out.insert(out.end(), image.begin(), image.end());
  return out;
}

// An icon of one device-independent bitmap, 4 x 2: the left half colour A (R 10, G 200, B 30),
// the right half colour B (R 30, G 10, B 200), the bottom-right pixel transparent by the mask
// (or, with alpha, by its alpha byte; alphaBytes false leaves every alpha byte zero). 1, 4 and
// 8 bits index a two-colour palette.
Bytes MakeDibIcon(int bpp, bool alphaBytes = true) {
  const uint32_t w = 4, h = 2;
  // Bitmaps store blue first, so colour A, with R 10, G 200 and B 30, is written as 30, 200, 10.
  const uint8_t a[4] = {30, 200, 10, 0}, b[4] = {200, 10, 30, 0};
  Bytes dib(40, 0);
  Put32(dib, 0, 40);
  Put32(dib, 4, w);
  // An icon's bitmap header counts the colour rows and the mask rows together, so a picture 2 high
  // declares 4.
  Put32(dib, 8, 2 * h);
  dib[12] = 1;
  dib[14] = uint8_t(bpp);
  if (bpp <= 8) {
    // The number of palette colours has to be given: zero would stand for the full 2, 16 or 256
    // entries, and 4 and 8 bits have only two here.
    Put32(dib, 32, 2);
    dib.insert(dib.end(), a, a + 4);
    dib.insert(dib.end(), b, b + 4);
  }
  // Rows are padded to 32 bits: 4 bytes at 1 bit per pixel, 12 at 24 bits, 16 at 32 bits.
  const size_t rowBytes = (w * bpp + 31) / 32 * 4;
  for (uint32_t fileRow = 0; fileRow < h; ++fileRow) {
    // Rows are stored from the bottom up, so the first one written is y = 1.
    const uint32_t y = h - 1 - fileRow;
    Bytes row(rowBytes, 0);
    for (uint32_t x = 0; x < w; ++x) {
      const bool right = x >= 2;
      const uint8_t* c = right ? b : a;
      // The leftmost pixel sits in the highest bit; pixels 2 and 3 set 0x20 and 0x10, which makes
      // the byte 0x30.
      if (bpp == 1) row[x >> 3] |= uint8_t((right ? 1 : 0) << (7 - (x & 7)));
      // The even pixel takes the high half of the byte, so the row reads 0x00, 0x11.
      if (bpp == 4) row[x >> 1] |= uint8_t((right ? 1 : 0) << ((x & 1) ? 0 : 4));
      if (bpp == 8) row[x] = right ? 1 : 0;
      if (bpp == 24) std::memcpy(&row[x * 3], c, 3);
      if (bpp == 32) {
        std::memcpy(&row[x * 4], c, 3);
        row[x * 4 + 3] = alphaBytes && !(x == 3 && y == 1) ? 255 : 0;
      }
    }
    dib.insert(dib.end(), row.begin(), row.end());
  }
  for (uint32_t fileRow = 0; fileRow < h; ++fileRow) {
    const uint32_t y = h - 1 - fileRow;
    // The mask has one bit per pixel, again padded to four bytes and bottom-up. 0x10 is the bit of
    // x = 3, and a set bit means transparent.
    dib.insert(dib.end(), {uint8_t(y == 1 ? 0x10 : 0), 0, 0, 0});
  }
  Bytes out = {0, 0, 1, 0, 1, 0, uint8_t(w), uint8_t(h), 0, 0, 1, 0, uint8_t(bpp), 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // The entry's size and offset fields; the bitmap starts at byte 22, behind the 6-byte header and
  // the single 16-byte entry.
  Put32(out, 6 + 8, static_cast<uint32_t>(dib.size()));
  Put32(out, 6 + 12, 22);
  out.insert(out.end(), dib.begin(), dib.end());
  return out;
}

// Stands in for a file behind libtiff's client callbacks. data is the whole file and pos the one
// position that reading, writing and seeking share.
struct TiffMem {
  Bytes data;
  toff_t pos = 0;
};
tmsize_t TRead(thandle_t h, void* d, tmsize_t n) {
  auto* m = static_cast<TiffMem*>(h);
  // A position at or past the end gives zero bytes; near the end the read is cut to what is left.
  const size_t take = std::min<size_t>(n, m->data.size() > m->pos ? m->data.size() - m->pos : 0);
  std::memcpy(d, m->data.data() + m->pos, take);
  m->pos += take;
  return static_cast<tmsize_t>(take);
}
tmsize_t TWrite(thandle_t h, void* d, tmsize_t n) {
  auto* m = static_cast<TiffMem*>(h);
  // Writing past the end grows the file, and bytes skipped by an earlier seek become zero. Writing
  // inside it overwrites, which libtiff needs to fill in directory offsets later.
  if (m->pos + n > m->data.size()) m->data.resize(m->pos + n);
  std::memcpy(m->data.data() + m->pos, d, n);
  m->pos += n;
  return n;
}
toff_t TSeek(thandle_t h, toff_t o, int wh) {
  auto* m = static_cast<TiffMem*>(h);
  // Seeking moves only the position and may pass the end of the data; a later write does the
  // growing.
  m->pos = (wh == SEEK_SET ? 0 : wh == SEEK_CUR ? m->pos : m->data.size()) + o;
  return m->pos;
}
// There is nothing to release: the caller owns the TiffMem and still reads data from it after
// TIFFClose.
int TClose(thandle_t) { return 0; }
toff_t TSize(thandle_t h) { return static_cast<TiffMem*>(h)->data.size(); }
// Zero says that the file cannot be mapped, so libtiff uses the read callback.
int TMap(thandle_t, void**, toff_t*) { return 0; }
void TUnmap(thandle_t, void*, toff_t) {}

// bits 8: RGB 8-bit (pages, optional ICC); bits 16/32: float RGBA.
Bytes MakeTiff(uint32_t w, uint32_t h, int bits, int pages = 1, const Bytes& icc = {}, const float* rgba = nullptr,
               uint32_t rowsPerStrip = 2) {
  // For float samples rgba must point to w x h x 4 values; for 8 bits it is not read. m lives on
  // the stack, so the TIFF must be closed before the function returns.
  TiffMem m;
  TIFF* t = TIFFClientOpen("m", "w", &m, TRead, TWrite, TSeek, TClose, TSize, TMap, TUnmap);
  for (int p = 0; p < pages; ++p) {
    // Fields belong to one directory, so each page sets them afresh.
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    if (!icc.empty()) TIFFSetField(t, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(icc.size()), icc.data());
    if (bits == 8) {
      TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
      TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
      std::vector<uint8_t> row(w * 3);
      for (uint32_t y = 0; y < h; ++y) {
        // Both ramps wrap at 256: row 599 stores 5990, which is 102 in a byte.
        for (uint32_t x = 0; x < w; ++x) row[x * 3] = uint8_t(x * 10), row[x * 3 + 1] = uint8_t(y * 10), row[x * 3 + 2] = 77;
        TIFFWriteScanline(t, row.data(), y, 0);
      }
    } else {
      TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
      TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
      TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
      uint16_t extra = EXTRASAMPLE_UNASSALPHA;
      TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
      for (uint32_t y = 0; y < h; ++y) {
        if (bits == 32) {
          TIFFWriteScanline(t, const_cast<float*>(rgba + y * w * 4), y, 0);
        } else {
          // 16-bit samples are converted from the same floats, so both depths describe one
          // picture.
          std::vector<uint16_t> row(w * 4);
          for (uint32_t i = 0; i < w * 4; ++i) {
            const float v = rgba[y * w * 4 + i];
            row[i] = std::isnan(v) ? 0x7E00 : std::isinf(v) ? 0x7C00 : FloatToHalf(v);  // true NaN and infinity
          }
          TIFFWriteScanline(t, row.data(), y, 0);
        }
      }
    }
    // Ends the page; the next round of the loop starts a new directory.
    TIFFWriteDirectory(t);
  }
  TIFFClose(t);
  return m.data;
}

}  // namespace

TEST_F(ImagingTest, GifGivesItsFirstFrameAndTheAnimationFlag) {
  for (int frames : {1, 2}) {
    ImageData out;
    const char* tag = nullptr;
    // With colour management off, palette colours reach the output unchanged and can be compared
    // exactly.
    SetColorManagement(0);
    ASSERT_TRUE(Load(MakeGif(frames), out, &tag));
    EXPECT_STREQ(tag, "wic");
    EXPECT_EQ(out.width, 8u);
    EXPECT_EQ(out.height, 6u);
    EXPECT_EQ(out.animated, frames > 1);
    EXPECT_EQ(Pixel(out, 0, 0), (std::vector<int>{0, 0, 255, 255}));  // index 0: red
    EXPECT_EQ(Pixel(out, 7, 0), (std::vector<int>{0, 0, 0, 0}));      // transparent
  }
}

TEST_F(ImagingTest, GifFrameSitsAtItsPlaceOnTheScreenPlainOrInterlaced) {
  // Indexed by palette number, in the blue, green, red order that Pixel returns.
  const std::vector<int> colour[3] = {{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}};
  const std::vector<int> clear = {0, 0, 0, 0};
  SetColorManagement(0);
  for (bool interlaced : {false, true}) {
    ImageData out;
    const char* tag = nullptr;
    ASSERT_TRUE(Load(MakeOffsetGif(interlaced), out, &tag)) << interlaced;
    ASSERT_EQ(out.width, 70u);
    ASSERT_EQ(out.height, 72u);
    for (uint32_t y = 0; y < 72; ++y)
      for (uint32_t x = 0; x < 70; ++x) {
        // The frame covers columns 3 to 66 and rows 5 to 68; the rest of the screen was never
        // drawn and must be transparent.
        const bool inside = x >= 3 && x < 67 && y >= 5 && y < 69;
        ASSERT_EQ(Pixel(out, x, y), inside ? colour[FrameIndex(x - 3, y - 5)] : clear) << interlaced << " " << x << "," << y;
      }
  }
  // Frame data that ends early: the rows it holds show, the rest stays transparent.
  const Bytes whole = MakeOffsetGif(false);
  // Half the file still holds the header, the palette and the first rows, but not the end of the
  // frame data.
  const Bytes cut(whole.begin(), whole.begin() + whole.size() / 2);
  ImageData out;
  const char* tag = nullptr;
  ASSERT_TRUE(Load(cut, out, &tag));
  EXPECT_EQ(Pixel(out, 3, 5), colour[FrameIndex(0, 0)]);
  // The frame's last pixel, (63, 63) inside the frame, is lost with the cut.
  EXPECT_EQ(Pixel(out, 66, 68), clear);
  SetColorManagement(1);
}

TEST_F(ImagingTest, BmpV5ProfilesAreAppliedOrIgnoredWithTheirReason) {
  const Bytes p3 = fixtures::DisplayP3Profile();
  Bytes noAcsp = p3;
  // Each ICC profile carries the signature "acsp" at byte 36 of its header.
  std::memcpy(noAcsp.data() + 36, "xxxx", 4);
  Bytes gray = fixtures::GrayProfile();
  Bytes badOffset = MakeBmpV5(p3);
  // The offset counts from byte 14, so a value equal to the file size points 14 bytes past the
  // end.
  Put32(badOffset, 14 + 112, static_cast<uint32_t>(badOffset.size()));
  struct Case {
    Bytes file;
    const char* line;
    bool converted;
  } cases[] = {
      {badOffset, "bmp v5 profile ignored why=bad-offset", false},
      {MakeBmpV5(p3), "bmp v5 icc ", true},
      {MakeBmpV5(p3, 0x4C494E4B), "bmp v5 profile ignored why=linked", false},
      {MakeBmpV5(noAcsp), "bmp v5 profile ignored why=no-acsp", false},
      {MakeBmpV5(gray), "bmp v5 profile ignored why=not-rgb", false},
  };

  Bytes badSize = MakeBmpV5(p3);
  // 20 bytes cannot hold even the 128-byte header of a profile.
  Put32(badSize, 14 + 116, 20);
  for (Case& c : cases) {
    LogCapture log;
    ImageData out;
    const char* tag = nullptr;
    // An unusable profile must not cost the picture: each case decodes, and the log line gives the
    // reason the profile was left out.
    ASSERT_TRUE(Load(c.file, out, &tag));
    EXPECT_STREQ(tag, "wic");
    EXPECT_TRUE(log.Has(c.line)) << c.line << "\n" << log.Text();
    const auto px = Pixel(out, 0, 0);
    EXPECT_EQ(px[3], 255);
    if (c.converted)
      EXPECT_NE(px, (std::vector<int>{40, 160, 60, 255}));
    else
      EXPECT_EQ(px, (std::vector<int>{40, 160, 60, 255}));
  }
  std::vector<uint8_t> icc;
  EXPECT_EQ(ParseBmpV5ProfileInMemory(badOffset.size(), badOffset.data(), badOffset.size(), icc),
            BmpProfileResult::BadOffset);
  EXPECT_EQ(ParseBmpV5ProfileInMemory(badSize.size(), badSize.data(), badSize.size(), icc), BmpProfileResult::BadSize);
  const Bytes good = MakeBmpV5(p3);
  EXPECT_EQ(ParseBmpV5ProfileInMemory(good.size(), good.data(), good.size(), icc), BmpProfileResult::Found);
  // The profile must come back byte for byte, not merely be recognised.
  EXPECT_EQ(icc, p3);
  // The file variant reads the same from a descriptor, and the path entry uses it.
  const std::string dir = testenv::MakeTempDir("bmpv5");
  const std::string path = fixtures::WriteFile(dir, "a.bmp", good);
  LogCapture log;
  ImageData out;
  ASSERT_TRUE(DecodeWicFromPath(plat::Utf8ToWide(path), 0, 0, ScaleMode::Cover, out, nullptr));
  EXPECT_TRUE(log.Has("bmp v5 icc " + std::to_string(p3.size()) + "B"));
}

TEST_F(ImagingTest, IconsAndCursorsGiveTheirFirstImage) {
  testenv::EnsureQtApp();
  for (bool cursor : {false, true}) {
    ImageData out;
    const char* tag = nullptr;
    SetColorManagement(0);
    ASSERT_TRUE(Load(MakeIco(cursor), out, &tag)) << cursor;
    EXPECT_STREQ(tag, "wic");
    // The second image is larger, so a width of 16 shows that the choice goes by order and not by
    // size.
    EXPECT_EQ(out.width, 16u);
    EXPECT_EQ(Pixel(out, 3, 3), (std::vector<int>{30, 200, 10, 255}));
  }
}

// Bitmap icons of every depth give their pixels with the mask's (or the alpha bytes')
// transparency; one whose rows the file does not hold is refused.
TEST_F(ImagingTest, BitmapIconsOfEveryDepthKeepTheirColoursAndMask) {
  // The last case is 32 bits with each alpha byte zero. Taken literally the icon would be
  // invisible, so the mask has to decide instead.
  const struct {
    int bpp;
    bool alphaBytes;
  } cases[] = {{1, true}, {4, true}, {8, true}, {24, true}, {32, true}, {32, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bpp << " bits, alpha bytes " << c.alphaBytes);
    SetColorManagement(0);
    const Bytes icon = MakeDibIcon(c.bpp, c.alphaBytes);
    ImageData out;
    ASSERT_TRUE(DecodeWicFromMemory(icon.data(), icon.size(), 0, 0, ScaleMode::Cover, out, nullptr));
    ASSERT_EQ(out.width, 4u);
    ASSERT_EQ(out.height, 2u);
    EXPECT_EQ(Pixel(out, 0, 0), (std::vector<int>{30, 200, 10, 255}));
    EXPECT_EQ(Pixel(out, 3, 0), (std::vector<int>{200, 10, 30, 255}));
    EXPECT_EQ(Pixel(out, 1, 1), (std::vector<int>{30, 200, 10, 255}));
    // Only the alpha is compared here, because the colour beneath a transparent pixel is of no
    // interest.
    EXPECT_EQ(Pixel(out, 3, 1)[3], 0);
    Bytes cut = icon;
    // The mask takes 2 x 4 bytes, so cutting 12 also removes 4 bytes of the last stored colour
    // row.
    cut.resize(icon.size() - 12);  // the mask and part of the rows, the entry saying so
    // The entry is made to agree with the shorter file, so the refusal has to come from the
    // missing rows rather than from an entry that runs past the end.
    Put32(cut, 6 + 8, static_cast<uint32_t>(cut.size() - 22));
    EXPECT_FALSE(DecodeWicFromMemory(cut.data(), cut.size(), 0, 0, ScaleMode::Cover, out, nullptr));
  }
}

TEST_F(ImagingTest, TallTiffStripIsDecodedInBandsNotOncePerRow) {
  // libtiff decodes a strip from its top for every ask: asked row by row, a 600-row strip
  // was decoded 600 times (a damaged 300-byte file claiming 58367 x 1792 took minutes).
  SetColorManagement(0);
  // With 600 rows per strip the whole picture is one strip.
  const Bytes tiff = MakeTiff(3000, 600, 8, 1, {}, nullptr, 600);
  for (uint32_t box : {40u, 0u}) {
    // The counter is shared by all reads, so it is cleared before each load.
    plat::imaging::ResetTiffRgbaReads();
    ImageData out;
    const char* tag = nullptr;
    ASSERT_TRUE(Load(tiff, out, &tag, box, box, ScaleMode::Within)) << box;
    EXPECT_EQ(plat::imaging::TiffRgbaReads(), 1u) << box;  // 600 x 3000 x 4 bytes fit one band
    EXPECT_EQ(out.width, box ? 40u : 3000u);
  }
  ImageData full;
  const char* tag = nullptr;
  ASSERT_TRUE(Load(tiff, full, &tag));
  EXPECT_EQ(Pixel(full, 3, 5), (std::vector<int>{77, 50, 30, 255}));  // rows still top-down
  // In the last row green is 5990 cut to a byte, 102, and red is 20 x 10 = 200.
  EXPECT_EQ(Pixel(full, 20, 599), (std::vector<int>{77, uint8_t(599 * 10), uint8_t(200), 255}));
}

TEST_F(ImagingTest, TiffStripsAreEachDecodedOnceInFileOrder) {
  // 60 strips of 10 rows: every row asked in order, every strip decoded once.
  SetColorManagement(0);
  const Bytes tiff = MakeTiff(300, 600, 8, 1, {}, nullptr, 10);
  for (uint32_t box : {40u, 0u}) {
    plat::imaging::ResetTiffRgbaReads();
    ImageData out;
    const char* tag = nullptr;
    ASSERT_TRUE(Load(tiff, out, &tag, box, box, ScaleMode::Within)) << box;
    // The count is the same with and without a box: a reduced picture still reads each of the 600
    // / 10 strips once.
    EXPECT_EQ(plat::imaging::TiffRgbaReads(), 60u) << box;
    // Averaging changes the pixels of the reduced picture, so only the full size is compared.
    if (box) continue;
    EXPECT_EQ(Pixel(out, 3, 5), (std::vector<int>{77, 50, 30, 255}));
    EXPECT_EQ(Pixel(out, 20, 599), (std::vector<int>{77, uint8_t(599 * 10), uint8_t(200), 255}));
  }
}

TEST_F(ImagingTest, SubsampledYCbCrTiffStripsAreDecodedWholeOnceEach) {
  // 6 x 8 YCbCr with 2 x 2 chroma blocks, uncompressed, 4 rows per strip: each block is
  // four Y samples, then Cb and Cr. Neutral chroma, so every pixel is grey at its Y.
  TiffMem m;
  TIFF* t = TIFFClientOpen("m", "w", &m, TRead, TWrite, TSeek, TClose, TSize, TMap, TUnmap);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 6u);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, 8u);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
  TIFFSetField(t, TIFFTAG_YCBCRSUBSAMPLING, 2, 2);
  float refBw[6] = {0, 255, 128, 255, 128, 255};
  // Luma runs from 0 to 255 and chroma 128 is neutral, so a Y of 100 decodes to grey 100.
  TIFFSetField(t, TIFFTAG_REFERENCEBLACKWHITE, refBw);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 4u);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  // Each strip holds two rows of three blocks, and a block is 6 bytes, so a strip is 36 bytes
  // long.
  for (uint32_t strip = 0; strip < 2; ++strip) {
    std::vector<uint8_t> data;
    for (uint32_t blockRow = 0; blockRow < 2; ++blockRow) {
      // y is the upper of the two rows a block covers. The last block row starts at y = 6 and
      // holds luma 160 and 180.
      const uint32_t y = strip * 4 + blockRow * 2;
      for (int block = 0; block < 3; ++block)
        data.insert(data.end(), {uint8_t(40 + y * 20), uint8_t(40 + y * 20), uint8_t(40 + (y + 1) * 20),
                                 uint8_t(40 + (y + 1) * 20), 128, 128});
    }
    // A raw strip is stored as given, which keeps the block layout built above.
    TIFFWriteRawStrip(t, strip, data.data(), static_cast<tmsize_t>(data.size()));
  }
  TIFFWriteDirectory(t);
  TIFFClose(t);
  SetColorManagement(0);
  plat::imaging::ResetTiffRgbaReads();
  ImageData out;
  const char* tag = nullptr;
  ASSERT_TRUE(Load(m.data, out, &tag));
  // Eight rows in strips of four. Decoding a strip again for its second block row would raise the
  // count.
  EXPECT_EQ(plat::imaging::TiffRgbaReads(), 2u);
  ASSERT_EQ(out.height, 8u);
  for (uint32_t y = 0; y < 8; ++y) {
    // Column 5 is the right half of the last block, so a wrong block width shows here.
    const auto p = Pixel(out, 5, y);
    EXPECT_NEAR(p[0], 40 + int(y) * 20, 2) << y;
    EXPECT_NEAR(p[1], 40 + int(y) * 20, 2) << y;
    EXPECT_EQ(p[3], 255) << y;
  }
}

TEST_F(ImagingTest, TiffEightBitWithProfileAndPagesAndFloatSamples) {
  SetColorManagement(1);
  {
    LogCapture log;
    ImageData out;
    const char* tag = nullptr;
    // Three pages, to show that the pages of a TIFF, unlike the frames of a GIF, do not make the
    // picture animated.
    ASSERT_TRUE(Load(MakeTiff(9, 7, 8, 3, fixtures::DisplayP3Profile()), out, &tag));
    EXPECT_STREQ(tag, "wic");
    EXPECT_EQ(out.width, 9u);
    EXPECT_EQ(out.height, 7u);
    EXPECT_FALSE(out.animated);
    EXPECT_TRUE(log.Has("wic colorctx n=1 icc="));
    EXPECT_TRUE(log.Has("applied=1"));
  }
  SetColorManagement(0);
  {
    ImageData out;
    const char* tag = nullptr;
    ASSERT_TRUE(Load(MakeTiff(9, 7, 8), out, &tag));
    EXPECT_EQ(Pixel(out, 3, 5), (std::vector<int>{77, 50, 30, 255}));  // rows top-down
  }
  // Float RGBA: the samples hold the file's own encoding, so 1.0 is white and 0.5 half way,
  // as libtiff's tools read them; NaN/Inf alpha handled; 5.0 still feeds the HDR plane.
  const float nan = std::nanf(""), inf = INFINITY;
  // Two rows of four pixels: the first is all white, and the second holds the bright red, the
  // half-transparent orange and the infinite and NaN alphas.
  std::vector<float> px;
  for (int i = 0; i < 4; ++i) px.insert(px.end(), {1.0f, 1.0f, 1.0f, 1.0f});
  px.insert(px.end(), {5.0f, 0.0f, 0.0f, 1.0f});
  px.insert(px.end(), {1.0f, 0.5f, 0.0f, 0.5f});
  px.insert(px.end(), {1.0f, 1.0f, 1.0f, inf});
  px.insert(px.end(), {1.0f, 1.0f, 1.0f, nan});
  for (int bits : {32, 16}) {
    SetHdrDecode(true, 4.0f);
    LogCapture log;
    ImageData out;
    const char* tag = nullptr;
    ASSERT_TRUE(Load(MakeTiff(4, 2, bits, 1, {}, px.data()), out, &tag)) << bits;
    EXPECT_STREQ(tag, "wic");
    EXPECT_EQ(Pixel(out, 0, 0), (std::vector<int>{255, 255, 255, 255}));
    // In the 8-bit picture 5.0 is cut to 255.
    EXPECT_EQ(Pixel(out, 0, 1), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(Pixel(out, 1, 1), (std::vector<int>{0, 64, 128, 128}));  // (255, 128, 0) at half, premultiplied
    // +inf alpha: 0 as a float; a half infinity reads as 65504, so fully opaque.
    EXPECT_EQ(Pixel(out, 2, 1)[3], bits == 32 ? 0 : 255);
    EXPECT_EQ(Pixel(out, 3, 1)[3], 0);  // NaN alpha (a half NaN reads as 0)
    EXPECT_FALSE(log.Has("wic tonemap"));
    ASSERT_NE(out.hdr, nullptr);  // 5.0 exceeds SDR white
    EXPECT_EQ(out.hdrWidth, 4u);
  }
}

TEST_F(ImagingTest, JpegXrAndCmykJpegDecodeThroughTheStandIn) {
  SetColorManagement(0);
  const std::string dir = testenv::MakeTempDir("jxr");
  // A 24-bit BMP (bottom-up, BGR) as the encoder's input.
  Bytes bmp(54 + 12 * 4, 0);
  bmp[0] = 'B', bmp[1] = 'M';
  Put32(bmp, 2, static_cast<uint32_t>(bmp.size()));
  Put32(bmp, 10, 54);
  Put32(bmp, 14, 40);
  Put32(bmp, 18, 4);
  Put32(bmp, 22, 4);
  bmp[26] = 1, bmp[28] = 24;
  for (size_t i = 54; i < bmp.size(); i += 3) bmp[i] = 200, bmp[i + 1] = 100, bmp[i + 2] = 50;
  const std::string in = fixtures::WriteFile(dir, "in.bmp", bmp), outPath = dir + "/out.jxr";
  const std::string cmd = "JxrEncApp -i " + in + " -o " + outPath + " -q 1 >/dev/null 2>&1";
  // The encoder runs as a separate program; the test stops here if it cannot produce the file.
  ASSERT_EQ(testtool::Shell(cmd.c_str()), 0);
  std::vector<uint8_t> jxr;
  ASSERT_TRUE(ReadWholeFile(plat::Utf8ToWide(outPath), jxr, nullptr, nullptr));
  ImageData out;
  const char* tag = nullptr;
  ASSERT_TRUE(Load(jxr, out, &tag));
  EXPECT_STREQ(tag, "wic");
  EXPECT_EQ(out.width, 4u);
  const auto p = Pixel(out, 1, 1);
  // The encoder's colour conversion may shift a sample slightly, hence the tolerance of 2.
  EXPECT_NEAR(p[0], 200, 2);
  EXPECT_NEAR(p[1], 100, 2);
  EXPECT_NEAR(p[2], 50, 2);
  EXPECT_EQ(p[3], 255);
  // An orientation entry out of range makes the library abort; it is refused first.
  Bytes bad = jxr;
  // Bytes 4 to 7 of the file give the position of the directory, low byte first.
  const uint32_t ifd = bad[4] | bad[5] << 8 | bad[6] << 16 | bad[7] << 24;
  bool patched = false;
  // The directory is a 16-bit count followed by entries of 12 bytes, each with its value at byte
  // 8.
  for (uint32_t i = 0, n = bad[ifd] | bad[ifd + 1] << 8; i < n; ++i) {
    uint8_t* e = &bad[ifd + 2 + i * 12];
    if (e[0] == 0x02 && e[1] == 0xBC) e[8] = 9, patched = true;
  }
  // If the encoder had written no such entry, the refusal below would prove nothing.
  ASSERT_TRUE(patched);
  ImageData refused;
  EXPECT_FALSE(Load(bad, refused, &tag));
  // The whole-frame copies (coded rows padded to 16, twice while the child decodes) are
  // refused before decoding when the decode's memory limit cannot hold them.
  plat::imaging::Factory* f = plat::imaging::CreateFactory();
  plat::imaging::DecodeLimits tight, enough;
  // 4 pixels x 16 padded rows x 3 bytes x 2 copies = 384 bytes. One byte less must be refused, and
  // exactly 384 accepted.
  tight.memoryBytes = 4 * 16 * 3 * 2 - 1;  // 24-bit coded rows
  enough.memoryBytes = 4 * 16 * 3 * 2;
  EXPECT_EQ(f->CreateDecoderFromMemory(jxr.data(), jxr.size(), tight), nullptr);
  EXPECT_NE(f->CreateDecoderFromMemory(jxr.data(), jxr.size(), enough), nullptr);
  f->Release();

  ImageData cmyk;
  ASSERT_TRUE(Load(fixtures::MakeCmykJpeg(24, 16), cmyk, &tag));
  EXPECT_STREQ(tag, "wic");
  EXPECT_EQ(cmyk.width, 24u);
  const auto c = Pixel(cmyk, 5, 5);
  EXPECT_EQ(c[0], c[1]);
  EXPECT_EQ(c[1], c[2]);
  EXPECT_EQ(c[3], 255);
}

TEST_F(ImagingTest, JpegXrWhoseCoefficientsCrashTheLibraryIsADamagedFile) {
  // Found by fuzzing: sane directory and header, entropy data that makes the library read
  // far outside its tables. The decode fails and this process lives on.
  const Bytes crash = {
      0x49, 0x49, 0xbc, 0x01, 0x20, 0x00, 0x00, 0x00, 0x24, 0xc3, 0xdd, 0x6f, 0x03, 0x4e, 0xfe, 0x4b, 0xb1,
      0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, 0x0c, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00,
      0x01, 0xbc, 0x01, 0x00, 0x10, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x02, 0xbc, 0x04, 0x00, 0x01,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xbc, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x04, 0x00,
      0x00, 0x00, 0x81, 0xbc, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x82, 0xbc, 0x0b,
      0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xc6, 0x42, 0x83, 0xbc, 0x0b, 0x00, 0x01, 0x00, 0x00, 0x00,
      0x00, 0x00, 0xc0, 0x42, 0xc0, 0xbc, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x86, 0x00, 0x00, 0x00, 0xc1,
      0xbc, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0xc3, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x57, 0x4d,
      0x50, 0x48, 0x4f, 0x54, 0x4f, 0x00, 0x11, 0x45, 0xc0, 0x71, 0x00, 0x03, 0x00, 0x02, 0x60, 0x00, 0xc0,
      0x00, 0x00, 0x0c, 0x00, 0x00, 0x00, 0xc0, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x09, 0x00,
      0x26, 0xff, 0xff, 0x00, 0x00, 0x01, 0x01, 0x1a, 0x8a, 0x21, 0x2b, 0xc0, 0x00, 0x00, 0x01, 0x02, 0x00,
      0x21, 0x80, 0x00, 0x08, 0x04, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x80,
      0x85, 0x31, 0xc4, 0x61, 0x08, 0x06, 0x20, 0x00, 0x00, 0x01, 0x01, 0x19, 0x0d, 0x34, 0xd2, 0xb7, 0x3f,
      0xd1, 0xad, 0x91, 0x17, 0x86, 0x44, 0x5e, 0x3a, 0x69, 0x44, 0xc8, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
      0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
      0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
      0xff, 0xff, 0x7f, 0x88, 0x0b, 0xe9, 0xa5, 0x10, 0xef, 0xf1, 0xee, 0xac, 0x83, 0xfa, 0x74, 0xd7, 0x53,
      0x6a, 0xdf, 0x2d, 0xdd, 0x7d, 0x37, 0x94, 0x3b, 0xb8, 0xe6, 0x5d, 0xbe, 0xe6, 0x65, 0xad, 0xb7, 0x32,
      0x00, 0x00, 0x00, 0x24, 0xc3, 0xdd, 0x6f, 0xa7, 0x8f, 0x60, 0xeb, 0x99, 0xe7, 0x39, 0x61, 0xd1, 0x4c,
      0x7d, 0xb8, 0x31, 0xf4, 0x70, 0xea, 0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x1e, 0x2f, 0x23, 0xdc, 0x8d,
      0x46, 0xa4, 0xb7, 0x68, 0xed, 0xa8};
  ImageData out;
  const char* tag = nullptr;
  EXPECT_FALSE(Load(crash, out, &tag));
  EXPECT_FALSE(out.IsValid());
}

TEST_F(ImagingTest, TiffWithMoreChannelsThanAnyPixelLayoutIsRefused) {
  // At most 8 channels make a pixel layout the imaging component knows; a damaged file
  // declaring thousands would have libtiff spend seconds on rows that are not there.
  for (int spp : {8, 9, 62977}) {
    SCOPED_TRACE(spp);
    TiffMem m;
    TIFF* t = TIFFClientOpen("m", "w", &m, TRead, TWrite, TSeek, TClose, TSize, TMap, TUnmap);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 4);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 2);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
    // RGB accounts for three channels and the rest must be declared as extra samples: 5, 6 and
    // 62974 of them, a count that still fits the tag's 16 bits.
    std::vector<uint16_t> extra(static_cast<size_t>(spp - 3), EXTRASAMPLE_UNSPECIFIED);
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, static_cast<uint16_t>(extra.size()), extra.data());
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 2);
    std::vector<uint8_t> row(static_cast<size_t>(4) * spp, 90);
    for (uint32_t y = 0; y < 2; ++y) TIFFWriteScanline(t, row.data(), y, 0);
    TIFFWriteDirectory(t);
    TIFFClose(t);
    ImageData out;
    const char* tag = nullptr;
    // 8 and 9 stand on either side of the limit, so the test also fails if the check becomes too
    // strict.
    EXPECT_EQ(Load(m.data, out, &tag), spp <= 8);
  }
}

TEST_F(ImagingTest, BoxAndBudgetReduceWhileStreaming) {
  SetColorManagement(0);
  Bytes rgba;
  // Red alternates between 0 and 255 every 8 pixels, while green, blue and alpha stay constant.
  for (uint32_t y = 0; y < 1000; ++y)
    for (uint32_t x = 0; x < 1600; ++x) rgba.insert(rgba.end(), {uint8_t((x / 8) & 1 ? 255 : 0), 128, 64, 255});
  const Bytes png = pngfix::Rgba8(1600, 1000, rgba);
  std::vector<std::vector<uint8_t>> results;
  for (ScaleMode m : {ScaleMode::Within, ScaleMode::Cover, ScaleMode::Thumb, ScaleMode::Fit}) {
    plat::imaging::ResetPeakRowBufferBytes();
    ImageData out;
    ASSERT_TRUE(DecodeWicFromMemory(png.data(), png.size(), 800, 600, m, out, nullptr));
    EXPECT_EQ(out.width, 800u);
    // The width sets the scale: 800 / 1600 = 0.5, and 1000 x 0.5 = 500 is within the box height of
    // 600.
    EXPECT_EQ(out.height, 500u);
    EXPECT_EQ(out.srcWidth, 1600u);
    // The bound is 320,000 bytes, or 50 source rows of 6400 bytes, against 6.4 million for the
    // whole picture.
    EXPECT_LT(plat::imaging::PeakRowBufferBytes(), 1600u * 1000 * 4 / 20);  // no full-size buffer
    results.emplace_back(out.pixels.get(), out.pixels.get() + 800 * 500 * 4);
    // Area averaging of 8-pixel stripes halved: every red value is 255 or 0.
    if (m != ScaleMode::Within) {
      EXPECT_TRUE(results.back()[2] == 255 || results.back()[2] == 0);
    }
  }
  // Cover and Fit must give identical bytes.
  EXPECT_EQ(results[1], results[3]);
  // At a ratio that is not 2:1 the linear reduction of Within differs from the average.
  ImageData lin, fant;
  ASSERT_TRUE(DecodeWicFromMemory(png.data(), png.size(), 700, 600, ScaleMode::Within, lin, nullptr));
  ASSERT_TRUE(DecodeWicFromMemory(png.data(), png.size(), 700, 600, ScaleMode::Fit, fant, nullptr));
  EXPECT_EQ(lin.width, 700u);
  // 1000 x 700 / 1600 = 437.5, and the fraction is dropped.
  EXPECT_EQ(lin.height, 437u);
  EXPECT_NE(0, std::memcmp(lin.pixels.get(), fant.pixels.get(), 700 * 437 * 4));

  // 1600 x 1000 x 4 = 6.4 MB; under a 64 MiB budget nothing changes, so try a bigger one.
  setenv("PELLAVO_IMAGE_BUDGET_MB", "64", 1);
  // 4200 x 4100 x 4 is 68,880,000 bytes, slightly more than the 67,108,864 of 64 MiB.
  const Bytes wide = pngfix::Rgba8(4200, 4100, Bytes(size_t(4200) * 4100 * 4, 200));
  ImageData out;
  DecodeStats st;
  ASSERT_TRUE(LoadImageFromMemory(wide.data(), wide.size(), 0, 0, ScaleMode::Cover, out, &st, nullptr, nullptr));
  EXPECT_STREQ(st.decoder, "wic");  // the PNG decoder refuses what the budget cannot hold
  EXPECT_LE(uint64_t(out.width) * out.height * 4, 64ull << 20);
  // Fitting the budget takes a scale of about 0.987, a width near 4145. The lower bound catches a
  // reduction that goes much further than needed.
  EXPECT_GT(out.width, 4100u);
  EXPECT_EQ(out.srcWidth, 4200u);
}

TEST_F(ImagingTest, HdrFormatTableRowsAndEdgeValues) {
  WicHdrFormat f;
  ASSERT_TRUE(ClassifyWicHdrFormat(plat::imaging::kFormat128bppPRGBAFloat, f));
  EXPECT_TRUE(f.premultiplied);
  EXPECT_EQ(f.bytesPerPixel, 16u);
  ASSERT_TRUE(ClassifyWicHdrFormat(plat::imaging::kFormat64bppRGBHalf, f));
  EXPECT_EQ(f.components, 3u);
  EXPECT_FALSE(ClassifyWicHdrFormat(plat::imaging::kFormat32bppBGRA, f));
  // Two pixels with the same mantissas. Exponent 0 means black whatever the mantissas are;
  // exponent 136 gives a factor of 1, and half a step is added, so 10 reads as 10.5.
  const uint8_t rgbe[8] = {10, 20, 30, 0, 10, 20, 30, 136};
  float row[6];
  WicHdrRows rows{rgbe, 8, 2, {4, 3, WicSampleKind::Rgbe, false}, HalfToFloatTable(), row};
  ReadWicHdrRow(&rows, 0);
  EXPECT_EQ(row[0], 0.0f);
  EXPECT_EQ(row[3], 10.5f);
  EXPECT_EQ(row[5], 30.5f);
}

TEST_F(ImagingTest, EmptyOrHugeInputFailsAndAClosedHolderStaysClosed) {
  ImageData out;
  const uint8_t b[4] = {1, 2, 3, 4};
  EXPECT_FALSE(DecodeWicFromMemory(b, 0, 0, 0, ScaleMode::Cover, out, nullptr));
  // The length is 2 to the power 32 while the buffer has 4 bytes, so the refusal must come before
  // the data is read.
  EXPECT_FALSE(DecodeWicFromMemory(b, 0x100000000ull, 0, 0, ScaleMode::Cover, out, nullptr));
  // Closing the shared factory lasts for the rest of the process, so this runs in a child. It
  // exits with 0 only if decoding worked before the close, failed after it, and no new factory is
  // handed out.
  EXPECT_EXIT(
      {
        const Bytes gif = MakeGif(1);
        ImageData o;
        const bool before = DecodeWicFromMemory(gif.data(), gif.size(), 0, 0, ScaleMode::Cover, o, nullptr);
        CloseSharedWicFactory();
        const bool after = DecodeWicFromMemory(gif.data(), gif.size(), 0, 0, ScaleMode::Cover, o, nullptr);
        std::_Exit(before && !after && AcquireWicFactory() == nullptr ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

namespace {

// An output-class CMYK profile whose A2B0 table says: red = (1 - C)(1 - K), green = 1 - M,
// blue = 1 - Y (as sRGB), so that its use is visible against the plain formula.
Bytes OddCmykProfile() {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile(), lab = cmsCreateLab4Profile(nullptr);
  // Turns the sRGB values of the formula into Lab, the connection space declared below. The table
  // callback receives it as cargo, so it must outlive the sampling.
  cmsHTRANSFORM toLab = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, 0);
  cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(p, 4.3);
  cmsSetDeviceClass(p, cmsSigOutputClass);
  cmsSetColorSpace(p, cmsSigCmykData);
  cmsSetPCS(p, cmsSigLabData);
  cmsPipeline* pipe = cmsPipelineAlloc(nullptr, 4, 3);
  // Five grid points for each of four inks make 625 nodes, for each of which the callback is asked
  // once.
  cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 5, 4, 3, nullptr);
  cmsStageSampleCLut16bit(
      clut,
      [](const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) -> cmsInt32Number {
        const double C = in[0] / 65535.0, M = in[1] / 65535.0, Y = in[2] / 65535.0, K = in[3] / 65535.0;
        // Black ink acts on red alone: with K full and the other inks empty the result is cyan,
        // not black, a colour the plain formula cannot give.
        const double rgb[3] = {(1 - C) * (1 - K), 1 - M, 1 - Y};
        cmsCIELab l;
        cmsDoTransform(static_cast<cmsHTRANSFORM>(cargo), rgb, &l, 1);
        cmsFloat2LabEncoded(out, &l);
        return TRUE;
      },
      toLab, 0);
  // The file format of this tag allows only fixed sequences of stages. A colour table needs curves
  // on both sides, and null curves are the identity.
  cmsPipelineInsertStage(pipe, cmsAT_BEGIN, cmsStageAllocToneCurves(nullptr, 4, nullptr));
  cmsPipelineInsertStage(pipe, cmsAT_END, clut);
  cmsPipelineInsertStage(pipe, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
  // Writing the tag stores a copy, so the pipeline is still this function's to free.
  cmsWriteTag(p, cmsSigAToB0Tag, pipe);
  cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ());
  cmsPipelineFree(pipe);
  cmsUInt32Number n = 0;
  // Without a buffer the call only reports the size needed; the second call fills the buffer.
  cmsSaveProfileToMem(p, nullptr, &n);
  Bytes b(n);
  cmsSaveProfileToMem(p, b.data(), &n);
  cmsCloseProfile(p);
  cmsDeleteTransform(toLab);
  cmsCloseProfile(srgb);
  cmsCloseProfile(lab);
  return b;
}

}  // namespace

TEST_F(ImagingTest, EightBitFramesNeverReachTheHdrSteps) {
  // HDR decoding is on, so the missing plane is due to the pixel format and not to the setting.
  SetHdrDecode(true, 4.0f);
  LogCapture log;
  ImageData out;
  const char* tag = nullptr;
  // No profile at all, so no colour conversion is involved either.
  ASSERT_TRUE(Load(MakeBmpV5({}, 0), out, &tag));
  EXPECT_EQ(out.hdr, nullptr);
  EXPECT_TRUE(log.Has("[hdr] wic native fmt {6FDDC324-4E03-4BFE} not hdr"));
  EXPECT_FALSE(log.Has("wic tonemap"));
}

TEST_F(ImagingTest, WidePngForABoxIsReducedByTheStandIn) {
  SetColorManagement(0);
  const Bytes png = pngfix::Rgba8(20000, 100, Bytes(size_t(20000) * 100 * 4, 90));
  LogCapture log;
  ImageData out;
  const char* tag = nullptr;
  ASSERT_TRUE(Load(png, out, &tag, 1000, 1000));
  EXPECT_STREQ(tag, "wic");
  EXPECT_TRUE(log.Has("png wic-route 20000x100 target 1000x1000"));
  EXPECT_EQ(out.width, 1000u);
  // 100 x 1000 / 20000 = 5.
  EXPECT_EQ(out.height, 5u);
  EXPECT_EQ(out.srcWidth, 20000u);
  EXPECT_EQ(Pixel(out, 500, 2), (std::vector<int>{32, 32, 32, 90}));  // 90 at alpha 90, premultiplied
}

namespace {

// A BMP with a 40-byte info header: bits, compression, palette (BGRX), optional masks,
// and the pixel bytes as stored.
Bytes MakeBmp(int32_t w, int32_t h, uint16_t bits, uint32_t compression, const Bytes& palette, const Bytes& masks,
              const Bytes& pixels) {
  // A palette of three colours moves the pixels from byte 54 to byte 66.
  const uint32_t off = 14 + 40 + static_cast<uint32_t>(masks.size() + palette.size());
  Bytes b(14 + 40, 0);
  b[0] = 'B', b[1] = 'M';
  Put32(b, 10, off);
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<uint32_t>(w));
  // A negative height means rows stored from the top down; the cast keeps its bit pattern, so -2
  // is written as 0xFFFFFFFE.
  Put32(b, 22, static_cast<uint32_t>(h));
  b[26] = 1, b[28] = uint8_t(bits);
  Put32(b, 30, compression);
  // Masks come directly behind the 40-byte header, ahead of a palette.
  b.insert(b.end(), masks.begin(), masks.end());
  b.insert(b.end(), palette.begin(), palette.end());
  b.insert(b.end(), pixels.begin(), pixels.end());
  Put32(b, 2, static_cast<uint32_t>(b.size()));
  return b;
}

}  // namespace

TEST_F(ImagingTest, BmpLayoutsDecodeToTheSamePixels) {
  SetColorManagement(0);
  const Bytes pal = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0};  // red, green, blue
  // Each file encodes a red top row above two green and two blue pixels. In the run-length streams
  // a pair is count and index: 2, 1, 2, 2 writes two green and two blue, 0, 0 ends the row and 0,
  // 1 the picture. The delta 0, 2, 1, 0 moves one pixel right and no row up.
  struct Case {
    const char* name;
    Bytes file;
  } cases[] = {
      // Bottom-up rows: the first stored row is the bottom one (green green blue blue).
      {"8-bit", MakeBmp(4, 2, 8, 0, pal, {}, {1, 1, 2, 2, 0, 0, 0, 0})},
      {"top-down 8-bit", MakeBmp(4, -2, 8, 0, pal, {}, {0, 0, 0, 0, 1, 1, 2, 2})},
      {"rle8", MakeBmp(4, 2, 8, 1, pal, {}, {2, 1, 2, 2, 0, 0, 4, 0, 0, 1})},
      // A delta skips the second pixel of the top row; the stream then goes on in it.
      {"rle8 delta", MakeBmp(4, 2, 8, 1, pal, {}, {2, 1, 2, 2, 0, 0, 1, 0, 0, 2, 1, 0, 2, 0, 0, 1})},
      {"4-bit", MakeBmp(4, 2, 4, 0, pal, {}, {0x11, 0x22, 0, 0, 0x00, 0x00, 0, 0})},
      {"rle4", MakeBmp(4, 2, 4, 2, pal, {}, {2, 0x11, 2, 0x22, 0, 0, 4, 0x00, 0, 1})},
      {"565", MakeBmp(4, 2, 16, 3, {}, {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0},
                      {0xE0, 0x07, 0xE0, 0x07, 0x1F, 0x00, 0x1F, 0x00, 0x00, 0xF8, 0x00, 0xF8, 0x00, 0xF8, 0x00, 0xF8})},
  };
  for (const Case& c : cases) {
    ImageData out;
    const char* tag = nullptr;
    ASSERT_TRUE(Load(c.file, out, &tag)) << c.name;
    EXPECT_STREQ(tag, "wic");
    ASSERT_EQ(out.width, 4u) << c.name;
    ASSERT_EQ(out.height, 2u) << c.name;
    EXPECT_EQ(Pixel(out, 0, 0), (std::vector<int>{0, 0, 255, 255})) << c.name;  // top row red
    // Bottom-row checks catch a reader that mixes up the row order, since the top row is red
    // throughout.
    EXPECT_EQ(Pixel(out, 1, 1), (std::vector<int>{0, 255, 0, 255})) << c.name;  // bottom row green, blue
    EXPECT_EQ(Pixel(out, 3, 1), (std::vector<int>{255, 0, 0, 255})) << c.name;
  }
}

// Cut and damaged files of every codec of the stand-in fail or decode, never crash.
TEST_F(ImagingTest, DamagedFilesOfEveryCodecAreSafe) {
  testenv::EnsureQtApp();
  // Samples of 2.0 lie above SDR white, so the float TIFF has HDR content.
  const std::vector<float> px(8 * 4 * 4, 2.0f);
  const std::vector<Bytes> files = {pngfix::Rgba8(16, 16, Bytes(16 * 16 * 4, 100)), pngfix::Rgba8(16, 16, Bytes(16 * 16 * 4, 50), true),
                                    MakeGif(2), MakeBmpV5(fixtures::DisplayP3Profile()),
                                    MakeBmp(4, 2, 8, 1, {0, 0, 255, 0}, {}, {2, 0, 2, 0, 0, 0, 4, 0, 0, 1}), MakeIco(false),
                                    MakeTiff(8, 6, 8), MakeTiff(8, 4, 32, 1, {}, px.data()), fixtures::MakeCmykJpeg(16, 16),
                                    fixtures::MakeJpeg(16, 16)};
  // A fixed seed and wrapping unsigned arithmetic give the same damage on each run.
  uint32_t seed = 7;
  int decoded = 0;
  for (const Bytes& f : files) {
    for (int k = 0; k < 24; ++k) {
      Bytes b = f;
      seed = seed * 1103515245u + 12345u;
      if (k < 8) {
        // The first eight rounds keep 1/9 to 8/9 of the file, and at least four bytes.
        b.resize(std::max<size_t>(4, b.size() * (k + 1) / 9));
      } else {
        for (int n = 0; n < 4; ++n) {
          seed = seed * 1103515245u + 12345u;
          // Flips one bit at a time and spares the first four bytes, so that a file keeps the
          // start of its signature and the damage reaches the codec behind it.
          b[4 + (seed >> 8) % (b.size() - 4)] ^= uint8_t(1u << (seed % 8));
        }
      }
      ImageData out;
      // Either outcome is allowed for a single file; what matters is that the call returns.
      decoded += DecodeWicFromMemory(b.data(), b.size(), 8, 8, ScaleMode::Cover, out, nullptr) ? 1 : 0;
      if (out.IsValid()) {
        EXPECT_LE(out.width, 65536u);
      }
    }
  }
  // Guards against a test that passes because everything is refused at the door.
  EXPECT_GT(decoded, 0);
}

TEST_F(ImagingTest, CmykJpegUsesItsEmbeddedCmykProfile) {
  SetColorManagement(0);
  const Bytes plain = fixtures::MakeCmykJpeg(16, 16);
  // 0xE2 is the APP2 marker, the segment in which JPEG files carry ICC profiles.
  const Bytes tagged = fixtures::InsertSegment(plain, 0xE2, fixtures::IccChunks(OddCmykProfile(), 1)[0]);
  ImageData a, b;
  const char* tag = nullptr;
  ASSERT_TRUE(Load(plain, a, &tag));
  ASSERT_TRUE(Load(tagged, b, &tag));
  EXPECT_STREQ(tag, "wic");
  const auto pa = Pixel(a, 8, 8), pb = Pixel(b, 8, 8);
  EXPECT_EQ(pa[1], pa[2]);  // the complement formula treats the inks alike
  // The file differs from the first only in its profile, so a clear gap between green and red can
  // come from nothing else.
  EXPECT_GT(pb[1], pb[2] + 20);  // the profile: green = 1 - M, red = (1 - C)(1 - K)
}

// CMYK samples are stored inverted (255 for no ink) whether or not the file has an Adobe
// marker: both files show the colours ImageMagick shows, R = C x K / 255 and so on, and
// the same colours through an embedded CMYK profile.
TEST_F(ImagingTest, CmykJpegColoursAreTheSameWithoutTheAdobeMarker) {
  SetColorManagement(0);
  struct Stripe {
    std::array<uint8_t, 4> cmyk;  // as stored
    std::array<int, 3> rgb;
  };
  // In the last stripe 200 x 180 / 255 = 141, 100 x 180 / 255 = 71 and 50 x 180 / 255 = 35.
  const Stripe stripes[] = {{{255, 255, 255, 255}, {255, 255, 255}}, {{255, 128, 0, 255}, {255, 128, 0}},
                            {{0, 255, 255, 255}, {0, 255, 255}},     {{255, 255, 255, 0}, {0, 0, 0}},
                            {{200, 100, 50, 180}, {141, 71, 35}}};
  std::vector<std::array<uint8_t, 4>> samples;
  for (const Stripe& s : stripes) samples.push_back(s.cmyk);
  const std::string dir = testenv::MakeTempDir("cmyk");
  const Bytes profile = fixtures::IccChunks(OddCmykProfile(), 1)[0];
  ImageData profiled[2];
  for (const bool adobe : {true, false}) {
    SCOPED_TRACE(adobe ? "Adobe marker" : "no Adobe marker");
    // Five stripes across 80 pixels are 16 wide each, so stripe edges fall on block edges.
    const Bytes j = fixtures::MakeCmykStripesJpeg(80, 16, samples, adobe);
    // The writer's marker setting is what the file carries: APP14 "Adobe" or nothing.
    const uint8_t app14[] = {0xFF, 0xEE};
    // Inside coded picture data JPEG follows each 0xFF with a zero or a restart marker, so this
    // pair cannot turn up there by chance.
    ASSERT_EQ(std::search(j.begin(), j.end(), std::begin(app14), std::end(app14)) != j.end(), adobe);
    ImageData out;
    const char* tag = nullptr;
    ASSERT_TRUE(Load(j, out, &tag));
    EXPECT_STREQ(tag, "wic");
    ASSERT_EQ(out.width, 80u);
    for (size_t i = 0; i < std::size(stripes); ++i) {
      // The middle of the stripe, 8 pixels from either edge.
      const auto p = Pixel(out, static_cast<uint32_t>(i * 16 + 8), 8);
      EXPECT_NEAR(p[2], stripes[i].rgb[0], 3) << "stripe " << i;
      EXPECT_NEAR(p[1], stripes[i].rgb[1], 3) << "stripe " << i;
      EXPECT_NEAR(p[0], stripes[i].rgb[2], 3) << "stripe " << i;
    }
    const std::string path = fixtures::WriteFile(dir, adobe ? "adobe.jpg" : "plain.jpg", j);
    uint32_t w = 0, h = 0;
    Bytes rgba;
    ASSERT_TRUE(toolrefs::ReadRgba(path, w, h, rgba)) << "convert is missing: install the Debian package imagemagick";
    // Compares the picture with ImageMagick's reading as a whole, beyond the five sampled points.
    EXPECT_LE(toolrefs::MaxDifference(out, rgba), 3);
    // Slot 0 keeps the profiled picture with the marker, slot 1 the one without, for the
    // comparison after the loop.
    ASSERT_TRUE(Load(fixtures::InsertSegment(j, 0xE2, profile), profiled[adobe ? 0 : 1], &tag));
  }
  ASSERT_EQ(profiled[0].width, profiled[1].width);
  EXPECT_EQ(0, std::memcmp(profiled[0].pixels.get(), profiled[1].pixels.get(), size_t(80) * 16 * 4));
  // x = 24 is in the second stripe, stored as 255, 128, 0, 255: no cyan, about half magenta, full
  // yellow, no black. The profile makes that full red and no blue.
  const auto orange = Pixel(profiled[1], 24, 8);  // the profile: red = (1 - C)(1 - K), blue = 1 - Y
  EXPECT_GT(orange[2], 200);
  EXPECT_LT(orange[0], 60);
}
