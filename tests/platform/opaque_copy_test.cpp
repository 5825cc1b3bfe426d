// An opaque picture drawn one to one on whole pixels at full opacity is copied row by row:
// the pixels are those the painter's own blit gives (smooth or not, under a clip, from part
// of the picture), and a picture with any alpha, a fractional place or an opacity below one
// is still drawn by the painter, with the same pixels as before.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gfx/device.h"
#include "platform/gfx/device_context.h"
#include "tests/support/qt_app.h"

using namespace plat::gfx;

namespace {

// Pixels that differ everywhere; alpha 255 when opaque, else some pixels part transparent.
QImage Picture(int w, int h, bool opaque) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int a = opaque || (x + y) % 5 ? 255 : 90;
      const int r = (x * 37 + y * 11) % 256, g = (x * 5 + y * 29) % 256, b = (x * y * 3) % 256;
      img.setPixel(x, y, qPremultiply(qRgba(r, g, b, a)));
    }
  return img;
}

// What is under the picture: part transparent stripes, so a blend and a copy differ.
QImage Under(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qPremultiply(qRgba(200, (y * 8) % 256, 40, x % 3 ? 255 : 128)));
  return img;
}

struct Case {
  const char* what;
  bool opaque;
  RectF dest;
  RectF source;  // all of it when empty
  Interpolation interpolation;
  float opacity;
  bool clip;
};

}  // namespace

TEST(OpaqueCopy, APictureDrawnOneToOneHasThePixelsOfThePaintersBlit) {
  testenv::EnsureQtApp();
  std::shared_ptr<Device> device;
  ASSERT_EQ(Device::Create(DriverType::Warp, device), S_OK);
  DeviceContext dc(device);
  const QImage under = Under(64, 48);
  const Case cases[] = {
      {"opaque, linear", true, {5, 7, 35, 27}, {}, Interpolation::Linear, 1, false},
      {"opaque, nearest", true, {0, 0, 30, 20}, {}, Interpolation::NearestNeighbor, 1, false},
      {"opaque, under a clip", true, {20, 10, 50, 30}, {}, Interpolation::Linear, 1, true},
      {"opaque, part of it", true, {3, 4, 23, 14}, {6, 3, 26, 13}, Interpolation::Linear, 1, false},
      {"opaque, partly off the target", true, {50, 40, 80, 60}, {}, Interpolation::Linear, 1, false},
      {"with alpha", false, {5, 7, 35, 27}, {}, Interpolation::Linear, 1, false},
      {"half a pixel off", true, {5.5f, 7, 35.5f, 27}, {}, Interpolation::Linear, 1, false},
      {"at 0.6 opacity", true, {5, 7, 35, 27}, {}, Interpolation::Linear, 0.6f, false},
  };
  for (const Case& c : cases) {
    const QImage pic = Picture(30, 20, c.opaque);
    BitmapPtr target, bitmap;
    BitmapOptions options;
    options.target = true;
    ASSERT_EQ(dc.CreateBitmap({64, 48}, under.constBits(), static_cast<uint32_t>(under.bytesPerLine()),
                              PixelFormat::Bgra8Premultiplied, options, nullptr, target),
              S_OK);
    ASSERT_EQ(dc.CreateBitmap({30, 20}, pic.constBits(), static_cast<uint32_t>(pic.bytesPerLine()),
                              PixelFormat::Bgra8Premultiplied, BitmapOptions{}, nullptr, bitmap),
              S_OK);
    EXPECT_EQ(bitmap->IsOpaque(), c.opaque) << c.what;
    const bool whole = c.source.Width() <= 0;
    const RectF clip{24, 12, 44, 22};
    dc.SetTarget(target);
    dc.BeginDraw();
    if (c.clip) dc.PushAxisAlignedClip(clip);
    dc.DrawBitmap(bitmap, c.dest, c.opacity, c.interpolation, whole ? nullptr : &c.source);
    if (c.clip) dc.PopAxisAlignedClip();
    ASSERT_EQ(dc.EndDraw(), S_OK) << c.what;

    QImage want = under.copy();
    {
      QPainter p(&want);
      if (c.clip) p.setClipRect(QRect(24, 12, 20, 10));
      p.setRenderHint(QPainter::SmoothPixmapTransform, c.interpolation != Interpolation::NearestNeighbor);
      p.setOpacity(c.opacity);
      const QRectF src = whole ? QRectF(pic.rect()) : QRectF(c.source.left, c.source.top, c.source.Width(), c.source.Height());
      p.drawImage(QRectF(c.dest.left, c.dest.top, c.dest.Width(), c.dest.Height()), pic, src);
    }
    const uint8_t* got = nullptr;
    uint32_t pitch = 0;
    ASSERT_TRUE(target->Map(got, pitch));
    int differing = 0;
    for (int y = 0; y < 48; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(got + static_cast<size_t>(y) * pitch);
      const auto* ref = reinterpret_cast<const uint32_t*>(want.constScanLine(y));
      for (int x = 0; x < 64; ++x) differing += row[x] != ref[x];
    }
    EXPECT_EQ(differing, 0) << c.what;
  }
}

// The opacity of a tall picture is found band by band on the pool: one pixel that is not
// opaque, wherever it lies (the first, one in a middle band, the last of an odd width), makes
// the whole picture not opaque, in 8-bit and in half-float pictures.
TEST(OpaqueCopy, ATallPictureIsOpaqueOnlyWhenEveryBandIs) {
  testenv::EnsureQtApp();
  std::shared_ptr<Device> device;
  ASSERT_EQ(Device::Create(DriverType::Warp, device), S_OK);
  DeviceContext dc(device);
  constexpr int kW = 301, kH = 700;
  struct Spot {
    int x, y;  // the pixel made part transparent; -1: none
  };
  const Spot spots[] = {{-1, -1}, {0, 0}, {150, 450}, {kW - 1, kH - 1}};
  for (const bool half : {false, true}) {
    for (const Spot& spot : spots) {
      QImage pic = Picture(kW, kH, true);
      if (spot.x >= 0) pic.setPixel(spot.x, spot.y, qPremultiply(qRgba(10, 20, 30, 254)));
      if (half) pic = pic.convertToFormat(QImage::Format_RGBA16FPx4_Premultiplied);
      BitmapPtr bitmap;
      ASSERT_EQ(dc.CreateBitmap({kW, kH}, pic.constBits(), static_cast<uint32_t>(pic.bytesPerLine()),
                                half ? PixelFormat::RgbaHalfPremultiplied : PixelFormat::Bgra8Premultiplied,
                                BitmapOptions{}, nullptr, bitmap),
                S_OK);
      EXPECT_EQ(bitmap->IsOpaque(), spot.x < 0) << "half " << half << " at " << spot.x << "," << spot.y;
    }
  }
}
