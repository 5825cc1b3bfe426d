// Ctrl+P in the real main window: the shown JPEG decoded again at full resolution and upright,
// the dialog answered, the page printed to the PDF printer and read back with poppler; and the
// refusals before anything is decoded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/base/regsettings.h"
#include "platform/sys/message_box.h"
#include "tests/support/log_capture.h"
#include "tests/support/pdf_pages.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/app/app_context.h"
#include "viewer/commands/commands.h"
#include "viewer/foundation/lang.h"
#include "viewer/output/print_current.h"
#include "viewer/output/print_job.h"
#include "viewer/output/print_state.h"
#include "viewer/window/opening/opening.h"

using foundation::Lang;

namespace {

// 72 points and 25.4 mm to the inch: one millimetre is about 2.83 points.
constexpr double kPtPerMm = 72.0 / 25.4;
// The saved print options, deleted before and after each test so that one test's choice does not
// become the next one's default. The count 7 passed with this array must match its length.
const wchar_t* const kNames[] = {L"PrintRotate",  L"PrintFit",     L"PrintScale",  L"PrintMarginL",
                                 L"PrintMarginT", L"PrintMarginR", L"PrintMarginB"};

// Widens byte by byte, which is right for ASCII paths only.
std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

class PrintCurrent : public testwin::HookedViewerWindowTest {
 protected:
  void SetUp() override {
    testwin::HookedViewerWindowTest::SetUp();
    if (HasFatalFailure()) return;
    regsettings::DeleteMatchingValues(regsettings::kProductKey, kNames, 7, nullptr, 0, nullptr);
    output::printmgr::State() = output::printmgr::PrintState{};
    dir_ = testenv::MakeTempDir("printcur");
    // Set before the box below, which would otherwise have no answer ready.
    setenv("PELLAVO_TEST_MSGBOX_ANSWER", "ok", 1);
    // Leaves a known text as the last message box. A test that still finds "marker" afterwards
    // knows that printing showed no box.
    MessageBoxW(nullptr, L"marker", L"marker", MB_OK);
  }
  void TearDown() override {
    for (const char* v : {"PELLAVO_TEST_DIALOG_ANSWER", "PELLAVO_TEST_SAVE_ANSWER", "PELLAVO_TEST_MSGBOX_ANSWER",
                          "PELLAVO_PRINT_DUMP", "PELLAVO_PRINT_LAYOUT_DUMP", "PELLAVO_PRINT_RENDER_DUMP"})
      unsetenv(v);
    regsettings::DeleteMatchingValues(regsettings::kProductKey, kNames, 7, nullptr, 0, nullptr);
    output::printmgr::State() = output::printmgr::PrintState{};
    // The base class goes last, after this fixture has cleared its own environment, settings and
    // print state.
    testwin::HookedViewerWindowTest::TearDown();
  }
  // A JPEG stored w × h with the left half red and the right half blue, tagged orientation 6:
  // upright it is h × w, red over blue.
  std::string TurnedJpeg(int w, int h) {
    const std::string path = dir_ + "/turned.jpg";
    EXPECT_TRUE(testtool::RequireTool("convert"));
    EXPECT_TRUE(testtool::RequireTool("exiftool"));
    // Each half is w / 2 wide, so w must be even: 6000 gives two halves of 3000 × 4000, joined
    // side by side.
    EXPECT_TRUE(Shell("convert -size " + std::to_string(w / 2) + "x" + std::to_string(h) + " xc:red -size " +
                    std::to_string(w / 2) + "x" + std::to_string(h) + " xc:blue +append -quality 90 '" + path + "'"));
    // With -n the tag is written as the number 6, and -overwrite_original leaves no backup copy in
    // the test directory.
    EXPECT_TRUE(Shell("exiftool -q -n -Orientation=6 -overwrite_original '" + path + "'"));
    return path;
  }
  void OpenShown(const std::string& file) {
    const std::wstring path = W(file);
    window::OpenFile(*ctx, path, window::OpenIntent::User);
    ASSERT_TRUE(Shows(path, 0));
  }
  static void ChoosePdfPrinter() {
    // The PDF printer is expected at the end of the list; the assertion stops the test if another
    // printer is there.
    output::printmgr::State().current.printerName = output::printmgr::EnumPrinterNames().back();
    ASSERT_EQ(output::printmgr::State().current.printerName, Lang("Print.PdfPrinter"));
  }
  static std::wstring LastBox() { return plat::LastTestMessageBox().text; }
  std::string dir_;
};

TEST_F(PrintCurrent, CtrlPPrintsTheShownJpegUprightFromItsOwnFullDecode) {
  OpenShown(TurnedJpeg(6000, 4000));
  ChoosePdfPrinter();
  const std::string pdf = dir_ + "/one.pdf";
  // Accepts the dialog with a scale of 50, which must show up below both in the saved PrintScale
  // and in the size on the page.
  setenv("PELLAVO_TEST_DIALOG_ANSWER", "ok:50", 1);
  setenv("PELLAVO_TEST_SAVE_ANSWER", pdf.c_str(), 1);
  LogCapture log;
  commands::HandleKeyDown(*ctx, 'P', 1);  // Ctrl+P
  // The file is stored as 6000 × 4000; 4000 × 6000 shows a decode at full size that was also
  // turned upright.
  EXPECT_TRUE(log.Has("indep decode 4000x6000 [turbojpeg] ")) << log.Text();
  EXPECT_TRUE(log.Has("done copies=1 fit=0 rotate=0 ")) << log.Text();
  EXPECT_EQ(LastBox(), L"marker");
  DWORD scale = 0;
  EXPECT_TRUE(regsettings::ReadDword(L"PrintScale", scale));
  EXPECT_EQ(scale, 50u);
  const output::printmgr::PrintState& s = output::printmgr::State();
  // After the job the state must hold no source and no bitmaps, and the flag must be down, or the
  // next print would be ignored.
  EXPECT_FALSE(s.inProgress);
  EXPECT_FALSE(s.printSource.IsValid());
  EXPECT_EQ(s.printBitmap, nullptr);
  EXPECT_EQ(s.previewBitmap, nullptr);

  const testpdf::Info info = testpdf::ReadInfo(pdf);
  EXPECT_EQ(info.pages, 1);
  // A4 in points: 210 mm × 72 / 25.4 = 595.3 and 297 mm × 72 / 25.4 = 841.9.
  EXPECT_NEAR(info.widthPt, 595.3, 0.5);
  EXPECT_NEAR(info.heightPt, 841.9, 0.5);
  // At 72 dpi one pixel is one point, so the pixel positions found below compare directly with
  // millimetres × kPtPerMm.
  const testpdf::Page page = testpdf::Render(pdf, 1, 72, dir_ + "/page");
  // The box starts inside out and grows with each pixel that is not white; right and bottom are
  // exclusive. On a blank page it stays inside out and the size checks fail.
  int left = page.width, top = page.height, right = -1, bottom = -1;
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x)
      if (!page.White(x, y)) {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + 1);
        bottom = std::max(bottom, y + 1);
      }
  // Margins of 15 mm leave 180 × 267 mm. A 2:3 picture fits at 178 × 267, and half of that is 89 ×
  // 133.5. Centred, it starts at (210 - 89) / 2 = 60.5 and (297 - 133.5) / 2 = 81.75.
  EXPECT_NEAR(left, 60.5 * kPtPerMm, 1 * kPtPerMm);
  EXPECT_NEAR(top, 81.75 * kPtPerMm, 1 * kPtPerMm);
  EXPECT_NEAR(right - left, 89 * kPtPerMm, 1 * kPtPerMm);
  EXPECT_NEAR(bottom - top, 133.5 * kPtPerMm, 1 * kPtPerMm);
  int r, g, b;
  page.At((left + right) / 2, top + 10, r, g, b);
  // Limits instead of exact colours, as JPEG compression shifts them a little.
  EXPECT_TRUE(r > 200 && g < 60 && b < 60) << r << "," << g << "," << b;
  page.At((left + right) / 2, bottom - 10, r, g, b);
  EXPECT_TRUE(b > 200 && r < 60 && g < 60) << r << "," << g << "," << b;
}

TEST_F(PrintCurrent, TheCancelledPdfPromptLeavesNoFileAndNoBox) {
  OpenShown(TurnedJpeg(60, 40));
  ChoosePdfPrinter();
  setenv("PELLAVO_TEST_DIALOG_ANSWER", "ok", 1);
  setenv("PELLAVO_TEST_SAVE_ANSWER", "cancel", 1);
  LogCapture log;
  commands::HandleKeyDown(*ctx, 'P', 1);
  // 1223 is the Windows error for an operation cancelled by the user. It goes to the log only; the
  // box check below shows that it is not reported as a failure.
  EXPECT_TRUE(log.Has("startdoc fail err=1223 (cancelled by user)")) << log.Text();
  EXPECT_EQ(LastBox(), L"marker");
  // The directory still holds the JPEG, so the check is for the .pdf extension and not for an
  // empty directory.
  for (const auto& e : std::filesystem::directory_iterator(dir_))
    EXPECT_NE(e.path().extension(), ".pdf") << e.path();
}

TEST_F(PrintCurrent, ThePixelDumpHoldsTheUprightPictureInPlaceOfTheDialog) {
  OpenShown(TurnedJpeg(60, 40));
  const std::string dump = dir_ + "/dump.bin";
  setenv("PELLAVO_PRINT_DUMP", dump.c_str(), 1);
  LogCapture log;
  commands::HandleKeyDown(*ctx, 'P', 1);
  EXPECT_TRUE(log.Has("dump 40x60 -> ")) << log.Text();
  EXPECT_TRUE(log.Has("dump layout mm img=")) << log.Text();
  std::FILE* f = std::fopen(dump.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  unsigned char head[8];
  ASSERT_EQ(std::fread(head, 1, 8, f), 8u);
  // The dump starts with width and height, the low byte first, at offsets 0 and 4. Only the two
  // low bytes of each are checked, enough for these sizes.
  EXPECT_EQ(head[0] | head[1] << 8, 40);
  EXPECT_EQ(head[4] | head[5] << 8, 60);
  std::string rows(40 * 60 * 4, '\0');
  EXPECT_EQ(std::fread(rows.data(), 1, rows.size(), f), rows.size());
  std::fclose(f);
  // Four bytes a pixel with blue first and red third, rows from the top without padding: pixel
  // (20, 5) starts at (5 × 40 + 20) × 4 = 880.
  const auto px = [&](int x, int y) { return reinterpret_cast<const unsigned char*>(rows.data()) + (y * 40 + x) * 4; };
  EXPECT_GT(px(20, 5)[2], 200);  // red on top
  EXPECT_LT(px(20, 5)[0], 60);
  EXPECT_GT(px(20, 55)[0], 200);  // blue below
  EXPECT_LT(px(20, 55)[2], 60);
}

TEST_F(PrintCurrent, TheLayoutDumpListsTwelveLayoutsOfTheSource) {
  OpenShown(TurnedJpeg(60, 40));
  const std::string dump = dir_ + "/layout.txt";
  setenv("PELLAVO_PRINT_LAYOUT_DUMP", dump.c_str(), 1);
  commands::HandleKeyDown(*ctx, 'P', 1);
  std::FILE* f = std::fopen(dump.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char line[256];
  ASSERT_TRUE(std::fgets(line, sizeof line, f));
  EXPECT_STREQ(line, "src=40x60 paper=210x297 margin=15\n");
  // The header line has been read already, so only the layout lines are counted.
  int lines = 0;
  while (std::fgets(line, sizeof line, f)) ++lines;
  std::fclose(f);
  EXPECT_EQ(lines, 12);
}

TEST_F(PrintCurrent, TheRenderDumpDrawsTheA4PageAt150DpiUprightOrTurned) {
  OpenShown(TurnedJpeg(60, 40));  // upright 40 × 60, red over blue
  struct Case {
    const char* rotate;  // PELLAVO_PRINT_RENDER_ROTATE, null: unset
    int rot;
    // Where red and blue lie on the page (pixels at 150 dpi).
    int redX, redY, blueX, blueY;
  };
  // Upright: 178 × 267 mm at (16, 15); turned: the picture 60 × 40 fills 180 wide, 120 high.
  const Case cases[] = {{nullptr, 0, 620, 400, 620, 1350}, {"1", 1, 900, 877, 340, 877}};
  for (const Case& c : cases) {
    const std::string dump = dir_ + "/render.bin";
    setenv("PELLAVO_PRINT_RENDER_DUMP", dump.c_str(), 1);
    if (c.rotate) setenv("PELLAVO_PRINT_RENDER_ROTATE", c.rotate, 1);
    LogCapture log;
    commands::HandleKeyDown(*ctx, 'P', 1);
    unsetenv("PELLAVO_PRINT_RENDER_DUMP");
    unsetenv("PELLAVO_PRINT_RENDER_ROTATE");
    EXPECT_TRUE(log.Has("render dump rot=" + std::to_string(c.rot) + " drawok=1 -> ")) << log.Text();
    std::FILE* f = std::fopen(dump.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // The 8 bytes of the header and 1240 × 1754 pixels of 4 bytes, A4 at 150 dpi: 8,699,848 bytes.
    // A shorter file fails the read.
    std::string bytes(8 + 1240 * 1754 * 4, '\0');
    ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    const auto* d = reinterpret_cast<const unsigned char*>(bytes.data());
    EXPECT_EQ(d[0] | d[1] << 8, 1240);
    EXPECT_EQ(d[4] | d[5] << 8, 1754);
    const auto px = [&](int x, int y) { return d + 8 + (static_cast<size_t>(y) * 1240 + x) * 4; };
    EXPECT_GT(px(c.redX, c.redY)[2], 200) << c.rot;
    EXPECT_LT(px(c.redX, c.redY)[0], 60) << c.rot;
    EXPECT_GT(px(c.blueX, c.blueY)[0], 200) << c.rot;
    EXPECT_LT(px(c.blueX, c.blueY)[2], 60) << c.rot;
    // The three bytes joined with & give 255 only if each of them is 255. Pixel 40 is about 7 mm
    // from the edge, inside the 15 mm margin.
    EXPECT_EQ(px(40, 40)[0] & px(40, 40)[1] & px(40, 40)[2], 255) << c.rot;  // the margin stays white
    EXPECT_FALSE(output::printmgr::State().current.rotate);                  // the options come back
  }
}

TEST_F(PrintCurrent, NothingOnScreenIsRefusedWithABox) {
  commands::HandleKeyDown(*ctx, 'P', 1);
  // The box has replaced the marker text, so the refusal was shown to the user.
  EXPECT_EQ(LastBox(), Lang("Print.ErrNoDisplayedImage"));
  EXPECT_FALSE(output::printmgr::State().inProgress);
}

TEST_F(PrintCurrent, ASecondPrintWhileOneRunsIsIgnored) {
  // The flag is set by hand in place of a running job; TearDown puts a fresh state back.
  output::printmgr::State().inProgress = true;
  LogCapture log;
  output::printmgr::PrintCurrent(*ctx);
  EXPECT_TRUE(log.Has("reentry ignored (print already in progress)"));
  EXPECT_EQ(LastBox(), L"marker");
}

TEST(PrintLogPath, LongPathsKeepTheirLast144Units) {
  const char* prefix = "";
  // A path that fits comes back whole with an empty prefix; a cut one sets the prefix to "...",
  // which the caller gets through the second argument.
  EXPECT_EQ(output::printmgr::ShortPathForLog(L"/a/b.jpg", prefix), L"/a/b.jpg");
  EXPECT_STREQ(prefix, "");
  // With "/long/" in front the path has 150 units, so exactly these last 144 remain.
  const std::wstring tail(144, L'x');
  EXPECT_EQ(output::printmgr::ShortPathForLog(L"/long/" + tail, prefix), tail);
  EXPECT_STREQ(prefix, "...");
  // A character outside the basic plane is two units: the cut never splits it.
  const std::wstring wide = L"/" + std::wstring(1, static_cast<wchar_t>(0x1F600)) + std::wstring(143, L'y');
  EXPECT_EQ(output::printmgr::ShortPathForLog(wide, prefix), std::wstring(143, L'y'));
  EXPECT_STREQ(prefix, "...");
}

}  // namespace
