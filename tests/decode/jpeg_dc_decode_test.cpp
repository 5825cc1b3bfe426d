// The 1/8 JPEG decode over pieces of entropy data against libjpeg's own 1/8 decode of the
// same files, identical in YCbCr and in BGRA on every sampling (the 2 x 2 chroma blocks of
// 4:2:0 included); restart intervals, and pieces small enough that the speculative readers
// meet hundreds of times; and every file it must leave to libjpeg.
// jpeglib.h needs FILE and size_t declared first.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/decode/jpeg_dc_decode.h"
#include "core/decode/jpeg_decoder.h"
#include "tests/decode/libjpeg_fixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;
using vrellcore::DecodeJpegDcEighth;
using vrellcore::JpegDcPixels;

// A memory limit of 1 GiB, far above what these pictures need, for the cases that are not about
// the limit.
constexpr uint64_t kPlenty = 1ull << 30;

enum class Look { Noise, Smooth };

struct Picture {
  const char* name;
  int w, h;
  int components;  // 1 grey, 3 YCbCr
  int h0, v0;      // luma factors over chroma 1 x 1
  int restartMcus;
  Look look;
  int quality;
};

Bytes Samples(const Picture& s) {
  // The seed depends on the size alone and mt19937 yields a fixed sequence, so a picture has the
  // same samples on each run.
  std::mt19937 rng(static_cast<unsigned>(s.w * 31 + s.h));
  Bytes px(static_cast<size_t>(s.w) * s.h * static_cast<size_t>(s.components));
  for (int y = 0; y < s.h; ++y)
    for (int x = 0; x < s.w; ++x)
      for (int c = 0; c < s.components; ++c) {
        // The smooth ramp can pass 255 and is clamped below: in the 260 x 170 picture, component 2
        // reaches 1802 * 255 / 1720 = 267 in the last corner. Noise is at most 127 plus a tile
        // level of 0, 60 or 120, so it stays within 247.
        int v = s.look == Look::Smooth ? (x * (3 + c) + y * (5 - c)) * 255 / (s.w * 4 + s.h * 4)
                                       : static_cast<int>(rng() & 0xFF) / 2 + ((x / 13 + y / 7 + c) % 3) * 60;
        px[(static_cast<size_t>(y) * s.w + x) * static_cast<size_t>(s.components) + static_cast<size_t>(c)] =
            static_cast<uint8_t>(std::clamp(v, 0, 255));
      }
  return px;
}

// Options beyond the picture: a progressive or arithmetic-coded file, or one stored as RGB.
struct Extra {
  bool progressive = false;
  bool arithmetic = false;
  bool rgb = false;
};

Bytes Encode(const Picture& s, const Extra& e = {}) {
  const Bytes px = Samples(s);
  fixtures::MemoryJpegWriter j;
  j.c.image_width = static_cast<JDIMENSION>(s.w);
  j.c.image_height = static_cast<JDIMENSION>(s.h);
  j.c.input_components = s.components;
  j.c.in_color_space = s.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // jpeg_set_defaults reads in_color_space and overwrites the other parameters, so the input
  // fields have to be set before it and the options after it.
  jpeg_set_defaults(&j.c);
  jpeg_set_quality(&j.c, s.quality, TRUE);
  // This call resets the sampling factors as well, so it has to come before they are assigned.
  if (e.rgb) jpeg_set_colorspace(&j.c, JCS_RGB);
  if (s.components == 3) {
    // The default for YCbCr is 2 x 2 luma, so even 4:4:4 needs its factors written out.
    j.c.comp_info[0].h_samp_factor = s.h0;
    j.c.comp_info[0].v_samp_factor = s.v0;
    for (int k = 1; k < 3; ++k) j.c.comp_info[k].h_samp_factor = j.c.comp_info[k].v_samp_factor = 1;
  }
  j.c.restart_interval = static_cast<unsigned>(s.restartMcus);
  j.c.arith_code = e.arithmetic ? TRUE : FALSE;
  if (e.progressive) jpeg_simple_progression(&j.c);
  return j.Write(px);
}

// libjpeg's own 1/8 decode, as 4 bytes a pixel in the order JpegDcPixels names.
bool Reference(const Bytes& file, JpegDcPixels kind, Bytes& out, int& w, int& h) {
  jpeg_decompress_struct d{};
  jpeg_error_mgr err{};
  d.err = jpeg_std_error(&err);
  // libjpeg requires that error_exit does not return. The throw leads to the catch below, which
  // releases the decompressor and reports failure.
  err.error_exit = [](j_common_ptr) { throw std::runtime_error("libjpeg decode"); };
  err.output_message = [](j_common_ptr) {};
  try {
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&d, TRUE);
    d.scale_num = 1;
    d.scale_denom = 8;
    const bool grey = d.num_components == 1;
    // libjpeg does not convert grey to YCbCr, so a grey file is read as one component and spread
    // over the first three bytes below.
    d.out_color_space = kind == JpegDcPixels::Bgra ? JCS_EXT_BGRA : (grey ? JCS_GRAYSCALE : JCS_YCbCr);
    jpeg_start_decompress(&d);
    // libjpeg rounds the scaled size up: 203 x 157 becomes 26 x 20. Callers pass these figures on
    // to Ours, which needs the exact size.
    w = static_cast<int>(d.output_width);
    h = static_cast<int>(d.output_height);
    const int n = d.output_components;
    // Filling with 255 supplies the fourth byte wherever libjpeg delivers fewer than four
    // components.
    out.assign(static_cast<size_t>(w) * h * 4, 255);
    Bytes row(static_cast<size_t>(w) * static_cast<size_t>(n));
    while (d.output_scanline < d.output_height) {
      const unsigned y = d.output_scanline;
      JSAMPROW p = row.data();
      jpeg_read_scanlines(&d, &p, 1);
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 4; ++c) {
          // A grey sample goes to bytes 0 to 2 alike, so for a grey file the expected YCbCr output
          // repeats the luma in the Cb and Cr places.
          const int from = n == 4 ? c : (n == 1 ? 0 : c);
          if (c < 3 || n == 4)
            out[(static_cast<size_t>(y) * w + x) * 4 + c] = row[static_cast<size_t>(x) * n + from];
        }
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return true;
  } catch (const std::exception&) {
    jpeg_destroy_decompress(&d);
    return false;
  }
}

bool Ours(const Bytes& file, int w, int h, JpegDcPixels kind, Bytes& out, uint64_t limit = kPlenty) {
  // Starting from zeros makes a pixel that the decoder skipped visible, since its fourth byte
  // would differ from the 255 in the reference.
  out.assign(static_cast<size_t>(w) * h * 4, 0);
  return DecodeJpegDcEighth(file.data(), file.size(), w, h, out.data(), limit, nullptr, kind);
}

// Largest difference of channel `c` over the picture.
int MaxDiff(const Bytes& a, const Bytes& b, int c) {
  int m = 0;
  // Both buffers must have the same length; the loop is bounded by a alone.
  for (size_t i = static_cast<size_t>(c); i < a.size(); i += 4) m = std::max(m, std::abs(int(a[i]) - int(b[i])));
  return m;
}

// Forces the piece size for the lifetime of the object. The destructor sets it back to 0 even when
// an ASSERT leaves the test early, so later tests are not affected.
struct PieceBytes {
  explicit PieceBytes(size_t n) { vrellcore::SetJpegDcPieceBytesForTesting(n); }
  ~PieceBytes() { vrellcore::SetJpegDcPieceBytesForTesting(0); }
};

// Most sizes are no multiple of the MCU, which leaves partly filled blocks at the right and bottom
// edges; 5 x 3 does not even fill one block. A restart interval of 1 puts a marker between each
// two MCUs.
const Picture kPictures[] = {
    {"grey noise", 203, 157, 1, 1, 1, 0, Look::Noise, 90},
    {"grey smooth rst", 160, 96, 1, 1, 1, 7, Look::Smooth, 75},
    {"444 noise", 131, 77, 3, 1, 1, 0, Look::Noise, 92},
    {"422 noise rst", 250, 121, 3, 2, 1, 5, Look::Noise, 85},
    {"440 smooth", 97, 203, 3, 1, 2, 0, Look::Smooth, 90},
    {"411 noise", 181, 66, 3, 4, 1, 3, Look::Noise, 80},
    {"420 noise", 333, 215, 3, 2, 2, 0, Look::Noise, 90},
    {"420 smooth rst", 260, 170, 3, 2, 2, 11, Look::Smooth, 95},
    {"420 noise rst1", 67, 45, 3, 2, 2, 1, Look::Noise, 70},
    {"tiny 420", 5, 3, 3, 2, 2, 0, Look::Noise, 90},
};

// Both outputs of both decoders, pixel for pixel.
void CheckAgainstLibjpeg(const Picture& s, const Bytes& file) {
  SCOPED_TRACE(s.name);
  for (JpegDcPixels kind : {JpegDcPixels::YCbCrFull, JpegDcPixels::Bgra}) {
    Bytes ref, ours;
    int w = 0, h = 0;
    // Reference has to run first because it supplies w and h for the call after it.
    ASSERT_TRUE(Reference(file, kind, ref, w, h));
    ASSERT_TRUE(Ours(file, w, h, kind, ours));
    EXPECT_EQ(MaxDiff(ref, ours, 0), 0) << "luma or B";
    EXPECT_EQ(MaxDiff(ref, ours, 1), 0) << "Cb or G";
    EXPECT_EQ(MaxDiff(ref, ours, 2), 0) << "Cr or R";
    EXPECT_EQ(MaxDiff(ref, ours, 3), 0);
  }
}

TEST(JpegDcDecode, MatchesLibjpegsEighthOnEverySampling) {
  for (const Picture& s : kPictures) CheckAgainstLibjpeg(s, Encode(s));
}

TEST(JpegDcDecode, TinyPiecesSynchroniseManyTimesAndGiveTheSamePicture) {
  for (const Picture& s : kPictures) {
    SCOPED_TRACE(s.name);
    const Bytes file = Encode(s);
    Bytes whole, pieced;
    int w = 0, h = 0;
    ASSERT_TRUE(Reference(file, JpegDcPixels::Bgra, whole, w, h));
    // The libjpeg decode above served to find the output size; its pixels are replaced here by our
    // decode at the default piece size, which the forced sizes must then reproduce.
    ASSERT_TRUE(Ours(file, w, h, JpegDcPixels::Bgra, whole));
    for (size_t bytes : {size_t{1}, size_t{7}, size_t{40}, size_t{333}}) {
      PieceBytes forced(bytes);
      ASSERT_TRUE(Ours(file, w, h, JpegDcPixels::Bgra, pieced)) << bytes;
      EXPECT_EQ(whole, pieced) << bytes;
      // The figures are those of the last decode, so they are read before anything else is
      // decoded.
      const vrellcore::JpegDcStats st = vrellcore::LastJpegDcStats();
      // Without restart markers a piece has no known starting state, so its reader must speculate.
      // The size conditions leave room for well over 50 pieces, as the counts below require.
      if (s.restartMcus == 0 && file.size() > 4000 && bytes <= 40) {
        EXPECT_GT(st.speculative, 50u) << bytes;
        EXPECT_GT(st.synced, 10u) << bytes;
      }
    }
  }
}

TEST(JpegDcDecode, LargePictureDecodesInPiecesAsLibjpegDoes) {
  const Picture s{"large 420", 2400, 1800, 3, 2, 2, 0, Look::Noise, 90};
  const Bytes file = Encode(s);
  CheckAgainstLibjpeg(s, file);
  Bytes ours;
  // 2400 x 1800 at an eighth is 300 x 225. No piece size is forced here, so the count shows that a
  // picture this large is split by default.
  ASSERT_TRUE(Ours(file, 300, 225, JpegDcPixels::Bgra, ours));
  EXPECT_GT(vrellcore::LastJpegDcStats().pieces, 0u);
}

TEST(JpegDcDecode, LeavesOtherProcessesAndColourSpacesToLibjpeg) {
  const Picture s{"444", 64, 48, 3, 1, 1, 0, Look::Noise, 90};
  Bytes ours;
  EXPECT_FALSE(Ours(Encode(s, Extra{true, false, false}), 8, 6, JpegDcPixels::Bgra, ours)) << "progressive";
  EXPECT_FALSE(Ours(Encode(s, Extra{false, true, false}), 8, 6, JpegDcPixels::Bgra, ours)) << "arithmetic";
  EXPECT_FALSE(Ours(Encode(s, Extra{false, false, true}), 8, 6, JpegDcPixels::Bgra, ours)) << "RGB";
  const fixtures::Bytes cmyk = fixtures::MakeCmykStripesJpeg(64, 48, {{10, 20, 30, 40}, {200, 100, 50, 0}}, true);
  EXPECT_FALSE(Ours(cmyk, 8, 6, JpegDcPixels::Bgra, ours)) << "CMYK";
  // The same picture without an extra option is accepted, so the refusals above come from the
  // option and not from the size or the content.
  EXPECT_TRUE(Ours(Encode(s), 8, 6, JpegDcPixels::Bgra, ours));
  EXPECT_FALSE(Ours(Encode(s), 9, 6, JpegDcPixels::Bgra, ours)) << "another output size";
  // 2000 is the limit in bytes; all else matches the accepted call.
  EXPECT_FALSE(Ours(Encode(s), 8, 6, JpegDcPixels::Bgra, ours, 2000)) << "over the memory limit";
  const Picture rst{"422 rst", 64, 48, 3, 2, 1, 2, Look::Noise, 90};
  Bytes extra = Encode(rst);
  ASSERT_TRUE(Ours(extra, 8, 6, JpegDcPixels::Bgra, ours));
  // Inserted just before the two-byte end marker. At 16 x 8 pixels an MCU there are 24 MCUs in 12
  // intervals, so the file's own 11 markers end with code 0xD2. Adding all eight codes includes
  // the one that would come next in the cycle.
  for (uint8_t code = 0xD0; code <= 0xD7; ++code) extra.insert(extra.end() - 2, {0xFF, code});
  EXPECT_FALSE(Ours(extra, 8, 6, JpegDcPixels::Bgra, ours)) << "restart markers past the last interval";
}

// Every cut of a file is refused; of many one-bit changes each is refused, or libjpeg reads
// the changed file as we do.
TEST(JpegDcDecode, DamagedFilesAreRefusedOrDecodeAsLibjpegDoes) {
  const Picture pictures[] = {{"420", 90, 70, 3, 2, 2, 0, Look::Noise, 80}, {"422 rst", 90, 70, 3, 2, 1, 2, Look::Noise, 80}};
  std::mt19937 rng(5);
  for (const Picture& s : pictures) {
    SCOPED_TRACE(s.name);
    const Bytes file = Encode(s);
    Bytes ours, ref;
    int accepted = 0;
    // The longest cut tried still lacks at least the two bytes of the end marker. 90 x 70 rounds
    // up to the 12 x 9 output used here.
    for (size_t cut = 0; cut + 1 < file.size(); cut += 3) {
      const Bytes shorter(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
      EXPECT_FALSE(Ours(shorter, 12, 9, JpegDcPixels::YCbCrFull, ours)) << cut;
    }
    for (int trial = 0; trial < 600; ++trial) {
      Bytes bad = file;
      // The offset of 2 spares the start marker; headers, tables and entropy data can all be hit.
      bad[2 + rng() % (bad.size() - 2)] ^= static_cast<uint8_t>(1u << (rng() % 8));
      // Odd trials use 16-byte pieces and even ones the default, so damage meets both ways of
      // splitting the data.
      PieceBytes forced(trial % 2 ? 16 : 0);
      if (!Ours(bad, 12, 9, JpegDcPixels::YCbCrFull, ours)) continue;
      ++accepted;
      int w = 0, h = 0;
      // Once our decoder accepts a changed file, libjpeg has to accept it too, with the same size
      // and the same bytes.
      ASSERT_TRUE(Reference(bad, JpegDcPixels::YCbCrFull, ref, w, h)) << trial;
      ASSERT_EQ(ref.size(), ours.size()) << trial;
      EXPECT_EQ(ref, ours) << trial;
    }
    // Without this, a decoder that refused each changed file would pass the test.
    EXPECT_GT(accepted, 0);
  }
}

// A file written at quality 100 (every factor 1) whose chroma table then says 255: the 2 x 2
// IDCT of its chroma runs past the 16 bits of libjpeg-turbo's SIMD form, whose samples clamp
// where its C form's wrap. Such a file is left to libjpeg, or decodes as libjpeg does.
TEST(JpegDcDecode, ChromaPastSixteenBitsIsRefusedOrDecodesAsLibjpegDoes) {
  for (Look look : {Look::Noise, Look::Smooth}) {
    Bytes file = Encode(Picture{"420", 120, 88, 3, 2, 2, 0, look, 100});
    int patched = 0;
    // Walks the marker segments from behind the start marker up to the start of scan. The length
    // field counts its own two bytes but not the marker, hence the step of 2 plus length.
    for (size_t at = 2; at + 4 < file.size() && file[at] == 0xFF && file[at + 1] != 0xDA;
         at += 2 + (size_t{file[at + 2]} << 8 | file[at + 3]))
      if (file[at + 1] == 0xDB && (file[at + 4] & 15) == 1) {
        // Byte 4 of the segment holds the table's precision and number, with 1 in the low half for
        // the chroma table; its 64 one-byte factors follow.
        for (int k = 0; k < 64; ++k) file[at + 5 + static_cast<size_t>(k)] = 255;
        ++patched;
      }
    // Guards the setup: with no table patched, the comparison below would run on an ordinary file.
    ASSERT_EQ(patched, 1);
    Bytes ref, ours;
    int w = 0, h = 0;
    ASSERT_TRUE(Reference(file, JpegDcPixels::Bgra, ref, w, h));
    if (Ours(file, w, h, JpegDcPixels::Bgra, ours)) {
      EXPECT_EQ(ref, ours);
    }
  }
}

TEST(JpegDcDecode, TurboDecoderTakesItOnlyInsideTheScopeAtAnEighth) {
  const Picture s{"420", 640, 480, 3, 2, 2, 0, Look::Noise, 90};
  const Bytes file = Encode(s);
  // Decodes into a square box and returns the pixels with the number of pieces used. For 640 x
  // 480, a box of 80 calls for an eighth (80 x 60) and one of 160 for a quarter (160 x 120).
  auto decode = [&](uint32_t box) {
    const uint8_t none[4] = {};
    uint8_t pixel[4];
    (void)DecodeJpegDcEighth(none, 4, 1, 1, pixel, kPlenty, nullptr);  // clears the thread's figures
    vrellcore::JpegTurboDecoder d;
    vrellcore::ImageData image;
    EXPECT_TRUE(d.DecodeMemory(file.data(), file.size(), box, box, vrellcore::ScaleMode::Within, image, nullptr));
    return std::make_pair(Bytes(image.pixels.get(), image.pixels.get() + size_t{image.stride} * image.height),
                          vrellcore::LastJpegDcStats().pieces);
  };
  const auto outside = decode(80);
  EXPECT_EQ(outside.second, 0u);
  {
    // The scope holds until the end of this block, so the two decodes inside run with it and the
    // one before ran without it.
    const vrellcore::JpegEighthFromDcScope scope;
    const auto inside = decode(80);
    EXPECT_GT(inside.second, 0u);
    // Taking the other path must not change a single byte of the picture.
    EXPECT_EQ(inside.first, outside.first);
    const auto quarter = decode(160);
    EXPECT_EQ(quarter.second, 0u) << "a quarter stays libjpeg's";
    // The byte count also shows that the rows carry no padding: 160 * 4 bytes each, 120 of them.
    EXPECT_EQ(quarter.first.size(), size_t{160} * 120 * 4);
  }
}

}  // namespace
