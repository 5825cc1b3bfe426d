// The metadata panel and dialog in the real main window: the panel command, the summary then
// the full rows, the drawn frame, the buttons and the wheel, the dialog's modes, filter and
// copies, and the test dump against exiv2.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/device.h"
#include "platform/text/text.h"
#include "platform/window/dialog.h"
#include "tests/metadata/meta_fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/png_read.h"
#include "tests/support/tool_run.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/commands/commands.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/metadata/meta_info.h"
#include "viewer/window/frame_flow.h"

using foundation::Lang;
using metadata::ExifPanel;

namespace {

using cmdid::kNavNext;
using cmdid::kViewExif;
using testwin::Pump;
using window::kMsgTestMetaDump;

std::string Q(const std::string& s) { return "'" + s + "'"; }

// Ghostscript's sRGB profile (package libgs-common).
constexpr const char* kProfile = "/usr/share/color/icc/ghostscript/srgb.icc";

// A dark 64 x 48 JPEG with camera, exposure and GPS tags.
std::string MakeCameraJpeg(const std::string& dir, const char* name) {
  const std::string path = dir + "/" + name;
  EXPECT_EQ(std::system(("convert -size 64x48 xc:'#202020' " + Q(path)).c_str()), 0);
  const std::string tags =
      " -Make='Vrell Optics' -Model='VX-100' -ExposureTime=1/125 -FNumber=2.8 -ISO=200"
      " -GPSLatitude=37.55 -GPSLatitudeRef=N -GPSLongitude=126.99 -GPSLongitudeRef=E"
      " -XMP-dc:Title=Harbour '-icc_profile<=" + std::string(kProfile) + "'";
  EXPECT_EQ(std::system(("exiftool -q -overwrite_original" + tags + " " + Q(path)).c_str()), 0);
  return path;
}

class PanelWindow : public testwin::HookedViewerWindowTest {
 protected:
  void SetUp() override {
    testwin::HookedViewerWindowTest::SetUp();
    if (HasFatalFailure()) return;
    foundation::Initialize();
    ASSERT_TRUE(testtool::RequireTool("convert"));
    ASSERT_TRUE(testtool::RequireTool("exiftool"));
    ctx->settings.values.CanvasColor = 0;
    ctx->settings.values.ShowWelcomeMsg = false;
    ctx->settings.values.ExifPanelFull = false;
    ctx->settings.values.ExifPanelScroll = true;
    dir = testenv::MakeTempDir("exif-panel");
    cam = MakeCameraJpeg(dir, "cam.jpg");
    MakeCameraJpeg(dir, "cam2.jpg");
    const std::wstring path = plat::Utf8ToWide(cam);
    window::OpenFile(*ctx, path, window::OpenIntent::User);
    ASSERT_TRUE(Shows(path, 0));
  }

  void TearDown() override {
    if (HWND d = metadata::DialogWindow()) DestroyWindow(d);
    testwin::HookedViewerWindowTest::TearDown();
  }

  // Shows the panel and waits until its slide is over and the full rows are drawn.
  void ShowPanelSettled() {
    ASSERT_TRUE(commands::ExecuteCommand(*ctx, kViewExif));
    ExifPanel& p = ctx->exifPanel;
    ASSERT_TRUE(Pump([&] { return !p.animating && !p.summaryOnly && !p.dirty && p.cachedBitmap; }));
  }

  testenv::PngImage Capture(const char* name) {
    const std::string path = dir + "/" + name;
    ctx->gfx.capturePath = plat::Utf8ToWide(path);
    window::Render(*ctx);
    return testenv::ReadPng(path);
  }

  void Click(int x, int y) {
    SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  }

  std::wstring DialogText() {
    HWND d = metadata::DialogWindow();
    const int n = GetWindowTextLengthW(GetDlgItem(d, 2800));
    std::wstring t(static_cast<std::size_t>(n) + 1, L'\0');
    GetDlgItemTextW(d, 2800, t.data(), n + 1);
    t.resize(static_cast<std::size_t>(n));
    return t;
  }

  std::string dir, cam;
};

TEST_F(PanelWindow, TabShowsTheSummaryAtOnceThenTheFullRowsAndTabAgainSlidesItOut) {
  LogCapture log;
  ExifPanel& p = ctx->exifPanel;
  ctx->engine->ClearExifCache();  // the full metadata must come from the reader thread
  ASSERT_TRUE(commands::ExecuteCommand(*ctx, kViewExif));
  EXPECT_TRUE(p.visible && p.animating && p.animOpening);
  EXPECT_TRUE(ctx->settings.values.ShowExifPanel);
  // Before any parsing: the name and the size line of the file list and the picture.
  ASSERT_TRUE(p.summaryOnly);
  std::vector<ExifPanel::Row> rows;
  ExifPanel::BuildSimpleRows(p.info, p.summaryOnly, rows);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].value, L"cam.jpg");
  EXPECT_NE(rows[1].value.find(L" \u00B7 64 x 48 (JPEG)"), std::wstring::npos) << plat::WideToUtf8(rows[1].value);
  EXPECT_NE(rows[1].value.find(L" KB"), std::wstring::npos);
  ASSERT_TRUE(Pump([&] { return !p.animating && !p.summaryOnly && !p.dirty && p.cachedBitmap; }));
  EXPECT_EQ(p.info.model, L"VX-100");
  EXPECT_EQ(p.info.dimensions, L"64 x 48");  // the back-filled size survives the full result
  // Tab again: the panel slides out and is gone after its 250 ms.
  ASSERT_TRUE(commands::ExecuteCommand(*ctx, kViewExif));
  EXPECT_FALSE(p.visible);
  EXPECT_TRUE(p.animating && !p.animOpening);
  EXPECT_FALSE(ctx->settings.values.ShowExifPanel);
  ASSERT_TRUE(Pump([&] { return !p.animating; }));
  EXPECT_TRUE(log.Has("full idx=0 latency="));
  EXPECT_TRUE(log.Has("hit=0"));
  EXPECT_TRUE(log.Has("rebuild rows=5 contentH="));
}

TEST_F(PanelWindow, TheFrameShowsWhiteRowsWithADarkHaloOverThePictureAndNoBackground) {
  ShowPanelSettled();
  const testenv::PngImage img = Capture("panel.png");
  ASSERT_FALSE(img.IsNull());
  // The first row at 96 dpi: from y = 4 + 38.67 + 15 + 30 over 19 px, from x = 10.
  int white = 0, lit = 0;
  for (int y = 88; y < 106; ++y) {
    for (int x = 10; x < 300; ++x) {
      const int g = testenv::Green(img.Pixel(x, y));
      white += g > 230;
    }
  }
  // Beyond the text the canvas stays as it is (no panel background).
  for (int y = 300; y < 320; ++y)
    for (int x = 200; x < 400; ++x) lit += testenv::Green(img.Pixel(x, y)) > 8;
  EXPECT_GT(white, 30);
  EXPECT_EQ(lit, 0);
}

TEST_F(PanelWindow, TheButtonsCloseOpenTheDialogAndFlipTheViewAndDoNothingWhileSliding) {
  ExifPanel& p = ctx->exifPanel;
  ASSERT_TRUE(commands::ExecuteCommand(*ctx, kViewExif));
  // Sliding: nothing under the buttons.
  EXPECT_EQ(ExifPanel::HitTest(*ctx, 28, 58, 96), -1);
  ASSERT_TRUE(Pump([&] { return !p.animating && !p.summaryOnly && !p.dirty && p.cachedBitmap; }));
  // Centres at 28, 70, 112 and y = 4 + 58 * 96 / 144 + 15; the rim counts.
  const float cy = 4.0f + 58.0f * 96.0f / 144.0f + 15.0f;
  EXPECT_EQ(ExifPanel::HitTest(*ctx, 28, static_cast<int>(cy), 96), 0);
  EXPECT_EQ(ExifPanel::HitTest(*ctx, 42, 58, 96), 0);
  EXPECT_EQ(ExifPanel::HitTest(*ctx, 70, 58, 96), 1);
  EXPECT_EQ(ExifPanel::HitTest(*ctx, 112, 58, 96), 2);
  EXPECT_EQ(ExifPanel::HitTest(*ctx, 128, 58, 96), -1);
  // At 144 dpi the first centre is (42, 86.5) with radius 22.5: the rim counts.
  EXPECT_EQ(ExifPanel::HitTest(*ctx, 42, 64, 144), 0);
  EXPECT_EQ(ExifPanel::HitTest(*ctx, 42, 63, 144), -1);
  {
    LogCapture log;
    Click(112, 58);
    EXPECT_TRUE(ctx->settings.values.ExifPanelFull);
    EXPECT_TRUE(log.Has("btn-click btn=2 x=112 y=58 dpi=96"));
    EXPECT_TRUE(log.Has("view=full"));
  }
  ASSERT_TRUE(Pump([&] { return p.detailed && !p.dirty; }));
  {
    LogCapture log;
    Click(112, 58);
    EXPECT_FALSE(ctx->settings.values.ExifPanelFull);
    EXPECT_TRUE(log.Has("view=simple"));
  }
  Click(70, 58);
  ASSERT_NE(metadata::DialogWindow(), nullptr);
  Click(28, 58);
  EXPECT_FALSE(p.visible);
  EXPECT_EQ(ExifPanel::HitTest(*ctx, 28, 58, 96), -1);
}

TEST_F(PanelWindow, TheWheelScrollsByNotchesWithinTheContentOnlyWhenTheSettingIsOn) {
  ExifPanel& p = ctx->exifPanel;
  ctx->settings.values.ExifPanelFull = true;
  // The detailed rows of the camera file overflow a short window.
  Resize(700, 240);
  ShowPanelSettled();
  const float H = p.cachedViewHeight;
  ASSERT_GT(p.contentHeight - H, 57.0f) << "the detailed rows overflow a short window";
  POINT screen{100, 100};
  ClientToScreen(hwnd, &screen);
  SendMessageW(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), MAKELPARAM(screen.x, screen.y));
  EXPECT_NEAR(p.scrollY, 57.0f, 1e-3f);
  for (int i = 0; i < 40; ++i)
    SendMessageW(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), MAKELPARAM(screen.x, screen.y));
  EXPECT_NEAR(p.scrollY, p.contentHeight - H, 1e-3f);
  {
    LogCapture log;
    window::Render(*ctx);
    EXPECT_FALSE(log.Has("rebuild rows=")) << "scrolling moves the blit only";
  }
  ctx->settings.values.ExifPanelScroll = false;
  window::Render(*ctx);
  EXPECT_EQ(p.scrollY, 0.0f);
}

TEST_F(PanelWindow, TheDialogShowsTheSummaryThenTheFilteredDumpAndCopies) {
  ShowPanelSettled();
  metadata::Open(*ctx);
  HWND d = metadata::DialogWindow();
  ASSERT_NE(d, nullptr);
  std::wstring text = DialogText();
  const std::wstring header = std::wstring(Lang(L"Exif.MetaPath")) + L"\t" + plat::Utf8ToWide(cam) + L"\r\n" +
                              Lang(L"Exif.MetaListPos") + L"\t1 / 2\r\n\r\n";
  EXPECT_EQ(text.rfind(header, 0), 0u) << plat::WideToUtf8(text.substr(0, 200));
  std::wstring exported;
  ASSERT_TRUE(ctx->exifPanel.FormatAsText(exported));
  EXPECT_EQ(text.substr(header.size()), exported);
  // The mode button switches to the full dump; a filter of "iso" keeps 0x8827 whatever the case.
  SendMessageW(d, WM_COMMAND, MAKEWPARAM(2803, BN_CLICKED), 0);
  text = DialogText();
  EXPECT_NE(text.find(L"0x8827\t"), std::wstring::npos);
  EXPECT_NE(text.find(L"\u2501\u2501 " + std::wstring(Lang(L"Exif.MetaIfdGps")) + L" \u2501\u2501"), std::wstring::npos);
  SetDlgItemTextW(d, 2804, L"  IsO\t");
  text = DialogText();
  EXPECT_NE(text.find(L"0x8827\tISO\t200"), std::wstring::npos) << plat::WideToUtf8(text);
  EXPECT_EQ(text.find(Lang(L"Exif.MetaIfdGps")), std::wstring::npos);  // an emptied section goes with its title
  EXPECT_EQ(text.find(L"0x010F"), std::wstring::npos);
  EXPECT_NE(text.find(Lang(L"Exif.MetaTagCount")), std::wstring::npos);  // the count lines stay
  // Copy all and Copy EXIF show their toasts.
  SendMessageW(d, WM_COMMAND, MAKEWPARAM(2801, BN_CLICKED), 0);
  EXPECT_EQ(ctx->notification.toastText, Lang(L"Exif.MetaCopyAllDone"));
  SendMessageW(d, WM_COMMAND, MAKEWPARAM(2802, BN_CLICKED), 0);
  EXPECT_EQ(ctx->notification.toastText, Lang(L"Exif.MetaCopyExifDone"));
  // Navigation refreshes it.
  ASSERT_TRUE(commands::ExecuteCommand(*ctx, kNavNext));
  ASSERT_TRUE(Pump([&] { return DialogText().find(L"cam2.jpg") != std::wstring::npos; }));
}

TEST_F(PanelWindow, TheExportKeepsDecimalPointsUnderAGermanNumericLocale) {
  const std::string locales = metafix::GermanLocaleDir();
  ASSERT_FALSE(locales.empty());
  setenv("LOCPATH", locales.c_str(), 1);
  ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
  ctx->engine->ClearExifCache();
  ShowPanelSettled();
  std::wstring text;
  const bool got = ctx->exifPanel.FormatAsText(text);
  const std::wstring size = ctx->exifPanel.info.fileSize;
  std::setlocale(LC_NUMERIC, "C");
  ASSERT_TRUE(got);
  EXPECT_NE(text.find(L"\tf/2.8\r\n"), std::wstring::npos);
  EXPECT_NE(text.find(L"\t37.550000\u00B0 N\r\n"), std::wstring::npos);
  EXPECT_NE(size.find(L'.'), std::wstring::npos) << plat::WideToUtf8(size);
  EXPECT_EQ(text.find(L"Exif."), std::wstring::npos);
}

TEST_F(PanelWindow, AFailedBitmapKeepsTheOldOneAndTheNextFrameRetries) {
  ShowPanelSettled();
  ExifPanel& p = ctx->exifPanel;
  const plat::gfx::BitmapPtr old = p.cachedBitmap;
  p.dirty = true;
  plat::gfx::Faults().failBitmapCreate = 1;
  window::Render(*ctx);
  plat::gfx::Faults().failBitmapCreate = 0;
  EXPECT_EQ(p.cachedBitmap, old);
  EXPECT_TRUE(p.dirty);
  window::Render(*ctx);
  EXPECT_NE(p.cachedBitmap, old);
  EXPECT_FALSE(p.dirty);
}

TEST_F(PanelWindow, ACanvasUnderEightPixelsDrawsNoPanel) {
  ASSERT_TRUE(commands::ExecuteCommand(*ctx, kViewExif));
  ExifPanel& p = ctx->exifPanel;
  ASSERT_TRUE(Pump([&] { return !p.animating && !p.summaryOnly; }));
  plat::gfx::DeviceContext* dc = ctx->gfx.context.get();
  plat::gfx::BitmapPtr tiny;
  plat::gfx::BitmapOptions options;
  options.target = true;
  ASSERT_EQ(dc->CreateBitmap({700, 6}, nullptr, 0, plat::gfx::PixelFormat::Bgra8Premultiplied, options, nullptr, tiny),
            S_OK);
  p.cachedBitmap.reset();
  p.dirty = true;
  const plat::gfx::BitmapPtr saved = dc->GetTarget();
  dc->SetTarget(tiny);
  dc->BeginDraw();
  ExifPanel::Paint(*ctx, dc);
  dc->EndDraw();
  dc->SetTarget(saved);
  EXPECT_EQ(p.cachedBitmap, nullptr);
  EXPECT_TRUE(p.dirty);
}

TEST_F(PanelWindow, TheLinkRowRunsTheDialogCommandOnlyWhereTheViewShowsIt) {
  ctx->settings.values.ExifPanelFull = true;
  ShowPanelSettled();
  ExifPanel& p = ctx->exifPanel;
  p.info.sdTool = L"A1111";
  p.info.sdParametersText = L"a harbour at dusk\nSteps: 20";
  p.dirty = true;
  window::Render(*ctx);
  ASSERT_LT(p.linkTop, p.linkBottom);
  // Shorten the view until the link row lies under it (over the film-strip band or beyond).
  Resize(700, static_cast<int>(p.linkTop) - 20);
  window::Render(*ctx);
  const float H = p.cachedViewHeight;
  ASSERT_GT(p.linkTop, H);
  const int inside = static_cast<int>((p.linkTop + p.linkBottom) / 2);
  EXPECT_EQ(ExifPanel::HitTest(*ctx, 100, inside, 96), -1) << "a point under the view is not the link";
  // Scrolled into view, the row answers and a click runs 40161.
  p.scrollY = p.contentHeight - H;
  window::Render(*ctx);
  const int y = static_cast<int>((p.linkTop + p.linkBottom) / 2 - p.scrollY);
  ASSERT_LT(static_cast<float>(y), H);
  EXPECT_EQ(ExifPanel::HitTest(*ctx, 100, y, 96), 3);
  LogCapture log;
  Click(100, y);
  EXPECT_NE(metadata::DialogWindow(), nullptr);
  EXPECT_TRUE(log.Has("btn-click btn=3"));
}

// Entries the full dump reads in another way or not at all: an archive entry through the
// archive source, a sparse 200 MiB file from its first 64 MiB, a FIFO opened without blocking.
TEST_F(PanelWindow, TheFullDumpOfAnArchiveEntryAHugeFileAndAFifoEndsWithItsRowsOrNotice) {
  struct Case {
    const char* name;
    const char* make;    // shell command run in the case's folder, with $CAM the camera JPEG
    const char* open;    // what is opened, in that folder
    const char* listed;  // the entry's path in the list, in that folder
    bool pathList;       // listed with `open` as a list of paths (a folder lists no FIFO)
    bool tags;           // the ISO row, else the no-metadata notice
  };
  const Case cases[] = {
      {"archive entry", "cp \"$CAM\" x.jpg && zip -q a.zip x.jpg && rm x.jpg", "a.zip", "a.zip::x.jpg", false, true},
      {"200 MiB file", "cp \"$CAM\" big.jpg && truncate -s 200M big.jpg", "big.jpg", "big.jpg", false, true},
      {"FIFO", "cp \"$CAM\" a.jpg && mkfifo b.jpg", "a.jpg", "b.jpg", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = testenv::MakeTempDir("exif-bad");
    ASSERT_EQ(testtool::Shell("cd " + Q(folder) + " && CAM=" + Q(cam) + " && " + c.make), 0);
    const std::wstring listed = plat::Utf8ToWide(folder + "/" + c.listed);
    if (c.pathList) {
      ctx->fileList.SetExplicitSource({plat::Utf8ToWide(folder + "/" + c.open), listed}, L"",
                                      filelist::ExplicitKind::PathList, {});
      ctx->fileList.StartEnumeration(nullptr);
      ASSERT_TRUE(Pump([&] { return ctx->fileList.Count() == 2 && !ctx->fileList.IsEnumerating(); }));
      ctx->nav.currentIndex = ctx->fileList.IndexOf(listed);
    } else {
      window::OpenFile(*ctx, plat::Utf8ToWide(folder + "/" + c.open), window::OpenIntent::User);
    }
    ASSERT_TRUE(Pump([&] { return window::CurrentImagePath(*ctx) == listed && !ctx->opening.anchorWait; }))
        << plat::WideToUtf8(window::CurrentImagePath(*ctx));
    metadata::Open(*ctx);
    HWND d = metadata::DialogWindow();
    ASSERT_NE(d, nullptr);
    if (DialogText().find(Lang(L"Exif.MetaTagCount")) == std::wstring::npos)
      SendMessageW(d, WM_COMMAND, MAKEWPARAM(2803, BN_CLICKED), 0);  // the full dump
    const std::wstring text = DialogText();
    EXPECT_EQ(text.rfind(std::wstring(Lang(L"Exif.MetaPath")) + L"\t" + listed + L"\r\n", 0), 0u)
        << plat::WideToUtf8(text.substr(0, 200));
    if (c.tags)
      EXPECT_NE(text.find(L"0x8827\tISO\t200"), std::wstring::npos) << plat::WideToUtf8(text);
    else
      EXPECT_NE(text.find(std::wstring(Lang(L"Exif.MetaNoTags")) + L"\r\n"), std::wstring::npos)
          << plat::WideToUtf8(text);
    DestroyWindow(d);
  }
}

// (IFD, tag) of every line of a section of the dump, by the sections' titles.
std::set<std::pair<int, unsigned>> DumpTags(const std::wstring& text) {
  std::map<std::wstring, int> kinds;
  const wchar_t* titles[] = {L"Exif.MetaIfd0", L"Exif.MetaIfdExif", L"Exif.MetaIfdGps", L"Exif.MetaIfdInterop",
                             L"Exif.MetaIfd1"};
  for (int k = 0; k < 5; ++k) kinds[L"\u2501\u2501 " + std::wstring(Lang(titles[k])) + L" \u2501\u2501"] = k;
  std::set<std::pair<int, unsigned>> out;
  int kind = -1;
  std::wistringstream in(text);
  std::wstring line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    if (line.rfind(L"\u2501\u2501 ", 0) == 0) {
      auto it = kinds.find(line);
      kind = it == kinds.end() ? -1 : it->second;
    } else if (kind >= 0 && line.rfind(L"0x", 0) == 0) {
      out.emplace(kind, static_cast<unsigned>(std::stoul(line.substr(2, 4), nullptr, 16)));
    }
  }
  return out;
}

TEST_F(PanelWindow, TheTestDumpHoldsEveryTagExiv2ListsAndTheXmpLines) {
  ASSERT_TRUE(testtool::RequireTool("exiv2"));
  ASSERT_TRUE(std::ifstream(kProfile).good()) << kProfile << " is missing: install the Debian package libgs-common";
  LogCapture log;
  SendMessageW(hwnd, kMsgTestMetaDump, 0, 0);
  const std::string path = plat::WideToUtf8(window::TestDumpPath(L"xq-meta-dump.txt"));
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  const std::string bytes = ss.str();
  ASSERT_GT(bytes.size(), 3u) << path;
  EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
  const std::wstring text = plat::Utf8ToWide(bytes.substr(3));
  EXPECT_NE(text.find(L"dc:title\t"), std::wstring::npos);
  // exiv2's (IFD, tag) set.
  std::set<std::pair<int, unsigned>> expected;
  const std::string list = testtool::Run("exiv2 -PExkyc " + Q(cam) + " 2>/dev/null");
  std::istringstream lines(list);
  std::string l;
  const std::map<std::string, int> groups{{"Image", 0}, {"Photo", 1}, {"GPSInfo", 2}, {"Iop", 3}, {"Thumbnail", 4}};
  while (std::getline(lines, l)) {
    std::istringstream words(l);
    std::string tag, key;
    words >> tag >> key;
    if (key.rfind("Exif.", 0) != 0) continue;
    const std::string group = key.substr(5, key.find('.', 5) - 5);
    auto it = groups.find(group);
    const unsigned id = static_cast<unsigned>(std::stoul(tag, nullptr, 16));
    // The sub-IFD pointers are followed, not listed.
    if (id == 0x8769 || id == 0x8825 || id == 0xA005) continue;
    if (it != groups.end()) expected.emplace(it->second, id);
  }
  ASSERT_FALSE(expected.empty()) << list;
  EXPECT_EQ(DumpTags(text), expected);
  // The ICC summary with the profile's size.
  std::ifstream profile(kProfile, std::ios::binary | std::ios::ate);
  const std::wstring size = std::wstring(Lang(L"Exif.IccSize")) + L"\t" + std::to_wstring(profile.tellg()) + L" bytes\r\n";
  EXPECT_NE(text.find(size), std::wstring::npos) << plat::WideToUtf8(size);
  EXPECT_NE(text.find(std::wstring(Lang(L"Exif.IccDesc")) + L"\t"), std::wstring::npos);
  // The log line counts what the text shows.
  const std::string counts = "tags=" + std::to_string(expected.size()) + " xmp=1 icc=1 ok=1";
  EXPECT_TRUE(log.Has(counts)) << counts;
  EXPECT_TRUE(log.Has("meta-verify-dump ok=1"));
}

}  // namespace
