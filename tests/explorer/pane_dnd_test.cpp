// Drops onto the pane and the watch after a drag out: which dropped files really change folder,
// the refusals, the queue the frame's loop submits, the test drop through the armed drop target
// and through WM_DROPFILES, and the watch that sees dragged files leave.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "platform/window/common_controls.h"
#include "platform/window/drag_drop.h"
#include "tests/explorer/pane_fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_env.h"
#include "viewer/app/app_context.h"
#include "viewer/commands/file_lists.h"
#include "viewer/explorer/pane/pane_dnd.h"
#include "viewer/explorer/pane/pane_lists.h"
#include "viewer/explorer/pane/pane_state.h"

using app::AppContext;

namespace {

LRESULT Quiet(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

class PaneDnd : public ::testing::Test {
 protected:
  void SetUp() override {
    explorer::Pane() = explorer::PaneState{};
    window_ = panetest::MakeWindow(L"PaneDndTest", Quiet);
    ASSERT_TRUE(window_);
    root_ = testenv::MakeTempDir("dnd");
    for (const char* d : {"/A", "/A/B", "/C"}) ASSERT_EQ(::mkdir((root_ + d).c_str(), 0755), 0);
    for (const char* f : {"/A/x.jpg", "/A/y.jpg", "/C/z.jpg", "/C/a.zip"}) std::ofstream(root_ + f) << "x";
    explorer::PaneState& p = explorer::Pane();
    p.created = true;
    p.frameWindow = window_;
    p.loc = W("/A");
  }
  void TearDown() override {
    explorer::DisarmDropTargets();
    explorer::ClearDragOutWatch();
    explorer::Pane() = explorer::PaneState{};
    if (window_) DestroyWindow(window_);
  }
  std::wstring W(const char* rel) const { return plat::PathFromOs(root_ + rel); }
  HWND window_ = nullptr;
  std::string root_;
};

TEST_F(PaneDnd, PathHelpers) {
  EXPECT_EQ(explorer::ParentFolder(L"/a/b//c.jpg"), L"/a/b");
  EXPECT_EQ(explorer::ParentFolder(L"/c.jpg"), L"/");
  EXPECT_EQ(explorer::ParentFolder(L"c.jpg"), L"");
  EXPECT_EQ(explorer::ParentFolder(L"/z/a.zip::in\\x.jpg"), L"/z/a.zip::in");
  EXPECT_EQ(explorer::JoinPath(L"/a", L"b"), L"/a/b");
  EXPECT_EQ(explorer::JoinPath(L"/", L"b"), L"/b");
  EXPECT_EQ(explorer::JoinPath(L"", L"b"), L"b");
  EXPECT_EQ(explorer::LongPathForm(L"/a//b/"), L"/a/b");
}

TEST_F(PaneDnd, TheDropSplitsTheFilesThatChangeFolder) {
  struct Case {
    const char* name;
    std::vector<const char*> files;
    bool move, ctrl;
    const char* target;  // a folder tile, or null for the location
    bool queued;
    std::vector<const char*> other, same;
    const char* log;
  };
  const std::vector<Case> cases = {
      {"same folder", {"/A/x.jpg", "/A/y.jpg"}, false, false, nullptr, false, {}, {},
       "move=0 ctrl=0 same_folder=2 accepted=0 accepted_same=0 sub=0"},
      {"same folder with Ctrl", {"/A/x.jpg", "/A/y.jpg"}, false, true, nullptr, true, {}, {"/A/x.jpg", "/A/y.jpg"},
       "move=0 ctrl=1 same_folder=2 accepted=2 accepted_same=2 sub=0"},
      {"same folder as a move", {"/A/x.jpg"}, true, false, nullptr, false, {}, {},
       "move=1 ctrl=0 same_folder=1 accepted=0"},
      {"a move onto the subfolder tile", {"/A/x.jpg"}, true, false, "/A/B", true, {"/A/x.jpg"}, {},
       "move=1 ctrl=0 same_folder=0 accepted=1 accepted_same=0 sub=1"},
      {"two folders, one the destination", {"/C/z.jpg", "/A/x.jpg"}, true, false, nullptr, true, {"/C/z.jpg"}, {},
       "same_folder=1 accepted=1 accepted_same=0"},
      {"archive entries only", {"/C/a.zip::in.jpg"}, false, false, nullptr, false, {}, {}, "accepted=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    explorer::PaneState& p = explorer::Pane();
    p.pendingDrop = false;
    std::vector<std::wstring> files;
    for (const char* f : c.files) files.push_back(W(f));
    LogCapture log;
    const std::wstring target = c.target ? W(c.target) : std::wstring();
    EXPECT_EQ(explorer::HandleDrop(files, c.move, c.ctrl, target), c.queued);
    EXPECT_TRUE(log.Has(c.log)) << log.Text();
    EXPECT_EQ(p.pendingDrop, c.queued);
    if (!c.queued) continue;
    std::vector<std::wstring> other, same;
    for (const char* f : c.other) other.push_back(W(f));
    for (const char* f : c.same) same.push_back(W(f));
    EXPECT_EQ(p.pendingDropPaths, other);
    EXPECT_EQ(p.pendingDropSamePaths, same);
    EXPECT_EQ(p.pendingDropMove, c.move);
    EXPECT_EQ(p.pendingDropTarget, c.target ? W(c.target) : W("/A"));
  }
}

TEST_F(PaneDnd, ADropIsRefusedWhereNothingCanBeWritten) {
  struct Case {
    const char* name;
    void (*set)(explorer::PaneState&);
    const char* log;
  };
  const Case cases[] = {
      {"no location", [](explorer::PaneState& p) { p.loc.clear(); }, "drop denied:noloc n=1"},
      {"loading", [](explorer::PaneState& p) { p.loading = true; }, "drop denied:noloc n=1"},
      {"probe pending", [](explorer::PaneState& p) { p.pending.text = L"/elsewhere"; },
       "drop denied:pending n=1 pending=/elsewhere"},
      {"shell location", [](explorer::PaneState& p) { p.loc = L"shell:::{20D04FE0-3AEA-1069-A2D8-08002B30309D}"; },
       "drop denied:virtual n=1"},
      {"archive", [](explorer::PaneState& p) { p.arc = L"/z/a.zip"; }, "drop denied:archive n=1"},
      {"a drop pending", [](explorer::PaneState& p) { p.pendingDrop = true; }, "drop denied:busy n=1"},
      {"a file operation", [](explorer::PaneState& p) { p.fileOpBusy = true; }, "drop denied:busy n=1"},
      {"its own drag", [](explorer::PaneState& p) { p.dragging = true; }, "drop denied:busy n=1"},
  };
  const std::wstring loc = explorer::Pane().loc;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    explorer::PaneState& p = explorer::Pane();
    p.loc = loc;
    p.arc.clear();
    p.pending = {};
    p.loading = p.pendingDrop = p.fileOpBusy = p.dragging = false;
    c.set(p);
    const bool before = p.pendingDrop;
    LogCapture log;
    EXPECT_FALSE(explorer::HandleDrop({W("/C/z.jpg")}, false, false, {}));
    EXPECT_TRUE(log.Has(c.log)) << log.Text();
    EXPECT_EQ(p.pendingDrop, before);
  }
}

TEST_F(PaneDnd, TheQueuedDropIsTakenOutWhenTheLoopSubmitsIt) {
  ASSERT_TRUE(explorer::HandleDrop({W("/C/z.jpg")}, false, false, {}));
  MSG msg{};
  ASSERT_TRUE(PeekMessageW(&msg, window_, explorer::kDropSubmitMessage, explorer::kDropSubmitMessage, PM_REMOVE));
  AppContext ctx;
  LogCapture log;
  EXPECT_FALSE(explorer::SubmitPendingDrop(ctx));
  const explorer::PaneState& p = explorer::Pane();
  EXPECT_FALSE(p.pendingDrop);
  EXPECT_FALSE(p.pendingDropMove);
  EXPECT_TRUE(p.pendingDropPaths.empty());
  EXPECT_TRUE(p.pendingDropTarget.empty());
  // The copy went to the file-operation worker as a drop; a second message finds nothing, and
  // a new drop waits while the operation runs.
  EXPECT_TRUE(log.Has("start kind=copy n=1 same=0 dest=" + root_ + "/A")) << log.Text();
  EXPECT_TRUE(log.Has("tag=3"));
  EXPECT_TRUE(p.fileOpBusy);
  EXPECT_FALSE(explorer::SubmitPendingDrop(ctx));
  EXPECT_FALSE(explorer::HandleDrop({W("/C/z.jpg")}, false, false, {}));
  // The worker reports to the frame when the copy is done.
  constexpr UINT kResult = WM_APP + 48;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool reported = false;
  while (!reported && std::chrono::steady_clock::now() < until) {
    reported = PeekMessageW(&msg, window_, kResult, kResult, PM_REMOVE) != 0;
    if (!reported) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(reported);
  std::ifstream copied(root_ + "/A/z.jpg", std::ios::binary);
  std::string text;
  copied >> text;
  EXPECT_EQ(text, "x");
}

void WriteDropList(const std::vector<std::wstring>& paths) {
  const std::wstring file = explorer::TempFilePath(L"xq-uimode-drop.txt");
  ASSERT_FALSE(file.empty());
  std::ofstream out(plat::PathToOs(file), std::ios::binary);
  for (const auto& p : paths) out << plat::WideToUtf8(p) << " \r\n";
  out << "\n";
}

TEST_F(PaneDnd, TheTestDropGoesThroughTheArmedDropTarget) {
  explorer::PaneState& p = explorer::Pane();
  p.gridWindow = window_;
  {
    LogCapture log;
    explorer::ArmDropTargets();
    EXPECT_TRUE(log.Has("drop targets armed mode=ole grid=1 detail=0")) << log.Text();
  }
  EXPECT_EQ(p.dropMode, 1);
  WriteDropList({W("/C/z.jpg"), W("/A/x.jpg")});
  LogCapture log;
  explorer::TestDrop(0x01);  // a move with Shift, onto empty space
  EXPECT_TRUE(log.Has("ctrl drop mode=1 n=2 err=0 dropMode=1 target=0")) << log.Text();
  EXPECT_TRUE(log.Has("move=1 ctrl=0 same_folder=1 accepted=1 accepted_same=0 sub=0")) << log.Text();
  EXPECT_TRUE(log.Has("ctrl drop dropped effect=0 logical=2")) << log.Text();
  EXPECT_TRUE(p.pendingDrop);
  EXPECT_EQ(p.pendingDropPaths, std::vector<std::wstring>{W("/C/z.jpg")});
  // While a drop waits, the target refuses the next drag at its entry.
  LogCapture second;
  explorer::TestDrop(0x03);
  EXPECT_TRUE(second.Has("drop enter refused")) << second.Text();
  EXPECT_TRUE(second.Has("ctrl drop enter effect=0")) << second.Text();
}

TEST_F(PaneDnd, TheTestDropThroughWmDropFilesForcesItsKeys) {
  explorer::PaneState& p = explorer::Pane();
  p.gridWindow = window_;
  p.dropMode = 2;
  ASSERT_TRUE(SetWindowSubclass(window_, explorer::DropFilesSubclassProc, 6, 0));
  WriteDropList({W("/C/z.jpg")});
  LogCapture log;
  explorer::TestDrop(0x02);  // a copy with Ctrl
  EXPECT_TRUE(log.Has("drop wm_dropfiles n=1 shift=0 ctrl=1 where=0")) << log.Text();
  EXPECT_EQ(p.forcedDropKeys, -1);
  RemoveWindowSubclass(window_, explorer::DropFilesSubclassProc, 6);
}

TEST_F(PaneDnd, TheWatchSeesDraggedFilesLeaveAndEnds) {
  explorer::PaneState& p = explorer::Pane();
  AppContext ctx;
  const double now = perf::NowMs();
  p.dragOutPaths = {W("/A/x.jpg"), W("/A/y.jpg")};
  p.dragOutStartMs = p.dragOutLastGoneMs = now - 1500;
  std::remove((root_ + "/A/x.jpg").c_str());  // the target moved one file away
  explorer::PollDragOut(ctx);
  EXPECT_EQ(p.dragOutPaths, std::vector<std::wstring>{W("/A/y.jpg")});
  EXPECT_EQ(p.dragOutMoved, 1u);
  EXPECT_FALSE(p.undoNoticeArmed);  // a file just left: the watch goes on
  p.dragOutLastGoneMs -= 500;
  LogCapture log;
  explorer::PollDragOut(ctx);
  EXPECT_TRUE(log.Has("dragout done async=0 moved=1 ")) << log.Text();
  EXPECT_TRUE(log.Has(" probed=1")) << log.Text();
  EXPECT_TRUE(p.undoNoticeArmed);
  EXPECT_TRUE(p.dragOutPaths.empty());
  EXPECT_EQ(p.dragOutMoved, 0u);
}

TEST_F(PaneDnd, ACopyDragsWatchEndsAfterASecondWithoutANotice) {
  explorer::PaneState& p = explorer::Pane();
  AppContext ctx;
  p.dragOutPaths = {W("/A/x.jpg")};
  p.dragOutStartMs = p.dragOutLastGoneMs = perf::NowMs() - 200;
  explorer::PollDragOut(ctx);
  EXPECT_EQ(p.dragOutPaths.size(), 1u);  // less than a second since the drop
  p.dragOutStartMs = p.dragOutLastGoneMs = perf::NowMs() - 1100;
  LogCapture log;
  explorer::PollDragOut(ctx);
  EXPECT_TRUE(log.Has("dragout done async=0 moved=0 ")) << log.Text();
  EXPECT_FALSE(p.undoNoticeArmed);
  EXPECT_TRUE(p.dragOutPaths.empty());
}

TEST_F(PaneDnd, AMoveDropStillInProgressHoldsTheWatchAndTheClose) {
  explorer::PaneState& p = explorer::Pane();
  AppContext ctx;
  testenv::ScopedEnv hooks("PELLAVO_TEST_HOOKS", "1");
  testenv::ScopedEnv answer("PELLAVO_TEST_DRAG_ANSWER", "move");
  const std::wstring file = W("/A/x.jpg");
  // The target answered a move and has not taken the file yet.
  commands::DragOutResult r = commands::DragOutFiles(nullptr, {file});
  ASSERT_EQ(r.hr, DRAGDROP_S_DROP);
  p.dragOutObjects.push_back(r.data.release());
  p.dragOutPaths = {file};
  p.dragOutStartMs = p.dragOutLastGoneMs = perf::NowMs() - 5000;
  explorer::PollDragOut(ctx);
  EXPECT_EQ(p.dragOutPaths.size(), 1u);  // the drop is still in progress: the watch goes on
  EXPECT_EQ(p.dragOutObjects.size(), 1u);
  // A close while it runs waits up to three seconds, then goes on.
  p.closeDeferredPoll = true;
  p.closeDeferredStartMs = perf::NowMs();
  explorer::PollDragOut(ctx);
  EXPECT_TRUE(p.closeDeferredPoll);
  p.closeDeferredStartMs -= 3100;
  LogCapture log;
  explorer::PollDragOut(ctx);
  EXPECT_TRUE(log.Has("inop=1 close_resumed=1 capped=1")) << log.Text();
  EXPECT_TRUE(log.Has("frame close resumed after async drop")) << log.Text();
  EXPECT_FALSE(p.closeDeferredPoll);
  EXPECT_TRUE(p.dragOutObjects.empty());
  MSG msg{};
  EXPECT_TRUE(PeekMessageW(&msg, window_, WM_CLOSE, WM_CLOSE, PM_REMOVE));
}

// A watched path on a mount that may stall is never asked for, wherever it stands in the watch;
// the local ones after it still are. The stall hook stands for such a mount; it is read once a
// process, so the check runs in a process of its own.
TEST_F(PaneDnd, TheWatchLeavesSlowPathsAloneAndProbesTheOthers) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testenv::ScopedEnv hooks("PELLAVO_TEST_HOOKS", "1");
  testenv::ScopedEnv stall("PELLAVO_TEST_STALL_PATH", root_ + "/C|0");
  const auto check = [this] {
    // In the check's own process the folder of the slow files is the first process's.
    const std::string hook = std::getenv("PELLAVO_TEST_STALL_PATH");
    const std::string slow = hook.substr(0, hook.rfind('|')) + "/z.jpg";
    std::remove(slow.c_str());  // gone, but never asked for
    std::remove((root_ + "/A/x.jpg").c_str());
    explorer::PaneState& p = explorer::Pane();
    AppContext ctx;
    p.dragOutPaths = {plat::PathFromOs(slow), W("/A/x.jpg"), W("/A/y.jpg")};
    p.dragOutStartMs = p.dragOutLastGoneMs = perf::NowMs() - 200;
    explorer::PollDragOut(ctx);
    const bool mixed = p.dragOutPaths == std::vector<std::wstring>{plat::PathFromOs(slow), W("/A/y.jpg")} &&
                       p.dragOutMoved == 1;
    // Only slow paths left: nothing can be probed and the watch ends at once.
    p.dragOutPaths = {plat::PathFromOs(slow)};
    p.dragOutMoved = 0;
    LogCapture log;
    explorer::PollDragOut(ctx);
    const bool ended = p.dragOutPaths.empty() && log.Has("moved=0 ") && log.Has(" probed=0");
    std::fprintf(stderr, "mixed=%d ended=%d\n", mixed ? 1 : 0, ended ? 1 : 0);
    std::exit(mixed && ended ? 0 : 1);
  };
  EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), "mixed=1 ended=1");
}

}  // namespace
