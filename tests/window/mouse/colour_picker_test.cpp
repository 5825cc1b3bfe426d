// The colour picker through the real main window: entering and its refusals, the point under
// the pointer or the picture's centre, the click's three text forms on the clipboard and the
// recent colours, a pinned point, the keys of the box and the point, Escape unpinning before it
// leaves, navigating leaving it, and the file's own value:
// none needed at full size without colour management, a reduced checkerboard's true pixels, a
// picture over the budget, a worker that cannot start, and a result for a picker that was left.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <turbojpeg.h>

#include <cerrno>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "platform/window/vkeys.h"
#include "core/base/hooks.h"
#include "core/decode/dispatch.h"
#include "tests/engine/engine_fixtures.h"
#include "tests/support/clipboard_probe.h"
#include "tests/support/key_events.h"
#include "tests/support/log_capture.h"
#include "tests/support/png_read.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/app/app_context.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/view_steps.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/region/picker_panel.h"
#include "viewer/region/picker_state.h"
#include "viewer/region/region_tools.h"
#include "viewer/window/app_window.h"
#include "viewer/window/frame_flow.h"
#include "platform/folders/folders.h"

using foundation::Lang;
using views::Notification;

namespace {
// Set on a thread, every thread it starts fails to start as where the system has no room left.
thread_local bool t_threadsFail = false;
}  // namespace

// Thread creation for this test program: the system's, unless the calling thread asked it to
// fail. It stands in front of the C library's for every thread the process starts.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const Create real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  if (t_threadsFail || !real) return EAGAIN;
  return real(thread, attr, start, arg);
}

namespace {

using enginetest::Wide;
using testwin::Pump;

std::string Text(const char* key) { return plat::WideToUtf8(Lang(key)); }

class ColourPicker : public testwin::ViewerWindowTest {
 protected:
  void SetUp() override {
    testwin::ViewerWindowTest::SetUp();
    // The recent colours live for the process: each test starts without them.
    region::colorpicker::State().recent.clear();
    ctx->notification.redirect = [this](const wchar_t* text, unsigned long, Notification::Category) {
      toasts.push_back(text ? text : L"");
      return true;
    };
  }
  void TearDown() override {
    region::colorpicker::Dismiss(*ctx);
    testenv::HoldToolkitModifier(hwnd, testenv::kShift, false);
    testenv::HoldToolkitModifier(hwnd, testenv::kControl, false);
    ctx->notification.redirect = nullptr;
    testwin::ViewerWindowTest::TearDown();
  }
  void Open(int n) {
    const std::string dir = testwin::MakeJpegFolder("picker", n);
    OpenIn(dir, testwin::JpegName(1), n);
  }
  void OpenIn(const std::string& folder, const std::string& name, int n) {
    StartEngine();
    const std::wstring path = Wide(folder + "/" + name);
    window::OpenFile(*ctx, path, window::OpenIntent::User);
    ASSERT_TRUE(Shows(path, 0));
    ASSERT_TRUE(Pump([&] { return ctx->fileList.Count() == static_cast<size_t>(n); }));
  }
  // The client point of a picture pixel's centre.
  POINT ClientOf(int ix, int iy) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    window::UpdateViewInsets(*ctx);
    const auto size = commands::VisibleSourceSize(*ctx);
    ctx->viewport.UpdateTransform(size.width, size.height, static_cast<float>(rc.right), static_cast<float>(rc.bottom));
    float cx = 0, cy = 0;
    EXPECT_TRUE(ctx->viewport.ImageToClient(ix + 0.5f, iy + 0.5f, cx, cy));
    return POINT{static_cast<int>(std::floor(cx)), static_cast<int>(std::floor(cy))};
  }
  // The shown pixels replaced by one opaque colour, but for pixel (10, 12) in `spot`.
  void Paint(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint32_t spot) {
    vrellcore::ImageData& img = ctx->shown.shownImage;
    ASSERT_TRUE(img.pixels);
    for (std::uint32_t y = 0; y < img.height; ++y)
      for (std::uint32_t x = 0; x < img.width; ++x) {
        std::uint8_t* p = img.pixels.get() + y * img.stride + x * 4;
        const bool at = x == 10 && y == 12;
        p[0] = at ? spot & 0xFF : b, p[1] = at ? (spot >> 8) & 0xFF : g, p[2] = at ? spot >> 16 : r, p[3] = 255;
      }
  }
  void Click(POINT at) {
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
  }
  bool Toasted(const char* key) const {
    for (const std::wstring& t : toasts)
      if (t == Lang(key)) return true;
    return false;
  }
  std::vector<std::wstring> toasts;
};

TEST_F(ColourPicker, EnterIsRefusedWhereThePickerCannotReadTheShownPicture) {
  Open(2);
  struct Case {
    const char* name;
    std::function<void(bool)> set;
    const char* toast;
  };
  const Case cases[] = {
      {"thumbnail grid", [&](bool on) { ctx->gridView.active = on; }, "Picker.ErrMode"},
      {"long strip", [&](bool on) { ctx->webtoonView.active = on; }, "Picker.ErrMode"},
      {"two pages", [&](bool on) { ctx->dualView.active = on; }, "Picker.ErrMode"},
      {"four pages", [&](bool on) { ctx->quadView.active = on; }, "Picker.ErrMode"},
      // A trimmed comic page: the canvas shows only the inside of its border.
      {"trimmed comic",
       [&](bool on) {
         ctx->settings.values.ComicTrim = on;
         ctx->comicLayout.trimValid = on;
         ctx->comicLayout.left = on ? 0.1f : 0, ctx->comicLayout.top = on ? 0.1f : 0;
         ctx->comicLayout.right = on ? 0.9f : 1, ctx->comicLayout.bottom = on ? 0.9f : 1;
       },
       "Picker.ErrComicCrop"},
      {"animation", [&](bool on) { ctx->shown.shownImage.animated = on; }, "Picker.ErrNoAnim"},
      {"slideshow", [&](bool on) { ctx->slideshow.running = on; }, "Picker.ErrSlideshow"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    toasts.clear();
    k.set(true);
    region::colorpicker::Enter(*ctx);
    k.set(false);
    EXPECT_FALSE(region::colorpicker::State().active);
    EXPECT_TRUE(Toasted(k.toast));
    EXPECT_EQ(region::colorpicker::State().imageIndex, -1);
  }
  // Entered, then entered again: the command toggles.
  toasts.clear();
  region::colorpicker::Enter(*ctx);
  EXPECT_TRUE(region::colorpicker::State().active);
  EXPECT_TRUE(Toasted("Picker.EnterHint"));
  EXPECT_EQ(region::colorpicker::State().imageIndex, 0);
  EXPECT_EQ(region::colorpicker::State().sampleSize, 1);
  region::colorpicker::Enter(*ctx);
  EXPECT_FALSE(region::colorpicker::State().active);
}

TEST_F(ColourPicker, EnteringPutsThePointUnderThePointerOrAtThePicturesCentre) {
  Open(1);
  const POINT at = ClientOf(10, 12);
  testenv::SetToolkitPointer(hwnd, at.x, at.y);
  {
    LogCapture log;
    region::colorpicker::Enter(*ctx);
    EXPECT_TRUE(log.Has("[picker] enter idx=0 xy=10,12 src=")) << log.Text();
  }
  EXPECT_EQ(region::colorpicker::State().lastCursorX, at.x);
  region::colorpicker::Dismiss(*ctx);
  // Off the picture: the centre of 41 x 30.
  RECT rc{};
  GetClientRect(hwnd, &rc);
  testenv::SetToolkitPointer(hwnd, 1, rc.bottom - 1);
  region::colorpicker::Enter(*ctx);
  EXPECT_EQ(region::colorpicker::State().x, 20);
  EXPECT_EQ(region::colorpicker::State().y, 15);
}

TEST_F(ColourPicker, AClickCopiesHexRgbOrTheFullTextAndRemembersTheColour) {
  Open(1);
  // Shown at full size without colour management: the shown pixels are the file's.
  ctx->settings.values.ColorManagement = 0;
  region::colorpicker::Enter(*ctx);
  EXPECT_EQ(region::colorpicker::State().sourceState, region::colorpicker::SourceState::DisplayIsSource);
  ASSERT_TRUE(region::colorpicker::State().active);
  Paint(10, 20, 30, 0xE00000);
  const POINT at = ClientOf(10, 12);
  struct Case {
    int modifiers;
    std::string text;
  };
  const Case cases[] = {
      {0, "#E00000"},
      {testenv::kControl, "rgb(224, 0, 0)"},
      {testenv::kShift,
       "#E00000\r\nRGB: 224, 0, 0\r\nHSL: 0\xC2\xB0, 100%, 44%\r\nHSV: 0\xC2\xB0, 100%, 88%\r\n"
       "CMYK: 0%, 100%, 100%, 12%\r\nx, y: 10, 12\r\n" + Text("Picker.DispLabel") + "  #E00000 \xC2\xB7 rgb(224, 0, 0)\r\n" +
           Text("Picker.SrcLabel") + " = " + Text("Picker.DispLabel")},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    // A release resets every modifier the window knows: releases first, then the press.
    testenv::HoldToolkitModifier(hwnd, testenv::kShift, false);
    testenv::HoldToolkitModifier(hwnd, testenv::kControl, false);
    if (k.modifiers) testenv::HoldToolkitModifier(hwnd, k.modifiers, true);
    toasts.clear();
    LogCapture log;
    Click(at);
    testenv::ProcessToolkitEvents();
    EXPECT_EQ(testenv::ClipboardBytes("text/plain"), k.text);
    EXPECT_TRUE(Toasted("Picker.Copied"));
    EXPECT_TRUE(log.Has("copy mode=" + std::to_string(k.modifiers & testenv::kShift ? 2 : k.modifiers ? 1 : 0) +
                        " hex=E00000 xy=10,12 avg=1 ok=1"))
        << log.Text();
  }
  testenv::HoldToolkitModifier(hwnd, testenv::kShift, false);
  testenv::HoldToolkitModifier(hwnd, testenv::kControl, false);
  // The same colour three times is remembered once.
  EXPECT_EQ(region::colorpicker::State().recent, (std::deque<std::uint32_t>{0xE00000}));
  // A pinned point is copied wherever the click is; the box of 3 averages the spot's 9 reads.
  region::colorpicker::State().pinned = true;
  region::colorpicker::State().sampleSize = 3;
  {
    LogCapture log;
    Click(ClientOf(30, 5));
    EXPECT_TRUE(log.Has("copy mode=0 hex=22121B xy=10,12 avg=3 ok=1")) << log.Text();
  }
  EXPECT_EQ(region::colorpicker::State().recent, (std::deque<std::uint32_t>{0x22121B, 0xE00000}));
  // Off the picture the press is not the picker's.
  region::colorpicker::State().pinned = false;
  RECT rc{};
  GetClientRect(hwnd, &rc);
  LogCapture log;
  Click(POINT{1, rc.bottom - 1});
  EXPECT_FALSE(log.Has("copy mode=")) << log.Text();
}

TEST_F(ColourPicker, EscapeUnpinsFirstThenLeaves) {
  Open(1);
  region::colorpicker::Enter(*ctx);
  region::colorpicker::State().pinned = true;
  {
    LogCapture log;
    EXPECT_TRUE(commands::HandleKeyDown(*ctx, VK_ESCAPE, 0));
    EXPECT_TRUE(log.Has("[picker] esc unpin"));
  }
  EXPECT_TRUE(region::colorpicker::State().active);
  EXPECT_FALSE(region::colorpicker::State().pinned);
  LogCapture log;
  EXPECT_TRUE(commands::HandleKeyDown(*ctx, VK_ESCAPE, 0));
  EXPECT_TRUE(log.Has("[picker] dismiss"));
  EXPECT_FALSE(region::colorpicker::State().active);
  EXPECT_EQ(region::colorpicker::State().imagePath, L"");
}

TEST_F(ColourPicker, KeysCycleTheBoxPinAndMoveThePoint) {
  constexpr unsigned kShift = 2;  // the key handler's Shift bit
  Open(2);
  region::colorpicker::Enter(*ctx);
  ASSERT_TRUE(region::colorpicker::State().active);
  region::colorpicker::State().x = 20, region::colorpicker::State().y = 15;
  const region::colorpicker::PickerState& s = region::colorpicker::State();
  struct Step {
    unsigned vk, mods;
    int size, x, y;
    bool pinned;
  };
  // The picture is 41 x 30: a move stops at its edges.
  const Step steps[] = {
      {VK_TAB, 0, 3, 20, 15, false},      {VK_TAB, 0, 5, 20, 15, false},      {VK_TAB, 0, 1, 20, 15, false},
      {VK_SPACE, 0, 1, 20, 15, true},     {VK_SPACE, 0, 1, 20, 15, false},    {VK_RIGHT, 0, 1, 21, 15, true},
      {VK_SPACE, 0, 1, 21, 15, false},    {VK_DOWN, kShift, 1, 21, 25, true}, {VK_LEFT, kShift, 1, 11, 25, true},
      {VK_UP, 0, 1, 11, 24, true},        {VK_DOWN, kShift, 1, 11, 29, true}, {VK_RIGHT, kShift, 1, 21, 29, true},
      {VK_RIGHT, kShift, 1, 31, 29, true}, {VK_RIGHT, kShift, 1, 40, 29, true},
  };
  for (const Step& k : steps) {
    SCOPED_TRACE(std::to_string(k.vk) + " " + std::to_string(k.mods));
    EXPECT_TRUE(commands::HandleKeyDown(*ctx, k.vk, k.mods));
    EXPECT_EQ(s.sampleSize, k.size);
    EXPECT_EQ(s.x, k.x);
    EXPECT_EQ(s.y, k.y);
    EXPECT_EQ(s.pinned, k.pinned);
  }
  // Navigating leaves the picker.
  LogCapture log;
  commands::NavigateTo(*ctx, 1);
  EXPECT_TRUE(log.Has("[picker] dismiss")) << log.Text();
  EXPECT_FALSE(s.active);
}

std::string FramePath() { return plat::WideToUtf8(plat::AppDataDir()) + "/frame.png"; }

TEST_F(ColourPicker, ThePanelIsDrawnLastBesideThePointerAndFlipsAtTheEdges) {
  Open(1);
  ctx->settings.values.ColorManagement = 0;
  region::colorpicker::Enter(*ctx);
  ASSERT_TRUE(region::colorpicker::State().active);
  Paint(224, 0, 0, 0xE00000);
  auto frame = [&] {
    std::remove(FramePath().c_str());
    SendMessageW(hwnd, window::kMsgCaptureFrame, 0, 0);
    Pump([&] { return !testenv::ReadPng(FramePath()).IsNull(); }, std::chrono::seconds(3));
    return testenv::ReadPng(FramePath());
  };
  auto red = [](std::uint32_t px) {
    const int r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
    return r > 200 && g < 30 && b < 30;
  };
  const float k = static_cast<float>(ctx->dpi > 0 ? ctx->dpi : 96) / 96.0f;
  // The swatch: 10 + 104 + 8 DIP right of the panel's left edge, 28 DIP right-below the pointer.
  const int ax = 40, ay = 40;
  region::colorpicker::SetLastCursor(*ctx, ax, ay);
  const testenv::PngImage with = frame();
  ASSERT_FALSE(with.IsNull());
  const int sx = static_cast<int>(ax + (28 + 122 + 20) * k), sy = static_cast<int>(ay + (28 + 10 + 20) * k);
  EXPECT_TRUE(red(with.Pixel(sx, sy))) << std::hex << with.Pixel(sx, sy);
  // Near the bottom-right corner it goes left of and above the pointer.
  const int bx = with.width - 20, by = with.height - 20;
  region::colorpicker::SetLastCursor(*ctx, bx, by);
  const testenv::PngImage flipped = frame();
  const int panelH = static_cast<int>(std::lround((10 + 104 + 8 + 6 * 17 + 15 + 10) * k));
  const int fx = static_cast<int>(bx - (28 + 248) * k + (122 + 20) * k);
  const int fy = static_cast<int>(by - 28 * k - panelH + (10 + 20) * k);
  EXPECT_TRUE(red(flipped.Pixel(fx, fy))) << std::hex << flipped.Pixel(fx, fy);
  // Left, the panel is gone.
  region::colorpicker::Dismiss(*ctx);
  const testenv::PngImage without = frame();
  EXPECT_FALSE(red(without.Pixel(fx, fy)));
}

// The largest difference of one colour channel between two frames of one size; 256 when their
// sizes differ.
int LargestDifference(const testenv::PngImage& a, const testenv::PngImage& b) {
  if (a.width != b.width || a.height != b.height || a.bgra.size() != b.bgra.size()) return 256;
  int most = 0;
  for (std::size_t i = 0; i < a.bgra.size(); ++i) most = std::max(most, std::abs(a.bgra[i] - b.bgra[i]));
  return most;
}

TEST_F(ColourPicker, AKeptPanelShowsThePixelsOfThePanelDrawnStraight) {
  Open(1);
  ctx->settings.values.ColorManagement = 0;
  region::colorpicker::Enter(*ctx);
  ASSERT_TRUE(region::colorpicker::State().active);
  Paint(224, 0, 0, 0x00E000);
  RECT rc{};
  GetClientRect(hwnd, &rc);
  struct Case {
    const char* name;
    int x, y;
    bool pinned;
    std::deque<std::uint32_t> recent;
  } cases[] = {
      {"beside the pointer", 40, 40, false, {}},
      {"with recent colours", 40, 40, false, {0x0000E0, 0xFFFFFF}},
      {"flipped at the corner", static_cast<int>(rc.right) - 20, static_cast<int>(rc.bottom) - 20, false, {0x808080}},
      {"pinned", 40, 40, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    region::colorpicker::PickerState& s = region::colorpicker::State();
    s.recent = c.recent;
    s.pinned = c.pinned;
    s.x = 10, s.y = 12;
    region::colorpicker::SetLastCursor(*ctx, c.x, c.y);
    region::colorpicker::KeepPanelPixels(false);
    const testenv::PngImage straight = CapturedFrame();
    region::colorpicker::KeepPanelPixels(true);
    const std::uint64_t before = region::colorpicker::PanelBakeCounts().panel;
    const testenv::PngImage kept = CapturedFrame();
    ASSERT_FALSE(straight.IsNull());
    EXPECT_EQ(region::colorpicker::PanelBakeCounts().panel, before + 1);
    // Source-over is associative: the panel's own pixels composited give the same colours, each
    // channel rounded once or twice more.
    EXPECT_LE(LargestDifference(straight, kept), 3);
  }
}

TEST_F(ColourPicker, TheKeptPanelIsDrawnAnewWhenWhatItShowsChanges) {
  Open(1);
  ctx->settings.values.ColorManagement = 0;
  region::colorpicker::Enter(*ctx);
  ASSERT_TRUE(region::colorpicker::State().active);
  Paint(224, 0, 0, 0xE00000);
  const float k = static_cast<float>(ctx->dpi > 0 ? ctx->dpi : 96) / 96.0f;
  const int ax = 40, ay = 40;
  const int sx = static_cast<int>(ax + (28 + 122 + 20) * k), sy = static_cast<int>(ay + (28 + 10 + 20) * k);
  region::colorpicker::SetLastCursor(*ctx, ax, ay);
  const testenv::PngImage first = CapturedFrame();
  ASSERT_FALSE(first.IsNull());
  EXPECT_EQ(testenv::Red(first.Pixel(sx, sy)), 224);
  const region::colorpicker::PanelBakes drawn = region::colorpicker::PanelBakeCounts();
  // The same values: the kept pixels, the same frame.
  const testenv::PngImage again = CapturedFrame();
  EXPECT_EQ(region::colorpicker::PanelBakeCounts().panel, drawn.panel);
  EXPECT_EQ(region::colorpicker::PanelBakeCounts().chrome, drawn.chrome);
  EXPECT_EQ(region::colorpicker::PanelBakeCounts().rings, drawn.rings);
  EXPECT_EQ(LargestDifference(first, again), 0);
  // Another colour under the pointer: the panel anew over the same body, the swatch blue.
  Paint(0, 0, 224, 0x0000E0);
  const testenv::PngImage blue = CapturedFrame();
  EXPECT_EQ(region::colorpicker::PanelBakeCounts().panel, drawn.panel + 1);
  EXPECT_EQ(region::colorpicker::PanelBakeCounts().chrome, drawn.chrome);
  EXPECT_EQ(testenv::Blue(blue.Pixel(sx, sy)), 224);
  EXPECT_EQ(testenv::Red(blue.Pixel(sx, sy)), 0);
  // A recent colour: the body anew, taller by the row of squares, the first square green.
  region::colorpicker::State().recent = {0x00E000};
  const testenv::PngImage recent = CapturedFrame();
  EXPECT_EQ(region::colorpicker::PanelBakeCounts().chrome, drawn.chrome + 1);
  EXPECT_EQ(region::colorpicker::PanelBakeCounts().panel, drawn.panel + 2);
  const int lines = 6;
  const int qx = static_cast<int>(ax + (28 + 10 + 7) * k);
  const int qy = static_cast<int>(ay + (28 + 10 + 104 + 8 + lines * 17 + 4 + 7) * k);
  EXPECT_EQ(testenv::Green(recent.Pixel(qx, qy)), 224) << std::hex << recent.Pixel(qx, qy);
  // The pointer moved by whole pixels beside the picture, where the sampled point stays: the
  // kept pixels, composited at the new place.
  int ix = 0, iy = 0;
  ASSERT_FALSE(region::colorpicker::MapClientPoint(*ctx, ax, ay, ix, iy));
  ASSERT_FALSE(region::colorpicker::MapClientPoint(*ctx, ax + 3, ay + 2, ix, iy));
  const region::colorpicker::PanelBakes moved = region::colorpicker::PanelBakeCounts();
  region::colorpicker::SetLastCursor(*ctx, ax + 3, ay + 2);
  const testenv::PngImage shifted = CapturedFrame();
  EXPECT_EQ(region::colorpicker::PanelBakeCounts().panel, moved.panel);
  EXPECT_EQ(region::colorpicker::PanelBakeCounts().chrome, moved.chrome);
  EXPECT_EQ(testenv::Green(shifted.Pixel(qx + 3, qy + 2)), 224) << std::hex << shifted.Pixel(qx + 3, qy + 2);
  EXPECT_EQ(testenv::Blue(shifted.Pixel(sx + 3, sy + 2)), 224) << std::hex << shifted.Pixel(sx + 3, sy + 2);
  // Left, the kept pixels are let go; entering again draws them anew.
  region::colorpicker::Dismiss(*ctx);
  region::colorpicker::Enter(*ctx);
  ASSERT_TRUE(region::colorpicker::State().active);
  region::colorpicker::SetLastCursor(*ctx, ax, ay);
  CapturedFrame();
  EXPECT_GT(region::colorpicker::PanelBakeCounts().panel, moved.panel);
}

// A grey JPEG of w x h whose pixels alternate black and white.
enginetest::Bytes Checkerboard(int w, int h) {
  std::vector<unsigned char> grey(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) grey[static_cast<std::size_t>(y) * w + x] = (x + y) % 2 ? 255 : 0;
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const int rc = tjCompress2(tj, grey.data(), w, w, h, TJPF_GRAY, &out, &size, TJSAMP_GRAY, 100, TJFLAG_ACCURATEDCT);
  enginetest::Bytes bytes;
  if (rc == 0) bytes.assign(out, out + size);
  tjFree(out);
  tjDestroy(tj);
  return bytes;
}

class ColourPickerSource : public ColourPicker {
 protected:
  void SetUp() override {
    ColourPicker::SetUp();
    folder = testenv::MakeTempDir("picker-source");
    const enginetest::Bytes jpeg = Checkerboard(6000, 4000);
    ASSERT_FALSE(jpeg.empty());
    enginetest::WriteFile(folder, "board.jpg", jpeg);
  }
  void TearDown() override {
    vrellcore::SetHookText(vrellcore::Hook::ImageBudgetMb, nullptr);
    ColourPicker::TearDown();
  }
  bool Settled() {
    return Pump([] { return region::colorpicker::State().sourceState != region::colorpicker::SourceState::Loading; });
  }
  std::string folder;
};

TEST_F(ColourPickerSource, AReducedPictureGetsTheFilesOwnPixels) {
  OpenIn(folder, "board.jpg", 1);
  const vrellcore::ImageData& shown = region::colorpicker::ShownRecord(*ctx);
  ASSERT_EQ(shown.srcWidth, 6000u);
  ASSERT_LT(shown.width, 6000u) << "the board is shown reduced";
  LogCapture log;
  region::colorpicker::Enter(*ctx);
  ASSERT_TRUE(Settled());
  EXPECT_TRUE(log.Has("[picker] src ready 6000x4000")) << log.Text();
  const region::colorpicker::PickerState& s = region::colorpicker::State();
  ASSERT_EQ(s.sourceState, region::colorpicker::SourceState::Ready);
  EXPECT_TRUE(s.sourceIcc.empty());
  const std::wstring label = region::colorpicker::SourceLabel(s.sourceState, !s.sourceIcc.empty());
  EXPECT_EQ(label, std::wstring(Lang("Picker.SrcLabel")) + L" (sRGB)");
  // The source holds the file's pixels at full size, as a full decode of the file gives them
  // (black and white within the decoder's fast transform); the reduced display averages them
  // to grey.
  const enginetest::Bytes file = Checkerboard(6000, 4000);
  vrellcore::ImageData full;
  ASSERT_TRUE(vrellcore::LoadImageFromMemory(file.data(), file.size(), 0, 0, vrellcore::ScaleMode::Cover, full,
                                             nullptr, nullptr, L"jpg"));
  ASSERT_EQ(full.width, 6000u);
  for (const auto& [x0, y] : {std::pair{100, 100}, std::pair{3000, 2001}}) {
    int low = 255, high = 0;
    for (int x = x0; x < x0 + 8; ++x) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      region::colorpicker::PickedColor src, ref, disp;
      ASSERT_TRUE(region::colorpicker::SampleBox(s.sourceImage, 6000, 4000, x, y, 1, src));
      ASSERT_TRUE(region::colorpicker::SampleBox(full, 6000, 4000, x, y, 1, ref));
      ASSERT_TRUE(region::colorpicker::SampleBox(shown, 6000, 4000, x, y, 1, disp));
      EXPECT_EQ(src.r, ref.r);
      EXPECT_NEAR(disp.r, 128, 40);
      low = std::min(low, src.r), high = std::max(high, src.r);
    }
    EXPECT_GT(high - low, 150);
  }
  region::colorpicker::Dismiss(*ctx);
  EXPECT_EQ(s.sourceState, region::colorpicker::SourceState::None);
  EXPECT_FALSE(s.sourceImage.pixels);
}

TEST_F(ColourPickerSource, APictureOverTheBudgetIsOversizeAtOnce) {
  vrellcore::SetHookText(vrellcore::Hook::ImageBudgetMb, "256");
  OpenIn(folder, "board.jpg", 1);
  LogCapture log;
  region::colorpicker::Enter(*ctx);
  EXPECT_EQ(region::colorpicker::State().sourceState, region::colorpicker::SourceState::Oversize);
  EXPECT_EQ(region::colorpicker::State().pendingId, 0);
  EXPECT_TRUE(log.Has("[picker] src oversize 6000x4000 bytes=96000000 budget=67108864")) << log.Text();
  region::colorpicker::PickedColor c;
  EXPECT_NE(region::colorpicker::SourceLine(region::colorpicker::State().sourceState, false, c, c, false, true)
                .find(Lang("Picker.SrcOversize")),
            std::wstring::npos);
}

TEST_F(ColourPickerSource, AWorkerThatCannotStartLeavesTheSourceFailedAndThePickerOn) {
  OpenIn(folder, "board.jpg", 1);
  {
    LogCapture log;
    t_threadsFail = true;
    region::colorpicker::Enter(*ctx);
    t_threadsFail = false;
    EXPECT_TRUE(log.Has("[picker] src thread failed (")) << log.Text();
  }
  EXPECT_TRUE(region::colorpicker::State().active);
  EXPECT_EQ(region::colorpicker::State().sourceState, region::colorpicker::SourceState::Failed);
  EXPECT_EQ(region::colorpicker::State().pendingId, 0);
  // The worker's slot is free again: the next entry decodes.
  region::colorpicker::Dismiss(*ctx);
  region::colorpicker::Enter(*ctx);
  ASSERT_TRUE(Settled());
  EXPECT_EQ(region::colorpicker::State().sourceState, region::colorpicker::SourceState::Ready);
}

TEST_F(ColourPickerSource, AResultForAPickerThatWasLeftIsDroppedByItsId) {
  OpenIn(folder, "board.jpg", 1);
  LogCapture log;
  region::colorpicker::Enter(*ctx);
  ASSERT_EQ(region::colorpicker::State().sourceState, region::colorpicker::SourceState::Loading);
  const int first = region::colorpicker::State().pendingId;
  // Left and entered again at once: the new request waits for the old worker or follows it.
  region::colorpicker::Enter(*ctx);
  EXPECT_FALSE(region::colorpicker::State().active);
  region::colorpicker::Enter(*ctx);
  ASSERT_TRUE(region::colorpicker::State().active);
  EXPECT_GT(region::colorpicker::State().pendingId, first);
  ASSERT_TRUE(Settled());
  EXPECT_EQ(region::colorpicker::State().sourceState, region::colorpicker::SourceState::Ready);
  const std::string text = log.Text();
  std::size_t ready = 0;
  for (std::size_t at = text.find("src ready"); at != std::string::npos; at = text.find("src ready", at + 1)) ++ready;
  EXPECT_EQ(ready, 1u) << text;
  EXPECT_EQ(text.find("src ui-drop"), std::string::npos) << text;
  // Leaving while it decodes: nothing arrives, and closing joins the worker.
  region::colorpicker::Dismiss(*ctx);
  region::colorpicker::Enter(*ctx);
  region::colorpicker::Dismiss(*ctx);
  region::colorpicker::Shutdown();
  Pump([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(region::colorpicker::State().sourceState, region::colorpicker::SourceState::None);
  EXPECT_FALSE(region::colorpicker::State().sourceImage.pixels);
}

}  // namespace
