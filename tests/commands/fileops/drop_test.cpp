// The explorer's drop target: files only, Shift moves, a move the host takes is answered
// "nothing taken" with the optimized-move values set, refusals end with no effect; drags out.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/drag_drop.h"
#include "tests/support/log_capture.h"
#include "platform/text/text.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"
#include "viewer/commands/file_lists.h"

namespace {

namespace fo = commands;

// Plays both sides of a file drag: a DropTarget is fed data objects and key states by hand, and
// DragOutFiles is run with the desktop's reply taken from PELLAVO_TEST_DRAG_ANSWER. On the drop
// side Host keeps what the target's callback was given and decides whether the drop is taken. On
// the way out the checks read the result, the recorded paths and the text of DescribeDataObject.
// The move case also needs real files, since its progress is judged by whether they still exist.
struct Host {
  std::vector<std::wstring> paths;
  bool move = false;
  int calls = 0;
  bool answer = true;
};

// The callback holds the host by reference, so the host must outlive the target. It also reads
// host.answer at each drop, which lets a test turn an accepting host into a refusing one without a
// new target.
fo::DropTarget MakeTarget(Host& host) {
  fo::DropTarget t;
  t.onDrop = [&host](const std::vector<std::wstring>& p, bool move, bool, const std::wstring&) {
    ++host.calls;
    host.paths = p;
    host.move = move;
    return host.answer;
  };
  return t;
}

TEST(DropTarget, ShiftMovesElseCopiesWithinWhatTheSourceAllows) {
  Host host;
  fo::DropTarget t = MakeTarget(host);
  std::unique_ptr<IDataObject> data(plat::CreateFileDataObject({L"/a/x.jpg"}));
  // Shift asks for a move but settles for a copy when the source allows only that. The reverse
  // does not hold: without Shift, a source that allows only a move gets NONE, so files are not
  // moved unasked.
  const struct {
    DWORD keys, allowed, expect;
  } cases[] = {{0, DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_COPY},
               {MK_SHIFT, DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_MOVE},
               {MK_SHIFT, DROPEFFECT_COPY, DROPEFFECT_COPY},
               {0, DROPEFFECT_MOVE, DROPEFFECT_NONE}};
  for (const auto& c : cases) {
    // The effect goes in as what the source allows and comes out as the choice, so it has to be
    // set again before every call.
    DWORD effect = c.allowed;
    t.DragEnter(data.get(), c.keys, POINTL{0, 0}, &effect);
    EXPECT_EQ(effect, c.expect) << c.keys << " " << c.allowed;
    t.DragLeave();
  }
  // A data object without paths is refused at entry, and a drop of it does not reach the host.
  std::unique_ptr<IDataObject> none(plat::CreateFileDataObject({}));
  DWORD effect = DROPEFFECT_COPY;
  t.DragEnter(none.get(), 0, POINTL{0, 0}, &effect);
  EXPECT_EQ(effect, DROPEFFECT_NONE);
  effect = DROPEFFECT_COPY;
  t.Drop(none.get(), 0, POINTL{0, 0}, &effect);
  EXPECT_EQ(host.calls, 0);
}

TEST(DropTarget, AnAcceptedMoveAnswersNothingTakenWithTheOptimizedMoveValues) {
  Host host;
  fo::DropTarget t = MakeTarget(host);
  std::unique_ptr<IDataObject> data(plat::CreateFileDataObject({L"/a/x.jpg", L"/a/y.png"}));
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  t.DragEnter(data.get(), MK_SHIFT, POINTL{0, 0}, &effect);
  LogCapture log;
  effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  EXPECT_EQ(t.Drop(data.get(), MK_SHIFT, POINTL{0, 0}, &effect), S_OK);
  EXPECT_EQ(effect, DROPEFFECT_NONE);
  EXPECT_TRUE(host.move);
  EXPECT_EQ(host.paths, (std::vector<std::wstring>{L"/a/x.jpg", L"/a/y.png"}));
  // 9 is neither of the expected values, so a call that left its output alone would show.
  DWORD performed = 9, logical = 9;
  EXPECT_TRUE(data->GetEffectValue(L"Performed DropEffect", &performed));
  EXPECT_TRUE(data->GetEffectValue(L"Logical Performed DropEffect", &logical));
  // The two values differ on purpose: the host has moved the files itself, so the source must see
  // NONE and delete nothing, while the logical value still says that it was a move.
  EXPECT_EQ(performed, DROPEFFECT_NONE);
  EXPECT_EQ(logical, DROPEFFECT_MOVE);
  EXPECT_TRUE(log.Has("drop move accepted n=2 -> effect=NONE performed=1 logical=1"));
  // A refusing host: nothing taken.
  host.answer = false;
  effect = DROPEFFECT_COPY;
  t.DragEnter(data.get(), 0, POINTL{0, 0}, &effect);
  effect = DROPEFFECT_COPY;
  t.Drop(data.get(), 0, POINTL{0, 0}, &effect);
  EXPECT_EQ(effect, DROPEFFECT_NONE);
  // A host that refuses at entry.
  t.canDrop = [] { return false; };
  effect = DROPEFFECT_COPY;
  t.DragEnter(data.get(), 0, POINTL{0, 0}, &effect);
  EXPECT_EQ(effect, DROPEFFECT_NONE);
  // The refusal is kept in the target as well as in the effect.
  EXPECT_FALSE(t.accepted);
}

TEST(DragOut, ArchiveEntriesAreLeftOutAndTheEffectComesBack) {
  testenv::EnsureQtApp();
  setenv("PELLAVO_TEST_HOOKS", "1", 1);
  setenv("PELLAVO_TEST_DRAG_ANSWER", "move", 1);
  // With the archive entry left out nothing remains to drag, so there is no data object and the
  // result is a failure.
  fo::DragOutResult none = fo::DragOutFiles(nullptr, {L"/a.zip::in.jpg"});
  EXPECT_FALSE(none.data);
  EXPECT_EQ(none.hr, E_FAIL);
  fo::DragOutResult r = fo::DragOutFiles(nullptr, {L"/p/a.jpg", L"/a.zip::in.jpg"});
  EXPECT_EQ(r.hr, DRAGDROP_S_DROP);
  EXPECT_EQ(r.effect, DROPEFFECT_MOVE);
  EXPECT_FALSE(r.async);
  EXPECT_EQ(plat::LastDragOut().paths, std::vector<std::wstring>{L"/p/a.jpg"});
  EXPECT_NE(fo::DescribeDataObject(r.data.get()).find("path=/p/a.jpg\npaths=1\n"), std::string::npos);
  unsetenv("PELLAVO_TEST_DRAG_ANSWER");
}

// The desktop's drag protocol hands the data over after the drag returned, so a drop answered
// with a move stays in progress while a dragged file is still there; a copy never is.
TEST(DragOut, AMoveDropIsInProgressWhileADraggedFileIsThere) {
  testenv::EnsureQtApp();
  setenv("PELLAVO_TEST_HOOKS", "1", 1);
  const std::string dir = testenv::MakeTempDir("asyncdrop");
  const std::string a = dir + "/a.jpg", b = dir + "/b.jpg";
  for (const auto& f : {a, b}) std::ofstream(f) << "x";
  const std::vector<std::wstring> files{plat::PathFromOs(a), plat::PathFromOs(b)};
  struct Case {
    const char* answer;
    bool inProgress;
  };
  // Both files exist during the copy and none cases, so false there comes from the answer and not
  // from missing files. The move case stays last because it deletes them.
  for (const Case& c : {Case{"copy", false}, Case{"none", false}, Case{"move", true}}) {
    SCOPED_TRACE(c.answer);
    setenv("PELLAVO_TEST_DRAG_ANSWER", c.answer, 1);
    fo::DragOutResult r = fo::DragOutFiles(nullptr, files);
    ASSERT_TRUE(r.data);
    EXPECT_FALSE(r.async);
    EXPECT_EQ(fo::IsAsyncDropInProgress(r.data.get()), c.inProgress);
    if (!c.inProgress) continue;
    EXPECT_NE(fo::DescribeDataObject(r.data.get()).find("inOperation=1\n"), std::string::npos);
    std::remove(a.c_str());
    EXPECT_TRUE(fo::IsAsyncDropInProgress(r.data.get()));  // b is still there
    std::remove(b.c_str());
    EXPECT_FALSE(fo::IsAsyncDropInProgress(r.data.get()));
  }
  // A data object that no drag made is never in progress.
  std::unique_ptr<IDataObject> plain(fo::DataObjectForPaths(files));
  EXPECT_FALSE(fo::IsAsyncDropInProgress(plain.get()));
  EXPECT_FALSE(fo::IsAsyncDropInProgress(nullptr));
  unsetenv("PELLAVO_TEST_DRAG_ANSWER");
}

}  // namespace
