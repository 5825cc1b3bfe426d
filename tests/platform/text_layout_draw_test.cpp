// A text layout made on the GUI thread, which keeps the one line it shaped for its first draw,
// has the measures of a layout made off it (which shapes the text to measure it and again to
// draw it), and draws the same pixels, first and later: one-line and wrapping texts, blanks at
// the end, tabs, Hangul, two weights and two sizes, and widths with and without room. A warm-up
// of a format changes nothing its text draws.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/text_layout.h"
#include "platform/text/text.h"
#include "tests/support/qt_app.h"

using namespace plat::gfx;

namespace {

constexpr int kW = 640, kH = 160;

QImage DrawLayout(DeviceContext& dc, const TextLayout& layout) {
  std::vector<uint8_t> clear(static_cast<size_t>(kW) * 4 * kH, 0);
  BitmapPtr target;
  BitmapOptions options;
  options.target = true;
  EXPECT_EQ(dc.CreateBitmap({kW, kH}, clear.data(), kW * 4, PixelFormat::Bgra8Premultiplied, options, nullptr, target),
            S_OK);
  std::shared_ptr<SolidColorBrush> brush;
  EXPECT_EQ(dc.CreateSolidColorBrush(ColorF{1, 1, 1, 1}, brush), S_OK);
  dc.SetTarget(target);
  dc.BeginDraw();
  layout.Draw(dc, 3.0f, 2.25f, *brush);
  EXPECT_EQ(dc.EndDraw(), S_OK);
  const uint8_t* bits = nullptr;
  uint32_t pitch = 0;
  EXPECT_TRUE(target->Map(bits, pitch));
  return QImage(bits, kW, kH, static_cast<qsizetype>(pitch), QImage::Format_ARGB32_Premultiplied).copy();
}

void ExpectSameMeasures(const TextLayout& a, const TextLayout& b) {
  TextMetrics ma{}, mb{};
  ASSERT_EQ(a.GetMetrics(&ma), S_OK);
  ASSERT_EQ(b.GetMetrics(&mb), S_OK);
  EXPECT_EQ(ma.width, mb.width);
  EXPECT_EQ(ma.widthIncludingTrailingWhitespace, mb.widthIncludingTrailingWhitespace);
  EXPECT_EQ(ma.height, mb.height);
  ASSERT_EQ(ma.lineCount, mb.lineCount);
  std::vector<TextLineMetrics> la(ma.lineCount), lb(mb.lineCount);
  uint32_t n = 0;
  ASSERT_EQ(a.GetLineMetrics(la.data(), ma.lineCount, &n), S_OK);
  ASSERT_EQ(b.GetLineMetrics(lb.data(), mb.lineCount, &n), S_OK);
  for (uint32_t i = 0; i < ma.lineCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(la[i].length, lb[i].length);
    EXPECT_EQ(la[i].trailingWhitespaceLength, lb[i].trailingWhitespaceLength);
    EXPECT_EQ(la[i].newlineLength, lb[i].newlineLength);
    EXPECT_EQ(la[i].height, lb[i].height);
    EXPECT_EQ(la[i].baseline, lb[i].baseline);
    EXPECT_EQ(la[i].top, lb[i].top);
    EXPECT_EQ(la[i].width, lb[i].width);
  }
}

}  // namespace

TEST(TextLayoutDraw, ALayoutKeptForItsFirstDrawMeasuresAndDrawsAsOneMadeOffTheGuiThread) {
  testenv::EnsureQtApp();
  std::shared_ptr<Device> device;
  ASSERT_EQ(Device::Create(DriverType::Warp, device), S_OK);
  std::shared_ptr<TextFactory> factory;
  ASSERT_EQ(TextFactory::Create(factory), S_OK);
  const std::wstring texts[] = {L"Exposure time  1/125 sec",
                                L"ISO  200",
                                L"GPS  37.550000\u00B0 N",
                                L"trailing blanks  ",
                                L"a\ttab",
                                L"\uCE74\uBA54\uB77C \uBAA8\uB378  VX-100",
                                L"Copyright  (c) 2024 A. Photographer, every right kept by the one who took it",
                                L"two\nlines"};
  for (const bool wrap : {true, false}) {
    for (const int weight : {400, 600}) {
      for (const float size : {13.0f, 26.0f}) {
        for (const float width : {568.0f, 120.0f}) {
          TextFormat f;
          f.family = L"DejaVu Sans";
          f.sizePx = size;
          f.weight = weight;
          f.wrap = wrap;
          for (const std::wstring& text : texts) {
            SCOPED_TRACE(plat::WideToUtf8(text) + (wrap ? " wrap" : " nowrap") + " " + std::to_string(weight) + " " +
                         std::to_string(size) + " " + std::to_string(width));
            // Made off the GUI thread: measured, then shaped again by its draws.
            TextLayoutPtr off;
            std::thread([&] { ASSERT_EQ(CreateTextLayout(factory.get(), text, f, width, 1000, off), S_OK); }).join();
            TextLayoutPtr kept;
            ASSERT_EQ(CreateTextLayout(factory.get(), text, f, width, 1000, kept), S_OK);
            ASSERT_TRUE(off && kept);
            ExpectSameMeasures(*kept, *off);
            // Each on a context of its own, so that neither draws from the other's kept layouts.
            DeviceContext dcOff(device), dcKept(device);
            const QImage want = DrawLayout(dcOff, *off);
            EXPECT_EQ(DrawLayout(dcKept, *kept), want) << "first draw";
            EXPECT_EQ(DrawLayout(dcKept, *kept), want) << "later draw";
            DeviceContext dcAgain(device);
            EXPECT_EQ(DrawLayout(dcAgain, *kept), want) << "a draw on another context";
          }
        }
      }
    }
  }
}

TEST(TextLayoutDraw, AWarmUpOfAFormatLeavesItsTextDrawnAsBefore) {
  testenv::EnsureQtApp();
  std::shared_ptr<Device> device;
  ASSERT_EQ(Device::Create(DriverType::Warp, device), S_OK);
  std::shared_ptr<TextFactory> factory;
  ASSERT_EQ(TextFactory::Create(factory), S_OK);
  TextFormat f;
  f.family = L"DejaVu Sans";
  f.sizePx = 17;
  const std::wstring text = L"p00001.jpg  480 x 360  \u00B7  8 KB";
  TextLayoutPtr layout;
  ASSERT_EQ(CreateTextLayout(factory.get(), text, f, 600, 100, layout), S_OK);
  DeviceContext cold(device);
  const QImage want = DrawLayout(cold, *layout);
  // A format the warm-up cannot use, and an empty sample, are passed over.
  TextFormat none = f;
  none.sizePx = 0;
  WarmUpText(none, text);
  WarmUpText(f, L"");
  f.sizePx = 18;
  WarmUpText(f, text);
  f.sizePx = 17;
  WarmUpText(f, text);
  DeviceContext warm(device);
  EXPECT_EQ(DrawLayout(warm, *layout), want);
  TextLayoutPtr again;
  ASSERT_EQ(CreateTextLayout(factory.get(), text, f, 600, 100, again), S_OK);
  DeviceContext fresh(device);
  EXPECT_EQ(DrawLayout(fresh, *again), want) << "a layout made after the warm-up";
}
