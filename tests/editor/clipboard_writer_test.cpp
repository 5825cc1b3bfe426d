// The editor's clipboard copy through the host's hidden window: the DIB flat on white as
// image/bmp, the PNG with its alpha as the only image/png, made by the worker or rendered when
// a reader asks, a stale worker result dropped, and the failure texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "editor/app/editor_args.h"
#include "editor/app/host_app.h"
#include "editor/base/editor_crash.h"
#include "editor/base/editor_log.h"
#include "editor/document/clipboard_writer.h"
#include "editor/document/image_writer.h"
#include "platform/text/text.h"
#include "tests/editor/editor_files.h"
#include "tests/editor/raster_image.h"
#include "tests/support/clipboard_probe.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"

namespace {

// Exercises the clipboard copy end to end: the fixture creates a host window with the log on, and
// each test copies a small picture through ClipboardWriter. Results are judged from the bytes or
// types the clipboard offers, from the writer's held-image flag and from its log lines. The log is
// also the meeting point with the worker, since PumpUntil dispatches messages until an expected
// line appears. PELLAVO_EDITOR_NO_PNG_WORKER must be set before CopyImage, because it decides
// whether a worker makes the PNG or the promise stays held for a reader.
class EditorClipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    // The checks search the log folder for text, so lines from an earlier test have to be gone
    // before the log starts.
    editortest::ClearLogFolder();
    setenv("PELLAVO_EDITOR_LOG", "1", 1);
    editorlog::Start();
    // A value left in the environment would switch off the worker that one of the tests waits for.
    unsetenv("PELLAVO_EDITOR_NO_PNG_WORKER");
    ASSERT_TRUE(host_.Create(nullptr, EditorArgs{}));
  }
  void TearDown() override {
    unsetenv("PELLAVO_EDITOR_NO_PNG_WORKER");
    // The host goes down while the log is still open, so lines written by a late render are kept.
    // A test may already have called Shutdown itself, so this can be the second call.
    host_.Shutdown();
    // Starting the log also installs the crash handlers, which would otherwise outlive the test.
    editorcrash::Uninstall();
    editorlog::Close();
    unsetenv("PELLAVO_EDITOR_LOG");
  }
  // Dispatches messages until the log holds a line starting with prefix (at most 20 s).
  static bool PumpUntil(const std::string& prefix) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      // Window messages and toolkit events are both served on each turn before the log is read
      // again.
      testenv::ProcessToolkitEvents();
      if (!editortest::MessageStartingWith(prefix).empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A timeout is reported as false, so callers wrap the call in ASSERT_TRUE.
    return false;
  }
  static std::shared_ptr<SBgraImage> Decode(const std::string& bytes, const std::string& name) {
    // The loader takes a path, so the clipboard bytes go through a file in a temporary folder;
    // callers assert the result before reading it.
    const std::string path = testenv::MakeTempDir("clip") + "/" + name;
    editortest::WriteFile(path, bytes);
    return ImageWriter::LoadFile(plat::Utf8ToWide(path));
  }

  CEditorHostApp host_;
};

// Left column fully transparent red, the rest opaque green.
std::shared_ptr<SBgraImage> Picture(int w, int h) {
  auto img = std::make_shared<SBgraImage>(editortest::Solid(w, h, 0xFF00FF00u, true));
  // The bytes are in B, G, R, A order, so this is red with alpha 0. The literal holds zero bytes,
  // hence the explicit length of 4.
  for (int y = 0; y < h; ++y) std::memcpy(&img->pixels[y * img->stride], "\x00\x00\xFF\x00", 4);
  return img;
}

TEST_F(EditorClipboard, RequestRendersThePngAndTheDibIsFlatOnWhite) {
  setenv("PELLAVO_EDITOR_NO_PNG_WORKER", "1", 1);
  std::wstring error;
  ASSERT_TRUE(ClipboardWriter::CopyImage(Picture(6, 3), host_.HostWindow(), &error)) << plat::WideToUtf8(error);
  EXPECT_TRUE(ClipboardWriter::HasHeldImage());
  EXPECT_FALSE(editortest::MessageStartingWith("ClipboardWriter: 6x3 alpha=1 DIB=ok PNG=delayed dib=").empty());
  EXPECT_TRUE(editortest::HasMessage("ClipboardWriter: PELLAVO_EDITOR_NO_PNG_WORKER — 실체화 워커 생략 (검증용)"));
  const std::vector<std::string> types = testenv::ClipboardTypes();
  const auto offered = [&](const char* t) { return std::find(types.begin(), types.end(), t) != types.end(); };
  EXPECT_TRUE(offered("image/png"));
  EXPECT_TRUE(offered("image/bmp"));
  EXPECT_FALSE(offered("application/x-qt-image"));
  // This read is what makes the PNG: the render is logged and the held image released only now.
  const std::string png = testenv::ClipboardBytes("image/png");
  EXPECT_FALSE(editortest::MessageStartingWith("ClipboardWriter: PNG 렌더링(on demand) 6x3 alpha=1").empty());
  EXPECT_FALSE(ClipboardWriter::HasHeldImage());
  const auto fromPng = Decode(png, "c.png");
  ASSERT_TRUE(fromPng);
  EXPECT_TRUE(fromPng->hasAlpha);
  EXPECT_EQ(editortest::PixelAt(*fromPng, 0, 0) >> 24, 0u);
  EXPECT_EQ(editortest::PixelAt(*fromPng, 3, 1), 0xFF00FF00u);
  const auto fromBmp = Decode(testenv::ClipboardBytes("image/bmp"), "c.bmp");
  ASSERT_TRUE(fromBmp);
  EXPECT_FALSE(fromBmp->hasAlpha);
  // A pixel with alpha 0 flattened on white is pure white, so none of the hidden red may show in
  // the bitmap.
  EXPECT_EQ(editortest::PixelAt(*fromBmp, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(editortest::PixelAt(*fromBmp, 3, 2), 0xFF00FF00u);
  // Asked again, the filled PNG is served without a second render.
  editortest::ClearLogFolder();
  EXPECT_EQ(testenv::ClipboardBytes("image/png"), png);
  EXPECT_TRUE(editortest::MessageStartingWith("ClipboardWriter: PNG 렌더링").empty());
}

TEST_F(EditorClipboard, WorkerFillsThePromiseAndAStaleResultIsDropped) {
  ASSERT_TRUE(ClipboardWriter::CopyImage(Picture(300, 200), host_.HostWindow(), nullptr));
  // The second copy follows without any pumping in between, so the 300x200 result belongs to an
  // older generation whenever it arrives.
  ASSERT_TRUE(ClipboardWriter::CopyImage(Picture(40, 20), host_.HostWindow(), nullptr));
  ASSERT_TRUE(PumpUntil("ClipboardWriter: PNG 실체화(worker) 게시 40x20"));
  EXPECT_FALSE(ClipboardWriter::HasHeldImage());
  // The first copy's worker finds its generation stale (its result may still be on its way).
  ASSERT_TRUE(PumpUntil("ClipboardWriter: PNG 실체화 건너뜀(이미 렌더/소유권 없음) — 세대 "));
  const std::string png = testenv::ClipboardBytes("image/png");
  EXPECT_TRUE(editortest::MessageStartingWith("ClipboardWriter: PNG 렌더링(on demand)").empty());
  const auto image = Decode(png, "w.png");
  ASSERT_TRUE(image);
  // The width tells the copies apart: 40 is the second, 300 would be the stale first.
  EXPECT_EQ(image->width, 40);
  EXPECT_TRUE(image->hasAlpha);
}

TEST_F(EditorClipboard, ShutdownRendersAHeldPromise) {
  setenv("PELLAVO_EDITOR_NO_PNG_WORKER", "1", 1);
  ASSERT_TRUE(ClipboardWriter::CopyImage(Picture(5, 5), host_.HostWindow(), nullptr));
  // The promise is still held here, so shutdown has to render it for the clipboard to have PNG
  // bytes afterwards.
  host_.Shutdown();
  EXPECT_FALSE(editortest::MessageStartingWith("ClipboardWriter: PNG 렌더링(on demand) 5x5").empty());
  EXPECT_FALSE(testenv::ClipboardBytes("image/png").empty());
}

TEST_F(EditorClipboard, AnotherOwnerDropsTheHold) {
  setenv("PELLAVO_EDITOR_NO_PNG_WORKER", "1", 1);
  ASSERT_TRUE(ClipboardWriter::CopyImage(Picture(5, 5), host_.HostWindow(), nullptr));
  ASSERT_TRUE(ClipboardWriter::HasHeldImage());
  testenv::TakeClipboardWithText("someone else");
  EXPECT_FALSE(ClipboardWriter::HasHeldImage());
}

TEST_F(EditorClipboard, AnInvalidImageFailsWithCode13) {
  // The text starts non-empty so that the check proves it was replaced: "stale" is longer than
  // four characters but does not end in the code.
  std::wstring error = L"stale";
  EXPECT_FALSE(ClipboardWriter::CopyImage(nullptr, host_.HostWindow(), &error));
  ASSERT_GT(error.size(), 4u);
  EXPECT_EQ(error.substr(error.size() - 4), L" 13)");
  EXPECT_TRUE(editortest::HasMessage("ClipboardWriter: invalid image (null)"));
  auto bad = std::make_shared<SBgraImage>();
  bad->width = 4;
  bad->height = 4;
  // The stride fits the width, 4 pixels of 4 bytes, but the pixel buffer is empty where 4 rows of
  // 16 bytes need 64.
  bad->stride = 16;
  EXPECT_FALSE(ClipboardWriter::CopyImage(bad, host_.HostWindow(), &error));
  EXPECT_TRUE(editortest::HasMessage("ClipboardWriter: invalid image (4x4 stride=16 bytes=0)"));
}

}  // namespace
