// The archive road through the real main window and engine: a ZIP of generated JPEGs is
// listed as "archive::inner" entries in natural order and its first entry is shown; an
// "archive::inner" open lands on that entry; readers without an engine at hand get the
// started engine's archive access as the process default.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/decode/source.h"
#include "platform/window/window.h"
#include "tests/engine/engine_fixtures.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/app/app_context.h"
#include "viewer/foundation/resumedb.h"
#include "viewer/window/app_window.h"
#include "viewer/window/opening/opening.h"

namespace {

using namespace std::chrono_literals;
using enginetest::Wide;
using testwin::Pump;

std::wstring Caption(HWND hwnd) {
  wchar_t text[512] = {};
  GetWindowTextW(hwnd, text, 512);
  return text;
}

// book.zip holding p10.jpg, p2.jpg, p1.jpg (in that order, 50/42/41 pixels wide) and a
// text file that is not listed. Natural order: p1, p2, p10.
std::string MakeBook(const char* hint) {
  const std::string dir = testenv::MakeTempDir(hint);
  enginetest::WriteFile(dir, "p10.jpg", enginetest::MakeJpeg(50, 30));
  enginetest::WriteFile(dir, "p2.jpg", enginetest::MakeJpeg(42, 30));
  enginetest::WriteFile(dir, "p1.jpg", enginetest::MakeJpeg(41, 30));
  { std::ofstream(dir + "/notes.txt") << "not a picture"; }
  const std::string cmd = "cd '" + dir + "' && zip -q -X book.zip p10.jpg p2.jpg p1.jpg notes.txt";
  if (testtool::Shell(cmd.c_str()) != 0) return std::string();
  return dir + "/book.zip";
}

class ArchiveRoad : public testwin::ViewerWindowTest {
 protected:
  static void SetUpTestSuite() {
    testwin::ViewerWindowTest::SetUpTestSuite();
    foundation::resumedb::Open();
  }
};

TEST_F(ArchiveRoad, AZipListsItsPicturesInNaturalOrderAndShowsTheFirst) {
  const std::string zip = MakeBook("arc-open");
  ASSERT_FALSE(zip.empty());
  const std::wstring book = Wide(zip);
  ctx->engine->Start(&ctx->fileList);
  enginetest::LogCapture log;
  window::OpenFile(*ctx, book, window::OpenIntent::User);
  EXPECT_EQ(ctx->nav.docPath, book);
  ASSERT_TRUE(Shows(book + L"::p1.jpg", 0));
  ASSERT_TRUE(Pump([&] { return Caption(hwnd).find(L"[1/3]") != std::wstring::npos; }));
  EXPECT_NE(Caption(hwnd).find(L"p1.jpg"), std::wstring::npos);
  EXPECT_EQ(ctx->shown.shownImage.width, 41u);
  EXPECT_TRUE(ctx->shown.shownBitmap != nullptr);
  EXPECT_FALSE(ctx->nav.openInFlight);

  ASSERT_EQ(ctx->fileList.Count(), 3u);
  EXPECT_EQ(ctx->fileList.PathAt(0), book + L"::p1.jpg");
  EXPECT_EQ(ctx->fileList.PathAt(1), book + L"::p2.jpg");
  EXPECT_EQ(ctx->fileList.PathAt(2), book + L"::p10.jpg");
  // The listing and the decode share the engine's pool: the archive stays open there.
  EXPECT_GE(ctx->engine->archivePool->OpenedCount(book), 1);
  EXPECT_EQ(ctx->engine->archivePool->InFlightCount(book), 0);

  // The last entry through the same pool.
  ctx->nav.currentIndex = 2;
  ctx->engine->Navigate(2, 1);
  ASSERT_TRUE(Shows(book + L"::p10.jpg", 2));
  EXPECT_EQ(ctx->shown.shownImage.width, 50u);
  ASSERT_TRUE(Pump([&] { return Caption(hwnd).find(L"[3/3]") != std::wstring::npos; }));

  // The listing points the read-ahead ring at the archive; entries are read through it.
  EXPECT_TRUE(log.Has("ring configure entries=3 solid=0"));
  EXPECT_FALSE(log.Has("pool-direct FAIL"));
  EXPECT_FALSE(log.Has("decode-fail"));
}

TEST_F(ArchiveRoad, AnEntryPathOpensTheArchiveAndLandsOnThatEntry) {
  const std::string zip = MakeBook("arc-entry");
  ASSERT_FALSE(zip.empty());
  const std::wstring book = Wide(zip);
  ctx->engine->Start(&ctx->fileList);
  window::OpenFile(*ctx, book + L"::p2.jpg", window::OpenIntent::User);
  EXPECT_EQ(ctx->nav.docPath, book);
  ASSERT_TRUE(Shows(book + L"::p2.jpg", 1));
  EXPECT_EQ(ctx->shown.shownImage.width, 42u);
  ASSERT_TRUE(Pump([&] { return Caption(hwnd).find(L"[2/3]") != std::wstring::npos; }));
  EXPECT_TRUE(ctx->opening.virtualAnchor.empty());
}

TEST_F(ArchiveRoad, AStartedEngineIsTheDefaultArchiveAccessOfReadersWithoutOne) {
  const std::string zip = MakeBook("arc-default");
  ASSERT_FALSE(zip.empty());
  const std::wstring entry = Wide(zip) + L"::p10.jpg";
  vrellcore::ImageData out;
  // Before any engine registered itself there is nothing to read entries through.
  EXPECT_FALSE(vrellcore::LoadImageFromPath(entry, 0, 0, vrellcore::ScaleMode::Cover, out, nullptr, nullptr, -1,
                                            nullptr));
  ctx->engine->Start(&ctx->fileList);
  ASSERT_TRUE(vrellcore::LoadImageFromPath(entry, 0, 0, vrellcore::ScaleMode::Cover, out, nullptr, nullptr, -1,
                                           nullptr));
  EXPECT_EQ(out.width, 50u);
  // An entry the archive does not hold is refused, not mistaken for another.
  vrellcore::SharedBytes bytes;
  EXPECT_FALSE(vrellcore::ReadSourceBytes(Wide(zip) + L"::p3.jpg", -1, bytes, nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(bytes.data);
}

}  // namespace
