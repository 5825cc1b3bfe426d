// BPG pictures made here: planes written in the test, coded by the x265 encoder, and
// wrapped in the container by a small writer of the test's own (header, compact HEVC
// headers read from the encoder's SPS, alpha NAL units moved to layer 1).
#include "core/decode/bpg_decoder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/decode/bpg_stream.h"
#include "tests/support/log_capture.h"

namespace vrellcore {
namespace {

using Bytes = std::vector<uint8_t>;

bool HaveX265() { return std::system("command -v x265 >/dev/null 2>&1") == 0; }

struct Planes {
  uint32_t w = 0, h = 0, chroma = 1, depth = 8;  // chroma: 0 grey, 1 4:2:0, 2 4:2:2, 3 4:4:4
  std::vector<uint16_t> p[3];
  uint32_t CW() const { return chroma == 1 || chroma == 2 ? (w + 1) / 2 : w; }
  uint32_t CH() const { return chroma == 1 ? (h + 1) / 2 : h; }
};

// Codes the planes (frames copies of them) with x265; the Annex-B stream.
Bytes EncodeHevc(const Planes& pl, int frames, bool hash) {
  char dir[] = "/tmp/pellavo-bpg-XXXXXX";
  if (!mkdtemp(dir)) return {};
  const std::string in = std::string(dir) + "/in.yuv", out = std::string(dir) + "/out.hevc";
  {
    std::ofstream f(in, std::ios::binary);
    for (int fr = 0; fr < frames; ++fr)
      for (int c = 0; c < (pl.chroma == 0 ? 1 : 3); ++c)
        for (uint16_t v : pl.p[c]) {
          if (pl.depth > 8) {
            f.put(static_cast<char>(v & 0xFF));
            f.put(static_cast<char>(v >> 8));
          } else {
            f.put(static_cast<char>(v));
          }
        }
  }
  const char* csp[] = {"i400", "i420", "i422", "i444"};
  const std::string cmd = "x265 --log-level error --input " + in + " --input-res " + std::to_string(pl.w) + "x" +
                          std::to_string(pl.h) + " --fps 25 --input-csp " + csp[pl.chroma] +
                          " --input-depth " + std::to_string(pl.depth) + " --output-depth " +
                          std::to_string(pl.depth) + " --frames " + std::to_string(frames) +
                          " --crf 4 --no-wpp --qg-size 64 --no-weightp --keyint 1 --psy-rd 0 --output " + out +
                          (hash ? " --hash 1" : "") + " >/dev/null 2>&1";
  const int rc = std::system(cmd.c_str());
  Bytes b;
  if (rc == 0) {
    std::ifstream f(out, std::ios::binary);
    b.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  std::remove(in.c_str());
  std::remove(out.c_str());
  rmdir(dir);
  return b;
}

class Bits {
 public:
  explicit Bits(const Bytes& rbsp) : b_(rbsp) {}
  uint32_t U(uint32_t n) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; ++i, ++p_) v = (v << 1) | ((b_[p_ >> 3] >> (7 - (p_ & 7))) & 1);
    return v;
  }
  uint32_t Ue() {
    uint32_t z = 0;
    while (U(1) == 0) ++z;
    return (1u << z) - 1 + U(z);
  }

 private:
  const Bytes& b_;
  size_t p_ = 0;
};

Bytes Rbsp(const BpgNal& n) {
  Bytes out;
  uint32_t zeros = 0;
  for (uint64_t i = 2; i < n.size; ++i) {
    const uint8_t b = n.data[i];
    if (zeros >= 2 && b == 3) {
      zeros = 0;
      continue;
    }
    out.push_back(b);
    zeros = b == 0 ? zeros + 1 : 0;
  }
  return out;
}

class BitOut {
 public:
  void Put(uint32_t v, uint32_t n) {
    for (int i = static_cast<int>(n) - 1; i >= 0; --i) {
      if (bit_ == 0) bytes.push_back(0);
      if ((v >> i) & 1) bytes.back() |= static_cast<uint8_t>(0x80 >> bit_);
      bit_ = (bit_ + 1) & 7;
    }
  }
  void Ue(uint32_t v) {
    const uint32_t x = v + 1;
    uint32_t n = 0;
    while ((x >> n) > 1) ++n;
    Put(0, n);
    Put(x, n + 1);
  }
  Bytes bytes;

 private:
  uint32_t bit_ = 0;
};

void PutUe7(Bytes& out, uint32_t v) {
  uint8_t tmp[5];
  int n = 0;
  do {
    tmp[n++] = v & 0x7F;
    v >>= 7;
  } while (v);
  for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(tmp[i] | (i ? 0x80 : 0)));
}

// The compact header of a stream, from the fields of its SPS.
Bytes CompactHeader(const std::vector<BpgNal>& nals) {
  for (const BpgNal& n : nals) {
    if (((n.data[0] >> 1) & 63) != 33) continue;
    const Bytes rbsp = Rbsp(n);
    Bits r(rbsp);
    r.U(4 + 3 + 1);
    r.U(32);
    r.U(32);
    r.U(32);  // profile_tier_level without sub-layers
    r.Ue();
    const uint32_t chroma = r.Ue();
    if (chroma == 3) r.U(1);
    r.Ue();
    r.Ue();
    if (r.U(1))
      for (int i = 0; i < 4; ++i) r.Ue();
    r.Ue();
    r.Ue();
    r.Ue();
    const uint32_t ordering = r.U(1);
    (void)ordering;
    r.Ue();
    r.Ue();
    r.Ue();
    BitOut w;
    const uint32_t minCb = r.Ue(), diffCb = r.Ue(), minTb = r.Ue(), diffTb = r.Ue();
    r.Ue();  // inter depth
    const uint32_t intraDepth = r.Ue();
    EXPECT_EQ(r.U(1), 0u);  // scaling lists
    r.U(1);                 // amp
    const uint32_t sao = r.U(1);
    EXPECT_EQ(r.U(1), 0u);  // pcm
    w.Ue(minCb);
    w.Ue(diffCb);
    w.Ue(minTb);
    w.Ue(diffTb);
    w.Ue(intraDepth);
    w.Put(sao, 1);
    w.Put(0, 1);  // pcm
    w.Put(1, 1);  // strong intra smoothing (the encoder's default)
    w.Put(0, 1);  // no SPS extension
    Bytes out;
    PutUe7(out, static_cast<uint32_t>(w.bytes.size()));
    out.insert(out.end(), w.bytes.begin(), w.bytes.end());
    return out;
  }
  ADD_FAILURE() << "no SPS";
  return {};
}

struct BpgSpec {
  uint32_t pixelFormat = 1, colorSpace = 0;
  bool limited = false, alpha = false, premultiplied = false, animation = false;
};

// The container over a colour stream and an optional alpha stream.
Bytes WriteBpg(const BpgSpec& s, const Planes& colour, const Bytes& colourHevc, const Bytes& alphaHevc) {
  Bytes f = {'B', 'P', 'G', 0xFB};
  f.push_back(static_cast<uint8_t>((s.pixelFormat << 5) | ((s.alpha ? 1 : 0) << 4) | (colour.depth - 8)));
  f.push_back(static_cast<uint8_t>((s.colorSpace << 4) | ((s.alpha && s.premultiplied ? 1 : 0) << 2) |
                                   ((s.limited ? 1 : 0) << 1) | (s.animation ? 1 : 0)));
  PutUe7(f, colour.w);
  PutUe7(f, colour.h);
  PutUe7(f, 0);
  const std::vector<BpgNal> cn = SplitBpgNals(colourHevc.data(), colourHevc.size());
  std::vector<BpgNal> an;
  if (s.alpha) {
    an = SplitBpgNals(alphaHevc.data(), alphaHevc.size());
    const Bytes ah = CompactHeader(an);
    f.insert(f.end(), ah.begin(), ah.end());
  }
  const Bytes chh = CompactHeader(cn);
  f.insert(f.end(), chh.begin(), chh.end());
  auto put = [&](const std::vector<BpgNal>& nals, uint32_t layer) {
    for (const BpgNal& n : nals) {
      const uint32_t type = (n.data[0] >> 1) & 63;
      if (type >= 32 && type <= 34) continue;
      f.insert(f.end(), {0, 0, 0, 1});
      const size_t at = f.size();
      f.insert(f.end(), n.data, n.data + n.size);
      f[at] = static_cast<uint8_t>((f[at] & 0xFE) | (layer >> 5));
      f[at + 1] = static_cast<uint8_t>((f[at + 1] & 0x07) | ((layer & 31) << 3));
    }
  };
  put(an, 1);
  put(cn, 0);
  return f;
}

// Two solid halves: left (a0, a1, a2), right (b0, b1, b2), in coded plane values.
Planes Halves(uint32_t w, uint32_t h, uint32_t chroma, uint32_t depth, const uint32_t a[3], const uint32_t b[3]) {
  Planes p;
  p.w = w;
  p.h = h;
  p.chroma = chroma;
  p.depth = depth;
  for (int c = 0; c < (chroma == 0 ? 1 : 3); ++c) {
    const uint32_t pw = c == 0 ? w : p.CW(), ph = c == 0 ? h : p.CH();
    p.p[c].resize(static_cast<size_t>(pw) * ph);
    for (uint32_t y = 0; y < ph; ++y)
      for (uint32_t x = 0; x < pw; ++x) p.p[c][y * pw + x] = static_cast<uint16_t>(x < pw / 2 ? a[c] : b[c]);
  }
  return p;
}

// Coded values of an RGB colour (0..1) in a colour space, range and depth.
void Forward(const double rgb[3], uint32_t cs, bool limited, uint32_t depth, uint32_t out[3]) {
  const double maxv = (1u << depth) - 1, s = 1u << (depth - 8);
  double y, u, v;
  if (cs == 1) {
    y = rgb[1], u = rgb[2], v = rgb[0];
  } else if (cs == 2) {
    y = 0.25 * rgb[0] + 0.5 * rgb[1] + 0.25 * rgb[2];
    u = -0.25 * rgb[0] + 0.5 * rgb[1] - 0.25 * rgb[2];
    v = 0.5 * rgb[0] - 0.5 * rgb[2];
  } else {
    double kr = 0.299, kb = 0.114;
    if (cs == 3) kr = 0.2126, kb = 0.0722;
    if (cs == 4) kr = 0.2627, kb = 0.0593;
    y = kr * rgb[0] + (1 - kr - kb) * rgb[1] + kb * rgb[2];
    u = (rgb[2] - y) / (2 * (1 - kb));
    v = (rgb[0] - y) / (2 * (1 - kr));
  }
  const bool chromaLike = cs != 1;
  auto luma = [&](double x) { return limited ? 16 * s + 219 * s * x : maxv * x; };
  auto chromaV = [&](double x) { return limited ? 128 * s + 224 * s * x : (1u << (depth - 1)) + maxv * x; };
  auto clip = [&](double x) { return static_cast<uint32_t>(std::lround(std::clamp(x, 0.0, maxv))); };
  out[0] = clip(luma(y));
  out[1] = clip(chromaLike ? chromaV(u) : luma(u));
  out[2] = clip(chromaLike ? chromaV(v) : luma(v));
}

struct ColourCase {
  uint32_t pixelFormat, depth, colorSpace;
  bool limited;
};

TEST(BpgDecoder, DepthsChromaFormatsColourSpacesAndRanges) {
  if (!HaveX265()) GTEST_SKIP() << "x265 is not installed";
  const ColourCase cases[] = {
      {1, 8, 0, true},   {1, 8, 3, false}, {2, 10, 3, true}, {3, 10, 1, false}, {3, 12, 2, false},
      {4, 12, 4, true},  {5, 8, 0, false}, {0, 8, 0, false}, {0, 12, 0, true},  {3, 8, 0, true},
  };
  const double left[3] = {0.9, 0.2, 0.1}, right[3] = {0.1, 0.6, 0.8};
  for (const ColourCase& c : cases) {
    uint32_t a[3], b[3];
    Forward(left, c.colorSpace, c.limited, c.depth, a);
    Forward(right, c.colorSpace, c.limited, c.depth, b);
    const uint32_t chroma = c.pixelFormat == 0 ? 0 : c.pixelFormat == 1 || c.pixelFormat == 4 ? 1
                            : c.pixelFormat == 2 || c.pixelFormat == 5                      ? 2
                                                                                            : 3;
    const Planes pl = Halves(96, 72, chroma, c.depth, a, b);
    const Bytes hevc = EncodeHevc(pl, 1, false);
    ASSERT_FALSE(hevc.empty()) << "x265 failed";
    BpgSpec s;
    s.pixelFormat = c.pixelFormat;
    s.colorSpace = c.colorSpace;
    s.limited = c.limited;
    const Bytes file = WriteBpg(s, pl, hevc, {});
    BpgDecoder d;
    ImageData img;
    ASSERT_TRUE(d.DecodeMemory(file.data(), file.size(), 0, 0, ScaleMode::Within, img, nullptr))
        << c.pixelFormat << "/" << c.depth << "/" << c.colorSpace;
    ASSERT_EQ(img.width, 96u);
    ASSERT_EQ(img.height, 72u);
    for (int side = 0; side < 2; ++side) {
      const uint8_t* p = img.pixels.get() + 36 * img.stride + (side ? 72 : 24) * 4;
      const double* want = side ? right : left;
      if (chroma == 0) {  // grey shows the luma channel as it was coded
        EXPECT_EQ(p[0], p[1]);
        EXPECT_EQ(p[1], p[2]);
        const double y = (static_cast<double>(side ? b[0] : a[0]) - (c.limited ? 16 << (c.depth - 8) : 0)) /
                         (c.limited ? 219 << (c.depth - 8) : (1 << c.depth) - 1) * 255;
        EXPECT_NEAR(p[0], y, 4);
        continue;
      }
      EXPECT_NEAR(p[2], want[0] * 255, 6) << c.pixelFormat << "/" << c.depth << "/" << c.colorSpace << " side " << side;
      EXPECT_NEAR(p[1], want[1] * 255, 6) << c.pixelFormat << "/" << c.depth << "/" << c.colorSpace << " side " << side;
      EXPECT_NEAR(p[0], want[2] * 255, 6) << c.pixelFormat << "/" << c.depth << "/" << c.colorSpace << " side " << side;
      EXPECT_EQ(p[3], 255);
    }
  }
}

TEST(BpgDecoder, AlphaIsPremultipliedOnce) {
  if (!HaveX265()) GTEST_SKIP() << "x265 is not installed";
  const double red[3] = {0.9, 0.1, 0.1}, half[3] = {0.9 * 128 / 255, 0.1 * 128 / 255, 0.1 * 128 / 255};
  for (bool premultiplied : {false, true}) {
    uint32_t c[3];
    Forward(premultiplied ? half : red, 0, false, 8, c);
    const Planes pl = Halves(64, 64, 3, 8, c, c);
    const uint32_t av[3] = {128, 0, 0};
    const Planes alpha = Halves(64, 64, 0, 8, av, av);
    BpgSpec s;
    s.pixelFormat = 3;
    s.alpha = true;
    s.premultiplied = premultiplied;
    const Bytes file = WriteBpg(s, pl, EncodeHevc(pl, 1, false), EncodeHevc(alpha, 1, false));
    BpgDecoder d;
    ImageData img;
    LogCapture log;
    ASSERT_TRUE(d.DecodeMemory(file.data(), file.size(), 0, 0, ScaleMode::Within, img, nullptr));
    const uint8_t* p = img.pixels.get() + 32 * img.stride + 32 * 4;
    EXPECT_NEAR(p[3], 128, 2);
    // Straight red 0.9 at alpha 128 premultiplied once: about 115 (twice: about 58).
    EXPECT_NEAR(p[2], 0.9 * 128, 5) << "premultiplied file " << premultiplied;
    EXPECT_NEAR(p[0], 0.1 * 128, 5);
    const std::string line = "bpg alpha premulFlag=" + std::to_string(premultiplied ? 1 : 0) +
                             " -> premultiply 64x64 in=" + std::to_string(file.size()) + "B";
    const std::string& text = log.Text();
    EXPECT_NE(text.find(line), std::string::npos) << text;
    EXPECT_EQ(text.find(line), text.rfind(line));
  }
}

TEST(BpgDecoder, OpaqueLogsNothingAndAnimationGivesFirstFrame) {
  if (!HaveX265()) GTEST_SKIP() << "x265 is not installed";
  const uint32_t a[3] = {200, 128, 128}, b[3] = {60, 128, 128};
  const Planes pl = Halves(64, 64, 1, 8, a, b);
  BpgSpec s;
  s.animation = true;
  const Bytes file = WriteBpg(s, pl, EncodeHevc(pl, 3, false), {});
  BpgDecoder d;
  ImageData img;
  LogCapture log;
  ASSERT_TRUE(d.DecodeMemory(file.data(), file.size(), 0, 0, ScaleMode::Within, img, nullptr));
  EXPECT_FALSE(img.animated);
  EXPECT_EQ(img.width, 64u);
  EXPECT_NEAR(img.pixels[16 * 4], 200, 4);
  EXPECT_EQ(log.Text().find("bpg alpha"), std::string::npos);
}

TEST(BpgDecoder, BadInputFailsAndLeavesRecord) {
  if (!HaveX265()) GTEST_SKIP() << "x265 is not installed";
  uint32_t a[3] = {100, 90, 200}, b[3] = {150, 50, 40};
  Planes pl = Halves(128, 128, 1, 8, a, b);
  for (size_t i = 0; i < pl.p[0].size(); ++i) pl.p[0][i] = static_cast<uint16_t>((i * 7919) % 200 + 20);
  const Bytes good = WriteBpg(BpgSpec{}, pl, EncodeHevc(pl, 1, true), {});
  BpgDecoder d;
  ImageData img;
  ASSERT_TRUE(d.DecodeMemory(good.data(), good.size(), 0, 0, ScaleMode::Within, img, nullptr));
  // A damaged row of coded data: the checksum of the picture no longer matches.
  Bytes bad = good;
  for (size_t i = bad.size() - 400; i < bad.size() - 380; ++i) bad[i] ^= 0x5A;
  ImageData out;
  EXPECT_FALSE(d.DecodeMemory(bad.data(), bad.size(), 0, 0, ScaleMode::Within, out, nullptr));
  EXPECT_FALSE(out.IsValid());
  // Sizes over 65536 a side.
  Bytes wide = {'B', 'P', 'G', 0xFB, 0x20, 0x00};
  PutUe7(wide, 65537);
  PutUe7(wide, 1);
  wide.insert(wide.end(), good.begin() + 6 + 3, good.end());
  EXPECT_FALSE(d.DecodeMemory(wide.data(), wide.size(), 0, 0, ScaleMode::Within, out, nullptr));
  // An input over 2 GiB is refused before it is read.
  EXPECT_FALSE(d.DecodeMemory(good.data(), 2147483648ull, 0, 0, ScaleMode::Within, out, nullptr));
  EXPECT_FALSE(d.DecodeMemory(good.data(), 0, 0, 0, ScaleMode::Within, out, nullptr));
  // Cut short.
  for (size_t n : {size_t(5), size_t(12), good.size() / 2}) {
    EXPECT_FALSE(d.DecodeMemory(good.data(), n, 0, 0, ScaleMode::Within, out, nullptr)) << n;
  }
  EXPECT_FALSE(out.IsValid());
}

}  // namespace
}  // namespace vrellcore
