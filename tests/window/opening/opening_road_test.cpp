// The opening road through the real main window: a file shows at once and then takes its
// place in the listing, the next entry follows, a folder opens at its reading position, a
// corrupt file shows the load-error page, an empty folder says so, a rename during a
// re-listing re-anchors without a decode, a very wide picture is tiled with its preview,
// and the acceptance order of a published picture.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/text/text.h"
#include "platform/window/window.h"
#include "tests/engine/engine_fixtures.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/app/app_context.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/resumedb.h"
#include "viewer/window/app_window.h"
#include "viewer/window/opening/opening.h"

using foundation::Lang;
using render::ShownPicture;
using views::Notification;

namespace {

using namespace std::chrono_literals;
using enginetest::Wide;
using testwin::Pump;

std::string MakeFolder(const char* hint, int n) { return testwin::MakeJpegFolder(hint, n); }

std::wstring Caption(HWND hwnd) {
  wchar_t text[512] = {};
  GetWindowTextW(hwnd, text, 512);
  return text;
}

size_t Find(const std::string& text, const std::string& what) { return text.find(what); }

class OpeningRoad : public testwin::ViewerWindowTest {
 protected:
  static void SetUpTestSuite() {
    testwin::ViewerWindowTest::SetUpTestSuite();
    foundation::resumedb::Open();
  }
};

TEST_F(OpeningRoad, AFileShowsFirstThenTakesItsPlaceInTheListingAndTheNextEntryFollows) {
  const std::string dir = MakeFolder("open-file", 20);
  StartEngine();
  enginetest::LogCapture log;
  window::OpenFile(*ctx, Wide(dir + "/img05.jpg"), window::OpenIntent::User);
  EXPECT_EQ(ctx->nav.docPath, Wide(dir + "/img05.jpg"));
  ASSERT_TRUE(Shows(Wide(dir + "/img05.jpg"), 4));
  ASSERT_TRUE(Pump([&] { return Caption(hwnd).find(L"[5/20]") != std::wstring::npos; }));
  EXPECT_NE(Caption(hwnd).find(L"img05.jpg"), std::wstring::npos);
  EXPECT_EQ(ctx->shown.shownImage.width, 45u);
  EXPECT_TRUE(ctx->shown.shownBitmap != nullptr);
  EXPECT_FALSE(ctx->nav.openInFlight);
  EXPECT_EQ(ctx->engine->shownIndex.load(), 4);

  // The next entry, as the navigation commands ask for it.
  ctx->nav.currentIndex = 5;
  ctx->engine->Navigate(5, 1);
  ASSERT_TRUE(Shows(Wide(dir + "/img06.jpg"), 5));
  ASSERT_TRUE(Pump([&] { return Caption(hwnd).find(L"[6/20]") != std::wstring::npos; }));
  EXPECT_EQ(ctx->shown.shownImage.width, 46u);

  const std::string& text = log.Text();
  // The decode of the opened file went out before its folder was listed, and the listing
  // took over the running request instead of decoding the file again.
  ASSERT_NE(Find(text, "navigate-path"), std::string::npos);
  ASSERT_NE(Find(text, "folder-enum done"), std::string::npos);
  EXPECT_LT(Find(text, "navigate-path"), Find(text, "folder-enum done"));
  EXPECT_NE(Find(text, "anchor request adopted idx=4"), std::string::npos);
  // The next entry (the only one 46 pixels wide) is decoded once: by the decode thread, or
  // ahead of time by the preload pool, whichever the navigation finds first.
  EXPECT_EQ(log.Count("-> 46x30 (orig 46x30)"), 1u) << text;
}

TEST_F(OpeningRoad, AFolderOpensAtItsSavedReadingPosition) {
  const std::string dir = MakeFolder("open-resume", 20);
  ctx->settings.values.ResumePosition = true;
  foundation::resumedb::Save(Wide(dir), Wide(dir + "/img12.jpg"));
  StartEngine();
  window::OpenFile(*ctx, Wide(dir), window::OpenIntent::User);
  EXPECT_TRUE(ctx->nav.docPath.empty());
  ASSERT_TRUE(Shows(Wide(dir + "/img12.jpg"), 11));
  EXPECT_FALSE(ctx->opening.listOpenPending);
  EXPECT_EQ(ctx->nav.resumeContainer, Wide(dir));
}

TEST_F(OpeningRoad, ACorruptCurrentFileShowsTheLoadErrorPageUntilTheUserLeavesIt) {
  const std::string dir = MakeFolder("open-corrupt", 3);
  enginetest::Bytes junk(4096, 0x5A);
  junk[0] = 0xFF;
  junk[1] = 0xD8;
  const std::wstring bad = Wide(enginetest::WriteFile(dir, "img02x.jpg", junk));
  StartEngine();
  enginetest::LogCapture log;
  window::OpenFile(*ctx, bad, window::OpenIntent::User);
  ASSERT_TRUE(Pump([&] { return ctx->opening.errorPagePath == bad && ctx->nav.currentIndex == 2; }));
  EXPECT_TRUE(window::IsErrorPageCurrent(ctx.get()));
  EXPECT_TRUE(ctx->shownPath.empty());
  // Leaving the entry makes the page not current although it is still named; the picture
  // of the next entry then clears it.
  ctx->nav.currentIndex = 3;
  EXPECT_FALSE(window::IsErrorPageCurrent(ctx.get()));
  ctx->nav.currentIndex = 2;
  EXPECT_TRUE(window::IsErrorPageCurrent(ctx.get()));
  ctx->nav.currentIndex = 3;
  ctx->engine->Navigate(3, 1);
  ASSERT_TRUE(Shows(Wide(dir + "/img03.jpg"), 3));
  EXPECT_TRUE(ctx->opening.errorPagePath.empty());
  const std::string& text = log.Text();
  EXPECT_NE(Find(text, "error page shown why=decode idx="), std::string::npos);
  EXPECT_NE(Find(text, "-> page"), std::string::npos);
}

TEST_F(OpeningRoad, AnEmptyFolderSaysSo) {
  const std::string dir = testenv::MakeTempDir("open-empty");
  { std::ofstream(dir + "/notes.txt") << "no pictures here"; }
  StartEngine();
  window::OpenFile(*ctx, Wide(dir), window::OpenIntent::User);
  ASSERT_TRUE(Pump([&] { return ctx->notification.showCount > 0; }));
  EXPECT_EQ(ctx->notification.toastText, Lang("Browser.Empty"));
  EXPECT_EQ(ctx->notification.toastDuration, 1800u);
  EXPECT_FALSE(ctx->opening.listOpenPending);
  EXPECT_EQ(ctx->nav.currentIndex, -1);
  EXPECT_TRUE(ctx->shownPath.empty());
}

TEST_F(OpeningRoad, ARenameDuringARelistingReanchorsWithoutADecode) {
  const std::string dir = MakeFolder("open-rename", 20);
  StartEngine();
  const std::wstring shown = Wide(dir + "/img05.jpg");
  window::OpenFile(*ctx, shown, window::OpenIntent::User);
  ASSERT_TRUE(Shows(shown, 4));
  ASSERT_TRUE(Pump([&] { return ctx->opening.seqAtShow == ctx->engine->sequence.load(); }));
  const std::uint32_t seq = ctx->engine->sequence.load();
  ASSERT_EQ(std::rename((dir + "/img01.jpg").c_str(), (dir + "/zz.jpg").c_str()), 0);

  enginetest::LogCapture log;
  ctx->fileList.SetFolderSourceWithAnchor(Wide(dir), shown, filelist::Recurse::Keep);
  ctx->fileList.StartEnumeration(window::ListSwappedCallback(*ctx));
  ASSERT_TRUE(Pump([&] { return ctx->nav.currentIndex == 3; }));
  EXPECT_EQ(ctx->engine->shownIndex.load(), 3);
  EXPECT_EQ(ctx->shownPath, shown);
  EXPECT_EQ(ctx->fileList.PathAt(3), shown);
  EXPECT_EQ(ctx->engine->sequence.load(), seq);
  ASSERT_TRUE(Pump([&] { return Caption(hwnd).find(L"[4/20]") != std::wstring::npos; }));
  EXPECT_NE(log.Text().find("reenum nav re-anchored idx=4 -> 3 (shown"), std::string::npos);
}

TEST_F(OpeningRoad, AVeryWidePictureIsTiledWithItsPreview) {
  const std::string dir = testenv::MakeTempDir("open-wide");
  const std::wstring path = Wide(enginetest::WriteFile(dir, "wide.jpg", enginetest::MakeJpeg(20000, 3000, 60)));
  ctx->engine->jpegFullDecode = 1;
  StartEngine();
  window::OpenFile(*ctx, path, window::OpenIntent::User);
  ASSERT_TRUE(Pump([&] { return ctx->shownPath == path && !ctx->opening.stage1Shown; }, 60s));
  const ShownPicture& s = ctx->shown;
  ASSERT_EQ(s.shownImage.width, 20000u);
  EXPECT_EQ(s.tiledTileSize, 16384u);
  EXPECT_EQ(s.tiledImage.tiles.size(), 2u);
  EXPECT_EQ(s.tiledPreview.width, 4096u);
  EXPECT_EQ(s.tiledPreview.height, 614u);
  ASSERT_TRUE(s.shownBitmap != nullptr);
  EXPECT_EQ(s.shownBitmap->Width(), 4096u);
}

// A picture published for the engine's current request, as the decode thread would.
void PublishFor(engine::Engine& engine, int index, const std::wstring& path, const vrellcore::ImageData& picture) {
  engine::NavRequest r;
  r.epoch = engine.epoch.load();
  r.sequence = engine.sequence.load();
  r.index = index;
  r.openGeneration = engine.openGeneration.load();
  foundation::TraceRecord trace;
  trace.navSeq = r.sequence;
  ASSERT_TRUE(engine.Publish(picture, r, index, path, trace, nullptr));
}

TEST_F(OpeningRoad, APictureIsTakenOnlyForTheCurrentEntryAndOnlyOnce) {
  enginetest::FillList(ctx->fileList, {"/pics/a.jpg", "/pics/b.jpg", "/pics/c.jpg"});
  ctx->nav.currentIndex = 2;
  ctx->engine->epoch.store(3);  // requests count from 1
  enginetest::LogCapture log;
  PublishFor(*ctx->engine, 1, L"/pics/b.jpg", enginetest::Picture(8, 8, 8, 8));
  ASSERT_TRUE(Pump([&] { return !window::EngineWakeFlag().load(); }));
  Pump([] { return false; }, 50ms);
  EXPECT_TRUE(ctx->shownPath.empty());

  const vrellcore::ImageData c = enginetest::Picture(9, 9, 9, 9);
  PublishFor(*ctx->engine, 2, L"/pics/c.jpg", c);
  ASSERT_TRUE(Pump([&] { return ctx->shownPath == L"/pics/c.jpg"; }));
  EXPECT_EQ(ctx->opening.lastPublish.index, 2);
  EXPECT_EQ(ctx->opening.lastPublish.pixels, c.pixels.get());
  const plat::gfx::BitmapPtr first = ctx->shown.shownBitmap;

  // The very same picture offered again goes up only after something changed.
  window::PublishImage(*ctx, hwnd);
  EXPECT_EQ(ctx->shown.shownBitmap, first);
  ctx->opening.errorPagePath = L"/pics/c.jpg";
  window::PublishImage(*ctx, hwnd);
  EXPECT_NE(ctx->shown.shownBitmap, first);
  EXPECT_TRUE(ctx->opening.errorPagePath.empty());

  const std::string& text = log.Text();
  EXPECT_NE(text.find("ui-drop idx=1 (ui=2)"), std::string::npos);
  EXPECT_NE(text.find("skip same publish"), std::string::npos);
  EXPECT_NE(text.find("same publish re-taken"), std::string::npos);
  EXPECT_NE(text.find("why=errpage"), std::string::npos);
}

TEST_F(OpeningRoad, ALatePictureWhoseFileMovedIsShownAtItsNewIndex) {
  enginetest::FillList(ctx->fileList, {"/pics/a.jpg", "/pics/b.jpg", "/pics/c.jpg"});
  ctx->nav.currentIndex = 2;
  ctx->engine->MarkListMutation();  // the request below predates the list it lands in
  engine::NavRequest r;
  r.epoch = ctx->engine->epoch.load();
  r.index = 2;
  r.openGeneration = ctx->engine->openGeneration.load();
  foundation::TraceRecord trace;
  trace.navSeq = 7;
  // The picture of "b" was requested as index 2 before the re-listing moved it to 1.
  enginetest::FillList(ctx->fileList, {"/pics/a.jpg", "/pics/b.jpg", "/pics/d.jpg"});
  ASSERT_TRUE(ctx->engine->Publish(enginetest::Picture(5, 5, 5, 5), r, 2, L"/pics/b.jpg", trace, nullptr));
  ASSERT_TRUE(Pump([&] { return ctx->shownPath == L"/pics/b.jpg"; }));
  EXPECT_EQ(ctx->nav.currentIndex, 1);
  EXPECT_EQ(ctx->opening.lastPublish.index, 1);
  EXPECT_EQ(ctx->engine->shownIndex.load(), 1);
}

}  // namespace

namespace {

// Failures as the engine reports them: the current file's failure is the load-error page,
// a slow decode only a loading notice, another file's failure a toast, and a failure that
// outranks a slow notice of the same request in one drain still shows the page.
TEST_F(OpeningRoad, FailureNoticesFollowWhoseFileFailed) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::uint32_t>> events;  // index, argument (1 slow)
    const char* toastKey;                               // null: no toast
    bool page;
  };
  const Case cases[] = {
      {"current failed", {{2, 0}}, nullptr, true},
      {"current slow", {{2, 1}}, "Common.Loading", false},
      {"other failed", {{1, 0}}, "Misc.ImageOpenFailed", false},
      {"slow then failed", {{2, 1}, {2, 0}}, nullptr, true},
  };
  enginetest::FillList(ctx->fileList, {"/pics/a.jpg", "/pics/b.jpg", "/pics/c.jpg"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ctx->nav.currentIndex = 2;
    ctx->opening.errorPagePath.clear();
    ctx->notification = Notification{};
    const std::uint64_t epoch = ctx->engine->epoch.fetch_add(1) + 1;
    for (const auto& [index, arg] : c.events)
      ctx->engine->PushEvent(engine::MakeEvent(engine::EngineEventKind::DecodeFailed, index, epoch, arg));
    window::PostEngineWake(hwnd);
    ASSERT_TRUE(Pump([&] { return !window::EngineWakeFlag().load(); }));
    Pump([] { return false; }, 20ms);
    EXPECT_EQ(!ctx->opening.errorPagePath.empty(), c.page);
    if (c.page) {
      EXPECT_EQ(ctx->opening.errorPagePath, L"/pics/c.jpg");
    }
    if (c.toastKey) {
      EXPECT_EQ(ctx->notification.toastText, Lang(c.toastKey));
    } else {
      EXPECT_EQ(ctx->notification.showCount, 0u);
    }
  }
}

TEST_F(OpeningRoad, AnArchiveThatCannotBeListedEndsTheWaitWithItsNotice) {
  const std::string dir = testenv::MakeTempDir("open-archive");
  { std::ofstream(dir + "/book.zip") << "not really a zip archive"; }
  StartEngine();
  window::OpenFile(*ctx, Wide(dir + "/book.zip::ch1/p01.jpg"), window::OpenIntent::User);
  EXPECT_EQ(ctx->opening.virtualAnchor, Wide(dir + "/book.zip::ch1\\p01.jpg"));
  EXPECT_EQ(ctx->nav.docPath, Wide(dir + "/book.zip"));
  ASSERT_TRUE(Pump([&] { return !ctx->opening.anchorWait; }));
  EXPECT_EQ(ctx->notification.showCount, 1u);
  EXPECT_EQ(ctx->notification.toastDuration, 2000u);
  EXPECT_TRUE(ctx->opening.virtualAnchor.empty());
}

}  // namespace
