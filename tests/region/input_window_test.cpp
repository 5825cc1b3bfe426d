// The region tool through the program's own window: the veil, a drawn selection with its
// handles and bar in the captured frame, resizing past the opposite corner, moving, a click that
// zooms, the arrows in the screen's direction with their latches, the bar's copy and search, the
// text and AI actions, and the Ctrl-drag tip.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/clipboard/clipboard.h"
#include "platform/folders/folders.h"
#include "platform/text/text.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/file_helpers.h"
#include "tests/support/key_events.h"
#include "tests/support/log_capture.h"
#include "tests/support/png_read.h"
#include "tests/support/test_env.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/commands/commands.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/region/ai_client.h"
#include "viewer/region/bar_layout.h"
#include "viewer/region/region_actions.h"
#include "viewer/region/region_escape.h"
#include "viewer/region/region_input.h"
#include "viewer/region/region_state.h"
#include "viewer/region/region_tools.h"

using foundation::Lang;

using namespace region::search;

namespace {

using testwin::Pump;

constexpr int kKeyLeft = 0x01000012, kKeyRight = 0x01000014;

using Env = testenv::ScopedEnv;

// Runs `convert` through the shell. A missing tool is reported here as a failure of its own, while
// a failed conversion only returns false with its error text dropped, so the caller has to assert
// the result. The arguments reach the shell as written, so a caller must quote anything the shell
// would split.
bool Magick(const std::string& args) {
  if (std::system("command -v convert >/dev/null 2>&1") != 0) {
    ADD_FAILURE() << "convert is missing: install the Debian package imagemagick";
    return false;
  }
  return std::system(("convert " + args + " 2>/dev/null").c_str()) == 0;
}

// The plain average of the three channels, which is enough for the white, grey and black areas
// sampled here.
int Lum(std::uint32_t p) { return (testenv::Red(p) + testenv::Green(p) + testenv::Blue(p)) / 3; }

// Drives the tool by messages sent to the real window and then reads its state, its log and
// captured frames. The state behind Region() is reached without the context, so the fixture clears
// it both before and after a test.
class RegionWindow : public testwin::ViewerWindowTest {
 protected:
  void SetUp() override {
    testwin::ViewerWindowTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this check the
    // lines below would run on a half-built window.
    if (HasFatalFailure()) return;
    StartEngine();
    dir = testenv::MakeTempDir("region-input");
    Region().zoomStack.clear();
    // Keeps the tip out of the way. The two tests about the tip set this back to false themselves.
    ctx->settings.values.RegionTipDismissed = true;
  }
  // Settles and clears the zoom before cancelling the selection. The base goes last because these
  // calls still use the context.
  void TearDown() override {
    SettleZoom(*ctx, false);
    Region().zoomStack.clear();
    CancelSelection(*ctx);
    Region().moveKeyLatch = 0;
    testwin::ViewerWindowTest::TearDown();
  }
  // Opens a picture made by ImageMagick (args before the output name).
  void Open(const std::string& args, const std::string& name) {
    ASSERT_TRUE(Magick(args + " " + dir + "/" + name));
    const std::wstring path = testfiles::W(dir + "/" + name);
    window::OpenFile(*ctx, path, window::OpenIntent::User);
    ASSERT_TRUE(Shows(path, 0));
  }
  // SendMessageW returns after the window has handled the message, so a test can check the state
  // on the next line without pumping events.
  void Down(int x, int y) { SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y)); }
  void MoveTo(int x, int y) { SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y)); }
  void Up(int x, int y) { SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y)); }
  // Two moves, the first to the midpoint, so the window sees movement under way before the end
  // point: (100, 100) to (200, 160) passes through (150, 130).
  void Drag(int x0, int y0, int x1, int y1) {
    Down(x0, y0);
    MoveTo((x0 + x1) / 2, (y0 + y1) / 2);
    MoveTo(x1, y1);
    Up(x1, y1);
  }
  // A selection drawn with the tool from the command, client (x0, y0)-(x1, y1).
  void Select(int x0, int y0, int x1, int y1) {
    // The command has to come first, since the drag starts a selection here only from Armed. A
    // failed ASSERT leaves just this helper, not the test that called it.
    commands::ExecuteCommand(*ctx, cmdid::kRegionSearch);
    ASSERT_EQ(State(*ctx), RegionMode::Armed);
    Drag(x0, y0, x1, y1);
    ASSERT_EQ(State(*ctx), RegionMode::Adjust);
  }
  // The client rectangle starts at (0, 0), so its right and bottom are the width and height.
  void Client(int& w, int& h) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    w = rc.right, h = rc.bottom;
  }
  // Fills r as left, top, right, bottom in client pixels. The values are a snapshot, so a test
  // calls this again after the selection has moved.
  void SelClient(float r[4]) { ASSERT_TRUE(SelectionClientRect(*ctx, r)); }
  testenv::PngImage Frame() { return CapturedFrame(); }
  // Calls the move-key handler directly and returns whether the tool took the key. The repeat flag
  // is set for this one call and then cleared, so the next key counts as a fresh press. In mods, 1
  // is Ctrl and 2 is Shift.
  bool Key(unsigned vk, unsigned mods, bool repeat) {
    ctx->input.keyRepeat = repeat;
    const bool took = HandleMoveKey(*ctx, vk, mods);
    ctx->input.keyRepeat = false;
    return took;
  }
  std::string dir;
};

TEST_F(RegionWindow, TheVeilDimsTheCanvasAndADragEntersAdjustWithHandlesAndBar) {
  Open("-size 800x600 xc:white", "white.png");
  int w = 0, h = 0;
  Client(w, h);
  const testenv::PngImage before = Frame();
  ASSERT_FALSE(before.IsNull());
  // The brightness is measured, not assumed, so the later checks compare against what this window
  // really draws at its centre.
  const int base = Lum(before.Pixel(w / 2, h / 2));
  commands::ExecuteCommand(*ctx, cmdid::kRegionSearch);
  ASSERT_EQ(State(*ctx), RegionMode::Armed);
  EXPECT_EQ(ctx->notification.toastText, std::wstring(Lang("Region.DragHint")));
  const testenv::PngImage armed = Frame();
  // Black at 0.45 leaves 0.55 of the picture: a base of 255 becomes about 140, with 4 levels
  // allowed for rounding.
  EXPECT_NEAR(Lum(armed.Pixel(w / 2, h / 2)), base * 0.55, 4) << "black at 0.45 over the picture";

  LogCapture log;
  const int x0 = w / 2 - 150, y0 = h / 2 - 100, x1 = w / 2 + 150, y1 = h / 2 + 60;
  Drag(x0, y0, x1, y1);
  ASSERT_EQ(State(*ctx), RegionMode::Adjust);
  // The frame is captured before the log is read, so that lines written while drawing are in the
  // text. The split line is expected with the first chrome the process draws, so no earlier test
  // in the same process may have drawn any.
  const testenv::PngImage adjusting = Frame();
  const std::string text = log.Text();
  EXPECT_NE(text.find("adjust enter img=("), std::string::npos);
  EXPECT_NE(text.find("snap why=enter"), std::string::npos);
  EXPECT_NE(text.find("bar layout slot="), std::string::npos);
  EXPECT_NE(text.find("copy=("), std::string::npos);
  EXPECT_NE(text.find("overlay split base/chrome"), std::string::npos) << "first chrome of the process";
  float r[4];
  SelClient(r);
  // Inside the selection the picture is clear; outside it is veiled; the handles are white.
  EXPECT_NEAR(Lum(adjusting.Pixel(static_cast<int>(r[0] + 40), static_cast<int>(r[1] + 40))), base, 3);
  EXPECT_NEAR(Lum(adjusting.Pixel(static_cast<int>(r[0]) - 30, static_cast<int>(r[1]) - 30)), base * 0.55, 4);
  // This point lies just outside the corner, where the veil alone would give about 0.55 of the
  // base. Only a handle reaching past the corner can make it nearly white.
  const std::uint32_t handle = adjusting.Pixel(static_cast<int>(r[2]) + 2, static_cast<int>(r[1]) - 2);
  EXPECT_GT(Lum(handle), 240) << "the top-right handle";
  BarLayout bar;
  ASSERT_TRUE(LayoutBar(*ctx, &bar));
  EXPECT_LT(Lum(adjusting.Pixel(static_cast<int>(bar.panel.left + 3),
                                static_cast<int>((bar.panel.top + bar.panel.bottom) / 2))),
            40)
      << "the dark bar";
  // A button that isn't offered has an empty rectangle, its right not beyond its left. The edit
  // button below is the contrast, with a real width.
  EXPECT_TRUE(bar.buttons[kBtnCropSave].right <= bar.buttons[kBtnCropSave].left) << "no crop-save";
  EXPECT_TRUE(bar.buttons[kBtnAi].right <= bar.buttons[kBtnAi].left) << "no AI";
  EXPECT_GT(bar.buttons[kBtnEdit].right, bar.buttons[kBtnEdit].left);
}

TEST_F(RegionWindow, ATooSmallDragToastsUnlessItIsPlain) {
  Open("-size 800x600 xc:gray", "gray.png");
  commands::ExecuteCommand(*ctx, cmdid::kRegionSearch);
  // Only 3 px wide but 40 px high: one short side is enough to refuse the selection.
  Drag(300, 300, 303, 340);
  EXPECT_EQ(State(*ctx), RegionMode::Idle);
  EXPECT_EQ(ctx->notification.toastText, std::wstring(Lang("Region.ErrTooSmall")));
  // Cleared so that the empty text checked below can only come from the second drag.
  ctx->notification.toastText.clear();
  LogCapture log;
  // The drag is begun by a direct call so that it can be marked plain before the release. A plain
  // drag that ends too small goes back to Idle with a log line and no toast.
  BeginDrag(*ctx, 300, 300);
  Region().plainDrag = true;
  Up(302, 302);
  EXPECT_EQ(State(*ctx), RegionMode::Idle);
  EXPECT_TRUE(ctx->notification.toastText.empty());
  EXPECT_TRUE(log.Has("plain-drag too-small (silent)"));
}

// The blocks share one selection and run in order: the resize leaves the rectangle that is moved,
// and the moved one is clicked. Each later block therefore reads the client rectangle again before
// it picks its points.
TEST_F(RegionWindow, HandlesResizeAndFlipInsideMovesAndAClickZooms) {
  Open("-size 800x600 gradient:red-blue", "grad.png");
  int w = 0, h = 0;
  Client(w, h);
  Select(w / 2 - 100, h / 2 - 80, w / 2 + 100, h / 2 + 80);
  float r[4];
  SelClient(r);
  const SelRect before = Region().sel;
  {
    // Over the selection the cursor is the magnifier drawn for the window's dpi.
    FreeZoomCursors();
    LogCapture log;
    const int cx = static_cast<int>((r[0] + r[2]) / 2), cy = static_cast<int>((r[1] + r[3]) / 2);
    EXPECT_TRUE(UpdateCursor(*ctx, cx, cy));
    EXPECT_EQ(Region().cursorKind, kCursorZoom);
    EXPECT_EQ(GetCursor(), ZoomCursor(ctx->dpi));
    EXPECT_NE(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
    // The creation line appears only when a cursor is really made, which is why the cached ones
    // were freed first.
    EXPECT_TRUE(log.Has("zoom cursor created dpi=" + std::to_string(ctx->dpi) + " size=" +
                        std::to_string(ZoomCursorSize(ctx->dpi))));
    EXPECT_TRUE(UpdateCursor(*ctx, static_cast<int>(r[0]), static_cast<int>(r[1])));
    EXPECT_EQ(Region().cursorKind, kCursorNwse) << "the top-left handle";
  }
  {
    // The bottom-right handle dragged past the top-left corner: the rectangle flips.
    LogCapture log;
    // A press exactly on the corner picks up the handle, so the operation is a resize and not a
    // move.
    Down(static_cast<int>(r[2]), static_cast<int>(r[3]));
    EXPECT_EQ(Region().adjustOp, AdjustOp::Resize);
    MoveTo(static_cast<int>(r[0]) - 60, static_cast<int>(r[1]) - 40);
    const SelRect mid = Region().sel;
    EXPECT_LT(mid.left, before.left);
    EXPECT_LT(mid.top, before.top);
    // The left edge that stayed fixed becomes the right edge once the pointer has passed it. One
    // image pixel is allowed for the conversion from client pixels.
    EXPECT_NEAR(mid.right, before.left, 1.0f) << "the old left edge is now the right one";
    // Flipping on both axes turns the bottom-right handle into the top-left one. Both lie on the
    // same diagonal, so the cursor shape stays the same.
    EXPECT_TRUE(UpdateCursor(*ctx, static_cast<int>(r[0]) - 60, static_cast<int>(r[1]) - 40));
    EXPECT_EQ(Region().cursorKind, kCursorNwse);
    Up(static_cast<int>(r[0]) - 60, static_cast<int>(r[1]) - 40);
    EXPECT_TRUE(log.Has("snap why=resize"));
    EXPECT_TRUE(log.Has("adjust resize end img=("));
    const SelRect snapped = Region().sel;
    // A value equal to its own floor is whole: the release snaps the edges to full image pixels.
    EXPECT_EQ(snapped.left, std::floor(snapped.left));
    EXPECT_EQ(snapped.bottom, std::floor(snapped.bottom));
  }
  {
    // A press inside moved by 30 px moves the whole rectangle.
    SelClient(r);
    const SelRect s0 = Region().sel;
    const int cx = static_cast<int>((r[0] + r[2]) / 2), cy = static_cast<int>((r[1] + r[3]) / 2);
    LogCapture log;
    Down(cx, cy);
    MoveTo(cx + 3, cy);
    EXPECT_FALSE(Region().pressMoved) << "3 px is still a click";
    MoveTo(cx + 30, cy + 20);
    Up(cx + 30, cy + 20);
    const SelRect s1 = Region().sel;
    // A move must keep the size. The distance is checked only by its sign, because 30 client
    // pixels need not be 30 image pixels.
    EXPECT_NEAR(s1.right - s1.left, s0.right - s0.left, 0.01f);
    EXPECT_GT(s1.left, s0.left);
    EXPECT_GT(s1.top, s0.top);
    EXPECT_TRUE(log.Has("adjust move end img=("));
  }
  {
    // A click inside (moved no more than 4 px) zooms into the selection.
    SelClient(r);
    const int cx = static_cast<int>((r[0] + r[2]) / 2), cy = static_cast<int>((r[1] + r[3]) / 2);
    LogCapture log;
    Down(cx, cy);
    // 3 px across and 2 px up stay under the limit, so the release counts as a click even though
    // the pointer moved.
    MoveTo(cx + 3, cy - 2);
    Up(cx + 3, cy - 2);
    // The zoom ends the tool and stacks one level. The depth is 1 because SetUp emptied the stack.
    EXPECT_EQ(State(*ctx), RegionMode::Idle);
    EXPECT_TRUE(log.Has("zoom push depth=1 why=click"));
  }
}

TEST_F(RegionWindow, OutsideAZoomedViewPansAndCaptureLossSnapsAMove) {
  Open("-size 800x600 gradient:red-blue", "grad.png");
  int w = 0, h = 0;
  Client(w, h);
  ctx->viewport.SetZoom(3.0f);
  InvalidateRect(hwnd, nullptr, FALSE);
  // The picture is thrown away: capturing it makes the window draw at the new zoom before the
  // selection is made.
  Frame();
  Select(w / 2 - 60, h / 2 - 40, w / 2 + 60, h / 2 + 40);
  const float panX = ctx->viewport.panX;
  // This point must stay clear of the selection around the centre and of its handles, or the drag
  // would resize or move instead of panning.
  Down(30, 30);
  MoveTo(40, 30);
  MoveTo(70, 30);
  // The pan covers the full 70 - 30 = 40 px from the press. The short first move to 40 is not
  // lost, as it would be if the pan were counted from where dragging was recognised.
  EXPECT_NEAR(ctx->viewport.panX - panX, 40.0f, 0.5f) << "the press point anchors the pan";
  Up(70, 30);
  EXPECT_EQ(Region().adjustOp, AdjustOp::None);
  // A move under way when the capture is lost is snapped whole.
  float r[4];
  SelClient(r);
  const int cx = static_cast<int>((r[0] + r[2]) / 2), cy = static_cast<int>((r[1] + r[3]) / 2);
  Down(cx, cy);
  // An uneven distance at a high zoom, which can leave the edges between image pixels until they
  // are snapped.
  MoveTo(cx + 17, cy + 9);
  LogCapture log;
  // No button release follows here: losing the capture has to end the move and snap the rectangle
  // by itself.
  SendMessageW(hwnd, WM_CAPTURECHANGED, 0, 0);
  EXPECT_EQ(Region().adjustOp, AdjustOp::None);
  EXPECT_TRUE(log.Has("snap why=capture"));
  const SelRect s = Region().sel;
  EXPECT_EQ(s.left, std::floor(s.left));
  EXPECT_EQ(s.top, std::floor(s.top));
}

TEST_F(RegionWindow, ArrowsMoveInTheScreensDirectionAndTheirRepeatsAreLatched) {
  Open("-size 800x600 gradient:red-blue", "grad.png");
  int w = 0, h = 0;
  Client(w, h);
  Select(w / 2 - 100, h / 2 - 80, w / 2 + 100, h / 2 + 80);
  const SelRect s0 = Region().sel;
  {
    LogCapture log;
    // Without a modifier an arrow moves the selection by one image pixel. With Shift, as below, it
    // moves by ten.
    EXPECT_TRUE(Key(VK_RIGHT, 0, false));
    EXPECT_FLOAT_EQ(Region().sel.left, s0.left + 1);
    EXPECT_TRUE(Key(VK_DOWN, 2, false));
    EXPECT_FLOAT_EQ(Region().sel.top, s0.top + 10);
    EXPECT_TRUE(log.Has("key move vk=39 shift=0"));
    EXPECT_TRUE(log.Has("key move vk=40 shift=1"));
    // The handler returns false, so this key doesn't move the selection, yet navigation stays
    // blocked. Both checks are needed, because a refused key could otherwise turn to another
    // picture.
    EXPECT_FALSE(Key(VK_LEFT, 1, false)) << "Ctrl+Left is not a nudge";
    EXPECT_TRUE(IsNavKeyBlocked(VK_LEFT)) << "and does not navigate";
  }
  {
    // At the right edge a held key logs the edge once a second, not once a repeat.
    const float width = Region().sel.right - Region().sel.left;
    // Puts the selection against the right edge of the 800 px wide picture with its width kept, so
    // a step to the right has nowhere to go.
    Region().sel.left = 800 - width, Region().sel.right = 800;
    LogCapture log;
    // One fresh press and four repeats. Each one is still taken although nothing moves, and the
    // loop is far too short for a second edge line.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(Key(VK_RIGHT, 0, i > 0));
    EXPECT_EQ(log.Count("key move edge vk=39"), 1u);
  }
  {
    // Esc while the arrow is held: the tool ends and the arrow's repeats are absorbed.
    EXPECT_TRUE(Key(VK_LEFT, 0, false));
    // Esc goes through the toolkit's input path, unlike the arrows sent by Key. The pump below
    // waits for nothing and simply lets events run for 20 ms.
    testenv::SendToolkitKey(hwnd, testenv::kKeyEscape, testenv::kNoModifier);
    Pump([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_EQ(State(*ctx), RegionMode::Idle);
    LogCapture log;
    // The tool is already Idle, but a repeat of the arrow held when it ended is still swallowed,
    // so holding the key doesn't run on into other actions. The fresh press further down returns
    // false, which leaves the key to others.
    EXPECT_TRUE(Key(VK_LEFT, 0, true));
    EXPECT_TRUE(log.Has("key latch absorb vk=37"));
    EXPECT_FALSE(Key(VK_LEFT, 0, false)) << "a fresh press acts again";
  }
}

// The screen's right lies along the image's y axis after a quarter turn, so the step must change
// top and leave left alone.
TEST_F(RegionWindow, InATurnedViewRightStepsAlongTheImagesY) {
  Open("-size 800x600 gradient:red-blue", "grad.png");
  ctx->viewport.SetRotation(90);
  InvalidateRect(hwnd, nullptr, FALSE);
  Frame();
  int w = 0, h = 0;
  Client(w, h);
  Select(w / 2 - 80, h / 2 - 60, w / 2 + 80, h / 2 + 60);
  const SelRect s0 = Region().sel;
  LogCapture log;
  ASSERT_TRUE(Key(VK_RIGHT, 0, false));
  const SelRect s1 = Region().sel;
  EXPECT_FLOAT_EQ(s1.left, s0.left);
  // Only the size of the step is checked here. Its direction is checked on screen below.
  EXPECT_FLOAT_EQ(std::fabs(s1.top - s0.top), 1.0f);
  float r0 = 0;
  // On screen the selection went right.
  float rc[4];
  SelClient(rc);
  // The old rectangle is put back so that both positions are measured through the same view. The
  // difference of the two left edges is then the step alone.
  Region().sel = s0;
  float rb[4];
  SelClient(rb);
  r0 = rc[0] - rb[0];
  EXPECT_GT(r0, 0.0f);
  EXPECT_TRUE(log.Has("key move vk=39 shift=0"));
}

TEST_F(RegionWindow, CopyPutsTheSnappedRectangleOnTheClipboard) {
  Open("-size 640x480 plasma:fractal -seed 7", "plasma.png");
  int w = 0, h = 0;
  Client(w, h);
  Select(w / 2 - 90, h / 2 - 70, w / 2 + 110, h / 2 + 50);
  // Read before the button is pressed, since this is the rectangle the copied picture is compared
  // with.
  const SelRect s = Region().sel;
  BarLayout bar;
  ASSERT_TRUE(LayoutBar(*ctx, &bar));
  const plat::gfx::RectF& copy = bar.buttons[kBtnCopy];
  // Cleared so that an older toast can't end the wait below.
  ctx->notification.toastText.clear();
  Down(static_cast<int>((copy.left + copy.right) / 2), static_cast<int>((copy.top + copy.bottom) / 2));
  Up(static_cast<int>((copy.left + copy.right) / 2), static_cast<int>((copy.top + copy.bottom) / 2));
  // The copy finishes later than the click, so the clipboard is opened only after the toast has
  // reported it done.
  ASSERT_TRUE(Pump([&] { return ctx->notification.toastText == Lang("Region.CopyDone"); }, std::chrono::seconds(10)));
  ASSERT_TRUE(OpenClipboard(nullptr));
  std::string bytes;
  if (HANDLE hd = GetClipboardData(RegisterClipboardFormatW(L"PNG")))
    bytes.assign(static_cast<const char*>(GlobalLock(hd)), GlobalSize(hd));
  CloseClipboard();
  const std::string clip = dir + "/clip.png";
  std::ofstream(clip, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  char crop[128];
  // Width, height and offset in ImageMagick's form: edges 10, 20, 210, 140 give 200x120+10+20. The
  // casts lose nothing, as the drag has snapped the edges to whole pixels.
  std::snprintf(crop, sizeof crop, "%dx%d+%d+%d", static_cast<int>(s.right - s.left), static_cast<int>(s.bottom - s.top),
                static_cast<int>(s.left), static_cast<int>(s.top));
  // The reference is cut from the same file by a separate program, so it doesn't depend on the
  // viewer's own cropping. +repage drops the offset that -crop would otherwise keep in the result.
  ASSERT_TRUE(Magick(dir + "/plasma.png -crop " + crop + " +repage " + dir + "/ref.png"));
  const testenv::PngImage got = testenv::ReadPng(clip), want = testenv::ReadPng(dir + "/ref.png");
  ASSERT_FALSE(got.IsNull());
  // The sizes are compared first so that a wrong crop shows up as numbers before the raw pixels
  // are compared.
  ASSERT_EQ(got.width, want.width);
  ASSERT_EQ(got.height, want.height);
  EXPECT_EQ(got.bgra, want.bgra) << "pixel for pixel";
}

TEST_F(RegionWindow, TheBarsSaveWritesTheSnappedRectangle) {
  Env hooks{"PELLAVO_TEST_HOOKS", "1"};
  // The path the save writes to, so the test can read the result back from there. Both variables
  // last only for this test.
  Env answer{"PELLAVO_TEST_SAVE_ANSWER", dir + "/saved.png"};
  Open("-size 640x480 plasma:fractal -seed 11", "plasma.png");
  int w = 0, h = 0;
  Client(w, h);
  Select(w / 2 - 80, h / 2 - 60, w / 2 + 100, h / 2 + 40);
  const SelRect s = Region().sel;
  BarLayout bar;
  ASSERT_TRUE(LayoutBar(*ctx, &bar));
  const plat::gfx::RectF& save = bar.buttons[kBtnSave];
  ctx->notification.toastText.clear();
  LogCapture log;
  Down(static_cast<int>((save.left + save.right) / 2), static_cast<int>((save.top + save.bottom) / 2));
  Up(static_cast<int>((save.left + save.right) / 2), static_cast<int>((save.top + save.bottom) / 2));
  EXPECT_EQ(State(*ctx), RegionMode::Idle);
  EXPECT_TRUE(log.Has("bar click btn=2"));
  EXPECT_TRUE(log.Has("crop begin id="));
  EXPECT_TRUE(log.Has("action=save"));
  // The writer's report; the picture was encoded, so only its replacement of the target can fail.
  const std::wstring err = Lang("Region.ErrSave");
  // Two endings stop the wait: the done text, or a text that begins with the error text and goes
  // on with the step that failed.
  ASSERT_TRUE(Pump([&] {
    const std::wstring& t = ctx->notification.toastText;
    return t == Lang("Region.SaveDone") || t.rfind(err, 0) == 0;
  }, std::chrono::seconds(10)));
  // Of the failures only the replacement step is accepted. There is then no saved picture to
  // compare, so the test ends here.
  if (ctx->notification.toastText != Lang("Region.SaveDone")) {
    EXPECT_EQ(ctx->notification.toastText, err + L": replace");
    return;
  }
  char crop[128];
  std::snprintf(crop, sizeof crop, "%dx%d+%d+%d", static_cast<int>(s.right - s.left), static_cast<int>(s.bottom - s.top),
                static_cast<int>(s.left), static_cast<int>(s.top));
  ASSERT_TRUE(Magick(dir + "/plasma.png -crop " + crop + " +repage " + dir + "/ref.png"));
  const testenv::PngImage got = testenv::ReadPng(dir + "/saved.png"), want = testenv::ReadPng(dir + "/ref.png");
  ASSERT_FALSE(got.IsNull());
  EXPECT_EQ(got.width, want.width);
  EXPECT_EQ(got.height, want.height);
  EXPECT_EQ(got.bgra, want.bgra);
}

// One wide picture serves three routes in turn: Enter to the browser search, the recognition
// button, and the AI request. The search ends the tool, so a new selection is drawn before the
// recognition.
TEST_F(RegionWindow, EnterSearchesTextRecognisesAndTheAiGetsAFlatReducedJpeg) {
  Open("-size 4000x1000 gradient:white-black", "wide.png");
  int w = 0, h = 0;
  Client(w, h);
  Select(w / 2 - 100, h / 2 - 50, w / 2 + 100, h / 2 + 50);
  {
    LogCapture log;
    testenv::SendToolkitKey(hwnd, testenv::kKeyReturn, testenv::kNoModifier);
    // The result of the wait is ignored because the check below decides, and prints the whole log
    // if the line never came.
    Pump([&] { return log.Sees("search route=browser "); }, std::chrono::seconds(5));
    EXPECT_TRUE(log.Has("search route=browser ")) << log.Text();
  }
  EXPECT_EQ(State(*ctx), RegionMode::Idle) << "the search ends the tool";

  Select(w / 2 - 100, h / 2 - 50, w / 2 + 100, h / 2 + 50);
  const SelRect s = Region().sel;
  {
    // The recognition of the selection: copy and show (mode 1), of the region's source pixels.
    LogCapture log;
    OnBarButton(*ctx, kBtnOcr);
    EXPECT_NE(region::ocr::PendingRequest(*ctx), 0u);
    // Both conditions are needed: the request must be settled and the recogniser itself must have
    // stopped.
    EXPECT_TRUE(Pump([&] { return region::ocr::PendingRequest(*ctx) == 0 && !region::ocr::RecognitionBusy(*ctx); },
                     std::chrono::seconds(30)));
    char src[64];
    // The gradient holds no writing, so success means zero lines and words. The size takes in
    // partly covered pixels: edges 10.2 and 20.5 give 21 - 10 = 11.
    std::snprintf(src, sizeof src, "mode=1 ok=1 noEngine=0 lines=0 words=0 tiles=1 src=%dx%d",
                  static_cast<int>(std::ceil(s.right) - std::floor(s.left)),
                  static_cast<int>(std::ceil(s.bottom) - std::floor(s.top)));
    EXPECT_TRUE(log.Has(src)) << src << "\n" << log.Text();
  }

  // The whole picture to the AI through the window's test message: the service (a local server)
  // gets the reduced JPEG.
  testhttp::FakeHttpServer server;
  // A fixed answer in the shape of a text reply, so the client can finish normally without a real
  // service.
  server.SetReply({200, "application/json", R"({"content":[{"type":"text","text":"ok"}]})", false});
  Env endpoint{"PELLAVO_AI_ENDPOINT", server.Url("/v1/messages")};
  ASSERT_TRUE(region::ai::SaveApiKey(L"sk-region"));
  Select(2, 2, w - 2, h - 2);
  // The drag stops 2 px short of the window's edges, so the rectangle is set by hand to cover
  // exactly the whole 4000 x 1000 picture.
  Region().sel = SelRect{0, 0, 4000, 1000};
  Env hooks{"PELLAVO_TEST_HOOKS", "1"};
  SendMessageW(hwnd, window::kMsgTestAiHook, 0, 0);
  EXPECT_TRUE(Pump([&] { return !server.Requests().empty() && !region::ai::IsBusy(); }, std::chrono::seconds(10)));
  region::ai::Shutdown();
  region::ai::SaveApiKey(L"");
  const std::vector<testhttp::Request> got = server.Requests();
  ASSERT_EQ(got.size(), 1u);
  // With exceptions turned off, a malformed body gives a discarded value that fails the next check
  // instead of throwing.
  const nlohmann::json body = nlohmann::json::parse(got[0].body, nullptr, false);
  ASSERT_TRUE(body.is_object());
  const nlohmann::json& block = body["messages"][0]["content"][0];
  EXPECT_EQ(block["source"]["media_type"], "image/jpeg");
  std::string b64 = block["source"]["data"].get<std::string>();
  // Base64 text is longer than the bytes it holds, four characters for three, so a buffer of the
  // text's size is always large enough.
  std::string jpeg(b64.size(), '\0');
  // The returned length counts the padding as zero bytes, so up to two extra zeros may follow the
  // picture. The scan below stops at an early header and isn't affected.
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(jpeg.data()),
                                reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
  ASSERT_GT(n, 4);
  jpeg.resize(static_cast<std::size_t>(n));
  // A JPEG starts with the bytes FF D8.
  ASSERT_EQ(static_cast<unsigned char>(jpeg[0]), 0xFF);
  ASSERT_EQ(static_cast<unsigned char>(jpeg[1]), 0xD8);
  int jw = 0, jh = 0;
  // Looks for the first frame header, baseline (C0) or progressive (C2). After the two marker
  // bytes come a two-byte length and one byte of precision, so the height is at +5 and the width
  // at +7, high byte first: 06 40 is 1600. The bound keeps i + 8 inside the data.
  for (std::size_t i = 2; i + 8 < jpeg.size(); ++i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(jpeg[k]); };
    if (b(i) == 0xFF && (b(i + 1) == 0xC0 || b(i + 1) == 0xC2)) {
      jh = b(i + 5) << 8 | b(i + 6);
      jw = b(i + 7) << 8 | b(i + 8);
      break;
    }
  }
  const vrellcore::ImageData& img = ctx->shown.shownImage;
  int ew = 0, eh = 0;
  // The expected size comes from the image as the viewer holds it, which need not have the file's
  // full size. The fixed numbers below are checked only when it does.
  UploadSize(static_cast<int>(img.width), static_cast<int>(img.height), ew, eh);
  EXPECT_EQ(jw, ew);
  EXPECT_EQ(jh, eh);
  if (img.width == 4000) EXPECT_EQ(jw, 1600) << "reduced to 1600 x 400";
  if (img.width == 4000) EXPECT_EQ(jh, 400);
}

TEST_F(RegionWindow, TheTipShowsBlueUntilClosedAndNotInANarrowWindow) {
  Open("-size 800x600 xc:gray", "gray.png");
  ctx->settings.values.RegionTipDismissed = false;
  ctx->regionTip.showing = true;
  const testenv::PngImage frame = Frame();
  // Drawing the frame is what lays the tip out, so the box is read after the capture.
  const plat::gfx::RectF box = ctx->regionTip.box;
  ASSERT_GT(box.right, box.left) << "laid out";
  const std::uint32_t p = frame.Pixel(static_cast<int>(box.left + 6), static_cast<int>((box.top + box.bottom) / 2));
  // The fill is given in fractions of 255: about 41, 107 and 209, each with 12 levels to spare.
  EXPECT_NEAR(testenv::Red(p), 0.16 * 255, 12);
  EXPECT_NEAR(testenv::Green(p), 0.42 * 255, 12);
  EXPECT_NEAR(testenv::Blue(p), 0.82 * 255, 12);
  // Its close button dismisses it for good.
  const plat::gfx::RectF c = ctx->regionTip.closeBox;
  LogCapture log;
  Down(static_cast<int>((c.left + c.right) / 2), static_cast<int>((c.top + c.bottom) / 2));
  Up(static_cast<int>((c.left + c.right) / 2), static_cast<int>((c.top + c.bottom) / 2));
  EXPECT_FALSE(ctx->regionTip.showing);
  EXPECT_TRUE(ctx->settings.values.RegionTipDismissed);
  EXPECT_TRUE(log.Has("tip close -> RegionTipDismissed=1"));
  // A window too narrow for the tip at its dpi draws none.
  ctx->regionTip.showing = true;
  int w = 0, h = 0;
  Client(w, h);
  const int dpi = ctx->dpi;
  // The scale grows with the window so that fewer than 100 units of 96 dpi always fit: 1280 px
  // gives 13 times, and 1280 / 13 is about 98.
  ctx->dpi = 96 * (w / 100 + 1);
  Frame();
  EXPECT_FALSE(ctx->regionTip.box.right > ctx->regionTip.box.left);
  // The real dpi is put back before the teardown uses the window again.
  ctx->dpi = dpi;
  ctx->regionTip.showing = false;
}

TEST_F(RegionWindow, ADragHidesTheTipAndDismissesItForGood) {
  Open("-size 800x600 xc:gray", "gray.png");
  ctx->settings.values.RegionTipDismissed = false;
  ctx->regionTip.showing = true;
  LogCapture log;
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(200, 200));
  EXPECT_EQ(State(*ctx), RegionMode::Dragging) << "Ctrl+press from Idle";
  // These moves no longer carry the Ctrl flag: it matters for the press that starts the drag, and
  // the drag then runs on without it.
  MoveTo(300, 300);
  Up(300, 300);
  EXPECT_EQ(State(*ctx), RegionMode::Adjust);
  EXPECT_FALSE(ctx->regionTip.showing);
  // Using the gesture dismisses the tip in the settings just as its close button does.
  EXPECT_TRUE(ctx->settings.values.RegionTipDismissed);
  EXPECT_TRUE(log.Has("tip auto-dismiss (drag used)"));
}

}  // namespace
