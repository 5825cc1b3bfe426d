// Printer contexts to the PDF printer (pages read back by poppler), the printer list, and the
// stretched, turned and clipped blits on memory and printer contexts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/print/print.h"
#include "platform/text/text.h"
#include "platform/win/last_error.h"
#include "platform/window/gdi.h"
#include "tests/support/pdf_pages.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

namespace {

// Drives the print and GDI layer through its Win32-style calls and checks what comes out as
// printer records, device capabilities, PDF pages and bitmap pixels. The document tests share one
// path: the fixture names the target file through an environment variable, a printer context draws
// from a MemoryPicture between StartDocW and EndDoc, and the finished PDF is rendered at 72 dpi
// and sampled at chosen points. The PDF is read only after EndDoc has returned. The last test uses
// memory contexts alone and reads the target's pixels directly.
const wchar_t kPdf[] = L"PDF printer (test)";

// A memory context holding a w × h DIB section filled by `fill`(x, y) → 0xAARRGGBB.
struct MemoryPicture {
  // The struct owns the context and the bitmap, while old is only borrowed from the context. The
  // pixel memory behind bits belongs to the bitmap, so it is valid no longer than the bitmap is.
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  std::uint32_t* bits = nullptr;
  int width = 0, height = 0;
  template <typename F>
  MemoryPicture(int w, int h, F fill) : width(w), height(h) {
    BITMAPINFO info{};
    // The negative height asks for a top-down bitmap, so row 0 is the top one and bits[y * w + x]
    // addresses pixel (x, y). At 32 bits per pixel the rows need no padding, which lets the width
    // serve as the stride.
    info.bmiHeader = BITMAPINFOHEADER{40, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* p = nullptr;
    bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<std::uint32_t*>(p);
    // The pixels are written straight into the section's memory, so the picture is complete before
    // a context has it selected.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) bits[y * w + x] = fill(x, y);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bitmap);
  }
  ~MemoryPicture() {
    // The order matters: GDI does not delete a bitmap that is still selected into a context, so
    // the previous object goes back in first.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  // The alpha byte is masked off, because a blit may leave it different from the source's.
  // Expected colours therefore have to be masked in the same way, as in kRed & 0xFFFFFF.
  std::uint32_t At(int x, int y) const { return bits[y * width + x] & 0xFFFFFF; }
};

constexpr std::uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00, kWhite = 0xFFFFFFFF;

// Each test gets its own temporary folder, so Files() sees just what that test produced. The
// environment variables outlive a test, which is why a test that starts a document sets its own
// answer first.
class PrintContexts : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    plat::SetPdfPrinterName(kPdf);
    dir_ = testenv::MakeTempDir("print");
    setenv("PELLAVO_TEST_HOOKS", "1", 1);
  }
  // Sets the reply to the save prompt that StartDocW would otherwise show, and returns the full
  // path for reading the PDF back. Calling it again replaces the earlier reply.
  std::string Answer(const std::string& name) {
    const std::string path = dir_ + "/" + name;
    setenv("PELLAVO_TEST_SAVE_ANSWER", path.c_str(), 1);
    return path;
  }
  // Directory order is unspecified, so comparing the result with a list works only for zero or one
  // file. It has to be called before pages are rendered, since the renderer is given paths in the
  // same folder.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    return names;
  }
  std::string dir_;
};

TEST_F(PrintContexts, ThePrinterListEndsWithThePdfPrinterAndTellsItsSize) {
  // The count starts at 7 so that the check for 0 proves the failing call wrote to it.
  DWORD needed = 0, returned = 7;
  EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, nullptr, 0, &needed, &returned));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(returned, 0u);
  ASSERT_GT(needed, 0u);
  std::vector<BYTE> buffer(needed);
  // Second half of the usual two-call pattern: the first call reports the bytes needed, the second
  // fills a buffer of that size.
  ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, buffer.data(), needed,
                            &needed, &returned));
  ASSERT_GE(returned, 1u);
  // The names are reached through pointers inside the records, so the buffer has to stay alive
  // while they are read.
  const auto* records = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
  EXPECT_EQ(std::wstring(records[returned - 1].pPrinterName), kPdf);
  DWORD size = 0;
  EXPECT_FALSE(GetDefaultPrinterW(nullptr, &size));
  // The size counts the terminating NUL, so a value of 1 would mean an empty name.
  ASSERT_GT(size, 1u);
  std::vector<wchar_t> name(size);
  ASSERT_TRUE(GetDefaultPrinterW(name.data(), &size));
  EXPECT_EQ(std::wcslen(name.data()) + 1, size);
}

TEST_F(PrintContexts, AnUnknownPrinterIsRefused) {
  // Clears the thread's error code, so that a value left by an earlier call cannot satisfy the
  // check below.
  SetLastError(0);
  EXPECT_EQ(CreateDCW(L"WINSPOOL", L"no such queue 7f3a", nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
}

TEST_F(PrintContexts, ThePdfPrinterIsA4At300DpiWithoutOffsetsAndKeepsAUsableRecord) {
  HDC dc = CreateDCW(L"WINSPOOL", kPdf, nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 300);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 300);
  // A4 is 210 × 297 mm: 210 / 25.4 × 300 gives 2480 pixels and 297 / 25.4 × 300 gives 3508.
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 2480);
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALHEIGHT), 3508);
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETX), 0);
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETY), 0);
  DeleteDC(dc);
  // A landscape A5 record at 150 dpi is taken; the same bytes of another version are not.
  DEVMODEW mode{};
  mode.dmSpecVersion = kDevModeVersion;
  mode.dmSize = sizeof mode;
  mode.dmOrientation = DMORIENT_LANDSCAPE;
  mode.dmPrintQuality = 150;
  // Paper sizes are in tenths of a millimetre and describe the upright sheet, so 1480 × 2100 is
  // 148 × 210 mm. The landscape flag swaps the sides, and the context reports 210 mm as its width.
  mode.dmPaperWidth = 1480;
  mode.dmPaperLength = 2100;
  dc = CreateDCW(L"WINSPOOL", kPdf, nullptr, &mode);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 150);
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 1240);  // 210 mm at 150 dpi
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALHEIGHT), 874);  // 148 mm
  DeleteDC(dc);
  // A record with a foreign version does not make CreateDCW fail. It is ignored, and the context
  // falls back to the A4 width of 2480 pixels.
  mode.dmSpecVersion = 0x0401;
  EXPECT_FALSE(DevModeUsable(&mode));
  dc = CreateDCW(L"WINSPOOL", kPdf, nullptr, &mode);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 2480);
  DeleteDC(dc);
}

TEST_F(PrintContexts, PagesReachThePdfWhereTheyWereDrawn) {
  const std::string pdf = Answer("pages.pdf");
  // 40 × 60: red over blue.
  MemoryPicture picture(40, 60, [](int, int y) { return y < 30 ? kRed : kBlue; });
  HDC dc = CreateDCW(L"WINSPOOL", kPdf, nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  // The output name is null, so the target comes from the save prompt and thus from Answer().
  const DOCINFOW doc{static_cast<int>(sizeof(DOCINFOW)), L"Pellavo", nullptr, nullptr, 0};
  ASSERT_GT(StartDocW(dc, &doc), 0);
  // The call returns the previous mode, which shows that a new printer context starts with
  // BLACKONWHITE.
  EXPECT_EQ(SetStretchBltMode(dc, HALFTONE), BLACKONWHITE);
  // Page 1: stretched into 600 × 900 px at (300, 600), i.e. 144 × 216 pt at (72, 144).
  ASSERT_GT(StartPage(dc), 0);
  EXPECT_TRUE(StretchBlt(dc, 300, 600, 600, 900, picture.dc, 0, 0, 40, 60, SRCCOPY));
  ASSERT_GT(EndPage(dc), 0);
  // Page 2: a quarter turn clockwise into 900 × 600 px at (300, 600): red on the right.
  ASSERT_GT(StartPage(dc), 0);
  // PlgBlt takes the targets of the source's upper left, upper right and lower left corners. Here
  // the source's x axis runs down from (1200, 600) and its y axis runs left, so the red top rows
  // land at the right edge. Both axes scale by 15: 40 columns to 600 px and 60 rows to 900 px.
  const POINT turn[3] = {{1200, 600}, {1200, 1200}, {300, 600}};
  EXPECT_TRUE(PlgBlt(dc, turn, picture.dc, 0, 0, 40, 60, nullptr, 0, 0));
  ASSERT_GT(EndPage(dc), 0);
  // Page 3: the same stretch clipped to its upper 300 px inside a saved state, then the clip
  // gone: a second stretch below shows whole.
  ASSERT_GT(StartPage(dc), 0);
  const int saved = SaveDC(dc);
  EXPECT_GT(saved, 0);
  // The clip is the upper third of the target, 300 of 900 px. On the page that is y 144 to 216 pt.
  EXPECT_EQ(IntersectClipRect(dc, 300, 600, 900, 900), SIMPLEREGION);
  EXPECT_TRUE(StretchBlt(dc, 300, 600, 600, 900, picture.dc, 0, 0, 40, 60, SRCCOPY));
  EXPECT_TRUE(RestoreDC(dc, saved));
  // This target lies outside the clip just removed, so it would stay blank if RestoreDC had not
  // brought back the full page.
  EXPECT_TRUE(StretchBlt(dc, 1500, 600, 600, 900, picture.dc, 0, 0, 40, 60, SRCCOPY));
  ASSERT_GT(EndPage(dc), 0);
  EXPECT_TRUE(GdiFlush());
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);

  EXPECT_EQ(Files(), std::vector<std::string>{"pages.pdf"});  // no temporary sibling left
  const testpdf::Info info = testpdf::ReadInfo(pdf);
  EXPECT_EQ(info.pages, 3);
  EXPECT_NEAR(info.widthPt, 595.3, 0.5);
  EXPECT_NEAR(info.heightPt, 841.9, 0.5);
  int r, g, b;
  // At 72 dpi a point is a pixel.
  const testpdf::Page p1 = testpdf::Render(pdf, 1, 72, dir_ + "/p1");
  ASSERT_EQ(p1.width, 595);
  // The picture covers x 72 to 216 and y 144 to 360, with the colours meeting at y = 252. The
  // samples at y 200 and 320 lie well inside each half, and the thresholds leave room for
  // rendering differences.
  p1.At(144, 200, r, g, b);
  EXPECT_TRUE(r > 200 && g < 60 && b < 60) << r << "," << g << "," << b;
  p1.At(144, 320, r, g, b);
  EXPECT_TRUE(b > 200 && r < 60 && g < 60) << r << "," << g << "," << b;
  // These probes stand 4 points to either side of each vertical edge: 68 and 76 around 72, 212 and
  // 220 around 216.
  EXPECT_TRUE(p1.White(68, 200));
  EXPECT_FALSE(p1.White(76, 200));
  EXPECT_FALSE(p1.White(212, 200));
  EXPECT_TRUE(p1.White(220, 200));
  EXPECT_TRUE(p1.White(144, 140));
  EXPECT_TRUE(p1.White(144, 364));
  const testpdf::Page p2 = testpdf::Render(pdf, 2, 72, dir_ + "/p2");
  // The turned picture covers x 72 to 288 and y 144 to 288, so its colours meet at x = 180.
  p2.At(250, 216, r, g, b);  // right half
  EXPECT_TRUE(r > 200 && g < 60 && b < 60) << r << "," << g << "," << b;
  p2.At(110, 216, r, g, b);
  EXPECT_TRUE(b > 200 && r < 60 && g < 60) << r << "," << g << "," << b;
  EXPECT_TRUE(p2.White(250, 140));
  EXPECT_FALSE(p2.White(250, 150));
  EXPECT_FALSE(p2.White(250, 282));
  EXPECT_TRUE(p2.White(250, 292));
  const testpdf::Page p3 = testpdf::Render(pdf, 3, 72, dir_ + "/p3");
  EXPECT_FALSE(p3.White(144, 180));
  EXPECT_TRUE(p3.White(144, 240));  // below the clip
  EXPECT_TRUE(p3.White(144, 320));
  // The second stretch starts at 1500 px, which is 360 pt, and ends at 504 pt. The point (432,
  // 320) lies in its lower part, at a height where the clipped picture is blank.
  EXPECT_FALSE(p3.White(432, 320));  // the second picture is whole
}

// The sizes of the pictures a PDF holds, in page order ("2000x1500").
std::vector<std::string> PdfImageSizes(const std::string& pdf) {
  std::vector<std::string> sizes;
  FILE* out = popen(("pdfimages -list '" + pdf + "' 2>/dev/null").c_str(), "r");
  // An empty list also results when the tool is missing, because its error text is discarded. The
  // caller therefore requires pdfimages first.
  if (!out) return sizes;
  char line[512];
  int row = 0;
  while (std::fgets(line, sizeof line, out)) {
    int page = 0, num = 0, w = 0, h = 0;
    char type[32] = {};
    // The first two lines are the table's header. The row counter comes first in the condition so
    // that it advances for every line read. Rows of another type, such as the soft mask listed for
    // a translucent picture, are left out.
    if (++row > 2 && std::sscanf(line, "%d %d %31s %d %d", &page, &num, type, &w, &h) == 5 &&
        std::strcmp(type, "image") == 0)
      sizes.push_back(std::to_string(w) + "x" + std::to_string(h));
  }
  pclose(out);
  return sizes;
}

TEST_F(PrintContexts, AHalftoneStretchGivesThePrinterThePictureAtItsOwnResolution) {
  ASSERT_TRUE(testtool::RequireTool("pdfimages"));
  const std::string pdf = Answer("fitted.pdf");
  MemoryPicture picture(2000, 1500, [](int, int y) { return y < 750 ? kRed : kBlue; });
  HDC dc = CreateDCW(L"WINSPOOL", kPdf, nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  const DOCINFOW doc{static_cast<int>(sizeof(DOCINFOW)), L"Pellavo", nullptr, nullptr, 0};
  ASSERT_GT(StartDocW(dc, &doc), 0);
  // One page per case, in this order: a smoothed reduction, an unsmoothed reduction and a smoothed
  // enlargement. The last one reaches x = 2700 on a sheet 2480 px wide, which does not matter
  // because only the size of its embedded picture is checked.
  struct Case {
    int mode, width, height;
  } cases[] = {{HALFTONE, 400, 300}, {BLACKONWHITE, 400, 300}, {HALFTONE, 2400, 1800}};
  for (const Case& c : cases) {
    ASSERT_GT(StartPage(dc), 0);
    SetStretchBltMode(dc, c.mode);
    EXPECT_TRUE(StretchBlt(dc, 300, 600, c.width, c.height, picture.dc, 0, 0, 2000, 1500, SRCCOPY));
    ASSERT_GT(EndPage(dc), 0);
  }
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  // Smoothed down to its 400 x 300 device pixels; unsmoothed or enlarged, the source itself.
  EXPECT_EQ(PdfImageSizes(pdf), (std::vector<std::string>{"400x300", "2000x1500", "2000x1500"}));
  int r, g, b;
  const testpdf::Page p1 = testpdf::Render(pdf, 1, 72, dir_ + "/f1");
  // 400 × 300 px at 300 dpi is 96 × 72 pt, placed at (72, 144). The colours meet 36 pt down, so
  // offsets 10 and 60 fall into red and blue, and 76 is just below the picture.
  p1.At(72 + 48, 144 + 10, r, g, b);
  EXPECT_TRUE(r > 200 && g < 60 && b < 60) << r << "," << g << "," << b;
  p1.At(72 + 48, 144 + 60, r, g, b);
  EXPECT_TRUE(b > 200 && r < 60 && g < 60) << r << "," << g << "," << b;
  EXPECT_TRUE(p1.White(72 + 48, 144 + 76));
}

TEST_F(PrintContexts, AHalftoneStretchBlendsATranslucentPictureAndCopiesAnOpaqueOne) {
  const std::string pdf = Answer("alpha.pdf");
  // Left half red at half alpha (straight), right half opaque blue; the page is white.
  MemoryPicture picture(2000, 1500, [](int x, int) { return x < 1000 ? 0x80FF0000u : kBlue; });
  MemoryPicture opaque(2000, 1500, [](int x, int) { return x < 1000 ? kGreen : kBlue; });
  HDC dc = CreateDCW(L"WINSPOOL", kPdf, nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  const DOCINFOW doc{static_cast<int>(sizeof(DOCINFOW)), L"Pellavo", nullptr, nullptr, 0};
  ASSERT_GT(StartDocW(dc, &doc), 0);
  SetStretchBltMode(dc, HALFTONE);
  // The list holds pointers, so each picture keeps a single owner for its handles.
  for (const MemoryPicture* source : {&picture, &opaque}) {
    ASSERT_GT(StartPage(dc), 0);
    EXPECT_TRUE(StretchBlt(dc, 300, 600, 400, 300, source->dc, 0, 0, 2000, 1500, SRCCOPY));
    ASSERT_GT(EndPage(dc), 0);
  }
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  int r, g, b;
  const testpdf::Page p1 = testpdf::Render(pdf, 1, 72, dir_ + "/a1");
  p1.At(72 + 24, 144 + 36, r, g, b);  // red at half strength over the white page
  EXPECT_TRUE(r > 200 && g > 90 && g < 170 && b > 90 && b < 170) << r << "," << g << "," << b;
  p1.At(72 + 72, 144 + 36, r, g, b);
  EXPECT_TRUE(b > 200 && r < 60 && g < 60) << r << "," << g << "," << b;
  const testpdf::Page p2 = testpdf::Render(pdf, 2, 72, dir_ + "/a2");
  p2.At(72 + 24, 144 + 36, r, g, b);
  EXPECT_TRUE(g > 200 && r < 60 && b < 60) << r << "," << g << "," << b;
  p2.At(72 + 72, 144 + 36, r, g, b);
  EXPECT_TRUE(b > 200 && r < 60 && g < 60) << r << "," << g << "," << b;
}

TEST_F(PrintContexts, ACancelledPromptAnAbortedDocumentAndAnUnwritableTargetLeaveNoFile) {
  HDC dc = CreateDCW(L"WINSPOOL", kPdf, nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  const DOCINFOW doc{static_cast<int>(sizeof(DOCINFOW)), L"Pellavo", nullptr, nullptr, 0};
  // The word "cancel" stands for a dismissed prompt. The same context goes on to start a document
  // later, so a cancelled start must leave it usable.
  setenv("PELLAVO_TEST_SAVE_ANSWER", "cancel", 1);
  SetLastError(0);
  EXPECT_EQ(StartDocW(dc, &doc), 0);
  EXPECT_EQ(GetLastError(), ERROR_CANCELLED);

  Answer("aborted.pdf");
  ASSERT_GT(StartDocW(dc, &doc), 0);
  ASSERT_GT(StartPage(dc), 0);
  ASSERT_GT(EndPage(dc), 0);
  // The abort comes with one page finished and a second still open, so both states have to be
  // dropped.
  ASSERT_GT(StartPage(dc), 0);
  EXPECT_GT(AbortDoc(dc), 0);
  EXPECT_EQ(StartPage(dc), 0);  // no document any more

  // The parent folder does not exist, and the failure is expected from StartDocW itself, before a
  // page is drawn.
  setenv("PELLAVO_TEST_SAVE_ANSWER", (dir_ + "/missing/x.pdf").c_str(), 1);
  SetLastError(0);
  EXPECT_EQ(StartDocW(dc, &doc), 0);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  // A context deleted inside its document drops it as well.
  Answer("deleted.pdf");
  ASSERT_GT(StartDocW(dc, &doc), 0);
  ASSERT_GT(StartPage(dc), 0);
  DeleteDC(dc);
  EXPECT_TRUE(Files().empty());
}

TEST_F(PrintContexts, ThePrinterSettingsDialogFillsTheRecordOnlyWhenConfirmed) {
  HANDLE printer = nullptr;
  EXPECT_FALSE(OpenPrinterW(L"no such queue 7f3a", &printer, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
  ASSERT_TRUE(OpenPrinterW(kPdf, &printer, nullptr));
  // With no mode flags the call shows nothing and returns the number of bytes a record needs.
  EXPECT_EQ(DocumentPropertiesW(nullptr, printer, kPdf, nullptr, nullptr, 0), static_cast<LONG>(sizeof(DEVMODEW)));
  DEVMODEW in{};
  in.dmSpecVersion = kDevModeVersion;
  in.dmSize = sizeof in;
  in.dmOrientation = DMORIENT_LANDSCAPE;
  in.dmPrintQuality = 300;
  in.dmPaperWidth = 1480;  // A5
  in.dmPaperLength = 2100;
  DEVMODEW out{};
  {
    // The watcher has to exist before the call, because DocumentPropertiesW returns only once the
    // dialog has been answered. False dismisses the dialog, true confirms it, and Shown() proves
    // that it really appeared.
    testenv::QtDialogAnswer watch("QPageSetupDialog", false);
    EXPECT_EQ(DocumentPropertiesW(nullptr, printer, kPdf, &out, &in, DM_IN_PROMPT | DM_OUT_BUFFER | DM_IN_BUFFER),
              IDCANCEL);
    EXPECT_EQ(watch.Shown(), 1);
    // The record is still all zeros, so an unusable result shows that cancelling wrote no valid
    // settings into it.
    EXPECT_FALSE(DevModeUsable(&out));
  }
  {
    testenv::QtDialogAnswer watch("QPageSetupDialog", true);
    EXPECT_EQ(DocumentPropertiesW(nullptr, printer, kPdf, &out, &in, DM_IN_PROMPT | DM_OUT_BUFFER | DM_IN_BUFFER),
              IDOK);
    EXPECT_EQ(watch.Shown(), 1);
  }
  ASSERT_TRUE(DevModeUsable(&out));
  // The dialog was confirmed without edits, so the output has to repeat the input's landscape A5.
  EXPECT_EQ(out.dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(out.dmPaperWidth, 1480u);
  EXPECT_EQ(out.dmPaperLength, 2100u);
  EXPECT_TRUE(ClosePrinter(printer));
  // The first close ended the handle, so a second close and any further use of it are refused.
  EXPECT_FALSE(ClosePrinter(printer));
  EXPECT_EQ(DocumentPropertiesW(nullptr, printer, kPdf, &out, nullptr, DM_OUT_BUFFER), -1);
}

TEST(MemoryBlits, StretchTurnAndClipOnAMemoryContext) {
  testenv::EnsureQtApp();
  MemoryPicture source(2, 1, [](int x, int) { return x == 0 ? kRed : kGreen; });
  MemoryPicture target(4, 4, [](int, int) { return kWhite; });
  // A quarter turn clockwise of the 2 × 1 source into the 2 × 4 column at (1, 0).
  const POINT turn[3] = {{3, 0}, {3, 4}, {1, 0}};
  ASSERT_TRUE(PlgBlt(target.dc, turn, source.dc, 0, 0, 2, 1, nullptr, 0, 0));
  EXPECT_EQ(target.At(2, 0), kRed & 0xFFFFFF);
  EXPECT_EQ(target.At(2, 3), kGreen & 0xFFFFFF);
  EXPECT_EQ(target.At(0, 1), kWhite & 0xFFFFFF);
  EXPECT_EQ(target.At(3, 1), kWhite & 0xFFFFFF);
  // A clip inside a saved state holds back the stretch; restored, the stretch covers all.
  MemoryPicture blue(1, 1, [](int, int) { return kBlue; });
  const int saved = SaveDC(target.dc);
  EXPECT_EQ(IntersectClipRect(target.dc, 0, 0, 2, 2), SIMPLEREGION);
  // The two rectangles do not overlap, so their intersection is empty. The stretch that follows
  // still reports success but paints nothing.
  EXPECT_EQ(IntersectClipRect(target.dc, 3, 3, 4, 4), NULLREGION);
  ASSERT_TRUE(StretchBlt(target.dc, 0, 0, 4, 4, blue.dc, 0, 0, 1, 1, SRCCOPY));
  EXPECT_EQ(target.At(0, 0), kWhite & 0xFFFFFF);
  ASSERT_TRUE(RestoreDC(target.dc, saved));
  // Restoring removes the saved state, so the same number is no longer valid the second time.
  EXPECT_FALSE(RestoreDC(target.dc, saved));
  ASSERT_TRUE(StretchBlt(target.dc, 0, 0, 4, 4, blue.dc, 0, 0, 1, 1, SRCCOPY));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(target.At(x, y), kBlue & 0xFFFFFF) << x << "," << y;
  // A source rectangle outside the bitmap and a mask are refused.
  EXPECT_FALSE(StretchBlt(target.dc, 0, 0, 4, 4, blue.dc, 0, 0, 2, 1, SRCCOPY));
  EXPECT_FALSE(PlgBlt(target.dc, turn, source.dc, 0, 0, 2, 1, source.bitmap, 0, 0));
  POINT before{};
  EXPECT_TRUE(SetBrushOrgEx(target.dc, 3, 4, &before));
  // The previous origin is handed back through the last argument, so this second call is the one
  // that reveals the (3, 4) set before it.
  EXPECT_TRUE(SetBrushOrgEx(target.dc, 0, 0, &before));
  EXPECT_EQ(before.x, 3);
  EXPECT_EQ(before.y, 4);
}

}  // namespace
