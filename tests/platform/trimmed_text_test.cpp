// A trimming line of text draws what the measure then ellipsis rule gives: the text whole when
// its width fits the box, else cut with an ellipsis; the same pixels whether the line is laid
// out whole first or measured first, at every margin around the box's width.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/device_context.h"
#include "platform/text/text.h"
#include "tests/support/qt_app.h"

using namespace plat::gfx;

namespace {

TextFormat Label(bool trim) {
  TextFormat f;
  f.family = L"DejaVu Sans";
  f.sizePx = 12;
  f.hAlign = 1;
  f.vAlign = 1;
  f.wrap = false;
  f.trimEllipsis = trim;
  return f;
}

QImage Draw(DeviceContext& dc, const std::wstring& text, const TextFormat& f, float width) {
  std::vector<uint8_t> clear(static_cast<size_t>(200) * 4 * 24, 0);
  BitmapPtr target;
  BitmapOptions options;
  options.target = true;
  EXPECT_EQ(dc.CreateBitmap({200, 24}, clear.data(), 800, PixelFormat::Bgra8Premultiplied, options, nullptr, target),
            S_OK);
  std::shared_ptr<SolidColorBrush> brush;
  EXPECT_EQ(dc.CreateSolidColorBrush(ColorF{0, 0, 0, 1}, brush), S_OK);
  dc.SetTarget(target);
  dc.BeginDraw();
  dc.DrawText(text, f, RectF{2, 0, 2 + width, 24}, *brush);
  EXPECT_EQ(dc.EndDraw(), S_OK);
  const uint8_t* bits = nullptr;
  uint32_t pitch = 0;
  EXPECT_TRUE(target->Map(bits, pitch));
  return QImage(bits, 200, 24, static_cast<qsizetype>(pitch), QImage::Format_ARGB32_Premultiplied).copy();
}

}  // namespace

TEST(TrimmedText, ALineIsShownWholeOrCutAsItsMeasureSaysAtEveryMargin) {
  testenv::EnsureQtApp();
  std::shared_ptr<Device> device;
  ASSERT_EQ(Device::Create(DriverType::Warp, device), S_OK);
  DeviceContext dc(device);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(12);
  const QFontMetricsF metrics(font);
  for (const std::wstring text : {std::wstring(L"p00001.jpg"), std::wstring(L"a long name of a picture.jpeg"),
                                  std::wstring(L"trailing blank "), std::wstring(L"사진 한 장.png")}) {
    const QString s = QString::fromStdString(plat::WideToUtf8(text));
    const float w = static_cast<float>(metrics.horizontalAdvance(s));
    for (const float margin : {30.0f, 1.5f, 1.0f, 0.5f, 0.0f, -0.5f, -1.0f, -12.0f}) {
      const float width = w + margin;
      SCOPED_TRACE(plat::WideToUtf8(text) + " margin " + std::to_string(margin));
      // What the rule shows, drawn by a format that trims nothing.
      const QString shown = metrics.horizontalAdvance(s) <= width ? s : metrics.elidedText(s, Qt::ElideRight, width);
      const QImage want = Draw(dc, plat::Utf8ToWide(shown.toStdString()), Label(false), width);
      const QImage got = Draw(dc, text, Label(true), width);
      EXPECT_EQ(got, want);
      EXPECT_EQ(shown == s, margin >= 0);
    }
  }
}
