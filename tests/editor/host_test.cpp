// The host application over the window double: which window a file opens in, the end of the
// loop when the last window goes, and a stale notice of a window that is still alive.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "editor/app/editor_args.h"
#include "editor/app/host_app.h"
#include "editor/base/editor_log.h"
#include "editor/ui/editor_window.h"
#include "platform/text/text.h"
#include "tests/editor/editor_files.h"
#include "tests/editor/window_double.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"

namespace {

class EditorHost : public ::testing::Test {
 protected:
  // The old log goes and the switch is set before logging starts, so HasMessage sees this test's
  // lines only. The double's counters are reset before the host exists, so they count nothing from
  // an earlier test.
  void SetUp() override {
    testenv::EnsureQtApp();
    editortest::ClearLogFolder();
    setenv("PELLAVO_EDITOR_LOG", "1", 1);
    editorlog::Start();
    windowdouble::Reset();
    dir_ = testenv::MakeTempDir("host");
    ASSERT_TRUE(host_.Create(nullptr, EditorArgs{}));
  }
  void TearDown() override {
    // The host shuts down while the log is still open.
    host_.Shutdown();
    editorlog::Close();
  }
  // The single byte is no picture; with the window double only the file's name and existence
  // matter.
  std::wstring File(const std::string& name) {
    const std::string path = dir_ + "/" + name;
    editortest::WriteFile(path, "x");
    return plat::Utf8ToWide(path);
  }
  // Dispatches what is queued now.
  static void PumpPosted() {
    MSG msg;
    // PeekMessageW returns at once when the queue is empty, so unlike a message loop this cannot
    // hang a test that expects no quit.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  std::string dir_;
  CEditorHostApp host_;
};

TEST_F(EditorHost, TheSecondOfTwoWindowsToCloseEndsTheLoopWith0) {
  ASSERT_TRUE(host_.OpenFileWindow(File("a.png")));
  ASSERT_TRUE(host_.OpenFileWindow(File("b.png")));
  ASSERT_EQ(host_.WindowCount(), 2u);
  host_.WindowAt(0)->CloseByOwner();
  PumpPosted();
  EXPECT_EQ(host_.WindowCount(), 1u);
  EXPECT_FALSE(editortest::HasMessage("[Host] 마지막 편집기 창 닫힘 — 종료"));
  // The remaining window has moved up to index 0. Its notice is not pumped here but left for
  // RunLoop, which must handle it, find no window left and return 0.
  host_.WindowAt(0)->CloseByOwner();
  EXPECT_EQ(host_.RunLoop(), 0);
  EXPECT_EQ(host_.WindowCount(), 0u);
  EXPECT_TRUE(editortest::HasMessage("[Host] 마지막 편집기 창 닫힘 — 종료"));
}

TEST_F(EditorHost, AHardLinkOfAnOpenFileActivatesItsWindow) {
  const std::wstring a = File("a.png");
  const std::wstring link = plat::Utf8ToWide(dir_ + "/link.png");
  // Two names for one file: the paths have nothing in common that could be compared, so the match
  // must come from the file's identity.
  ASSERT_EQ(::link(plat::WideToUtf8(a).c_str(), plat::WideToUtf8(link).c_str()), 0);
  ASSERT_TRUE(host_.OpenFileWindow(a));
  ASSERT_TRUE(host_.OpenFileWindow(link));
  EXPECT_EQ(host_.WindowCount(), 1u);
  EXPECT_EQ(windowdouble::Counts().created, 1);
  EXPECT_EQ(windowdouble::Counts().activations, 1);
  // The window keeps the path it was opened with, while the log line names the path that was asked
  // for.
  EXPECT_EQ(windowdouble::Counts().lastActivated, a);
  EXPECT_TRUE(editortest::HasMessage("[Editor] 기존 창 앞으로 " + plat::WideToUtf8(link)));
}

TEST_F(EditorHost, AnotherSpellingOfThePathActivatesItsWindow) {
  const std::wstring a = File("a.png");
  ASSERT_TRUE(host_.OpenFileWindow(a));
  // The folder sub does not exist, so the system could not follow this path; the match depends on
  // tidying the path's text first.
  ASSERT_TRUE(host_.OpenFileWindow(plat::Utf8ToWide(dir_ + "/./sub/../a.png")));
  EXPECT_EQ(host_.WindowCount(), 1u);
  EXPECT_EQ(windowdouble::Counts().activations, 1);
}

TEST_F(EditorHost, NamesThatDifferInCaseAreTwoFiles) {
  // The test needs a file system that tells case apart; otherwise the second File call would write
  // over the first file.
  ASSERT_TRUE(host_.OpenFileWindow(File("photo.png")));
  ASSERT_TRUE(host_.OpenFileWindow(File("Photo.png")));
  EXPECT_EQ(host_.WindowCount(), 2u);
  EXPECT_EQ(windowdouble::Counts().activations, 0);
}

TEST_F(EditorHost, AStaleNoticeOfALiveWindowIsIgnored) {
  ASSERT_TRUE(host_.OpenFileWindow(File("a.png")));
  CEditorWindow* alive = host_.WindowAt(0);
  // Forges the message of a closed window for one that is still open. An address can be used again
  // by a newer window, so the pointer alone does not prove that its window has gone.
  PostMessageW(host_.HostWindow(), kMsgWindowGone, reinterpret_cast<WPARAM>(alive), 0);
  PumpPosted();
  EXPECT_EQ(host_.WindowCount(), 1u);
  EXPECT_TRUE(editortest::HasMessage("[Editor] 닫힘 통보 무시 — 창이 아직 살아 있다 (주소 재사용)"));
  // A pointer that is no window of the host changes nothing either.
  int other = 0;
  // The address of an int: the host may compare it with its windows but must not use it as one.
  PostMessageW(host_.HostWindow(), kMsgWindowGone, reinterpret_cast<WPARAM>(&other), 0);
  PumpPosted();
  EXPECT_EQ(host_.WindowCount(), 1u);
}

TEST_F(EditorHost, AFileThatCannotBeOpenedLeavesNoWindow) {
  EXPECT_FALSE(host_.OpenFileWindow(plat::Utf8ToWide(dir_ + "/missing.png")));
  EXPECT_FALSE(host_.OpenFileWindow(L""));
  // Handles anything the failed attempts may have queued before the windows are counted.
  PumpPosted();
  EXPECT_EQ(host_.WindowCount(), 0u);
  EXPECT_TRUE(editortest::HasMessage("[Editor] 파일 열기 실패: " + dir_ + "/missing.png"));
}

TEST_F(EditorHost, AnImageWithoutPixelsOpensNoWindow) {
  auto empty = std::make_shared<SBgraImage>();
  EXPECT_FALSE(host_.OpenImageWindow(empty, L""));
  auto short_ = std::make_shared<SBgraImage>();
  short_->width = 4;
  short_->height = 4;
  short_->stride = 16;
  // Four rows of 16 bytes need 64, and this buffer holds only three, 48 bytes. The image must be
  // refused although its sizes look valid.
  short_->pixels.resize(16 * 3);
  EXPECT_FALSE(host_.OpenImageWindow(short_, L""));
  EXPECT_EQ(host_.WindowCount(), 0u);
  EXPECT_TRUE(editortest::HasMessage("[Editor] 열기: 확정 픽셀이 없다 — 생략"));
  short_->pixels.resize(16 * 4);
  // With all 64 bytes the same image opens, so the missing row was the reason for the refusal. The
  // empty path is no obstacle here, unlike in OpenFileWindow.
  EXPECT_TRUE(host_.OpenImageWindow(short_, L""));
  EXPECT_TRUE(editortest::HasMessage("[Editor] 창 개수=1"));
}

}  // namespace
