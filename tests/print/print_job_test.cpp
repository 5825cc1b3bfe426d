// The single-image job to the PDF printer, read back with poppler: the page, the placement,
// the copies, the turned picture and every failure's box.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/print/print.h"
#include "platform/sys/file_dialog.h"
#include "platform/sys/message_box.h"
#include "tests/support/log_capture.h"
#include "tests/support/pdf_pages.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"
#include "viewer/foundation/lang.h"
#include "viewer/output/print_job.h"
#include "viewer/output/print_state.h"

using foundation::Lang;

namespace {

// w × h, the upper half red, the lower half blue, opaque.
vrellcore::ImageData RedOverBlue(std::uint32_t w, std::uint32_t h) {
  vrellcore::ImageData img;
  img.width = w;
  img.height = h;
  // Rows are packed, with no padding, which the index (y * w + x) * 4 below relies on.
  img.stride = w * 4;
  img.pixels.reset(new std::uint8_t[static_cast<std::size_t>(w) * h * 4]);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = img.pixels.get() + (static_cast<std::size_t>(y) * w + x) * 4;
      // The two colours make the orientation readable on the printed page: upright has red on top,
      // a clockwise turn has it on the right. With an odd height the middle row is blue, as h / 2
      // rounds down.
      const bool red = y < h / 2;
      // The bytes are in the order blue, green, red, alpha, so red sets the third one.
      p[0] = red ? 0 : 255;
      p[1] = 0;
      p[2] = red ? 255 : 0;
      p[3] = 255;
    }
  return img;
}

// The box around the page's non-white pixels, in pixels of the rendering.
struct Box {
  // Starts inside out, so the first inked pixel sets all four sides. A blank page keeps right
  // below left, and its negative width fails the size checks instead of passing for a small
  // picture.
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};
Box Ink(const testpdf::Page& page) {
  Box b;
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x)
      if (!page.White(x, y)) {
        b.left = std::min(b.left, x);
        b.top = std::min(b.top, y);
        // The right and bottom sides lie one past the last inked pixel, so right - left is the
        // width: ink in columns 3 to 5 gives 3 and 6, a width of 3.
        b.right = std::max(b.right, x + 1);
        b.bottom = std::max(b.bottom, y + 1);
      }
  return b;
}

// The limits leave room for small colour shifts in printing and rendering but refuse a blend: an
// even mix of the two halves, about 128, 0, 128, is neither Red nor Blue.
bool Red(const testpdf::Page& p, int x, int y) {
  int r, g, b;
  p.At(x, y, r, g, b);
  return r > 200 && g < 60 && b < 60;
}
bool Blue(const testpdf::Page& p, int x, int y) {
  int r, g, b;
  p.At(x, y, r, g, b);
  return b > 200 && r < 60 && g < 60;
}

// A page rendered at 72 dpi has one pixel per point, so this factor turns millimetres straight
// into pixels: 89 mm are about 252.
constexpr double kPtPerMm = 72.0 / 25.4;

// Fixture that sends a 400 × 600 picture to the PDF printer and a fresh folder. Two tests below
// run SetUp again for each of their cases, so that a case starts with its own state, folder and
// marker box.
class SingleJob : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    setenv("PELLAVO_TEST_HOOKS", "1", 1);
    setenv("PELLAVO_TEST_MSGBOX_ANSWER", "ok", 1);
    output::printmgr::State() = output::printmgr::PrintState{};
    const std::vector<std::wstring> printers = output::printmgr::EnumPrinterNames();
    // Has to stop here when the list is empty, since back() on an empty vector is undefined. The
    // PDF printer is expected last and picked by that position.
    ASSERT_FALSE(printers.empty());
    ASSERT_EQ(printers.back(), Lang("Print.PdfPrinter"));
    output::printmgr::State().current.printerName = printers.back();
    output::printmgr::State().printSource = RedOverBlue(400, 600);
    dir_ = testenv::MakeTempDir("printjob");
    pdf_ = dir_ + "/one.pdf";
    setenv("PELLAVO_TEST_SAVE_ANSWER", pdf_.c_str(), 1);
    MessageBoxW(nullptr, L"marker", L"marker", MB_OK);  // the last box until the job shows one
  }
  void TearDown() override {
    output::printmgr::PrintState& s = output::printmgr::State();
    // A job may leave its bitmap in the state. It is deleted before the assignment below, which
    // would lose the handle.
    if (s.printBitmap) DeleteObject(s.printBitmap);
    s = output::printmgr::PrintState{};
  }
  static std::wstring LastBox() { return plat::LastTestMessageBox().text; }
  // Lists whatever the job left in the folder. The order is that of the directory and not sorted,
  // so use it for emptiness or membership, not for comparing sequences.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    return names;
  }
  std::string dir_, pdf_;
};

TEST_F(SingleJob, HalfScalePlacesTheUprightPictureOnOneA4Page) {
  output::printmgr::State().current.scalePercent = 50;
  LogCapture log;
  ASSERT_TRUE(output::printmgr::RunSingleJob(nullptr));
  // The paper is the device's: 2480 × 3508 px at 300 dpi, 209.97 × 297.01 mm.
  EXPECT_TRUE(log.Has("done copies=1 fit=0 rotate=0 dst=1052x1576 dpi=300")) << log.Text();
  // The area is 2:3 too wide for the picture, so the height limits it: 267.01 mm high gives 178.01
  // wide, and half of that is 89.00 × 133.51. Centring gives 15 + (179.97 - 89.00) / 2 = 60.48. In
  // pixels the edges 714.39 and 1765.61 round to 714 and 1766, hence the width of 1052 above.
  EXPECT_TRUE(log.Has("layout mm img=60.48,81.75 89.00x133.51 area=15.00,15.00 179.97x267.01 paper=210.0x297.0"))
      << log.Text();
  // Still the marker from SetUp, so a job that succeeds shows no box.
  EXPECT_EQ(LastBox(), L"marker");
  EXPECT_FALSE(output::printmgr::State().printSource.IsValid());  // the bitmap took the pixels
  const testpdf::Info info = testpdf::ReadInfo(pdf_);
  EXPECT_EQ(info.pages, 1);
  EXPECT_NEAR(info.widthPt, 595.3, 0.5);
  EXPECT_NEAR(info.heightPt, 841.9, 0.5);
  const testpdf::Page page = testpdf::Render(pdf_, 1, 72, dir_ + "/page");
  const Box ink = Ink(page);
  EXPECT_NEAR(ink.left, 60.5 * kPtPerMm, 1 * kPtPerMm);
  EXPECT_NEAR(ink.top, 81.75 * kPtPerMm, 1 * kPtPerMm);
  EXPECT_NEAR(ink.right - ink.left, 89 * kPtPerMm, 1 * kPtPerMm);
  EXPECT_NEAR(ink.bottom - ink.top, 133.5 * kPtPerMm, 1 * kPtPerMm);
  const int mid = (ink.left + ink.right) / 2;
  // Ten pixels in from the edge are clear of blurred borders and, with the picture about 378
  // pixels high, far from the line where the colours meet.
  EXPECT_TRUE(Red(page, mid, ink.top + 10));
  EXPECT_TRUE(Blue(page, mid, ink.bottom - 10));
}

TEST_F(SingleJob, ThreeCopiesAreThreeEqualPagesOfOneDocument) {
  output::printmgr::State().current.copies = 3;
  ASSERT_TRUE(output::printmgr::RunSingleJob(nullptr));
  EXPECT_EQ(testpdf::ReadInfo(pdf_).pages, 3);
  for (int n = 1; n <= 3; ++n) {
    // At 36 dpi a millimetre is about 1.4 pixels, so the tolerance of 2 is roughly 1.4 mm.
    // Measuring every copy against the same numbers catches a page that is blank or shifted, which
    // the page count would not.
    const Box ink = Ink(testpdf::Render(pdf_, n, 36, dir_ + "/page"));
    // 100 %: 178 × 267 mm at (16, 15).
    EXPECT_NEAR(ink.left, 16 * 36 / 25.4, 2) << "page " << n;
    EXPECT_NEAR(ink.top, 15 * 36 / 25.4, 2) << "page " << n;
    EXPECT_NEAR(ink.right, 194 * 36 / 25.4, 2) << "page " << n;
  }
}

TEST_F(SingleJob, ARotatedPictureTurnsClockwiseDirectlyOrOffScreenAndTheFaultFailsIt) {
  struct Case {
    const char* level;  // PELLAVO_PRINT_PLGBLT_FAIL, null: unset
    bool printed;
  };
  // Of the levels tried, unset, 1 and 12345678 must still give the same printed page, and 2 must
  // make the job fail.
  for (const Case c : {Case{nullptr, true}, Case{"1", true}, Case{"12345678", true}, Case{"2", false}}) {
    SetUp();
    if (c.level) setenv("PELLAVO_PRINT_PLGBLT_FAIL", c.level, 1);
    output::printmgr::State().current.rotate = true;
    LogCapture log;
    const bool printed = output::printmgr::RunSingleJob(nullptr);
    // Cleared before the first ASSERT, which would leave the test at once and let the fault reach
    // the tests after it.
    unsetenv("PELLAVO_PRINT_PLGBLT_FAIL");
    // A std::string cannot be built from a null pointer, so the unset case gets a name of its own.
    const std::string label = c.level ? c.level : "unset";
    ASSERT_EQ(printed, c.printed) << label;
    if (!printed) {
      EXPECT_EQ(LastBox(), Lang("Print.ErrRotateFailed"));
      // Turned, the picture is 3:2 and the width limits it: 179.97 × 119.98 mm. The edges at 300
      // dpi round to 177 and 2303 across, 1045 and 2463 down, which gives 2126 × 1418.
      EXPECT_TRUE(log.Has("rotate-fail abort copies=1 dst=2126x1418")) << log.Text();
      EXPECT_TRUE(Files().empty()) << label;
      continue;
    }
    EXPECT_TRUE(log.Has("done copies=1 fit=0 rotate=1 dst=2126x1418 dpi=300")) << log.Text();
    const testpdf::Page page = testpdf::Render(pdf_, 1, 72, dir_ + "/page");
    const Box ink = Ink(page);
    // Turned: 180 × 120 mm at (15, 88.5), the red upper half now on the right.
    EXPECT_NEAR(ink.left, 15 * kPtPerMm, kPtPerMm) << label;
    EXPECT_NEAR(ink.top, 88.5 * kPtPerMm, kPtPerMm) << label;
    EXPECT_NEAR(ink.right - ink.left, 180 * kPtPerMm, kPtPerMm) << label;
    EXPECT_NEAR(ink.bottom - ink.top, 120 * kPtPerMm, kPtPerMm) << label;
    const int midY = (ink.top + ink.bottom) / 2;
    EXPECT_TRUE(Red(page, ink.right - 10, midY)) << label;
    EXPECT_TRUE(Blue(page, ink.left + 10, midY)) << label;
    std::filesystem::remove(pdf_);
  }
}

TEST_F(SingleJob, ACancelledPromptEndsWithoutABoxOrAFile) {
  setenv("PELLAVO_TEST_SAVE_ANSWER", "cancel", 1);
  LogCapture log;
  EXPECT_FALSE(output::printmgr::RunSingleJob(nullptr));
  EXPECT_TRUE(log.Has("startdoc fail err=1223 (cancelled by user)")) << log.Text();
  // Cancelling is the user's own choice, so the job returns false but must not report an error.
  EXPECT_EQ(LastBox(), L"marker");
  EXPECT_TRUE(Files().empty());
}

TEST_F(SingleJob, ASpoolerFailureOnPageTwoAbortsTheWholeDocument) {
  output::printmgr::State().current.copies = 3;
  // Page one has already gone through when page two fails. The empty folder below shows that the
  // document is dropped as a whole and no one-page file stays behind.
  setenv("PELLAVO_TEST_PRINT_FAIL_PAGE", "2", 1);
  LogCapture log;
  EXPECT_FALSE(output::printmgr::RunSingleJob(nullptr));
  EXPECT_TRUE(log.Has("startpage fail err=5 page=2/3")) << log.Text();
  EXPECT_EQ(LastBox(), Lang("Print.ErrPrintFailed"));
  EXPECT_TRUE(Files().empty());
}

TEST_F(SingleJob, FailuresBeforeTheDocumentShowTheirBoxAndSendNothing) {
  struct Case {
    const char* name;
    const char* box;
  };
  for (const Case c : {Case{"margins", "Print.ErrMarginTooLarge"}, Case{"gone", "Print.ErrOpenPrinter"},
                       Case{"empty", "Print.ErrNoImage"}, Case{"oversized", "Print.ErrNoImage"}}) {
    SetUp();
    output::printmgr::PrintState& s = output::printmgr::State();
    const std::string name = c.name;
    if (name == "margins") {  // A6 paper from the driver settings: 60 + 60 mm leave no width
      DEVMODEW mode{};
      mode.dmSpecVersion = kDevModeVersion;
      mode.dmSize = sizeof mode;
      // The paper sizes are in tenths of a millimetre: 1050 is 105 mm, and 105 - 60 - 60 leaves
      // -15 for the picture. On A4 the same margins would still leave 90, so the refusal also
      // proves that the driver's paper was used.
      mode.dmPaperWidth = 1050;
      mode.dmPaperLength = 1480;
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(&mode);
      s.devMode.assign(bytes, bytes + sizeof mode);
      s.current.marginLeft = s.current.marginRight = 60;
    }
    // Unlike the dialog, which falls back to the first printer, the job must refuse a name it
    // cannot open.
    if (name == "gone") s.current.printerName = L"a printer removed since the listing";
    if (name == "empty") s.printSource = vrellcore::ImageData{};
    if (name == "oversized") s.printSource.width = 70000;  // the pixels are never read
    // The counter runs on through all cases, so it is compared with its value just before the job.
    // No change means the failure came before the user was asked for a file name.
    const int prompts = plat::LastSaveDialog().calls;
    EXPECT_FALSE(output::printmgr::RunSingleJob(nullptr)) << name;
    EXPECT_EQ(LastBox(), Lang(c.box)) << name;
    EXPECT_EQ(plat::LastSaveDialog().calls, prompts) << name;
    EXPECT_TRUE(Files().empty()) << name;
    TearDown();
  }
}

}  // namespace
