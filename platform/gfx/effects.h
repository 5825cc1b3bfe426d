#pragma once
// Image effects of the software device. Each is a CPU stage that the device context runs
// over the destination-sized result of drawing its input (see DeviceContext::DrawImage),
// so its cost follows the pixels on screen, not the size of the source picture.
#include <array>
#include <cstdint>
#include <vector>

namespace plat::gfx {

enum class EffectKind : uint8_t {
  ColorMatrix = 0,    // 5 x 4 matrix over (r, g, b, a, 1)
  GammaTransfer = 1,  // per channel amplitude * v^exponent + offset
  TableTransfer = 2,  // per channel lookup with linear interpolation over 0..1
  Sharpen = 3,        // unsharp mask over the 3 x 3 neighbourhood
  Border = 4,         // edge clamping of the sampled source
  Scale = 5,          // geometric scale of the input by (scaleX, scaleY) about the origin
  GaussianBlur = 6,   // Gaussian blur of the drawn input, its output kept to the input's bounds
};

enum class EffectAlphaMode : uint8_t { Premultiplied = 0, Straight = 1 };

struct Effect {
  explicit Effect(EffectKind k, uint64_t d) : kind(k), domain(d) {}
  EffectKind kind;
  uint64_t domain;

  // ColorMatrix: row i is the input channel (r, g, b, a, offset), column j the output channel.
  float matrix[5][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}};
  EffectAlphaMode alphaMode = EffectAlphaMode::Premultiplied;
  bool clampOutput = false;

  // GammaTransfer (red, green, blue); alpha is passed through.
  std::array<float, 3> amplitude{1, 1, 1};
  std::array<float, 3> exponent{1, 1, 1};
  std::array<float, 3> offset{0, 0, 0};

  // TableTransfer (red, green, blue); alpha is passed through.
  std::array<std::vector<float>, 3> table;

  // Sharpen.
  float sharpness = 0;  // 0..10
  float threshold = 0;  // 0..1

  // Scale: the factors and whether the input is sampled linearly (else nearest).
  float scaleX = 1, scaleY = 1;
  bool scaleLinear = true;

  // GaussianBlur: the standard deviation in output pixels. The output never leaves the
  // input's bounds (hard border); outside them the input reads as transparent, or as its
  // nearest edge pixel when a Border stage comes earlier in the chain.
  float standardDeviation = 0;
};

}  // namespace plat::gfx
