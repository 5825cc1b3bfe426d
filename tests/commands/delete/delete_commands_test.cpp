// The delete commands through the real main window: Delete into the Trash with the unowned
// sidecar and its undo, Shift+Delete, a failure part way, the selection delete, and a restore
// batch finished by the worker and applied once the window is free.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sys/message_box.h"
#include "tests/commands/delete/delete_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/tool_run.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/commands/command_target.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/delete_commands.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"
#include "viewer/views/grid_view.h"
#include "viewer/views/notification.h"

using app::AppContext;
using foundation::Lang;
using views::GridView;

namespace {

using namespace cmdid;
using namespace deltest;
using testwin::Pump;

// Sends the delete and undo commands through a real viewer window and checks files, trash, file
// list, toast and undo stack together. Message boxes are answered from an environment variable,
// and LastTestMessageBox tells what was asked. A delete pushes a batch on the undo stack, and an
// undo pops the top one, restoring it at once or through a worker whose result is applied later on
// the window's thread. That stack lives outside ctx, which is why commands::Reset runs before and
// after each test.
class DeleteCommands : public testwin::HookedViewerWindowTest {
 protected:
  void SetUp() override {
    commands::Reset();
    testwin::HookedViewerWindowTest::SetUp();
    if (HasFatalFailure()) return;
    // The answer stays in the environment between tests, and some leave it at "no", so each test
    // starts again from "yes".
    Answer("yes");
  }
  void TearDown() override {
    commands::Reset();
    testwin::HookedViewerWindowTest::TearDown();
  }
  static void Answer(const char* a) { setenv("PELLAVO_TEST_MSGBOX_ANSWER", a, 1); }
  bool Run(unsigned id) { return commands::ExecuteCommand(*ctx, id); }
  std::string Folder(const char* hint, int n) { return testwin::MakeJpegFolder(hint, n); }
  std::wstring Toast() const { return ctx->notification.toastText; }
  // The entry of path left the list (and another one is shown).
  bool LeftTheList(const std::string& path) {
    return Pump([&] { return ctx->fileList.IndexOf(W(path)) < 0 && ctx->shownPath != W(path); });
  }
  std::wstring L(const char* key) const { return Lang(key); }
};

TEST_F(DeleteCommands, DeleteSendsTheImageAndItsSidecarToTheTrashAndUndoBringsBothBack) {
  const std::string dir = Folder("del", 3);
  const std::string jpg = dir + "/img02.jpg", xmp = dir + "/img02.xmp";
  Write(xmp, "<x:xmpmeta/>");
  // 0604 is an unusual mode, so finding it again after the undo shows that the file kept its
  // permissions and did not get default ones.
  chmod(jpg.c_str(), 0604);
  // The identities are taken before the delete. A match after the undo shows that the very same
  // file came back, which equal bytes alone would not prove.
  const plat::FileIdentity jpgBefore = plat::ReadFileIdentity(W(jpg)), xmpBefore = plat::ReadFileIdentity(W(xmp));
  const std::string jpgBytes = Read(jpg);
  OpenAndSettle(dir, 2);
  ctx->settings.values.ConfirmDelete = true;
  LogCapture log;
  Run(kFileDelete);
  const plat::TestMessageBox box = plat::LastTestMessageBox();
  EXPECT_EQ(box.text, L"'img02.jpg'\n" + L("Cmd.DeleteConfirm"));
  EXPECT_EQ(box.caption, L("Cmd.DeleteTitle"));
  // Without MB_DEFBUTTON2 the first button, Yes, is the default. The permanent delete below
  // differs in this.
  EXPECT_EQ(box.type, MB_YESNO | MB_ICONQUESTION);
  EXPECT_FALSE(Exists(jpg));
  EXPECT_FALSE(Exists(xmp));
  // The trash keeps the content under files and a .trashinfo record with the original path under
  // info, so both folders are checked.
  EXPECT_EQ(Read(HomeTrash() + "/files/img02.jpg"), jpgBytes);
  EXPECT_TRUE(Exists(HomeTrash() + "/info/img02.xmp.trashinfo"));
  EXPECT_TRUE(LeftTheList(jpg));
  EXPECT_TRUE(Shows(W(dir + "/img03.jpg"), 1));  // the next entry
  EXPECT_EQ(Toast(), L("Cmd.DeletedToRecycleBin"));
  EXPECT_EQ(ctx->notification.toastDuration, 1500u);
  // The image and its sidecar form one batch, so a single undo restores both.
  EXPECT_EQ(commands::StackDepth(), 1u);
  // trash-cli sees both.
  {
    ASSERT_TRUE(testtool::RequireTool("trash-list"));
    const std::string out = testtool::Run("trash-list 2>/dev/null");
    EXPECT_NE(out.find(jpg), std::string::npos) << out;
    EXPECT_NE(out.find(xmp), std::string::npos) << out;
  }

  Run(kUndoDelete);
  EXPECT_EQ(Read(jpg), jpgBytes);
  EXPECT_TRUE(plat::SameFile(jpgBefore, plat::ReadFileIdentity(W(jpg))));
  EXPECT_TRUE(plat::SameFile(xmpBefore, plat::ReadFileIdentity(W(xmp))));
  struct stat st {};
  ASSERT_EQ(stat(jpg.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0604u);
  // A record left behind would make the trash list a file that is no longer in it.
  EXPECT_FALSE(Exists(HomeTrash() + "/info/img02.jpg.trashinfo"));
  EXPECT_FALSE(Exists(HomeTrash() + "/info/img02.xmp.trashinfo"));
  // The number counts files, not pictures, so the sidecar makes it 2.
  EXPECT_EQ(Toast(), L("Cmd.UndoDeleteRestored") + L" (2)");
  // The folder is listed again keeping the restored picture on screen.
  EXPECT_TRUE(Pump([&] { return ctx->shownPath == W(jpg) && ctx->fileList.IndexOf(W(jpg)) == 1; }));
  EXPECT_TRUE(log.Has("delete sidecar joins undo batch " + xmp));
  EXPECT_TRUE(log.Has("undo-delete restored=2 collide=0 missing=0 fail=0"));
  // The first undo took the only batch, so this one finds the stack empty.
  Run(kUndoDelete);
  EXPECT_EQ(Toast(), L("Cmd.UndoDeleteNothing"));
}

TEST_F(DeleteCommands, ShiftDeleteAlwaysAsksWithNoAsDefaultAndCannotBeUndone) {
  const std::string dir = Folder("perm", 2);
  const std::string jpg = dir + "/img01.jpg";
  OpenAndSettle(dir, 1);
  // Turning the confirmation off must not silence the question for a permanent delete.
  ctx->settings.values.ConfirmDelete = false;
  Answer("no");
  Run(kDeletePerm);
  EXPECT_EQ(plat::LastTestMessageBox().type, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
  EXPECT_TRUE(Exists(jpg));
  // A delete answered with "no" leaves nothing on the stack, not even a marker.
  EXPECT_EQ(commands::StackDepth(), 0u);
  Answer("yes");
  Run(kDeletePerm);
  EXPECT_FALSE(Exists(jpg));
  EXPECT_FALSE(Exists(HomeTrash() + "/files/img01.jpg"));
  EXPECT_EQ(Toast(), L("Cmd.DeletedPermanently"));
  Run(kUndoDelete);
  // A permanent delete leaves a marker on the stack, so the undo can say why nothing comes back
  // instead of reporting that there is nothing to undo. The marker is used up by this, and the
  // depth returns to 0.
  EXPECT_EQ(Toast(), L("Cmd.UndoDeletePermanent"));
  EXPECT_EQ(ctx->notification.toastDuration, 2600u);
  EXPECT_EQ(commands::StackDepth(), 0u);
}

TEST_F(DeleteCommands, WithoutATrashDeleteWarnsAndDeletesPermanently) {
  const std::string dir = Folder("notrash", 2);
  OpenAndSettle(dir, 1);
  // The question still comes with the setting off, because the file would be lost for good.
  ctx->settings.values.ConfirmDelete = false;
  setenv("PELLAVO_TEST_NO_TRASH", "1", 1);
  Run(kFileDelete);
  // Cleared right after the command, so that later tests have their trash again.
  unsetenv("PELLAVO_TEST_NO_TRASH");
  EXPECT_EQ(plat::LastTestMessageBox().text,
            L("Cmd.RecycleUnavail") + L"\n\n'img01.jpg'\n" + L("Cmd.DeletePermConfirm"));
  EXPECT_FALSE(Exists(dir + "/img01.jpg"));
  EXPECT_FALSE(Exists(HomeTrash() + "/files/img01.jpg"));
  EXPECT_EQ(Toast(), L("Cmd.DeletedPermanently"));
}

// A file that cannot be moved (immutable) stands for a delete that fails part way. chattr
// must be there (a missing one fails the test); a file system without the flag (or a user
// without the right to set it) skips the case.
bool MakeImmutable(const std::string& path, bool on) {
  return testtool::Shell("chattr " + std::string(on ? "+i" : "-i") + " '" + path + "' 2>/dev/null") == 0;
}

TEST_F(DeleteCommands, ASidecarThatCannotGoLeavesTheImageDeletedUndoableAndOffTheList) {
  const std::string dir = Folder("partial", 2);
  const std::string jpg = dir + "/img01.jpg", xmp = dir + "/img01.xmp";
  Write(xmp, "x");
  if (!MakeImmutable(xmp, true)) GTEST_SKIP() << "no immutable files here";
  OpenAndSettle(dir, 1);
  ctx->settings.values.ConfirmDelete = false;
  Run(kFileDelete);
  // The flag is taken off before any assertion can end the test, since an immutable file could not
  // be removed afterwards.
  MakeImmutable(xmp, false);
  EXPECT_FALSE(Exists(jpg));
  EXPECT_TRUE(Exists(xmp));
  EXPECT_FALSE(Exists(HomeTrash() + "/info/img01.xmp.trashinfo"));
  // The notice names why the sidecar stayed.
  EXPECT_EQ(Toast(), L("Cmd.DeleteFailed") + L": " + L("Cmd.CausePermission"));
  EXPECT_TRUE(LeftTheList(jpg));
  // The image that did go is still a batch of its own, and the undo below reports one file.
  ASSERT_EQ(commands::StackDepth(), 1u);
  Run(kUndoDelete);
  EXPECT_TRUE(Exists(jpg));
  EXPECT_EQ(Toast(), L("Cmd.UndoDeleteRestored") + L" (1)");
}

TEST_F(DeleteCommands, AGroupAlwaysAsksTakesNoSidecarAndKeepsWhatWentWhenOneFails) {
  const std::string dir = Folder("group", 2);
  for (const char* n : {"img01.cr2", "img01.dng"}) Write(dir + "/" + n, n);
  Write(dir + "/img01.xmp", "x");
  // Unlike the sidecar test, this one also runs where the flag can't be set. The expectations
  // below then follow the value of immutable: either the dng stays and two files go, or all three
  // go.
  const bool immutable = MakeImmutable(dir + "/img01.dng", true);
  // The policy is set before the folder is opened. Under it the jpg, cr2 and dng share entry 0,
  // which the member count of 3 confirms.
  ctx->fileList.SetRawPolicy(3);
  ctx->settings.values.ConfirmDelete = false;
  OpenAndSettle(dir, 1);
  ASSERT_EQ(ctx->fileList.EntryWithGroupMembers(0).size(), 3u);
  Run(kFileDelete);
  if (immutable) MakeImmutable(dir + "/img01.dng", false);
  const plat::TestMessageBox box = plat::LastTestMessageBox();
  EXPECT_NE(box.text.find(L("Cmd.GroupDeleteConfirm") + L" (3)"), std::wstring::npos);
  EXPECT_EQ(box.type, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
  EXPECT_FALSE(Exists(dir + "/img01.jpg"));
  EXPECT_FALSE(Exists(dir + "/img01.cr2"));
  // The sidecar stays whether or not the dng could be deleted.
  EXPECT_TRUE(Exists(dir + "/img01.xmp"));
  EXPECT_EQ(Exists(dir + "/img01.dng"), immutable);
  EXPECT_EQ(Toast(), immutable ? L("Cmd.DeleteFailed") + L": " + L("Cmd.CausePermission") : L("Cmd.DeletedToRecycleBin"));
  EXPECT_TRUE(LeftTheList(dir + "/img01.jpg"));
  ASSERT_EQ(commands::StackDepth(), 1u);
  Run(kUndoDelete);
  // Only files that reached the trash are counted: 2 when the dng was held back, 3 otherwise.
  EXPECT_EQ(Toast(), L("Cmd.UndoDeleteRestored") + (immutable ? L" (2)" : L" (3)"));
  EXPECT_TRUE(Exists(dir + "/img01.jpg"));
  EXPECT_TRUE(Exists(dir + "/img01.cr2"));
}

TEST_F(DeleteCommands, SidecarsAreJudgedByExactNames) {
  const std::string dir = testenv::MakeTempDir("sidecars");
  for (const char* n : {"a.jpg", "a.xmp", "A.jpg", "A.xmp", "IMG_1.JPG", "IMG_1.xmp", "IMG_1.CR2", "IMG_2.jpg",
                        "IMG_2.xmp", "IMG_20.jpg", "notes.xmp"})
    Write(dir + "/" + n, n);
  // A folder with a sidecar's name is not a sidecar, so deleting d.jpg must not take it along.
  mkdir((dir + "/d.xmp").c_str(), 0755);
  Write(dir + "/d.jpg", "d");
  // Gives the sidecars that would leave together with the named files, judged by what else is in
  // the folder. Nothing is deleted, so the calls don't affect each other.
  const auto decide = [&](std::vector<std::string> names) {
    std::vector<std::wstring> paths;
    for (const auto& n : names) paths.push_back(W(dir + "/" + n));
    return commands::DecideSidecars(paths, "test");
  };
  // A.jpg stays, but it does not own a.xmp.
  EXPECT_EQ(decide({"a.jpg"}), std::vector<std::wstring>{W(dir + "/a.xmp")});
  // IMG_1.CR2 would remain and still owns IMG_1.xmp, so the sidecar stays. When both pictures go,
  // as in the next check, it goes too.
  EXPECT_EQ(decide({"IMG_1.JPG"}), std::vector<std::wstring>{});
  EXPECT_EQ(decide({"IMG_1.JPG", "IMG_1.CR2"}), std::vector<std::wstring>{W(dir + "/IMG_1.xmp")});
  // IMG_20.jpg only begins with the same letters, so it does not hold IMG_2.xmp back.
  EXPECT_EQ(decide({"IMG_2.jpg"}), std::vector<std::wstring>{W(dir + "/IMG_2.xmp")});
  // A sidecar named for deletion itself brings no further file with it.
  EXPECT_EQ(decide({"notes.xmp"}), std::vector<std::wstring>{});
  EXPECT_EQ(decide({"d.jpg"}), std::vector<std::wstring>{});
}

TEST_F(DeleteCommands, SidecarExtensionsMatchInAnyCase) {
  const std::string dir = testenv::MakeTempDir("sidecar-case");
  for (const char* n : {"b.jpg", "b.xmp", "b.XMP", "n.xmp", "n.XMP"}) Write(dir + "/" + n, n);
  const auto decide = [&](const char* name) { return commands::DecideSidecars({W(dir + "/" + name)}, "test"); };
  // b.XMP is a sidecar too, not a file that keeps b.xmp.
  EXPECT_EQ(decide("b.jpg"), std::vector<std::wstring>{W(dir + "/b.xmp")});
  // A sidecar spelt in capitals has no sidecar of its own.
  EXPECT_EQ(decide("n.XMP"), std::vector<std::wstring>{});
}

TEST_F(DeleteCommands, UndoInTheGridSelectsTheRestoredFileAndNotItsSidecar) {
  const std::string dir = Folder("undo-grid", 4);
  OpenAndSettle(dir, 1);
  GridView::Enter(*ctx);
  // The selection starts on row 0, so its arrival on row 2 can only come from the undo result.
  GridView::SetSelection(*ctx, 0);
  ASSERT_TRUE(commands::IsGridCommandTarget(*ctx));
  // The restore brought back img03.jpg and its sidecar, the sidecar listed first.
  Write(dir + "/img03.XMP", "<x:xmpmeta/>");
  // The result is built by hand and applied directly: no delete or restore runs, and img03.jpg
  // never left the folder.
  commands::UndoResult r;
  r.restored = 2;
  r.restoredPaths = {W(dir + "/img03.XMP"), W(dir + "/img03.jpg")};
  commands::ApplyUndoResult(*ctx, r, nullptr, nullptr);
  EXPECT_TRUE(Pump([&] { return !ctx->fileList.IsEnumerating() && ctx->gridView.selectedIndex == 2; }))
      << "selected " << ctx->gridView.selectedIndex;
  EXPECT_EQ(ctx->gridView.selectedPath, W(dir + "/img03.jpg"));
  EXPECT_EQ(Toast(), L("Cmd.UndoDeleteRestored") + L" (2)");
}

TEST_F(DeleteCommands, TheExplorerSetHoldsEachPathOnceWithItsLeavingSidecarAndAsksWithNoAsDefault) {
  const std::string dir = Folder("set", 3);
  Write(dir + "/img01.xmp", "x");
  OpenAndSettle(dir, 1);
  LogCapture log;
  // Row 0 is given twice and counts once, and row 7 is beyond the three entries and is dropped.
  // The images come out in list order, not in the order given, and the sidecar follows them.
  const std::vector<std::wstring> set = commands::CollectMultiDeleteSet(*ctx, {1, 0, 0, 7});
  EXPECT_EQ(set, (std::vector<std::wstring>{W(dir + "/img01.jpg"), W(dir + "/img02.jpg"), W(dir + "/img01.xmp")}));
  Answer("no");
  commands::DeleteDecision decision;
  // Set to true beforehand, so the false below shows that the call writes the field even when the
  // answer is "no".
  decision.recycleUnavailable = true;
  EXPECT_FALSE(commands::ConfirmMultiDelete(*ctx, set, &decision));
  EXPECT_FALSE(decision.recycleUnavailable);
  EXPECT_EQ(plat::LastTestMessageBox().text, L"'img01.jpg'\n'img02.jpg'\n'img01.xmp'\n" + L("Browser.DeleteConfirm") + L" (3)");
  EXPECT_EQ(plat::LastTestMessageBox().type, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
  // An empty set counts as not confirmed, so a caller that heeds the result deletes nothing.
  EXPECT_FALSE(commands::ConfirmMultiDelete(*ctx, {}, &decision));
  EXPECT_TRUE(log.Has("multi-delete set sel=2 images=2 sidecars=1 n=3 dup=0"));
  EXPECT_TRUE(log.Has("multi-delete confirm n=3 binUnavail=0 volumes=1 answer=no"));
  EXPECT_TRUE(Exists(dir + "/img01.jpg"));
  // The root of a network path is its server and share, that of a drive path is the drive. A path
  // with neither is returned whole, and so forms a volume of its own.
  EXPECT_EQ(commands::VolumeRootOf(L"\\\\srv\\share\\a\\b.jpg"), L"\\\\srv\\share\\");
  EXPECT_EQ(commands::VolumeRootOf(L"C:\\x\\b.jpg"), L"C:\\");
  EXPECT_EQ(commands::VolumeRootOf(L"relative.jpg"), L"relative.jpg");
  // The rows come back sorted and without repeats. Row -1 is dropped, and so is row 3, as three
  // entries end at index 2.
  EXPECT_EQ(commands::SelectedRows(*ctx, {2, -1, 0, 2, 3}), (std::vector<std::int32_t>{0, 2}));
}

TEST_F(DeleteCommands, ASelectionAsksOnceAndDeletesFileByFile) {
  const std::string dir = Folder("sel", 6);
  OpenAndSettle(dir, 1);
  const std::string stuck = dir + "/img03.jpg";
  const bool immutable = MakeImmutable(stuck, true);
  LogCapture log;
  // Of the seven rows given, the repeated 2 counts once, and 99 and -1 are out of range. That
  // leaves 0, 1, 2 and 4, which are img01, img02, img03 and img05.
  commands::DeleteBrowserSelection(*ctx, {4, 2, 0, 1, 2, 99, -1});
  if (immutable) MakeImmutable(stuck, false);
  EXPECT_EQ(plat::LastTestMessageBox().text,
            L"'img01.jpg'\n'img02.jpg'\n'img03.jpg'\n'img05.jpg'\n" + L("Browser.DeleteConfirm") + L" (4)");
  EXPECT_EQ(plat::LastTestMessageBox().type, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
  // Without the flag all four files go. With it img03.jpg fails, and the toast adds a failure
  // count of 1 beside the 3 that went.
  const int ok = immutable ? 3 : 4;
  std::wstring toast = L("Cmd.DeletedToRecycleBin") + L" (" + std::to_wstring(ok) + L")";
  if (immutable) toast += L" / " + L("Browser.FailLabel") + L" 1";
  EXPECT_EQ(Toast(), toast);
  // Rows 0, 1, 4 (and 2 unless its file stayed) left the list.
  EXPECT_TRUE(Pump([&] { return static_cast<int>(ctx->fileList.Count()) == (immutable ? 3 : 2); }));
  EXPECT_EQ(ctx->fileList.IndexOf(W(stuck)) >= 0, immutable);
  EXPECT_TRUE(log.Has("delete-sel n=4 ok=" + std::to_string(ok)));
  // The files are deleted one by one but share one batch, so one undo covers the selection.
  EXPECT_EQ(commands::StackDepth(), 1u);
}

// The browser's selection over a second device without a usable trash: the files that reached
// the home trash keep their undo above the permanent marker.
TEST_F(DeleteCommands, FilesThatReachedATrashKeepTheirUndoBesideAVolumeWithout) {
  struct stat shm {}, home {};
  const std::string own = "/dev/shm/.Trash-" + std::to_string(geteuid());
  // The case needs a writable file system on another device than the home folder, with no trash of
  // its own there already. An existing trash would take the file, and the test must not disturb
  // it.
  if (stat("/dev/shm", &shm) != 0 || stat(testenv::Root().c_str(), &home) != 0 || shm.st_dev == home.st_dev ||
      access("/dev/shm", W_OK) != 0 || Exists(own) || Exists("/dev/shm/.Trash"))
    GTEST_SKIP() << "no separate writable tmpfs";
  const std::string dir = Folder("mixed", 2);
  char tmpl[] = "/dev/shm/pellavo-del-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string far = std::string(tmpl) + "/far.jpg";
  Write(far, "far");
  // A plain file under this name keeps the trash folder from being created there, which leaves
  // that device without a usable trash.
  Write(own, "a file where the trash folder would be");
  EXPECT_EQ(commands::AnyRecycleUnavailable({W(dir + "/img01.jpg"), W(far)}, nullptr), true);
  window::OpenPaths(*ctx, {W(dir + "/img01.jpg"), W(far), W(dir + "/img02.jpg")});
  // Deleting by row needs the finished list, so this waits until all three paths are in and the
  // opening has settled.
  ASSERT_TRUE(Pump([&] { return ctx->fileList.Count() == 3 && ctx->nav.currentIndex >= 0 && !ctx->opening.anchorWait; }));
  commands::DeleteBrowserSelection(*ctx, {0, 1, 2});
  // Removed before the assertion on the stack can end the test, since the file lies outside the
  // test's own folders.
  unlink(own.c_str());
  // One file of the three was lost for good, so the toast gives the permanent wording for the
  // whole selection.
  EXPECT_EQ(Toast(), L("Cmd.DeletedPermanently") + L" (3)");
  EXPECT_FALSE(Exists(far));
  EXPECT_TRUE(Exists(HomeTrash() + "/files/img01.jpg"));
  // The two files from the home trash form the upper batch and the permanent marker lies under it.
  // The first undo restores img01 and img02, and the second meets the marker.
  ASSERT_EQ(commands::StackDepth(), 2u);
  Run(kUndoDelete);
  EXPECT_TRUE(Exists(dir + "/img01.jpg"));
  EXPECT_TRUE(Exists(dir + "/img02.jpg"));
  Run(kUndoDelete);
  EXPECT_EQ(Toast(), L("Cmd.UndoDeletePermanent"));
  // far.jpg was deleted, so the folder is empty and rmdir can remove it.
  rmdir(tmpl);
}

TEST_F(DeleteCommands, AWorkerRestoreIsAppliedWhenTheModalDialogCloses) {
  const std::string dir = Folder("worker", 6);
  OpenAndSettle(dir, 6);
  // The delay keeps the worker busy long enough for the checks on a second undo to meet a running
  // batch.
  setenv("PELLAVO_DELUNDO_WORKER_DELAY_MS", "200", 1);
  std::vector<std::wstring> older{W(dir + "/older.jpg")};
  // An older batch lies under the real one. If a refused undo popped anything, the depth below
  // would fall from 1 to 0.
  commands::PushRecycled(older, 0);
  commands::DeleteBrowserSelection(*ctx, {0, 1, 2, 3});
  ASSERT_EQ(commands::StackDepth(), 2u);
  LogCapture log;
  // The callback captures nothing, so it can hand its arguments over only through statics. They
  // outlive the test body, hence the clear before use.
  static std::vector<std::wstring> called;
  static bool retargeted = true;
  called.clear();
  ASSERT_TRUE(commands::UndoLastDelete(*ctx, nullptr, [](AppContext&, const std::vector<std::wstring>& paths, bool r) {
    called = paths;
    retargeted = r;
  }));
  EXPECT_EQ(Toast(), L("Explorer.FileOpBusy"));
  EXPECT_TRUE(commands::BatchRunning());
  // A second undo while it runs is refused and pops nothing.
  EXPECT_FALSE(commands::UndoLastDelete(*ctx, nullptr, nullptr));
  commands::UndoResult busy;
  // 3 is the result for a batch already running, and the stack must be untouched after it.
  EXPECT_EQ(commands::PopAndRestore(hwnd, busy), 3);
  EXPECT_EQ(commands::StackDepth(), 1u);
  // A modal dialog disables its owner in the same way, so this stands for an open dialog without
  // showing one.
  EnableWindow(hwnd, FALSE);
  ASSERT_TRUE(Pump([&] { return commands::ResultReady(); }));
  // The condition never holds, so this simply handles messages for 300 ms. A result applied too
  // early, while the window is disabled, would show in the next check.
  Pump([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_TRUE(commands::BatchRunning());
  EnableWindow(hwnd, TRUE);
  ASSERT_TRUE(Pump([&] { return !commands::BatchRunning(); }));
  EXPECT_EQ(Toast(), L("Cmd.UndoDeleteRestored") + L" (4)");
  for (int i = 1; i <= 4; ++i) EXPECT_TRUE(Exists(dir + "/" + testwin::JpegName(i))) << i;
  // Once the result is handed over, the worker takes the restored files' records away.
  EXPECT_TRUE(Pump([&] {
    for (int i = 1; i <= 4; ++i)
      if (Exists(HomeTrash() + "/info/" + testwin::JpegName(i) + ".trashinfo")) return false;
    return true;
  }));
  EXPECT_EQ(called.size(), 4u);
  EXPECT_TRUE(retargeted);
  // The result was ready for at least 300 ms while the window was disabled, yet the postponement
  // is logged once and not at each attempt.
  EXPECT_EQ(log.Count("undo-batch done deferred why=modal"), 1u);
  EXPECT_TRUE(log.Has("undo-delete reentry ignored"));
  EXPECT_TRUE(log.Has("undo batch call k=1 n=4"));
  EXPECT_TRUE(log.Has("keep=retarget"));
}

TEST_F(DeleteCommands, OpeningAnotherFileWhileABatchRunsKeepsTheView) {
  const std::string dir = Folder("keep", 5);
  const std::string other = Folder("other", 2);
  // Listings take 1.2 s: the other folder's is still running when the result is ready.
  setenv("PELLAVO_ENUM_DELAY_MS", "1200", 1);
  OpenAndSettle(dir, 5);
  setenv("PELLAVO_DELUNDO_WORKER_DELAY_MS", "300", 1);
  commands::DeleteBrowserSelection(*ctx, {0, 1, 2, 3});
  LogCapture log;
  // Starts as true, so the false expected below must have come from the callback.
  static bool retargeted = true;
  ASSERT_TRUE(commands::UndoLastDelete(*ctx, nullptr, [](AppContext&, const std::vector<std::wstring>&, bool r) {
    retargeted = r;
  }));
  // The other folder is opened while the worker is still restoring. Its result must then report
  // the files without pulling the view back to the first folder.
  OpenAndSettle(other, 2);
  ASSERT_TRUE(Pump([&] { return !commands::BatchRunning(); }));
  EXPECT_TRUE(log.Has("undo-batch done deferred why=enum"));
  EXPECT_EQ(Toast(), L("Cmd.UndoDeleteRestored") + L" (4)");
  EXPECT_FALSE(retargeted);
  EXPECT_EQ(ctx->shownPath, W(other + "/img02.jpg"));
  EXPECT_TRUE(log.Has("keep=opened-other"));
  // The restored files are not inside the listed folder: no re-enumeration.
  EXPECT_TRUE(log.Has("undo-batch retarget skipped (opened-other) reenum=0"));
}

TEST_F(DeleteCommands, ClosingWhileABatchRunsAbandonsItAfterThreeSeconds) {
  const std::string dir = Folder("drain", 5);
  OpenAndSettle(dir, 5);
  // The worker would sleep for 20 s, far beyond the time Shutdown waits, so the join is bound to
  // fail.
  setenv("PELLAVO_DELUNDO_WORKER_DELAY_MS", "20000", 1);
  commands::DeleteBrowserSelection(*ctx, {0, 1, 2, 3});
  LogCapture log;
  ASSERT_TRUE(commands::UndoLastDelete(*ctx, nullptr, nullptr));
  commands::Shutdown();
  EXPECT_FALSE(commands::BatchRunning());
  EXPECT_TRUE(log.Has("undo batch shutdown joined=0"));
  EXPECT_TRUE(log.Has("done=0 abandoned=1"));
  // The worker was given up before it moved anything, so the file is still in the trash.
  EXPECT_TRUE(Exists(HomeTrash() + "/files/img01.jpg"));
}

TEST_F(DeleteCommands, TheUndoToastNamesEveryCount) {
  commands::UndoResult r;
  r.restored = 2;
  r.collide = 1;
  // These paths lie outside any opened folder, so only the toast is under test.
  r.restoredPaths = {L"/gone/a.jpg", L"/gone/a.xmp"};
  commands::ApplyUndoResult(*ctx, r, nullptr, "webtoon");
  // The restored count stands in brackets and the others follow after a slash. Counts of zero,
  // here missing and fail, are left out.
  EXPECT_EQ(Toast(), L("Cmd.UndoDeleteRestored") + L" (2) / " + L("Cmd.UndoDeleteCollide") + L" 1");
  EXPECT_EQ(ctx->notification.toastDuration, 2000u);
  commands::UndoResult f;
  f.fail = 1;
  // With nothing restored the text opens with the failure wording, and the toast stays for 3000 ms
  // instead of the 2000 ms of a partial success.
  commands::ApplyUndoResult(*ctx, f, nullptr, nullptr);
  EXPECT_EQ(Toast(), L("Cmd.UndoDeleteFailed") + L" / " + L("Browser.FailLabel") + L" 1");
  EXPECT_EQ(ctx->notification.toastDuration, 3000u);
}

}  // namespace
