// The visual search and the crop-save over the program's own window: the search page written
// privately and handed to the default handler (a fake xdg-open that records its argument), its
// embedded JPEG, the purge before each page, the clipboard route when the page cannot be opened
// or written, and the error when the clipboard is not to be had either;
// the crop-save of a JPEG (cut losslessly, equal to jpegtran's cut of the widened rectangle), of
// PNG, BMP and WebP, armed by the test message and pressed by the bar-button message, its dump,
// its refusals and its save dialog.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <string>
#include <vector>

#include "platform/clipboard/clipboard.h"
#include "platform/folders/folders.h"
#include "platform/sys/file_dialog.h"
#include "platform/sys/shell_launch.h"
#include "platform/text/text.h"
#include "tests/support/file_helpers.h"
#include "tests/support/key_events.h"
#include "tests/support/log_capture.h"
#include "tests/support/png_read.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/commands/commands.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/region/bar_layout.h"
#include "viewer/region/region_state.h"
#include "viewer/window/app_window.h"

using foundation::Lang;

namespace {

using testfiles::W;
using testwin::Pump;

using Env = testenv::ScopedEnv;

// True just for exit status 0. The redirect is glued to the end, so in a compound command it
// silences the last part alone.
bool Shell(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

// Full paths of the entries whose name begins with "xqlens-", in whatever order readdir gives. A
// folder that cannot be opened (absent, or a file in its place) gives the same empty list as a
// folder without pages.
std::vector<std::string> PagesIn(const std::string& folder) {
  std::vector<std::string> out;
  if (DIR* d = opendir(folder.c_str())) {
    while (const dirent* e = readdir(d))
      if (std::string(e->d_name).rfind("xqlens-", 0) == 0) out.push_back(folder + "/" + e->d_name);
    closedir(d);
  }
  return out;
}

// The permission bits, or -1 when stat fails, which the tests read as "no such file".
int Mode(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// The binary PPM djpeg writes: its size and the RGB of one pixel.
struct Ppm {
  int width = 0, height = 0;
  std::string rgb;
  // Rows run from the top, three bytes a pixel: at width 1600, (200, 200, 0) is byte (200 * 1600 +
  // 200) * 3 = 960600. The cast is needed where char is signed, as 255 would come out as -1.
  // Nothing checks the range, so a caller makes sure of width and height first.
  int At(int x, int y, int c) const { return static_cast<unsigned char>(rgb[(static_cast<size_t>(y) * width + x) * 3 + c]); }
};
// Every failure ends as a 0 x 0 picture, so the caller's size check catches a missing, foreign or
// truncated file.
Ppm ReadPpm(const std::string& path) {
  Ppm p;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> p.width >> p.height >> maxval;
  // The extraction of maxval stops before the single whitespace byte that ends the header. Left
  // unread, it would shift every sample by one byte.
  in.get();
  p.rgb.assign(static_cast<size_t>(p.width) * p.height * 3, '\0');
  in.read(p.rgb.data(), static_cast<std::streamsize>(p.rgb.size()));
  // A read shorter than the buffer sets the stream's fail bit, so a truncated file is refused here
  // too.
  if (magic != "P6" || !in) p = Ppm{};
  return p;
}

// The dump's lines after its byte-order mark.
std::string Dump() {
  // The byte-order mark is part of what is tested: without it the returned text starts with "BOM
  // missing: ", so each exact comparison fails and its message shows why.
  const std::string text = testfiles::Read(plat::WideToUtf8(window::TestDumpPath(L"xq-crop-state.txt")));
  return text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : "BOM missing: " + text;
}

// Fixture for both tools. A test makes its pictures with Magick, shows one with Open, sets the
// rectangle with Select, then starts a search or a CropSave and reads the result from the toast,
// the log, the dump or the recorded launches. The picture and output folders are made anew for
// each test, while the page folder lies under the data folder, so tests that count pages or block
// that folder put it in order themselves.
class SearchCropWindow : public testwin::ViewerWindowTest {
 public:
  void SetUp() override {
    testwin::ViewerWindowTest::SetUp();
    // A fatal assertion in the base SetUp leaves that function alone, so without this check the
    // set-up would go on with no usable window.
    if (HasFatalFailure()) return;
    StartEngine();
    setenv("PELLAVO_TEST_HOOKS", "1", 1);
    dir = testenv::MakeTempDir("search");
    out = testenv::MakeTempDir("search-out");
    lens = plat::WideToUtf8(plat::LocalAppDataBase()) + "/Pellavo/lens";
    // A dump left by an earlier test must not pass for this one's.
    unlink(plat::WideToUtf8(window::TestDumpPath(L"xq-crop-state.txt")).c_str());
    // Launches are counted from here: one test expects exactly two records, another none.
    plat::ClearRecordedLaunches();
  }

  // Returns void because gtest's ASSERT macros need it. A failed ASSERT leaves this helper but not
  // the test that called it; the same goes for Open and Select.
  void Magick(const std::string& args) {
    ASSERT_TRUE(testtool::RequireTool("convert"));
    ASSERT_TRUE(Shell("convert " + args)) << args;
  }

  // The index is the picture's expected place among the files of its folder: 0 for a lone picture,
  // 1 for turned.jpg beside plain.jpg or anim.gif beside a.jpg.
  void Open(const std::string& name, int index = 0) {
    const std::wstring path = W(dir + "/" + name);
    window::OpenFile(*ctx, path, window::OpenIntent::User);
    ASSERT_TRUE(Shows(path, index)) << name;
  }

  // A selection in source pixels, its bar ready.
  void Select(float l, float t, float r, float b) {
    // The view may still settle (a turn, a new picture): the tool enters once it can.
    Pump([&] {
      RECT rc{};
      GetClientRect(hwnd, &rc);
      // This rectangle, two pixels inside the client area, serves just to get the tool into
      // Adjust; the selection under test replaces it below.
      region::search::EnterAdjust(*ctx, 2, 2, rc.right - 2, rc.bottom - 2);
      return region::search::State(*ctx) == region::search::RegionMode::Adjust;
    }, std::chrono::seconds(5));
    // Pump's result is dropped above, so a wait that timed out is caught here, before the
    // selection is written.
    ASSERT_EQ(region::search::State(*ctx), region::search::RegionMode::Adjust);
    // Written straight into the state in source pixels, so the numbers in a test hold whatever the
    // window's size or zoom.
    region::search::Region().sel = region::search::SelRect{l, t, r, b};
  }

  // The test driver's record ("Pellavo /testmsg PellavoStd N WPARAM 0"), as the window receives it.
  void TestRecord(std::uint32_t n, std::int64_t w) {
    // The record is packed: 4 bytes of message, 8 of wParam, 8 of lParam. A struct with these
    // members would normally be padded to 24 bytes, and offsets 4 and 12 are not aligned for
    // 64-bit values, hence the memcpy calls.
    unsigned char bytes[20];
    const std::uint32_t msg = WM_APP + n;
    const std::int64_t l = 0;
    std::memcpy(bytes, &msg, 4);
    std::memcpy(bytes + 4, &w, 8);
    std::memcpy(bytes + 12, &l, 8);
    // The data lives on this stack frame. That is enough because SendMessageW returns after the
    // window has handled the message.
    COPYDATASTRUCT cds{0x58515450, sizeof bytes, bytes};
    SendMessageW(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  }

  // The crop-save as the test driver presses it: armed (or not) and the bar's button 3.
  void CropSave(bool armed) {
    // Taken before the records go out, so that a notice shown at once still counts as a change.
    const unsigned shown = ctx->notification.showCount;
    if (armed) TestRecord(20, 1);
    TestRecord(45, region::search::kBtnCropSave);
    // The records are posted: handled once the tool has ended or something was told.
    Pump(
        [&] {
          // Two ways to be finished: the tool left Adjust, or a new notice came up while it stayed
          // there, as a refusal may do.
          return region::search::State(*ctx) != region::search::RegionMode::Adjust ||
                 ctx->notification.showCount != shown;
        },
        std::chrono::seconds(10));
    // The predicate is never true, so the message loop runs for the full 50 ms and handles what
    // was still queued behind the first sign of completion.
    Pump([] { return false; }, std::chrono::milliseconds(50));
  }

  std::string Toast() const { return plat::WideToUtf8(ctx->notification.toastText); }
  static std::string L(const char* key) { return plat::WideToUtf8(Lang(key)); }

  // The JPEG the page embeds, decoded by djpeg.
  Ppm PageImage(const std::string& page) {
    // The base64 text lies between atob(" and the next quote, a character base64 does not use. It
    // takes the way through files to the base64 and djpeg tools, so the picture is judged by a
    // decoder outside the program. A page without such a string gives a 0 x 0 picture.
    const std::string text = testfiles::Read(page);
    const size_t a = text.find("atob(\"");
    // When the opening mark is missing, b takes over npos from a, so one test below covers both
    // marks.
    const size_t b = a == std::string::npos ? a : text.find('"', a + 6);
    if (b == std::string::npos) return {};
    // The 6 is the length of atob(" and is skipped at the start and taken off the length.
    testfiles::Write(out + "/b64.txt", text.substr(a + 6, b - a - 6));
    EXPECT_TRUE(testtool::RequireTool("djpeg"));
    EXPECT_TRUE(Shell("base64 -d " + out + "/b64.txt > " + out + "/page.jpg"));
    EXPECT_TRUE(Shell("djpeg -pnm -outfile " + out + "/page.ppm " + out + "/page.jpg"));
    return ReadPpm(out + "/page.ppm");
  }

  // Pictures go to dir, helper and result files to out: a stray file beside the pictures could
  // change the index that Open expects.
  std::string dir, out, lens;
};

// The left half transparent, the right half blue: flattened on white and reduced to 1600 wide.
void HalfClear(SearchCropWindow& t, const std::string& path) {
  // Columns 0 to 1999 are clear and 2000 to 3999 blue. Reduced by 1600 / 4000 = 0.4 the picture is
  // 1600 x 400 with the seam at x = 800, so samples at x = 200 and x = 1400 lie far from any
  // blending. PNG32 keeps the alpha channel in the file.
  t.Magick("-size 4000x1000 xc:none -fill blue -draw \"rectangle 2000,0 3999,999\" PNG32:" + path);
}

// Two rounds, because the purge shows in the second: it must remove the first round's page and
// leave one page under a new name.
TEST_F(SearchCropWindow, EnterWritesThePrivatePageAndTheBrowserOpensIt) {
  // The desktop's handler is a fake xdg-open that records what it was given.
  const std::string bin = testenv::MakeTempDir("fake-bin");
  const std::string record = out + "/opened.txt";
  // Appends one line per call, so after the second round the record holds both pages; the check
  // below therefore looks for the path inside the text.
  testfiles::Write(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " + record + "\n");
  chmod((bin + "/xdg-open").c_str(), 0755);
  // The fake comes first in PATH and wins over an installed xdg-open, while the rest stays
  // reachable for convert and djpeg.
  Env path{"PATH", bin + ":" + getenv("PATH")};
  Env live{"PELLAVO_TEST_SHELL_RECORD", "0"};
  HalfClear(*this, dir + "/half.png");
  Open("half.png");
  // The first round expects purged=0, which holds only when no page is left from before.
  for (const std::string& p : PagesIn(lens)) unlink(p.c_str());  // an earlier test's search
  std::string first;
  for (int round = 0; round < 2; ++round) {
    Select(0, 0, 4000, 1000);
    // A new capture for each round, so the wait below cannot be satisfied by the previous round's
    // line.
    LogCapture log;
    testenv::SendToolkitKey(hwnd, testenv::kKeyReturn, testenv::kNoModifier);
    ASSERT_TRUE(Pump([&] { return log.Sees("search route=browser"); }, std::chrono::seconds(10))) << log.Text();
    EXPECT_EQ(Toast(), L("Region.SearchPreparing"));
    EXPECT_TRUE(log.Has("search route=browser 1600x400 ")) << log.Text();
    EXPECT_TRUE(log.Has(round == 0 ? " hl=ko purged=0 launcher=" : " hl=ko purged=1 launcher=")) << log.Text();
    const std::vector<std::string> pages = PagesIn(lens);
    ASSERT_EQ(pages.size(), 1u) << "each search leaves only its own page";
    // In the first round this compares with an empty string and passes trivially; it has force in
    // the second.
    EXPECT_NE(pages[0], first);
    first = pages[0];
    EXPECT_EQ(Mode(pages[0]), 0600);
    EXPECT_EQ(Mode(lens), 0700);
    // The launched script runs as a process of its own and may write its line after the search has
    // logged, hence the wait.
    ASSERT_TRUE(Pump([&] { return testfiles::Read(record).find(pages[0]) != std::string::npos; },
                     std::chrono::seconds(10)))
        << "xdg-open got: " << testfiles::Read(record);
    const std::string text = testfiles::Read(pages[0]);
    EXPECT_NE(text.find("<html lang=\"ko\">"), std::string::npos);
    EXPECT_NE(text.find("<title>" + L("Region.BrowserSearching") + "</title>"), std::string::npos);
    EXPECT_NE(text.find("action=\"https://lens.google.com/upload?hl=ko\""), std::string::npos);
    const Ppm jpeg = PageImage(pages[0]);
    ASSERT_EQ(jpeg.width, 1600);
    ASSERT_EQ(jpeg.height, 400);
    // JPEG is lossy, so colours are compared with a small tolerance.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(jpeg.At(200, 200, c), 255, 4) << "transparent becomes white";
    EXPECT_NEAR(jpeg.At(1400, 200, 0), 0, 6);
    EXPECT_NEAR(jpeg.At(1400, 200, 2), 255, 6);
  }
}

// Follows the whole fallback: page written to the second folder, launch refused, page deleted,
// picture put on the clipboard, home page opened in its place.
TEST_F(SearchCropWindow, ALauncherThatCannotStartPutsTheRegionOnTheClipboard) {
  Env fail{"PELLAVO_TEST_SHELL_FAIL", "default"};
  // The data folder's page folder is a file: the page goes to the private work folder.
  ASSERT_TRUE(Shell("rm -rf '" + lens + "'"));
  // Dropping the last 5 characters, "/lens", leaves the parent, which must exist before a plain
  // file can be put where the folder belongs.
  ASSERT_TRUE(plat::CreateFolders(plat::Utf8ToWide(lens.substr(0, lens.size() - 5))));
  testfiles::Write(lens, "a file");
  // The destructor removes the blocking file even when an ASSERT returns early; otherwise later
  // tests would find no usable page folder.
  struct Restore {
    std::string path;
    ~Restore() { unlink(path.c_str()); }
  } restore{lens};
  HalfClear(*this, dir + "/half.png");
  Open("half.png");
  Select(0, 0, 4000, 1000);
  LogCapture log;
  region::search::OnBarButton(*ctx, region::search::kBtnSearch);
  EXPECT_EQ(Toast(), L("Region.FallbackClipboard"));
  const std::string line = "search fallback copied=1 1600x400 reason=" + L("Region.ErrLauncher");
  EXPECT_TRUE(Pump([&] { return log.Sees(line); }, std::chrono::seconds(5))) << log.Text();
  const std::vector<plat::LaunchRecord> launches = plat::RecordedLaunches();
  ASSERT_EQ(launches.size(), 2u);
  EXPECT_EQ(launches[0].kind, "default");
  const std::string page = plat::WideToUtf8(launches[0].target);
  const std::string work = plat::WideToUtf8(plat::PrivateRuntimeDir()) + "/lens/xqlens-";
  EXPECT_EQ(page.rfind(work, 0), 0u) << page;
  EXPECT_EQ(Mode(page), -1) << "the page that was not opened is deleted";
  EXPECT_EQ(launches[1].kind, "url");
  EXPECT_EQ(launches[1].target, L"https://lens.google.com/");
  // The clipboard's picture (the toolkit offers it as image/png), read back as a bitmap.
  ASSERT_TRUE(OpenClipboard(nullptr));
  // The handle belongs to the clipboard, so its bytes are copied out before CloseClipboard.
  HANDLE h = GetClipboardData(CF_DIB);
  std::string dib;
  if (h) dib.assign(static_cast<const char*>(GlobalLock(h)), GlobalSize(h));
  CloseClipboard();
  ASSERT_GE(dib.size(), 40u);
  BITMAPINFOHEADER head{};
  std::memcpy(&head, dib.data(), 40);
  EXPECT_EQ(head.biWidth, 1600) << "the flattened, reduced region";
  // A DIB's height is negative when its rows run from the top; either order is accepted.
  ASSERT_EQ(std::abs(head.biHeight), 400);
  // A 40-byte header and 4 bytes a pixel with no colour table: 40 + 1600 * 400 * 4 = 2,560,040.
  // The size is settled here before the pixel below is indexed.
  ASSERT_EQ(dib.size(), 40u + 1600u * 400u * 4u);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(static_cast<unsigned char>(dib[40 + (200 * 1600 + 200) * 4 + c]), 255) << "white";
}

TEST_F(SearchCropWindow, WithoutAPageFolderOrAClipboardTheSearchSaysWhy) {
  // Neither root can hold the page folder: a file stands in its place under both.
  const std::string work = plat::WideToUtf8(plat::PrivateRuntimeDir()) + "/lens";
  struct Restore {
    std::vector<std::string> paths;
    ~Restore() {
      for (const std::string& p : paths) unlink(p.c_str());
    }
  } restore{{lens, work}};
  // Both paths end in "/lens", so cutting 5 characters gives the parent for each.
  for (const std::string& p : {lens, work}) {
    ASSERT_TRUE(Shell("rm -rf '" + p + "'"));
    ASSERT_TRUE(plat::CreateFolders(plat::Utf8ToWide(p.substr(0, p.size() - 5))));
    testfiles::Write(p, "a file");
  }
  HalfClear(*this, dir + "/half.png");
  Open("half.png");
  Select(0, 0, 4000, 1000);
  // Another holder keeps the clipboard open, so the fallback cannot put the region there either.
  ASSERT_TRUE(OpenClipboard(nullptr));
  LogCapture log;
  region::search::OnBarButton(*ctx, region::search::kBtnSearch);
  // Released before the checks, so the clipboard is free again whatever they find.
  CloseClipboard();
  EXPECT_EQ(Toast(), L("Region.ErrSearch") + ": " + L("Region.ErrLauncher"));
  EXPECT_TRUE(log.Has("search route=browser 1600x400 ")) << log.Text();
  EXPECT_TRUE(log.Has("KB launcher-write-fail")) << log.Text();
  EXPECT_TRUE(log.Has("search fallback copied=0 1600x400 reason=" + L("Region.ErrLauncher"))) << log.Text();
  EXPECT_TRUE(plat::RecordedLaunches().empty()) << "neither the page nor the home page is opened";
  EXPECT_TRUE(PagesIn(lens).empty());
}

// With the 180 s grace, a page aged 100 s stays and one aged 200 s goes. The younger one has 80 s
// to spare, so a slow run does not push it over the limit.
TEST_F(SearchCropWindow, ThePageOfAJustOpenedSearchSurvivesTheExit) {
  ASSERT_TRUE(plat::CreateFolders(plat::Utf8ToWide(lens)));
  const std::time_t now = std::time(nullptr);
  const struct {
    const char* name;
    long age;
    bool stays;
  } pages[] = {{"xqlens-0000000000000001.html", 100, true}, {"xqlens-0000000000000002.html", 200, false}};
  for (const auto& p : pages) {
    testfiles::Write(lens + "/" + p.name, "page");
    ASSERT_TRUE(testfiles::SetModified(lens + "/" + p.name, now - p.age));
  }
  LogCapture log;
  // Closing the window is what sets off the purge, so the files are examined right after it.
  DestroyWindow(hwnd);
  for (const auto& p : pages) EXPECT_EQ(Mode(lens + "/" + p.name) != -1, p.stays) << p.name;
  EXPECT_TRUE(log.Has("lens temp purge=1 grace=180s")) << log.Text();
  // The handle is dead after DestroyWindow, so the fixture must not keep it.
  hwnd = nullptr;
}

// A JPEG with 4:2:0 sampling (16-pixel blocks) and an EXIF block of orientation 6.
TEST_F(SearchCropWindow, AJpegIsCutLosslesslyWithEveryMarker) {
  ASSERT_TRUE(testtool::RequireTool("jpegtran"));
  // A fixed seed gives the same plasma on every run.
  Magick("-size 320x240 -seed 7 plasma: -sampling-factor 2x2 -quality 90 " + dir + "/plain.jpg");
  for (const bool turned : {false, true}) {
    std::string name = "plain.jpg";
    if (turned) {
      name = "turned.jpg";
      std::string jpeg = testfiles::Read(dir + "/plain.jpg");
      static const unsigned char kApp1[] = {0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0,
                                            1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
      // Goes in behind the two-byte start marker that opens a JPEG. The length is passed
      // explicitly because the block contains zero bytes.
      jpeg.insert(2, reinterpret_cast<const char*>(kApp1), sizeof kApp1);
      testfiles::Write(dir + "/" + name, jpeg);
      Open(name, 1);
    } else {
      Open(name);
    }
    // Widened outwards to the 16-pixel grid: left 37 to 32, top 21 to 16, right 200 to 208, bottom
    // 150 to 160, which makes 176 x 144. Both passes expect this same rectangle, so the
    // orientation mark does not move the cut.
    Select(37, 21, 200, 150);
    LogCapture log;
    CropSave(true);
    const std::string target = plat::WideToUtf8(window::TestDumpPath(L"xq-crop-out.jpg"));
    EXPECT_EQ(Dump(), "ok=1\nmethod=jpeg-lossless\nrect=32,16,208,160\nout=176,144\nexif=1\nfmt=jpg\npath=" + target +
                          "\n");
    EXPECT_EQ(Toast(), L("Region.CropSaved") + ": xq-crop-out.jpg (176 \xC3\x97 144)");
    EXPECT_TRUE(log.Has("cropsave ok=1 method=jpeg-lossless req=(37,21,200,150) out=176x144 exif=1 " + target))
        << log.Text();
    ASSERT_TRUE(Shell("jpegtran -crop 176x144+32+16 -copy all -outfile " + out + "/ref.jpg " + dir + "/" + name));
    // Compared as a bool so that a mismatch does not print two binary files.
    EXPECT_TRUE(testfiles::Read(target) == testfiles::Read(out + "/ref.jpg")) << name << ": not jpegtran's bytes";
    if (turned) EXPECT_NE(testfiles::Read(target).find(std::string(reinterpret_cast<const char*>("\x12\x01\x03\x00\x01\x00\x00\x00\x06"), 9)), std::string::npos);
  }
  // The arm is one-shot: the next crop-save asks for its name.
  Env cancel{"PELLAVO_TEST_SAVE_ANSWER", "cancel"};
  // The count is taken as a difference, so dialogs opened earlier do not matter.
  const int calls = plat::LastSaveDialog().calls;
  Select(37, 21, 200, 150);
  CropSave(false);
  EXPECT_EQ(plat::LastSaveDialog().calls, calls + 1);
}

TEST_F(SearchCropWindow, OtherKindsAreDecodedCutAndWrittenInTheirOwnFormatElsePng) {
  ASSERT_TRUE(testtool::RequireTool("cwebp"));
  const struct {
    const char* name;
    const char* make;  // convert's output prefix
    const char* fmt;
  } cases[] = {{"p/a.png", "PNG24:", "png"}, {"b/a.bmp", "BMP3:", "bmp"}, {"w/a.webp", "", "png"}};
  Magick("-size 200x150 -seed 3 plasma: -depth 8 " + out + "/src.png");
  for (const auto& c : cases) {
    // A folder for each kind, named by its first letter, keeps every picture alone and therefore
    // at index 0.
    mkdir((dir + "/" + std::string(c.name).substr(0, 1)).c_str(), 0700);
    if (std::string(c.name) == "w/a.webp")
      ASSERT_TRUE(Shell("cwebp -quiet -lossless " + out + "/src.png -o " + dir + "/" + c.name));
    else
      Magick(out + "/src.png " + c.make + dir + "/" + c.name);
    Open(c.name);
    // 110 - 10 = 100 by 100 - 20 = 80: on the pixel route the rectangle is cut exactly, with no
    // widening to blocks.
    Select(10, 20, 110, 100);
    CropSave(true);
    const std::string target =
        plat::WideToUtf8(window::TestDumpPath((std::wstring(L"xq-crop-out.") + plat::Utf8ToWide(c.fmt)).c_str()));
    EXPECT_EQ(Dump(), std::string("ok=1\nmethod=pixel\nrect=10,20,110,100\nout=100,80\nexif=0\nfmt=") + c.fmt +
                          "\npath=" + target + "\n")
        << c.name;
    const std::string bytes = testfiles::Read(target);
    EXPECT_EQ(bytes.substr(0, 2), std::string(c.fmt) == "bmp" ? "BM" : "\x89P") << c.name;
    Magick(target + " PNG32:" + out + "/got.png");
    // The reference comes from the common source picture, which works for WebP too because cwebp
    // wrote it losslessly. +repage drops the offset that -crop leaves behind, and PNG32 gives both
    // sides the same channels.
    Magick(out + "/src.png -crop 100x80+10+20 +repage PNG32:" + out + "/want.png");
    EXPECT_EQ(testenv::ReadPng(out + "/got.png").bgra, testenv::ReadPng(out + "/want.png").bgra) << c.name;
  }
}

TEST_F(SearchCropWindow, RefusalsAndFailuresAreToldAndDumped) {
  Magick("-size 320x240 -seed 7 plasma: " + dir + "/a.jpg");
  Open("a.jpg");
  // Too small for a JPEG's blocks.
  Select(40, 40, 44, 44);
  CropSave(true);
  EXPECT_EQ(Toast(), L("Region.ErrTooSmall"));
  // The first line alone is compared; the reason is checked through the toast.
  EXPECT_EQ(Dump().substr(0, 5), "ok=0\n");
  // A turned view.
  commands::ExecuteCommand(*ctx, cmdid::kRotateCw90);
  Select(40, 40, 200, 200);
  CropSave(true);
  EXPECT_EQ(Dump(), "ok=0\nblocked=Region.CropNeedUpright\n");
  EXPECT_EQ(Toast(), L("Region.CropNeedUpright"));
  // Three more quarter turns complete the circle, so the view is upright for the cases that
  // follow.
  for (int i = 0; i < 3; ++i) commands::ExecuteCommand(*ctx, cmdid::kRotateCw90);
  // A playing animation.
  Magick("-delay 10 -size 64x64 xc:red xc:blue xc:green -loop 0 " + dir + "/anim.gif");
  Open("anim.gif", 1);
  // The refusal depends on the animation playing, so the selection waits until it does.
  ASSERT_TRUE(Pump([&] { return ctx->animPlayer.playing; }, std::chrono::seconds(5)));
  Select(10, 10, 50, 50);
  CropSave(true);
  EXPECT_EQ(Dump(), "ok=0\nblocked=Region.CropNoAnim\n");
  EXPECT_EQ(Toast(), L("Region.CropNoAnim"));
  Open("a.jpg");
  // The file went away after it was shown.
  ASSERT_EQ(unlink((dir + "/a.jpg").c_str()), 0);
  Select(40, 40, 200, 200);
  CropSave(true);
  EXPECT_EQ(Dump(), "ok=0\ndetail=read\n");
  EXPECT_EQ(Toast(), L("Region.ErrCropSave") + " (read)");
}

TEST_F(SearchCropWindow, TheDialogProposesTheCropNameBesideTheFileAndTheKindsExtension) {
  Magick("-size 320x240 -seed 7 plasma: " + dir + "/holiday.jpg");
  Open("holiday.jpg");
  const struct {
    std::string answer;
    std::string written;
  } cases[] = {{out + "/bare", out + "/bare.jpg"}, {out + "/typed.png", out + "/typed.png.jpg"},
               {out + "/kept.jpeg", out + "/kept.jpeg"}};
  for (const auto& c : cases) {
    Env answer{"PELLAVO_TEST_SAVE_ANSWER", c.answer};
    Select(37, 21, 200, 150);
    CropSave(false);
    const plat::SaveDialogRequest req = plat::LastSaveDialog();
    EXPECT_EQ(req.initialName, L"holiday_crop.jpg");
    EXPECT_EQ(req.initialFolder, W(dir));
    ASSERT_EQ(req.filters.size(), 1u);
    EXPECT_EQ(req.filters[0].second, L"*.jpg");
    EXPECT_EQ(req.defaultExtension, L"jpg");
    const std::string bytes = testfiles::Read(c.written);
    // The JPEG start marker shows that the bytes agree with the final extension, also where .png
    // was typed.
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xD8") << c.written;
  }
}

}  // namespace
