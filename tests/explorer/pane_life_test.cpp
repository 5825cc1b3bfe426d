// The pane's start from its settings, its first folder, the grid's cell sizes and the layout
// of its children, and the path probe worker.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "platform/registry/registry.h"
#include "tests/explorer/pane_fixtures.h"
#include "tests/support/file_helpers.h"
#include "tests/support/log_capture.h"
#include "tests/support/message_pump.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"
#include "viewer/app/app_context.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/explorer_settings.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_layout.h"
#include "viewer/explorer/pane/pane_life.h"
#include "viewer/explorer/pane/pane_lists.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/explorer/pane/probe_worker.h"

using app::AppContext;
using testfiles::W;

namespace {

using panetest::ClearExplorerValue;

// An empty optional removes the value, so a test can tell a setting that is missing from one
// stored as 0.
void PutDword(const wchar_t* name, std::optional<DWORD> v) {
  if (v)
    explorer::WriteExplorerDword(name, static_cast<int>(*v));
  else ClearExplorerValue(name);
}

// The settings cleared around each test of the fixture. A test that stores another value has to
// add its name here, or that value stays for the tests that run later.
constexpr const wchar_t* kValues[] = {L"TreeWidth", L"PreviewHeight", L"StartView", L"ViewMode", L"StartMode",
                                      L"StartFolder", L"LastFolder", L"FavSeeded", L"FavDir0", L"GridCellSize"};

// Stored settings outlive a test as well as the shared pane state does, so both are cleared on the
// way in, in case an earlier run broke off, and again on the way out.
class PaneLife : public ::testing::Test {
 protected:
  void SetUp() override {
    explorer::Pane() = explorer::PaneState{};
    for (const wchar_t* v : kValues) ClearExplorerValue(v);
  }
  void TearDown() override {
    // The pane is shut down before the values are cleared, so anything it might store on the way
    // would be removed too.
    explorer::DestroyPane();
    explorer::Pane() = explorer::PaneState{};
    for (const wchar_t* v : kValues) ClearExplorerValue(v);
  }
};

}  // namespace

TEST_F(PaneLife, FirstStartReadsClampedSettingsAndSeedsTheDownloads) {
  const std::string downloads = testenv::MakeTempDir("dl");
  // Points the downloads folder at a temporary one that exists, so the seeding finds exactly one
  // favorite on any machine.
  testenv::ScopedEnv env("XDG_DOWNLOAD_DIR", downloads);
  PutDword(L"StartView", 3);
  PutDword(L"TreeWidth", 50);
  PutDword(L"PreviewHeight", 601);
  AppContext ctx;
  LogCapture log;
  ASSERT_TRUE(explorer::InitPane(nullptr, ctx));
  // A second start of a running pane reports success but does nothing; the single "list init" line
  // counted below proves it.
  EXPECT_TRUE(explorer::InitPane(nullptr, ctx));
  // StartView 3 becomes view 2, as the stored value counts from one. The width 50 is raised to 120
  // and the height 601 lowered to 600.
  EXPECT_TRUE(log.Has("list init view=2 tree=1/120dip preview=1/600dip fav=1 recent=0"));
  EXPECT_TRUE(log.Has("list favorites seeded n=1"));
  EXPECT_EQ(log.Count("list init "), 1u);
  explorer::DestroyPane();
  EXPECT_FALSE(explorer::Pane().inited);
  // The second start tries the opposite ends of both ranges: 5000 has to come down to 800, and 99
  // go up to 100.
  PutDword(L"TreeWidth", 5000);
  PutDword(L"PreviewHeight", 99);
  ASSERT_TRUE(explorer::InitPane(nullptr, ctx));
  EXPECT_EQ(explorer::Pane().treeDip, 800);
  EXPECT_EQ(explorer::Pane().previewDip, 100);
  EXPECT_EQ(explorer::Pane().favDirs.size(), 1u);  // read back, not seeded again
}

TEST(PaneViewMode, StartViewWinsOverViewMode) {
  // StartView is valid from 1 to 3 and gives modes 0 to 2. Outside that range, as with 0 and 4, or
  // when it wasn't read, ViewMode decides, and its 7 is cut to 2. With neither read the mode is 0.
  const struct {
    int startView;
    bool svRead;
    int viewMode;
    bool vmRead;
    int mode;
  } cases[] = {{0, true, 1, true, 1}, {4, true, 1, true, 1}, {3, true, 0, true, 2}, {1, true, 2, true, 0},
               {0, false, 7, true, 2}, {0, false, 0, false, 0}, {2, true, 0, false, 1}};
  for (const auto& c : cases)
    EXPECT_EQ(explorer::ViewModeFromSettings(c.startView, c.svRead, c.viewMode, c.vmRead), c.mode) << c.startView;
}

TEST_F(PaneLife, StartFolderFallsBackFromFixedToLastToPictures) {
  const std::string pictures = testenv::MakeTempDir("pics");
  const std::string fixed = testenv::MakeTempDir("fixed"), last = testenv::MakeTempDir("last");
  testenv::ScopedEnv env("XDG_PICTURES_DIR", pictures);
  // Mode 1 prefers the fixed folder, which wins here although a valid last folder is stored as
  // well.
  PutDword(L"StartMode", 1);
  explorer::WriteExplorerString(L"StartFolder", W(fixed));
  explorer::WriteExplorerString(L"LastFolder", W(last));
  EXPECT_EQ(explorer::ComputeStartFolder(), W(fixed));
  explorer::WriteExplorerString(L"StartFolder", W(fixed + "/gone"));
  EXPECT_EQ(explorer::ComputeStartFolder(), W(last));
  PutDword(L"StartMode", 0);
  // The archive really exists as a file, so the next two checks show that neither a place inside
  // it nor the file itself is accepted as a start folder.
  testfiles::Write(last + "/a.zip", "PK");
  explorer::WriteExplorerString(L"LastFolder", W(last + "/a.zip::dir"));
  EXPECT_EQ(explorer::ComputeStartFolder(), W(pictures));
  explorer::WriteExplorerString(L"LastFolder", W(last + "/a.zip"));  // a file, not a folder
  EXPECT_EQ(explorer::ComputeStartFolder(), W(pictures));
  EXPECT_TRUE(explorer::Pane().deferredStart.empty());
  // With the pictures folder missing too, the chain ends in an empty string and not in a folder
  // that can't be opened.
  testenv::ScopedEnv gone("XDG_PICTURES_DIR", pictures + "/none");
  EXPECT_EQ(explorer::ComputeStartFolder(), L"");
}

TEST_F(PaneLife, CancellingWithoutALabelEditLogsNothing) {
  AppContext ctx;
  LogCapture log;
  // Marks the pane as created without building a tree, so the false answer is checked for a pane
  // past its start that has no edit open.
  explorer::Pane().created = true;
  EXPECT_FALSE(explorer::CancelTreeLabelEdit(ctx, "fileop"));
  EXPECT_FALSE(log.Has("tree label-edit cancel"));
}

TEST(PaneGrid, CellSizesSnapToTheSteps) {
  // The steps lie 32 apart from 96 to 256, and a tie goes to the smaller one: 112 is midway
  // between 96 and 128 and gives 96. The largest DWORD has to end at 256; read as a signed -1 it
  // would fall to 96.
  const struct {
    DWORD stored;
    float size;
  } cases[] = {{175, 160}, {112, 96}, {0, 96}, {1000, 256}, {160, 160}, {208, 192}, {0xFFFFFFFF, 256}};
  for (const auto& c : cases) EXPECT_EQ(explorer::SnapCellSize(c.stored), c.size) << c.stored;
  // The step is the index of the nearest size, with the same rule for ties: 144 still belongs to
  // 128, step 1, and 145 to 160, step 2.
  const struct {
    float dip;
    int step;
  } steps[] = {{96, 0}, {112, 0}, {113, 1}, {144, 1}, {145, 2}, {176, 2}, {177, 3}, {256, 5}, {999, 5}, {10, 0}};
  for (const auto& s : steps) EXPECT_EQ(explorer::CellSizeStep(s.dip), s.step) << s.dip;
}

TEST(PaneGrid, LayoutPlacesTreePreviewAndList) {
  explorer::PaneState& p = explorer::Pane();
  p = explorer::PaneState{};
  p.visible = true;
  p.treeDip = 250;
  p.previewDip = 240;
  // The area is 1000 by 700 and the gaps are 6. The tree's height is 700 - 240 - 6 = 454, the
  // preview starts 454 + 6 = 460 below the top, and the list gets 1000 - 250 - 6 = 744.
  explorer::PaneLayout l = explorer::ComputePaneLayout(RECT{10, 20, 1010, 720});
  EXPECT_TRUE(l.moveTree && l.movePreview && l.moveList);
  EXPECT_EQ(l.tree.right - l.tree.left, 250);
  EXPECT_EQ(l.tree.bottom - l.tree.top, 454);
  EXPECT_EQ(l.tree.top, 20);
  EXPECT_EQ(l.preview.top, 20 + 460);
  EXPECT_EQ(l.preview.bottom - l.preview.top, 240);
  EXPECT_EQ(l.list.left, 10 + 256);
  EXPECT_EQ(l.list.right - l.list.left, 744);
  // In a narrow area the tree gives way although 250 is set: 180 + 6 + 114 makes up the 300.
  l = explorer::ComputePaneLayout(RECT{0, 0, 300, 700});
  EXPECT_EQ(l.tree.right - l.tree.left, 180);
  EXPECT_EQ(l.list.right - l.list.left, 114);
  // Without the tree, the preview takes the full height of the left column; with both off, the
  // list starts at the left edge.
  p.treePane = false;
  l = explorer::ComputePaneLayout(RECT{0, 0, 1000, 700});
  EXPECT_FALSE(l.moveTree);
  EXPECT_EQ(l.preview.top, 0);
  EXPECT_EQ(l.preview.bottom, 700);
  p.previewPane = false;
  l = explorer::ComputePaneLayout(RECT{0, 0, 1000, 700});
  EXPECT_EQ(l.list.left, 0);
  EXPECT_FALSE(explorer::ComputePaneLayout(RECT{0, 0, 0, 700}).moveList);
  // An area with no width places nothing, but it is still remembered as the pane's area.
  explorer::LayoutPane(RECT{5, 6, 5, 600});
  EXPECT_EQ(p.area.left, 5);
  EXPECT_EQ(p.area.bottom, 600);
  p = explorer::PaneState{};
}

namespace {

// A window that counts the probe announcements.
struct ProbeSink {
  // Static because the window procedure has no object to count in. Two sinks alive at once would
  // share the count.
  static inline int posts = 0;
  static LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == explorer::kProbeResultsMessage) ++posts;
    return DefWindowProcW(h, m, w, l);
  }
  HWND window = nullptr;
  ProbeSink() {
    window = panetest::MakeWindow(L"PaneProbeSink", &Proc);
    // Zeroed after the window exists, so the count starts fresh for each sink.
    posts = 0;
  }
  ~ProbeSink() { DestroyWindow(window); }
};

}  // namespace

TEST(PathProbe, OneThreadAnswersTheLastTokenOfAPath) {
  // Declared before the worker and so destroyed after it: the window outlives the worker that
  // posts to it.
  ProbeSink sink;
  ASSERT_TRUE(sink.window);
  const std::string d = testenv::MakeTempDir("probe");
  explorer::PathProbeWorker w;
  w.Start(1, W(d));  // no window was ever set: nothing happens
  EXPECT_EQ(w.InFlight(), 0u);
  w.SetNotifyWindow(sink.window);
  LogCapture log;
  // Two requests for one path in a row. The second may join the running probe or come after it has
  // ended, so the checks allow either and insist just on the last token being 6.
  w.Start(5, W(d));
  w.Start(6, W(d));
  std::vector<explorer::PathProbeWorker::Result> got;
  // Results are gathered over several rounds of the pump, as the answers may not all arrive in the
  // same one.
  ASSERT_TRUE(testwin::Pump([&] {
    for (auto& r : w.TakeResults()) got.push_back(r);
    return !got.empty() && w.InFlight() == 0;
  }));
  ASSERT_GE(got.size(), 1u);
  EXPECT_EQ(got.back().token, 6u);
  EXPECT_TRUE(got.back().attributes & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_LE(log.Count("list probe joined"), 1u);
  // A missing path is answered, not failed.
  w.Start(7, W(d + "/missing"));
  got.clear();
  // The result can be taken before its notice is dispatched: the pump waits for both.
  ASSERT_TRUE(testwin::Pump([&] {
    for (auto& r : w.TakeResults()) got.push_back(r);
    return !got.empty() && sink.posts >= 2;
  }));
  EXPECT_EQ(got[0].token, 7u);
  EXPECT_EQ(got[0].attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_GE(sink.posts, 2);
}

// The probe waits on the stall hook, so the detach surely comes while it runs (a probe that ended
// first may post, and rightly). The hook is read once a process: the check runs in its own.
TEST(PathProbe, NothingIsPostedAfterTheWorkerIsDetached) {
  // In this style the check runs in a newly started process, which runs the test again from its
  // top and therefore reads the hook variables afresh.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string d = testenv::MakeTempDir("probe-detach");
  testenv::ScopedEnv hooks("PELLAVO_TEST_HOOKS", "1");
  testenv::ScopedEnv stall("PELLAVO_TEST_STALL_PATH", d + "|300");
  const auto check = [&d] {
    ProbeSink sink;
    explorer::PathProbeWorker w;
    w.SetNotifyWindow(sink.window);
    w.Start(3, W(d));
    // Called straight after the start, while the probe is still held by the stall.
    w.Detach();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    // The condition is never true, so the pump runs for its whole time and delivers any
    // announcement waiting for the sink. Without it a posted message would stay in the queue
    // uncounted.
    testwin::Pump([] { return false; }, std::chrono::milliseconds(100));
    const bool quiet = w.TakeResults().empty() && w.InFlight() == 0 && sink.posts == 0;
    std::fprintf(stderr, "posts=%d\n", sink.posts);
    // The verdict travels as the exit code, since the parent process sees just that and the error
    // output.
    std::exit(quiet ? 0 : 1);
  };
  EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), "");
}

TEST_F(PaneLife, TheNameFilterIsStoredLowerCasedAndTheViewModeIsSaved) {
  AppContext ctx;
  explorer::PaneState& p = explorer::Pane();
  LogCapture log;
  // The wildcard makes this a pattern, while "Trip" below is plain text. The stored text is
  // lower-cased, but the log keeps it as typed.
  explorer::ApplyNameFilter(ctx, L"IMG_*.JPG");
  EXPECT_EQ(p.model.filterText, L"img_*.jpg");
  EXPECT_TRUE(p.model.filterIsPattern);
  explorer::ApplyNameFilter(ctx, L"Trip");
  EXPECT_EQ(p.model.filterText, L"trip");
  EXPECT_FALSE(p.model.filterIsPattern);
  EXPECT_FALSE(p.selChangeMuted);
  // 7 is cut to the last mode, 2, and the cut value is the one saved.
  explorer::SetViewMode(ctx, 7);
  EXPECT_EQ(p.viewMode, 2);
  DWORD saved = 0;
  EXPECT_TRUE(explorer::ReadExplorerDword(L"ViewMode", saved));
  EXPECT_EQ(saved, 2u);
  EXPECT_TRUE(log.Has("list filter 'IMG_*.JPG' count=0 sel=0"));
  EXPECT_TRUE(log.Has("list viewmode=2"));
}

TEST_F(PaneLife, TheSelectionRestoreTakesThePathsAskedForThenTheViewersEntry) {
  AppContext ctx;
  explorer::PaneState& p = explorer::Pane();
  p.created = true;
  // The model keeps a plain pointer to a list local to this test. It is cleared on the last line
  // because the context is gone by the time TearDown shuts the pane down.
  p.model.list = &ctx.fileList;
  {
    std::lock_guard<std::mutex> lock(ctx.fileList.Mutex());
    ctx.fileList.paths = {L"/d/a.jpg", L"/d/b.jpg", L"/d/c.jpg"};
  }
  ctx.nav.currentIndex = 2;
  LogCapture log;
  // One of the two paths is no longer in the list. It is passed over, and the other is still
  // selected, as the log's "n=1 of 2" shows.
  p.pendingSelPaths = {L"/d/b.jpg", L"/d/gone.jpg"};
  explorer::RestoreSelection(ctx, false);
  EXPECT_TRUE(p.pendingSelPaths.empty());
  EXPECT_EQ(p.wantShow, -1);  // another entry than the viewer's: the viewer is asked to follow
  // The asked-for paths were used up by the first call, so this one falls back to the viewer's
  // entry, index 2.
  explorer::RestoreSelection(ctx, true);
  EXPECT_EQ(p.wantShow, 2);
  p.wantShow = -1;
  // The skip works once: the call clears the flag and leaves wantShow at the -1 set just before,
  // where the viewer's entry would have made it 2.
  p.upSkipSelSync = true;
  explorer::RestoreSelection(ctx, false);
  EXPECT_FALSE(p.upSkipSelSync);
  EXPECT_EQ(p.wantShow, -1);
  EXPECT_TRUE(log.Has("list sel-restore n=1 of 2"));
  EXPECT_TRUE(log.Has("list sel-sync skipped (up — came-from tile keeps the focus) nav=2"));
  p.model.list = nullptr;
}
