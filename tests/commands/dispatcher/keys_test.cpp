// Keys of the default binding table reach the dispatcher through the window: plain keys as
// posted key messages, modified keys as the toolkit's key events through the platform layer's
// translation (Ctrl on the key path, Alt on the sys-key path).
#include <gtest/gtest.h>

#include "platform/window/vkeys.h"
#include "tests/commands/dispatcher/dispatcher_fixture.h"
#include "tests/support/key_events.h"

namespace {

using testwin::Pump;

class Keys : public disptest::DispatcherTest {
 protected:
  void Post(UINT vk) {
    PostMessageW(hwnd, WM_KEYDOWN, vk, 1);
    Pump([] { return false; }, std::chrono::milliseconds(20));
  }
  void Press(int key, int modifiers, int text = 0) {
    testenv::SendToolkitKey(hwnd, key, modifiers, text);
    Pump([] { return false; }, std::chrono::milliseconds(20));
  }
};

TEST_F(Keys, PlainKeysRunTheirBoundCommands) {
  // "/" toggles the minimap for the session, Tab the metadata panel, "`" the title bar pin.
  ctx->settings.values.ShowNavigatorMap = true;
  Post(VK_OEM_2);
  EXPECT_EQ(ctx->dispatch.minimapSession, 0);
  EXPECT_TRUE(Toasted("Cmd.MinimapHidden", 1200));

  const bool panel = ctx->exifPanel.visible;
  Post(VK_TAB);
  EXPECT_EQ(ctx->exifPanel.visible, !panel);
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
  Press('K', testenv::kControl);
  EXPECT_EQ(ctx->settings.values.KeepZoom, !keep);
  EXPECT_TRUE(Toasted(!keep ? "Cmd.KeepZoomOn" : "Cmd.KeepZoomOff", 1500));

  ctx->settings.values.TransparencyBg = 2;
  Press('T', testenv::kAlt, 't');
  EXPECT_EQ(ctx->settings.values.TransparencyBg, 3);

  ctx->settings.values.AlwaysOnTop = 0;
  Press('T', testenv::kControl);
  EXPECT_EQ(ctx->settings.values.AlwaysOnTop, 1);
}

TEST_F(Keys, ViewNavigationAndFileKeysOverAFolder) {
  const std::string dir = testwin::MakeJpegFolder("disp-keys-view", 3);
  OpenAndSettle(dir, 1);
  // Z resets the view, PageDown steps through the binding table, Delete meets the strip's lock.
  ctx->viewport.SetZoom(3.0f);
  ctx->viewport.SetRotation(90);
  ctx->viewport.SetFlips(true, false);
  Post('Z');
  EXPECT_EQ(ctx->viewport.zoom, 1.0f);
  EXPECT_EQ(ctx->viewport.rotation, 0);
  EXPECT_FALSE(ctx->viewport.flipH);

  Post(VK_NEXT);
  ASSERT_TRUE(Shows(disptest::Img(dir, 2), 1));

  ctx->webtoonView.active = true;
  Post(VK_DELETE);
  EXPECT_TRUE(Toasted("Cmd.WebtoonListLocked", 2200));
  ctx->webtoonView.active = false;
}

TEST_F(Keys, SessionMarkKeyOverAFolder) {
  const std::string dir = testwin::MakeJpegFolder("disp-keys-mark", 5);
  OpenAndSettle(dir, 3);
  Press('B', testenv::kShift, 'B');
  EXPECT_EQ(ctx->dispatch.sessionMark, 2);
}

}  // namespace
