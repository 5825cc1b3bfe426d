// The scroll bars' style: the thumb is drawn darker than the groove in a light palette and
// lighter in a dark one, wherever the bar stands, so the thumb is where the view is; the arrows
// stand out from their buttons in both.
#include <gtest/gtest.h>

#include <QImage>
#include <QPalette>
#include <QScrollBar>

#include <algorithm>

#include "platform/window/scroll_bar_style.h"
#include "tests/support/qt_app.h"

namespace {

// The lightness of the bar's middle column at a height of `y` (0 top .. 1 bottom).
int LightnessAt(const QImage& image, double y) {
  return QColor(image.pixel(image.width() / 2, static_cast<int>(y * (image.height() - 1)))).lightness();
}

QImage Render(QScrollBar& bar) {
  QImage image(bar.size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  bar.render(&image);
  return image;
}

TEST(ScrollBarStyle, TheThumbStandsOutFromTheGrooveWhereverTheViewIsAndTheArrowsFromTheirButtons) {
  testenv::EnsureQtApp();
  plat::detail::ScrollBarStyle style(QStringLiteral("Fusion"));
  struct Case {
    QColor button;
    bool darkThumb;
  };
  for (const Case& c : {Case{QColor(0xEF, 0xEF, 0xEF), true}, Case{QColor(0x35, 0x35, 0x35), false}}) {
    QScrollBar bar(Qt::Vertical);
    bar.setStyle(&style);
    QPalette palette = bar.palette();
    palette.setColor(QPalette::Button, c.button);
    bar.setPalette(palette);
    bar.resize(17, 300);
    bar.setRange(0, 10);
    bar.setPageStep(30);
    for (int value : {0, 10}) {
      bar.setValue(value);
      const QImage image = Render(bar);
      // The thumb fills three quarters of the track: at its top at 0, at its bottom at 10.
      const int thumb = LightnessAt(image, value == 0 ? 0.3 : 0.7);
      const int groove = LightnessAt(image, value == 0 ? 0.9 : 0.1);
      if (c.darkThumb) EXPECT_LT(thumb + 10, groove) << value;
      else EXPECT_GT(thumb, groove + 10) << value;
      // The upper arrow stands out from its button: its darkest (lightest) pixel against the
      // button's face at the button's edge.
      int darkest = 255, lightest = 0;
      for (int y = 2; y < bar.width() - 2; ++y)
        for (int x = 2; x < bar.width() - 2; ++x) {
          const int l = QColor(image.pixel(x, y)).lightness();
          darkest = std::min(darkest, l);
          lightest = std::max(lightest, l);
        }
      const int face = QColor(image.pixel(bar.width() - 2, 1)).lightness();
      if (c.darkThumb) EXPECT_LT(darkest + 60, face) << value;
      else EXPECT_GT(lightest, face + 60) << value;
    }
  }
}

}  // namespace
