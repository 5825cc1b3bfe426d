// The PSD merged-image reader that reduces while it reads: its pictures against FreeImage's
// full-size decode of the same ImageMagick files, hostile sizes, counts and runs written byte
// by byte, a 20000 x 20000 canvas read from its file, and the decode entry's choice of route.
#include "core/decode/psd_composite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/image_budget.h"
#include "core/decode/cancel.h"
#include "core/decode/color_target.h"
#include "core/decode/decode_context.h"
#include "core/decode/dispatch.h"
#include "core/decode/freeimage_decoder.h"
#include "platform/text/text.h"
#include "tests/decode/fixtures.h"
#include "tests/decode/tool_refs.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_env.h"

using namespace vrellcore;
using toolrefs::Bytes;

namespace {

class PsdReader : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMonitorProfile(L"");
    SetColorManagement(0);
    dir_ = testenv::MakeTempDir("psdreader");
  }
  void TearDown() override { SetColorManagement(1); }
  std::string dir_;
};

void Put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}
void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (24 - 8 * i)));
}

struct Head {
  int version = 1;
  uint32_t channels = 3, width = 4, height = 2, depth = 8, mode = 3, compression = 0;
};

// Header, empty sections and the compression code.
Bytes PsdStart(const Head& h) {
  Bytes b = {'8', 'B', 'P', 'S'};
  Put16(b, uint32_t(h.version));
  b.insert(b.end(), 6, 0);
  Put16(b, h.channels);
  Put32(b, h.height);
  Put32(b, h.width);
  Put16(b, h.depth);
  Put16(b, h.mode);
  b.insert(b.end(), 8, 0);
  b.insert(b.end(), h.version == 2 ? 8 : 4, 0);
  Put16(b, h.compression);
  return b;
}

// A run-length row of `width` bytes of one value: repeat packets of up to 128.
Bytes RunRow(uint32_t width, uint8_t value) {
  Bytes r;
  for (uint32_t left = width; left > 0;) {
    const uint32_t n = std::min(left, 128u);
    r.push_back(uint8_t(257 - n));
    r.push_back(value);
    left -= n;
  }
  return r;
}

// A whole run-length PSD whose channel c is all values[c].
Bytes RunPsd(Head h, const std::vector<uint8_t>& values) {
  h.compression = 1;
  Bytes b = PsdStart(h);
  std::vector<Bytes> rows;
  for (uint32_t c = 0; c < h.channels; ++c) rows.push_back(RunRow(h.width, values[c]));
  for (uint32_t c = 0; c < h.channels; ++c)
    for (uint32_t y = 0; y < h.height; ++y) h.version == 2 ? Put32(b, uint32_t(rows[c].size())) : Put16(b, uint32_t(rows[c].size()));
  for (uint32_t c = 0; c < h.channels; ++c)
    for (uint32_t y = 0; y < h.height; ++y) b.insert(b.end(), rows[c].begin(), rows[c].end());
  return b;
}

int MaxDiff(const ImageData& a, const ImageData& b) {
  if (a.width != b.width || a.height != b.height) return 1000;
  int most = 0;
  for (uint32_t y = 0; y < a.height; ++y)
    for (uint32_t x = 0; x < a.width * 4; ++x)
      most = std::max(most, std::abs(int(a.pixels[size_t(y) * a.stride + x]) - int(b.pixels[size_t(y) * b.stride + x])));
  return most;
}

// k x k block averages of a premultiplied picture (partial blocks at the edges).
ImageData Blocks(const ImageData& src, uint32_t k) {
  ImageData out;
  out.width = (src.width + k - 1) / k;
  out.height = (src.height + k - 1) / k;
  out.stride = out.width * 4;
  out.pixels = AllocatePixels(uint64_t(out.stride) * out.height);
  for (uint32_t oy = 0; oy < out.height; ++oy)
    for (uint32_t ox = 0; ox < out.width; ++ox)
      for (int c = 0; c < 4; ++c) {
        uint64_t sum = 0, n = 0;
        for (uint32_t y = oy * k; y < std::min(src.height, oy * k + k); ++y)
          for (uint32_t x = ox * k; x < std::min(src.width, ox * k + k); ++x, ++n)
            sum += src.pixels[size_t(y) * src.stride + x * 4 + c];
        out.pixels[size_t(oy) * out.stride + ox * 4 + c] = uint8_t((sum + n / 2) / n);
      }
  return out;
}

PsdOutcome DecodeBytes(const Bytes& b, uint32_t factor, ImageData& out) {
  PsdMemoryInput in(b.data(), b.size());
  return DecodePsdComposite(in, factor, out, nullptr);
}

}  // namespace

// Every kind the reader serves gives FreeImage's full-size picture at factor 1, and its
// block averages when reduced (greyscale and CMYK opaque, as FreeImage shows them).
TEST_F(PsdReader, MatchesFreeImageAtFullSizeAndReduced) {
  const std::string ppm = fixtures::WriteFile(dir_, "in.ppm", toolrefs::PatternPpm(67, 41));
  const std::string pam = fixtures::WriteFile(dir_, "in.pam", toolrefs::PatternPam(67, 41));
  struct Case {
    const char* name;
    const std::string& source;
    const char* options;
  } cases[] = {
      {"rgb.psd", ppm, "-depth 8 -compress None"},     {"rle.psd", ppm, "-depth 8 -compress RLE"},
      {"rgba.psd", pam, "-depth 8 -compress RLE"},     {"deep.psd", ppm, "-depth 16 -compress None"},
      {"deeprle.psd", pam, "-depth 16 -compress RLE"}, {"grey.psd", ppm, "-colorspace gray -compress RLE"},
      {"greya.psd", pam, "-colorspace gray -compress None"}, {"cmyk.psd", ppm, "-colorspace CMYK -compress RLE"},
      {"cmyka.psd", pam, "-colorspace CMYK -depth 8 -compress None"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_ + "/" + c.name;
    ASSERT_TRUE(toolrefs::Run("convert '" + c.source + "' " + c.options + " '" + path + "'"));
    const Bytes file = toolrefs::ReadBytes(path);
    FreeImageDecoder fi(kFreeImagePsd, 0);
    ImageData ref;
    ASSERT_TRUE(fi.DecodeMemory(file.data(), file.size(), 0, 0, ScaleMode::Within, ref, nullptr));
    for (uint32_t k : {1u, 4u}) {
      ImageData out;
      const PsdOutcome o = DecodeBytes(file, k, out);
      ASSERT_EQ(o.result, PsdResult::Decoded) << o.why;
      EXPECT_EQ(out.srcWidth, 67u);
      EXPECT_EQ(out.srcHeight, 41u);
      EXPECT_LE(MaxDiff(out, k == 1 ? ref : Blocks(ref, k)), k == 1 ? 1 : 2) << "factor " << k;
    }
  }
}

// Sizes, counts and runs that break the file's own rules are refused with their reason, and
// the kinds the reader does not serve are left to the full-size decode.
TEST_F(PsdReader, HostileFilesAreRefusedWithTheirReason) {
  Head rgb;
  const Bytes good = RunPsd(rgb, {10, 20, 30});
  ImageData probe;
  ASSERT_EQ(DecodeBytes(good, 1, probe).result, PsdResult::Decoded);
  EXPECT_EQ(probe.pixels[0], 30);  // BGRA
  EXPECT_EQ(probe.pixels[2], 10);

  Head big = rgb, psbBig = rgb, none = rgb, few = rgb, zip = rgb, wrong = rgb, deep = rgb, lab = rgb, huge = rgb;
  big.width = 30001;
  psbBig.version = 2, psbBig.width = 300001;
  none.channels = 0;
  few.channels = 2;
  zip.compression = 2;
  wrong.compression = 7;
  deep.depth = 32;
  lab.mode = 9;
  huge.version = 2, huge.width = 300000, huge.height = 300000;  // 2.7e11 bytes of raw planes
  Bytes cutRow = good;  // the last row's last packet loses its value byte
  cutRow.pop_back();
  Bytes longRow = RunPsd(rgb, {10, 20, 30});
  longRow[longRow.size() - 2] = 0x7F;  // a 128-byte literal where 2 bytes are left
  Bytes shortRow = good;  // the first row's length leaves out its packet's value byte
  const size_t table = PsdStart(rgb).size();
  shortRow[table + 1] = 1;
  Bytes overTable = PsdStart(rgb);
  overTable.back() = 1;  // run-length, but no table follows
  Bytes tableLies = good;
  tableLies[table] = 0xFF;  // a row of 65280+ bytes in a 4-pixel image
  Bytes section = PsdStart(rgb);
  section[26 + 4 + 3] = 0x40;  // image resources of 64 bytes that are not there
  struct Case {
    const char* name;
    Bytes bytes;
    PsdResult result;
  } cases[] = {
      {"header cut short", Bytes(good.begin(), good.begin() + 20), PsdResult::Failed},
      {"PSD wider than 30000", PsdStart(big), PsdResult::Failed},
      {"PSB wider than 300000", PsdStart(psbBig), PsdResult::Failed},
      {"no channels", PsdStart(none), PsdResult::Failed},
      {"two channels of RGB", RunPsd(few, {1, 2}), PsdResult::Failed},
      {"unknown compression", PsdStart(wrong), PsdResult::Failed},
      {"section past the end", section, PsdResult::Failed},
      {"raw planes past the end", PsdStart(rgb), PsdResult::Failed},
      {"vast raw PSB", PsdStart(huge), PsdResult::Failed},
      {"table past the end", overTable, PsdResult::Failed},
      {"row longer than a row", tableLies, PsdResult::Failed},
      {"rows past the end", cutRow, PsdResult::Failed},
      {"packet past its row", longRow, PsdResult::Failed},
      {"row cut inside its packet", shortRow, PsdResult::Failed},
      {"ZIP compression", PsdStart(zip), PsdResult::NotTaken},
      {"32-bit samples", PsdStart(deep), PsdResult::NotTaken},
      {"Lab colours", PsdStart(lab), PsdResult::NotTaken},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageData out;
    const PsdOutcome o = DecodeBytes(c.bytes, 1, out);
    EXPECT_EQ(o.result, c.result) << o.why;
    EXPECT_STRNE(o.why, "");
    EXPECT_FALSE(out.IsValid());
  }
}

// A 20000 x 20000 canvas (1.2 GB of samples) read from its file for a thumbnail box: the
// picture is the reduced one, with the canvas's halves in their colours.
TEST_F(PsdReader, VastCanvasFromItsFileGivesAReducedPicture) {
  const uint32_t side = 20000;
  Head h;
  h.width = h.height = side;
  h.compression = 1;
  const std::string path = dir_ + "/vast.psd";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  const Bytes start = PsdStart(h);
  std::fwrite(start.data(), 1, start.size(), f);
  const Bytes on = RunRow(side, 255), off = RunRow(side, 0);
  Bytes lengths;
  for (uint32_t i = 0; i < 3 * side; ++i) Put16(lengths, uint32_t(on.size()));
  std::fwrite(lengths.data(), 1, lengths.size(), f);
  for (uint32_t c = 0; c < 3; ++c)
    for (uint32_t y = 0; y < side; ++y) {
      const bool lit = (c == 0 && y < side / 2) || (c == 2 && y >= side / 2);  // red above, blue below
      std::fwrite((lit ? on : off).data(), 1, on.size(), f);
    }
  ASSERT_EQ(std::fclose(f), 0);

  ImageData out;
  LogCapture log;
  const PsdOutcome o = LoadPsdFileForBox(plat::Utf8ToWide(path), 256, 256, true, out, nullptr);
  ASSERT_EQ(o.result, PsdResult::Decoded) << o.why;
  EXPECT_EQ(out.srcWidth, side);
  EXPECT_EQ(out.width, 400u);  // the largest factor up to 20000 / 256 that divides both sides: 50
  EXPECT_EQ(out.height, 400u);
  const uint8_t* top = out.pixels.get();
  const uint8_t* bottom = out.pixels.get() + size_t(out.height - 1) * out.stride;
  EXPECT_EQ(top[2], 255);
  EXPECT_EQ(top[0], 0);
  EXPECT_EQ(bottom[0], 255);
  EXPECT_EQ(bottom[2], 0);
  EXPECT_NE(log.Text().find("psd file"), std::string::npos);
}

// A cancelled token stops the read; a file that is not there is refused.
TEST_F(PsdReader, CancelAndMissingFile) {
  Head h;
  h.width = h.height = 300;
  const Bytes b = RunPsd(h, {1, 2, 3});
  const std::atomic<uint64_t> epoch{1};
  CancelToken token;
  token.supersedeCounter = &epoch;  // started at 0: already superseded
  PsdMemoryInput in(b.data(), b.size());
  ImageData out;
  EXPECT_EQ(DecodePsdComposite(in, 2, out, &token).result, PsdResult::Cancelled);
  EXPECT_FALSE(out.IsValid());
  EXPECT_EQ(LoadPsdFileForBox(plat::Utf8ToWide(dir_ + "/none.psd"), 64, 64, true, out, nullptr).result,
            PsdResult::Failed);
}

// The decode entry reads a PSD for a box through the reader when the full-size decode would
// not fit the image budget, and leaves every other PSD to FreeImage.
TEST_F(PsdReader, DecodeEntryTakesTheReaderOnlyWhereTheFullDecodeCannotFit) {
  Head h;
  h.version = 2;
  h.width = 66000, h.height = 100;  // wider than a picture may be at full size
  const Bytes vast = RunPsd(h, {200, 100, 50});
  ImageData out;
  DecodeStats st;
  ASSERT_TRUE(LoadImageFromMemory(vast.data(), vast.size(), 512, 512, ScaleMode::Within, out, &st, nullptr, L"psb"));
  EXPECT_STREQ(st.decoder, "psd");
  EXPECT_LE(uint64_t(out.width) * out.height * 4, ImageMemoryBudget());
  EXPECT_EQ(out.srcWidth, 66000u);
  EXPECT_EQ(out.pixels[2], 200);

  Head small;
  const Bytes plain = RunPsd(small, {1, 2, 3});
  ImageData full;
  ASSERT_TRUE(LoadImageFromMemory(plain.data(), plain.size(), 2, 2, ScaleMode::Within, full, &st, nullptr, L"psd"));
  EXPECT_STREQ(st.decoder, "freeimage");
}
