// A toolbar shows its own tips: TB_GETTOOLTIPS names the toolbar itself, and the theme given
// to that window is the look of the tips the toolkit then shows for it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QToolTip>
#include <QWidget>

#include "platform/window/dialog_owner.h"
#include "platform/window/toolbar.h"
#include "platform/window/tree_view.h"
#include "platform/window/window.h"
#include "tests/platform/window_test_support.h"
#include "tests/support/qt_app.h"

namespace {

// The middle pixel of the tip the toolkit shows for `widget`, once it is on screen.
QRgb TipMiddle(QWidget* widget) {
  QToolTip::showText(widget->mapToGlobal(QPoint(5, 5)), QStringLiteral("A tip long enough to sample"), widget);
  QWidget* tip = nullptr;
  for (int i = 0; i < 200 && !tip; ++i) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->inherits("QTipLabel") && w->isVisible()) tip = w;
  }
  if (!tip) return 0;
  const QImage shot = tip->grab().toImage();
  QToolTip::hideText();
  return shot.pixel(shot.width() / 2, 2);
}

TEST(ToolbarTips, TheToolbarNamesItselfAndItsThemeColoursItsTips) {
  testenv::EnsureQtApp();
  HWND owner = CreateWindowExW(0, wintest::RecordingClass(), L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400,
                               200, nullptr, nullptr, nullptr, nullptr);
  HWND plain = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 300, 40, owner, nullptr,
                               nullptr, nullptr);
  HWND bar = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE | TBSTYLE_TOOLTIPS, 0, 40, 300, 40,
                             owner, nullptr, nullptr, nullptr);
  ASSERT_TRUE(owner && plain && bar);
  EXPECT_EQ(SendMessageW(plain, TB_GETTOOLTIPS, 0, 0), 0);
  HWND tips = reinterpret_cast<HWND>(SendMessageW(bar, TB_GETTOOLTIPS, 0, 0));
  ASSERT_EQ(tips, bar);
  QWidget* widget = plat::detail::WidgetOf(bar);
  ASSERT_NE(widget, nullptr);
  wintest::Pump();  // the windows are shown before a tip is asked for
  const QRgb light = TipMiddle(widget);
  ASSERT_NE(light, 0u);
  SetWindowTheme(tips, L"DarkMode_Explorer", nullptr);
  const QRgb dark = TipMiddle(widget);
  EXPECT_EQ(dark, qRgb(0x2b, 0x2b, 0x2b)) << std::hex << dark;
  SetWindowTheme(tips, nullptr, nullptr);
  EXPECT_EQ(TipMiddle(widget), light);
  EXPECT_NE(light, dark);
  DestroyWindow(owner);
}

}  // namespace
