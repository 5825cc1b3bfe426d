// Rename (F2) and its refusals through the real main window, the template of its dialog, and
// what follows a new name: the list, the caption, the alias of the picture on screen and the
// load-error page.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cwchar>
#include <string>

#include "tests/commands/fileops/fileops_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/rename.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"

using foundation::Lang;

namespace {

using namespace fileopstest;

// Renames real files in temporary folders and checks that the disk, the file list, the shown path
// and the notices agree afterwards. Some tests go through the F2 command and its dialog, answered
// by an environment variable or by a hook inside the shown dialog; others call RenameEntry with
// the typed text. RenameEntry takes the file's path and its list index, with -1 for a file outside
// the list. Refusals must leave both the file and the list as they were. The last two tests switch
// a grouped entry to its companion, which updates the same paths without touching a file.
class Rename : public testwin::HookedViewerWindowTest {
 protected:
  std::wstring Toast() const { return ctx->notification.toastText; }
};

TEST(RenameTemplate, PreselectionStopsBeforeTheLastDot) {
  const struct {
    const wchar_t* name;
    // The end is the position of the last dot, 11 in photo.final.jpg. A dot in first place starts
    // no extension, so .hidden is selected whole, as is a name without a dot.
    std::size_t end;
  } cases[] = {{L"photo.final.jpg", 11}, {L".hidden", 7}, {L"README", 6}, {L"a.b", 1}};
  for (const auto& c : cases) EXPECT_EQ(commands::RenameSelectionEnd(c.name), c.end) << c.name;
}

TEST(RenameTemplate, ItemsSitOnFourByteBoundariesWithTheirClassAtoms) {
  const std::vector<std::uint8_t> t = commands::BuildRenameTemplate();
  // Checked before the cast below, which reads a whole header from the bytes.
  ASSERT_GE(t.size(), sizeof(DLGTEMPLATE));
  const auto* head = reinterpret_cast<const DLGTEMPLATE*>(t.data());
  EXPECT_EQ(head->cdit, 4);
  EXPECT_EQ(head->cx, 220);
  EXPECT_EQ(head->cy, 70);
  EXPECT_TRUE(head->style & DS_SETFONT);
  std::vector<std::uint8_t> one;
  commands::AppendDialogItem(one, WS_CHILD, 7, 20, 206, 14, 101, kDialogClassEdit, L"ab");
  // style, ex style, 4 x i16, id, 0xFFFF, atom, "ab\0", no creation data.
  ASSERT_EQ(one.size(), 8u + 8u + 2u + 4u + 6u + 2u);
  // The styles take bytes 0 to 7 and the position and size 8 to 15, so the id is at 16, the 0xFFFF
  // mark at 18, the class atom at 20 and the title at 22.
  EXPECT_EQ(one[16], 101);
  EXPECT_EQ(one[18], 0xFF);
  EXPECT_EQ(one[19], 0xFF);
  EXPECT_EQ(one[20], 0x81);
  EXPECT_EQ(one[22], 'a');
  // The first item ends at 30; this byte makes it 31, so the next item has to be moved up to 32.
  // Its own 26 bytes then end at 58.
  one.push_back(0);
  commands::AppendDialogItem(one, WS_CHILD, 0, 0, 1, 1, 1, kDialogClassButton, L"");
  EXPECT_EQ(one.size() % 2, 0u);
  EXPECT_EQ(one[32], 0u);  // padding up to 32 before the second item
}

TEST_F(Rename, F2AsksWithTheNamePreselectedAndListCaptionAndAliasFollow) {
  const std::string dir = testwin::MakeJpegFolder("ren", 3);
  const std::string old = dir + "/img02.jpg";
  const std::string bytes = Read(old);
  // The second argument counts pictures from one, so 2 shows img02.jpg, which is index 1 in the
  // list.
  OpenAndSettle(dir, 2);
  // The dialog is shown for real: its name field is read and answered from inside its loop.
  unsetenv("PELLAVO_TEST_DIALOG_ANSWER");
  bool buttons = false;
  // 99 is neither expected end of the selection, so a message that went unanswered would show.
  DWORD selStart = 99, selEnd = 99;
  std::wstring shownName;
  // The hook runs while ExecuteCommand is still inside the dialog's loop, so it has to press OK
  // itself or the command would not return. It types a name ending in dots and spaces to show that
  // these are cut: "holiday shot. ." becomes "holiday shot", and the old .jpg is not put back.
  plat::SetDialogShownHook([&](HWND dialog) {
    buttons = GetDlgItem(dialog, IDOK) && GetDlgItem(dialog, IDCANCEL);
    wchar_t text[64] = {};
    GetDlgItemTextW(dialog, 101, text, 64);
    shownName = text;
    SendDlgItemMessageW(dialog, 101, EM_GETSEL, reinterpret_cast<WPARAM>(&selStart), reinterpret_cast<LPARAM>(&selEnd));
    SetDlgItemTextW(dialog, 101, L"holiday shot. .");
    SendMessageW(dialog, WM_COMMAND, IDOK, 0);
  });
  LogCapture log;
  commands::ExecuteCommand(*ctx, cmdid::kFileRename);
  // The hook refers to locals of this test, so it must not stay set after them.
  plat::SetDialogShownHook(nullptr);
  EXPECT_TRUE(buttons);
  EXPECT_EQ(shownName, L"img02.jpg");
  EXPECT_EQ(selStart, 0u);
  EXPECT_EQ(selEnd, 5u);  // "img02"
  const std::string now = dir + "/holiday shot";
  EXPECT_FALSE(Exists(old));
  EXPECT_EQ(Read(now), bytes);
  // The list, the document path and the alias of the shown picture are kept separately, so a
  // rename has to update all three.
  EXPECT_EQ(ctx->fileList.PathAt(1), W(now));
  EXPECT_EQ(ctx->nav.docPath, W(now));
  EXPECT_EQ(ctx->opening.shownPathAfterRename, W(now));
  EXPECT_EQ(Toast(), std::wstring(Lang("Cmd.RenameDone")));
  EXPECT_NE(ctx->window.caption.find(L"holiday shot"), std::wstring::npos) << plat::WideToUtf8(ctx->window.caption);
  EXPECT_TRUE(log.Has("rename -> " + now));
}

TEST_F(Rename, CancelAndRefusalsLeaveTheFileAndTheList) {
  const std::string dir = testwin::MakeJpegFolder("renno", 2);
  OpenAndSettle(dir, 1);
  const std::wstring path = W(dir + "/img01.jpg");
  setenv("PELLAVO_TEST_DIALOG_ANSWER", "cancel", 1);
  commands::ExecuteCommand(*ctx, cmdid::kFileRename);
  EXPECT_TRUE(Exists(dir + "/img01.jpg"));
  // The first two names have nothing left once their dots and spaces are cut. The last is the
  // file's present name: nothing is renamed, so the result is false, but it is no error and brings
  // no notice.
  const struct {
    const wchar_t* typed;
    const char* key;  // null: no notice
  } cases[] = {{L" . .", "Cmd.RenameEmpty"}, {L"..", "Cmd.RenameEmpty"}, {L"a/b.jpg", "Cmd.RenameInvalidChars"},
               {L"x\0y", "Cmd.RenameInvalidChars"}, {L"img02.jpg", "Cmd.RenameExists"}, {L"img01.jpg", nullptr}};
  for (const auto& c : cases) {
    ctx->notification.toastText.clear();
    // The table holds plain pointers, so the name with a NUL inside reads as just "x" there. It is
    // built again with its length of 3 to get the NUL to RenameEntry.
    const std::wstring typed = std::wcscmp(c.typed, L"x") == 0 ? std::wstring(L"x\0y", 3) : std::wstring(c.typed);
    EXPECT_FALSE(commands::RenameEntry(*ctx, path, 0, typed)) << plat::WideToUtf8(c.typed);
    EXPECT_EQ(Toast(), c.key ? std::wstring(Lang(c.key)) : std::wstring()) << plat::WideToUtf8(c.typed);
    EXPECT_TRUE(Exists(dir + "/img01.jpg"));
    EXPECT_EQ(ctx->fileList.PathAt(0), path);
  }
}

// Every character but '/' and NUL is part of a Linux name: Windows' reserved ones are taken.
TEST_F(Rename, NamesLinuxAllowsAreTaken) {
  const std::string dir = testwin::MakeJpegFolder("renlinux", 1);
  OpenAndSettle(dir, 1);
  std::wstring from = W(dir + "/img01.jpg");
  const std::wstring names[] = {L"a:b*c?.jpg", L"\"quoted\" <x> | y\\z.jpg", L".hidden.jpg"};
  for (const auto& name : names) {
    ctx->notification.toastText.clear();
    ASSERT_TRUE(commands::RenameEntry(*ctx, from, 0, name)) << plat::WideToUtf8(name) << " " << plat::WideToUtf8(Toast());
    // Each round starts from the name the round before gave, since the earlier path no longer
    // exists.
    from = W(dir) + L"/" + name;
    EXPECT_TRUE(Exists(plat::WideToUtf8(from))) << plat::WideToUtf8(name);
    EXPECT_EQ(ctx->fileList.PathAt(0), from);
  }
}

// The limit is 255 bytes of UTF-8, not 255 characters: 85 Hangul syllables (255 bytes) are a
// name, 86 (258 bytes) are refused before anything is asked of the file system.
TEST_F(Rename, TheNameLimitCountsUtf8Bytes) {
  const std::string dir = testwin::MakeJpegFolder("renbytes", 1);
  OpenAndSettle(dir, 1);
  const std::wstring path = W(dir + "/img01.jpg");
  EXPECT_FALSE(commands::RenameEntry(*ctx, path, 0, std::wstring(86, L'\uD55C')));
  EXPECT_EQ(Toast(), std::wstring(Lang("Cmd.RenameTooLong")));
  EXPECT_TRUE(Exists(dir + "/img01.jpg"));
  const std::wstring fits(85, L'\uD55C');
  // The same path still works because the refusal before it left the file in place.
  EXPECT_TRUE(commands::RenameEntry(*ctx, path, 0, fits));
  EXPECT_TRUE(Exists(dir + "/" + plat::WideToUtf8(fits)));
}

// A folder that takes no change names the cause in the failure.
TEST_F(Rename, AFailedRenameSaysWhy) {
  // Plain permission bits do not stop root, but the immutable flag does: no entry of such a folder
  // can be renamed while it is set.
  if (geteuid() != 0) GTEST_SKIP() << "making a folder immutable needs root";
  const std::string dir = testwin::MakeJpegFolder("renwhy", 1);
  OpenAndSettle(dir, 1);
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  int flags = 0;
  ASSERT_EQ(ioctl(fd, FS_IOC_GETFLAGS, &flags), 0);
  // The folder's own flags are kept, so exactly these can be put back afterwards.
  const int plain = flags;
  flags |= FS_IMMUTABLE_FL;
  ASSERT_EQ(ioctl(fd, FS_IOC_SETFLAGS, &flags), 0) << "the file system keeps no immutable flag";
  const bool renamed = commands::RenameEntry(*ctx, W(dir + "/img01.jpg"), 0, L"other.jpg");
  // The flag comes off before anything is checked, because a folder that still had it could not be
  // emptied or removed.
  flags = plain;
  ioctl(fd, FS_IOC_SETFLAGS, &flags);
  close(fd);
  EXPECT_FALSE(renamed);
  EXPECT_EQ(Toast(), std::wstring(Lang("Cmd.RenameFailed")) + L": " + Lang("Cmd.CausePermission"));
  EXPECT_TRUE(Exists(dir + "/img01.jpg"));
}

TEST_F(Rename, TypedTextIsCutAt1023UnitsAndATooLongNameFailsWithoutLoss) {
  const std::string dir = testwin::MakeJpegFolder("renlong", 1);
  OpenAndSettle(dir, 1);
  // After the cut the name is still far over 255 bytes, so it must be refused as too long rather
  // than shortened further to fit.
  setenv("PELLAVO_TEST_DIALOG_ANSWER", ("ok:" + std::string(2000, 'a')).c_str(), 1);
  commands::ExecuteCommand(*ctx, cmdid::kFileRename);
  EXPECT_EQ(Toast(), std::wstring(Lang("Cmd.RenameTooLong")));
  EXPECT_TRUE(Exists(dir + "/img01.jpg"));
  EXPECT_EQ(ctx->fileList.PathAt(0), W(dir + "/img01.jpg"));
}

// Names that differ only in case are two files here: renaming one onto the other is refused
// and both keep their bytes.
TEST_F(Rename, ACaseOnlyNameHeldByAnotherFileIsRefused) {
  const std::string dir = testwin::MakeJpegFolder("rencase", 1);
  const std::string lower = dir + "/photo.jpg", upper = dir + "/PHOTO.JPG";
  Write(lower, "lower");
  Write(upper, "upper");
  // The index is -1 because no folder has been opened in this test, so only the disk is involved.
  EXPECT_FALSE(commands::RenameEntry(*ctx, W(lower), -1, L"PHOTO.JPG"));
  EXPECT_EQ(Toast(), std::wstring(Lang("Cmd.RenameExists")));
  EXPECT_EQ(Read(lower), "lower");
  EXPECT_EQ(Read(upper), "upper");
  // Alone, the case-only rename goes ahead.
  std::remove(upper.c_str());
  // The new name is free now, so a change of case alone counts as a real rename and not as the
  // file's present name.
  EXPECT_TRUE(commands::RenameEntry(*ctx, W(lower), -1, L"PHOTO.JPG"));
  EXPECT_EQ(Read(upper), "lower");
  EXPECT_FALSE(Exists(lower));
}

TEST_F(Rename, AFileLeftTheListIsRenamedOnDiskAndTheErrorPageFollows) {
  const std::string dir = testwin::MakeJpegFolder("renerr", 2);
  OpenAndSettle(dir, 1);
  const std::string loose = dir + "/broken.jpg";
  Write(loose, "not a jpeg");
  // Set by hand in place of a failed load, so the rename finds the error page showing this very
  // file.
  ctx->opening.errorPagePath = W(loose);
  LogCapture log;
  EXPECT_TRUE(commands::RenameEntry(*ctx, W(loose), -1, L"fixed.jpg"));
  EXPECT_TRUE(Exists(dir + "/fixed.jpg"));
  EXPECT_EQ(ctx->opening.errorPagePath, W(dir + "/fixed.jpg"));
  // With index -1 the list must not change: both of its entries keep their paths and their order.
  EXPECT_EQ(ctx->fileList.PathAt(0), W(dir + "/img01.jpg"));
  EXPECT_EQ(ctx->fileList.PathAt(1), W(dir + "/img02.jpg"));
  EXPECT_TRUE(log.Has("rename keeps load-error page -> " + dir + "/fixed.jpg"));
}

TEST_F(Rename, AGroupCycleWithoutCompanionsSaysSo) {
  const std::string dir = testwin::MakeJpegFolder("rengrp", 2);
  OpenAndSettle(dir, 1);
  commands::ExecuteCommand(*ctx, cmdid::kGroupCycle);
  EXPECT_EQ(Toast(), std::wstring(Lang("Cmd.GroupNone")));
  EXPECT_EQ(ctx->notification.toastDuration, 1200u);
}

TEST_F(Rename, JCyclesTheShownEntryToItsCompanionAndAsksForItAtOnce) {
  const std::string dir = testwin::MakeJpegFolder("rencomp", 2);
  // The companion shares the name img01 and differs in its extension. Its bytes are a JPEG of
  // another size.
  enginetest::WriteFile(dir, "img01.psd", enginetest::MakeJpeg(60, 30));
  // Set before the folder is opened, so the list is built with this policy.
  ctx->fileList.SetRawPolicy(3);
  OpenAndSettle(dir, 1);
  // The count leaves out the shown entry itself: img01.jpg with its .psd gives 1. Without a
  // companion the command would only show its notice.
  ASSERT_EQ(ctx->fileList.GroupMemberCount(0), 1u);
  LogCapture log;
  commands::ExecuteCommand(*ctx, cmdid::kGroupCycle);
  const std::wstring companion = W(dir + "/img01.psd");
  // The companion takes over the same place in the list, so index 0 changes its path and no entry
  // is added.
  EXPECT_EQ(ctx->fileList.PathAt(0), companion);
  EXPECT_EQ(ctx->nav.docPath, companion);
  // The alias used for renames serves here too, tying the picture still on screen to the
  // companion's path.
  EXPECT_EQ(ctx->opening.shownPathAfterRename, companion);
  EXPECT_EQ(Toast(), std::wstring(Lang("Cmd.GroupSwitched")) + L" img01.psd");
  EXPECT_EQ(ctx->notification.toastDuration, 1500u);
  EXPECT_TRUE(log.Has("group cycle -> " + dir + "/img01.psd"));
  EXPECT_TRUE(Exists(dir + "/img01.jpg"));  // no file changes
}

}  // namespace
