#pragma once
// Animated files written in the tests: GIF through giflib's encoder, APNG assembled here
// from frames that libspng encodes, animated WebP through libwebp's animation encoder.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/decode/anim_decode.h"

namespace animfiles {

// Premultiplied BGRA words of the GIF palette's colours: index 0 black, 1 red, 2 green, 3 blue.
constexpr uint32_t kBlack = 0xFF000000u, kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kClear = 0;

struct GifFrame {
  int x = 0, y = 0, w = 1, h = 1;
  uint8_t index = 1;  // every pixel's palette index
  int delayCs = 5;
  int disposal = 0;
  int transparent = -1;
  bool control = true;  // a graphic control extension before the frame
};
std::vector<uint8_t> MakeGif(int screenW, int screenH, const std::vector<GifFrame>& frames);

struct ApngFrame {
  uint32_t w = 1, h = 1, x = 0, y = 0;
  uint32_t color = kRed;  // premultiplied BGRA word; only 0 or fully opaque colours
  uint16_t delayNum = 5, delayDen = 100;
  uint8_t dispose = 0, blend = 0;
};
std::vector<uint8_t> MakeApng(uint32_t w, uint32_t h, const std::vector<ApngFrame>& frames);

struct WebpFrame {
  uint32_t color;  // premultiplied BGRA word, opaque
  int durationMs;
};
std::vector<uint8_t> MakeAnimatedWebp(int w, int h, const std::vector<WebpFrame>& frames);

vrellcore::AnimBytes Share(const std::vector<uint8_t>& b);
// The word at (x, y) of BGRA rows `stride` bytes apart.
uint32_t PixelAt(const uint8_t* pixels, uint32_t stride, uint32_t x, uint32_t y);

}  // namespace animfiles
