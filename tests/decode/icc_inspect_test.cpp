/*
 * Builds small ICC profiles in memory and checks the tag lookup, the red-curve table, the
 * parametric curves and the matrix to linear sRGB against them. Curv and Para make the bytes of
 * one tag, Profile puts tags behind a header and a tag table, and the tests then overwrite single
 * fields with Put32 to make them inconsistent. Numbers are written big-endian, as ICC requires.
 */
#include "core/decode/icc_inspect.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/decode/fixtures.h"

using namespace vrellcore;
using fixtures::Bytes;

namespace {

void Put32(Bytes& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v >> 24); b[at + 1] = uint8_t(v >> 16); b[at + 2] = uint8_t(v >> 8); b[at + 3] = uint8_t(v);
}

// A profile whose tag table holds the given tags (signature, data).
Bytes Profile(const std::vector<std::pair<uint32_t, Bytes>>& tags) {
  Bytes p(132 + 12 * tags.size(), 0);
  Put32(p, 128, uint32_t(tags.size()));
  for (size_t i = 0; i < tags.size(); ++i) {
    Put32(p, 132 + 12 * i, tags[i].first);
    // The offset is taken before the data is appended, so it names the place where the data will
    // start: 132 + 12 = 144 for a single tag.
    Put32(p, 136 + 12 * i, uint32_t(p.size()));
    Put32(p, 140 + 12 * i, uint32_t(tags[i].second.size()));
    p.insert(p.end(), tags[i].second.begin(), tags[i].second.end());
  }
  Put32(p, 0, uint32_t(p.size()));
  return p;
}

// The entry count decides the meaning: none is the identity, one is a gamma in 8.8 fixed point,
// more are samples of a curve.
Bytes Curv(std::vector<uint16_t> entries) {
  Bytes t = {'c', 'u', 'r', 'v', 0, 0, 0, 0, 0, 0, 0, 0};
  Put32(t, 8, uint32_t(entries.size()));
  for (uint16_t e : entries) { t.push_back(uint8_t(e >> 8)); t.push_back(uint8_t(e)); }
  return t;
}

Bytes Para(uint16_t type, std::vector<double> params) {
  Bytes t = {'p', 'a', 'r', 'a', 0, 0, 0, 0, uint8_t(type >> 8), uint8_t(type), 0, 0};
  for (double v : params) {
    // Parameters are signed 16.16 fixed point: 2.4 becomes 157286.
    const int32_t f = int32_t(std::lround(v * 65536.0));
    t.resize(t.size() + 4);
    Put32(t, t.size() - 4, uint32_t(f));
  }
  return t;
}

float Srgb(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
const uint32_t kRtrc = IccSig('r', 'T', 'R', 'C');

}  // namespace

TEST(IccToLinearSrgbMatrix, SrgbIsNearIdentityAndP3IsAWiderGamut) {
  const Bytes srgb = fixtures::SrgbProfile(), p3 = fixtures::DisplayP3Profile();
  Mat3 m;
  ASSERT_TRUE(IccToLinearSrgbMatrix(srgb.data(), srgb.size(), m));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(m.m[i][j], i == j ? 1.0f : 0.0f, 0.01f);
  ASSERT_TRUE(IccToLinearSrgbMatrix(p3.data(), p3.size(), m));
  EXPECT_NEAR(m.m[0][0], 1.2249f, 0.01f);  // P3 red lies outside sRGB
  EXPECT_LT(m.m[0][1], 0.0f);
}

TEST(IccToLinearSrgbMatrix, GreyProfilesHaveNoMatrix) {
  const Bytes gray = fixtures::GrayProfile();
  Mat3 m;
  EXPECT_FALSE(IccToLinearSrgbMatrix(gray.data(), gray.size(), m));
}

TEST(FindIccTag, RefusesHeadersAndTablesThatDoNotFit) {
  Bytes p = Profile({{kRtrc, Curv({})}});
  const uint8_t* d = nullptr;
  uint32_t n = 0;
  EXPECT_TRUE(FindIccTag(p.data(), p.size(), kRtrc, &d, &n));
  EXPECT_EQ(n, 12u);
  Bytes bigHeader = p;
  Put32(bigHeader, 0, uint32_t(p.size() + 1));
  EXPECT_FALSE(FindIccTag(bigHeader.data(), bigHeader.size(), kRtrc, &d, &n));
  Bytes many = p;
  // 1025 entries would need 12432 bytes, while this profile has 156.
  Put32(many, 128, 1025);
  EXPECT_FALSE(FindIccTag(many.data(), many.size(), kRtrc, &d, &n));
  Bytes wrap = p;
  // In 32 bits the sum would wrap to 0x10 and seem to lie inside the profile.
  Put32(wrap, 136, 0xFFFFFFF0u);  // offset + size overflows 32 bits
  Put32(wrap, 140, 0x20);
  EXPECT_FALSE(FindIccTag(wrap.data(), wrap.size(), kRtrc, &d, &n));
  // One byte short of the header and the tag count.
  EXPECT_FALSE(FindIccTag(p.data(), 131, kRtrc, &d, &n));
}

TEST(IccRedTrcTable, CurveForms) {
  float t[256];
  const auto table = [&](const Bytes& tag) {
    const Bytes p = Profile({{kRtrc, tag}});
    IccRedTrcTable(p.data(), p.size(), t);
  };
  table(Curv({}));
  EXPECT_FLOAT_EQ(t[51], 51 / 255.0f);
  table(Curv({0x0100}));
  EXPECT_FLOAT_EQ(t[128], 128 / 255.0f);
  table(Curv({0x0A00}));  // gamma 10: out of range, the sRGB default
  EXPECT_NEAR(t[128], Srgb(128 / 255.0f), 1e-6);
  table(Curv({0, 32768, 65535}));
  EXPECT_NEAR(t[255], 1.0f, 1e-6);
  // 64 / 255 is about 0.251, in the first of the two segments, which climbs from 0 to about 0.5.
  EXPECT_NEAR(t[64], (64 / 255.0f * 2) * 0.5f, 1e-3);
  table(Para(3, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045}));
  for (int i = 0; i < 256; i += 17) EXPECT_NEAR(t[i], Srgb(i / 255.0f), 2e-4) << i;
  // Leaves an identity table behind, so the truncated call below can pass only if it really writes
  // the sRGB default.
  table(Para(0, {1.0}));
  Bytes p = Profile({{kRtrc, Para(0, {1.0})}});
  IccRedTrcTable(p.data(), p.size() - 1, t);  // truncated: the header size no longer fits
  EXPECT_NEAR(t[128], Srgb(128 / 255.0f), 1e-6);
  table(Curv({0, 65535, 65535}));
  // At x = 1 the curve gives (1 x 1 + 0) + 6 = 7, which is cut to 4.
  table(Para(2, {1.0, 1.0, 0.0, 6.0}));  // values above 4 are clamped
  EXPECT_FLOAT_EQ(t[255], 4.0f);
}

TEST(EvalParametricCurve, TooFewParametersOrUnknownTypesReturnX) {
  const float p[7] = {2.0f, 0, 0, 0, 0, 0, 0};
  EXPECT_FLOAT_EQ(EvalParametricCurve(0, p, 1, 0.5f), 0.25f);
  EXPECT_FLOAT_EQ(EvalParametricCurve(0, p, 0, 0.5f), 0.5f);
  EXPECT_FLOAT_EQ(EvalParametricCurve(7, p, 7, 0.5f), 0.5f);
  // The segment boundary of type 1 is -b / a, which does not exist for a = 0.
  EXPECT_FLOAT_EQ(EvalParametricCurve(1, p, 3, 0.5f), 0.5f);  // a = 0
}
