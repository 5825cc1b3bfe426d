// A text typed in the editor window's canvas and saved with Ctrl+S while the box is open: the
// copy beside the source holds the text.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "editor/app/editor_args.h"
#include "editor/app/editor_log.h"
#include "editor/app/host_app.h"
#include "editor/app/image_writer.h"
#include "editor/ui/editor_window.h"
#include "platform/text/text.h"
#include "tests/editor/editor_files.h"
#include "tests/support/key_events.h"
#include "tests/support/png_read.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"

namespace {

void Pump() {
  MSG msg;
  for (int round = 0; round < 3; ++round) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

TEST(TextWindow, CtrlSWhileTypingSavesWithTheText) {
  testenv::EnsureQtApp();
  editortest::ClearLogFolder();
  setenv("PELLAVO_EDITOR_LOG", "1", 1);
  setenv("PELLAVO_TEST_HOOKS", "1", 1);
  setenv("PELLAVO_TEST_MSGBOX_ANSWER", "ok", 1);
  editorlog::Start();
  const std::string dir = testenv::MakeTempDir("edittext");
  SBgraImage white;
  white.width = 800;
  white.height = 600;
  white.stride = 3200;
  white.pixels.assign(static_cast<std::size_t>(3200) * 600, 0xFF);
  const std::string path = dir + "/a.png";
  ASSERT_TRUE(ImageWriter::SaveImage(white, ImageWriter::FormatFromExtension(plat::Utf8ToWide(path)), 90,
                                     plat::Utf8ToWide(path), false));
  auto host = std::make_unique<CEditorHostApp>();
  EditorArgs args;
  args.lang = L"ko";
  ASSERT_TRUE(host->Create(nullptr, args));
  ASSERT_TRUE(host->OpenFileWindow(plat::Utf8ToWide(path)));
  Pump();
  CEditorWindow* w = host->WindowAt(host->WindowCount() - 1);
  ASSERT_NE(w, nullptr);
  if (w->prefs) w->prefs->overwrite = false;
  CEditorCanvas& canvas = w->canvas;
  canvas.SetZoomPercent(100);
  canvas.SetTool(kToolText);
  canvas.scrollX = canvas.scrollY = 0;
  canvas.ClampScroll();
  canvas.UpdateScrollBars();
  const RECT r = canvas.ImageRectInClient();
  const POINT at{r.left + 20, r.top + 20};
  ASSERT_GE(at.x, 0);
  ASSERT_GE(at.y, 0);
  SendMessageW(canvas.hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
  SendMessageW(canvas.hwnd, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
  ASSERT_NE(canvas.textEdit, nullptr);
  for (int i = 0; i < 4; ++i) testenv::SendToolkitKey(canvas.textEdit, 'W', testenv::kShift, 'W');
  testenv::SendToolkitKey(canvas.textEdit, 'S', testenv::kControl, 0);
  Pump();
  EXPECT_EQ(canvas.textEdit, nullptr);
  ASSERT_EQ(w->document.annotations.size(), 1u);
  EXPECT_EQ(w->document.annotations[0].text, L"WWWW");
  const testenv::PngImage saved = testenv::ReadPng(dir + "/a-edit.png");
  ASSERT_FALSE(saved.IsNull());
  // The text's red is in the copy, near its anchor at (20, 20).
  int red = 0;
  for (int y = 20; y < 44; ++y)
    for (int x = 20; x < 90; ++x) {
      const std::uint32_t p = saved.Pixel(x, y);
      if (testenv::Red(p) > 180 && testenv::Green(p) < 120 && testenv::Blue(p) < 120) ++red;
    }
  EXPECT_GT(red, 20);
  host.reset();
  editorlog::Close();
  unsetenv("PELLAVO_TEST_MSGBOX_ANSWER");
}

}  // namespace
