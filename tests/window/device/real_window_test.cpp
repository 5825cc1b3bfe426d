/*
 * Opens a native window, renders one frame into it with no draw callback, and checks the swap
 * chain's size, the captured pixels and the reported display values.
 */
#include <gtest/gtest.h>

#include "platform/text/text.h"
#include "platform/window/window.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"
#include "tests/window/device/test_pictures.h"
#include "viewer/render/gfx_device.h"

using render::GfxDevice;

namespace {

// The device over a real window of the layer: its size, presentation and capture.
TEST(GfxDeviceRealWindow, PresentsIntoAWindowOfTheLayer) {
  testenv::EnsureQtApp();
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = L"PellavoGfxTest";
  ASSERT_NE(RegisterClassExW(&wc), 0);
  // 420 x 300 is the outer size, frame included, so the expected size is read back from the client
  // rectangle.
  HWND hwnd = CreateWindowExW(0, L"PellavoGfxTest", L"gfx", WS_OVERLAPPEDWINDOW, 10, 10, 420, 300, nullptr, nullptr,
                              nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  ShowWindow(hwnd, SW_SHOW);
  RECT rc{};
  ASSERT_TRUE(GetClientRect(hwnd, &rc));
  {
    // The inner scope destroys the device before its window is destroyed.
    GfxDevice gfx;
    ASSERT_TRUE(gfx.Init(hwnd));
    // An empty client side counts as 1, so the expected size is never zero.
    EXPECT_EQ(gfx.swapChain->Width(), static_cast<uint32_t>(std::max<LONG>(1, rc.right)));
    EXPECT_EQ(gfx.swapChain->Height(), static_cast<uint32_t>(std::max<LONG>(1, rc.bottom)));
    const std::string dir = testenv::MakeTempDir("realwin");
    gfx.capturePath = plat::Utf8ToWide(dir + "/frame.png");
    gfx.RenderFrame(nullptr, nullptr);
    const testpic::Frame f = testpic::Read(plat::Utf8ToWide(dir + "/frame.png"));
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.w, gfx.swapChain->Width());
    // Pixels are B, G, R, A, so index 1 is green; no callback drew over it.
    EXPECT_EQ(f.At(0, 0)[1], 32);
    EXPECT_EQ(plat::gfx::ShownChainOf(hwnd), gfx.swapChain);
    EXPECT_TRUE(gfx.RebindCompositionTarget());
    // Display capabilities of the session's screens: SDR at 80 nits.
    gfx.RefreshDisplayCaps(true);
    EXPECT_FALSE(gfx.displayHdr);
    EXPECT_EQ(gfx.sdrWhiteNits, 80);
  }
  DestroyWindow(hwnd);
  // A window class can be unregistered only once its windows are gone.
  UnregisterClassW(L"PellavoGfxTest", nullptr);
}

}  // namespace
