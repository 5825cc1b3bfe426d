// Re-listing the folder while the shown file stays: requests during a listing merge into one
// deferred run of timer 161, which is dropped when another document opens or this one
// closes; explicit lists are never re-listed; the neighbours noted before a re-listing.
// Closing the document (10091), and the view method remembered.
#include <string>
#include <vector>

#include "tests/commands/list/list_fixture.h"
#include "tests/support/log_capture.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/views/dual_view.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/window/opening/opening.h"

using views::DualView;

namespace {

using listtest::Pump;
using listtest::Wide;

// Runs the commands against a small folder opened in a test window, then reads the outcome from
// the state in ctx and from the captured log. DuringListing raises the enumerating flag by hand,
// so a request made in its callback meets a busy list at a known moment, and no worker has to be
// caught in the act. A deferral is followed by pumping messages until its pending flag clears, and
// Settled then waits for the list and picture before paths are compared. A LogCapture has to exist
// before the action whose lines it should hold.
class Reenumerate : public listtest::ListWindow {
 protected:
  // The list looks busy while the requests arrive, then idle again.
  void DuringListing(const std::function<void()>& requests) {
    ctx->fileList.enumerating.store(true);
    requests();
    ctx->fileList.enumerating.store(false);
  }
};

// The first request names a.jpg and Keep, the second has no path and UseSetting. The merged run
// takes the path from the first and the recurse value from the second, which the log shows as
// recurse going from 2 to 0 while keep stays 1.
TEST_F(Reenumerate, TwoRequestsDuringAListingMergeIntoOneDeferredRun) {
  const std::string dir = MakeFolder("reenum-merge", {"a.jpg", "b.jpg"});
  OpenShown(dir, "b.jpg");
  LogCapture log;
  DuringListing([&] {
    commands::ReenumerateFolderKeeping(*ctx, Wide(dir + "/a.jpg"), filelist::Recurse::Keep);
    commands::ReenumerateFolderKeeping(*ctx, std::wstring(), filelist::Recurse::UseSetting);
    EXPECT_TRUE(ctx->deferred.deferredReenum.pending);
    // The empty path of the second request must not wipe the path already noted, or the run would
    // forget which file to land on.
    EXPECT_EQ(ctx->deferred.deferredReenum.keepPath, Wide(dir + "/a.jpg"));
    EXPECT_EQ(ctx->deferred.deferredReenum.recurse, 0);
  });
  // The cleared flag only shows that the deferral was taken up; the listing it started still has
  // to finish, hence the second wait.
  ASSERT_TRUE(Pump([&] { return !ctx->deferred.deferredReenum.pending; }));
  ASSERT_TRUE(Settled());
  // The window was opened on b.jpg, so ending on a.jpg proves that the noted path steered the run.
  EXPECT_EQ(Current(), Wide(dir + "/a.jpg"));
  const std::string text = log.Text();
  EXPECT_NE(text.find("reenum deferred (enumeration in progress) keep=1 recurse=2"), std::string::npos) << text;
  EXPECT_NE(text.find("reenum deferred (enumeration in progress) keep=1 recurse=0"), std::string::npos) << text;
  EXPECT_NE(text.find("reenum deferred run keep=1 recurse=0"), std::string::npos) << text;
  // One run: a single deferred run line.
  EXPECT_EQ(text.find("reenum deferred run"), text.rfind("reenum deferred run"));
}

// The two drops happen at different moments: a changed open generation is noticed while messages
// are pumped, whereas closing clears the deferral within the command itself.
TEST_F(Reenumerate, ADeferralIsDroppedByAnotherOpenOrTheClose) {
  const std::string dir = MakeFolder("reenum-drop", {"a.jpg", "b.jpg"});
  OpenShown(dir, "a.jpg");
  LogCapture log;
  DuringListing([&] { commands::ReenumerateFolderKeeping(*ctx, std::wstring(), filelist::Recurse::Keep); });
  // Raising the counter is enough to stand for another open, as the deferral is tied to the
  // generation it was made under.
  ctx->nav.openGeneration += 1;  // something else was opened meanwhile
  ASSERT_TRUE(Pump([&] { return !ctx->deferred.deferredReenum.pending; }));
  DuringListing([&] { commands::ReenumerateFolderKeeping(*ctx, std::wstring(), filelist::Recurse::Keep); });
  commands::ExecuteCommand(*ctx, cmdid::kCloseImage);
  // Checked without a Pump in between, so the close may not leave the dropping to the timer.
  EXPECT_FALSE(ctx->deferred.deferredReenum.pending);
  const std::string text = log.Text();
  EXPECT_NE(text.find("reenum deferred dropped (opened something else)"), std::string::npos) << text;
  EXPECT_NE(text.find("reenum deferred dropped (document closed)"), std::string::npos) << text;
  EXPECT_EQ(text.find("reenum deferred run"), std::string::npos) << text;
}

// Covers both roads into a re-listing, the immediate one and the deferred one; neither may leave a
// trace on a list built from given paths.
TEST_F(Reenumerate, AnExplicitListIsNeverListedAgain) {
  const std::string dir = MakeFolder("reenum-explicit", {"a.jpg", "b.jpg"});
  Start();
  // The paths are given as b, a on purpose: a folder listing sorted by name would turn them round
  // and show up in the final order check.
  window::StartExplicitCore(*ctx, {Wide(dir + "/b.jpg"), Wide(dir + "/a.jpg")}, {}, Wide(dir + "/b.jpg"), L"",
                            filelist::ExplicitKind::PathList, false);
  ASSERT_TRUE(Settled());
  // Read once the list has settled; an equal generation later rules out a rebuild that happened to
  // produce the same entries.
  const std::uint64_t generation = ctx->fileList.Generation();
  commands::ReenumerateFolderKeeping(*ctx, Wide(dir + "/a.jpg"), filelist::Recurse::Keep);
  DuringListing([&] { commands::ReenumerateFolderKeeping(*ctx, std::wstring(), filelist::Recurse::Keep); });
  EXPECT_FALSE(ctx->fileList.IsEnumerating());
  EXPECT_FALSE(ctx->deferred.deferredReenum.pending);
  EXPECT_EQ(ctx->fileList.Generation(), generation);
  EXPECT_EQ(Order(), "b.jpg|a.jpg");
}

// With index 2 shown out of 20, the note holds the eight entries after it, 3 to 10, and then the
// ones before it walking backwards, 1 and 0. The shown entry itself is not among them.
TEST_F(Reenumerate, TheNeighboursAreNotedNearestFirst) {
  std::vector<std::string> names;
  for (int i = 0; i < 20; ++i) names.push_back(testwin::JpegName(i + 1));
  const std::string dir = MakeFolder("reenum-neighbours", names);
  OpenShown(dir, names[2]);
  commands::SnapshotNeighbourPaths(*ctx, Wide(dir + "/" + names[2]), filelist::Recurse::Keep);
  std::vector<std::wstring> want;
  for (int i : {3, 4, 5, 6, 7, 8, 9, 10, 1, 0}) want.push_back(Wide(dir + "/" + names[static_cast<size_t>(i)]));
  EXPECT_EQ(ctx->opening.reenumNotes.keptEntries, want);
}

TEST_F(Reenumerate, TheTwoPageSpreadIsNotedBeforeTheListGoes) {
  const std::string dir = MakeFolder("reenum-dual", {"a.jpg", "b.jpg", "c.jpg"});
  OpenShown(dir, "a.jpg");
  DualView& d = ctx->dualView;
  d.active = true;
  d.adoptions = 4;
  d.rightIndex = 1;
  // Index 1 means b.jpg only in the list it was adopted for, so the generations have to match for
  // the path and size to be looked up.
  d.rightGeneration = d.listGeneration;  // adopted for the list on screen
  d.rightPage = enginetest::Picture(41, 30, 41, 30);
  LogCapture log;
  commands::ReenumerateFolderKeeping(*ctx, std::wstring(), filelist::Recurse::Keep);
  // The note was taken inside the call above, so the spread can be off while the new listing
  // arrives.
  d.active = false;
  EXPECT_TRUE(d.reenumNote);
  EXPECT_EQ(d.reenumAdoptions, 4u);
  EXPECT_EQ(d.reenumRightIndex, 1);
  EXPECT_EQ(d.reenumRightPath, Wide(dir + "/b.jpg"));
  EXPECT_GT(d.reenumRightSize, 0u);
  ASSERT_TRUE(Settled());
  EXPECT_TRUE(log.Has("dual reenum note right=1 held=1")) << log.Text();
}

class CloseDocument : public listtest::ListWindow {};

TEST_F(CloseDocument, ClosingResetsTheDocumentAndWithNothingOpenClosesTheWindow) {
  const std::string dir = MakeFolder("close", {"a.jpg", "b.jpg"});
  // Must be on before the folder is opened; otherwise no watcher would start and finding it
  // stopped after the close would prove nothing.
  ctx->settings.values.WatchFolder = true;
  OpenShown(dir, "b.jpg");
  ASSERT_TRUE(Pump([&] { return ctx->folderWatcher.IsRunning(); }));
  // Rotation and flip get values other than their defaults so that the reset can be seen.
  ctx->viewport.rotation = 90;
  ctx->viewport.flipH = true;
  LogCapture log;
  ASSERT_TRUE(commands::ExecuteCommand(*ctx, cmdid::kCloseImage));
  EXPECT_EQ(ctx->fileList.Count(), 0u);
  EXPECT_EQ(ctx->nav.currentIndex, -1);
  EXPECT_TRUE(ctx->shownPath.empty());
  EXPECT_TRUE(ctx->nav.docPath.empty());
  EXPECT_FALSE(ctx->shown.shownBitmap);
  EXPECT_EQ(ctx->engine->shownIndex.load(), -1);
  EXPECT_EQ(ctx->viewport.rotation, 0);
  EXPECT_FALSE(ctx->viewport.flipH);
  // A change in the closed document's folder must not list it again.
  EXPECT_FALSE(ctx->folderWatcher.IsRunning());
  commands::ApplyFolderChanges(*ctx, std::vector<filelist::PathChange>{});
  EXPECT_FALSE(ctx->fileList.IsEnumerating());
  EXPECT_EQ(ctx->fileList.Count(), 0u);
  EXPECT_EQ(ctx->window.caption.find(L"b.jpg"), std::wstring::npos);
  EXPECT_TRUE(log.Has("close-image")) << log.Text();
  // The picture does not come back with a late publish.
  Pump([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_TRUE(ctx->shownPath.empty());
  // The first close may only empty the document; the same command takes the window down once
  // nothing is open.
  ASSERT_TRUE(IsWindow(hwnd));
  ASSERT_TRUE(commands::ExecuteCommand(*ctx, cmdid::kCloseImage));
  EXPECT_TRUE(Pump([&] { return !IsWindow(hwnd); }));
}

// The running view decides what is stored, not the old settings: DualView starts as true and ends
// as false because the webtoon view is the active one, and its width of 760 is stored with it.
TEST_F(CloseDocument, TheViewMethodIsRememberedAndAutofitRearmed) {
  ctx->opening.restoreViewMode = true;
  ctx->settings.values.AutoFitWindow = true;
  ctx->settings.values.DualView = true;
  ctx->webtoonView.active = true;
  ctx->webtoonView.width = 760;
  LogCapture log;
  commands::PersistViewMethod(*ctx);
  EXPECT_FALSE(ctx->opening.restoreViewMode);
  EXPECT_FALSE(ctx->settings.values.DualView);
  EXPECT_TRUE(ctx->settings.values.WebtoonMode);
  EXPECT_EQ(ctx->settings.values.WebtoonWidth, 760);
  EXPECT_TRUE(log.Has("rearm why=view-method")) << log.Text();
}

}  // namespace

namespace {

using listtest::Wide;

class ArchiveDates : public listtest::ListWindow {};

TEST_F(ArchiveDates, TheCollectorsMessageResortsKeepingTheShownEntryOrIsIgnored) {
  const std::string dir = MakeFolder("dates", {"a.jpg", "b.jpg", "c.jpg"});
  OpenShown(dir, "b.jpg");
  // Has to equal the number the window handles. If they drifted apart, the silent first case would
  // still pass, but the two later ones would miss their log lines.
  constexpr UINT kArchiveDatesMessage = WM_APP + 27;
  {
    // Another order than date taken: the late message changes nothing and says nothing.
    LogCapture log;
    // SendMessageW returns only after the window has handled the message, so the log can be read
    // at once.
    SendMessageW(hwnd, kArchiveDatesMessage, 0, 0);
    EXPECT_FALSE(log.Has("arc-datetaken")) << log.Text();
  }
  ctx->settings.values.SortType = 4;
  {
    LogCapture log;
    ctx->opening.anchorWait = true;  // another list is being built
    SendMessageW(hwnd, kArchiveDatesMessage, 0, 0);
    EXPECT_TRUE(log.Has("arc-datetaken ignored (list not published)")) << log.Text();
  }
  ctx->opening.anchorWait = false;
  LogCapture log;
  SendMessageW(hwnd, kArchiveDatesMessage, 0, 0);
  EXPECT_EQ(Current(), Wide(dir + "/b.jpg"));
  // The logged index is compared with the current one, so the re-sort and the navigation state
  // must agree on where b.jpg went.
  EXPECT_TRUE(log.Has("arc-datetaken applied idx=" + std::to_string(ctx->nav.currentIndex) + " count=3")) << log.Text();
}

}  // namespace
