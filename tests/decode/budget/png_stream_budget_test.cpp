// The PNG decoded while it is read holds neither the whole file nor the full-size picture:
// its most heap bytes at once stay near the reduced picture's, where the whole-file decode
// of the same file needs the file and the full picture.
#include <gtest/gtest.h>

#include <string>

#include "core/decode/decode_context.h"
#include "core/decode/dispatch.h"
#include "core/decode/png_stream.h"
#include "core/decode/source.h"
#include "platform/text/text.h"
#include "tests/decode/budget/counting_alloc.h"
#include "tests/decode/fixtures.h"
#include "tests/decode/png_fixtures.h"
#include "tests/support/test_env.h"

using namespace vrellcore;

TEST(PngStreamBudget, ReducedDecodeHoldsNeitherTheFileNorTheFullPicture) {
  SetColorManagement(0);
  constexpr uint32_t w = 2400, h = 1600;
  pngfix::PngSpec s;
  s.width = w, s.height = h, s.colorType = 2;
  s.samples.resize(static_cast<size_t>(w) * h * 3);
  uint32_t seed = 12345;
  for (uint8_t& b : s.samples) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
  const pngfix::Bytes png = pngfix::EncodePng(s);  // noise: the file is as large as its samples
  const std::wstring path = plat::Utf8ToWide(fixtures::WriteFile(testenv::MakeTempDir("png-budget"), "noise.png", png));
  const uint64_t fullBytes = static_cast<uint64_t>(w) * h * 4;

  ImageData streamed;
  budgettest::ResetPeak();
  ASSERT_EQ(DecodePngFileStreamed(path, L"png", 300, 200, streamed, nullptr, nullptr), StreamedPng::Decoded);
  const uint64_t streamedPeak = budgettest::PeakSinceReset();
  const uint64_t reducedBytes = static_cast<uint64_t>(streamed.width) * streamed.height * 4;
  EXPECT_EQ(streamed.width, 300u);
  EXPECT_EQ(streamed.height, 200u);
  // The reduced picture, the stream's buffer, a row and the inflater's window.
  EXPECT_LT(streamedPeak, reducedBytes + (2u << 20));
  EXPECT_LT(streamedPeak, fullBytes / 8);

  ImageData whole;
  budgettest::ResetPeak();
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes, nullptr, nullptr));
  ASSERT_TRUE(LoadImageFromMemory(bytes.data(), bytes.size(), 300, 200, ScaleMode::Cover, whole, nullptr, nullptr, L"png"));
  EXPECT_GE(budgettest::PeakSinceReset(), fullBytes + png.size());
  SetColorManagement(1);
}
