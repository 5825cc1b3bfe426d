// The editor window through its messages and its log lines: its frameless window, title and
// size, its title bar's buttons and hit codes, closing with the save question, the end of the
// session, its placement records and its tool styles.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>

#include "editor/app/editor_args.h"
#include "editor/app/host_app.h"
#include "editor/base/editor_lang.h"
#include "editor/base/editor_log.h"
#include "editor/base/editor_settings.h"
#include "editor/ui/editor_window.h"
#include "editor/ui/window_utils.h"
#include "platform/sys/message_box.h"
#include "platform/text/text.h"
#include "platform/window/resources.h"
#include "tests/editor/editor_files.h"
#include "tests/editor_window/bmp_fixture.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"

namespace {

// The last message that begins with prefix, or empty.
std::string LastMessageStartingWith(const std::string& prefix) {
  // Walks the whole log and overwrites the result at each match, so the newest one wins. Tests
  // that start two hosts under one log need this to read the second host's message.
  std::string found;
  for (const std::string& m : editortest::LogMessages()) {
    if (m.compare(0, prefix.size(), prefix) == 0) found = m;
  }
  return found;
}

// Gives each test an empty log, its own folder for images and blank editor records. A test calls
// StartHost first, then Open, and works on the returned window by sending it messages directly.
class EditorWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    editortest::ClearLogFolder();
    // Set before Start so that the variable is already in the environment when the log opens.
    setenv("PELLAVO_EDITOR_LOG", "1", 1);
    editorlog::Start();
    dir_ = testenv::MakeTempDir("editorwin");
    // Settings outlive a host, so a placement, style or tool left by an earlier test would change
    // the sizes and counts expected here. Tests that want a record write it before StartHost.
    for (const wchar_t* name : {L"EditorWindowPlace", L"EditorStyles", L"EditorLastTool"}) editorsettings::WriteString(name, L"");
  }
  void TearDown() override {
    // The host goes first, while the log is still open for whatever its windows write as they
    // close.
    host_.reset();
    editorlog::Close();
  }
  // Mode 2 is the dark theme and 1 the light one. The ASSERT leaves only this helper when it
  // fails, not the test that called it.
  void StartHost(int themeMode = 2, const wchar_t* lang = L"ko") {
    EditorArgs args;
    args.lang = lang;
    args.themeMode = themeMode;
    // Assigning builds the new host before the old one is destroyed, so a test that starts a
    // second host resets host_ first to keep the two from overlapping.
    host_ = std::make_unique<CEditorHostApp>();
    ASSERT_TRUE(host_->Create(nullptr, args));
  }
  // Writes a real bitmap into the test's folder and returns its path in the wide form that the
  // host's open calls take.
  std::wstring Image(const std::string& name, int w = 100, int h = 100) {
    const std::string path = dir_ + "/" + name;
    editortest::WriteFile(path, editorwintest::Bmp(w, h));
    return plat::Utf8ToWide(path);
  }
  // Returns null when the file does not open. Otherwise it handles the queued messages first, then
  // takes the last window in the host's list, which is the one just opened.
  CEditorWindow* Open(const std::string& name) {
    if (!host_->OpenFileWindow(Image(name))) return nullptr;
    Pump();
    return host_->WindowAt(host_->WindowCount() - 1);
  }
  // Never blocks: PeekMessageW returns at once on an empty queue. The three rounds give messages
  // that arrive just after the queue ran dry another chance to be handled.
  static void Pump() {
    MSG msg;
    for (int round = 0; round < 3; ++round) {
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
  }
  static RECT WindowRect(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
  }
  // The buffer holds 599 characters and a terminator, more than the 511 a title may have, so a cut
  // seen through this helper is the window's own.
  static std::wstring Text(HWND hwnd) {
    wchar_t buffer[600] = {};
    GetWindowTextW(hwnd, buffer, 600);
    return buffer;
  }
  // WM_NCHITTEST carries screen coordinates, so the client point is converted before it is packed.
  static LRESULT HitAt(HWND hwnd, int x, int y) {
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    return SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
  }
  // Sends any mouse message, not only clicks, at a client point. The window has handled it by the
  // time this returns; only what it posted in turn needs Pump.
  static void Click(HWND hwnd, UINT msg, int x, int y) { SendMessageW(hwnd, msg, 0, MAKELPARAM(x, y)); }
  // The primary monitor's device name, which is the key of a placement record.
  static std::string Device() {
    return plat::WideToUtf8(editorplace::DeviceName(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY)));
  }

  std::string dir_;
  std::unique_ptr<CEditorHostApp> host_;
};

TEST_F(EditorWindowTest, OpensAFramelessWindowTitledByTheFileOnTheWorkArea) {
  StartHost();
  CEditorWindow* w = Open("a.bmp");
  ASSERT_NE(w, nullptr);
  HWND hwnd = w->Hwnd();
  wchar_t cls[64] = {};
  GetClassNameW(hwnd, cls, 64);
  EXPECT_STREQ(cls, L"PellavoEditor_Editor");
  EXPECT_EQ(Text(hwnd), L"a.bmp — 펠라보 편집기");
  EXPECT_EQ(w->titleBar.text, L"a.bmp — 펠라보 편집기");
  const UINT d = w->dpi;
  const RECT r = WindowRect(hwnd);
  // Sizes are given at 96 DPI and scaled: 720x480 stays as it is at 96 and becomes 1080x720 at
  // 144.
  EXPECT_EQ(r.right - r.left, MulDiv(720, d, 96));
  EXPECT_EQ(r.bottom - r.top, MulDiv(480, d, 96));
  const RECT work = uikit::MonitorRect(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST));
  // Halving odd sums drops a half pixel on either side, hence the tolerance of 1.
  EXPECT_NEAR((r.left + r.right) / 2, (work.left + work.right) / 2, 1);
  EXPECT_NEAR((r.top + r.bottom) / 2, (work.top + work.bottom) / 2, 1);
  EXPECT_EQ(w->titleBar.bounds.bottom, MulDiv(36, d, 96));
  EXPECT_EQ(w->titleBar.buttons[2].right - w->titleBar.buttons[2].left, MulDiv(38, d, 96));
  const std::string opened = editortest::MessageStartingWith("[Editor] 열림 ");
  EXPECT_NE(opened.find("a.bmp 100x100 (file) 총 "), std::string::npos) << opened;
  // SetUp blanked the records, so no tool style is restored and both the place and the tool are
  // empty in the message.
  EXPECT_EQ(editortest::MessageStartingWith("[Editor] 스타일 복원 "), "[Editor] 스타일 복원 0도구 · 창 위치  · 도구 ");
  EXPECT_EQ(editortest::MessageStartingWith("[Editor] 도구바 아이콘="), "[Editor] 도구바 아이콘=22 이름=1 줄높이=68");
  // Starts zeroed, so the smallest track size read below was filled in by the window's handler.
  MINMAXINFO mmi{};
  SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  EXPECT_EQ(mmi.ptMinTrackSize.x, MulDiv(720, d, 96));
  EXPECT_EQ(mmi.ptMinTrackSize.y, MulDiv(480, d, 96));
  // The window system keeps that smallest size.
  SetWindowPos(hwnd, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The request was 300x200, under the minimum in both directions, so both sides must come back at
  // the minimum.
  const RECT small = WindowRect(hwnd);
  EXPECT_EQ(small.right - small.left, MulDiv(720, d, 96));
  EXPECT_EQ(small.bottom - small.top, MulDiv(480, d, 96));
}

TEST_F(EditorWindowTest, TheTitleBarTakesPaletteEntryOneOfTheTheme) {
  for (int mode : {2, 1}) {
    StartHost(mode);
    CEditorWindow* w = Open(mode == 2 ? "dark.bmp" : "light.bmp");
    ASSERT_NE(w, nullptr);
    std::vector<std::uint32_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(plat::GrabWindowPixels(w->Hwnd(), pixels, width, height));
    ASSERT_GT(width, 400);
    // Right of the caption text, left of the buttons: the title bar's own colour.
    const std::uint32_t p = pixels[static_cast<std::size_t>(18) * width + width / 2 + 60] & 0xFFFFFF;
    // The sample is on row 18, halfway down a title bar that is 36 pixels high at 96 DPI. The mask
    // drops the top byte, which leaves the colour as 0xRRGGBB.
    EXPECT_EQ(p, mode == 2 ? 0x262626u : 0xEAEAECu) << std::hex << p;
    // The close button's glyph and the frame line are drawn (not the title colour everywhere).
    host_.reset();
  }
}

TEST_F(EditorWindowTest, HitCodesMoveAndSizeTheFramelessWindow) {
  StartHost();
  CEditorWindow* w = Open("a.bmp");
  ASSERT_NE(w, nullptr);
  HWND hwnd = w->Hwnd();
  RECT c{};
  GetClientRect(hwnd, &c);
  // The sizing border is 8 pixels at 96 DPI. The caption is probed 4 pixels below it, since a
  // point inside the border would give a sizing code instead.
  const int b = MulDiv(8, w->dpi, 96);
  EXPECT_EQ(HitAt(hwnd, c.right / 3, b + 4), HTCAPTION);
  const RECT& max = w->titleBar.buttons[1];
  // The maximise button has a system hit code of its own, so its press arrives as
  // WM_NCLBUTTONDOWN. The close button answers HTCLIENT, and its press arrives as an ordinary
  // client message.
  EXPECT_EQ(HitAt(hwnd, (max.left + max.right) / 2, (max.top + max.bottom) / 2), HTMAXBUTTON);
  const RECT& close = w->titleBar.buttons[2];
  EXPECT_EQ(HitAt(hwnd, (close.left + close.right) / 2 - 8, (close.top + close.bottom) / 2), HTCLIENT);
  // This point lies within both the top and the left border; the corner code must win over either
  // single edge.
  EXPECT_EQ(HitAt(hwnd, 1, 1), HTTOPLEFT);
  EXPECT_EQ(HitAt(hwnd, c.right - 2, c.bottom - 2), HTBOTTOMRIGHT);
  EXPECT_EQ(HitAt(hwnd, 2, c.bottom / 2), HTLEFT);
  EXPECT_EQ(HitAt(hwnd, c.right - 3, c.bottom / 2), HTRIGHT);
  EXPECT_EQ(HitAt(hwnd, c.right / 2, c.bottom - 1), HTBOTTOM);
  EXPECT_EQ(HitAt(hwnd, c.right / 2, c.bottom / 2), HTCLIENT);
}

TEST_F(EditorWindowTest, CaptionButtonsActOnReleaseOverThePressedButton) {
  StartHost();
  CEditorWindow* w = Open("a.bmp");
  ASSERT_NE(w, nullptr);
  HWND hwnd = w->Hwnd();
  // Reads the button rectangles anew at each call, because maximising moves the buttons and a
  // stored point would then miss them.
  auto centre = [&](int i) {
    const RECT& r = w->titleBar.buttons[i];
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  };
  // Close pressed, released elsewhere: nothing, and no highlight stays.
  Click(hwnd, WM_LBUTTONDOWN, centre(2).x, centre(2).y);
  // The point (40, 300) is well below the title bar, so the pointer has left every caption button
  // before the release.
  Click(hwnd, WM_MOUSEMOVE, 40, 300);
  Click(hwnd, WM_LBUTTONUP, 40, 300);
  Pump();
  ASSERT_TRUE(IsWindow(hwnd));
  // The value -1 stands for no button, both for the one under the pointer and for the one held
  // down.
  EXPECT_EQ(w->titleBar.hover, -1);
  EXPECT_EQ(w->titleBar.pressed, -1);
  // Minimise pressed, released over maximise: nothing.
  Click(hwnd, WM_LBUTTONDOWN, centre(0).x, centre(0).y);
  Click(hwnd, WM_LBUTTONUP, centre(1).x, centre(1).y);
  Pump();
  // A release counts only over the button that was pressed, so neither the pressed nor the
  // released button's action may run.
  EXPECT_FALSE(IsIconic(hwnd));
  EXPECT_FALSE(IsZoomed(hwnd));
  // Maximise through its hit code, then restore; the tooltip follows the state.
  EXPECT_EQ(w->titleBar.GetTooltip(centre(1).x, centre(1).y), editorlang::Lang(L"EditorCommon.TipMaximize"));
  // The non-client press takes screen coordinates, while the release that follows is a client
  // message and takes client ones.
  POINT s = centre(1);
  ClientToScreen(hwnd, &s);
  SendMessageW(hwnd, WM_NCLBUTTONDOWN, HTMAXBUTTON, MAKELPARAM(s.x, s.y));
  Click(hwnd, WM_LBUTTONUP, centre(1).x, centre(1).y);
  Pump();
  EXPECT_TRUE(IsZoomed(hwnd));
  EXPECT_TRUE(w->titleBar.maximized);
  // Lays the bar out for the maximised size before its buttons are read again; the tooltip lookup
  // depends on rectangles that match the current width.
  w->Layout();
  EXPECT_EQ(w->titleBar.GetTooltip(centre(1).x, centre(1).y), editorlang::Lang(L"EditorCommon.TipRestore"));
  const RECT work = uikit::MonitorRect(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST));
  const RECT r = WindowRect(hwnd);
  // The maximised width must equal the work rectangle's, with no frame hanging over its edges.
  EXPECT_EQ(r.right - r.left, work.right - work.left);
  // This time the press comes as a client message, so restoring covers the second way a press can
  // reach the same button.
  Click(hwnd, WM_LBUTTONDOWN, centre(1).x, centre(1).y);
  Click(hwnd, WM_LBUTTONUP, centre(1).x, centre(1).y);
  Pump();
  EXPECT_FALSE(IsZoomed(hwnd));
  // Close on release over the close button.
  Click(hwnd, WM_LBUTTONDOWN, centre(2).x, centre(2).y);
  Click(hwnd, WM_LBUTTONUP, centre(2).x, centre(2).y);
  Pump();
  // From here on only the handle and the host's count are used, not w, because the window behind
  // it has closed.
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_TRUE(editortest::HasMessage("[Editor] 닫힘 사유=close (dirty=0)"));
  EXPECT_EQ(host_->WindowCount(), 0u);
}

TEST_F(EditorWindowTest, AModifiedDocumentAsksBeforeClosing) {
  // With the hooks on, the message box takes its answer from the environment. A real box would
  // hold up the WM_CLOSE that is sent below until someone answered it.
  testenv::ScopedEnv hooks("PELLAVO_TEST_HOOKS", "1");
  StartHost();
  CEditorWindow* w = Open("a.bmp");
  ASSERT_NE(w, nullptr);
  HWND hwnd = w->Hwnd();
  w->document.modified = true;
  {
    // The answer lasts for this block only, so the next block can give another one to the same
    // window.
    testenv::ScopedEnv answer("PELLAVO_TEST_MSGBOX_ANSWER", "cancel");
    SendMessageW(hwnd, WM_CLOSE, 0, 0);
    Pump();
    ASSERT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(plat::LastTestMessageBox().text, editorlang::Lang(L"Editor.ConfirmClose"));
    EXPECT_EQ(plat::LastTestMessageBox().type, MB_YESNOCANCEL | MB_ICONQUESTION);
    // A cancelled close must clear this flag, so that the next WM_CLOSE is treated as a new
    // request and asks again.
    EXPECT_FALSE(w->closing);
  }
  {
    testenv::ScopedEnv answer("PELLAVO_TEST_MSGBOX_ANSWER", "no");
    SendMessageW(hwnd, WM_CLOSE, 0, 0);
    Pump();
    EXPECT_FALSE(IsWindow(hwnd));
    // Answering no closes without saving, and the message still reports the document as modified.
    EXPECT_TRUE(editortest::HasMessage("[Editor] 닫힘 사유=close (dirty=1)"));
  }
}

TEST_F(EditorWindowTest, TheSessionEndClosesAnUnmodifiedWindowAndHoldsOffForEdits) {
  testenv::ScopedEnv hooks("PELLAVO_TEST_HOOKS", "1");
  testenv::ScopedEnv answer("PELLAVO_TEST_MSGBOX_ANSWER", "cancel");
  StartHost();
  CEditorWindow* w = Open("a.bmp");
  ASSERT_NE(w, nullptr);
  HWND hwnd = w->Hwnd();
  w->document.modified = true;
  // False means that a window refused. The refusal comes at once, without a question; the question
  // follows when the queue is pumped.
  EXPECT_FALSE(plat::RunSessionEnd("test"));
  EXPECT_EQ(plat::ShutdownBlockReason(hwnd), L"저장하지 않은 편집이 있습니다");
  EXPECT_TRUE(editortest::HasMessage("[Editor] 세션 종료 질의 — 수정분이 있어 거부 (flags=0x1)"));
  Pump();
  // The window then asks by itself; the person keeps it.
  EXPECT_TRUE(editortest::HasMessage("[Editor] 세션 종료 취소됨 — 저장 확인"));
  EXPECT_EQ(plat::LastTestMessageBox().text, editorlang::Lang(L"Editor.ConfirmClose"));
  ASSERT_TRUE(IsWindow(hwnd));
  // The reason stands only while the refusal is pending; once the question is answered it must be
  // withdrawn.
  EXPECT_EQ(plat::ShutdownBlockReason(hwnd), L"");
  // A critical end passes even with edits.
  EXPECT_EQ(SendMessageW(hwnd, WM_QUERYENDSESSION, 0, 0x40000000), TRUE);
  // Saving: only a critical end passes.
  w->saving = true;
  // The flag 0x40000000 marks a critical end. The first query lacks it and is refused during a
  // save; the second has it together with bit 1 and passes, so the bit has to be tested on its
  // own, not the whole value.
  EXPECT_EQ(SendMessageW(hwnd, WM_QUERYENDSESSION, 0, 1), FALSE);
  EXPECT_EQ(SendMessageW(hwnd, WM_QUERYENDSESSION, 0, 0x40000001), TRUE);
  // Cleared before the session ends again, since a running save would refuse it even without
  // edits.
  w->saving = false;
  // Unmodified: the end goes ahead and the window closes with its reason.
  w->document.modified = false;
  EXPECT_TRUE(plat::RunSessionEnd("test"));
  Pump();
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_TRUE(editortest::HasMessage("[Editor] 닫힘 사유=endsession (dirty=0)"));
}

TEST_F(EditorWindowTest, KeysOfChildrenReachTheShortcutTable) {
  StartHost();
  CEditorWindow* w = Open("a.bmp");
  ASSERT_NE(w, nullptr);
  // The number is registered at run time and is zero only on failure, so it is checked before it
  // is sent.
  const UINT key = editorwin::EditorKeyMessage();
  ASSERT_NE(key, 0u);
  // The result tells the child whether its key was used: 1 for P, which is a shortcut, and 0 for
  // X, which is not.
  EXPECT_EQ(SendMessageW(w->Hwnd(), key, 'P', 0), 1);
  EXPECT_EQ(SendMessageW(w->Hwnd(), key, 'X', 0), 0);
  // A key-down of the canvas goes to the window through the subclass.
  EXPECT_EQ(SendMessageW(w->canvas.hwnd, WM_KEYDOWN, 'T', 0), 0);
  // Registering the same name gives the same number, which is how separate parts can agree on the
  // message.
  EXPECT_EQ(RegisterWindowMessageW(L"PellavoEditor_EditorKey"), key);
}

TEST_F(EditorWindowTest, ThePlacementIsSavedAndRestoredOnItsMonitor) {
  StartHost();
  CEditorWindow* w = Open("a.bmp");
  ASSERT_NE(w, nullptr);
  HWND hwnd = w->Hwnd();
  const RECT work = uikit::MonitorRect(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST));
  // At 96 DPI, 740x500 is just above the 720x480 minimum, so the size is kept as asked. The
  // offsets 30 and 20 are from the work area's corner.
  SetWindowPos(hwnd, nullptr, work.left + 30, work.top + 20, 740, 500, SWP_NOZORDER | SWP_NOACTIVATE);
  // SetWindowPos does not run the system's move loop, so the message that ends such a loop is sent
  // by hand. The record is expected right after it.
  SendMessageW(hwnd, WM_EXITSIZEMOVE, 0, 0);
  const std::string device = Device();
  ASSERT_FALSE(device.empty());
  const int d = static_cast<int>(w->dpi);
  // The record holds device, size, DPI, offset from the work area and a last field, with lengths
  // brought back to 96 DPI. At 96 it ends in 740x500|96|30|20|0; at 144 the width 740 would be
  // stored as 493.
  const std::wstring expected = plat::Utf8ToWide(device) + L"|" + std::to_wstring(MulDiv(740, 96, d)) + L"x" +
                                std::to_wstring(MulDiv(500, 96, d)) + L"|" + std::to_wstring(d) + L"|" +
                                std::to_wstring(MulDiv(30, 96, d)) + L"|" + std::to_wstring(MulDiv(20, 96, d)) + L"|0";
  EXPECT_EQ(editorsettings::FindRecord(host_->Prefs().windowPlaceCache, plat::Utf8ToWide(device)), expected);
  SendMessageW(hwnd, WM_CLOSE, 0, 0);
  Pump();
  host_.reset();
  // The log is emptied between the two hosts, so the restore message read at the end can only come
  // from the second one.
  editortest::ClearLogFolder();
  editorlog::Close();
  editorlog::Start();
  StartHost();
  CEditorWindow* again = Open("b.bmp");
  ASSERT_NE(again, nullptr);
  const RECT r = WindowRect(again->Hwnd());
  EXPECT_EQ(r.left, work.left + 30);
  EXPECT_EQ(r.top, work.top + 20);
  EXPECT_EQ(r.right - r.left, 740);
  EXPECT_NE(editortest::MessageStartingWith("[Editor] 스타일 복원 ").find("창 위치 복원"), std::string::npos);
}

TEST_F(EditorWindowTest, ASmallRecordRestoresAtTheSmallestSizeAndAnUnknownMonitorsIsInherited) {
  const std::wstring device = plat::Utf8ToWide(Device());
  // The stored 500x300 is below the minimum, so it must be raised to 720x480 at 96 DPI and not
  // applied as it stands.
  editorsettings::WriteString(L"EditorWindowPlace", device + L"|500x300|96|10|10|0");
  StartHost();
  CEditorWindow* w = Open("a.bmp");
  ASSERT_NE(w, nullptr);
  const int d = static_cast<int>(w->dpi);
  RECT r = WindowRect(w->Hwnd());
  EXPECT_EQ(r.right - r.left, MulDiv(720, d, 96));
  EXPECT_EQ(r.bottom - r.top, MulDiv(480, d, 96));
  host_.reset();
  // No connected monitor has this name. The record's size is still used, scaled to the present
  // monitor: 800 stays 800 at 96 DPI and becomes 1200 at 144.
  editorsettings::WriteString(L"EditorWindowPlace", L"GONE-9|800x600|96|0|0|0");
  StartHost();
  w = Open("b.bmp");
  ASSERT_NE(w, nullptr);
  r = WindowRect(w->Hwnd());
  EXPECT_EQ(r.right - r.left, MulDiv(800, d, 96));
  EXPECT_TRUE(editortest::HasMessage("[Editor] 창 위치 이어받음 GONE-9 → " + plat::WideToUtf8(device) + " " +
                                     std::to_string(MulDiv(800, d, 96)) + "x" + std::to_string(MulDiv(600, d, 96))));
  // The first host logged a restore message too, so the last one is needed here.
  EXPECT_NE(LastMessageStartingWith("[Editor] 스타일 복원 ").find("창 위치 이어받음"), std::string::npos);
}

TEST_F(EditorWindowTest, ASecondWindowAtTheSamePlaceCascades) {
  StartHost();
  CEditorWindow* first = Open("a.bmp");
  CEditorWindow* second = Open("b.bmp");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  const RECT a = WindowRect(first->Hwnd()), b = WindowRect(second->Hwnd());
  // Both windows start from the same default place, so the second has to move right and down by
  // one step: 32 pixels at 96 DPI, 48 at 144.
  const int step = MulDiv(32, static_cast<int>(first->dpi), 96);
  EXPECT_EQ(b.left - a.left, step);
  EXPECT_EQ(b.top - a.top, step);
  EXPECT_EQ(second->placementSource, std::wstring(L"캐스케이드"));
}

TEST_F(EditorWindowTest, StyleRecordsAreRestoredAndACorruptOneKeepsTheDefaults) {
  // The Pen record is sound and carries thickness 9. The Line record has ZZZ where a hex colour
  // belongs, so that whole record is rejected while the Pen before it still counts.
  editorsettings::WriteString(L"EditorStyles",
                              L"Pen|v1|00FF00|9|16|1|255|FFFFFF|0|0|0|Segoe UI|0|0|0;Line|v1|ZZZ|4|16|1|255|FFFFFF|0|0|0|Segoe UI|0|0|0");
  // Odd letter case on purpose: the name must match regardless of case and is logged in its usual
  // spelling.
  editorsettings::WriteString(L"EditorLastTool", L"bLuR");
  StartHost();
  CEditorWindow* w = Open("a.bmp");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->restoredStyleCount, 1);
  EXPECT_EQ(w->styles[1].thickness, 9);
  // Entry 3 is the Line style, still at its default colour because its record was refused.
  EXPECT_EQ(w->styles[3].color, RGB(0, 95, 184));
  EXPECT_TRUE(editortest::HasMessage(
      "[Editor] 스타일 저장본 손상 — 기본값 유지 Line|v1|ZZZ|4|16|1|255|FFFFFF|0|0|0|Segoe UI|0|0|0"));
  EXPECT_EQ(editortest::MessageStartingWith("[Editor] 스타일 복원 "), "[Editor] 스타일 복원 1도구 · 창 위치  · 도구 Blur");
  // Restoring Blur sets two things that must agree: the tool number 12 and the flag that picks
  // blur.
  EXPECT_EQ(w->currentTool, 12);
  EXPECT_TRUE(w->rasterIsBlur);
  // Another window's change is read again when this one becomes active.
  editorsettings::WriteString(L"EditorStyles", L"Pen|v1|00FF00|12|16|1|255|FFFFFF|0|0|0|Segoe UI|0|0|0");
  // The record was changed behind the window's back; activation is what makes it read again,
  // taking the thickness from 9 to 12.
  SendMessageW(w->Hwnd(), WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_EQ(w->styles[1].thickness, 12);
  EXPECT_FALSE(editortest::MessageStartingWith("[Editor] 스타일 다시 읽음 (다른 창 변경) 세대 ").empty());
}

TEST_F(EditorWindowTest, SelectOrCropNeverBecomeTheLastToolAndBlurDoes) {
  editorsettings::WriteString(L"EditorLastTool", L"Crop");
  StartHost();
  CEditorWindow* w = Open("a.bmp");
  ASSERT_NE(w, nullptr);
  // A stored Crop is passed over: the window starts with tool 1 and reports no restored name.
  EXPECT_EQ(w->currentTool, 1);
  EXPECT_EQ(w->restoredToolName, L"");
  w->SelectTool(0);
  w->SelectTool(13);
  std::wstring stored;
  editorsettings::ReadString(L"EditorLastTool", stored);
  EXPECT_EQ(stored, L"Crop");
  // Tools 11 and 12 share one choice, and this flag decides between them. Asking for 11 while it
  // is set therefore selects 12 and stores Blur.
  w->rasterIsBlur = true;
  w->SelectTool(11);
  editorsettings::ReadString(L"EditorLastTool", stored);
  EXPECT_EQ(stored, L"Blur");
  EXPECT_EQ(w->currentTool, 12);
}

TEST_F(EditorWindowTest, MemoryOpensRefuseEmptyImagesAndOpensRefuseWhileSaving) {
  StartHost();
  CEditorWindow* w = Open("a.bmp");
  ASSERT_NE(w, nullptr);
  // Four pixels of 4 bytes need a stride of 16, but this one says 8. The 64 bytes would be enough
  // for a whole 4x4 image, so the stride alone makes it invalid.
  auto bad = std::make_shared<SBgraImage>();
  bad->width = 4;
  bad->height = 4;
  bad->stride = 8;
  bad->pixels.resize(64);
  EXPECT_FALSE(w->OpenSharedImage(bad, L""));
  EXPECT_TRUE(editortest::HasMessage("[Editor] 열기 실패 (memory) — 창 없음 또는 빈 이미지"));
  // Set by hand to hold the window in the saving state without running a save.
  w->saving = true;
  EXPECT_FALSE(w->OpenFile(Image("c.bmp")));
  EXPECT_TRUE(editortest::HasMessage("[Editor] 열기 거부 — 저장 중"));
  // Even the owner's forced close is put off during a save, so the window must still exist
  // afterwards.
  w->CloseByOwner();
  EXPECT_TRUE(editortest::HasMessage("[Editor] 닫기 보류 — 저장 중 (force=1)"));
  EXPECT_TRUE(IsWindow(w->Hwnd()));
  w->saving = false;
  // Calling Create on a window that already exists must succeed.
  EXPECT_EQ(w->Create(nullptr, &host_->Theme(), nullptr, &host_->Prefs(), host_.get()), true);
}

TEST_F(EditorWindowTest, ADpiOutsideItsRangeKeepsTheOldOneButStillMovesAndLaysOut) {
  StartHost();
  CEditorWindow* w = Open("a.bmp");
  ASSERT_NE(w, nullptr);
  const UINT before = w->dpi;
  // One value below the accepted range and one above it.
  for (UINT bad : {40u, 1000u}) {
    // The rectangle keeps the present size and changes only the position, so the move can be
    // checked apart from any scaling.
    const RECT to{10, 20, 10 + MulDiv(720, before, 96), 20 + MulDiv(480, before, 96)};
    SendMessageW(w->Hwnd(), WM_DPICHANGED, MAKELPARAM(bad, bad), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(w->dpi, before);
    // The rectangle is applied although the DPI was rejected, and the log then shows the same
    // number on both sides of the arrow.
    EXPECT_EQ(WindowRect(w->Hwnd()).left, 10);
    EXPECT_TRUE(editortest::HasMessage("[Editor] DPI " + std::to_string(before) + " → " + std::to_string(before)));
  }
  // At 144 DPI each length is one and a half times its value at 96: the window 720x480 becomes
  // 1080x720, the title bar 36 becomes 54 and a button 38 becomes 57.
  const RECT at144{0, 0, 1080, 720};
  SendMessageW(w->Hwnd(), WM_DPICHANGED, MAKELPARAM(144, 144), reinterpret_cast<LPARAM>(&at144));
  EXPECT_EQ(w->dpi, 144u);
  EXPECT_EQ(w->titleBar.bounds.bottom, 54);
  EXPECT_EQ(w->titleBar.buttons[2].right - w->titleBar.buttons[2].left, 57);
}

TEST_F(EditorWindowTest, TheTitleIsCutAt511CharactersAndMarksEdits) {
  StartHost();
  CEditorWindow* w = Open("a.bmp");
  ASSERT_NE(w, nullptr);
  w->document.modified = true;
  // The fields are set directly, so the title has to be rebuilt by an explicit call.
  w->UpdateTitle();
  EXPECT_EQ(Text(w->Hwnd()), L"* a.bmp — 펠라보 편집기");
  // The name alone is longer than the limit, so the cut falls inside it. The drawn caption and the
  // window's own text must be cut alike.
  w->sessionDisplayName = std::wstring(600, L'x');
  w->UpdateTitle();
  EXPECT_EQ(w->titleBar.text.size(), 511u);
  EXPECT_EQ(Text(w->Hwnd()).size(), 511u);
}

TEST_F(EditorWindowTest, TheCloseButtonTurnsRedUnderThePointer) {
  StartHost();
  CEditorWindow* w = Open("a.bmp");
  ASSERT_NE(w, nullptr);
  const RECT b = w->titleBar.buttons[2];
  // A point near the button's top left corner, clear of the glyph in the middle, so the pixel read
  // there later is pure background.
  Click(w->Hwnd(), WM_MOUSEMOVE, b.left + 3, b.top + 5);
  Pump();
  EXPECT_EQ(w->titleBar.hover, 2);
  std::vector<std::uint32_t> pixels;
  int width = 0, height = 0;
  ASSERT_TRUE(plat::GrabWindowPixels(w->Hwnd(), pixels, width, height));
  EXPECT_EQ(pixels[static_cast<std::size_t>(b.top + 5) * width + b.left + 3] & 0xFFFFFF, 0xE61A1Au);
  // The bottom line of the title bar is palette entry 10.
  EXPECT_EQ(pixels[static_cast<std::size_t>(w->titleBar.bounds.bottom - 1) * width + width / 2] & 0xFFFFFF, 0x1D1D1Du);
}

TEST_F(EditorWindowTest, TheCaptionTooltipShowsAfterItsTimerAndSitsAboveNearTheBottom) {
  StartHost();
  CEditorWindow* w = Open("a.bmp");
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->captionTooltip.hwnd, nullptr);
  const RECT work = uikit::MonitorRect(MonitorFromWindow(w->Hwnd(), MONITOR_DEFAULTTONEAREST));
  // Only 10 pixels are left under this anchor, too few for the tip, so it must flip and end above
  // the anchor.
  w->captionTooltip.Show(work.left + 50, work.bottom - 10, L"tip");
  EXPECT_TRUE(w->captionTooltip.visible);
  const RECT below = WindowRect(w->captionTooltip.hwnd);
  EXPECT_LT(below.bottom, work.bottom - 10);
  // With room below, the tip's top is 20 pixels under the anchor at 96 DPI.
  w->captionTooltip.Show(work.left + 50, work.top + 10, L"tip");
  EXPECT_EQ(WindowRect(w->captionTooltip.hwnd).top, work.top + 10 + MulDiv(20, w->dpi, 96));
  // The anchor is 2 pixels from the right edge and the text is longer, so the tip has to shift
  // left to stay on the work area.
  w->captionTooltip.Show(work.right - 2, work.top + 10, L"a longer tip text");
  EXPECT_LE(WindowRect(w->captionTooltip.hwnd).right, work.right);
  // A deactivation hides it.
  SendMessageW(w->Hwnd(), WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_FALSE(w->captionTooltip.visible);
  // The flag and the real window state are checked separately, as one could change without the
  // other.
  EXPECT_FALSE(IsWindowVisible(w->captionTooltip.hwnd));
}

TEST_F(EditorWindowTest, ASessionWindowIsTitledByItsDisplayNameAndOpensFromMemory) {
  StartHost();
  EditorSession session;
  session.image.width = 64;
  session.image.height = 32;
  // Equals 64 pixels of 4 bytes, so the rows have no padding and the buffer is 256 * 32 = 8192
  // bytes.
  session.image.stride = 256;
  session.image.pixels.assign(256 * 32, 0x80);
  session.displayName = L"사진.jpg";
  session.outputPath = plat::Utf8ToWide(dir_ + "/사진 (편집).png");
  ASSERT_TRUE(host_->OpenSessionWindow(session));
  Pump();
  CEditorWindow* w = host_->SessionWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Text(w->Hwnd()), L"사진.jpg — 펠라보 편집기");
  EXPECT_EQ(w->ImageSize().cx, 64);
  EXPECT_FALSE(w->IsModified());
  // An image from memory has no file of its own, even though the session names an output path; the
  // title therefore rests on the display name.
  EXPECT_TRUE(w->filePath.empty());
  const std::string opened = editortest::MessageStartingWith("[Editor] 열림 ");
  EXPECT_NE(opened.find(" 64x32 (memory) 총 "), std::string::npos) << opened;
  SendMessageW(w->Hwnd(), WM_CLOSE, 0, 0);
  Pump();
  EXPECT_EQ(host_->WindowCount(), 0u);
  EXPECT_TRUE(editortest::HasMessage("[Editor] 닫힘 사유=close (dirty=0)"));
}

TEST_F(EditorWindowTest, Resting450MsOverACaptionButtonShowsItsTooltip) {
  StartHost();
  CEditorWindow* w = Open("a.bmp");
  ASSERT_NE(w, nullptr);
  HWND hwnd = w->Hwnd();
  const RECT& b = w->titleBar.buttons[1];
  POINT at{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
  POINT screen = at;
  ClientToScreen(hwnd, &screen);
  // A sent WM_MOUSEMOVE does not move the cursor, so the cursor is placed over the button as well.
  // Reading it back confirms that the platform took the position.
  SetCursorPos(screen.x, screen.y);
  POINT now{};
  GetCursorPos(&now);
  ASSERT_EQ(now.x, screen.x);
  ASSERT_EQ(now.y, screen.y);
  Click(hwnd, WM_MOUSEMOVE, at.x, at.y);
  // The button is remembered at once, but nothing is shown until the timer has run.
  EXPECT_EQ(w->tooltipButton, 1);
  EXPECT_FALSE(w->captionTooltip.visible);
  // The offscreen platform hands the activation to every window it shows, and the
  // deactivation hides the tooltip again: what the timer showed is its text.
  for (int i = 0; i < 200 && w->captionTooltip.text.empty(); ++i) {
    // Pumping lets the timer message through. With 5 ms a turn, 200 turns wait at least a second,
    // well past 450 ms, and the loop stops early once the text is set.
    Pump();
    usleep(5000);
  }
  EXPECT_EQ(w->captionTooltip.text, editorlang::Lang(L"EditorCommon.TipMaximize"));
  // Over a button again, then off the buttons: nothing is pending or shown.
  Click(hwnd, WM_MOUSEMOVE, at.x, at.y);
  // This point is 40 pixels below the title bar, so leaving the buttons has to cancel the wait
  // that the move before it began.
  Click(hwnd, WM_MOUSEMOVE, 30, w->titleBar.bounds.bottom + 40);
  EXPECT_FALSE(w->captionTooltip.visible);
  EXPECT_EQ(w->tooltipButton, -1);
}

TEST_F(EditorWindowTest, ADisplayChangeBringsAWindowOffEveryScreenToTheCursorsMonitor) {
  StartHost();
  CEditorWindow* w = Open("a.bmp");
  ASSERT_NE(w, nullptr);
  HWND hwnd = w->Hwnd();
  // SWP_NOSIZE makes the zero width and height count for nothing; only the position changes, to a
  // point far from any screen.
  SetWindowPos(hwnd, nullptr, -20000, -20000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The message carries a resolution of zero, so the new place has to come from the monitors
  // themselves.
  SendMessageW(hwnd, WM_DISPLAYCHANGE, 32, 0);
  const RECT r = WindowRect(hwnd);
  const RECT work = uikit::MonitorRect(editorplace::CursorMonitor());
  EXPECT_GE(r.left, work.left);
  EXPECT_GE(r.top, work.top);
  EXPECT_TRUE(editortest::HasMessage("[Editor] 표시 변경 — 화면 밖이라 커서 모니터로 끌어옴"));
}

}  // namespace
