/*
 * Gives the output tests a running editor host, a temporary folder and small images to open and
 * save. A test writes an image, opens it as a window, adds a stroke and then calls the window's
 * own save or print; the results are read back from the folder and the log. The host is created on
 * the first open or by an explicit start, and it has to go before the log closes. Behaviour is
 * steered through environment variables, which are process-wide, so a test that changes an answer
 * affects whatever runs until it is set again.
 */
#pragma once
// An editor host with its log and the test answers on, and the files the output tests open.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>

#include "editor/app/editor_args.h"
#include "editor/app/host_app.h"
#include "editor/base/editor_log.h"
#include "editor/base/editor_settings.h"
#include "editor/document/image_writer.h"
#include "editor/ui/editor_window.h"
#include "platform/text/text.h"
#include "tests/editor/editor_files.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"

namespace outputtest {

// The lowest byte of the colour is blue. The default 0xFF3040C0 is stored as C0 40 30 FF: blue
// 192, green 64, red 48, opaque.
inline SBgraImage Solid(int w, int h, std::uint32_t bgra = 0xFF3040C0u) {
  SBgraImage image;
  image.width = w;
  image.height = h;
  image.stride = 4 * w;
  image.hasAlpha = (bgra >> 24) != 0xFF;
  image.pixels.resize(static_cast<std::size_t>(4) * w * h);
  for (std::size_t i = 0; i < image.pixels.size(); i += 4)
    for (int c = 0; c < 4; ++c) image.pixels[i + c] = static_cast<std::uint8_t>(bgra >> (8 * c));
  return image;
}

// Uses lstat, so a symbolic link counts as existing even when its target is missing.
inline bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    // The old log goes before the new one starts, so a search for a message can't hit a line of an
    // earlier test.
    editortest::ClearLogFolder();
    setenv("PELLAVO_EDITOR_LOG", "1", 1);
    setenv("PELLAVO_TEST_HOOKS", "1", 1);
    setenv("PELLAVO_TEST_MSGBOX_ANSWER", "ok", 1);
    editorlog::Start();
    dir_ = testenv::MakeTempDir("editorout");
  }
  void TearDown() override {
    // The windows close while the log is still open to take their last lines.
    host_.reset();
    editorlog::Close();
    unsetenv("PELLAVO_TEST_MSGBOX_ANSWER");
  }
  void StartHost() {
    EditorArgs args;
    args.lang = L"ko";
    args.themeMode = 2;
    host_ = std::make_unique<CEditorHostApp>();
    ASSERT_TRUE(host_->Create(nullptr, args));
  }
  // Writes an image file in the format of its extension.
  std::string Write(const std::string& name, const SBgraImage& image) {
    const std::string path = dir_ + "/" + name;
    const std::wstring wide = plat::Utf8ToWide(path);
    EXPECT_TRUE(ImageWriter::SaveImage(image, ImageWriter::FormatFromExtension(wide), 90, wide, false));
    return path;
  }
  // Returns null when the host refuses the file. The newest window is taken to be the last one,
  // and overwriting is switched off on each call, so a test that wants it has to set it after
  // opening.
  CEditorWindow* Open(const std::string& path) {
    if (!host_) StartHost();
    if (!host_->OpenFileWindow(plat::Utf8ToWide(path))) return nullptr;
    Pump();
    CEditorWindow* w = host_->WindowAt(host_->WindowCount() - 1);
    if (w && w->prefs) {
      w->prefs->overwrite = false;
      w->prefs->imageQuality = 90;
    }
    return w;
  }
  // A stroke over the image: the document is modified and has an annotation to burn in.
  static void Stroke(CEditorWindow* w) {
    SAnnotation a;
    a.kind = 1;
    a.points = {POINT{1, 1}, POINT{10, 10}};
    w->document.AddAnnotation(a);
    w->document.modified = true;
  }
  // Handles what is queued and returns without waiting for more; the further rounds pick up
  // messages that arrive after the queue first ran empty.
  static void Pump() {
    MSG msg;
    for (int round = 0; round < 3; ++round) {
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
  }
  static std::string W(const std::wstring& s) { return plat::WideToUtf8(s); }

  std::string dir_;
  std::unique_ptr<CEditorHostApp> host_;
};

}  // namespace outputtest
