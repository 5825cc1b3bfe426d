// A held key as X11 delivers it (release/press pairs marked as repeats) reaches a window as
// key-downs only, the repeats marked, and one key-up at the real release: a held Space keeps
// the canvas's pan armed throughout.
#include <gtest/gtest.h>

#include <vector>

#include "tests/editor_canvas/canvas_fixture.h"
#include "tests/support/key_events.h"
#include "tests/support/qt_app.h"

namespace {

std::vector<UINT>* g_keys = nullptr;
std::vector<LPARAM>* g_params = nullptr;

LRESULT RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if ((msg == WM_KEYDOWN || msg == WM_KEYUP) && g_keys) {
    g_keys->push_back(msg);
    g_params->push_back(lParam);
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void Deliver() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

TEST(HeldKey, RepeatsAreKeyDownsOnly) {
  testenv::EnsureQtApp();
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = L"HeldKeyRecorder";
  RegisterClassExW(&wc);
  HWND hwnd = CreateWindowExW(0, L"HeldKeyRecorder", L"", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr, nullptr,
                              nullptr);
  ASSERT_NE(hwnd, nullptr);
  std::vector<UINT> keys;
  std::vector<LPARAM> params;
  g_keys = &keys;
  g_params = &params;
  testenv::SendToolkitHeldKey(hwnd, 'A', 5, true);
  Deliver();
  g_keys = nullptr;
  g_params = nullptr;
  ASSERT_EQ(keys.size(), 7u);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(keys[i], static_cast<UINT>(WM_KEYDOWN)) << i;
  EXPECT_EQ(keys[6], static_cast<UINT>(WM_KEYUP));
  EXPECT_EQ(params[0] & 0x40000000, 0);  // the first press is no repeat
  for (std::size_t i = 1; i < 6; ++i) EXPECT_NE(params[i] & 0x40000000, 0) << i;
  DestroyWindow(hwnd);
}

TEST(HeldKey, HeldSpaceKeepsThePanArmed) {
  canvastest::CanvasHost h(400, 300, 2000, 2000);
  h.canvas.SetZoomPercent(100);
  h.canvas.SetTool(kToolPen);
  testenv::SendToolkitHeldKey(h.canvas.hwnd, ' ', 3, false);
  Deliver();
  EXPECT_TRUE(h.canvas.spaceHeld);
  h.Down(POINT{200, 150});
  testenv::SendToolkitHeldKey(h.canvas.hwnd, ' ', 0, false);  // one more repeat's press
  Deliver();
  h.Move(POINT{150, 150});
  h.Up(POINT{150, 150});
  EXPECT_TRUE(h.document.annotations.empty());
  EXPECT_TRUE(h.canvas.spaceHeld);
}

}  // namespace
