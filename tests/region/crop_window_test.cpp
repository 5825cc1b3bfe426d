// The crop pipeline over the program's own window: Ctrl+C puts the whole picture on the
// clipboard from the worker (turned as shown, straight alpha, at full size, with its file),
// a busy press, a newer clipboard, another image, a save and the shutdown mid-job; and the
// region tool's lifecycle and refusals.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/clipboard/clipboard.h"
#include "platform/sys/file_dialog.h"
#include "tests/support/file_helpers.h"
#include "tests/support/key_events.h"
#include "tests/support/log_capture.h"
#include "tests/support/png_read.h"
#include "tests/support/test_env.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/navigation.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"
#include "viewer/region/crop_pipeline.h"
#include "viewer/region/region_state.h"

using foundation::Lang;
using views::Notification;

namespace {

using testfiles::W;
using testwin::Pump;

using Env = testenv::ScopedEnv;

// Runs an ImageMagick command line; the test fails naming the package when it is missing.
void Magick(const std::string& args) {
  ASSERT_EQ(std::system("command -v convert >/dev/null 2>&1"), 0)
      << "convert is missing: install the Debian package imagemagick";
  ASSERT_EQ(std::system(("convert " + args + " 2>/dev/null").c_str()), 0) << args;
}

std::string ClipBytes(UINT format) {
  if (!OpenClipboard(nullptr)) return {};
  std::string out;
  if (HANDLE h = GetClipboardData(format)) out.assign(static_cast<const char*>(GlobalLock(h)), GlobalSize(h));
  CloseClipboard();
  return out;
}

testenv::PngImage ClipPng(const std::string& dir) {
  const std::string bytes = ClipBytes(RegisterClipboardFormatW(L"PNG"));
  const std::string path = dir + "/clip.png";
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return testenv::ReadPng(path);
}

// Root mean square difference of two pictures' colours, as a share of 255.
double Rmse(const testenv::PngImage& a, const testenv::PngImage& b) {
  if (a.width != b.width || a.height != b.height || a.IsNull()) return 1.0;
  double sum = 0;
  for (size_t i = 0; i < a.bgra.size(); ++i) {
    if (i % 4 == 3) continue;
    const double d = (a.bgra[i] - b.bgra[i]) / 255.0;
    sum += d * d;
  }
  return std::sqrt(sum / (a.bgra.size() / 4 * 3));
}

// A copy of a JPEG with an EXIF block whose orientation is 6 (turn clockwise to view).
void WithOrientation6(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::string jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(jpeg.size(), 2u);
  static const unsigned char kApp1[] = {0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0,
                                        1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
  jpeg.insert(2, reinterpret_cast<const char*>(kApp1), sizeof kApp1);
  std::ofstream(to, std::ios::binary).write(jpeg.data(), static_cast<std::streamsize>(jpeg.size()));
}

class CropWindow : public testwin::ViewerWindowTest {
 protected:
  void SetUp() override {
    testwin::ViewerWindowTest::SetUp();
    if (HasFatalFailure()) return;
    StartEngine();
    dir = testenv::MakeTempDir("crop");
    out = testenv::MakeTempDir("crop-out");
  }

  void Open(const std::string& name, int index = 0) {
    const std::wstring path = W(dir + "/" + name);
    window::OpenFile(*ctx, path, window::OpenIntent::User);
    ASSERT_TRUE(Shows(path, index)) << name << " shown " << plat::WideToUtf8(ctx->shownPath) << " at "
                                    << ctx->nav.currentIndex;
  }

  bool ToastIs(const std::wstring& text) {
    return Pump([&] { return ctx->notification.toastText == text; }, std::chrono::seconds(10));
  }

  // Ctrl+C as a person types it, handled once the window has read the key.
  void PressCtrlC() {
    const unsigned shown = ctx->notification.showCount;
    const std::uint32_t counter = region::search::Region().cropIdCounter;
    testenv::SendToolkitKey(hwnd, 'C', testenv::kControl);
    Pump([&] { return region::search::Region().cropIdCounter != counter || ctx->notification.showCount != shown; },
         std::chrono::seconds(5));
  }

  // Ctrl+C, and the clipboard's PNG once the copy is delivered.
  testenv::PngImage CopyAll() {
    ctx->notification.toastText.clear();
    PressCtrlC();
    EXPECT_TRUE(ToastIs(Lang("Cmd.ImageCopied"))) << plat::WideToUtf8(ctx->notification.toastText);
    return ClipPng(out);
  }

  testenv::PngImage Reference(const std::string& args) {
    Magick(args + " " + out + "/ref.png");
    return testenv::ReadPng(out + "/ref.png");
  }

  std::string dir;
  std::string out;  // the pictures read back, outside the listed folder
};

TEST_F(CropWindow, CtrlCCopiesTheWholePictureWithItsFile) {
  Magick("-size 600x300 gradient:red-blue -fill lime -draw \"rectangle 20,20 200,120\" " + dir + "/a.jpg");
  Open("a.jpg");
  LogCapture log;
  const testenv::PngImage png = CopyAll();
  EXPECT_EQ(png.width, 600);
  EXPECT_EQ(png.height, 300);
  EXPECT_LE(Rmse(png, Reference(dir + "/a.jpg")), 0.02);
  EXPECT_TRUE(log.Has("action=copyall src=display"));
  EXPECT_TRUE(log.Has("crop source=display"));
  EXPECT_TRUE(log.Has("copy-image 600x300 ok=1"));
  EXPECT_TRUE(log.Has("hdrop attach ok"));
  // The file list rides in the same offer as the image.
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE drop = GetClipboardData(CF_HDROP);
  ASSERT_NE(drop, nullptr);
  const std::vector<std::wstring> files = plat::DropListFiles(drop);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
  CloseClipboard();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0], W(dir + "/a.jpg"));
}

// The view's turn and the picture's EXIF orientation are baked into the copy.
TEST_F(CropWindow, TheCopyIsTurnedAsShown) {
  Magick("-size 600x300 gradient:red-blue -fill lime -draw \"rectangle 20,20 200,120\" " + dir + "/a.jpg");
  WithOrientation6(dir + "/a.jpg", dir + "/e.jpg");
  Open("a.jpg");
  commands::ExecuteCommand(*ctx, cmdid::kRotateCw90);
  testenv::PngImage png = CopyAll();
  EXPECT_EQ(png.width, 300);
  EXPECT_EQ(png.height, 600);
  EXPECT_LE(Rmse(png, Reference(dir + "/a.jpg -rotate 90")), 0.02);
  commands::ExecuteCommand(*ctx, cmdid::kRotateCw90);
  commands::ExecuteCommand(*ctx, cmdid::kRotateCw90);
  commands::ExecuteCommand(*ctx, cmdid::kRotateCw90);
  commands::ExecuteCommand(*ctx, cmdid::kFlipHorizontal);
  png = CopyAll();
  EXPECT_EQ(png.width, 600);
  EXPECT_LE(Rmse(png, Reference(dir + "/a.jpg -flop")), 0.02);
  ctx->notification.toastText.clear();
  Open("e.jpg", 1);
  png = CopyAll();
  EXPECT_EQ(png.width, 300);
  EXPECT_EQ(png.height, 600);
  EXPECT_LE(Rmse(png, Reference(dir + "/a.jpg -rotate 90")), 0.02);
}

TEST_F(CropWindow, TheClipboardPngHoldsStraightAlpha) {
  Magick("-size 40x20 xc:\"rgba(255,0,0,0.50196)\" " + dir + "/t.png");
  Open("t.png");
  const testenv::PngImage png = CopyAll();
  ASSERT_EQ(png.width, 40);
  const std::uint32_t p = png.Pixel(5, 5);
  EXPECT_EQ(testenv::Red(p), 255);
  EXPECT_EQ(testenv::Green(p), 0);
  EXPECT_EQ(testenv::Blue(p), 0);
  EXPECT_EQ(static_cast<int>(p >> 24), 128);
}

// A picture shown reduced (a half-size decode covers the window's bucket) is decoded again at
// full size on the worker.
TEST_F(CropWindow, AReducedDisplayIsCopiedFromAFullDecode) {
  Magick("-size 2400x2200 gradient:yellow-navy " + dir + "/big.jpg");
  Open("big.jpg");
  ASSERT_LT(ctx->shown.shownImage.width, 2400u) << "the window shows the picture reduced";
  LogCapture log;
  const testenv::PngImage png = CopyAll();
  EXPECT_EQ(png.width, 2400);
  EXPECT_EQ(png.height, 2200);
  EXPECT_TRUE(log.Has("src=decode"));
  EXPECT_TRUE(log.Has("crop source=full"));
}

// The file gone since it was shown: the shown pixels are copied and the reason says why.
TEST_F(CropWindow, AFileRemovedAfterItWasShownCopiesTheShownPixels) {
  Magick("-size 2400x2200 gradient:yellow-navy " + dir + "/big.jpg");
  Open("big.jpg");
  const std::uint32_t shownW = ctx->shown.shownImage.width;
  ASSERT_LT(shownW, 2400u);
  ASSERT_EQ(std::remove((dir + "/big.jpg").c_str()), 0);
  LogCapture log;
  const testenv::PngImage png = CopyAll();
  EXPECT_EQ(png.width, static_cast<int>(shownW));
  EXPECT_TRUE(log.Has("crop source=display why=decode-fail"));
}

class HeldCropWindow : public CropWindow {
 protected:
  Env hooks{"PELLAVO_TEST_HOOKS", "1"};
  Env delay{"PELLAVO_CROP_DELAY_MS", "1500"};
};

TEST_F(HeldCropWindow, ASecondPressWhileBusyStartsNothing) {
  Magick("-size 64x48 xc:teal " + dir + "/a.jpg");
  Open("a.jpg");
  LogCapture log;
  PressCtrlC();
  const std::uint32_t id = region::search::CropSlot().busyId.load();
  ASSERT_NE(id, 0u);
  PressCtrlC();
  EXPECT_TRUE(log.Has("crop busy action=copyall pending=" + std::to_string(id) + " toast=show"));
  EXPECT_EQ(ctx->notification.toastText, Lang("Common.Loading"));
  EXPECT_EQ(log.Count("crop begin"), 1u);
  EXPECT_TRUE(ToastIs(Lang("Cmd.ImageCopied")));
}

TEST_F(HeldCropWindow, ANewerClipboardWins) {
  Magick("-size 64x48 xc:teal " + dir + "/a.jpg");
  Open("a.jpg");
  LogCapture log;
  PressCtrlC();
  const std::uint32_t id = region::search::CropSlot().busyId.load();
  ASSERT_TRUE(commands::CopyTextToClipboard(hwnd, L"someone else's text"));
  EXPECT_TRUE(Pump([&] { return region::search::CropSlot().busyId.load() == 0; }));
  Pump([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_TRUE(log.Has("crop drop id=" + std::to_string(id) + " action=copyall why=clipboard-changed"));
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
  CloseClipboard();
}

TEST_F(HeldCropWindow, APressAfterNavigatingNamesTheEarlierImage) {
  Magick("-size 64x48 xc:teal " + dir + "/a.jpg");
  Magick("-size 64x48 xc:olive " + dir + "/b.jpg");
  Open("a.jpg");
  PressCtrlC();
  commands::NavigateBy(*ctx, 1);
  ASSERT_TRUE(Shows(W(dir + "/b.jpg"), 1));
  PressCtrlC();
  EXPECT_EQ(ctx->notification.toastText, std::wstring(Lang("Region.OutputPending")) + L"  a.jpg");
  EXPECT_EQ(ctx->notification.toastDuration, 3000u);
}

// Over 24,000,000 pixels shown reduced: "Common.Loading" shows while timer 163 watches, and the
// watch ends with the job.
TEST_F(HeldCropWindow, ASlowCopyShowsItsProgressWhileTheWatchRuns) {
  Magick("-size 6100x4000 gradient:yellow-navy -quality 70 " + dir + "/huge.jpg");
  Open("huge.jpg");
  LogCapture log;
  PressCtrlC();
  const std::uint32_t id = region::search::Region().cropIdCounter;
  EXPECT_EQ(ctx->notification.toastText, Lang("Common.Loading"));
  EXPECT_EQ(region::search::Region().watchId, id);
  EXPECT_TRUE(ToastIs(Lang("Cmd.ImageCopied")));
  EXPECT_EQ(region::search::Region().watchId, 0u);
  EXPECT_TRUE(log.Has("crop progress watch start id=" + std::to_string(id)));
  EXPECT_TRUE(log.Has("slow=1"));
  EXPECT_TRUE(log.Has("crop progress watch stop id=" + std::to_string(id) + " why=done"));
  EXPECT_TRUE(log.Has("copy-image 6100x4000 ok=1"));
}

TEST_F(HeldCropWindow, ClosingTheWindowMidJobEndsAtOnceAndPostsNothing) {
  Env longer{"PELLAVO_CROP_DELAY_MS", "20000"};
  Magick("-size 64x48 xc:teal " + dir + "/a.jpg");
  Open("a.jpg");
  LogCapture log;
  PressCtrlC();
  ASSERT_NE(region::search::CropSlot().busyId.load(), 0u);
  const auto t0 = std::chrono::steady_clock::now();
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  region::search::StopWorkersForShutdown();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LT(ms, 1000);
  EXPECT_EQ(region::search::CropSlot().busyId.load(), 0u);
  Pump([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_FALSE(log.Has("crop source="));
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(ctx.get()));
}

// The save asks for its path, writes the crop through the image writer and the safe
// replacement, and says it is done.
TEST_F(CropWindow, SaveAsksWithTheCropNameAndReportsTheWriter) {
  Env hooks{"PELLAVO_TEST_HOOKS", "1"};
  Env answer{"PELLAVO_TEST_SAVE_ANSWER", dir + "/x.png"};
  Magick("-size 200x100 xc:teal " + dir + "/holiday.photo.jpg");
  Open("holiday.photo.jpg");
  LogCapture log;
  RECT rc{};
  GetClientRect(hwnd, &rc);
  region::search::EnterAdjust(*ctx, rc.right / 2 - 40, rc.bottom / 2 - 30, rc.right / 2 + 40, rc.bottom / 2 + 30);
  ASSERT_EQ(region::search::State(*ctx), region::search::RegionMode::Adjust);
  region::search::StartCropAction(*ctx, region::search::CropAction::Save, false, {}, nullptr);
  EXPECT_EQ(plat::LastSaveDialog().initialName, L"holiday.photo_crop");
  EXPECT_EQ(region::search::State(*ctx), region::search::RegionMode::Idle);
  // The save's report (the tool's hint may still show until it comes).
  const std::wstring err = Lang("Region.ErrSave");
  ASSERT_TRUE(Pump([&] {
    const std::wstring& t = ctx->notification.toastText;
    return t == Lang("Region.SaveDone") || t.rfind(err, 0) == 0;
  }));
  EXPECT_EQ(ctx->notification.toastText, Lang("Region.SaveDone"));
  EXPECT_FALSE(log.Has("save FAIL"));
  const std::string png = testfiles::Read(dir + "/x.png");
  ASSERT_GE(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
}

TEST_F(CropWindow, TheRegionToolArmsCommitsAndCancels) {
  Magick("-size 400x300 xc:teal " + dir + "/a.jpg");
  Open("a.jpg");
  region::search::Enter(*ctx);
  EXPECT_EQ(region::search::State(*ctx), region::search::RegionMode::Armed);
  EXPECT_EQ(ctx->notification.toastText, Lang("Region.DragHint"));
  region::search::Enter(*ctx);  // only from Idle
  EXPECT_EQ(region::search::State(*ctx), region::search::RegionMode::Armed);
  region::search::CancelSelection(*ctx);
  EXPECT_EQ(region::search::State(*ctx), region::search::RegionMode::Idle);
  EXPECT_TRUE(ctx->notification.toastText.empty()) << "the drag hint goes with the tool";

  RECT rc{};
  GetClientRect(hwnd, &rc);
  const int cx = rc.right / 2, cy = rc.bottom / 2;
  // Refusals: a rectangle under 8 decoded pixels, and one entirely beside the picture.
  const struct {
    int l, t, r, b;
  } tooSmall[] = {{cx, cy, cx + 2, cy + 2}, {-400, cy, -300, cy + 50}};
  for (const auto& c : tooSmall) {
    ctx->notification.toastText.clear();
    region::search::EnterAdjust(*ctx, c.l, c.t, c.r, c.b);
    EXPECT_EQ(region::search::State(*ctx), region::search::RegionMode::Idle);
    EXPECT_EQ(ctx->notification.toastText, Lang("Region.ErrTooSmall"));
  }
  region::search::EnterAdjust(*ctx, cx + 60, cy + 40, cx - 60, cy - 40);  // corners in either order
  ASSERT_EQ(region::search::State(*ctx), region::search::RegionMode::Adjust);
  const region::search::SelRect sel = region::search::Region().sel;
  EXPECT_LT(sel.left, sel.right);
  EXPECT_EQ(sel.left, std::floor(sel.left));
  EXPECT_EQ(ctx->notification.toastText, Lang("Region.AdjustHint"));
  // An unrelated notice stays when the tool is left.
  Notification::Show(hwnd, L"unrelated", 5000, Notification::Ordinary);
  region::search::CancelSelection(*ctx);
  EXPECT_EQ(ctx->notification.toastText, L"unrelated");
  // Copy of a region goes through the worker too.
  region::search::EnterAdjust(*ctx, cx - 60, cy - 40, cx + 60, cy + 40);
  region::search::StartCropAction(*ctx, region::search::CropAction::Copy, false, {}, nullptr);
  EXPECT_TRUE(ToastIs(Lang("Region.CopyDone")));
  const testenv::PngImage png = ClipPng(out);
  EXPECT_EQ(png.width, static_cast<int>(sel.right - sel.left));
}

}  // namespace
