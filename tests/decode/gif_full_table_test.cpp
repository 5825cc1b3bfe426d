// GIFs whose LZW table fills up and is never cleared ("deferred clear"): the encoder keeps
// sending 12-bit codes from the full table, and the decoder must keep decoding with it
// unchanged. Written here by an encoder of our own, decoded on the still road and on both
// animation roads (resident frames and the producer of a stream).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/decode/anim_decode.h"
#include "core/decode/anim_wic.h"
#include "core/decode/color_target.h"
#include "core/decode/decode_context.h"
#include "core/decode/dispatch.h"
#include "core/decode/wic_anim_reader.h"
#include "tests/decode/anim_files.h"

using namespace vrellcore;

namespace {

using Bytes = std::vector<uint8_t>;

class BitWriter {
 public:
  void Put(uint32_t code, int width) {
    acc_ |= static_cast<uint64_t>(code) << bits_;
    bits_ += width;
    while (bits_ >= 8) {
      out.push_back(static_cast<uint8_t>(acc_));
      acc_ >>= 8;
      bits_ -= 8;
    }
  }
  void Flush() {
    if (bits_ > 0) out.push_back(static_cast<uint8_t>(acc_));
    acc_ = 0;
    bits_ = 0;
  }
  Bytes out;

 private:
  uint64_t acc_ = 0;
  int bits_ = 0;
};

struct LzwStream {
  Bytes data;
  uint32_t codesWithFullTable = 0;    // codes sent after the 4096th entry was made
  uint32_t longestFromFullTable = 0;  // pixels of the longest of those codes
};

// One clear code at the start, then never again: once the table holds 4096 entries no
// entry is added and every code is 12 bits wide.
LzwStream EncodeWithoutClearing(const std::vector<uint8_t>& indices, int minCodeSize) {
  const uint32_t clear = 1u << minCodeSize, end = clear + 1;
  uint32_t next = clear + 2;
  int width = minCodeSize + 1;
  std::map<std::pair<uint32_t, uint8_t>, uint32_t> table;
  LzwStream s;
  BitWriter w;
  w.Put(clear, width);
  uint32_t length = 1;  // pixels of the current string
  auto emit = [&](uint32_t code) {
    w.Put(code, width);
    if (next < 4096) return;
    ++s.codesWithFullTable;
    s.longestFromFullTable = std::max(s.longestFromFullTable, length);
  };
  uint32_t current = indices[0];
  for (size_t i = 1; i < indices.size(); ++i) {
    const auto key = std::make_pair(current, indices[i]);
    const auto found = table.find(key);
    if (found != table.end()) {
      current = found->second;
      ++length;
      continue;
    }
    emit(current);
    if (next < 4096) {
      table.emplace(key, next++);
      if (next > (1u << width) && width < 12) ++width;
    }
    current = indices[i];
    length = 1;
  }
  emit(current);
  w.Put(end, width);
  w.Flush();
  s.data = std::move(w.out);
  return s;
}

void PutLe16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// Palette entry i: red i, green 255 - i, blue 3i.
uint32_t PaletteWord(uint32_t i) { return 0xFF000000u | (i << 16) | ((255 - i) << 8) | ((i * 3) & 255); }

struct FullTableGif {
  Bytes bytes;
  LzwStream lzw;
};

// A w x h GIF of `frames` identical frames over the whole screen; rows are stored in
// interlaced order when asked.
FullTableGif MakeGif(uint32_t w, uint32_t h, const std::vector<uint8_t>& indices, int minCodeSize, bool interlaced,
                     int frames) {
  std::vector<uint8_t> stored;
  if (interlaced) {
    static const uint32_t start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (uint32_t y = start[pass]; y < h; y += step[pass])
        stored.insert(stored.end(), indices.begin() + y * w, indices.begin() + (y + 1) * w);
  } else {
    stored = indices;
  }
  FullTableGif g;
  g.lzw = EncodeWithoutClearing(stored, minCodeSize);
  Bytes& b = g.bytes;
  const char head[] = "GIF89a";
  b.insert(b.end(), head, head + 6);
  PutLe16(b, w);
  PutLe16(b, h);
  b.insert(b.end(), {0xF7, 0, 0});  // a global table of 256 colours
  for (uint32_t i = 0; i < 256; ++i) b.insert(b.end(), {uint8_t(i), uint8_t(255 - i), uint8_t((i * 3) & 255)});
  if (frames > 1) {
    const char app[] = "NETSCAPE2.0";
    b.insert(b.end(), {0x21, 0xFF, 11});
    b.insert(b.end(), app, app + 11);
    b.insert(b.end(), {3, 1, 0, 0, 0});
  }
  for (int f = 0; f < frames; ++f) {
    if (frames > 1) b.insert(b.end(), {0x21, 0xF9, 4, 0, 10, 0, 0, 0});
    b.push_back(0x2C);
    PutLe16(b, 0);
    PutLe16(b, 0);
    PutLe16(b, w);
    PutLe16(b, h);
    b.push_back(interlaced ? 0x40 : 0);
    b.push_back(static_cast<uint8_t>(minCodeSize));
    for (size_t at = 0; at < g.lzw.data.size(); at += 255) {
      const size_t n = std::min<size_t>(255, g.lzw.data.size() - at);
      b.push_back(static_cast<uint8_t>(n));
      b.insert(b.end(), g.lzw.data.begin() + at, g.lzw.data.begin() + at + n);
    }
    b.push_back(0);
  }
  b.push_back(0x3B);
  return g;
}

struct Picture {
  const char* name;
  uint32_t w, h;
  int minCodeSize;
  std::vector<uint8_t> indices;
};

// Noise over 256 colours fills the table fast and leaves most codes to the full table;
// noise over two colours repeats strings, so codes are often sent in the very step that
// makes them (the KwKwK case); runs of one colour make long strings, noise then fills the
// table, and the runs after it are sent as those long strings from the full table.
std::vector<Picture> Pictures() {
  std::mt19937 rng(7);
  std::vector<Picture> p;
  p.push_back({"noise256", 160, 120, 8, {}});
  for (uint32_t i = 0; i < 160 * 120; ++i) p.back().indices.push_back(static_cast<uint8_t>(rng() & 255));
  p.push_back({"noise2", 256, 200, 2, {}});
  for (uint32_t i = 0; i < 256 * 200; ++i) p.back().indices.push_back(static_cast<uint8_t>(rng() & 1));
  p.push_back({"runs4", 300, 400, 2, {}});
  std::vector<uint8_t>& runs = p.back().indices;
  auto addRuns = [&](size_t until) {
    while (runs.size() < until) runs.insert(runs.end(), 1 + rng() % 300, static_cast<uint8_t>(rng() & 3));
    runs.resize(until);
  };
  addRuns(40000);
  while (runs.size() < 60000) runs.push_back(static_cast<uint8_t>(rng() & 3));
  addRuns(300 * 400);
  return p;
}

// The first position where the BGRA words differ from the picture's colours, or -1.
long FirstWrongPixel(const uint8_t* pixels, uint32_t stride, const Picture& pic) {
  for (uint32_t y = 0; y < pic.h; ++y)
    for (uint32_t x = 0; x < pic.w; ++x)
      if (animfiles::PixelAt(pixels, stride, x, y) != PaletteWord(pic.indices[y * pic.w + x]))
        return static_cast<long>(y) * pic.w + x;
  return -1;
}

class GifFullTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMonitorProfile(L"");
    SetColorManagement(0);
  }
  void TearDown() override { SetColorManagement(1); }
};

}  // namespace

TEST_F(GifFullTableTest, TheFixturesKeepSendingCodesFromAFullTable) {
  for (const Picture& pic : Pictures()) {
    SCOPED_TRACE(pic.name);
    const FullTableGif g = MakeGif(pic.w, pic.h, pic.indices, pic.minCodeSize, false, 1);
    EXPECT_GT(g.lzw.codesWithFullTable, 1000u);
    if (pic.name == std::string("runs4")) EXPECT_GT(g.lzw.longestFromFullTable, 100u);
  }
}

TEST_F(GifFullTableTest, StillPictureDecodesWholeWithTheFullTable) {
  for (const Picture& pic : Pictures())
    for (bool interlaced : {false, true}) {
      SCOPED_TRACE(std::string(pic.name) + (interlaced ? " interlaced" : ""));
      const FullTableGif g = MakeGif(pic.w, pic.h, pic.indices, pic.minCodeSize, interlaced, 1);
      ImageData out;
      DecodeStats st;
      ASSERT_TRUE(
          LoadImageFromMemory(g.bytes.data(), g.bytes.size(), 0, 0, ScaleMode::Within, out, &st, nullptr, L"gif"));
      ASSERT_EQ(out.width, pic.w);
      ASSERT_EQ(out.height, pic.h);
      EXPECT_EQ(FirstWrongPixel(out.pixels.get(), out.stride, pic), -1);
    }
}

TEST_F(GifFullTableTest, AnimationFramesDecodeWholeResidentAndStreamed) {
  for (const Picture& pic : Pictures())
    for (bool interlaced : {false, true}) {
      SCOPED_TRACE(std::string(pic.name) + (interlaced ? " interlaced" : ""));
      const FullTableGif g = MakeGif(pic.w, pic.h, pic.indices, pic.minCodeSize, interlaced, 2);
      const char* mode = nullptr;
      AnimSet resident;
      ASSERT_TRUE(
          LoadWicAnimation(animfiles::Share(g.bytes), g.bytes.size(), true, 1ull << 30, resident, nullptr, &mode));
      EXPECT_STREQ(mode, "resident");
      ASSERT_EQ(resident.frames.size(), 2u);
      for (const AnimFrame& f : resident.frames) {
        ASSERT_EQ(f.image.width, pic.w);
        EXPECT_EQ(FirstWrongPixel(f.image.pixels.get(), f.image.stride, pic), -1);
      }
      auto producer = MakeWicAnimProducer(OpenWicAnimReader(animfiles::Share(g.bytes), g.bytes.size(), true, nullptr));
      ASSERT_TRUE(producer && producer->AllocateCanvas());
      ASSERT_EQ(producer->delays.size(), 2u);
      std::vector<uint8_t> canvas(static_cast<size_t>(pic.w) * pic.h * 4);
      for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(producer->NextFrame(canvas.data()));
        EXPECT_EQ(FirstWrongPixel(canvas.data(), pic.w * 4, pic), -1) << "frame " << i;
      }
    }
}

namespace {

// A 6 x 4 screen whose global table's background entry 2 is (10, 20, 30), with one frame of
// fw x fh at the origin: its data is one block holding a clear code and the end code, or no
// block at all.
Bytes ScreenOnlyGif(uint32_t fw, uint32_t fh, bool anyBlock) {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a', 6, 0, 4, 0, 0xF1, 2, 0};  // a table of 4 colours
  for (uint8_t c : {0, 0, 0, 255, 255, 255, 10, 20, 30, 90, 90, 90}) b.push_back(c);
  b.push_back(0x2C);
  for (uint32_t v : {0u, 0u, fw, fh}) PutLe16(b, v);
  b.insert(b.end(), {0, 2});  // no local table; code size 2 (clear 4, end 5, 3-bit codes)
  if (anyBlock) b.insert(b.end(), {1, 0x2C});
  b.insert(b.end(), {0, 0x3B});
  return b;
}

}  // namespace

// A screen its first frame draws nothing on is still a picture: its size, in the background.
TEST_F(GifFullTableTest, ScreenWithoutAFrameToDrawIsTheBackground) {
  const struct {
    const char* name;
    uint32_t fw, fh;
    bool anyBlock;
  } cases[] = {{"frame of no width", 0, 3, true},
               {"frame of no height", 5, 0, true},
               {"frame whose data ends at once", 6, 4, true},
               {"frame without data blocks", 4, 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes gif = ScreenOnlyGif(c.fw, c.fh, c.anyBlock);
    ImageData out;
    DecodeStats st;
    ASSERT_TRUE(LoadImageFromMemory(gif.data(), gif.size(), 0, 0, ScaleMode::Within, out, &st, nullptr, L"gif"));
    ASSERT_EQ(out.width, 6u);
    ASSERT_EQ(out.height, 4u);
    for (uint32_t y = 0; y < 4; ++y)
      for (uint32_t x = 0; x < 6; ++x)
        ASSERT_EQ(animfiles::PixelAt(out.pixels.get(), out.stride, x, y), 0xFF0A141Eu) << x << "," << y;
  }
}

// A code the table cannot hold yet ends the frame's data there: the rows before it show, the
// rest stay transparent, and the picture still opens.
TEST_F(GifFullTableTest, CodeBeyondTheTableEndsTheFrameWhereItStands) {
  std::mt19937 rng(3);
  Picture pic{"noise", 64, 40, 8, {}};
  for (uint32_t i = 0; i < 64 * 40; ++i) pic.indices.push_back(static_cast<uint8_t>(rng() & 255));
  FullTableGif g = MakeGif(pic.w, pic.h, pic.indices, 8, false, 1);
  // Each noise pixel costs about one 9-bit code: a code of all ones (511, far beyond the
  // entries made by then) written over the 200th code's bits ends the data in row 3.
  const size_t dataAt = g.bytes.size() - 1 - 1 - g.lzw.data.size() - (g.lzw.data.size() + 254) / 255;
  const size_t bit = 200 * 9;
  for (size_t k = 0; k < 9; ++k) {
    const size_t at = bit + k, byte = at / 8;
    g.bytes[dataAt + 1 + byte + byte / 255] |= static_cast<uint8_t>(1u << (at % 8));
  }
  ImageData out;
  DecodeStats st;
  ASSERT_TRUE(LoadImageFromMemory(g.bytes.data(), g.bytes.size(), 0, 0, ScaleMode::Within, out, &st, nullptr, L"gif"));
  ASSERT_EQ(out.width, 64u);
  const long wrong = FirstWrongPixel(out.pixels.get(), out.stride, pic);
  ASSERT_GE(wrong, 64 * 2);
  ASSERT_LT(wrong, 64 * 4);
  EXPECT_EQ(animfiles::PixelAt(out.pixels.get(), out.stride, 10, 39), 0u);
}
