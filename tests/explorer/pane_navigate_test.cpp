// Navigation's refusals and shell moves, and the path probe's answers, time-out and cancels.
#include <gtest/gtest.h>

#include <string>

#include "platform/folders/folders.h"
#include "tests/support/file_helpers.h"
#include "tests/explorer/pane_fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/message_pump.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"
#include "viewer/app/app_context.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_navigate.h"
#include "viewer/explorer/pane/pane_state.h"

using app::AppContext;
using testfiles::U;
using testfiles::W;

namespace {

// Offers each message to the pane first, so a probe's announcement reaches the pane's own handling
// when the test pumps messages. What the pane does not take goes to the default procedure.
LRESULT NavSinkProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  LRESULT out = 0;
  if (explorer::HandleHostMessage(h, m, w, l, &out)) return out;
  return DefWindowProcW(h, m, w, l);
}

// Sets up by hand the parts of the pane that navigation needs: the context, a window and the probe
// worker's target for its announcements. Tests that wait for an answer have to pump messages,
// because it arrives through that window.
class PaneNavigate : public ::testing::Test {
 protected:
  void SetUp() override {
    explorer::Pane() = explorer::PaneState{};
    window_ = panetest::MakeWindow(L"PaneNavigateSink", &NavSinkProc);
    explorer::PaneState& p = explorer::Pane();
    p.inited = true;
    p.frameWindow = window_;
    p.ctx = &ctx_;
    p.probeWorker.SetNotifyWindow(window_);
    dir_ = testenv::MakeTempDir("nav");
  }
  void TearDown() override {
    // The pane is ended while its window and context still exist; then the shared state is reset,
    // and the window goes last.
    explorer::DestroyPane();
    explorer::Pane() = explorer::PaneState{};
    DestroyWindow(window_);
  }
  AppContext ctx_;
  HWND window_ = nullptr;
  std::string dir_;
};

}  // namespace

TEST_F(PaneNavigate, RefusedLocationsKeepTheLocation) {
  explorer::Pane().loc = L"/kept";
  // The third case differs from the allowed This PC identifier in its last digit only, E instead
  // of D, so the whole identifier has to match and not just its beginning. The last two show that
  // a missing archive is reported like a missing folder.
  const struct {
    std::wstring path;
    const char* log;
  } cases[] = {
      {plat::LocalAppDataBase() + L"/Trash/files", "list navigate denied:recycle-bin "},
      {L"shell:{645FF040-5081-101B-9F08-00AA002F954E}", "list navigate denied:shell-allowlist shell:{645FF040"},
      {L"shell:{20D04FE0-3AEA-1069-A2D8-08002B30309E}", "list navigate denied:shell-allowlist"},
      {W(dir_ + "/missing"), "list navigate missing "},
      {W(dir_ + "/folder.zip"), "list navigate missing "},
  };
  // The file is gone again before the loop starts, so the path has an archive's name with nothing
  // behind it.
  testfiles::Write(dir_ + "/folder.zip", "");
  std::remove((dir_ + "/folder.zip").c_str());
  for (const auto& c : cases) {
    // A new capture for each case keeps a line of the case before from satisfying this one; two
    // cases expect the same "missing" text.
    LogCapture log;
    EXPECT_FALSE(explorer::NavigateResolved(ctx_, explorer::ParseLocation(c.path), {}, explorer::ProbeInfo{}))
        << U(c.path);
    EXPECT_TRUE(log.Has(c.log)) << U(c.path) << "\n" << log.Text();
    EXPECT_EQ(explorer::Pane().loc, L"/kept");
    EXPECT_TRUE(explorer::Pane().history.empty());
  }
}

TEST_F(PaneNavigate, AShellLocationIsListedByThePaneAndRecordsWhereItCameFrom) {
  explorer::PaneState& p = explorer::Pane();
  // One entry at position 0 is the state before the move. The move has to note the old location
  // and the history length of 1 before it adds its own entry, since a failed listing is undone
  // with these values. Afterwards the log shows hist=1/2, position 1 of two entries.
  p.loc = L"/from";
  p.history = {L"/from"};
  p.histPos = 0;
  const std::wstring home = L"shell:{F874310E-B6B7-47DC-BC84-B9E6B38F5903}";
  LogCapture log;
  ASSERT_TRUE(explorer::NavigateResolved(ctx_, explorer::ParseLocation(home), {}, explorer::ProbeInfo{}));
  EXPECT_EQ(p.loc, home);
  EXPECT_EQ(p.restoreLoc, L"/from");
  EXPECT_EQ(p.savedHistLen, 1);
  EXPECT_EQ(p.history.size(), 2u);
  EXPECT_NE(p.shellToken, 0u);
  // A restarted listing would take a new token, so an unchanged token together with a single start
  // line shows that the running one was kept.
  const std::uint64_t token = p.shellToken;
  // The same location again while its listing runs does not start another.
  ASSERT_TRUE(explorer::NavigateResolved(ctx_, explorer::ParseLocation(home), {}, explorer::ProbeInfo{}));
  EXPECT_EQ(p.shellToken, token);
  EXPECT_EQ(log.Count("list shell-enum start"), 1u);
  EXPECT_TRUE(log.Has("— not restarted"));
  EXPECT_TRUE(log.Has("list navigate " + U(home) + " source=shell"));
  EXPECT_TRUE(log.Has("hist=1/2"));
  // The This PC entry with a further item below it is allowed.
  EXPECT_TRUE(explorer::NavigateResolved(
      ctx_, explorer::ParseLocation(L"shell:{20D04FE0-3AEA-1069-A2D8-08002B30309D}\\::{x}"), {}, explorer::ProbeInfo{}));
}

TEST_F(PaneNavigate, AProbeAnswersTheLastPathAndAMissingOneRestoresTheHistory) {
  explorer::PaneState& p = explorer::Pane();
  // This is the state just after a step back: the position has already moved from 2 to 1, and
  // histPrevPos remembers where it was. The target turns out to be missing, so the position has to
  // return to 2.
  p.history = {L"/a", L"/b", L"/c"};
  p.histPos = 1;
  p.histPrevPos = 2;
  LogCapture log;
  const std::wstring gone = W(dir_ + "/gone");
  // With fromHistory the earlier position is copied into probeHistPos, so it is still known when
  // the answer arrives.
  explorer::StartProbe(explorer::ParseLocation(gone), {.fromHistory = true});
  EXPECT_EQ(p.probeToken, 1u);
  EXPECT_EQ(p.probeHistPos, 2);
  // The pending text is cleared once the answer has been handled, which makes it the signal to
  // wait for. The position must not be checked earlier, as the answer comes through the message
  // queue.
  ASSERT_TRUE(testwin::Pump([&] { return p.pending.text.empty(); }));
  EXPECT_EQ(p.histPos, 2);
  EXPECT_TRUE(log.Has("list probe start path=" + U(gone) + " token=1"));
  // These attributes are the value Windows uses for "no attributes could be read", so the log
  // shows a failed lookup and not an odd kind of file.
  EXPECT_TRUE(log.Has("list probe result token=1 ok=0 attrs=0xFFFFFFFF"));
  EXPECT_TRUE(log.Has("list navigate missing " + U(gone)));
}

TEST_F(PaneNavigate, ACancelledProbeAnswersStaleAndATimeoutGivesUp) {
  explorer::PaneState& p = explorer::Pane();
  LogCapture log;
  // Starting, cancelling and timing out each raise the token by one. This start takes 1 and the
  // cancel makes it 2; the next start takes 3 and its time-out makes it 4; the last start takes 5.
  // An answer carrying an older number can thus be recognised as stale.
  explorer::StartProbe(explorer::ParseLocation(W(dir_)), {});
  explorer::CancelProbe("superseded");
  EXPECT_EQ(p.probeToken, 2u);
  EXPECT_TRUE(p.pending.text.empty());
  // Its answer comes under the old token.
  testwin::Pump([] { return false; }, std::chrono::milliseconds(300));
  explorer::StartProbe(explorer::ParseLocation(W(dir_ + "/x")), {});
  // The time-out is called directly instead of waiting for it. No message is pumped after the
  // start, so the answer isn't handled first.
  explorer::OnProbeTimeout();
  EXPECT_TRUE(p.pending.text.empty());
  EXPECT_EQ(p.probeToken, 4u);
  explorer::StartProbe(explorer::ParseLocation(W(dir_ + "/y")), {});
  p.frameWindow = nullptr;  // the destruction stops every announcement
  explorer::DestroyPane();
  EXPECT_TRUE(log.Has("list probe cancelled token=1 why=superseded path=" + dir_));
  EXPECT_TRUE(log.Has("list probe timeout token=3 path=" + dir_ + "/x"));
  EXPECT_TRUE(log.Has("list probe cancelled token=5 why=destroy"));
  // Destruction puts the token back to 0; it does not count on to 6.
  EXPECT_EQ(p.probeToken, 0u);
}

TEST_F(PaneNavigate, TheViewerListsLocationFollowsItsKind) {
  // Doubled and trailing slashes are removed from a folder's source. In an archive the location is
  // the entry up to its last backslash, and an entry at the top level gives the archive's own
  // path. An explicit list belongs to no single place, so its location is empty although a source
  // is set.
  const struct {
    bool archive, explicitList;
    std::wstring source, archivePath, entry;
    std::wstring location;
  } cases[] = {
      {false, false, L"/pics//trip/", L"", L"/pics/trip/a.jpg", L"/pics/trip"},
      {true, false, L"", L"/d/a.zip", L"/d/a.zip::dir\\sub\\x.jpg", L"/d/a.zip::dir\\sub"},
      {true, false, L"", L"/d/a.zip", L"/d/a.zip::x.jpg", L"/d/a.zip"},
      {false, true, L"/pics", L"", L"/pics/a.jpg", L""},
  };
  for (const auto& c : cases) {
    {
      // The list's fields are changed under its mutex, and the block ends before the functions
      // below are called. A std::mutex can't be locked twice by one thread, so holding it any
      // longer would hang as soon as one of them locks it too.
      std::lock_guard<std::mutex> lock(ctx_.fileList.Mutex());
      ctx_.fileList.isArchive = c.archive;
      ctx_.fileList.isExplicit = c.explicitList;
      ctx_.fileList.source = c.source;
      ctx_.fileList.archivePath = c.archivePath;
      ctx_.fileList.paths = {c.entry};
    }
    ctx_.nav.currentIndex = 0;
    EXPECT_EQ(explorer::ViewerListLocation(ctx_), c.location) << U(c.entry);
    // Each list must be recognised as the current source when asked for by its own location; the
    // explicit list is the exception.
    EXPECT_EQ(explorer::IsCurrentSource(ctx_, c.archivePath, c.location), !c.explicitList) << U(c.entry);
  }
}

TEST_F(PaneNavigate, ATreeMoveBesideTheImageIsDroppedWhenTheLocationMovedOn) {
  explorer::PaneState& p = explorer::Pane();
  p.created = true;
  p.loc = L"/elsewhere";
  // The click waits for /clicked, but the pane has meanwhile come to /elsewhere. Finishing the
  // move has to clear the flag even though nothing is opened; otherwise the old click would stay
  // pending.
  p.treeNavPending = true;
  p.treeNavPath = L"/clicked";
  LogCapture log;
  explorer::FinishTreeNavInImage(ctx_);
  EXPECT_FALSE(p.treeNavPending);
  EXPECT_TRUE(log.Has("list tree-nav image dropped clicked=/clicked loc=/elsewhere"));
}
