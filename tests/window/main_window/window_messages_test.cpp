// The main window built from the program's own sources, in this process: record ownership
// of the private messages, the synchronous repaint and debounced placement save of a
// resize, the caption, the reading positions and the maximise hooks.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/base/perf_log.h"
#include "core/base/regsettings.h"
#include "platform/folders/folders.h"
#include "platform/sys/metrics.h"
#include "platform/sys/monitors.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "tests/window/main_window/allocation_count.h"
#include "tests/support/png_read.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"
#include "viewer/app/app_context.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/foundation/resumedb.h"
#include "viewer/foundation/window_rules.h"
#include "viewer/integration/editor_launch.h"
#include "viewer/integration/editor_sessions.h"
#include "viewer/region/region_tools.h"
#include "viewer/window/app_window.h"

using app::AppContext;
using foundation::Lang;
using foundation::PullRectIntoWorkArea;
using render::AdjustValues;

namespace {

using namespace std::chrono_literals;

void Pump(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  MSG msg{};
  while (!done() && std::chrono::steady_clock::now() < end) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    std::this_thread::sleep_for(5ms);
  }
}

class MainWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testenv::EnsureQtApp();
    static bool logging = false;
    if (!logging) {
      logging = true;
      setenv("PELLAVO_PERFLOG", "1", 1);
      perf::BeginSession();
    }
    static bool registered = false;
    if (!registered) registered = window::RegisterMainWindowClass(nullptr);
    ASSERT_TRUE(registered);
  }

  void SetUp() override {
    ctx = std::make_unique<AppContext>();
    ctx->settings.values.RememberWindowPos = true;
    hwnd = window::CreateMainWindow(nullptr, ctx.get());
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(ctx->gfx.Init(hwnd));
    ShowWindow(hwnd, SW_SHOW);
    Pump([] { return false; }, 50ms);
  }

  void TearDown() override {
    if (IsWindow(hwnd)) {
      // Destruction saves and quits: keep the test's own loop going afterwards.
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      DestroyWindow(hwnd);
    }
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    ctx.reset();
  }

  std::unique_ptr<AppContext> ctx;
  HWND hwnd = nullptr;
};

// Every record-carrying message frees its record when the window has no state any more.
TEST_F(MainWindowTest, RecordsAreFreedWithoutAppContext) {
  // The diagnostic log is off: a queued log line is a live allocation until the writer takes it.
  const bool logging = perf::IsActive();
  unsetenv("PELLAVO_PERFLOG");
  perf::BeginSession();
  perf::SetDiagLogEnabled(false, false);
  struct Case {
    UINT msg;
    std::function<LPARAM()> make;
  };
  const std::vector<Case> cases = {
      {window::kMsgForwardedOpen, [] { return reinterpret_cast<LPARAM>(new std::wstring(200, L'p')); }},
      {window::kMsgAiDone, [] { return reinterpret_cast<LPARAM>(new region::ai::RequestResult); }},
      {window::kMsgOcrResult, [] { return reinterpret_cast<LPARAM>(new region::ocr::OcrResult); }},
      {window::kMsgPickerSource, [] { return reinterpret_cast<LPARAM>(new region::colorpicker::SourceResult); }},
      {window::kMsgRecentExists, [] { return reinterpret_cast<LPARAM>(new std::vector<std::uint8_t>(9, 1)); }},
      {window::kMsgEditorPrepared, [] { return reinterpret_cast<LPARAM>(new integration::PreparedImage); }},
      {window::kMsgEditorReply, [] { return reinterpret_cast<LPARAM>(new integration::ReplyCopy); }},
      {window::kMsgExifTransplant, [] { return reinterpret_cast<LPARAM>(new integration::ExifTransplantResult); }},
      {window::kMsgCropResult, [] { return reinterpret_cast<LPARAM>(new region::search::CropResult); }},
  };
  for (const Case& c : cases) {
    const std::int64_t before = mwtest::LiveAllocations();
    const LPARAM record = c.make();
    ASSERT_GT(mwtest::LiveAllocations(), before);
    EXPECT_EQ(window::HandleAppMessage(nullptr, hwnd, c.msg, 0, record), 0);
    EXPECT_EQ(mwtest::LiveAllocations(), before) << "WM_APP+" << (c.msg - WM_APP) << " kept its record";
  }
  // The same with the window's state: the handlers that take the record free it too. What the
  // handlers keep beyond the record (the editor bridge's last 200 log lines and last texts, the
  // window's notice) is made once first, so what stays after a message is its record.
  for (int i = 0; i < 200; ++i) integration::LauncherLog("%s", std::string(160, 'w').c_str());
  for (const Case& c : cases)
    if (c.msg != window::kMsgForwardedOpen) window::HandleAppMessage(ctx.get(), hwnd, c.msg, 0, c.make());
  for (const Case& c : cases) {
    if (c.msg == window::kMsgForwardedOpen) continue;  // opening logs and goes on to the open road
    const std::int64_t before = mwtest::LiveAllocations();
    window::HandleAppMessage(ctx.get(), hwnd, c.msg, 0, c.make());
    EXPECT_EQ(mwtest::LiveAllocations(), before) << "WM_APP+" << (c.msg - WM_APP);
  }
  if (logging) perf::SetDiagLogEnabled(true, false);
}

// A post that never arrives hands its record to the deleter: here the window goes away
// with the messages still queued.
TEST_F(MainWindowTest, UndeliveredPostsReachTheDeleter) {
  static int deleted = 0;
  deleted = 0;
  auto counting = [](UINT msg, WPARAM w, LPARAM l) {
    ++deleted;
    window::DeleteRecord(msg, w, l);
  };
  ASSERT_TRUE(window::PostRecord(hwnd, window::kMsgForwardedOpen, 0,
                                 reinterpret_cast<LPARAM>(new std::wstring(L"/x.jpg")), counting));
  ASSERT_TRUE(window::PostRecord(hwnd, window::kMsgCropResult, 0,
                                 reinterpret_cast<LPARAM>(new region::search::CropResult), counting));
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  DestroyWindow(hwnd);
  Pump([] { return deleted == 2; }, 2000ms);
  EXPECT_EQ(deleted, 2);
  // Posting to a window that is gone fails and has freed the record already.
  EXPECT_FALSE(window::PostRecord(hwnd, window::kMsgCropResult, 0,
                                  reinterpret_cast<LPARAM>(new region::search::CropResult), counting));
  EXPECT_EQ(deleted, 3);
}

TEST_F(MainWindowTest, ResizeRepaintsAtOnceAndSavesThePlacementLater) {
  const std::string capture = testenv::MakeTempDir("capture") + "/resized.png";
  ctx->gfx.capturePath = plat::Utf8ToWide(capture);
  SetWindowPos(hwnd, nullptr, 0, 0, 517, 389, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The resize painted a frame of the new size synchronously, before the loop ran again.
  testenv::PngImage frame = testenv::ReadPng(capture);
  if (frame.IsNull()) {
    Pump([&] { return !testenv::ReadPng(capture).IsNull(); }, 1000ms);
    frame = testenv::ReadPng(capture);
  }
  ASSERT_FALSE(frame.IsNull());
  EXPECT_EQ(frame.width, 517);
  EXPECT_EQ(frame.height, 389);
  DWORD stored = 0;
  EXPECT_FALSE(regsettings::ReadDword(L"WindowW", stored) && stored == 517u);  // not yet: debounced
  Pump([&] { return regsettings::ReadDword(L"WindowW", stored) && stored == 517u; }, 3000ms);
  EXPECT_EQ(stored, 517u);
  DWORD h = 0;
  EXPECT_TRUE(regsettings::ReadDword(L"WindowH", h));
  EXPECT_EQ(h, 389u);
  const std::string logPath = plat::WideToUtf8(plat::AppDataDir()) + "/perf.log";
  std::string log;
  Pump([&] {
    std::ifstream in(logPath);
    std::stringstream all;
    all << in.rdbuf();
    log = all.str();
    return log.find("window placement saved (debounce) ") != std::string::npos;
  }, 3000ms);
  EXPECT_NE(log.find("x389 max=0"), std::string::npos) << log;
}

TEST_F(MainWindowTest, CaptionOfTheEmptyViewerAndOfAShownEntry) {
  foundation::Initialize();
  window::UpdateWindowTitle(*ctx, -1);
  wchar_t text[512];
  GetWindowTextW(hwnd, text, 512);
  EXPECT_STREQ(text, Lang(L"App.Title"));
  // A picture still shown from a location left for an empty one (the explorer on Home) has no
  // entry to name: the caption is the program's name, not " - Pellavo".
  ctx->shown.shownImage.srcWidth = 4000;
  ctx->shown.shownImage.srcHeight = 3000;
  window::UpdateWindowTitle(*ctx, -1);
  GetWindowTextW(hwnd, text, 512);
  EXPECT_STREQ(text, Lang(L"App.Title"));

  // A file outside any listed folder shows with its parent folder's name.
  ctx->nav.docPath = L"/pics/sunset.jpg";
  ctx->shownPath = L"/pics/sunset.jpg";
  ctx->shown.shownImage.srcWidth = 4000;
  ctx->shown.shownImage.srcHeight = 3000;
  EXPECT_TRUE(window::UpdateWindowTitle(*ctx, -1));
  GetWindowTextW(hwnd, text, 512);
  EXPECT_EQ(std::wstring(text), std::wstring(L"pics/sunset.jpg (4000x3000) - ") + Lang(L"App.TitleSuffix"));
  EXPECT_FALSE(window::UpdateWindowTitle(*ctx, -1));  // nothing changed

  ctx->nav.openInFlight = true;  // a new open shows no dimensions yet
  window::UpdateWindowTitle(*ctx, -1);
  GetWindowTextW(hwnd, text, 512);
  EXPECT_EQ(std::wstring(text), std::wstring(L"pics/sunset.jpg - ") + Lang(L"App.TitleSuffix"));

  ctx->nav.openInFlight = false;
  ctx->adjustValues.gamma = 150;  // adjusted pictures are tagged
  window::UpdateWindowTitle(*ctx, -1);
  GetWindowTextW(hwnd, text, 512);
  EXPECT_NE(std::wstring(text).find(std::wstring(L" [") + Lang(L"Adjust.TitleTag") + L"]"), std::wstring::npos);
}

TEST_F(MainWindowTest, MiniTitleOnlyInFullScreenAndOncePerPath) {
  ctx->settings.values.MiniTitle = true;
  ctx->nav.docPath = L"/pics/archive.cbz::ch1\\page 7.jpg";
  window::ShowMiniTitle(*ctx, -1);
  EXPECT_FALSE(ctx->notification.miniTitleTimerArmed);  // not in a window
  ctx->window.fullscreen = true;
  window::ShowMiniTitle(*ctx, -1);
  EXPECT_TRUE(ctx->notification.miniTitleTimerArmed);
  EXPECT_EQ(ctx->notification.miniTitle, L"page 7.jpg");
  EXPECT_EQ(ctx->nav.miniTitlePath, ctx->nav.docPath);
  ctx->notification.miniTitleTimerArmed = false;
  window::ShowMiniTitle(*ctx, -1, {.onlyIfPathChanged = true});  // the same path again: nothing
  EXPECT_FALSE(ctx->notification.miniTitleTimerArmed);
  ctx->nav.docPath = L"/pics/next.jpg";
  window::ShowMiniTitle(*ctx, -1, {.onlyIfPathChanged = true, .noteOnly = true});  // only noted
  EXPECT_FALSE(ctx->notification.miniTitleTimerArmed);
  EXPECT_EQ(ctx->nav.miniTitlePath, L"/pics/next.jpg");
  ctx->window.fullscreen = false;
}

TEST_F(MainWindowTest, TestAdjustmentsAreClampedAndRetitle) {
  struct {
    WPARAM which;
    LPARAM value;
    int AdjustValues::*field;
    int expected;
  } cases[] = {{0, 250, &AdjustValues::brightness, 100}, {1, -300, &AdjustValues::contrast, -100},
               {2, 5, &AdjustValues::gamma, 20},        {3, 500, &AdjustValues::saturation, 200},
               {4, 42, &AdjustValues::sharpen, 42}};
  for (const auto& c : cases) {
    SendMessageW(hwnd, window::kMsgTestAdjust, c.which, c.value);
    EXPECT_EQ(ctx->adjustValues.*(c.field), c.expected) << c.which;
  }
  SendMessageW(hwnd, window::kMsgTestAdjust, 5, 0);
  EXPECT_TRUE(ctx->adjustValues == AdjustValues{});
  SendMessageW(hwnd, window::kMsgTestAdjust, 9, 50);  // unknown numbers change nothing
  EXPECT_TRUE(ctx->adjustValues == AdjustValues{});
}

TEST_F(MainWindowTest, FolderChangesArmTheApplyTimerOnce) {
  ctx->settings.values.WatchFolder = true;
  SendMessageW(hwnd, window::kMsgFolderChanged, 0, 0);
  EXPECT_TRUE(ctx->deferred.folderChangePending);
  const std::uint32_t generation = ctx->deferred.folderChangeGeneration;
  SendMessageW(hwnd, window::kMsgFolderChanged, 0, 0);
  EXPECT_EQ(ctx->deferred.folderChangeGeneration, generation);
  EXPECT_TRUE(ctx->deferred.folderChangePending);
}

TEST_F(MainWindowTest, ReadingPositionsSaveAfterADwellAndSkipArchives) {
  foundation::resumedb::Open();
  ctx->settings.values.ResumePosition = true;
  const std::string dir = testenv::MakeTempDir("resume");
  std::vector<std::wstring> entries;
  for (const char* name : {"a.jpg", "b.jpg", "c.zip", "d.png"}) {
    std::ofstream(dir + "/" + name) << "x";
    entries.push_back(plat::Utf8ToWide(dir + "/" + name));
  }
  ctx->fileList.SetExplicitSource(entries, L"", filelist::ExplicitKind::PathList, {});
  ctx->fileList.StartEnumeration(nullptr);
  Pump([&] { return ctx->fileList.Count() == 4 && !ctx->fileList.IsEnumerating(); }, 3000ms);
  ASSERT_EQ(ctx->fileList.Count(), 4u);
  const std::wstring container = plat::Utf8ToWide(dir);

  window::BeginSource(*ctx, container, true);
  EXPECT_EQ(ctx->nav.openGeneration, 1u);
  EXPECT_EQ(ctx->nav.lastSavedResumeIndex, -1);
  EXPECT_EQ(ctx->nav.resumeDwellIndex, -2);
  // Paging: an entry is saved only once it stayed current across one whole dwell tick.
  const int b = ctx->fileList.IndexOf(entries[1]);
  const int zip = ctx->fileList.IndexOf(entries[2]);
  ctx->nav.currentIndex = b;
  SendMessageW(hwnd, WM_TIMER, window::kTimerResumeDwell, 0);
  EXPECT_TRUE(foundation::resumedb::Load(container).empty());
  SendMessageW(hwnd, WM_TIMER, window::kTimerResumeDwell, 0);
  EXPECT_EQ(foundation::resumedb::Load(container), entries[1]);
  EXPECT_EQ(ctx->nav.lastSavedResumeIndex, b);
  // An archive inside the list is outside the filter: noted, never stored.
  ctx->nav.currentIndex = zip;
  window::SaveResumePosition(*ctx);
  EXPECT_EQ(ctx->nav.lastSavedResumeIndex, zip);
  EXPECT_EQ(foundation::resumedb::Load(container), entries[1]);

  // Opening the container again lands on the saved entry.
  window::BeginSource(*ctx, container, true);
  EXPECT_EQ(ctx->nav.openGeneration, 2u);
  EXPECT_EQ(ctx->nav.pendingResumePath, entries[1]);
  EXPECT_EQ(window::ApplyPendingResume(ctx.get(), 0), b);
  EXPECT_TRUE(ctx->nav.pendingResumePath.empty());
  EXPECT_EQ(ctx->nav.lastSavedResumeIndex, b);
  // A saved path that is no longer listed is a restore miss: the fallback stands.
  foundation::resumedb::Save(container, container + L"/gone.jpg");
  window::BeginSource(*ctx, container, true);
  EXPECT_EQ(window::ApplyPendingResume(ctx.get(), 3), 3);
  EXPECT_EQ(window::ApplyPendingResume(nullptr, 7), 7);
  // An explicit list has no container: nothing is looked up.
  window::BeginSource(*ctx, L"", true);
  EXPECT_TRUE(ctx->nav.pendingResumePath.empty());
  ctx->fileList.JoinThreads();
  foundation::resumedb::Close();
}

TEST_F(MainWindowTest, MaximiseHooksAndTheirDump) {
  SendMessageW(hwnd, window::kMsgTestMaxRect, 1, MAKELPARAM(-5, 7));
  SendMessageW(hwnd, window::kMsgTestMaxRect, 3, 0);
  MINMAXINFO info{};
  SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, MulDiv(320, ctx->dpi, 96));
  EXPECT_EQ(info.ptMinTrackSize.y, MulDiv(240, ctx->dpi, 96));
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi));
  EXPECT_EQ(info.ptMaxSize.x, mi.rcWork.right - mi.rcWork.left - 5);
  EXPECT_EQ(info.ptMaxSize.y, mi.rcWork.bottom - mi.rcWork.top + 7);
  SendMessageW(hwnd, window::kMsgTestMaxRect, 0, 0);
  std::ifstream dump(plat::WideToUtf8(window::TestDumpPath(L"xq-maxrect-state.txt")));
  ASSERT_TRUE(dump.good());
  std::stringstream all;
  all << dump.rdbuf();
  const std::string text = all.str();
  EXPECT_NE(text.find("bias=-5,7 pos=0,0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("fixOff=1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("lastMaxSize="), std::string::npos);
  SendMessageW(hwnd, window::kMsgTestMaxRect, 1, 0);
  SendMessageW(hwnd, window::kMsgTestMaxRect, 3, 1);
}

TEST_F(MainWindowTest, DpiChangeMovesToTheSuggestionAndScalesTheHitTest) {
  RECT suggested{40, 30, 40 + 900, 30 + 700};
  SendMessageW(hwnd, WM_DPICHANGED, MAKELPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(ctx->dpi, 144);
  RECT now{};
  GetWindowRect(hwnd, &now);
  EXPECT_EQ(now.right - now.left, 900);
  EXPECT_EQ(now.bottom - now.top, 700);
  auto hit = [&](int x, int y) {
    POINT pt{x, y};
    ClientToScreen(hwnd, &pt);
    return SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
  };
  RECT client{};
  GetClientRect(hwnd, &client);
  EXPECT_EQ(hit(0, 0), HTTOPLEFT);
  EXPECT_EQ(hit(100, 11), HTTOP);
  EXPECT_EQ(hit(100, 12), HTCLIENT);
  EXPECT_EQ(hit(client.right - 12, 300), HTRIGHT);
  EXPECT_EQ(hit(client.right - 13, 300), HTCLIENT);
  ctx->attach.framed = true;  // attached to a frame, the frame does the sizing
  EXPECT_EQ(hit(0, 0), HTCLIENT);
  ctx->attach.framed = false;
}

TEST_F(MainWindowTest, ClosingInHostModeKeepsTheWindow) {
  ctx->attach.hostMode = true;
  SendMessageW(hwnd, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(hwnd));
  ctx->attach.hostMode = false;
}

TEST(PlacementPull, OffScreenAndOversizedRectanglesComeBack) {
  testenv::EnsureQtApp();
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const RECT none{0, 0, 0, 0};
  RECT inside{work.left + 10, work.top + 10, work.left + 410, work.top + 310};
  EXPECT_FALSE(PullRectIntoWorkArea(inside, work, 320, 240, none));
  RECT far{work.right + 5000, work.bottom + 5000, work.right + 5400, work.bottom + 5300};
  EXPECT_TRUE(PullRectIntoWorkArea(far, work, 320, 240, none));
  EXPECT_GE(far.left, work.left);
  EXPECT_LE(far.right, work.right);
  EXPECT_EQ(far.right - far.left, 400);
  RECT huge{work.left - 100, work.top, work.right + 100, work.bottom + 50};
  EXPECT_TRUE(PullRectIntoWorkArea(huge, work, 320, 240, none));
  EXPECT_EQ(huge.left, work.left);
  EXPECT_EQ(huge.right, work.right);
  EXPECT_EQ(huge.bottom, work.bottom);
  RECT tiny{work.left, work.top, work.left + 100, work.top + 50};  // grows to the minimum size
  EXPECT_TRUE(PullRectIntoWorkArea(tiny, work, 320, 240, none));
  EXPECT_EQ(tiny.right - tiny.left, 320);
  EXPECT_EQ(tiny.bottom - tiny.top, 240);
}

}  // namespace

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A test tool's record for WM_COPYDATA: {u32 message, i64 wParam, i64 lParam, UTF-16 text}.
std::vector<unsigned char> TestRecord(UINT msg, long long wParam, long long lParam, const std::wstring& text) {
  std::vector<unsigned char> record(20);
  const std::uint32_t m = msg;
  std::memcpy(record.data(), &m, 4);
  std::memcpy(record.data() + 4, &wParam, 8);
  std::memcpy(record.data() + 12, &lParam, 8);
  std::u16string units = plat::WideToUtf16(text);
  units.push_back(u'\0');
  const size_t at = record.size();
  record.resize(at + units.size() * 2);
  std::memcpy(record.data() + at, units.data(), units.size() * 2);
  return record;
}

LRESULT SendRecord(HWND hwnd, std::vector<unsigned char>& record) {
  COPYDATASTRUCT cds{window::kTestMessageMagic, static_cast<DWORD>(record.size()), record.data()};
  return SendMessageW(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
}

// The window found by its class name answers the test messages: a captured frame of the
// empty canvas, the state dumps, and a path opened through WM_APP+8.
TEST_F(MainWindowTest, FoundByClassItCapturesDumpsAndOpens) {
  HWND found = FindWindowW(L"PellavoStd", nullptr);
  ASSERT_EQ(found, hwnd);
  const std::string frame = plat::WideToUtf8(plat::AppDataDir()) + "/frame.png";
  std::remove(frame.c_str());
  SendMessageW(found, window::kMsgCaptureFrame, 0, 0);
  Pump([&] { return !testenv::ReadPng(frame).IsNull(); }, 3000ms);
  const testenv::PngImage image = testenv::ReadPng(frame);
  ASSERT_FALSE(image.IsNull());
  RECT client{};
  GetClientRect(hwnd, &client);
  EXPECT_EQ(image.width, client.right);
  EXPECT_EQ(image.height, client.bottom);
  // Below the pinned title bar the empty canvas is one colour from corner to corner; the
  // bar's band at the top is drawn over it.
  EXPECT_EQ(image.Pixel(0, image.height - 1), image.Pixel(image.width - 1, image.height - 1));
  EXPECT_EQ(image.Pixel(0, image.height - 1), image.Pixel(image.width / 2, image.height / 2));
  EXPECT_NE(image.Pixel(image.width / 2, 2), image.Pixel(image.width / 2, image.height / 2));

  SendMessageW(found, window::kMsgTestDisplayHook, 0, 0);
  const std::string hdr = ReadFile(plat::WideToUtf8(window::TestDumpPath(L"xq-hdr-state.txt")));
  for (const char* key : {"mode=1\n", "outputFp16=0\n", "scrgbScale=1.0000\n", "docImage=0x0 (orig 0x0)\n", "docPath=\n"})
    EXPECT_NE(hdr.find(key), std::string::npos) << key << "\n" << hdr;
  EXPECT_NE(hdr.find("uiDpi=" + std::to_string(ctx->dpi) + "\n"), std::string::npos) << hdr;
  EXPECT_EQ(hdr.find("docImageHash="), std::string::npos);  // no pixels, no hash

  // Test messages arrive by WM_COPYDATA only while the hooks are switched on.
  auto open = TestRecord(window::kMsgForwardedOpen, 0, 0, L"/tmp/über.jpg");
  unsetenv("PELLAVO_TEST_HOOKS");
  EXPECT_EQ(SendRecord(found, open), 0);
  setenv("PELLAVO_TEST_HOOKS", "1", 1);
  EXPECT_EQ(SendRecord(found, open), 1);
  auto notTest = TestRecord(window::kMsgFolderChanged, 0, 0, L"");
  EXPECT_EQ(SendRecord(found, notTest), 0);  // only the test messages travel this way
  unsetenv("PELLAVO_TEST_HOOKS");
  const std::string logPath = plat::WideToUtf8(plat::AppDataDir()) + "/perf.log";
  std::string log;
  Pump([&] {
    log = ReadFile(logPath);
    return log.find("[shell] forwarded-open /tmp/über.jpg") != std::string::npos;
  }, 3000ms);
  EXPECT_NE(log.find("[shell] forwarded-open /tmp/über.jpg"), std::string::npos);

  // The hand-over record from a process that is not this program is refused.
  std::u16string path = u"/tmp/x.jpg";
  path.push_back(u'\0');
  COPYDATASTRUCT handOver{1, static_cast<DWORD>(path.size() * 2), path.data()};
  EXPECT_EQ(SendMessageW(found, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&handOver)), 0);
}

}  // namespace
