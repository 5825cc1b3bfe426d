// Text recognition over the program's own window: T reads a picture of printed text on the
// worker and shows its lines as the layer, whose dump agrees with the tesseract program; T
// again removes it; Ctrl+A, Ctrl+C copies the lines; the copy-only request installs no layer;
// without trained data nothing is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clipboard/clipboard.h"
#include "platform/folders/folders.h"
#include "platform/text/text.h"
#include "tests/support/file_helpers.h"
#include "tests/support/key_events.h"
#include "tests/support/log_capture.h"
#include "tests/support/png_read.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/region/ocr_text.h"
#include "viewer/region/text_layer.h"

using foundation::Lang;

namespace {

using testfiles::W;
using testwin::Pump;

using Env = testenv::ScopedEnv;

// A line of text with its rectangle, used for the tool's output and for the dump alike so that the
// two compare field by field.
struct Box {
  std::string text;
  double left = 0, top = 0, right = 0, bottom = 0;
};

// The tool's level-4 lines with their words joined as the viewer joins them.
std::vector<Box> ToolLines(const std::string& png) {
  const std::string tsv = testtool::Run("tesseract " + png + " - tsv 2>/dev/null");
  std::vector<Box> lines;
  // Runs parallel to lines. A word is joined to the last line if the keys agree, which relies on
  // the tool listing a line's words directly after the line itself.
  std::vector<std::string> keys;
  std::istringstream in(tsv);
  std::string row;
  std::getline(in, row);
  while (std::getline(in, row)) {
    std::vector<std::string> f;
    std::istringstream cells(row);
    std::string cell;
    while (std::getline(cells, cell, '\t')) f.push_back(cell);
    if (f.size() < 11) continue;
    const std::string key = f[1] + "/" + f[2] + "/" + f[3] + "/" + f[4];
    if (f[0] == "4") {
      Box b;
      b.left = std::stod(f[6]), b.top = std::stod(f[7]);
      b.right = b.left + std::stod(f[8]), b.bottom = b.top + std::stod(f[9]);
      lines.push_back(b);
      keys.push_back(key);
    } else if (f[0] == "5" && f.size() >= 12 && !keys.empty() && keys.back() == key) {
      std::wstring text = plat::Utf8ToWide(lines.back().text);
      region::ocr::AppendWord(text, plat::Utf8ToWide(f[11]));
      lines.back().text = plat::WideToUtf8(text);
    }
  }
  return lines;
}

// The dump's "key=value" lines and its "lineN=l,t,r,b|client|text" lines.
struct Dump {
  std::map<std::string, std::string> values;
  std::vector<Box> lines;
};

// Reads the state file that the window writes on kMsgTestOcr with 1, so that message has to be
// sent first. A missing file gives an empty Dump, and values.at() then throws, which gtest reports
// as a failure.
Dump ReadDump() {
  Dump d;
  std::ifstream f(plat::WideToUtf8(plat::PrivateRuntimeDir()) + "/xq-ocr-state.txt", std::ios::binary);
  std::string line;
  bool first = true;
  while (std::getline(f, line)) {
    // The file may begin with the three bytes of a UTF-8 byte order mark. Left in place they would
    // become part of the first key, and a lookup of that key would miss.
    if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    first = false;
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    // The cut is at the first '=', so recognised text that contains one stays whole in the value.
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    // "lines" also begins with "line" but is a plain value, so it must not be parsed as a
    // rectangle.
    if (key.rfind("line", 0) == 0 && key != "lines") {
      Box b;
      std::sscanf(value.c_str(), "%lf,%lf,%lf,%lf", &b.left, &b.top, &b.right, &b.bottom);
      // The text starts after the second '|': "10,20,110,40|5,5,55,15|The fox" gives "The fox".
      // Later bars belong to the text and are kept.
      b.text = value.substr(value.find('|', value.find('|') + 1) + 1);
      d.lines.push_back(b);
    } else {
      d.values[key] = value;
    }
  }
  return d;
}

// Returns an empty string if the clipboard cannot be opened or holds no Unicode text. The text is
// UTF-16 there and is converted while the handle is locked, since the pointer must not be used
// after GlobalUnlock.
std::wstring ClipText() {
  if (!OpenClipboard(nullptr)) return {};
  std::wstring out;
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    const auto* p = static_cast<const char16_t*>(GlobalLock(h));
    if (p) out = plat::Utf16ToWide(p);
    GlobalUnlock(h);
  }
  CloseClipboard();
  return out;
}

// Fixture with a real viewer window that already shows a picture of three printed lines. The
// expected counts in the copy tests rest on that number of lines.
class OcrWindow : public testwin::ViewerWindowTest {
 protected:
  void SetUp() override {
    testwin::ViewerWindowTest::SetUp();
    // A fatal failure in the base SetUp returns from that function but not from this one, so it is
    // tested here before ctx is used.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(testtool::RequireTool("convert"));
    ASSERT_TRUE(testtool::RequireTool("tesseract"));
    StartEngine();
    dir = testenv::MakeTempDir("ocrwin");
    png = dir + "/text.png";
    const std::string cmd =
        "convert -background white -fill black -font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf -pointsize 36 "
        "label:'The quick brown fox\njumps over the lazy dog\nPack my box with five dozen' -bordercolor white "
        "-border 30 " + png;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    window::OpenFile(*ctx, W(png), window::OpenIntent::User);
    ASSERT_TRUE(Shows(W(png), 0));
  }

  // The worker is shut down first, so that no result can bring a layer back after it is dismissed.
  // The base class comes last because DismissLayer still needs ctx.
  void TearDown() override {
    region::ocr::Shutdown();
    region::ocr::DismissLayer(*ctx);
    testwin::ViewerWindowTest::TearDown();
  }

  // Pumps messages until no request is pending and the worker is idle, or gives false after 90
  // seconds. It is also true before a request has begun, so a caller must make sure that the
  // request has started.
  bool Settled() {
    return Pump([] { return region::ocr::Layer().pendingId == 0 && !region::ocr::Worker().busy.load(); },
                std::chrono::seconds(90));
  }

  std::string dir, png;
  // Members are built before SetUp runs, so the locale is already in place when the window starts
  // and the engine chooses its language.
  Env lang{"LANG", "en_US.UTF-8"}, all{"LC_ALL", nullptr}, language{"LANGUAGE", nullptr};
};

TEST_F(OcrWindow, TShowsTheLinesOfTheToolAndTAgainRemovesThem) {
  Env data("TESSDATA_PREFIX", nullptr);
  LogCapture log;
  testenv::SendToolkitKey(hwnd, 'T', testenv::kNoModifier);
  // A key press may be handled later than the call that sends it. Waiting for the toast or the
  // layer ensures that Settled does not find the idle state from before the request. An active
  // layer counts too, as a quick reading may replace the toast before it is seen.
  EXPECT_TRUE(
      Pump([&] { return ctx->notification.toastText == Lang("Ocr.Recognizing") || region::ocr::Layer().active; }));
  ASSERT_TRUE(Settled());
  ASSERT_TRUE(region::ocr::Layer().active);
  EXPECT_EQ(ctx->notification.toastText, Lang("Ocr.HintLayer"));
  // SendMessageW returns after the window has handled the message, so the dump is written when
  // ReadDump opens it.
  SendMessageW(hwnd, window::kMsgTestOcr, 1, 0);
  const Dump d = ReadDump();
  EXPECT_EQ(d.values.at("lang"), "en-US");
  EXPECT_EQ(d.values.at("tiles"), "1");
  EXPECT_EQ(d.values.at("active"), "1");
  const std::vector<Box> want = ToolLines(png);
  ASSERT_EQ(d.lines.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(d.lines[i].text, want[i].text) << i;
    EXPECT_NEAR(d.lines[i].left, want[i].left, 2) << i;
    EXPECT_NEAR(d.lines[i].top, want[i].top, 2) << i;
    EXPECT_NEAR(d.lines[i].right, want[i].right, 2) << i;
    EXPECT_NEAR(d.lines[i].bottom, want[i].bottom, 2) << i;
  }
  testenv::SendToolkitKey(hwnd, 'T', testenv::kNoModifier);
  EXPECT_TRUE(Pump([] { return !region::ocr::Layer().active; }));
  EXPECT_TRUE(log.Has("layer dismiss"));
}

TEST_F(OcrWindow, CtrlACtrlCCopiesEveryLineJoinedByCrLf) {
  Env data("TESSDATA_PREFIX", nullptr);
  SendMessageW(hwnd, window::kMsgTestOcr, 0, 0);
  ASSERT_TRUE(Settled());
  ASSERT_TRUE(region::ocr::Layer().active);
  testenv::SendToolkitKey(hwnd, 'A', testenv::kControl);
  EXPECT_TRUE(Pump([] { return region::ocr::Layer().selFirst == 0; }));
  // The selection holds inclusive word indices, so the last one is the word count less one.
  EXPECT_EQ(region::ocr::Layer().selLast, static_cast<int>(region::ocr::Layer().words.size()) - 1);
  testenv::SendToolkitKey(hwnd, 'C', testenv::kControl);
  // The number of copied lines follows the opening bracket in the toast, so this part can be found
  // without knowing the rest of the wording. The wait also puts the clipboard read after the copy.
  EXPECT_TRUE(Pump([&] { return ctx->notification.toastText.find(L"(3 ") != std::wstring::npos; }))
      << plat::WideToUtf8(ctx->notification.toastText);
  std::wstring want;
  // The separator goes before each line but the first, so there is none at the end.
  for (const Box& b : ToolLines(png)) want += (want.empty() ? L"" : L"\r\n") + plat::Utf8ToWide(b.text);
  EXPECT_EQ(ClipText(), want);
}

TEST_F(OcrWindow, CopyOnlyRequestCopiesWithoutALayer) {
  Env data("TESSDATA_PREFIX", nullptr);
  LogCapture log;
  SendMessageW(hwnd, window::kMsgTestOcr, 3, 0);
  ASSERT_TRUE(Settled());
  EXPECT_FALSE(region::ocr::Layer().active);
  const std::wstring clip = ClipText();
  // Three lines joined by CR LF hold two line feeds; a third would mean a trailing line end.
  EXPECT_EQ(std::count(clip.begin(), clip.end(), L'\n'), 2) << plat::WideToUtf8(clip);
  EXPECT_TRUE(log.Has("auto-copy mode=2 lines=3 ok=1"));
}

// Even without a language the request has to run to its end. Settled must become true, and the
// user is told by a toast while no layer appears.
TEST_F(OcrWindow, NoTrainedDataShowsNoLanguageAndNoLayer) {
  const std::string empty = testenv::MakeTempDir("tessdata-none");
  Env data("TESSDATA_PREFIX", empty.c_str());
  LogCapture log;
  SendMessageW(hwnd, window::kMsgTestOcr, 0, 0);
  ASSERT_TRUE(Settled());
  EXPECT_FALSE(region::ocr::Layer().active);
  EXPECT_EQ(ctx->notification.toastText, Lang("Ocr.NoLanguage"));
  EXPECT_TRUE(log.Has("noEngine=1"));
}

TEST_F(OcrWindow, ATurnedOrFlippedViewGivesTheImageSpaceLines) {
  // A picture stored turned (or mirrored) and shown upright by R (or H): the lines read as the
  // tool reads the upright picture, their rectangles in the stored layout.
  Env data("TESSDATA_PREFIX", nullptr);
  // The reference is read once from the upright picture; the loop then maps its rectangles into
  // each stored layout.
  const std::vector<Box> upright = ToolLines(png);
  ASSERT_FALSE(upright.empty());
  const testenv::PngImage image = testenv::ReadPng(png);
  const double width = image.width;
  struct Case {
    const char* name;
    const char* magick;
    char key;
  };
  const Case cases[] = {{"stored-left.png", "-rotate -90", 'R'}, {"stored-mirror.png", "-flop", 'H'}};
  for (const Case& c : cases) {
    const std::string stored = dir + "/" + c.name;
    ASSERT_EQ(std::system(("convert " + png + " " + c.magick + " " + stored).c_str()), 0);
    window::OpenFile(*ctx, W(stored), window::OpenIntent::User);
    ASSERT_TRUE(Pump([&] { return ctx->shownPath == W(stored) && !ctx->opening.anchorWait; }));
    testenv::SendToolkitKey(hwnd, 'Z', testenv::kNoModifier);
    testenv::SendToolkitKey(hwnd, c.key, testenv::kNoModifier);
    // Either half of the condition serves one case: R turns the view to 90 degrees, H sets flipH.
    ASSERT_TRUE(Pump([&] { return ctx->viewport.rotation == 90 || ctx->viewport.flipH; })) << c.name;
    SendMessageW(hwnd, window::kMsgTestOcr, 0, 0);
    ASSERT_TRUE(Settled());
    SendMessageW(hwnd, window::kMsgTestOcr, 1, 0);
    const Dump d = ReadDump();
    SendMessageW(hwnd, window::kMsgTestOcr, 4, 0);
    ASSERT_EQ(d.lines.size(), upright.size()) << c.name;
    for (std::size_t i = 0; i < upright.size(); ++i) {
      // With a width of 600, a line at left 30, top 40, right 330, bottom 80 is expected at 40,
      // 270, 80, 570 in the turned picture and at 270, 40, 570, 80 in the mirrored one. The old
      // right edge supplies the smaller coordinate, which keeps left below right and top below
      // bottom.
      const Box& u = upright[i];
      // Upright (x, y) is stored at (y, W - x) after -rotate -90, at (W - x, y) after -flop.
      const Box want = c.key == 'R' ? Box{u.text, u.top, width - u.right, u.bottom, width - u.left}
                                    : Box{u.text, width - u.right, u.top, width - u.left, u.bottom};
      EXPECT_EQ(d.lines[i].text, want.text) << c.name << i;
      EXPECT_NEAR(d.lines[i].left, want.left, 2) << c.name << i;
      EXPECT_NEAR(d.lines[i].top, want.top, 2) << c.name << i;
      EXPECT_NEAR(d.lines[i].right, want.right, 2) << c.name << i;
      EXPECT_NEAR(d.lines[i].bottom, want.bottom, 2) << c.name << i;
    }
  }
}

TEST_F(OcrWindow, ATallPictureIsReadInTilesWithEveryLineOnce) {
  // The 1024 limit makes a picture of 2600 rows need several tiles, so tiling is tested without a
  // huge file.
  Env data("TESSDATA_PREFIX", nullptr), hooks("PELLAVO_TEST_HOOKS", "1"), dim("PELLAVO_OCR_MAX_DIM", "1024");
  const std::string tall = dir + "/tall.png";
  // The second line's centre lies across the first core boundary (y 896).
  const std::string cmd =
      "convert -size 800x2600 xc:white -fill black -font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "
      "-pointsize 32 -annotate +40+200 'alpha first line here' -annotate +40+910 'bravo across the boundary' "
      "-annotate +40+1400 'charlie in the middle' -annotate +40+2100 'delta further below' "
      "-annotate +40+2550 'echo at the bottom' " + tall;
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  window::OpenFile(*ctx, W(tall), window::OpenIntent::User);
  ASSERT_TRUE(Pump([&] { return ctx->shownPath == W(tall) && !ctx->opening.anchorWait; }));
  SendMessageW(hwnd, window::kMsgTestOcr, 0, 0);
  ASSERT_TRUE(Settled());
  SendMessageW(hwnd, window::kMsgTestOcr, 1, 0);
  const Dump d = ReadDump();
  // Tiles of 1024 rows that overlap by 256 start at 0, 768, 1536 and 2304, and the width of 800
  // fits in one, so there are four. The second line lies in rows 768 to 1024, which two tiles
  // read; if both kept it, the line count below would be too high.
  EXPECT_EQ(d.values.at("tiles"), "4");
  const std::vector<Box> want = ToolLines(tall);
  ASSERT_EQ(d.lines.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(d.lines[i].text, want[i].text) << i;
}

TEST_F(OcrWindow, AReducedJpegIsReadFromAFullDecode) {
  Env data("TESSDATA_PREFIX", nullptr);
  const std::string big = dir + "/big.jpg";
  const std::string cmd =
      "convert -size 2600x2100 xc:white -fill black -font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "
      "-pointsize 160 -annotate +200+500 'Large printed words' -quality 92 " + big;
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  window::OpenFile(*ctx, W(big), window::OpenIntent::User);
  ASSERT_TRUE(Pump([&] { return ctx->shownPath == W(big) && !ctx->opening.anchorWait; }));
  const vrellcore::ImageData& shown = ctx->shown.shownImage;
  // The width shown must be below 2340, 90 % of the file's 2600. Otherwise the viewer would
  // already hold the full picture and the test would prove nothing about the second decode.
  ASSERT_LT(shown.width * 10ull, 2600ull * 9) << "shown reduced";
  SendMessageW(hwnd, window::kMsgTestOcr, 0, 0);
  ASSERT_TRUE(Settled());
  SendMessageW(hwnd, window::kMsgTestOcr, 1, 0);
  const Dump d = ReadDump();
  // The source width is the file's own, not that of the reduced picture on screen, and the decode
  // time above zero shows that a decode was made for the reading.
  EXPECT_EQ(d.values.at("srcW"), "2600");
  EXPECT_GT(std::stod(d.values.at("decodeMs")), 0.0);
  ASSERT_EQ(d.lines.size(), 1u);
  EXPECT_EQ(d.lines[0].text, "Large printed words");
}

TEST_F(OcrWindow, ShutdownDuringARecognitionPostsNothing) {
  Env data("TESSDATA_PREFIX", nullptr);
  SendMessageW(hwnd, window::kMsgTestOcr, 0, 0);
  ASSERT_TRUE(region::ocr::Worker().busy.load() || region::ocr::Layer().active);
  region::ocr::Shutdown();
  // Checked directly after the call with no pumping between, so Shutdown itself must have waited
  // for the worker to stop.
  EXPECT_FALSE(region::ocr::Worker().busy.load());
  // The condition is false throughout, so messages are pumped for the full 200 ms. A result posted
  // by the worker would arrive in that time and activate the layer.
  Pump([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_FALSE(region::ocr::Layer().active);
}

}  // namespace
