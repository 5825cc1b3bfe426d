// The file-association and shell pages, driven through their controls: the rows and their
// groups, the names from the worker, the ticks and the batch with its messages, coalesced
// change notices, the desktop's chooser, and the thumbnail ticks and file-manager entry that
// act at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/shell/shell.h"
#include "platform/shellreg/db_tools.h"
#include "platform/sys/message_box.h"
#include "platform/sys/shell_launch.h"
#include "platform/text/text.h"
#include "platform/window/list_view.h"
#include "tests/options/options_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_env.h"
#include "viewer/foundation/lang.h"
#include "viewer/integration/assoc_types.h"
#include "viewer/integration/thumb_registration.h"

using foundation::Lang;
using integration::AssocType;
using integration::GetAssocTypes;
using integration::IsThumbnailHandlerFor;
using integration::SetModulePathForTesting;

namespace optionstest {
namespace {

// Control ids as the two pages number them. They are looked up with GetDlgItem on the page, not on
// the dialog, so they must stay in step with the pages.
constexpr int kAssocList = 2301, kSelectAll = 2302, kDeselectAll = 2303, kSelectMain = 2305, kAssociate = 2306,
              kUnregister = 2307;
constexpr int kVerb = 2310, kMenuState = 2311, kShellList = 2312, kThumbsAll = 2313, kThumbsNone = 2314;

// A file that cannot be opened gives an empty string, so a search in it fails as a plain mismatch.
std::string Read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& text, unsigned mode = 0644) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  {
    // The inner block closes the stream, so the text is on disk before the mode is set.
    std::ofstream f(path, std::ios::binary);
    f << text;
  }
  // Sets the exact mode, which creating the file does not, as the umask and an older file's mode
  // have their say. Scripts that must be found as programs need 0755.
  chmod(path.c_str(), mode);
}

// Reads one cell as the list shows it, cut at 255 characters. The row travels in wParam and the
// column in the item.
std::wstring Cell(HWND list, int row, int column) {
  wchar_t buffer[256] = {};
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = buffer;
  item.cchTextMax = 256;
  SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return buffer;
}

// With list check boxes, state image 2 is ticked and 1 is not, and 0 means no box. Comparing with
// 2 makes a row without a box count as not ticked.
bool Ticked(HWND list, int row) {
  return static_cast<UINT>(SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_STATEIMAGEMASK)) ==
         INDEXTOSTATEIMAGEMASK(2);
}

// A tick put or taken as the person does it: the list's own state change, heard by the page.
void Tick(HWND list, int row, bool on) {
  LVITEMW item{};
  // The mask limits the change to the state image, so selection and focus stay as they are.
  item.stateMask = LVIS_STATEIMAGEMASK;
  item.state = INDEXTOSTATEIMAGEMASK(on ? 2 : 1);
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// The extension goes in without its dot. The table index serves as the list row, so it holds while
// the page keeps the table's order. An unknown extension gives -1, which LVM_SETITEMSTATE takes as
// all rows, so Tick must be given one that is in the table.
int RowOf(const wchar_t* ext) {
  size_t count = 0;
  const AssocType* rows = GetAssocTypes(&count);
  for (size_t i = 0; i < count; ++i)
    if (std::wstring(rows[i].extension) == ext) return static_cast<int>(i);
  return -1;
}

// Each test gets a small program folder that stands for the installed viewer, and data and config
// folders cleared of earlier registrations. The tests then read the files that the pages write
// there.
class AssocPages : public OptionsDialogTest {
 protected:
  void SetUp() override {
    OptionsDialogTest::SetUp();
    program = testenv::MakeTempDir("program");
    // A script that does nothing takes the viewer's place; the execute bit makes it count as a
    // program.
    WriteFile(program + "/Pellavo", "#!/bin/sh\nexit 0\n", 0755);
    // The real thumbnailer host and open command beside the stand-in viewer.
    for (const char* name : {"pellavo-thumbnailer", "pellavo-open"})
      std::filesystem::copy_file(std::filesystem::path(testenv::BinDir()) / name,
                                 std::filesystem::path(program) / name,
                                 std::filesystem::copy_options::overwrite_existing);
    SetModulePathForTesting(plat::Utf8ToWide(program + "/Pellavo"));
    // Read after the base SetUp. Both variables have to be set by then, since a std::string cannot
    // be made from the null that getenv returns for a missing one.
    data = std::getenv("XDG_DATA_HOME");
    config = std::getenv("XDG_CONFIG_HOME");
    // What an earlier test registered would show as ticks or names here, so the folders and the
    // defaults list go before each test.
    for (const char* sub : {"applications", "mime", "thumbnailers", "nautilus", "nemo", "kio"})
      std::filesystem::remove_all(data + "/" + sub);
    std::remove((config + "/mimeapps.list").c_str());
    plat::ClearRecordedLaunches();
  }
  void TearDown() override {
    // The refresh runs in the background on these same folders, so it has to end before the files
    // and the module path change under it.
    shellreg::WaitForDatabaseRefresh();
    SetModulePathForTesting(L"");
    std::remove((config + "/mimeapps.list").c_str());
    OptionsDialogTest::TearDown();
  }
  std::string program, data, config;
};

TEST_F(AssocPages, TheAssociationPageShowsItsRowsInGroupsAndTheWorkersNames) {
  // Captured before Run opens the dialog, as the registration lines are logged while the page
  // first shows.
  LogCapture log;
  Run([&](HWND dialog) {
    ShowRow(dialog, kFileAssoc);
    HWND page = ShownPage(dialog);
    ASSERT_TRUE(page);
    HWND list = GetDlgItem(page, kAssocList);
    // A failed ASSERT leaves this lambda and not the test, so the checks after Run still go on.
    ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 95);
    int groups[3] = {0, 0, 0};
    for (int i = 0; i < 95; ++i) {
      LVITEMW item{};
      item.mask = LVIF_GROUPID;
      item.iItem = i;
      SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
      // The id indexes the array of three, so it is checked before it is used. The counts add up
      // to the whole list: 52 + 39 + 4 = 95.
      ASSERT_GE(item.iGroupId, 0);
      ASSERT_LT(item.iGroupId, 3);
      ++groups[item.iGroupId];
    }
    EXPECT_EQ(groups[0], 52);
    EXPECT_EQ(groups[1], 39);
    EXPECT_EQ(groups[2], 4);
    EXPECT_EQ(Cell(list, 0, 0), L".jpg");
    const int png = RowOf(L"png");
    // The names come from a worker and the cells show the loading text until then, so messages are
    // pumped until the cell changes. The icon is asked for after that.
    EXPECT_TRUE(PumpUntil([&] { return Cell(list, png, 1) != Lang("Common.Loading"); }));
    LVITEMW image{};
    image.mask = LVIF_IMAGE;
    image.iItem = png;
    SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&image));
    EXPECT_EQ(plat::ShellIconName(image.iImage), "image-png");
    // The link column is drawn in the link colour.
    NMLVCUSTOMDRAW cd{};
    cd.nmcd.hdr.hwndFrom = list;
    cd.nmcd.hdr.idFrom = kAssocList;
    cd.nmcd.hdr.code = NM_CUSTOMDRAW;
    cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT | CDDS_SUBITEM;
    cd.iSubItem = 2;
    EXPECT_EQ(SendMessageW(page, WM_NOTIFY, kAssocList, reinterpret_cast<LPARAM>(&cd)), CDRF_NEWFONT);
    EXPECT_EQ(cd.clrText, RGB(0x00, 0x66, 0xCC));
    Click(page, kSelectMain);
    for (const wchar_t* ext : {L"cur", L"svg", L"svgz", L"cri"}) EXPECT_FALSE(Ticked(list, RowOf(ext)));
    EXPECT_TRUE(Ticked(list, png));
    int ticked = 0;
    for (int i = 0; i < 95; ++i) ticked += Ticked(list, i) ? 1 : 0;
    // The main selection leaves out the four extensions checked above: 95 - 4 = 91.
    EXPECT_EQ(ticked, 91);
    Click(page, kDeselectAll);
    EXPECT_FALSE(Ticked(list, png));
    Click(page, kSelectAll);
    EXPECT_TRUE(Ticked(list, RowOf(L"cri")));
  });
  EXPECT_TRUE(log.Has("registration stale/missing (stamp"));
  EXPECT_TRUE(log.Has("assoc rows applied gen=1 n=95"));
  EXPECT_TRUE(std::filesystem::exists(data + "/applications/pellavo.desktop"));
}

TEST_F(AssocPages, TheBatchAssociatesTheTickedRowsAndUndoesThem) {
  const std::string list = config + "/mimeapps.list";
  // Another program holds the default for png beforehand, so the test can see that it is kept in
  // second place and given back.
  WriteFile(list, "[Default Applications]\nimage/png=org.gnome.eog.desktop;\n");
  Run([&](HWND dialog) {
    ShowRow(dialog, kFileAssoc);
    HWND page = ShownPage(dialog);
    HWND view = GetDlgItem(page, kAssocList);
    // The answer for the message boxes is set before the first press, which already brings one up.
    AnswerBoxes("ok");
    // Nothing is ticked yet, so the batch must ask for ticks and do no work.
    Click(page, kAssociate);
    EXPECT_EQ(plat::LastTestMessageBox().text, Lang("Options.Assoc.CheckFirst"));
    Tick(view, RowOf(L"png"), true);
    Tick(view, RowOf(L"qoi"), true);
    Click(page, kAssociate);
    EXPECT_EQ(plat::LastTestMessageBox().text, L"2 types now open with Pellavo.");
    // The program goes in front of the earlier default and does not replace it, which is what lets
    // the undo bring the old state back.
    EXPECT_NE(Read(list).find("image/png=pellavo.desktop;org.gnome.eog.desktop;"), std::string::npos);
    // The batch is done when the press returns, but the name in the row changes later, so this
    // waits for it.
    EXPECT_TRUE(PumpUntil([&] { return Cell(view, RowOf(L"png"), 1) == L"Pellavo"; }));
    // The two ticks are still on after the first batch, so the undo works on the same rows.
    Click(page, kUnregister);
    EXPECT_EQ(plat::LastTestMessageBox().text, L"2 types no longer open with Pellavo.");
  });
  // The file must match the starting text to the byte: the added entry for png is gone and nothing
  // is left behind for qoi.
  EXPECT_EQ(Read(list), "[Default Applications]\nimage/png=org.gnome.eog.desktop;\n");
}

TEST_F(AssocPages, ANoticeBurstRefreshesTheRowsOnceAndKeepsThem) {
  Run([&](HWND dialog) {
    // A capture of its own for the opening phase, so that its refreshes do not enter the count
    // taken below.
    LogCapture first;
    ShowRow(dialog, kFileAssoc);
    HWND page = ShownPage(dialog);
    HWND view = GetDlgItem(page, kAssocList);
    ASSERT_TRUE(PumpUntil([&] { return Cell(view, 0, 1) != Lang("Common.Loading"); }));
    // The first show registers the program, and the database tools' own writes to the
    // applications folder are notices too: the burst starts once they are heard.
    PumpUntil([&] { return first.Sees("databases refreshed"); });
    // Longer than the page's wait of 200 ms, so that a refresh still due from the opening runs
    // before the second capture starts.
    PumpFor(300);
    LogCapture log;
    // Three changes well inside the 200 ms the page waits, each heard on its own (a short pump
    // keeps a loaded machine from stretching the burst past the wait).
    for (int i = 0; i < 3; ++i) {
      // The text differs each time, so every write is a real change to the file.
      WriteFile(config + "/mimeapps.list", "[Default Applications]\nimage/gif=x" + std::to_string(i) + ".desktop;\n");
      PumpFor(5);
    }
    // Three times the wait, enough for the one refresh and for a second one, should the burst not
    // be joined.
    PumpFor(600);
    // One line for three notices shows they were joined, and its text says that the rows were kept
    // and not rebuilt.
    EXPECT_EQ(log.Count("assoc refresh rows n=95 kept"), 1u) << log.Text();
  });
}

TEST_F(AssocPages, TheLinkColumnOpensTheDesktopsChooserOrSaysThereIsNone) {
  const std::string bin = testenv::MakeTempDir("bin");
  Run([&](HWND dialog) {
    ShowRow(dialog, kFileAssoc);
    HWND page = ShownPage(dialog);
    NMITEMACTIVATE nm{};
    nm.hdr.hwndFrom = GetDlgItem(page, kAssocList);
    nm.hdr.idFrom = kAssocList;
    nm.hdr.code = NM_CLICK;
    nm.iItem = RowOf(L"png");
    nm.iSubItem = 1;  // not the link
    AnswerBoxes("ok");
    // The search path is cut to an empty folder, so a chooser installed on the machine cannot be
    // found and opened.
    setenv("PATH", bin.c_str(), 1);
    SendMessageW(page, WM_NOTIFY, kAssocList, reinterpret_cast<LPARAM>(&nm));
    // A click in the name column must not look for a chooser, so the last box is not the one about
    // a missing chooser.
    EXPECT_NE(plat::LastTestMessageBox().text, Lang("Assoc.NoSystemChooser"));
    nm.iSubItem = 2;
    SendMessageW(page, WM_NOTIFY, kAssocList, reinterpret_cast<LPARAM>(&nm));
    EXPECT_EQ(plat::LastTestMessageBox().text, Lang("Assoc.NoSystemChooser"));
    // The chooser appears while the page is open and the same click now finds it, so the search is
    // made at each click and not once.
    WriteFile(bin + "/xfce4-mime-settings", "#!/bin/sh\n", 0755);
    SendMessageW(page, WM_NOTIFY, kAssocList, reinterpret_cast<LPARAM>(&nm));
  });
  const auto launches = plat::RecordedLaunches();
  // The two earlier clicks must have launched nothing: one missed the link column and the other
  // found no chooser.
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].target, plat::Utf8ToWide(bin + "/xfce4-mime-settings"));
}

TEST_F(AssocPages, TheShellPageClaimsThumbnailsAtOnceAndInstallsTheEntry) {
  Run([&](HWND dialog) {
    ShowRow(dialog, kShell);
    HWND page = ShownPage(dialog);
    ASSERT_TRUE(page);
    HWND list = GetDlgItem(page, kShellList);
    ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 20);
    EXPECT_EQ(Cell(list, 0, 0), L".avif");
    EXPECT_EQ(Cell(list, 0, 1), Lang("Assoc.TypeAvif"));
    // SetUp removed the thumbnailers folder, so no type is claimed and the rows start without
    // ticks.
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(Ticked(list, i));
    // Filling the list changes item states as well. If the page took those for a person's ticks,
    // opening it would already write this file.
    EXPECT_FALSE(std::filesystem::exists(data + "/thumbnailers/pellavo.thumbnailer"));  // the page's own ticks
    // There is no apply step: the claim is on disk by the time the tick's message returns.
    Tick(list, 2, true);  // jxl
    EXPECT_TRUE(IsThumbnailHandlerFor(L"jxl"));
    EXPECT_NE(Read(data + "/thumbnailers/pellavo.thumbnailer").find("MimeType=image/jxl;"), std::string::npos);
    Click(page, kThumbsAll);
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(Ticked(list, i)) << i;
    // .avif unticked while .avifs keeps its type claimed: the row says so, and says it no more
    // once .avifs is unticked too.
    Tick(list, 0, false);
    // Both extensions share the type image/avif, and a claim is made by type, so files ending in
    // .avif keep their thumbnails as long as .avifs is ticked.
    EXPECT_EQ(Cell(list, 0, 1), std::wstring(Lang("Assoc.TypeAvif")) + L" \u2014 image/avif " +
                                    Lang("Options.Shell.TypeKeptBy") + L" .avifs");
    EXPECT_EQ(Cell(list, 1, 1), Lang("Assoc.TypeAvifSeq"));
    Tick(list, 1, false);
    EXPECT_EQ(Cell(list, 0, 1), Lang("Assoc.TypeAvif"));
    Click(page, kThumbsNone);
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(Ticked(list, i)) << i;
    // With no type left to claim, the file is removed and not left with an empty list.
    EXPECT_FALSE(std::filesystem::exists(data + "/thumbnailers/pellavo.thumbnailer"));
    // A missing host: the tick is refused with the report, and taken back.
    unlink((program + "/pellavo-thumbnailer").c_str());
    AnswerBoxes("ok");
    Tick(list, 0, true);
    EXPECT_EQ(plat::LastTestMessageBox().text, std::wstring(Lang("Options.Assoc.ThumbsEnableFail")) + L"\r\n" +
                                                    Lang("Shell.ThumbDllMissing") + L"\r\n");
    // The tick is taken back, so that the row goes on showing what is registered.
    EXPECT_FALSE(Ticked(list, 0));
    EXPECT_EQ(TextOf(page, kMenuState), L"");
    // CheckDlgButton changes the box without notifying the page, so the click message is sent
    // separately. The page then reads the new state from the box.
    CheckDlgButton(page, kVerb, BST_CHECKED);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(kVerb, BN_CLICKED), 0);
    EXPECT_EQ(TextOf(page, kMenuState), Lang("Shell.MenuModern"));
    EXPECT_TRUE(std::filesystem::exists(data + "/nemo/actions/pellavo.nemo_action"));
    CheckDlgButton(page, kVerb, BST_UNCHECKED);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(kVerb, BN_CLICKED), 0);
    EXPECT_EQ(TextOf(page, kMenuState), L"");
    // Taking the tick away deletes the file-manager entry at once, as ticking installed it, and
    // the state text is cleared with it.
    EXPECT_FALSE(std::filesystem::exists(data + "/nemo/actions/pellavo.nemo_action"));
  });
}

}  // namespace
}  // namespace optionstest
