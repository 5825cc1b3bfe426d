// Keys of the default binding table reach the dispatcher through the window: plain keys as
// posted key messages, modified keys as Qt key events through the platform layer's
// translation (Ctrl on the key path, Alt on the sys-key path).
#include <gtest/gtest.h>

// The viewer's headers come before Qt's: they use names Qt defines as macros.
#include "platform/window/vkeys.h"
#include "tests/dispatcher/dispatcher_fixture.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include "platform/window/window_core.h"

namespace {

using testwin::Pump;

class Keys : public disptest::DispatcherTest {
 protected:
  void Post(UINT vk) {
    PostMessageW(hwnd, WM_KEYDOWN, vk, 1);
    Pump([] { return false; }, std::chrono::milliseconds(20));
  }
  void Press(Qt::Key key, Qt::KeyboardModifiers mods, const QString& text = QString()) {
    QWidget* widget = plat::detail::WidgetOf(hwnd);
    ASSERT_NE(widget, nullptr);
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QCoreApplication::sendEvent(widget, &release);
    Pump([] { return false; }, std::chrono::milliseconds(20));
  }
};

TEST_F(Keys, PlainKeysRunTheirBoundCommands) {
  // "/" toggles the minimap for the session, Tab the metadata panel, "`" the title bar pin.
  ctx->settings.values.ShowNavigatorMap = true;
  Post(VK_OEM_2);
  EXPECT_EQ(ctx->dispatch.minimapSession, 0);
  EXPECT_TRUE(Toasted("Cmd.MinimapHidden", 1200));

  const bool panel = ctx->exifPanel.shown;
  Post(VK_TAB);
  EXPECT_EQ(ctx->exifPanel.shown, !panel);
  EXPECT_EQ(ctx->settings.values.ShowExifPanel, !panel);
  EXPECT_EQ(ctx->engine->exifPanelShown, !panel);

  const bool pinned = ctx->settings.values.TitleBarPinned;
  Post(VK_OEM_3);
  EXPECT_EQ(ctx->settings.values.TitleBarPinned, !pinned);
  // Once more: a toggle that ran once per press (the key is not passed on to run again).
  Post(VK_OEM_3);
  EXPECT_EQ(ctx->settings.values.TitleBarPinned, pinned);
}

TEST_F(Keys, ModifiedKeysComeThroughTheKeyTranslation) {
  const bool keep = ctx->settings.values.KeepZoom;
  Press(Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(ctx->settings.values.KeepZoom, !keep);
  EXPECT_TRUE(Toasted(!keep ? "Cmd.KeepZoomOn" : "Cmd.KeepZoomOff", 1500));

  ctx->settings.values.TransparencyBg = 2;
  Press(Qt::Key_T, Qt::AltModifier, QStringLiteral("t"));
  EXPECT_EQ(ctx->settings.values.TransparencyBg, 3);

  ctx->settings.values.AlwaysOnTop = 0;
  Press(Qt::Key_T, Qt::ControlModifier);
  EXPECT_EQ(ctx->settings.values.AlwaysOnTop, 1);
}

TEST_F(Keys, SessionMarkKeyOverAFolder) {
  const std::string dir = testwin::MakeJpegFolder("disp-keys-mark", 5);
  OpenAndSettle(dir, 3);
  Press(Qt::Key_B, Qt::ShiftModifier, QStringLiteral("B"));
  EXPECT_EQ(ctx->dispatch.sessionMark, 2);
}

}  // namespace
