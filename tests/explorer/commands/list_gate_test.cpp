// The list state's command gate: its order of refusals, what it hands to the list commands,
// and the undo notice after a move or copy.
#include <functional>
#include <string>

#include "tests/explorer/commands/commands_fixture.h"
#include "viewer/explorer/commands/list_commands.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/foundation/command_ids.h"

using cmdtest::Item;
using cmdtest::Job;
using cmdtest::MarkRunning;
using cmdtest::PaneCommands;

// Each row sets up one obstacle and expects the matching refusal. The second row has two, a
// pending drop and an empty selection, and has to answer busy, which shows that the busy check
// comes first. Commands the gate does not handle return false with an empty route, so the viewer
// gets them.
TEST_F(PaneCommands, TheGateRefusesInItsOrder) {
  struct Row {
    const char* name;
    std::function<void(explorer::PaneState&)> setup;
    unsigned id;
    bool consumed;
    const char* route;
    const char* log;
  };
  const Row rows[] = {
      {"busy paste", [](explorer::PaneState& p) { p.fileOpBusy = true; }, cmdid::kExplorerPasteFiles, true,
       "denied:busy", "list cmd denied:busy id=40241"},
      {"busy delete before the selection", [](explorer::PaneState& p) { p.pendingDrop = true; }, cmdid::kFileDelete,
       true, "denied:busy", "list cmd denied:busy id=40102"},
      {"busy leaves view commands alone", [](explorer::PaneState& p) { p.fileOpBusy = true; }, cmdid::kZoomIn, false,
       "", nullptr},
      {"paste while loading", [](explorer::PaneState& p) { p.loading = true; }, cmdid::kExplorerPasteFiles, true,
       "denied:noloc", "list cmd denied:noloc id=40241 loading=1"},
      {"paste during a probe", [](explorer::PaneState& p) { p.pending.text = L"/slow/x"; },
       cmdid::kExplorerPasteFiles, true, "denied:pending", "list cmd denied:pending id=40241"},
      {"paste into a shell location", [](explorer::PaneState& p) { p.loc = L"shell:RecycleBinFolder"; },
       cmdid::kExplorerPasteFiles, true, "denied:virtual", "list cmd denied:virtual id=40241"},
      {"paste into an archive", [](explorer::PaneState& p) { p.arc = L"/photos/a.zip"; }, cmdid::kExplorerPasteFiles,
       true, "denied:archive", "list cmd denied:archive id=40241"},
      {"not list-mutating", [](explorer::PaneState&) {}, cmdid::kNavNext, false, "", nullptr},
      {"delete with nothing selected", [](explorer::PaneState&) {}, cmdid::kFileDelete, true, "denied:nosel",
       "list cmd denied:nosel id=40102 sel=0 sole=-1 nav=-1 loading=0"},
  };
  // Resets every field that a setup above changes, because the pane is shared by all rows. A row
  // that touches another field needs its reset added here.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    explorer::Pane().fileOpBusy = explorer::Pane().pendingDrop = explorer::Pane().loading = false;
    explorer::Pane().pending = {};
    explorer::Pane().arc.clear();
    explorer::Pane().loc = L"/photos/d";
    row.setup(explorer::Pane());
    LogCapture log;
    EXPECT_EQ(explorer::FilterListCommand(*ctx, row.id), row.consumed);
    // The loop does not clear the route, so an empty one after a refused row shows that the gate
    // clears it on each call.
    EXPECT_EQ(Route(), row.route);
    if (row.log) EXPECT_TRUE(log.Has(row.log)) << log.Text();
  }
}

TEST_F(PaneCommands, TheSelectionDecidesWhatTheViewerGets) {
  // Index 1 is b.jpg in the list made by SetUp; whether the selection is this same file decides
  // the first two cases.
  ctx->nav.currentIndex = 1;
  // The one selected file is the viewer's image: the viewer runs the command.
  Select({L"/photos/d/b.jpg"});
  EXPECT_FALSE(explorer::FilterListCommand(*ctx, cmdid::kEditDate));
  // Another file than the shown one is selected: refused, never run on the shown image.
  Select({L"/photos/d/c.jpg"});
  LogCapture one;
  EXPECT_TRUE(explorer::FilterListCommand(*ctx, cmdid::kEditDate));
  EXPECT_EQ(Route(), "denied:nosel");
  // sole is the list index of the one selected file, here 2 for c.jpg, against the viewer's 1.
  EXPECT_TRUE(one.Has("sel=1 sole=2 nav=1"));
  // Several: the list-only commands refuse, the permanent delete of a selection is never run.
  Select({L"/photos/d/a.jpg", L"/photos/d/c.jpg"});
  EXPECT_TRUE(explorer::FilterListCommand(*ctx, cmdid::kEditDate));
  EXPECT_EQ(Route(), "denied:multi");
  LogCapture perm;
  // A permanent delete cannot be undone, so with several files selected it is consumed and refused
  // instead of being passed on to the viewer, which would apply it to its own image.
  EXPECT_TRUE(explorer::FilterListCommand(*ctx, cmdid::kDeletePerm));
  EXPECT_EQ(Route(), "denied:multi-perm");
  EXPECT_TRUE(perm.Has("list cmd denied:multi-perm id=40103 sel=2"));
  EXPECT_EQ(Files().size(), 4u);
}

// The part before the double colon is the archive and the part after it the entry. The pane's
// location is still a plain folder and its archive field is empty, so the refusal has to come from
// the selected paths themselves.
TEST_F(PaneCommands, ASelectionInsideAnArchiveIsRefusedWhole) {
  SetFiles({L"/photos/a.zip::x.jpg", L"/photos/a.zip::y.jpg"});
  Select({L"/photos/a.zip::x.jpg", L"/photos/a.zip::y.jpg"});
  for (unsigned id : {cmdid::kFileDelete, cmdid::kCopyFile, cmdid::kExplorerCut}) {
    LogCapture log;
    EXPECT_TRUE(explorer::FilterListCommand(*ctx, id));
    EXPECT_EQ(Route(), "denied:archive") << id;
    EXPECT_TRUE(log.Has("list cmd denied:archive id=" + std::to_string(id) + " n=2 virtual=2"));
  }
}

// Undo restores deletes only, so right after a move it could bring back an older delete that the
// user does not have in mind. The first undo therefore only shows the notice and disarms it, and
// the second one acts.
TEST_F(PaneCommands, TheFirstUndoAfterAMoveExplainsInsteadOfUndoing) {
  MarkRunning(2, 2, L"/photos/e", true);
  explorer::ApplyFileOpResult(*ctx,
                              Job(2, 2, {Item(L"/photos/d/a.jpg", S_OK, false, L"/photos/e/a.jpg")}, L"/photos/e"));
  EXPECT_TRUE(explorer::Pane().undoNoticeArmed);
  EXPECT_FALSE(explorer::Pane().fileOpBusy);
  EXPECT_EQ(explorer::Pane().fileOpLast, "move:ok");
  LogCapture log;
  EXPECT_TRUE(explorer::FilterListCommand(*ctx, cmdid::kUndoDelete));
  EXPECT_EQ(Route(), "consumed:undo-notice");
  // The second undo undoes the newest delete: there is none.
  EXPECT_TRUE(explorer::FilterListCommand(*ctx, cmdid::kUndoDelete));
  EXPECT_EQ(Route(), "consumed:undo-nothing");
  EXPECT_TRUE(log.Has("list undo notice (last op was move/copy)"));
  // The capture covers both undos, so a count of one shows that the notice is not repeated.
  EXPECT_EQ(log.Count("list undo notice"), 1u);
  EXPECT_TRUE(log.Has("list undo had=0 restored=0"));
}

// A copy arms the notice just as a move does. The notice holds only while the delete stack is as
// it was at that moment; a later delete makes undo meaningful again, so the command goes straight
// to the new entry.
TEST_F(PaneCommands, TheNoticeIsSkippedWhenTheStackChangedSinceTheMove) {
  MarkRunning(1, 2, L"/photos/e");
  explorer::ApplyFileOpResult(*ctx,
                              Job(1, 2, {Item(L"/photos/d/a.jpg", S_OK, false, L"/photos/e/a.jpg")}, L"/photos/e"));
  ASSERT_TRUE(explorer::Pane().undoNoticeArmed);
  commands::PushPermanent(1);  // the viewer deleted a file meanwhile
  LogCapture log;
  EXPECT_TRUE(explorer::FilterListCommand(*ctx, cmdid::kUndoDelete));
  EXPECT_TRUE(log.Has("list undo notice skipped (delete-undo stack changed since move/copy)"));
  EXPECT_EQ(Route(), "consumed:undo");
  EXPECT_FALSE(explorer::Pane().undoNoticeArmed);
}

// Here the delete goes through the pane, and its result disarms the notice at once. That is why
// not even the line about a skipped notice appears, unlike in the test above.
TEST_F(PaneCommands, AMoveThenADeleteUndoesTheDelete) {
  MarkRunning(2, 2, L"/photos/e", true);
  explorer::ApplyFileOpResult(*ctx,
                              Job(2, 2, {Item(L"/photos/d/a.jpg", S_OK, false, L"/photos/e/a.jpg")}, L"/photos/e"));
  MarkRunning(0, 1);
  // Not recycled, so the entry on the stack is a permanent one. Undo still takes it off, which
  // leaves the depth at 0.
  explorer::ApplyFileOpResult(*ctx, Job(0, 1, {Item(L"/photos/d/b.jpg", S_OK, false)}));
  EXPECT_FALSE(explorer::Pane().undoNoticeArmed);
  LogCapture log;
  EXPECT_TRUE(explorer::FilterListCommand(*ctx, cmdid::kUndoDelete));
  EXPECT_EQ(Route(), "consumed:undo");
  EXPECT_FALSE(log.Has("list undo notice"));
  EXPECT_EQ(commands::StackDepth(), 0u);
}

// No job runs here: the busy flag is set by hand and the timer handler is called directly, so the
// test needs neither a worker nor a message loop.
TEST_F(PaneCommands, BusyRefusalsRaiseTheProgressWindow) {
  explorer::Pane().fileOpBusy = true;
  explorer::OpenProgressWindow(1, 3);
  explorer::OnProgressTimer();  // the window is up once the job has run a while
  LogCapture log;
  EXPECT_TRUE(explorer::FilterListCommand(*ctx, cmdid::kExplorerPasteFiles));
  EXPECT_TRUE(log.Has("list cmd denied:busy id=40241"));
  EXPECT_TRUE(log.Has("raise shellwin hwnd=")) << log.Text();
  // The pane's own progress window is found by the class name OperationStatusWindow, so the same
  // search serves to raise it.
  const HWND w = explorer::FindShellOperationWindow(0);
  ASSERT_NE(w, nullptr);
  wchar_t cls[64] = {};
  GetClassNameW(w, cls, 64);
  EXPECT_EQ(std::wstring(cls), L"OperationStatusWindow");
  explorer::CloseProgressWindow();
  EXPECT_EQ(explorer::FindShellOperationWindow(0), nullptr);
  // With the window closed, raising finds nothing and only logs that.
  LogCapture none;
  explorer::RaiseShellOperationWindow();
  EXPECT_TRUE(none.Has("raise shellwin none"));
}
