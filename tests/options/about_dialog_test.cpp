// The about box (dialog 210) headless: its tabs, system lines and version line as it opens;
// the roll by the timer's ticks, kept while another tab shows and wrapped by the wheel; the
// copy, data-folder, link and update buttons; the licence and notices files as text; the
// credits panel as drawn.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/clipboard/clipboard.h"
#include "platform/folders/folders.h"
#include "platform/sys/shell_launch.h"
#include "platform/text/text.h"
#include "platform/window/link_control.h"
#include "platform/window/tab_control.h"
#include "tests/foundation/local_http_server.h"
#include "tests/options/options_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/png_read.h"
#include "tests/support/test_env.h"
#include "viewer/options/about_dialog.h"
#include "viewer/options/update_build.h"
#include "viewer/options/update_checker.h"

using options::UpdateChecker;

namespace {

using namespace options;
namespace fs = std::filesystem;

// Each test finds the dialog open: SetUp builds it modeless, so a test sends its messages straight
// to DlgProc, reads the outcome from the controls or from State(dialog), and TearDown destroys
// whichever window the member holds by then.
class AboutTest : public optionstest::OptionsDialogTest {
 protected:
  void SetUp() override {
    OptionsDialogTest::SetUp();
    // The template has to be in place before CreateDialogParamW asks for kDialogId. The owner
    // window comes from the base fixture, so the base SetUp runs first. A failed ASSERT in SetUp
    // keeps the test body from running on a null dialog.
    EnsureTemplate();
    dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kDialogId), owner, &DlgProc, 0);
    ASSERT_NE(dialog, nullptr);
    // IsWindowVisible counts a child as visible when its parents are visible too, so without this
    // Visible() would be false for every control.
    ShowWindow(dialog, SW_SHOW);
  }
  void TearDown() override {
    // The handle may be null if creation failed. The dialog goes before the base fixture takes
    // down what it set up, its owner included.
    if (IsWindow(dialog)) DestroyWindow(dialog);
    OptionsDialogTest::TearDown();
  }
  std::wstring Text(int id) { return optionstest::TextOf(dialog, id); }
  bool Visible(int id) { return IsWindowVisible(GetDlgItem(dialog, id)) != FALSE; }
  // The tab control's pick as a person makes it: the selection, then TCN_SELCHANGE.
  void PickTab(int tab) {
    HWND tabs = GetDlgItem(dialog, kTabs);
    // TCM_SETCURSEL moves the selection without notifying the parent, so the dialog would not
    // switch its pages on this message alone.
    SendMessageW(tabs, TCM_SETCURSEL, static_cast<WPARAM>(tab), 0);
    NMHDR hdr{tabs, static_cast<UINT_PTR>(kTabs), TCN_SELCHANGE};
    SendMessageW(dialog, WM_NOTIFY, kTabs, reinterpret_cast<LPARAM>(&hdr));
  }
  // SendMessageW returns after the dialog has handled the click, so a test can check the effect on
  // its next line unless the work goes on in the background.
  void Command(int id) { SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
  // The length of one round of the roll, at which the offset wraps to 0. It depends on the panel's
  // height, so it is measured from the live control and not written as a number.
  double Total() {
    RECT rc{};
    GetClientRect(GetDlgItem(dialog, kCredits), &rc);
    return TotalRollHeight(State(dialog), rc.bottom - rc.top);
  }
  HWND dialog = nullptr;
};

// Returns an empty string when the clipboard cannot be opened or holds no text, so a failed copy
// shows up as a mismatch in the caller.
std::wstring ClipboardText() {
  std::wstring out;
  if (!OpenClipboard(nullptr)) return out;
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    // CF_UNICODETEXT is made of 16-bit units while wchar_t is wider here, so the block is read as
    // char16_t and converted, not cast to wchar_t.
    const auto* p = static_cast<const char16_t*>(GlobalLock(h));
    // GlobalSize gives bytes, and the block includes the terminator and may be larger than asked
    // for, hence the halving here and the trailing nulls taken off below.
    const size_t n = GlobalSize(h) / 2;
    std::u16string u(p, p + n);
    while (!u.empty() && u.back() == u'\0') u.pop_back();
    out = plat::Utf16ToWide(u);
    GlobalUnlock(h);
  }
  CloseClipboard();
  return out;
}

TEST_F(AboutTest, OpensOnTheInformationTabWithTheSystemLines) {
  HWND tabs = GetDlgItem(dialog, kTabs);
  ASSERT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 3);
  const wchar_t* names[] = {L"Information", L"Licence", L"Open-source notices"};
  for (int i = 0; i < 3; ++i) {
    wchar_t text[64] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 64;
    SendMessageW(tabs, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(std::wstring(text), names[i]);
  }
  wchar_t caption[64] = {};
  GetWindowTextW(dialog, caption, 64);
  EXPECT_EQ(std::wstring(caption), L"About Pellavo");
  // The system's name differs from machine to machine, so this checks the label and that the
  // dialog uses OsVersionText. The next test checks the wording itself with fixed input.
  EXPECT_EQ(Text(kInfoFirst), L"OS:  " + OsVersionText(L"build"));
  EXPECT_EQ(Text(kInfoFirst + 1), L"GPU:  software renderer");
  EXPECT_EQ(Text(kInfoFirst + 2), L"HDR output: not available   \u00B7   DPI: 96 (100%)");
  EXPECT_EQ(Text(kInfoFirst + 3), L"Supported image formats: 95");
  EXPECT_EQ(Text(kCheckButton), L"Check for updates");
  EXPECT_EQ(Text(kCopyButton), L"Copy information");
  EXPECT_EQ(Text(kDataButton), L"Open data folder");
  EXPECT_EQ(Text(kVersionLine), L"Version 2.1.0.0 (x64)  \u00B7  " + options::Copyright());
  EXPECT_EQ(Text(kHomeLink), L"<a href=\"" + options::Homepage() + L"\">" + options::Homepage() + L"</a>");
  // The first and last information lines stand for the whole run of ids between them. The two text
  // boxes belong to the other tabs and must start hidden.
  for (int id : {kCredits, kInfoFirst, kInfoLast, kCheckButton, kCopyButton, kDataButton}) EXPECT_TRUE(Visible(id)) << id;
  EXPECT_FALSE(Visible(kLicenseEdit));
  EXPECT_FALSE(Visible(kNoticesEdit));
  EXPECT_TRUE(State(dialog).rolling);
  EXPECT_EQ(State(dialog).tab, 0);

  // The panel over the buttons' block, the lines left of the buttons, all inside the tabs.
  RECT panel{}, button{}, line{}, tabRect{};
  GetWindowRect(GetDlgItem(dialog, kCredits), &panel);
  GetWindowRect(GetDlgItem(dialog, kCheckButton), &button);
  GetWindowRect(GetDlgItem(dialog, kInfoFirst), &line);
  GetWindowRect(tabs, &tabRect);
  // GetWindowRect gives screen coordinates for all four windows, so they compare directly. The
  // gaps are least values: 6 px under the panel and 10 px left of the buttons.
  EXPECT_LE(panel.bottom + 6, button.top);
  EXPECT_LE(line.right + 10, button.left);
  EXPECT_EQ(button.right - button.left, 170);
  EXPECT_EQ(button.bottom - button.top, 24);
  EXPECT_GT(panel.left, tabRect.left);
  EXPECT_LT(button.right, tabRect.right);
}

// The text builders are called with fixed input first, so the results do not hang on the machine.
// Then the copy button is pressed in the live dialog.
TEST_F(AboutTest, SystemTextsFollowTheirSources) {
  struct Case {
    const char* osRelease;
    const char* kernel;
    const wchar_t* want;
  } cases[] = {
      {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", "6.1.0-18-amd64\n",
       L"Debian GNU/Linux 12 (bookworm) (build 6.1.0-18-amd64)"},
      {"NAME=Alpine\n", "6.6.1", L"Alpine (build 6.6.1)"},
      {"PRETTY_NAME='Quoted'\n", "", L"Quoted"},
      {"", "5.10.0", L"Linux (build 5.10.0)"},
  };
  // PRETTY_NAME wins over NAME, quotes of both kinds come off, and Linux stands in when neither is
  // given. The kernel's final newline is dropped, and an empty kernel leaves out the whole
  // bracket.
  for (const Case& c : cases) EXPECT_EQ(OsVersionTextFrom(c.osRelease, c.kernel, L"build"), c.want) << c.osRelease;
  struct Program {
    const char* path;
    bool explorer;
  } programs[] = {{"/usr/bin/PellavoExplorer", true}, {"PellavoExplorer", true},
                  {"/opt/p/pellavoexplorer", false}, {"/opt/p/PellavoExplorer.exe", false},
                  {"/usr/bin/Pellavo", false},       {"/usr/bin/PellavoExplorer/x", false}};
  // The last part of the path has to equal PellavoExplorer exactly: another case, an added .exe or
  // the name as a mere folder does not count.
  for (const Program& p : programs) EXPECT_EQ(IsExplorerProgram(p.path), p.explorer) << p.path;
  EXPECT_FALSE(IsExplorerExecutable());
  const GpuInfo soft{L"software renderer", false};
  // rfind with position 0 looks at the start alone, so a result of 0 means the text begins with
  // this line.
  EXPECT_EQ(CopyInfoText(true, soft, 96, 95).rfind(L"Pellavo Explorer 2.1.0 (appver 20100, build 0, x64)\r\n", 0), 0u);
  // An empty GPU name is written as a dash, so the line is not left blank. The percentage is taken
  // against 96: 144 / 96 is 150%.
  EXPECT_NE(CopyInfoText(false, GpuInfo{L"", true}, 144, 95).find(L"\r\nGPU: -\r\nHDR: available\r\nDPI: 144 (150%)\r\n"),
            std::wstring::npos);
  EXPECT_EQ(DpiText(96), L"96 (100%)");
  EXPECT_EQ(DpiText(144), L"144 (150%)");
  EXPECT_EQ(DpiText(120), L"120 (125%)");

  Command(kCopyButton);
  const std::wstring copied = ClipboardText();
  EXPECT_EQ(copied, State(dialog).copyText);
  const std::wstring want = L"Pellavo 2.1.0 (appver 20100, build 0, x64)\r\nOS: " + OsVersionText(L"build") +
                            L"\r\nGPU: software renderer\r\nHDR: not available\r\nDPI: 96 (100%)\r\nImage formats: 95";
  EXPECT_EQ(copied, want);
  EXPECT_EQ(Text(kCopyButton), L"Copied");
  // The timer message is sent by hand, so the label's return is tested without waiting for the
  // real delay.
  SendMessageW(dialog, WM_TIMER, kCopiedTimer, 0);
  EXPECT_EQ(Text(kCopyButton), L"Copy information");
}

TEST_F(AboutTest, RollsByTheTicksKeepsItsPlaceOffTheTabAndWrapsByTheWheel) {
  // A first paint that came later would place the offset again and overwrite the values set below.
  ASSERT_TRUE(optionstest::PumpUntil([this] { return State(dialog).offsetPlaced; }));  // the first paint placed it
  // A reference into the dialog's own state, so what is written through it is what the next tick
  // or wheel message works on.
  AboutState& s = MutableState(dialog);
  s.offset = 100;
  // Ticks are in milliseconds and the step comes from the time since lastTick: 1000 ms adds 26 px
  // to 100, then 500 ms adds 13 to give 139. The times are passed in, so the result does not
  // depend on the clock.
  s.lastTick = 5000;
  ScrollCreditsTick(dialog, 6000);
  EXPECT_DOUBLE_EQ(State(dialog).offset, 126);  // 26 px a second
  ScrollCreditsTick(dialog, 6500);
  EXPECT_DOUBLE_EQ(State(dialog).offset, 139);
  const double total = Total();
  // The sums above hold if no wrap came between, so the roll has to be longer than the offsets
  // used.
  ASSERT_GT(total, 200);
  // One pixel before the end, a tick of 1000 ms reaches total + 25, which wraps to 25. The rest is
  // kept and the roll does not jump back to 0.
  s.offset = total - 1;
  ScrollCreditsTick(dialog, 7500);
  EXPECT_NEAR(State(dialog).offset, 25, 1e-9);  // once round the whole roll

  LogCapture log;
  PickTab(1);
  EXPECT_TRUE(Visible(kLicenseEdit));
  EXPECT_FALSE(Visible(kCredits));
  EXPECT_FALSE(Visible(kCopyButton));
  EXPECT_FALSE(Visible(kNoticesEdit));
  EXPECT_FALSE(State(dialog).rolling);
  // The place at which the roll stopped when the tab was left, still 25 from the wrap above.
  const double kept = State(dialog).offset;
  // A value set for this check, so that a wheel step taken by mistake would show. The kept place
  // is put back below, or the check on returning to the first tab would mean nothing.
  s.offset = 30;
  SendMessageW(dialog, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);  // not on this tab
  EXPECT_DOUBLE_EQ(State(dialog).offset, 30);
  s.offset = kept;
  PickTab(2);
  EXPECT_TRUE(Visible(kNoticesEdit));
  EXPECT_FALSE(Visible(kLicenseEdit));
  PickTab(0);
  EXPECT_TRUE(State(dialog).rolling);
  EXPECT_DOUBLE_EQ(State(dialog).offset, kept);  // on where it stopped
  EXPECT_TRUE(Visible(kCredits));
  EXPECT_TRUE(log.Has("tab=1"));
  EXPECT_TRUE(log.Has("tab=2"));
  EXPECT_TRUE(log.Has("tab=0"));

  s.offset = 10;
  SendMessageW(dialog, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
  // One notch of 120 goes back 40 px: 10 - 40 is -30, which wraps to total - 30.
  EXPECT_NEAR(State(dialog).offset, Total() - 30, 1e-9);
  // The delta is a signed value in the high word, so -240 is cast to WORD to keep its bits. Two
  // notches go on 80 px: total - 30 + 80 wraps to 50.
  SendMessageW(dialog, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-240)), 0);
  EXPECT_NEAR(State(dialog).offset, 50, 1e-9);
}

TEST_F(AboutTest, ButtonsOpenTheDataFolderTheHomepageAndCheckForUpdates) {
  LogCapture log;  // before the data folder moves, which holds the log
  const std::string data = testenv::MakeTempDir("about-data");
  // The dialog is already open when the variable changes, and the new folder is expected below, so
  // the button has to work out its folder at the press.
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  // Launches recorded earlier would upset the count and the indices checked below.
  plat::ClearRecordedLaunches();
  Command(kDataButton);
  const std::string folder = data + "/Pellavo";
  // The folder has to exist once the press is handled, since a file manager cannot open one that
  // is not there.
  EXPECT_TRUE(fs::is_directory(folder));
  NMLINK link{};
  // The link item in the notice is left empty, yet the homepage is launched: the target comes from
  // Homepage() and not from what the notice carries.
  link.hdr = NMHDR{GetDlgItem(dialog, kHomeLink), static_cast<UINT_PTR>(kHomeLink), NM_CLICK};
  SendMessageW(dialog, WM_NOTIFY, kHomeLink, reinterpret_cast<LPARAM>(&link));
  const auto launches = plat::RecordedLaunches();
  ASSERT_EQ(launches.size(), 2u);
  EXPECT_EQ(launches[0].kind, "default");
  EXPECT_EQ(launches[0].target, plat::Utf8ToWide(folder));
  EXPECT_EQ(launches[1].kind, "url");
  EXPECT_EQ(launches[1].target, options::Homepage());

  // A local server answers the check with a success that holds no update data, so the test needs
  // no network and can count the requests.
  testhttp::Server server([](const std::string&) {
    testhttp::Response r;
    r.body = R"({"result":"success","data":{}})";
    return r;
  });
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  // Set before the press, and taken away after WaitIdle, so that the check running in the
  // background finds the local address.
  setenv("PELLAVO_TEST_UPDATE_BASE", base.c_str(), 1);
  Command(kCheckButton);
  EXPECT_TRUE(UpdateChecker::Instance().WaitIdle(10000));
  unsetenv("PELLAVO_TEST_UPDATE_BASE");
  // The checker is handed the window that owns the about box, not the about box itself.
  EXPECT_EQ(UpdateChecker::Instance().Owner(), owner);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].find("&tp=U"), std::string::npos) << requests[0];
  EXPECT_TRUE(log.Has("open-datadir " + folder));
  EXPECT_TRUE(log.Has("open-homepage"));
  EXPECT_TRUE(log.Has("check-update"));
  unsetenv("XDG_DATA_HOME");
}

TEST_F(AboutTest, TextFilesReadAsTheirLinesWithoutAMark) {
  const std::string dir = testenv::MakeTempDir("about-text");
  // Lone line feeds become CR LF, while a pair already there is not doubled and no line end is
  // added to a last line without one. A leading UTF-8 mark is dropped and a bad byte becomes
  // U+FFFD.
  struct Case {
    std::string bytes;
    std::wstring want;
  } cases[] = {
      {"one\ntwo\n", L"one\r\ntwo\r\n"},
      {"one\r\ntwo", L"one\r\ntwo"},
      {"\xEF\xBB\xBFmarked\n", L"marked\r\n"},
      {"\n\n", L"\r\n\r\n"},
      {"bad \xFF byte", L"bad \uFFFD byte"},
      {"", L""},
  };
  for (const Case& c : cases) {
    const std::string path = dir + "/t.txt";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is read.
    std::ofstream(path, std::ios::binary) << c.bytes;
    EXPECT_EQ(ReadUtf8TextFile(plat::Utf8ToWide(path)), c.want) << c.bytes;
  }
  // A missing file reads the same as an empty one, with no error of its own.
  EXPECT_EQ(ReadUtf8TextFile(plat::Utf8ToWide(dir + "/missing.txt")), L"");
  const std::string big = dir + "/big.txt";
  {
    // The block closes the stream, so all 17 MiB are written before the read.
    std::ofstream f(big, std::ios::binary);
    const std::string block(1 << 20, 'x');
    for (int i = 0; i < 17; ++i) f << block;
  }
  // The file holds plain ASCII, one character to a byte, so the cut at 16 MiB leaves 16 << 20 =
  // 16777216 characters.
  EXPECT_EQ(ReadUtf8TextFile(plat::Utf8ToWide(big)).size(), 16u << 20);  // cut at 16 MiB
}

TEST_F(AboutTest, LicenceTabsShowTheProgramFoldersFilesOrTheMissingNote) {
  // The text boxes are filled as a dialog is created, so the fixture's dialog would not show files
  // written after it opened.
  DestroyWindow(dialog);
  const std::string folder = plat::WideToUtf8(plat::ProgramFolder());
  const std::string license = folder + "/License.txt";
  const std::string notices = folder + "/licenses/THIRD-PARTY-NOTICES-FULL.txt";
  const bool hadLicense = fs::exists(license), hadNotices = fs::exists(notices);
  // The test writes into the program's real folder and deletes the licence file and the whole
  // licenses folder afterwards, so it stops here if either file exists.
  ASSERT_FALSE(hadLicense || hadNotices) << "the test folder holds a licence file of its own";
  fs::create_directories(folder + "/licenses");
  std::ofstream(license, std::ios::binary) << "\xEF\xBB\xBFLicence line 1\nline 2\n";
  {
    LogCapture log;
    // The new window goes into the fixture's member, so Text() reads from it and TearDown destroys
    // the last one made.
    dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kDialogId), owner, &DlgProc, 0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Text(kLicenseEdit), L"Licence line 1\r\nline 2\r\n");
    EXPECT_EQ(Text(kNoticesEdit), L"The file could not be found.");
    EXPECT_TRUE(log.Has("license-file " + license));
    EXPECT_TRUE(log.Has("open ver=2.1.0.0"));
    DestroyWindow(dialog);
  }
  // The second round swaps the files, which shows that each tab falls back to the note by itself.
  fs::remove(license);
  std::ofstream(notices, std::ios::binary) << "libfoo (1.0)\nCopyright\n";
  dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kDialogId), owner, &DlgProc, 0);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(Text(kLicenseEdit), L"The file could not be found.");
  EXPECT_EQ(Text(kNoticesEdit), L"libfoo (1.0)\r\nCopyright\r\n");
  fs::remove_all(folder + "/licenses");
}

TEST_F(AboutTest, TheCreditsPanelIsDrawnAsItsLayers) {
  ASSERT_TRUE(optionstest::PumpUntil([this] { return State(dialog).offsetPlaced; }));
  const std::string png = testenv::MakeTempDir("about-frame") + "/about.png";
  ASSERT_TRUE(plat::SaveDialogPng(dialog, png));
  const testenv::PngImage frame = testenv::ReadPng(png);
  ASSERT_FALSE(frame.IsNull());
  RECT panel{};
  GetWindowRect(GetDlgItem(dialog, kCredits), &panel);
  // The picture is indexed by client coordinates while GetWindowRect gives screen ones, so the
  // panel's corner is converted before pixels are looked up.
  POINT tl{panel.left, panel.top};
  ScreenToClient(dialog, &tl);
  const int w = panel.right - panel.left, h = panel.bottom - panel.top;
  // The mask drops the top byte, leaving the colour as 0xRRGGBB to compare.
  auto rgb = [&](int x, int y) { return frame.Pixel(tl.x + x, tl.y + y) & 0xFFFFFF; };
  EXPECT_EQ(rgb(0, 0), 0x5A4E2Cu);          // the frame, RGB(90,78,44)
  EXPECT_EQ(rgb(w - 1, h - 1), 0x5A4E2Cu);
  EXPECT_EQ(rgb(w / 10 + 2, 149), 0xD9B24Au);  // the pledge band, RGB(217,178,74)
  int background = 0;
  // Nine pixels just inside the frame are sampled and eight have to match, so one may be covered
  // by something drawn over the background.
  for (int y = 3; y < 6; ++y)
    for (int x = 3; x < 6; ++x) background += rgb(x, y) == 0x101820u;  // RGB(16,24,32)
  EXPECT_GE(background, 8);
  // The heights stacked above the rule add up to 178 px from the panel's top. A change to one of
  // those layers moves the rule and this sum with it.
  const int rule = 10 + 64 + 30 + 22 + 46 + 6;
  EXPECT_EQ(rgb(w / 2, rule), 0x5A4E2Cu);  // the rule above the roll
}

}  // namespace
