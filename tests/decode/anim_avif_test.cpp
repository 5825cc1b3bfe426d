// AVIF sequences: resident frames with their delays and crop, the producer's seek and
// rewind, the stream over the budget, and straight-alpha colour conversion.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/decode/anim_decode.h"
#include "core/decode/avif_anim.h"
#include "core/decode/avif_decoder.h"
#include "core/decode/color_target.h"
#include "core/decode/decode_context.h"
#include "tests/decode/anim_files.h"
#include "tests/decode/codec_tools.h"
#include "tests/decode/encoder_fixture.h"
#include "tests/decode/png_fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/tool_run.h"

using namespace vrellcore;
using codectools::Bytes;

namespace {

// Encodes short sequences of solid colours with avifenc and checks the frames, delays and colours
// that come back. Sequence writes one PNG per colour, lets the encoder join them and returns the
// file's bytes, or nothing if the encoder fails. Those bytes go to LoadAvifAnimation, which keeps
// all frames or offers a stream depending on the budget, and to the producer, which fills a canvas
// one frame at a time. Colours are tested against thresholds or tolerances, because encoding may
// round them.
class AvifAnimTest : public codectools::EncoderTest {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
    // without the encoder.
    ASSERT_TRUE(testtool::RequireTool("avifenc"));
    EncoderTest::SetUp();
  }
  // A sequence of solid frames (R, G, B, A each) at 10 frames a second unless durations
  // (in 1/10 s) are given.
  Bytes Sequence(const std::vector<std::array<uint8_t, 4>>& colours, const std::string& options,
                 uint32_t w = 16, uint32_t h = 8) {
    // Full chroma resolution and a quantizer fixed at 0 keep the solid colours close to their
    // input; speed 10 is the encoder's fastest.
    std::string cmd = "avifenc -s 10 -y 444 --min 0 --max 0 --fps 10 " + options;
    for (size_t i = 0; i < colours.size(); ++i) {
      Bytes rgba;
      for (uint32_t k = 0; k < w * h; ++k) rgba.insert(rgba.end(), colours[i].begin(), colours[i].end());
      cmd += " " + codectools::Write(dir_, "f" + std::to_string(i) + ".png", pngfix::Rgba8(w, h, rgba));
    }
    cmd += " " + dir_ + "/seq.avif";
    if (!codectools::Run(cmd)) return {};
    return codectools::ReadBytes(dir_ + "/seq.avif");
  }
};

const std::array<uint8_t, 4> kR{250, 10, 10, 255}, kG{10, 250, 10, 255}, kB{10, 10, 250, 255};

}  // namespace

TEST_F(AvifAnimTest, ResidentFramesAndTheStillDecoder) {
  const Bytes avif = Sequence({kR, kG, kB}, "");
  ASSERT_FALSE(avif.empty());
  AnimSet out;
  const char* mode = nullptr;
  // Three frames of 16 * 8 * 4 = 512 bytes take 1536, far below the budget of 1 << 20, so they
  // stay resident.
  ASSERT_TRUE(LoadAvifAnimation(animfiles::Share(avif), avif.size(), 1 << 20, out, nullptr, &mode));
  EXPECT_STREQ(mode, "resident");
  ASSERT_EQ(out.frames.size(), 3u);
  EXPECT_EQ(out.canvasWidth, 16u);
  EXPECT_EQ(out.frames[1].delayMs, 100u);
  EXPECT_GT(out.frames[1].image.pixels[1], 230);  // green (BGRA)
  EXPECT_GT(out.frames[2].image.pixels[0], 230);  // blue
  ImageData still;
  AvifDecoder d;
  // The still decoder reads the same bytes, returns the first image and marks it as animated.
  ASSERT_TRUE(d.DecodeMemory(avif.data(), avif.size(), 0, 0, ScaleMode::Within, still, nullptr));
  EXPECT_TRUE(still.animated);
  EXPECT_GT(still.pixels[2], 230);  // the first image: red
  // The crop at the origin applies to every frame.
  const Bytes cropped = Sequence({kR, kG}, "--crop 0,0,8,4");
  AnimSet c;
  ASSERT_TRUE(LoadAvifAnimation(animfiles::Share(cropped), cropped.size(), 1 << 20, c, nullptr, &mode));
  EXPECT_EQ(c.canvasWidth, 8u);
  EXPECT_EQ(c.frames[1].image.width, 8u);
}

TEST_F(AvifAnimTest, ProducerSeeksRewindsAndStreams) {
  const Bytes avif = Sequence({kR, kG, kB}, "");
  auto p = MakeAvifAnimProducer(animfiles::Share(avif), avif.size());
  ASSERT_TRUE(p);
  EXPECT_EQ(p->delays, (std::vector<uint32_t>{100, 100, 100}));
  std::vector<uint8_t> canvas(16 * 8 * 4);
  // Valid positions are 0 to 2, so 3 is refused. After Seek(2) one NextFrame gives blue and the
  // next reports the end, from which Rewind must still lead back to red.
  EXPECT_FALSE(p->Seek(3));
  ASSERT_TRUE(p->Seek(2));
  ASSERT_TRUE(p->NextFrame(canvas.data()));
  EXPECT_GT(canvas[0], 230);  // blue
  EXPECT_FALSE(p->NextFrame(canvas.data()));
  ASSERT_TRUE(p->Rewind());
  ASSERT_TRUE(p->NextFrame(canvas.data()));
  EXPECT_GT(canvas[2], 230);  // red

  AnimSet out;
  const char* mode = nullptr;
  // The budget is 1535 bytes, one short of the three frames, which is enough to switch to the
  // stream.
  ASSERT_TRUE(LoadAvifAnimation(animfiles::Share(avif), avif.size(), 3 * 512 - 1, out, nullptr, &mode));
  EXPECT_STREQ(mode, "stream");
  ASSERT_TRUE(out.stream);
  // The playhead is set before asking, and the frame is then polled for until it is ready.
  out.stream->SetPlayhead(1);
  ImageData d;
  for (int spin = 0; spin < 10000 && !out.stream->TryGetFrame(1, d); ++spin)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(d.pixels);
  EXPECT_GT(d.pixels[1], 230);  // green
}

TEST_F(AvifAnimTest, TranslucentFramesAreConvertedStraightThenPremultiplied) {
  SetColorManagement(1);
  // The primaries code 12 stands for Display P3, so with colour management on the pixel values
  // really change. Without such a change the order of conversion and premultiplication would not
  // show.
  const Bytes opaque = Sequence({{255, 20, 20, 255}, {255, 20, 20, 255}}, "--cicp 12/13/1");
  const Bytes half = Sequence({{255, 20, 20, 128}, {255, 20, 20, 128}}, "--cicp 12/13/1");
  ASSERT_FALSE(opaque.empty());
  ASSERT_FALSE(half.empty());
  AnimSet o, h;
  ASSERT_TRUE(LoadAvifAnimation(animfiles::Share(opaque), opaque.size(), 1 << 20, o, nullptr, nullptr));
  ASSERT_TRUE(LoadAvifAnimation(animfiles::Share(half), half.size(), 1 << 20, h, nullptr, nullptr));
  auto p = MakeAvifAnimProducer(animfiles::Share(half), half.size());
  ASSERT_TRUE(p);
  std::vector<uint8_t> streamed(16 * 8 * 4);
  ASSERT_TRUE(p->NextFrame(streamed.data()));
  const uint8_t* op = o.frames[0].image.pixels.get();
  const uint8_t* hp = h.frames[0].image.pixels.get();
  // The opaque sequence supplies the converted colour, which is then scaled by the alpha with
  // rounding: 255 at alpha 128 gives (32640 + 127) / 255 = 128. Premultiplying before the
  // conversion would send darker values through the transfer curve and give other results. The
  // producer must agree with the resident frames.
  const int a = hp[3];
  ASSERT_NEAR(a, 128, 2);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(int(hp[k]), (int(op[k]) * a + 127) / 255, 2) << k;
    EXPECT_NEAR(int(streamed[k]), (int(op[k]) * a + 127) / 255, 2) << k;
  }
}

TEST_F(AvifAnimTest, StillsAndBrokenFilesAreRefused) {
  // A single image is no animation, so both the loader and the producer refuse it and leave it to
  // the still decoder.
  const Bytes one = Sequence({kR}, "");
  AnimSet out;
  EXPECT_FALSE(LoadAvifAnimation(animfiles::Share(one), one.size(), 1 << 20, out, nullptr, nullptr));
  EXPECT_FALSE(MakeAvifAnimProducer(animfiles::Share(one), one.size()));
  const Bytes avif = Sequence({kR, kG, kB}, "");
  const Bytes cut(avif.begin(), avif.begin() + avif.size() / 2);
  AnimSet c;
  // Half a file may fail to load or give fewer frames; what it must not do is report success with
  // all three.
  EXPECT_FALSE(LoadAvifAnimation(animfiles::Share(cut), cut.size(), 1 << 20, c, nullptr, nullptr) &&
               c.frames.size() == 3);
  EXPECT_FALSE(LoadAvifAnimation(animfiles::Share(Bytes(64, 7)), 64, 1 << 20, c, nullptr, nullptr));
}
