// Save as, frame save, the clipboard writers and copy and paste, driven through the real window.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clipboard/clipboard.h"
#include "platform/folders/folders.h"
#include "platform/gfx/png_writer.h"
#include "platform/sys/file_dialog.h"
#include "platform/sys/file_operation.h"
#include "tests/commands/navigation/window_fixture.h"
#include "tests/commands/save/save_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"

using foundation::Lang;
using views::AnimPlayer;

using namespace savetest;
using namespace cmdid;

namespace {

using Env = testenv::ScopedEnv;

// What the clipboard holds in one format, as bytes.
std::string ClipBytes(UINT format) {
  // The marker differs from the empty string that an absent format gives, so a test expecting ""
  // cannot pass merely because the clipboard could not be opened.
  if (!OpenClipboard(nullptr)) return "<closed>";
  std::string out;
  // The handle still belongs to the clipboard, so it is copied from and not freed. The length is
  // the whole block's, terminators included, which the exact size checks below count on.
  if (HANDLE h = GetClipboardData(format)) out.assign(static_cast<const char*>(GlobalLock(h)), GlobalSize(h));
  CloseClipboard();
  return out;
}

// The caller must hold the clipboard open and have emptied it. Once SetClipboardData succeeds the
// system owns the block, so it is not freed here.
void PutBlock(UINT format, const void* data, size_t size) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
  std::memcpy(GlobalLock(h), data, size);
  SetClipboardData(format, h);
}

// Puts files on the clipboard as a copy or a cut.
void PutFiles(const std::vector<std::string>& files, DWORD effect) {
  // The list is built in two-byte units, because a wchar_t takes four bytes on Linux and the block
  // is declared as UTF-16 text.
  std::u16string names;
  for (const auto& f : files) {
    names += plat::WideToUtf16(W(f));
    names.push_back(u'\0');
  }
  // An empty name ends the list; without this second null a reader would run on past the last
  // file.
  names.push_back(u'\0');
  // DROPFILES takes 20 bytes, and pFiles is the offset from the block's start to the first name,
  // so the header and the names must meet at byte 20.
  std::string block(20 + names.size() * 2, '\0');
  DROPFILES d{};
  d.pFiles = 20;
  d.fWide = TRUE;
  std::memcpy(block.data(), &d, 20);
  std::memcpy(block.data() + 20, names.data(), names.size() * 2);
  // A failed ASSERT leaves only this helper, which has to return void for it, and the calling test
  // goes on.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  PutBlock(CF_HDROP, block.data(), block.size());
  // The effect goes in during the same open session as the list, after the one EmptyClipboard, so
  // a reader finds both or neither.
  PutBlock(RegisterClipboardFormatW(L"Preferred DropEffect"), &effect, 4);
  CloseClipboard();
}

// When the clipboard cannot be opened this does nothing and reports nothing.
void ClearClipboard() {
  if (OpenClipboard(nullptr)) {
    EmptyClipboard();
    CloseClipboard();
  }
}

// Runs each test against the window and context of the base fixture, starting from an empty
// clipboard.
class SaveCommands : public cmdtest::WindowTest {
 protected:
  // The base sets up first. Clearing the clipboard here keeps a file list or picture put there by
  // one test from deciding the route of a paste in the next.
  void SetUp() override {
    cmdtest::WindowTest::SetUp();
    setenv("PELLAVO_TEST_HOOKS", "1", 1);
    ClearClipboard();
  }
  void TearDown() override {
    unsetenv("PELLAVO_TEST_HOOKS");
    cmdtest::WindowTest::TearDown();
  }
  // Returns a copy, so a text taken earlier does not change when another notice replaces it.
  std::wstring Toast() { return ctx->notification.toastText; }
};

// The target exists beforehand with other bytes and its own mode. Afterwards the bytes must be the
// source's, the mode the target's, and no temporary sibling may remain, which together show a
// replacement by a finished file.
TEST_F(SaveCommands, SaveAsReplacesAnExistingFileInOneStepKeepingItsMode) {
  const std::string dir = cmdtest::MakeFolder("saveas", 3);
  OpenAndSettle(dir, 2);
  const std::string out = testenv::MakeTempDir("saveas-out") + "/copy.jpg";
  Write(out, "an older file");
  // 0640 is not the 0644 a new file gets under the usual umask, so a replacement that forgot to
  // carry the mode over would show.
  chmod(out.c_str(), 0640);
  Env answer("PELLAVO_TEST_SAVE_ANSWER", out);
  LogCapture log;
  commands::HandleKeyDown(*ctx, 'S', 1);  // Ctrl+S
  EXPECT_TRUE(Read(out) == Read(dir + "/img02.jpg"));
  struct stat st{};
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_FALSE(Exists(out + ".xqtmp"));
  EXPECT_EQ(Toast(), Lang("Cmd.SaveDone"));
  EXPECT_TRUE(log.Has("save-as ok=1 stage=replace err=0"));
  // The request is recorded even though the answer came from the environment, so what the user
  // would have been offered can be checked after the save.
  const plat::SaveDialogRequest req = plat::LastSaveDialog();
  EXPECT_EQ(req.initialName, L"img02.jpg");
  EXPECT_EQ(req.defaultExtension, L"jpg");
  ASSERT_EQ(req.filters.size(), 2u);
  EXPECT_EQ(req.filters[0].second, L"*.jpg");
  EXPECT_EQ(req.filters[1].second, L"*.*");
}

// The pattern comes from the extension in lower case: photo.JPG offers *.jpg and then *.*, while
// scan has no extension and gets *.* alone with an empty default.
TEST_F(SaveCommands, TheDialogOffersTheSourcesOwnExtension) {
  const std::string dir = testenv::MakeTempDir("saveas-filter");
  Write(dir + "/scan", "bytes");
  Write(dir + "/photo.JPG", "bytes");
  Env answer("PELLAVO_TEST_SAVE_ANSWER", "cancel");
  const struct {
    const char* name;
    size_t filters;
    const wchar_t* firstPattern;
    const wchar_t* defaultExtension;
  } cases[] = {{"scan", 1, L"*.*", L""}, {"photo.JPG", 2, L"*.jpg", L"jpg"}};
  for (const auto& c : cases) {
    // With no current entry the document path supplies the name, so no folder has to be opened and
    // the files need not hold real pictures.
    ctx->nav.currentIndex = -1;
    ctx->nav.docPath = W(dir + "/" + c.name);
    commands::SaveAs(*ctx);
    const plat::SaveDialogRequest req = plat::LastSaveDialog();
    EXPECT_EQ(req.initialName, W(c.name));
    // Stops here on a wrong count, because the next lines index the first filter.
    ASSERT_EQ(req.filters.size(), c.filters) << c.name;
    EXPECT_EQ(req.filters[0].second, c.firstPattern);
    EXPECT_EQ(req.defaultExtension, c.defaultExtension);
    if (c.filters == 2) {
      EXPECT_EQ(req.filters[0].first, std::wstring(Lang("Cmd.SaveFilterOriginal")) + L" (*.jpg)");
    }
  }
}

// The dialog starts beside the picture it copies: the shown file's folder, or for an archive
// entry the archive's folder, never the process's working folder.
TEST_F(SaveCommands, TheSaveDialogStartsInThePicturesFolder) {
  const std::string dir = cmdtest::MakeFolder("saveas-folder", 2);
  OpenAndSettle(dir, 2);
  Env answer("PELLAVO_TEST_SAVE_ANSWER", "cancel");
  commands::ExecuteCommand(*ctx, kSaveAs);
  EXPECT_EQ(plat::LastSaveDialog().initialFolder, W(dir));
  const std::string books = testenv::MakeTempDir("saveas-folder-zip");
  // Two bytes are no readable archive, so the folder and the name asked for below can only come
  // from the path text.
  Write(books + "/book.zip", "PK");
  ctx->nav.currentIndex = -1;
  // The part before the double colon is the archive and the rest the entry. The folder offered is
  // the one holding book.zip, and the name is the entry's last part, p001.webp, without ch1.
  ctx->nav.docPath = W(books + "/book.zip::ch1/p001.webp");
  commands::SaveAs(*ctx);
  const plat::SaveDialogRequest req = plat::LastSaveDialog();
  EXPECT_EQ(req.initialFolder, W(books));
  EXPECT_EQ(req.initialName, L"p001.webp");
}

// A name of another format the image writer knows is written in that format to exactly that
// name (an existing file of that name is replaced, as the dialog asked); another spelling of the
// source's format, a name that claims no picture format, or no extension at all (the dialog adds
// the source's) are byte copies; a picture format the writer cannot write is refused.
TEST_F(SaveCommands, ANameOfAnotherFormatIsConvertedOrRefused) {
  const std::string dir = cmdtest::MakeFolder("saveas-type", 1);
  OpenAndSettle(dir, 1);
  const std::string out = testenv::MakeTempDir("saveas-type-out");
  Write(out + "/taken.png", "an older png");
  Write(out + "/z.gif", "an older gif");
  // The answers run in turn against one output folder. taken.png and z.gif exist beforehand: the
  // first must be replaced by a real PNG, the second must survive its refusal.
  const struct {
    const char* answer;
    const char* magic;  // the written file's first bytes; null: a byte copy of the source
    bool refused;
  } cases[] = {
      {"x.png", "\x89PNG", false},     {"taken.png", "\x89PNG", false}, {"copy.WEBP", "RIFF", false},
      {"copy.tiff", "II*", false},     {"copy.jpeg", nullptr, false},   {"copy.JPG", nullptr, false},
      {"y.jpeg", nullptr, false},      {"copy.bak", nullptr, false},    {"plain", nullptr, false},
      {"z.gif", nullptr, true},
  };
  for (const auto& c : cases) {
    Env answer("PELLAVO_TEST_SAVE_ANSWER", out + "/" + c.answer);
    LogCapture log;
    commands::ExecuteCommand(*ctx, kSaveAs);
    // The name plain has no extension, so the file to look for is plain.jpg, with the source's
    // extension added.
    const std::string written = out + "/" + (std::string(c.answer) == "plain" ? "plain.jpg" : c.answer);
    if (c.refused) {
      EXPECT_EQ(Toast(), std::wstring(Lang("Cmd.SaveFailed")) + L": " + Lang("Cmd.CauseUnwritableFormat") + L" (.gif)");
      EXPECT_TRUE(log.Has("save-as ok=0 stage=format")) << log.Text();
      // The refusal has to come before the target is touched, so the older file keeps its bytes.
      EXPECT_EQ(Read(written), "an older gif");
    } else if (c.magic) {
      EXPECT_EQ(Toast(), Lang("Cmd.SaveDone")) << c.answer;
      EXPECT_TRUE(log.Has("save-as ok=1 stage=convert")) << c.answer << log.Text();
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      // A TIFF in little-endian order starts with II followed by 42, which is the asterisk.
      EXPECT_EQ(Read(written).rfind(c.magic, 0), 0u) << c.answer;
    } else {
      EXPECT_EQ(Toast(), Lang("Cmd.SaveDone")) << c.answer;
      // Comparing inside EXPECT_TRUE keeps the raw image bytes out of a failure message.
      EXPECT_TRUE(Read(written) == Read(dir + "/img01.jpg")) << c.answer;
    }
  }
  // All rows wrote into this folder, so one listing covers them all. grep -c prints 0 when no name
  // matches.
  EXPECT_EQ(testtool::Run("ls -a '" + out + "' | grep -c xqtmp"), "0\n");
}

TEST_F(SaveCommands, SaveAsCancelledOrOfAnEmptyFileWritesNothing) {
  const std::string dir = cmdtest::MakeFolder("saveas-none", 2);
  OpenAndSettle(dir, 1);
  const std::string out = testenv::MakeTempDir("saveas-none-out") + "/copy.jpg";
  {
    Env answer("PELLAVO_TEST_SAVE_ANSWER", "cancel");
    // A cancel must raise no notice at all. The count also catches a notice that repeats the text
    // already shown, which comparing texts would miss.
    const unsigned before = ctx->notification.showCount;
    commands::ExecuteCommand(*ctx, kSaveAs);
    EXPECT_EQ(ctx->notification.showCount, before);
  }
  Env answer("PELLAVO_TEST_SAVE_ANSWER", out);
  // The file is emptied after it was opened, so the window still has a picture while the source
  // has no bytes. The save must fail instead of leaving an empty copy.
  truncate((dir + "/img01.jpg").c_str(), 0);
  commands::ExecuteCommand(*ctx, kSaveAs);
  EXPECT_EQ(Toast(), Lang("Cmd.SaveFailed"));
  EXPECT_FALSE(Exists(out));
  EXPECT_FALSE(Exists(out + ".xqtmp"));
}

// A Linux path may be far longer than 260 characters: the chosen path is used whole.
TEST_F(SaveCommands, SaveAsWritesAPathOfMoreThan260Characters) {
  const std::string dir = cmdtest::MakeFolder("saveas-long", 2);
  OpenAndSettle(dir, 1);
  std::string folder = testenv::MakeTempDir("saveas-long-out");
  // Each folder name has 90 characters, well under the usual limit of 255 for a single name, so
  // only the whole path is long.
  for (int i = 0; i < 4; ++i) folder += "/" + std::string(90, static_cast<char>('a' + i));
  std::filesystem::create_directories(folder);
  const std::string out = folder + "/copy.jpg";
  // Four folders of 91 characters with their slashes make 364 and /copy.jpg adds 9, so a temporary
  // folder of 8 or more characters passes 380.
  ASSERT_GT(out.size(), 380u);
  Env answer("PELLAVO_TEST_SAVE_ANSWER", out);
  commands::ExecuteCommand(*ctx, kSaveAs);
  EXPECT_EQ(Toast(), Lang("Cmd.SaveDone"));
  EXPECT_TRUE(Read(out) == Read(dir + "/img01.jpg"));
  // A path longer than any Linux path is not a silent cancel: the notice says why.
  Env tooLong("PELLAVO_TEST_SAVE_ANSWER", folder + "/" + std::string(PATH_MAX, 'x') + ".jpg");
  // This answer replaces the first one while both variables are in scope. Its x characters alone
  // number PATH_MAX, before the folder and the extension are added.
  commands::ExecuteCommand(*ctx, kSaveAs);
  EXPECT_EQ(Toast(), std::wstring(Lang("Cmd.SaveFailed")) + L": " + Lang("Cmd.CauseNameTooLong"));
}

// A folder that takes no new file (immutable here) still lets its files be written, but the
// target is never written in place: it keeps its bytes and the message says why.
TEST_F(SaveCommands, SaveAsIntoAFolderThatTakesNoNewFileKeepsTheTargetAndSaysWhy) {
  // Only a privileged process may set the immutable flag, so other users skip the test instead of
  // failing it.
  if (geteuid() != 0) GTEST_SKIP() << "making a folder immutable needs root";
  const std::string dir = cmdtest::MakeFolder("saveas-immutable", 2);
  OpenAndSettle(dir, 1);
  const std::string outDir = testenv::MakeTempDir("saveas-immutable-out");
  const std::string out = outDir + "/copy.jpg";
  Write(out, "the older file, longer than nothing");
  // The flag is read and written through a descriptor of the folder itself, which stays open until
  // the flag has been put back.
  const int fd = open(outDir.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  int flags = 0;
  ASSERT_EQ(ioctl(fd, FS_IOC_GETFLAGS, &flags), 0);
  // The original flags are kept whole, so that restoring them changes nothing but the immutable
  // bit.
  const int plain = flags;
  flags |= FS_IMMUTABLE_FL;
  ASSERT_EQ(ioctl(fd, FS_IOC_SETFLAGS, &flags), 0) << "the file system keeps no immutable flag";
  Env answer("PELLAVO_TEST_SAVE_ANSWER", out);
  LogCapture log;
  commands::ExecuteCommand(*ctx, kSaveAs);
  // The folder is made writable again before anything is checked, and no ASSERT stands between
  // setting and restoring. A failed expectation therefore cannot leave behind a folder that nobody
  // can empty or delete.
  flags = plain;
  ioctl(fd, FS_IOC_SETFLAGS, &flags);
  close(fd);
  // The flag on the folder does not stop writes to a file already in it, so unchanged bytes prove
  // that the save did not fall back to writing in place.
  EXPECT_EQ(Read(out), "the older file, longer than nothing");
  EXPECT_EQ(Toast(), std::wstring(Lang("Cmd.SaveFailed")) + L": " + Lang("Cmd.CauseNoTempSibling"));
  EXPECT_TRUE(log.Has("save-as ok=0 stage=refused why=nocreate"));
}

TEST_F(SaveCommands, CopyPathPutsTheTextOnTheClipboard) {
  const std::string dir = cmdtest::MakeFolder("copypath", 2);
  OpenAndSettle(dir, 2);
  commands::HandleKeyDown(*ctx, 'C', 3);  // Ctrl+Shift+C
  const std::string text = ClipBytes(CF_UNICODETEXT);
  const std::u16string expect = plat::WideToUtf16(W(dir + "/img02.jpg"));
  // The block must hold the path and one terminating null, two bytes for each unit. The size is
  // asserted first because memcmp reads that far.
  ASSERT_EQ(text.size(), (expect.size() + 1) * 2);
  EXPECT_EQ(std::memcmp(text.data(), expect.data(), expect.size() * 2), 0);
  EXPECT_EQ(Toast(), Lang("Cmd.PathCopied"));
}

// The test holds the clipboard itself. The pixel call is otherwise valid, with one pixel and a
// stride of 4, so only the held clipboard can explain the refusal.
TEST_F(SaveCommands, AClipboardHeldOpenFailsBothWriters) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_FALSE(commands::CopyTextToClipboard(hwnd, L"text"));
  const std::uint8_t px[4] = {1, 2, 3, 4};
  EXPECT_FALSE(commands::CopyPixelsToClipboard(hwnd, px, 1, 1, 4));
  CloseClipboard();
}

TEST_F(SaveCommands, TheTextAndPixelWritersKeepTheirLayouts) {
  // Empty text is still a valid copy: the block holds just the terminating null, which is two
  // bytes.
  EXPECT_TRUE(commands::CopyTextToClipboard(hwnd, L""));
  EXPECT_EQ(ClipBytes(CF_UNICODETEXT), std::string(2, '\0'));
  // 3 x 2 pixels with a stride of 16: a CF_DIB of 40 + 24 bytes, bottom row first.
  std::uint8_t pixels[32] = {};
  // The top row holds 1 to 12 and the bottom row 101 to 112, each followed by four zero bytes of
  // padding. A swapped row or copied padding is then visible in the result.
  for (int i = 0; i < 12; ++i) pixels[i] = static_cast<std::uint8_t>(1 + i);
  for (int i = 0; i < 12; ++i) pixels[16 + i] = static_cast<std::uint8_t>(101 + i);
  // Three pixels of four bytes need 12 bytes a row, so a stride of 11 is refused.
  EXPECT_FALSE(commands::CopyPixelsToClipboard(hwnd, pixels, 3, 2, 11));
  ASSERT_TRUE(commands::CopyPixelsToClipboard(hwnd, pixels, 3, 2, 16));
  const std::string dib = ClipBytes(CF_DIB);
  // A 40-byte header and two rows of 12 bytes without padding make 64.
  ASSERT_EQ(dib.size(), 64u);
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib.data(), 40);
  EXPECT_EQ(h.biWidth, 3);
  EXPECT_EQ(h.biHeight, 2);
  EXPECT_EQ(h.biBitCount, 32);
  // A positive biHeight means the rows run from the bottom up, so the source row at offset 16
  // comes first, at 40, and the top row follows at 52.
  EXPECT_EQ(std::memcmp(dib.data() + 40, pixels + 16, 12), 0);
  EXPECT_EQ(std::memcmp(dib.data() + 52, pixels, 12), 0);
}

TEST_F(SaveCommands, CopyImageHandsTheShownPictureToTheCropPipeline) {
  // Nothing shown: refused with its notice.
  commands::CopyImage(*ctx);
  EXPECT_EQ(Toast(), Lang("Cmd.NoImageToCopy"));
  // Shown: no notice of its own (the crop pipeline reports), and no log of a dropped file list.
  const std::string dir = cmdtest::MakeFolder("copyimage", 1);
  OpenAndSettle(dir, 1);
  // The notice from the refused copy above may still be standing, so the count and not the text
  // tells whether a new one appeared.
  const unsigned before = ctx->notification.showCount;
  LogCapture log;
  commands::ExecuteCommand(*ctx, kCopyImage);
  EXPECT_EQ(ctx->notification.showCount, before);
  EXPECT_FALSE(log.Has("copy-image hdrop dropped"));
  EXPECT_FALSE(log.Has("copy-image refused"));
}

TEST_F(SaveCommands, TheMetadataCopyIsRefusedWithThePanelClosed) {
  const std::string dir = cmdtest::MakeFolder("exifcopy", 1);
  OpenAndSettle(dir, 1);
  ctx->exifPanel.visible = false;
  LogCapture log;
  // The return value is true although nothing was copied: the refusal, with its notice and log
  // line, counts as handling the command.
  EXPECT_TRUE(commands::CopyExifText(*ctx, "exif-copy"));
  EXPECT_EQ(Toast(), Lang("Cmd.ExifPanelClosed"));
  EXPECT_TRUE(log.Has("copy refused at=exif-copy (panel closed)"));
}

TEST_F(SaveCommands, CopyAndCutFilePutAFileListWithItsEffect) {
  const std::string dir = cmdtest::MakeFolder("copyfile", 2);
  OpenAndSettle(dir, 1);
  // Registering the same name again gives the same number, so this is the format the command wrote
  // its effect under.
  const UINT effect = RegisterClipboardFormatW(L"Preferred DropEffect");
  commands::ExecuteCommand(*ctx, kCopyFile);
  EXPECT_EQ(Toast(), Lang("Cmd.FileCopied"));
  DWORD value = 0;
  std::string e = ClipBytes(effect);
  // Four bytes are copied into a DWORD next, so a missing or short block has to stop the test
  // here.
  ASSERT_EQ(e.size(), 4u);
  std::memcpy(&value, e.data(), 4);
  EXPECT_EQ(value, DROPEFFECT_COPY);
  commands::ExecuteCommand(*ctx, kExplorerCut);
  EXPECT_EQ(Toast(), Lang("Explorer.FileCutDone"));
  e = ClipBytes(effect);
  std::memcpy(&value, e.data(), 4);
  EXPECT_EQ(value, DROPEFFECT_MOVE);
  // Pasting the cut into its own folder moves nothing and keeps the cut.
  commands::ExecuteCommand(*ctx, kExplorerPasteFiles);
  EXPECT_EQ(Toast(), Lang("Explorer.PasteSameFolder"));
  ASSERT_TRUE(OpenClipboard(nullptr));
  // The handle stays the clipboard's and is used only while the clipboard is open, hence the close
  // after the last name is read.
  HANDLE drop = GetClipboardData(CF_HDROP);
  ASSERT_NE(drop, nullptr);
  // The all-ones index asks for the number of files instead of a name, as DragQueryFile does.
  EXPECT_EQ(plat::DropListFile(drop, 0xFFFFFFFFu, nullptr, 0), 1u);
  wchar_t name[512];
  plat::DropListFile(drop, 0, name, 512);
  CloseClipboard();
  // The list still names the cut file after the refused paste, so the user can go on to paste it
  // elsewhere.
  EXPECT_EQ(std::wstring(name), W(dir + "/img01.jpg"));
}

TEST_F(SaveCommands, PasteCopiesIntoTheShownFolderAndAsksAboutTakenNames) {
  const std::string dir = cmdtest::MakeFolder("paste", 2);
  OpenAndSettle(dir, 1);
  const std::string other = testenv::MakeTempDir("paste-src");
  // One name is free in the shown folder and the other, img01.jpg, is taken with different
  // content, so a single paste covers both paths.
  Write(other + "/new.jpg", Read(dir + "/img02.jpg"));
  Write(other + "/img01.jpg", "a different img01");
  PutFiles({other + "/new.jpg", other + "/img01.jpg"}, 3);  // copy and move both allowed: a copy
  Env answer("PELLAVO_TEST_FILEOP_CONFLICT", "keepboth");
  // The counter runs on across operations, so only its growth says anything about this paste.
  const int asked = plat::FileOperationQuestionsAsked();
  LogCapture log;
  commands::ExecuteCommand(*ctx, kExplorerPasteFiles);
  EXPECT_EQ(Toast(), Lang("Explorer.PasteDone"));
  EXPECT_TRUE(Read(dir + "/new.jpg") == Read(other + "/new.jpg"));
  // With keepboth the incoming file takes the numbered name, and the file already in the folder
  // keeps both its name and its bytes.
  EXPECT_EQ(Read(dir + "/img01 (2).jpg"), "a different img01");
  EXPECT_NE(Read(dir + "/img01.jpg"), "a different img01");
  EXPECT_TRUE(Exists(other + "/new.jpg"));
  // Two files were pasted but only one name was taken, so exactly one question is expected.
  EXPECT_EQ(plat::FileOperationQuestionsAsked(), asked + 1);
  EXPECT_TRUE(log.Has("paste-files copy n=2 rc=0 aborted=0"));
}

TEST_F(SaveCommands, PasteIsRefusedWhereFilesCannotGo) {
  const std::string dir = cmdtest::MakeFolder("pasterefuse", 1);
  OpenAndSettle(dir, 1);
  const std::string other = testenv::MakeTempDir("pasterefuse-src");
  Write(other + "/x.jpg", "x");
  Write(dir + "/book.zip", "PK");
  // The three rows reach a refusal by different ways: the list is an archive, the shown document
  // is an archive entry, or the list is a shell folder. An empty docPath leaves the current entry
  // in place.
  const struct {
    bool archive, shellFolder;
    std::string docPath;  // with no current entry
    const char* notice;
  } cases[] = {
      {true, false, "", "Explorer.ArchiveEntryReadOnly"},
      {false, false, dir + "/book.zip::p1.jpg", "Explorer.ArchiveEntryReadOnly"},
      {false, true, "", "Explorer.VirtualFolderDenied"},
  };
  for (const auto& c : cases) {
    PutFiles({other + "/x.jpg"}, DROPEFFECT_COPY);
    // The position is put back at the end of each round, so the next row starts from the same
    // opened folder.
    const int index = ctx->nav.currentIndex;
    const std::wstring doc = ctx->nav.docPath;
    {
      // The list's fields are changed under its mutex. The block ends the lock before PasteFiles
      // runs, because a std::mutex cannot be locked again by the thread that holds it.
      std::lock_guard<std::mutex> lock(ctx->fileList.mutex);
      ctx->fileList.isArchive = c.archive;
      ctx->fileList.isExplicit = c.shellFolder;
      ctx->fileList.explicitKind = c.shellFolder ? filelist::ExplicitKind::ShellFolder : filelist::ExplicitKind::PathList;
    }
    if (!c.docPath.empty()) {
      ctx->nav.currentIndex = -1;
      ctx->nav.docPath = W(c.docPath);
    }
    commands::PasteFiles(*ctx);
    EXPECT_EQ(Toast(), Lang(c.notice));
    EXPECT_FALSE(Exists(dir + "/x.jpg"));
    ctx->nav.currentIndex = index;
    ctx->nav.docPath = doc;
    std::lock_guard<std::mutex> lock(ctx->fileList.mutex);
    ctx->fileList.isArchive = false;
    ctx->fileList.isExplicit = false;
  }
  // An archive entry cannot be cut; copying it leaves the clipboard alone.
  ClearClipboard();
  ctx->nav.currentIndex = -1;
  ctx->nav.docPath = W(dir + "/book.zip::p1.jpg");
  commands::CutFileToClipboard(*ctx);
  EXPECT_EQ(Toast(), Lang("Explorer.ArchiveEntryReadOnly"));
  commands::CopyFileToClipboard(*ctx);
  // The clipboard was cleared just before, so an empty result shows that neither the refused cut
  // nor the copy put a list on it.
  EXPECT_EQ(ClipBytes(CF_HDROP), "");
}

TEST_F(SaveCommands, PastedMovesLeaveTheSourceAndEmptyTheClipboard) {
  const std::string dir = cmdtest::MakeFolder("pastemove", 1);
  OpenAndSettle(dir, 1);
  const std::string other = testenv::MakeTempDir("pastemove-src");
  Write(other + "/moved.jpg", "bytes");
  PutFiles({other + "/moved.jpg"}, DROPEFFECT_MOVE);
  commands::ExecuteCommand(*ctx, kExplorerPasteFiles);
  EXPECT_EQ(Toast(), Lang("Explorer.PasteDone"));
  EXPECT_EQ(Read(dir + "/moved.jpg"), "bytes");
  EXPECT_FALSE(Exists(other + "/moved.jpg"));
  // After a move the listed path no longer exists, so the list must go too; a second paste would
  // otherwise look for a missing file.
  EXPECT_EQ(ClipBytes(CF_HDROP), "");
}

TEST_F(SaveCommands, PasteImageKeepsPngBytesAndOpensThem) {
  // The bytes go into a std::string so they can be compared directly with what Read returns.
  const std::string png = [] {
    const auto b = enginetest::MakePng(5, 4);
    return std::string(b.begin(), b.end());
  }();
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  PutBlock(RegisterClipboardFormatW(L"PNG"), png.data(), png.size());
  CloseClipboard();
  LogCapture log;
  commands::HandleKeyDown(*ctx, 'V', 1);  // Ctrl+V
  EXPECT_TRUE(log.Has("paste route=png bytes=" + std::to_string(png.size()) + " ok=1"));
  const std::string clip = plat::WideToUtf8(plat::PrivateRuntimeDir()) + "/clip";
  std::string written;
  // The picture lies in a subfolder whose name the test does not know, so each one is searched for
  // the expected file name.
  for (const auto& stamp : std::filesystem::directory_iterator(clip)) {
    const std::string f = stamp.path().string() + "/" + plat::WideToUtf8(Lang("Cmd.ClipboardImageName")) + ".png";
    if (Exists(f)) written = f;
  }
  ASSERT_FALSE(written.empty());
  // Equal bytes show that PNG data from the clipboard is stored as it came and not decoded and
  // encoded again.
  EXPECT_TRUE(Read(written) == png);
  // The command returns before the picture is on screen, so messages are pumped until the shown
  // path changes.
  EXPECT_TRUE(cmdtest::Pump([&] { return ctx->shownPath == W(written); }));
}

TEST_F(SaveCommands, PasteImageOpensTheFirstListedFileOrSaysEmpty) {
  const std::string dir = cmdtest::MakeFolder("pasteimg", 3);
  // The files are listed against their folder order: img03 comes first and must be opened, at
  // index 2 counted from 0.
  PutFiles({dir + "/img03.jpg", dir + "/img01.jpg"}, DROPEFFECT_COPY);
  LogCapture log;
  commands::ExecuteCommand(*ctx, kClipboardPaste);
  EXPECT_TRUE(log.Has("paste route=hdrop"));
  EXPECT_FALSE(log.Has("paste route=png"));
  EXPECT_TRUE(Shows(W(dir + "/img03.jpg"), 2));
  ClearClipboard();
  commands::ExecuteCommand(*ctx, kClipboardPaste);
  EXPECT_EQ(Toast(), Lang("Cmd.ClipboardEmpty"));
}

TEST_F(SaveCommands, PastedBitmapsOverTheLimitCountAsNone) {
  // A header claiming 20000 x 20000 pixels (over 2^28) is never read.
  std::string dib(40, '\0');
  // 20000 x 20000 is 400,000,000 pixels against a limit of 268,435,456. The block ends after the
  // 40-byte header, so reading any pixel of it would run past its end.
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = 20000;
  h.biHeight = 20000;
  h.biPlanes = 1;
  h.biBitCount = 32;
  std::memcpy(dib.data(), &h, 40);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, dib.size());
  std::memcpy(GlobalLock(block), dib.data(), dib.size());
  // The oversized bitmap is turned away as it is put on the clipboard. Ownership passes only on
  // success, so the test still owns the block and frees it.
  EXPECT_EQ(SetClipboardData(CF_DIB, block), nullptr);
  GlobalFree(block);
  CloseClipboard();
  commands::ExecuteCommand(*ctx, kClipboardPaste);
  EXPECT_EQ(Toast(), Lang("Cmd.ClipboardEmpty"));
  // A small bitmap is written as a PNG by the image writer and opened.
  std::uint8_t px[4] = {10, 20, 30, 0};
  // The only pixel has a zero in its fourth byte, which the log line below reports as alpha=0.
  ASSERT_TRUE(commands::CopyPixelsToClipboard(hwnd, px, 1, 1, 4));
  LogCapture log;
  commands::ExecuteCommand(*ctx, kClipboardPaste);
  EXPECT_TRUE(log.Has("paste route=dib 1x1 alpha=0 ok=1")) << log.Text();
  EXPECT_NE(Toast(), Lang("Cmd.ClipboardPasteFailed"));
}

// Adds a hand-built animation to the save fixture, so frames can be saved without decoding any
// file.
class FrameSave : public SaveCommands {
 protected:
  // A resident animation of two whole frames, shown from `source`.
  void Animate(const std::string& source) {
    // The player is filled directly, and its frame count, canvas size and frame list have to
    // agree. The source path only supplies the folder and the base name, so no file needs to exist
    // there.
    AnimPlayer& a = ctx->animPlayer;
    a.set.frames.clear();
    for (int f = 0; f < 2; ++f) {
      vrellcore::AnimFrame frame;
      frame.image = enginetest::Picture(4, 3, 4, 3);
      a.set.frames.push_back(std::move(frame));
    }
    a.set.canvasWidth = 4;
    a.set.canvasHeight = 3;
    a.frameCount = 2;
    a.fullFrames = true;
    a.currentFrame = 0;
    // Without a current entry the document path is the one the frame's name is built from.
    ctx->nav.currentIndex = -1;
    ctx->nav.docPath = W(source);
  }
};

TEST_F(FrameSave, FramesAreNumberedBesideTheirSource) {
  const std::string dir = testenv::MakeTempDir("frames");
  Animate(dir + "/anim.gif");
  vrellcore::ImageData& first = ctx->animPlayer.set.frames[0].image;
  // The pixel is BGRA with its colours already multiplied by an alpha of 128. Undone, blue is 50 x
  // 255 / 128, about 100, and green is 100 x 255 / 128, about 199.
  const std::uint8_t premultiplied[4] = {50, 100, 0, 128};
  std::memcpy(first.pixels.get(), premultiplied, 4);
  commands::ExecuteCommand(*ctx, kAnimFrameSave);
  ASSERT_TRUE(Exists(dir + "/anim_f001.png"));
  std::string png;
  std::uint32_t w = 0, h = 0;
  ASSERT_TRUE(plat::gfx::ReadPngBgra(W(dir + "/anim_f001.png"), png, w, h));
  EXPECT_EQ(w, 4u);
  EXPECT_EQ(h, 3u);
  // Written with straight alpha.
  EXPECT_NEAR(static_cast<std::uint8_t>(png[0]), 100, 1);
  // One step of tolerance allows for rounding in the division by alpha.
  EXPECT_NEAR(static_cast<std::uint8_t>(png[1]), 199, 1);
  EXPECT_EQ(static_cast<std::uint8_t>(png[3]), 128);
  // Saving the same frame again must not replace the first file; the second takes the number (2),
  // and the notice names the file really written.
  commands::ExecuteCommand(*ctx, kAnimFrameSave);
  EXPECT_TRUE(Exists(dir + "/anim_f001 (2).png"));
  EXPECT_EQ(Toast(), std::wstring(Lang("Cmd.AnimFrameSaved")) + L" — anim_f001 (2).png");
  // No resident frame (nothing composed, no frame records): refused.
  ctx->animPlayer.fullFrames = false;
  // The frame count stays at 2 while the pixels are gone, so the refusal rests on the missing
  // frame and the log still says frames=2.
  ctx->animPlayer.set.frames.clear();
  LogCapture log;
  commands::ExecuteCommand(*ctx, kAnimFrameSave);
  EXPECT_EQ(Toast(), Lang("Cmd.AnimFrameSaveFailed"));
  EXPECT_TRUE(log.Has("anim frame-save refused frames=2 (no resident frame)"));
  // The count drops to 0 along with the list, so the player claims no frames it does not have
  // while the window is torn down.
  ctx->animPlayer.frameCount = 0;
  ctx->animPlayer.set.frames.clear();
}

TEST_F(FrameSave, AnArchiveEntrysFrameIsSavedBesideTheArchive) {
  const std::string dir = testenv::MakeTempDir("framezip");
  Write(dir + "/pics.zip", "PK");
  Animate(dir + "/pics.zip::sub/loop.webp");
  // File numbers start at 1 and are padded to three digits, so index 1 is saved as f002. The name
  // comes from the entry loop.webp and the folder from the archive; sub appears in neither.
  ctx->animPlayer.currentFrame = 1;
  commands::ExecuteCommand(*ctx, kAnimFrameSave);
  EXPECT_TRUE(Exists(dir + "/loop_f002.png"));
  ctx->animPlayer.frameCount = 0;
  ctx->animPlayer.set.frames.clear();
}

// With every name up to (99) taken the frame is refused, not written over the last one.
TEST_F(FrameSave, AllNumbersTakenRefusesInsteadOfReplacing) {
  const std::string dir = testenv::MakeTempDir("frames99");
  Animate(dir + "/anim.gif");
  Write(dir + "/anim_f001.png", "x");
  // The unnumbered name and (2) to (99) are all taken, which leaves no candidate. Only the last
  // holds other text, since it is the one a careless fallback would overwrite.
  for (int i = 2; i <= 99; ++i) Write(dir + "/anim_f001 (" + std::to_string(i) + ").png", i == 99 ? "kept" : "x");
  commands::ExecuteCommand(*ctx, kAnimFrameSave);
  EXPECT_EQ(Toast(), Lang("Cmd.AnimFrameSaveFailed"));
  EXPECT_EQ(Read(dir + "/anim_f001 (99).png"), "kept");
  ctx->animPlayer.frameCount = 0;
  ctx->animPlayer.set.frames.clear();
}

}  // namespace
