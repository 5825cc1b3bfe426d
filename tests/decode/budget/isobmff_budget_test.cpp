// AVIF, HEIF and JPEG XL files whose pictures the image budget cannot hold beside the
// codec's planes: refused from the header, before the codec library decodes anything; and
// JPEG XL pictures and HEIF grids larger than the box, reduced while they are decoded.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "core/decode/dispatch.h"
#include "tests/decode/budget/counting_alloc.h"
#include "tests/decode/fixtures.h"
#include "tests/decode/isobmff_fixtures.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

namespace {

using fixtures::Bytes;
using vrellcore::ImageData;
using vrellcore::ScaleMode;

constexpr uint64_t kMiB = 1048576;

Bytes ReadAll(const std::string& path) {
  Bytes b;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + n);
    std::fclose(f);
  }
  return b;
}

void AddBe32(Bytes& b, uint32_t v) {
  for (int i = 3; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
}

void AddChunk(Bytes& b, const char* type, const Bytes& data) {
  AddBe32(b, static_cast<uint32_t>(data.size()));
  const size_t start = b.size();
  b.insert(b.end(), type, type + 4);
  b.insert(b.end(), data.begin(), data.end());
  AddBe32(b, static_cast<uint32_t>(crc32(0, b.data() + start, static_cast<uInt>(b.size() - start))));
}

// A PNG (8-bit RGB, or RGBA with alpha) of w x h whose row y is `fill(y, row)` (the filter
// byte and the samples), its rows deflated one by one so that they are never held together.
template <typename Fill>
Bytes RowsPng(uint32_t w, uint32_t h, bool alpha, Fill fill) {
  const uint32_t channels = alpha ? 4 : 3;
  Bytes row(1 + size_t(w) * channels);
  z_stream z{};
  deflateInit(&z, 6);
  Bytes idat;
  Bytes buf(1 << 16);
  auto drain = [&](int flush) {
    do {
      z.next_out = buf.data();
      z.avail_out = static_cast<uInt>(buf.size());
      deflate(&z, flush);
      idat.insert(idat.end(), buf.data(), buf.data() + (buf.size() - z.avail_out));
    } while (z.avail_out == 0);
  };
  for (uint32_t y = 0; y < h; ++y) {
    fill(y, row);
    z.next_in = row.data();
    z.avail_in = static_cast<uInt>(row.size());
    drain(Z_NO_FLUSH);
  }
  z.avail_in = 0;
  drain(Z_FINISH);
  deflateEnd(&z);
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  AddBe32(ihdr, w);
  AddBe32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, uint8_t(alpha ? 6 : 2), 0, 0, 0});
  AddChunk(png, "IHDR", ihdr);
  AddChunk(png, "IDAT", idat);
  AddChunk(png, "IEND", {});
  return png;
}

// A PNG of one colour: the channels are base + 0x40 x channel (0x30: 0x30, 0x70, 0xB0, alpha
// 0xF0).
Bytes SolidPng(uint32_t w, uint32_t h, bool alpha, uint8_t base = 0x30) {
  const uint32_t channels = alpha ? 4 : 3;
  return RowsPng(w, h, alpha, [&](uint32_t, Bytes& row) {
    for (size_t x = 0; x < w; ++x)
      for (uint32_t c = 0; c < channels; ++c) row[1 + x * channels + c] = uint8_t(base + 0x40 * c);
  });
}

// An RGB PNG of ramps across and down with a checker of 40 pixels in blue.
Bytes RampPng(uint32_t w, uint32_t h) {
  return RowsPng(w, h, false, [&](uint32_t y, Bytes& row) {
    for (uint32_t x = 0; x < w; ++x) {
      row[1 + x * 3] = uint8_t(x * 255 / w);
      row[2 + x * 3] = uint8_t(y * 255 / h);
      row[3 + x * 3] = ((x / 40 + y / 40) & 1) ? 200 : 40;
    }
  });
}

// Every image spatial extent property ('ispe') of the file set to w x h.
int SetIspe(Bytes& b, uint32_t w, uint32_t h) {
  int found = 0;
  static const char kIspe[] = "ispe";
  for (auto it = b.begin(); (it = std::search(it, b.end(), kIspe, kIspe + 4)) != b.end(); ++it) {
    const size_t at = size_t(it - b.begin()) + 8;
    if (at + 8 > b.size()) break;
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(w >> (24 - 8 * i)), b[at + 4 + i] = uint8_t(h >> (24 - 8 * i));
    ++found;
  }
  return found;
}

// The most memory resident at once while a child process decodes the bytes for the box, above
// what it held when it began (libjxl reserves full-size channel buffers of a lossless frame
// that it never touches, so the heap's count is not what the decode holds); 0 when the decode
// fails.
uint64_t ResidentPeakOfDecode(const Bytes& b, const wchar_t* ext, uint32_t boxW, uint32_t boxH) {
  int fds[2];
  if (pipe(fds) != 0) return 0;
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
      std::fclose(f);
    }
    ImageData out;
    const bool ok = vrellcore::LoadImageFromMemory(b.data(), b.size(), boxW, boxH, ScaleMode::Within, out, nullptr,
                                                   nullptr, ext);
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const uint64_t before = uint64_t(resident) * uint64_t(sysconf(_SC_PAGESIZE));
    const uint64_t peak = ok ? std::max<uint64_t>(uint64_t(u.ru_maxrss) * 1024, before + 1) - before : 0;
    if (write(fds[1], &peak, sizeof peak) != sizeof peak) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  uint64_t peak = 0;
  if (child < 0 || read(fds[0], &peak, sizeof peak) != sizeof peak) peak = 0;
  close(fds[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  return peak;
}

class IsobmffBudget : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("PELLAVO_IMAGE_BUDGET_MB", "512", 1);
    dir_ = testenv::MakeTempDir("isobmff-budget");
  }
  void TearDown() override { unsetenv("PELLAVO_IMAGE_BUDGET_MB"); }
  // Decodes through the dispatch for an 800 x 600 window; the heap peak in peak.
  static bool Decode(const Bytes& b, const wchar_t* ext, uint64_t& peak) {
    ImageData out;
    return DecodeFor(b, ext, 800, 600, out, peak);
  }
  static bool DecodeFor(const Bytes& b, const wchar_t* ext, uint32_t boxW, uint32_t boxH, ImageData& out,
                        uint64_t& peak) {
    budgettest::ResetPeak();
    const bool ok = vrellcore::LoadImageFromMemory(b.data(), b.size(), boxW, boxH, ScaleMode::Within, out, nullptr,
                                                   nullptr, ext);
    peak = budgettest::PeakSinceReset();
    return ok;
  }
  // The encoder's file of a solid w x h picture.
  Bytes Encode(const std::string& command, const std::string& name, uint32_t w, uint32_t h, bool alpha,
               const Bytes& picture = {}) {
    const std::string png =
        fixtures::WriteFile(dir_, name + ".png", picture.empty() ? SolidPng(w, h, alpha) : picture);
    const std::string out = dir_ + "/" + name;
    const std::string line = command + " " + png + " " + (command.rfind("heif-enc", 0) == 0 ? "-o " : "") + out;
    EXPECT_EQ(testtool::Shell(line + " >/dev/null 2>&1"), 0) << line;
    std::remove(png.c_str());
    return ReadAll(out);
  }
  std::string dir_;
};

}  // namespace

// Small AVIF and HEIC files whose image extent says 16384 x 16384 (1 GiB of picture alone):
// the decode gives up from the header, while the same files at their own size decode.
TEST_F(IsobmffBudget, AvifAndHeifDeclaringVastExtentsAreRefusedBeforeDecoding) {
  struct Case {
    const char* command;
    const char* name;
    bool alpha;
    const wchar_t* ext;
  } cases[] = {{"avifenc -s 10", "a.avif", false, L"avif"},
               {"avifenc -s 10", "alpha.avif", true, L"avif"},
               {"heif-enc", "a.heic", false, L"heic"},
               {"heif-enc", "alpha.heic", true, L"heic"}};
  for (const Case& c : cases) {
    const Bytes small = Encode(c.command, c.name, 64, 64, c.alpha);
    ASSERT_FALSE(small.empty()) << c.name;
    uint64_t peak = 0;
    EXPECT_TRUE(Decode(small, c.ext, peak)) << c.name;
    Bytes vast = small;
    ASSERT_GE(SetIspe(vast, 16384, 16384), 1) << c.name;
    EXPECT_FALSE(Decode(vast, c.ext, peak)) << c.name;
    EXPECT_LT(peak, 8 * kMiB) << c.name;
  }
}

// A real JPEG XL of 9600 x 9600 (a few KB): its 8-bit samples and the picture (645 MB) are
// over the budget, refused at the basic info, before the decoder's output buffer, when it is
// asked for at full size.
TEST_F(IsobmffBudget, JxlOverTheBudgetIsRefusedAtItsBasicInfo) {
  const Bytes jxl = Encode("cjxl -e 1", "a.jxl", 9600, 9600, false);
  ASSERT_FALSE(jxl.empty());
  EXPECT_LT(jxl.size(), 1 * kMiB);
  uint64_t peak = 0;
  ImageData out;
  EXPECT_FALSE(DecodeFor(jxl, L"jxl", 0, 0, out, peak));
  EXPECT_LT(peak, 32 * kMiB);
  // The same encoder's small picture decodes under the same budget.
  const Bytes small = Encode("cjxl -e 1", "b.jxl", 64, 64, false);
  EXPECT_TRUE(Decode(small, L"jxl", peak));
}

// A picture of 6400 x 6400 for an 800 x 600 window is summed into blocks as libjxl hands its
// rows out: shown at 800 x 800 in its own colour, well within the budget (the whole decode
// holds 287 MB and more). A lossless file holds little more than the blocks; a lossy one also
// libjxl's own per-frame fields (about 2 bytes a pixel). With alpha the colours are weighted
// by it.
TEST_F(IsobmffBudget, JxlLargerThanTheBoxIsReducedAsItsRowsArrive) {
  struct Case {
    const char* command;
    bool alpha;
    uint64_t peakMiB;
  } cases[] = {{"cjxl -d 0 -e 1", false, 96}, {"cjxl -d 0 -e 1", true, 96}, {"cjxl -e 1", false, 192}};
  for (const Case& c : cases) {
    const Bytes jxl = Encode(c.command, c.alpha ? "alpha.jxl" : "a.jxl", 6400, 6400, c.alpha);
    ASSERT_FALSE(jxl.empty()) << c.command;
    uint64_t peak = 0;
    ImageData out;
    ASSERT_TRUE(DecodeFor(jxl, L"jxl", 800, 600, out, peak)) << c.command;
    const uint64_t resident = ResidentPeakOfDecode(jxl, L"jxl", 800, 600);
    EXPECT_GT(resident, 0u) << c.command;
    EXPECT_LT(resident, c.peakMiB * kMiB) << c.command;
    EXPECT_EQ(out.width, 800u);
    EXPECT_EQ(out.height, 800u);
    EXPECT_EQ(out.srcWidth, 6400u);
    EXPECT_EQ(out.srcHeight, 6400u);
    // SolidPng's colour (0x30, 0x70, 0xB0), with alpha 0xF0 premultiplied.
    const uint8_t* px = out.pixels.get() + (size_t(400) * out.stride + 400 * 4);
    const int a = c.alpha ? 0xF0 : 255;
    EXPECT_NEAR(px[3], a, 1) << c.command;
    EXPECT_NEAR(px[2], 0x30 * a / 255, 3) << c.command;
    EXPECT_NEAR(px[1], 0x70 * a / 255, 3) << c.command;
    EXPECT_NEAR(px[0], 0xB0 * a / 255, 3) << c.command;
  }
}

// A budget too small for the picture at the box's factor still shows it, at the smallest
// factor whose blocks fit: a 4000 x 4000 box (factor 1) over 6400 x 6400 at 64 MiB.
TEST_F(IsobmffBudget, JxlWhoseFullDecodeDoesNotFitIsReducedBelowTheBox) {
  setenv("PELLAVO_IMAGE_BUDGET_MB", "64", 1);
  const Bytes jxl = Encode("cjxl -d 0 -e 1", "a.jxl", 6400, 6400, false);
  ASSERT_FALSE(jxl.empty());
  uint64_t peak = 0;
  ImageData out;
  ASSERT_TRUE(DecodeFor(jxl, L"jxl", 4000, 4000, out, peak));
  // 36 bytes a block: 1280 x 1280 blocks (factor 5) fit 64 MiB, 1600 x 1600 (4) do not.
  EXPECT_EQ(out.width, 1280u);
  EXPECT_EQ(out.srcWidth, 6400u);
}

namespace {

// A HEIC whose primary item is a grid of rows x cols tiles of one coded size: tile (0, 0) is
// `first`, every other one `rest` (files of heif-enc), their properties shared by every tile
// that uses them; `turns` adds an irot property to the grid.
Bytes GridHeic(const Bytes& first, const Bytes& rest, uint32_t rows, uint32_t cols, uint32_t w, uint32_t h,
               uint8_t turns = 0) {
  using isofix::Box;
  using isofix::FullBox;
  using isofix::Put16;
  using isofix::Put32;
  const isofix::CodedImage a = isofix::ExtractCodedImage(first), b = isofix::ExtractCodedImage(rest);
  if (a.data.empty() || b.data.empty()) return {};
  const uint32_t tiles = rows * cols;
  Bytes ipco;
  for (const Bytes& p : a.properties) ipco.insert(ipco.end(), p.begin(), p.end());
  for (const Bytes& p : b.properties) ipco.insert(ipco.end(), p.begin(), p.end());
  Bytes ispe;
  Put32(ispe, w);
  Put32(ispe, h);
  const Bytes gridIspe = FullBox("ispe", 0, 0, ispe);
  ipco.insert(ipco.end(), gridIspe.begin(), gridIspe.end());
  const uint32_t na = uint32_t(a.properties.size()), nb = uint32_t(b.properties.size());
  const uint32_t gridIspeIndex = na + nb + 1;
  if (turns) {
    const Bytes irot = Box("irot", Bytes{turns});
    ipco.insert(ipco.end(), irot.begin(), irot.end());
  }
  Bytes ipma;
  Put32(ipma, tiles + 1);
  Put16(ipma, 1);
  ipma.push_back(turns ? 2 : 1);
  ipma.push_back(uint8_t(gridIspeIndex));
  if (turns) ipma.push_back(uint8_t(0x80 | (gridIspeIndex + 1)));
  for (uint32_t t = 0; t < tiles; ++t) {
    const bool isFirst = t == 0;
    Put16(ipma, 2 + t);
    ipma.push_back(uint8_t(isFirst ? na : nb));
    for (uint32_t i = 1; i <= (isFirst ? na : nb); ++i) {
      const uint32_t index = isFirst ? i : na + i;
      const Bytes& p = isFirst ? a.properties[i - 1] : b.properties[i - 1];
      ipma.push_back(uint8_t((std::memcmp(p.data() + 4, "hvcC", 4) == 0 ? 0x80 : 0) | index));
    }
  }
  Bytes iinf;
  Put16(iinf, tiles + 1);
  auto infe = [&](uint32_t id, const char* type, bool hidden) {
    Bytes e;
    Put16(e, id);
    Put16(e, 0);
    e.insert(e.end(), type, type + 4);
    e.push_back(0);
    const Bytes box = FullBox("infe", 2, hidden ? 1 : 0, e);
    iinf.insert(iinf.end(), box.begin(), box.end());
  };
  infe(1, "grid", false);
  for (uint32_t t = 0; t < tiles; ++t) infe(2 + t, "hvc1", true);
  Bytes dimg;
  Put16(dimg, 1);
  Put16(dimg, tiles);
  for (uint32_t t = 0; t < tiles; ++t) Put16(dimg, 2 + t);
  const Bytes grid = {0, 0, uint8_t(rows - 1), uint8_t(cols - 1), uint8_t(w >> 8), uint8_t(w), uint8_t(h >> 8),
                      uint8_t(h)};
  auto meta = [&](uint32_t dataAt) {
    Bytes iloc = {0x44, 0x00};
    Put16(iloc, tiles + 1);
    auto entry = [&](uint32_t id, uint32_t at, uint32_t len) {
      Put16(iloc, id);
      Put16(iloc, 0);
      Put16(iloc, 1);
      Put32(iloc, at);
      Put32(iloc, len);
    };
    entry(1, dataAt, uint32_t(grid.size()));
    const uint32_t aAt = dataAt + uint32_t(grid.size()), bAt = aAt + uint32_t(a.data.size());
    for (uint32_t t = 0; t < tiles; ++t)
      entry(2 + t, t == 0 ? aAt : bAt, uint32_t(t == 0 ? a.data.size() : b.data.size()));
    Bytes hdlr(4, 0);
    hdlr.insert(hdlr.end(), {'p', 'i', 'c', 't'});
    hdlr.resize(hdlr.size() + 13, 0);
    Bytes pitm;
    Put16(pitm, 1);
    Bytes m = FullBox("hdlr", 0, 0, hdlr);
    for (const Bytes& part : {FullBox("pitm", 0, 0, pitm), FullBox("iinf", 0, 0, iinf),
                              FullBox("iref", 0, 0, Box("dimg", dimg)),
                              Box("iprp", [&] {
                                Bytes p = Box("ipco", ipco);
                                const Bytes pm = FullBox("ipma", 0, 0, ipma);
                                p.insert(p.end(), pm.begin(), pm.end());
                                return p;
                              }()),
                              FullBox("iloc", 0, 0, iloc)})
      m.insert(m.end(), part.begin(), part.end());
    return FullBox("meta", 0, 0, m);
  };
  const Bytes ftyp = Box("ftyp", Bytes{'h', 'e', 'i', 'c', 0, 0, 0, 0, 'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'});
  const uint32_t dataAt = uint32_t(ftyp.size() + meta(0).size() + 8);
  Bytes mdat = grid;
  mdat.insert(mdat.end(), a.data.begin(), a.data.end());
  mdat.insert(mdat.end(), b.data.begin(), b.data.end());
  Bytes file = ftyp;
  for (const Bytes& part : {meta(dataAt), Box("mdat", mdat)}) file.insert(file.end(), part.begin(), part.end());
  return file;
}

}  // namespace

// A 12000 x 12000 grid of 576 tiles (a few KB) for an 800 x 600 window at a 512 MiB budget:
// decoded tile by tile and summed, never whole (libheif's whole decode holds 1.1 GB), and its
// blocks give the colours of the whole decode.
TEST_F(IsobmffBudget, HeifGridLargerThanTheBoxIsReducedTileByTile) {
  const Bytes tile = Encode("heif-enc", "tile.heic", 512, 512, false);
  ASSERT_FALSE(tile.empty());
  const Bytes heic = GridHeic(tile, tile, 24, 24, 12000, 12000);
  ASSERT_FALSE(heic.empty());
  EXPECT_LT(heic.size(), 64 * 1024u);
  uint64_t peak = 0;
  ImageData out;
  ASSERT_TRUE(DecodeFor(heic, L"heic", 800, 600, out, peak));
  EXPECT_LT(peak, 48 * kMiB);
  EXPECT_EQ(out.width, 800u);
  EXPECT_EQ(out.height, 800u);
  EXPECT_EQ(out.srcWidth, 12000u);
  // The whole decode of a small grid of the same tiles, for its colour.
  const Bytes small = GridHeic(tile, tile, 2, 2, 1000, 1000);
  ImageData whole;
  ASSERT_TRUE(DecodeFor(small, L"heic", 0, 0, whole, peak));
  ASSERT_EQ(whole.width, 1000u);
  const uint8_t* a = out.pixels.get() + size_t(400) * out.stride + 400 * 4;
  const uint8_t* b = whole.pixels.get() + size_t(500) * whole.stride + 500 * 4;
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(a[c], b[c], 2) << c;
}


// A grid turned a quarter counter-clockwise (irot 1) comes out turned as libheif turns the
// whole picture: its first tile, of another colour, lands at the bottom left.
TEST_F(IsobmffBudget, TurnedHeifGridIsReducedAndTurnedAsTheWholeDecode) {
  const Bytes first = Encode("heif-enc", "first.heic", 512, 512, false, SolidPng(512, 512, false, 0xB0));
  const Bytes rest = Encode("heif-enc", "rest.heic", 512, 512, false);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(rest.empty());
  const Bytes heic = GridHeic(first, rest, 2, 3, 1536, 1024, 1);
  uint64_t peak = 0;
  ImageData out, whole;
  ASSERT_TRUE(DecodeFor(heic, L"heic", 128, 128, out, peak));
  ASSERT_TRUE(DecodeFor(heic, L"heic", 0, 0, whole, peak));
  ASSERT_EQ(whole.width, 1024u);
  ASSERT_EQ(whole.height, 1536u);
  EXPECT_EQ(out.width, 128u);
  EXPECT_EQ(out.height, 192u);
  EXPECT_EQ(out.srcWidth, 1024u);
  EXPECT_EQ(out.srcHeight, 1536u);
  // Reduced by 8: (x, y) of the reduced picture covers (8x, 8y) of the whole one.
  for (const auto& [x, y] : {std::pair<uint32_t, uint32_t>{10, 180}, {10, 10}, {120, 180}, {120, 10}}) {
    const uint8_t* a = out.pixels.get() + size_t(y) * out.stride + x * 4;
    const uint8_t* b = whole.pixels.get() + size_t(y * 8 + 4) * whole.stride + (x * 8 + 4) * 4;
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(a[c], b[c], 2) << x << "," << y << " channel " << c;
  }
  const uint8_t* corner = out.pixels.get() + size_t(180) * out.stride + 10 * 4;
  const uint8_t* other = out.pixels.get() + size_t(10) * out.stride + 10 * 4;
  EXPECT_GT(std::abs(int(corner[2]) - int(other[2])), 64);
}

// A HEIC coded as one image (as heif-enc writes one) larger than the box is summed into blocks
// from libde265's planes as its rows are turned into RGB: for 4:2:0, 4:2:2 and 4:4:4 files and
// a BT.709 limited-range one, each block is the average of libheif's whole decode.
TEST_F(IsobmffBudget, HeifImageLargerThanTheBoxIsReducedFromTheDecodersPlanes) {
  const Bytes picture = RampPng(960, 640);
  for (const char* options : {"", "-p chroma=422", "-p chroma=444", "--matrix_coefficients=1 --full_range_flag=0"}) {
    SCOPED_TRACE(options);
    const Bytes heic = Encode(std::string("heif-enc ") + options, "ramp.heic", 960, 640, false, picture);
    ASSERT_FALSE(heic.empty());
    uint64_t peak = 0;
    ImageData out, whole;
    ASSERT_TRUE(DecodeFor(heic, L"heic", 240, 160, out, peak));
    ASSERT_TRUE(DecodeFor(heic, L"heic", 0, 0, whole, peak));
    ASSERT_EQ(whole.width, 960u);
    ASSERT_EQ(out.width, 240u);
    ASSERT_EQ(out.height, 160u);
    EXPECT_EQ(out.srcWidth, 960u);
    EXPECT_EQ(out.srcHeight, 640u);
    int most = 0;
    for (uint32_t y = 0; y < 160; ++y)
      for (uint32_t x = 0; x < 240; ++x)
        for (int c = 0; c < 4; ++c) {
          uint32_t sum = 0;
          for (uint32_t yy = y * 4; yy < y * 4 + 4; ++yy)
            for (uint32_t xx = x * 4; xx < x * 4 + 4; ++xx) sum += whole.pixels[size_t(yy) * whole.stride + xx * 4 + c];
          most = std::max(most, std::abs(int(out.pixels[size_t(y) * out.stride + x * 4 + c]) - int((sum + 8) / 16)));
        }
    EXPECT_LE(most, 3);
  }
}

// Its decode holds libde265's frame and records (about 3 bytes a pixel) and the blocks: the
// whole decode also holds libheif's copy of the planes, its RGBA picture and ours.
TEST_F(IsobmffBudget, HeifImageReducedHoldsLittleBesideTheDecodersFrame) {
  const Bytes heic = Encode("heif-enc", "solid.heic", 2560, 2560, false);
  ASSERT_FALSE(heic.empty());
  const uint64_t pixels = 2560ull * 2560;
  const uint64_t reduced = ResidentPeakOfDecode(heic, L"heic", 400, 300);
  EXPECT_GT(reduced, 0u);
  EXPECT_LT(reduced, pixels * 6);
  uint64_t peak = 0;
  ImageData out;
  ASSERT_TRUE(DecodeFor(heic, L"heic", 400, 300, out, peak));
  EXPECT_EQ(out.width, 427u);
  EXPECT_EQ(out.srcWidth, 2560u);
  const uint8_t* px = out.pixels.get() + size_t(200) * out.stride + 200 * 4;
  EXPECT_NEAR(px[2], 0x30, 3);
  EXPECT_NEAR(px[1], 0x70, 3);
  EXPECT_NEAR(px[0], 0xB0, 3);
  // At 64 MiB the blocks of a 1280 x 1280 box (factor 2, 52 MB) do not fit beside the frame:
  // the picture comes out at factor 3, short of the box, instead of being refused.
  setenv("PELLAVO_IMAGE_BUDGET_MB", "64", 1);
  ASSERT_TRUE(DecodeFor(heic, L"heic", 1280, 1280, out, peak));
  EXPECT_EQ(out.width, 854u);
  EXPECT_EQ(out.srcWidth, 2560u);
}
