#include "core/decode/freeimage_decoder.h"

#include <FreeImage.h>
#include <gtest/gtest.h>
#include <qoi.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "core/decode/color_target.h"
#include "core/decode/decode_context.h"
#include "core/decode/dispatch.h"
#include "core/decode/hdr_tonemap.h"
#include "tests/decode/fixtures.h"
#include "tests/decode/tool_refs.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_env.h"
#include "platform/text/text.h"

using namespace vrellcore;
using toolrefs::Bytes;

namespace {

class GenericDecoder : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMonitorProfile(L"");
    SetColorManagement(0);
    SetHdrDecode(false, 1.0f);
    dir_ = testenv::MakeTempDir("generic");
  }
  void TearDown() override {
    SetColorManagement(1);
    SetHdrDecode(false, 1.0f);
  }
  std::string Write(const std::string& name, const Bytes& b) { return fixtures::WriteFile(dir_, name, b); }
  static bool Load(const Bytes& b, ImageData& out, DecodeStats& st, const wchar_t* ext) {
    return LoadImageFromMemory(b.data(), b.size(), 0, 0, ScaleMode::Within, out, &st, nullptr, ext);
  }
  std::string dir_;
};

void Put16Be(Bytes& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v >> 8);
  b[at + 1] = uint8_t(v);
}
void Put32Be(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
}

// A PSD/PSB header with empty sections, then the compression code.
Bytes PsdHead(int version, uint32_t channels, uint32_t w, uint32_t h, uint32_t depth, uint32_t compression) {
  Bytes b(26, 0);
  std::memcpy(b.data(), "8BPS", 4);
  Put16Be(b, 4, uint32_t(version));
  Put16Be(b, 12, channels);
  Put32Be(b, 14, h);
  Put32Be(b, 18, w);
  Put16Be(b, 22, depth);
  Put16Be(b, 24, 3);
  b.insert(b.end(), 8, 0);                        // colour-mode data, image resources
  b.insert(b.end(), version == 2 ? 8 : 4, 0);     // layer and mask information
  b.push_back(uint8_t(compression >> 8));
  b.push_back(uint8_t(compression));
  return b;
}

}  // namespace

TEST_F(GenericDecoder, FormatsMatchImageMagickAndSayFreeImage) {
  const std::string ppm = Write("in.ppm", toolrefs::PatternPpm(37, 23));
  const std::string pam = Write("in.pam", toolrefs::PatternPam(37, 23));
  struct Case {
    const char* name;
    std::string source;
    const char* options;
    const wchar_t* ext;
    int tolerance;
    bool fromSource = false;  // ImageMagick reads back its own PSD merged alpha wrongly: compare to what it wrote
  } cases[] = {
      {"a.tga", pam, "-orient TopLeft", L"tga", 1},
      {"rle.tga", pam, "-orient TopLeft -compress RLE", L"tga", 1},
      {"rgb.tga", ppm, "", L"tga", 0},
      {"a.pcx", ppm, "", L"pcx", 0},
      {"a.ppm", ppm, "", L"ppm", 0},
      {"deep.ppm", ppm, "-depth 16", L"ppm", 1},
      {"a.pgm", ppm, "-colorspace gray", L"pgm", 0},
      {"a.pbm", ppm, "-threshold 50%", L"pbm", 0},
      {"a.psd", pam, "-depth 8", L"psd", 1, true},
      {"deep.psd", ppm, "-depth 16", L"psd", 1},
  };
  for (const Case& c : cases) {
    const std::string path = dir_ + "/" + c.name;
    ASSERT_TRUE(toolrefs::Run("convert '" + c.source + "' " + c.options + " '" + path + "'")) << c.name;
    uint32_t rw = 0, rh = 0;
    Bytes ref;
    ASSERT_TRUE(toolrefs::ReadRgba(c.fromSource ? c.source : path, rw, rh, ref)) << c.name;
    const Bytes file = toolrefs::ReadBytes(path);
    ImageData out;
    DecodeStats st;
    ASSERT_TRUE(Load(file, out, st, c.ext)) << c.name;
    EXPECT_STREQ(st.decoder, "freeimage") << c.name;
    ASSERT_EQ(out.width, rw) << c.name;
    ASSERT_EQ(out.height, rh) << c.name;
    EXPECT_EQ(out.srcWidth, rw);
    EXPECT_EQ(out.orientation, 1u);
    EXPECT_LE(toolrefs::MaxDifference(out, ref), c.tolerance) << c.name;
  }
}

TEST_F(GenericDecoder, SixteenBitGreyIsScaledLinearly) {
  // FreeImage gives a 16-bit grey file as 16-bit integer samples: the standard-bitmap
  // conversion spreads its range linearly over 0..255.
  const uint32_t w = 256, h = 2;
  std::string head = "P5\n256 2\n65535\n";
  Bytes pgm(head.begin(), head.end());
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t v = x * 257;
      pgm.push_back(uint8_t(v >> 8));
      pgm.push_back(uint8_t(v));
    }
  ImageData out;
  DecodeStats st;
  ASSERT_TRUE(Load(pgm, out, st, L"pgm"));
  EXPECT_STREQ(st.decoder, "freeimage");
  for (uint32_t x : {0u, 1u, 100u, 255u}) {
    const uint8_t* p = out.pixels.get() + size_t(x) * 4;
    EXPECT_NEAR(p[0], x, 1) << x;
    EXPECT_EQ(p[0], p[2]);
    EXPECT_EQ(p[3], 255);
  }
}

TEST_F(GenericDecoder, TargaIsReadWithTheTargaFormatAndTheSizeLimitHolds) {
  const std::string ppm = Write("in.ppm", toolrefs::PatternPpm(9, 7));
  ASSERT_TRUE(toolrefs::Run("convert '" + ppm + "' '" + dir_ + "/a.tga'"));
  const Bytes tga = toolrefs::ReadBytes(dir_ + "/a.tga");
  ImageData out;
  DecodeStats st;
  ASSERT_TRUE(Load(tga, out, st, L"tga"));
  EXPECT_STREQ(st.decoder, "freeimage");
  EXPECT_EQ(out.width, 9u);
  ImageData other;
  FreeImageDecoder targa(kFreeImageTarga, 0);
  EXPECT_TRUE(targa.DecodeMemory(tga.data(), tga.size(), 0, 0, ScaleMode::Within, other, nullptr));
  ImageData fromFile;
  ASSERT_TRUE(targa.DecodeFile(plat::Utf8ToWide(dir_ + "/a.tga"), 0, 0, ScaleMode::Within, fromFile, nullptr));
  EXPECT_EQ(std::memcmp(fromFile.pixels.get(), out.pixels.get(), size_t(9) * 7 * 4), 0);
  // The TARGA format forced on data of another format fails.
  const Bytes pnm = toolrefs::PatternPpm(9, 7);
  EXPECT_FALSE(targa.DecodeMemory(pnm.data(), pnm.size(), 0, 0, ScaleMode::Within, other, nullptr));
  // A size limit below the input refuses it.
  FreeImageDecoder limited(kFreeImageTarga, tga.size() - 1);
  EXPECT_FALSE(limited.DecodeMemory(tga.data(), tga.size(), 0, 0, ScaleMode::Within, other, nullptr));
}

TEST_F(GenericDecoder, CutOffFilesAreRefusedAndTheDispatcherFallsBack) {
  const std::string ppm = Write("in.ppm", toolrefs::PatternPpm(120, 90));
  struct Case {
    const char* name;
    const char* options;
    const wchar_t* ext;
  } cases[] = {{"a.tga", "", L"tga"}, {"rle.tga", "-compress RLE", L"tga"}, {"a.pcx", "", L"pcx"},
               {"a.ppm", "", L"ppm"}, {"a.psd", "", L"psd"},             {"a.hdr", "", L"hdr"}};
  for (const Case& c : cases) {
    const std::string path = dir_ + "/" + c.name;
    ASSERT_TRUE(toolrefs::Run("convert '" + ppm + "' " + c.options + " '" + path + "'")) << c.name;
    Bytes file = toolrefs::ReadBytes(path);
    ImageData whole;
    DecodeStats st;
    ASSERT_TRUE(Load(file, whole, st, c.ext)) << c.name;
    EXPECT_STREQ(st.decoder, "freeimage") << c.name;
    file.resize(file.size() * 2 / 3);
    ImageData cut;
    DecodeStats cst;
    EXPECT_FALSE(Load(file, cut, cst, c.ext)) << c.name;
    EXPECT_STREQ(cst.decoder, "wic") << c.name;
  }
}

TEST_F(GenericDecoder, HeadersDeclaringMoreThanTheBudgetNeverReachTheLibrary) {
  setenv("PELLAVO_IMAGE_BUDGET_MB", "64", 1);
  // 64 MiB holds 16 M pixels of BGRA: 5000 x 5000 is beyond it, 4000 x 4000 within.
  auto tga = [](uint32_t w, uint32_t h) {
    Bytes b(18, 0);
    b[2] = 10, b[12] = uint8_t(w), b[13] = uint8_t(w >> 8), b[14] = uint8_t(h), b[15] = uint8_t(h >> 8), b[16] = 24;
    for (uint64_t covered = 0; covered < uint64_t(w) * h; covered += 128) b.insert(b.end(), {0xFF, 1, 2, 3});
    return b;
  };
  auto pcx = [](uint32_t w, uint32_t h) {
    Bytes b(128, 0);
    b[0] = 0x0A, b[1] = 5, b[2] = 1, b[3] = 8, b[65] = 3;
    b[8] = uint8_t(w - 1), b[9] = uint8_t((w - 1) >> 8), b[10] = uint8_t(h - 1), b[11] = uint8_t((h - 1) >> 8);
    b[66] = uint8_t(w), b[67] = uint8_t(w >> 8);
    for (uint64_t n = 0; n < uint64_t(w) * 3 * h; n += 63) b.insert(b.end(), {0xFF, 7});
    return b;
  };
  auto pnm = [](uint32_t w, uint32_t h) {
    const std::string head = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    Bytes b(head.begin(), head.end());
    b.resize(b.size() + size_t(w) * h, 9);
    return b;
  };
  auto hdr = [](uint32_t w, uint32_t h) {
    const std::string head = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(h) + " +X " +
                             std::to_string(w) + "\n";
    Bytes b(head.begin(), head.end());
    b.resize(b.size() + size_t(w) * h * 4, 0x80);
    return b;
  };
  struct Case {
    const char* name;
    Bytes big, fits;
    int format;
  } cases[] = {{"tga", tga(5000, 5000), tga(600, 400), kFreeImageTarga},
               {"pcx", pcx(5000, 5000), pcx(600, 400), kFreeImageDetect},
               {"pnm", pnm(5000, 5000), pnm(600, 400), kFreeImageDetect},
               // FreeImage holds Radiance pixels as 12-byte floats: 2500 x 2500 is beyond 64 MiB.
               {"hdr", hdr(2500, 2500), hdr(600, 400), kFreeImageDetect}};
  for (const Case& c : cases) {
    FreeImageDecoder d(c.format, 0);
    ImageData out;
    EXPECT_FALSE(d.DecodeMemory(c.big.data(), c.big.size(), 0, 0, ScaleMode::Within, out, nullptr)) << c.name;
    EXPECT_TRUE(d.DecodeMemory(c.fits.data(), c.fits.size(), 0, 0, ScaleMode::Within, out, nullptr)) << c.name;
    EXPECT_EQ(out.width, 600u) << c.name;
  }
  unsetenv("PELLAVO_IMAGE_BUDGET_MB");
}

TEST_F(GenericDecoder, FormatsOfTheImagingComponentAreNotHandedToFreeImage) {
  // FreeImage would read a BMP or an icon itself, without any check of its header.
  const std::string ppm = Write("in.ppm", toolrefs::PatternPpm(9, 7));
  for (const char* name : {"a.bmp", "a.ico"}) {
    ASSERT_TRUE(toolrefs::Run("convert '" + ppm + "' '" + dir_ + "/" + name + "'")) << name;
    const Bytes file = toolrefs::ReadBytes(dir_ + "/" + name);
    FreeImageDecoder detect(kFreeImageDetect, 0);
    ImageData out;
    EXPECT_FALSE(detect.DecodeMemory(file.data(), file.size(), 0, 0, ScaleMode::Within, out, nullptr)) << name;
  }
}

TEST(PsdCheck, HeaderSectionsAndMergedImageMustBeComplete) {
  // A PSB of 300,000 x 10 with a raw merged image of exactly the right length passes.
  Bytes psb = PsdHead(2, 1, 300000, 10, 8, 0);
  psb.resize(psb.size() + size_t(300000) * 10, 0);
  EXPECT_TRUE(PsdLooksComplete(psb.data(), psb.size()));
  EXPECT_FALSE(PsdLooksComplete(psb.data(), psb.size() - 1));
  Bytes wide = PsdHead(2, 1, 300001, 10, 8, 0);
  wide.resize(wide.size() + size_t(300001) * 10, 0);
  EXPECT_FALSE(PsdLooksComplete(wide.data(), wide.size()));
  // PSD's own limit is 30,000.
  Bytes psd = PsdHead(1, 3, 30001, 1, 8, 2);
  psd.push_back(0);
  EXPECT_FALSE(PsdLooksComplete(psd.data(), psd.size()));
  // RLE: the row table promises more than the file holds.
  Bytes rle = PsdHead(1, 1, 4, 2, 8, 1);
  rle.insert(rle.end(), {0, 3, 0, 3});  // two rows of 3 bytes each
  Bytes rleWhole = rle;
  rleWhole.insert(rleWhole.end(), {0xFD, 7, 0x80, 0xFD, 9, 0x80});  // 4 x 7, 4 x 9, each with a no-op
  EXPECT_TRUE(PsdLooksComplete(rleWhole.data(), rleWhole.size()));
  // The right total of bytes whose rows do not each unpack to one row of 4.
  Bytes rleWrong = rle;
  rleWrong.insert(rleWrong.end(), {3, 1, 2, 3, 0xFE, 9});
  EXPECT_FALSE(PsdLooksComplete(rleWrong.data(), rleWrong.size()));
  rle.insert(rle.end(), {3, 1, 2, 3, 0xFE});
  EXPECT_FALSE(PsdLooksComplete(rle.data(), rle.size()));
  // ZIP needs one byte; an unknown compression code fails; 1-bit depth counts bits.
  Bytes zip = PsdHead(1, 3, 10, 10, 8, 3);
  EXPECT_FALSE(PsdLooksComplete(zip.data(), zip.size()));
  zip.resize(zip.size() + 14, 0);  // also lifts the file over 40 bytes
  EXPECT_TRUE(PsdLooksComplete(zip.data(), zip.size()));
  Bytes odd = PsdHead(1, 3, 10, 10, 8, 4);
  odd.resize(odd.size() + 400, 0);
  EXPECT_FALSE(PsdLooksComplete(odd.data(), odd.size()));
  Bytes bits = PsdHead(1, 1, 9, 2, 1, 0);
  bits.resize(bits.size() + 4, 0);  // 2 bytes a row
  EXPECT_TRUE(PsdLooksComplete(bits.data(), bits.size()));
  bits.pop_back();
  EXPECT_FALSE(PsdLooksComplete(bits.data(), bits.size()));
  // Bad signature, version, channels, depth, or a section running past the end.
  Bytes bad = psb;
  bad[4 + 1] = 3;
  EXPECT_FALSE(PsdLooksComplete(bad.data(), bad.size()));
  bad = psb;
  bad[22 + 1] = 12;
  EXPECT_FALSE(PsdLooksComplete(bad.data(), bad.size()));
  bad = psb;
  bad[12 + 1] = 57;
  EXPECT_FALSE(PsdLooksComplete(bad.data(), bad.size()));
  bad = psb;
  Put32Be(bad, 26, 0x7FFFFFFF);
  EXPECT_FALSE(PsdLooksComplete(bad.data(), bad.size()));
}

TEST_F(GenericDecoder, PsdCutShortOrOverTheRouteLimitFallsBack) {
  const std::string ppm = Write("in.ppm", toolrefs::PatternPpm(40, 30));
  ASSERT_TRUE(toolrefs::Run("convert '" + ppm + "' '" + dir_ + "/a.psd'"));
  Bytes psd = toolrefs::ReadBytes(dir_ + "/a.psd");
  ASSERT_TRUE(PsdLooksComplete(psd.data(), psd.size()));
  psd.resize(psd.size() - 10);
  EXPECT_FALSE(PsdLooksComplete(psd.data(), psd.size()));
  FreeImageDecoder d(kFreeImagePsd, 524288000ull);
  ImageData out;
  EXPECT_FALSE(d.DecodeMemory(psd.data(), psd.size(), 0, 0, ScaleMode::Within, out, nullptr));
  EXPECT_FALSE(out.IsValid());
}

// Where the merged image's row-length table of a PSD begins (after the three sections and
// the compression code); 0 when the merged image is not run-length coded.
size_t PsdRowTable(const Bytes& psd) {
  size_t pos = 26;
  for (int section = 0; section < 3; ++section) {
    if (pos + 4 > psd.size()) return 0;
    pos += 4 + ((size_t(psd[pos]) << 24) | (size_t(psd[pos + 1]) << 16) | (size_t(psd[pos + 2]) << 8) | psd[pos + 3]);
  }
  if (pos + 2 > psd.size() || psd[pos] != 0 || psd[pos + 1] != 1) return 0;
  return pos + 2;
}

// Decodes the bytes as a PSD through the dispatcher in a child process; the signal that
// ended the child, 0 when it exited.
int DecodeInChild(const Bytes& psd) {
  const pid_t pid = fork();
  if (pid == 0) {
    ImageData out;
    LoadImageFromMemory(psd.data(), psd.size(), 0, 0, ScaleMode::Within, out, nullptr, nullptr, L"psd");
    _exit(0);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

TEST_F(GenericDecoder, DamagedRunLengthPsdWithAlphaNeverEndsTheProcess) {
  // 64 x 48 RGBA, run-length coded by ImageMagick: 4 channels x 48 rows in the table.
  ASSERT_TRUE(toolrefs::Run("convert -size 64x48 gradient:red-blue \\( -size 48x64 gradient:white-black -rotate 90 \\) "
                            "-alpha off -compose CopyOpacity -composite -depth 8 -compress RLE '" + dir_ + "/a.psd'"));
  const Bytes psd = toolrefs::ReadBytes(dir_ + "/a.psd");
  const size_t table = PsdRowTable(psd);
  ASSERT_NE(table, 0u);
  const size_t rows = 4 * 48, data = table + rows * 2;
  ASSERT_LT(data, psd.size());
  ASSERT_TRUE(PsdLooksComplete(psd.data(), psd.size()));
  auto rowLength = [&](const Bytes& b, size_t row) { return uint32_t(b[table + row * 2]) << 8 | b[table + row * 2 + 1]; };
  // Deterministic mutants: two neighbouring row lengths moved against each other (the
  // table's sum unchanged), one length set anew, two lengths swapped, one data byte changed.
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  int signals = 0, refused = 0;
  for (int i = 0; i < 200; ++i) {
    Bytes m = psd;
    const size_t row = next() % (rows - 1);
    switch (i % 4) {
      case 0: {
        const uint32_t sum = rowLength(m, row) + rowLength(m, row + 1), first = next() % (sum + 1);
        Put16Be(m, table + row * 2, first);
        Put16Be(m, table + row * 2 + 2, sum - first);
        break;
      }
      case 1: Put16Be(m, table + row * 2, next() % 512); break;
      case 2: {
        const uint32_t a = rowLength(m, row), other = next() % rows;
        Put16Be(m, table + row * 2, rowLength(m, other));
        Put16Be(m, table + other * 2, a);
        break;
      }
      default: m[data + next() % (psd.size() - data)] = uint8_t(next()); break;
    }
    const int sig = DecodeInChild(m);
    if (sig != 0) ++signals;
    EXPECT_EQ(sig, 0) << "mutant " << i;
    refused += PsdLooksComplete(m.data(), m.size()) ? 0 : 1;
  }
  EXPECT_EQ(signals, 0);
  EXPECT_GT(refused, 100);
  // The file itself still decodes, with its alpha.
  ImageData out;
  DecodeStats st;
  ASSERT_TRUE(Load(psd, out, st, L"psd"));
  EXPECT_EQ(out.width, 64u);
  EXPECT_EQ(out.height, 48u);
}

TEST_F(GenericDecoder, RadianceGivesToneMappedPixelsAndAnHdrPlane) {
  // Flat RGBE pixels (no run-length): 2.0, 0.5 and 8.0 in the first three columns.
  const uint32_t w = 4, h = 3;
  const std::string head = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 3 +X 4\n";
  Bytes hdr(head.begin(), head.end());
  const uint8_t px[4][4] = {{128, 128, 128, 130}, {128, 64, 32, 128}, {128, 128, 128, 132}, {64, 64, 64, 127}};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) hdr.insert(hdr.end(), px[x], px[x] + 4);
  for (bool hdrOn : {false, true}) {
    SetHdrDecode(hdrOn, 4.0f);
    LogCapture log;
    ImageData out;
    DecodeStats st;
    ASSERT_TRUE(Load(hdr, out, st, L"hdr"));
    EXPECT_STREQ(st.decoder, "freeimage");
    ASSERT_EQ(out.width, w);
    // The pixels FreeImage reads, through the per-pixel mapping.
    FIMEMORY* mem = FreeImage_OpenMemory(hdr.data(), DWORD(hdr.size()));
    FIBITMAP* dib = FreeImage_LoadFromMemory(FIF_HDR, mem, 0);
    FreeImage_CloseMemory(mem);
    ASSERT_NE(dib, nullptr);
    for (uint32_t x = 0; x < w; ++x) {
      const float* f = reinterpret_cast<const float*>(FreeImage_GetScanLine(dib, int(h - 1))) + x * 3;
      uint8_t expect[3];
      ToneMapPixelToSdr(f[0], f[1], f[2], expect);
      const uint8_t* p = out.pixels.get() + x * 4;
      EXPECT_EQ(p[0], expect[0]) << x;  // the mapping writes B, G, R
      EXPECT_EQ(p[1], expect[1]) << x;
      EXPECT_EQ(p[2], expect[2]) << x;
      EXPECT_EQ(p[3], 255);
    }
    FreeImage_Unload(dib);
    // Column 1 holds (0.5, 0.25, 0.125): the mapping takes SDR light down one stop
    // before sRGB encoding, as ImageMagick does when told to.
    if (!hdrOn) {
      const std::string path = Write("a.hdr", hdr);
      ASSERT_TRUE(toolrefs::Run("convert '" + path + "' -evaluate multiply 0.5 -colorspace sRGB '" + dir_ + "/r.png'"));
      uint32_t rw = 0, rh = 0;
      Bytes ref;
      ASSERT_TRUE(toolrefs::ReadRgba(dir_ + "/r.png", rw, rh, ref));
      ASSERT_EQ(rw, w);
      EXPECT_NEAR(out.pixels[4 + 2], ref[4], 3);
      EXPECT_NEAR(out.pixels[4 + 1], ref[5], 3);
      EXPECT_NEAR(out.pixels[4 + 0], ref[6], 3);
    }
    if (hdrOn) {
      ASSERT_TRUE(out.hdr != nullptr);
      EXPECT_GT(out.hdrMaxComp, 1.0f);
      EXPECT_TRUE(log.Has("[hdr] hdr-float "));
    } else {
      EXPECT_TRUE(out.hdr == nullptr);
    }
  }
}

TEST(FreeImageFloat, AlphaRulesAndPremultiplication) {
  EnsureFreeImageInitialised();
  FIBITMAP* dib = FreeImage_AllocateT(FIT_RGBAF, 4, 2);
  ASSERT_NE(dib, nullptr);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const float alphas[4] = {0.5f, nan, 2.0f, -1.0f};
  for (int y = 0; y < 2; ++y) {
    float* row = reinterpret_cast<float*>(FreeImage_GetScanLine(dib, y));
    for (int x = 0; x < 4; ++x) {
      row[x * 4] = 1.0f, row[x * 4 + 1] = 1.0f, row[x * 4 + 2] = 1.0f;
      row[x * 4 + 3] = y == 0 ? alphas[x] : (x == 0 ? inf : 1.0f);
    }
  }
  ImageData out;
  ASSERT_TRUE(DecodeFreeImageFloat(dib, true, out, nullptr));
  uint8_t white[3];
  ToneMapPixelToSdr(1, 1, 1, white);  // B, G, R
  // Output row 0 is FreeImage's row 1 (bottom-up): infinite alpha gives 0.
  EXPECT_EQ(out.pixels[3], 0);
  EXPECT_EQ(out.pixels[4 + 3], 255);
  const uint8_t* top = out.pixels.get() + out.stride;  // FreeImage's row 0
  EXPECT_EQ(top[3], 128);
  EXPECT_NEAR(top[0], (white[0] * 128 + 255) >> 8, 1);  // premultiplied
  EXPECT_EQ(top[4 + 3], 0);                        // NaN
  EXPECT_EQ(top[8 + 3], 255);                      // above 1
  EXPECT_EQ(top[12 + 3], 0);                       // negative
  FreeImage_Unload(dib);
}

TEST(Qoi, ChannelsAlphaAndHostileHeaders) {
  const uint32_t w = 5, h = 3;
  Bytes rgba(size_t(w) * h * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i * 13);
  auto encode = [&](int channels, const Bytes& src) {
    qoi_desc desc{w, h, uint8_t(channels), QOI_SRGB};
    Bytes packed;
    for (size_t i = 0; i < src.size(); i += 4)
      packed.insert(packed.end(), src.begin() + long(i), src.begin() + long(i) + channels);
    int len = 0;
    void* enc = qoi_encode(packed.data(), &desc, &len);
    Bytes b(static_cast<uint8_t*>(enc), static_cast<uint8_t*>(enc) + len);
    std::free(enc);
    return b;
  };
  Bytes opaque = rgba;
  for (size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
  Bytes translucent = opaque;
  translucent[3] = 128;
  struct Case {
    int channels;
    const Bytes* src;
    bool premultiplied;
  } cases[] = {{3, &translucent, false}, {4, &opaque, false}, {4, &translucent, true}};
  for (const Case& c : cases) {
    const Bytes q = encode(c.channels, *c.src);
    ImageData out;
    DecodeStats st;
    ASSERT_TRUE(LoadImageFromMemory(q.data(), q.size(), 0, 0, ScaleMode::Within, out, &st, nullptr, L"qoi"));
    EXPECT_STREQ(st.decoder, "qoi");
    ASSERT_EQ(out.width, w);
    const uint8_t* p = out.pixels.get();
    const uint8_t* s = c.src->data();
    const uint8_t a = c.channels == 3 ? 255 : s[3];
    EXPECT_EQ(p[3], a);
    EXPECT_EQ(p[0], c.premultiplied ? (s[2] * a + 255) >> 8 : s[2]);
    EXPECT_EQ(p[2], c.premultiplied ? (s[0] * a + 255) >> 8 : s[0]);
    EXPECT_EQ(p[4 + 1], s[4 + 1]);  // the second pixel is opaque
  }
  // The reference decoder's limit: height >= 400,000,000 / width fails; so do a cut-off
  // stream and a picture beyond the budget.
  Bytes q = encode(4, opaque);
  ImageData out;
  double ms = 0;
  ASSERT_TRUE(DecodeQoi(q.data(), q.size(), out, nullptr, &ms));
  Bytes vast = q;
  Put32Be(vast, 4, 20000);
  Put32Be(vast, 8, 20000);  // 400,000,000 pixels
  EXPECT_FALSE(DecodeQoi(vast.data(), vast.size(), out, nullptr, &ms));
  Put32Be(vast, 4, 70000);
  Put32Be(vast, 8, 1);  // within the reference limit, beyond the picture limit
  EXPECT_FALSE(DecodeQoi(vast.data(), vast.size(), out, nullptr, &ms));
  Bytes cut(q.begin(), q.end() - 3);
  EXPECT_FALSE(DecodeQoi(cut.data(), cut.size(), out, nullptr, &ms));
  // Chunks for only part of the picture, the end marker present: the reference decoder
  // would repeat the last pixel over the rest.
  Bytes shortStream(q.begin(), q.begin() + 14);
  for (int i = 0; i < 3; ++i) shortStream.insert(shortStream.end(), {0xFF, 9, 8, 7, 255});  // 3 of 15 pixels
  Bytes fullStream = shortStream;
  fullStream.push_back(0xC0 | 11);  // a run of the last pixel for the other 12
  for (Bytes* b : {&shortStream, &fullStream}) b->insert(b->end(), {0, 0, 0, 0, 0, 0, 0, 1});
  EXPECT_FALSE(DecodeQoi(shortStream.data(), shortStream.size(), out, nullptr, &ms));
  ASSERT_TRUE(DecodeQoi(fullStream.data(), fullStream.size(), out, nullptr, &ms));
  EXPECT_EQ(out.pixels[14 * 4], 7);
  Bytes zero = q;
  Put32Be(zero, 4, 0);
  EXPECT_FALSE(DecodeQoi(zero.data(), zero.size(), out, nullptr, &ms));
  setenv("PELLAVO_IMAGE_BUDGET_MB", "64", 1);
  Bytes big = q;
  Put32Be(big, 4, 5000);
  Put32Be(big, 8, 5000);
  EXPECT_FALSE(DecodeQoi(big.data(), big.size(), out, nullptr, &ms));
  unsetenv("PELLAVO_IMAGE_BUDGET_MB");
}

TEST(FreeImageSetUp, OnceAndDeinitialisedAtExit) {
  EnsureFreeImageInitialised();
  EXPECT_TRUE(FreeImageInitialised());
  EXPECT_FALSE(FreeImage_IsPluginEnabled(FIF_JXR));
  EXPECT_TRUE(FreeImage_IsPluginEnabled(FIF_PSD));
  ShutDownFreeImage();
  EXPECT_FALSE(FreeImageInitialised());
  ShutDownFreeImage();  // a second call finds the flag cleared and does nothing
  EXPECT_FALSE(FreeImageInitialised());
}
