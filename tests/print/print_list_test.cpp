// Printing a list of files in the real main window: the grid's question, one spooler document
// of one page a picture in list order read back with poppler, the skipped files, the limit of
// 100 files, and Cancel while the job runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/regsettings.h"
#include "platform/sys/message_box.h"
#include "platform/window/dialog.h"
#include "tests/support/log_capture.h"
#include "tests/support/pdf_pages.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/app/app_context.h"
#include "viewer/foundation/lang.h"
#include "viewer/output/print_dialog.h"
#include "viewer/output/print_job.h"
#include "viewer/output/print_multi.h"
#include "viewer/output/print_state.h"
#include "viewer/window/opening/opening.h"

using foundation::Lang;

namespace {

const wchar_t* const kNames[] = {L"PrintRotate",  L"PrintFit",     L"PrintScale",  L"PrintMarginL",
                                 L"PrintMarginT", L"PrintMarginR", L"PrintMarginB"};

std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }
bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

class PrintList : public testwin::HookedViewerWindowTest {
 protected:
  void SetUp() override {
    testwin::HookedViewerWindowTest::SetUp();
    if (HasFatalFailure()) return;
    regsettings::DeleteMatchingValues(regsettings::kProductKey, kNames, 7, nullptr, 0, nullptr);
    output::printmgr::State() = output::printmgr::PrintState{};
    output::printmgr::State().current.printerName = output::printmgr::EnumPrinterNames().back();
    ASSERT_EQ(output::printmgr::State().current.printerName, Lang("Print.PdfPrinter"));
    dir_ = testenv::MakeTempDir("printlist");
    pdf_ = dir_ + "/out/list.pdf";
    std::filesystem::create_directories(dir_ + "/out");
    setenv("PELLAVO_TEST_MSGBOX_ANSWER", "yes", 1);
    setenv("PELLAVO_TEST_DIALOG_ANSWER", "okwait", 1);
    setenv("PELLAVO_TEST_SAVE_ANSWER", pdf_.c_str(), 1);
    MessageBoxW(nullptr, L"marker", L"marker", MB_OK);
  }
  void TearDown() override {
    for (const char* v : {"PELLAVO_TEST_DIALOG_ANSWER", "PELLAVO_TEST_SAVE_ANSWER", "PELLAVO_TEST_MSGBOX_ANSWER",
                          "PELLAVO_PRINT_MULTI_DELAY_MS"})
      unsetenv(v);
    regsettings::DeleteMatchingValues(regsettings::kProductKey, kNames, 7, nullptr, 0, nullptr);
    output::printmgr::State() = output::printmgr::PrintState{};
    testwin::HookedViewerWindowTest::TearDown();
  }
  // 1.png red, 2.jpg green, 3.png blue, bad.jpg not a picture.
  std::vector<std::wstring> FourFiles() {
    EXPECT_TRUE(testtool::RequireTool("convert"));
    EXPECT_TRUE(Shell("convert -size 300x200 xc:red '" + dir_ + "/1.png'"));
    EXPECT_TRUE(Shell("convert -size 200x300 xc:lime -quality 95 '" + dir_ + "/2.jpg'"));
    EXPECT_TRUE(Shell("convert -size 240x240 xc:blue '" + dir_ + "/3.png'"));
    std::FILE* f = std::fopen((dir_ + "/bad.jpg").c_str(), "wb");
    std::fputs("\xFF\xD8 not a picture at all", f);
    std::fclose(f);
    return {W(dir_ + "/1.png"), W(dir_ + "/2.jpg"), W(dir_ + "/3.png"), W(dir_ + "/bad.jpg")};
  }
  static std::wstring LastBox() { return plat::LastTestMessageBox().text; }
  std::string dir_, pdf_;
};

// The colour at the middle of a page: 'r', 'g', 'b' or '?'.
char MiddleColour(const std::string& pdf, int page, const std::string& scratch) {
  const testpdf::Page p = testpdf::Render(pdf, page, 36, scratch);
  int r, g, b;
  p.At(p.width / 2, p.height / 2, r, g, b);
  if (r > 200 && g < 80 && b < 80) return 'r';
  if (g > 200 && r < 80 && b < 80) return 'g';
  if (b > 200 && r < 80 && g < 80) return 'b';
  return '?';
}

TEST_F(PrintList, TheGridPrintsEveryDecodableFileOnItsOwnPageAndNamesTheSkippedOne) {
  const std::vector<std::wstring> files = FourFiles();
  window::OpenFile(*ctx, files[0], window::OpenIntent::User);
  ASSERT_TRUE(testwin::Pump([&] { return ctx->fileList.Count() == 4 && !ctx->shownPath.empty(); }));
  LogCapture log;
  output::printmgr::PrintWholeList(*ctx);
  EXPECT_TRUE(log.Has("grid all confirm n=4 answer=yes")) << log.Text();
  EXPECT_TRUE(log.Has("multi done images=3/4 pages=3 copies=1 skipped=1")) << log.Text();
  EXPECT_TRUE(log.Has("multi report skipped=1")) << log.Text();
  EXPECT_EQ(plat::LastTestDialog().caption, std::wstring(Lang("Print.MultiTitle")) + L" (4)");
  const std::wstring box = LastBox();
  EXPECT_EQ(box.rfind(std::wstring(Lang("Print.MultiSkipped")) + L" (1)\n\n", 0), 0u) << box;
  EXPECT_NE(box.find(L"bad.jpg"), std::wstring::npos) << box;
  ASSERT_EQ(testpdf::ReadInfo(pdf_).pages, 3);
  std::string order;
  for (int page = 1; page <= 3; ++page) order += MiddleColour(pdf_, page, dir_ + "/page");
  // The listing's order: natural name order puts bad.jpg after 3.png.
  EXPECT_EQ(order, "rgb");
  EXPECT_FALSE(output::printmgr::State().inProgress);
  EXPECT_FALSE(output::printmgr::Multi().active);
}

TEST_F(PrintList, TheGridQuestionHasNoAsItsDefaultAndNoPrintsNothing) {
  const std::vector<std::wstring> files = FourFiles();
  window::OpenFile(*ctx, files[0], window::OpenIntent::User);
  ASSERT_TRUE(testwin::Pump([&] { return ctx->fileList.Count() == 4 && !ctx->shownPath.empty(); }));
  setenv("PELLAVO_TEST_MSGBOX_ANSWER", "no", 1);
  LogCapture log;
  output::printmgr::PrintWholeList(*ctx);
  const plat::TestMessageBox asked = plat::LastTestMessageBox();
  EXPECT_EQ(asked.text.rfind(std::wstring(Lang("Print.MultiConfirmAll")) + L" (4)\n\n", 0), 0u);
  EXPECT_EQ(asked.type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
  EXPECT_TRUE(log.Has("grid all confirm n=4 answer=no"));
  EXPECT_FALSE(log.Has("multi begin"));
  EXPECT_FALSE(std::filesystem::exists(pdf_));
}

TEST_F(PrintList, MoreThanAHundredFilesAreRefusedAndAHundredAreTaken) {
  std::vector<std::wstring> many;
  for (int i = 0; i < 101; ++i) many.push_back(W(dir_ + "/missing" + std::to_string(i) + ".png"));
  many.push_back(L"");  // empty paths do not count
  {
    LogCapture log;
    output::printmgr::PrintFiles(*ctx, many, "browser");
    EXPECT_TRUE(log.Has("multi refused n=101 max=100 from=browser")) << log.Text();
    EXPECT_EQ(LastBox(), std::wstring(Lang("Print.MultiTooMany")) + L" (101 / 100)");
  }
  many.resize(100);
  many.push_back(L"");
  LogCapture log;
  output::printmgr::PrintFiles(*ctx, many, "browser");
  EXPECT_TRUE(log.Has("multi begin n=100 from=browser")) << log.Text();
  EXPECT_TRUE(log.Has("multi nothing decodable n=100")) << log.Text();
  EXPECT_EQ(LastBox(), Lang("Misc.ImageOpenFailed"));
}

TEST_F(PrintList, AListDialogShowsOneCopyAndTheSingleImageCopiesComeBack) {
  const std::vector<std::wstring> files = FourFiles();
  output::printmgr::State().current.copies = 3;
  LogCapture log;
  output::printmgr::PrintFiles(*ctx, {files[0], files[2]}, "browser");
  std::wstring shown;
  for (const plat::TestDialogItem& item : plat::LastTestDialog().items)
    if (item.id == output::printmgr::kCopiesEdit) shown = item.text;
  EXPECT_EQ(shown, L"1");
  EXPECT_TRUE(log.Has("multi start images=2 copies=1 ")) << log.Text();
  EXPECT_TRUE(log.Has("multi done images=2/2 pages=2 copies=1 skipped=0")) << log.Text();
  EXPECT_EQ(output::printmgr::State().current.copies, 3);
  ASSERT_EQ(testpdf::ReadInfo(pdf_).pages, 2);
  EXPECT_EQ(std::string() + MiddleColour(pdf_, 1, dir_ + "/page") + MiddleColour(pdf_, 2, dir_ + "/page"), "rb");
}

output::printmgr::MultiPrintState* g_watched = nullptr;
bool g_cancelDisabledAtOnce = false;
bool g_cancelPressed = false;

BOOL FindPrintDialog(HWND window, LPARAM out) {
  wchar_t text[128] = {};
  GetWindowTextW(window, text, 128);
  if (std::wstring(text).rfind(Lang("Print.MultiTitle"), 0) == 0) {
    *reinterpret_cast<HWND*>(out) = window;
    return FALSE;
  }
  return TRUE;
}

// Presses Cancel once the first page is printed.
void CancelAfterFirstPage(HWND, UINT, UINT_PTR id, DWORD) {
  if (g_cancelPressed || !g_watched->running || g_watched->pagesPrinted < 1) return;
  HWND dialog = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), &FindPrintDialog, reinterpret_cast<LPARAM>(&dialog));
  if (!dialog) return;
  g_cancelPressed = true;
  KillTimer(nullptr, id);
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  g_cancelDisabledAtOnce = !IsWindowEnabled(GetDlgItem(dialog, IDCANCEL));
}

TEST_F(PrintList, CancelWhileTheJobRunsAbortsTheDocumentWithoutABox) {
  const std::vector<std::wstring> files = FourFiles();
  setenv("PELLAVO_PRINT_MULTI_DELAY_MS", "3000", 1);
  g_watched = &output::printmgr::Multi();
  g_cancelPressed = g_cancelDisabledAtOnce = false;
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, &CancelAfterFirstPage);
  LogCapture log;
  output::printmgr::PrintFiles(*ctx, files, "explorer");
  KillTimer(nullptr, timer);
  EXPECT_TRUE(g_cancelPressed);
  EXPECT_TRUE(g_cancelDisabledAtOnce);
  EXPECT_TRUE(log.Has("multi cancel requested at 2/4 pages=1")) << log.Text();
  EXPECT_TRUE(log.Has("multi cancelled at 2/4 pages=1 (document aborted)")) << log.Text();
  EXPECT_EQ(LastBox(), L"marker");
  EXPECT_TRUE(std::filesystem::is_empty(dir_ + "/out"));
}

TEST(PrintMultiDelay, TheTestDelayIsClamped) {
  struct Case {
    const char* text;
    int ms;
  };
  const Case cases[] = {{nullptr, 0}, {"", 0},         {"250", 250}, {"20000", 10000},
                        {"-5", 0},    {"12x", 0},      {"1234567890123456", 0}};
  for (const Case& c : cases) EXPECT_EQ(output::printmgr::ParseMultiDelay(c.text), c.ms) << (c.text ? c.text : "null");
}

}  // namespace
