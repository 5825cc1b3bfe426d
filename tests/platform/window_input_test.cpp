// Qt input to window messages, default processing, painting, message boxes and the
// session end.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWheelEvent>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/sys/message_box.h"
#include "platform/window/key_translate.h"
#include "platform/window/present.h"
#include "platform/window/window.h"
#include "platform/window/window_core.h"
#include "tests/platform/window_test_support.h"
#include "tests/support/qt_app.h"

using wintest::Recorder;

namespace {

// Fixture for tests that drive one window at a time. The recorder is a single shared object, so it
// is reset on both sides of a test to keep one test's counts and handlers out of the next.
class WindowInput : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    Recorder::Get().Reset();
  }
  void TearDown() override {
    // Some tests end with their window already destroyed, by a session end for example, so the
    // handle is checked before it is destroyed here.
    if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
    wintest::Pump();
    MSG m;
    // The message queue belongs to the thread and outlives the window. What a test left unread is
    // drained here so that a later test does not retrieve it.
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    Recorder::Get().Reset();
  }
  // Overwrites hwnd_ without destroying an earlier window, so a test that wants a second one
  // destroys the first itself. The default popup style has no frame, which is why the paint test
  // can expect a client area of exactly 320 by 240.
  HWND Make(UINT classStyle = 0, DWORD style = WS_POPUP | WS_VISIBLE) {
    hwnd_ = CreateWindowExW(0, wintest::RecordingClass(classStyle), L"input", style, 0, 0, 320, 240, nullptr, nullptr,
                            nullptr, nullptr);
    return hwnd_;
  }
  QWidget* Widget() { return plat::detail::WidgetOf(hwnd_); }
  // The next posted message for the window, skipping the mouse-move and paint traffic.
  bool Next(MSG& msg, UINT only = 0) {
    // Messages that do not match are removed and lost, not put back, so a test has to ask for
    // messages in the order they arrive. The result is false once the queue holds nothing more for
    // this window.
    while (PeekMessageW(&msg, hwnd_, 0, 0, PM_REMOVE)) {
      if (only && msg.message != only) continue;
      if (!only && (msg.message == WM_PAINT || msg.message == WM_TIMER)) continue;
      return true;
    }
    return false;
  }
  HWND hwnd_ = nullptr;
};

// One row of the key table: key, mods, press and repeat build the Qt event, and msg, vk, extended
// and alt are what the translation has to give for it.
struct KeyCase {
  int key;
  Qt::KeyboardModifiers mods;
  bool press;
  bool repeat;
  UINT msg;
  UINT vk;
  bool extended;
  bool alt;
};

}  // namespace

TEST(WindowKeys, QtKeysBecomeVirtualKeyMessages) {
  // The rows pin the exceptions. F10 is a system key even without Alt, while Ctrl with Alt gives a
  // plain WM_KEYDOWN that still carries the Alt bit. Keypad Enter and slash are extended but
  // keypad Home is not, the reverse of the separate navigation keys. Shift+1 reaches Qt as
  // Key_Exclam and has to come back as the '1' key.
  const KeyCase cases[] = {
      {Qt::Key_Left, Qt::NoModifier, true, false, WM_KEYDOWN, VK_LEFT, true, false},
      {Qt::Key_PageDown, Qt::NoModifier, true, false, WM_KEYDOWN, VK_NEXT, true, false},
      {Qt::Key_PageUp, Qt::NoModifier, true, false, WM_KEYDOWN, VK_PRIOR, true, false},
      {Qt::Key_F1, Qt::NoModifier, true, false, WM_KEYDOWN, VK_F1, false, false},
      {Qt::Key_F24, Qt::NoModifier, true, false, WM_KEYDOWN, VK_F24, false, false},
      {Qt::Key_F10, Qt::NoModifier, true, false, WM_SYSKEYDOWN, VK_F10, false, false},
      {Qt::Key_0, Qt::KeypadModifier, true, false, WM_KEYDOWN, VK_NUMPAD0, false, false},
      {Qt::Key_9, Qt::KeypadModifier, true, false, WM_KEYDOWN, VK_NUMPAD9, false, false},
      {Qt::Key_Plus, Qt::KeypadModifier, true, false, WM_KEYDOWN, VK_ADD, false, false},
      {Qt::Key_Minus, Qt::KeypadModifier, true, false, WM_KEYDOWN, VK_SUBTRACT, false, false},
      {Qt::Key_Asterisk, Qt::KeypadModifier, true, false, WM_KEYDOWN, VK_MULTIPLY, false, false},
      {Qt::Key_Slash, Qt::KeypadModifier, true, false, WM_KEYDOWN, VK_DIVIDE, true, false},
      {Qt::Key_Enter, Qt::KeypadModifier, true, false, WM_KEYDOWN, VK_RETURN, true, false},
      {Qt::Key_Home, Qt::KeypadModifier, true, false, WM_KEYDOWN, VK_HOME, false, false},
      {Qt::Key_Return, Qt::NoModifier, true, false, WM_KEYDOWN, VK_RETURN, false, false},
      {Qt::Key_Plus, Qt::NoModifier, true, false, WM_KEYDOWN, VK_OEM_PLUS, false, false},
      {Qt::Key_Minus, Qt::NoModifier, true, false, WM_KEYDOWN, VK_OEM_MINUS, false, false},
      {Qt::Key_Semicolon, Qt::NoModifier, true, false, WM_KEYDOWN, VK_OEM_1, false, false},
      {Qt::Key_BracketLeft, Qt::NoModifier, true, false, WM_KEYDOWN, VK_OEM_4, false, false},
      {Qt::Key_Apostrophe, Qt::NoModifier, true, false, WM_KEYDOWN, VK_OEM_7, false, false},
      {Qt::Key_Exclam, Qt::ShiftModifier, true, false, WM_KEYDOWN, '1', false, false},
      {Qt::Key_A, Qt::NoModifier, true, true, WM_KEYDOWN, 'A', false, false},
      {Qt::Key_X, Qt::AltModifier, true, false, WM_SYSKEYDOWN, 'X', false, true},
      {Qt::Key_X, Qt::AltModifier | Qt::ControlModifier, true, false, WM_KEYDOWN, 'X', false, true},
      {Qt::Key_Right, Qt::AltModifier, false, false, WM_SYSKEYUP, VK_RIGHT, true, true},
      {Qt::Key_Delete, Qt::NoModifier, false, false, WM_KEYUP, VK_DELETE, true, false},
      {Qt::Key_Escape, Qt::NoModifier, true, false, WM_KEYDOWN, VK_ESCAPE, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "qt key 0x" << std::hex << c.key << " mods 0x" << c.mods.toInt());
    QKeyEvent e(c.press ? QEvent::KeyPress : QEvent::KeyRelease, c.key, c.mods, QString(), c.repeat);
    const auto km = plat::detail::KeyMessageFor(e);
    EXPECT_EQ(km.message, c.msg);
    EXPECT_EQ(km.wParam, c.vk);
    EXPECT_EQ((km.lParam & KF_EXTENDED_BIT) != 0, c.extended);
    EXPECT_EQ((km.lParam & KF_ALTDOWN_BIT) != 0, c.alt);
    // This bit says the key was already down before the message, so it is set for an auto-repeat
    // and also for a release. The held A sets it on a press, Delete on its release.
    EXPECT_EQ((km.lParam & KF_REPEAT_BIT) != 0, c.repeat || !c.press);
    EXPECT_EQ((km.lParam & KF_UP_BIT) != 0, !c.press);
    // The low word is the repeat count, which stays 1 even for the auto-repeat row.
    EXPECT_EQ(km.lParam & 0xFFFF, 1);
  }
  QKeyEvent unknown(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier);
  // Message 0 means the key has no translation.
  EXPECT_EQ(plat::detail::KeyMessageFor(unknown).message, 0u);
}

TEST_F(WindowInput, KeysArriveThroughTheQueueAndTranslateToCharacters) {
  ASSERT_TRUE(Make());
  // No press of the Shift key itself is sent. The key state checked below can come only from the
  // modifier on this event.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A"));
  QCoreApplication::sendEvent(Widget(), &press);
  MSG msg{};
  ASSERT_TRUE(Next(msg, WM_KEYDOWN));
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>('A'));
  EXPECT_TRUE(GetKeyState(VK_SHIFT) & 0x8000);  // the state as of the retrieved message
  // TranslateMessage posts the character message to the same queue, so the peek after it finds it
  // without any pumping.
  ASSERT_TRUE(TranslateMessage(&msg));
  MSG ch{};
  ASSERT_TRUE(PeekMessageW(&ch, hwnd_, 0, 0, PM_REMOVE));
  EXPECT_EQ(ch.message, WM_CHAR);
  EXPECT_EQ(ch.wParam, static_cast<WPARAM>('A'));
  QKeyEvent alt(QEvent::KeyPress, Qt::Key_F, Qt::AltModifier, QStringLiteral("f"));
  QCoreApplication::sendEvent(Widget(), &alt);
  ASSERT_TRUE(Next(msg, WM_SYSKEYDOWN));
  TranslateMessage(&msg);
  ASSERT_TRUE(PeekMessageW(&ch, hwnd_, 0, 0, PM_REMOVE));
  EXPECT_EQ(ch.message, WM_SYSCHAR);
}

TEST_F(WindowInput, MouseButtonsWheelAndHitTestsBecomeTheirMessages) {
  // The class has to ask for double clicks. Without CS_DBLCLKS the second press would be an
  // ordinary WM_LBUTTONDOWN, as the next test shows.
  ASSERT_TRUE(Make(CS_DBLCLKS));
  QWidget* w = Widget();
  const QPointF at(10, 20);
  const QPointF global = w->mapToGlobal(at.toPoint());
  MSG msg{};
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
  QCoreApplication::sendEvent(w, &press);
  ASSERT_TRUE(Next(msg, WM_LBUTTONDOWN));
  EXPECT_EQ(GET_X_LPARAM(msg.lParam), 10);
  EXPECT_EQ(GET_Y_LPARAM(msg.lParam), 20);
  // The low word of wParam lists the buttons and modifier keys held during the press, so Control
  // shows up beside the left button.
  EXPECT_EQ(msg.wParam, MK_LBUTTON | MK_CONTROL);
  QMouseEvent dbl(QEvent::MouseButtonDblClick, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &dbl);
  ASSERT_TRUE(Next(msg, WM_LBUTTONDBLCLK));
  QMouseEvent x1(QEvent::MouseButtonPress, at, global, Qt::XButton1, Qt::XButton1, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &x1);
  ASSERT_TRUE(Next(msg, WM_XBUTTONDOWN));
  // Both extra buttons share one message. Which of them was pressed is in the high word of wParam.
  EXPECT_EQ(GET_XBUTTON_WPARAM(msg.wParam), XBUTTON1);
  // Qt and the window messages both count 120 for a wheel notch, and a vertical turn keeps its
  // sign.
  QWheelEvent wheel(at, global, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(w, &wheel);
  ASSERT_TRUE(Next(msg, WM_MOUSEWHEEL));
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(msg.wParam), 120);
  // The horizontal sign is reversed between the two: Qt's -120 is a tilt to the right, which
  // WM_MOUSEHWHEEL reports as +120.
  QWheelEvent tiltRight(at, global, QPoint(), QPoint(-120, 0), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(w, &tiltRight);
  ASSERT_TRUE(Next(msg, WM_MOUSEHWHEEL));
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(msg.wParam), 120);

  // A procedure that calls the top strip its caption gets non-client messages there.
  Recorder::Get().On(WM_NCHITTEST, [](HWND h, WPARAM, LPARAM lp, LRESULT& r) {
    POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    ScreenToClient(h, &p);
    // The hit test receives screen coordinates, hence the conversion first. The press at client y
    // 20 falls in the caption strip, while the later release at y 100 is still client area and
    // stays WM_RBUTTONUP.
    r = p.y < 30 ? HTCAPTION : HTCLIENT;
    return true;
  });
  QMouseEvent captionPress(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &captionPress);
  ASSERT_TRUE(Next(msg, WM_NCLBUTTONDOWN));
  EXPECT_EQ(static_cast<LRESULT>(msg.wParam), HTCAPTION);
  // The right-button release reaches the default procedure, which asks for the context menu.
  const QPointF low(10, 100);
  QMouseEvent rup(QEvent::MouseButtonRelease, low, w->mapToGlobal(low.toPoint()), Qt::RightButton, Qt::NoButton,
                  Qt::NoModifier);
  QCoreApplication::sendEvent(w, &rup);
  ASSERT_TRUE(Next(msg, WM_RBUTTONUP));
  // The context menu request is sent during this dispatch, not posted, so it can be counted right
  // away.
  DispatchMessageW(&msg);
  EXPECT_EQ(Recorder::Get().Count(WM_CONTEXTMENU, hwnd_), 1);
}

TEST_F(WindowInput, DoubleClickWithoutTheClassStyleIsASecondPress) {
  ASSERT_TRUE(Make(0));
  QWidget* w = Widget();
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), w->mapToGlobal(QPoint(5, 5)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &dbl);
  MSG msg{};
  // No filter here: the first message other than paint and timer has to be the press itself. A
  // filter would silently drop a double-click message that came before it.
  ASSERT_TRUE(Next(msg, 0));
  EXPECT_EQ(msg.message, WM_LBUTTONDOWN);
}

TEST_F(WindowInput, PaintErasesWithTheClassBrushThenShowsPresentedFrames) {
  ASSERT_TRUE(Make());
  InvalidateRect(hwnd_, nullptr, TRUE);
  // Reset after the invalidation, so that the counts below cover the update alone.
  Recorder::Get().Reset();
  UpdateWindow(hwnd_);  // synchronous
  EXPECT_EQ(Recorder::Get().Count(WM_PAINT, hwnd_), 1);
  // The TRUE given to InvalidateRect asks for the erase. The paint then sends WM_ERASEBKGND once,
  // which fills the client with the class brush.
  EXPECT_EQ(Recorder::Get().Count(WM_ERASEBKGND, hwnd_), 1);
  QImage shot = Widget()->grab().toImage();
  EXPECT_EQ(shot.pixelColor(5, 5), QColor(0, 0, 255));  // the class brush
  int w = 0, h = 0;
  ASSERT_TRUE(plat::detail::ClientPixelSize(hwnd_, w, h));
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  QImage frame(w, h, QImage::Format_ARGB32_Premultiplied);
  frame.fill(QColor(255, 0, 0));
  Recorder::Get().Reset();
  // The result is true because the window is visible. The hidden case in the next test gets false
  // for the same call.
  ASSERT_TRUE(plat::detail::PresentToWindow(hwnd_, frame, true));
  EXPECT_EQ(Recorder::Get().Count(WM_PAINT, hwnd_), 0);  // a present is not a paint request
  shot = Widget()->grab().toImage();
  EXPECT_EQ(shot.pixelColor(100, 100), QColor(255, 0, 0));
  EXPECT_EQ(GetDpiForWindow(hwnd_), 96u);  // the offscreen screen
}

// A frame presented while the window is hidden is what its show paints, unless the window was
// invalidated or resized since.
TEST_F(WindowInput, AFramePresentedWhileHiddenIsShownWithoutAPaintRequest) {
  // One step taken between the hidden present and the show, with the number of WM_PAINT messages
  // the show should then cause.
  struct Case {
    const char* name;
    bool invalidate, resize;
    int paints;
  };
  const Case cases[] = {{"kept", false, false, 0}, {"invalidated", true, false, 1}, {"resized", false, true, 1}};
  for (const Case& k : cases) {
    ASSERT_TRUE(Make(0, WS_POPUP)) << k.name;
    // Clears the update region left from creation, so that a paint request after the show can come
    // only from the step under test.
    ValidateRect(hwnd_, nullptr);
    QImage frame(320, 240, QImage::Format_ARGB32_Premultiplied);
    frame.fill(QColor(255, 0, 0));
    EXPECT_FALSE(plat::detail::PresentToWindow(hwnd_, frame, true)) << k.name;  // nobody sees it yet
    if (k.invalidate) InvalidateRect(hwnd_, nullptr, TRUE);
    if (k.resize) SetWindowPos(hwnd_, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Reset after the step, so that messages from the resize or invalidation are not counted with
    // those of the show.
    Recorder::Get().Reset();
    ShowWindow(hwnd_, SW_SHOWNA);
    // The grab renders the widget, so any painting the show still owes has happened before the
    // count is read.
    const QImage shot = Widget()->grab().toImage();
    EXPECT_EQ(Recorder::Get().Count(WM_PAINT, hwnd_), k.paints) << k.name;
    if (k.paints == 0) EXPECT_EQ(shot.pixelColor(100, 100), QColor(255, 0, 0)) << k.name;
    // Each round needs a fresh hidden window. The old one goes before Make overwrites hwnd_, and
    // the null keeps a stale handle from TearDown.
    DestroyWindow(hwnd_);
    hwnd_ = nullptr;
  }
}

TEST_F(WindowInput, ShowStatesAndGeometryInPhysicalPixels) {
  ASSERT_TRUE(Make(0, WS_OVERLAPPEDWINDOW));
  EXPECT_FALSE(IsWindowVisible(hwnd_));
  // ShowWindow returns whether the window was visible before, so the first show gives false
  // although it succeeds.
  EXPECT_FALSE(ShowWindow(hwnd_, SW_SHOW));
  EXPECT_TRUE(IsWindowVisible(hwnd_));
  ShowWindow(hwnd_, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(hwnd_));
  ShowWindow(hwnd_, SW_RESTORE);
  EXPECT_FALSE(IsIconic(hwnd_));
  Recorder::Get().Reset();
  ASSERT_TRUE(SetWindowPos(hwnd_, nullptr, 40, 50, 500, 400, SWP_NOZORDER));
  // The size given is the window's, frame included; WM_SIZE reports the client area.
  RECT wr{}, c{};
  GetWindowRect(hwnd_, &wr);
  GetClientRect(hwnd_, &c);
  EXPECT_EQ(wr.right - wr.left, 500);
  EXPECT_EQ(wr.bottom - wr.top, 400);
  // The frame's thickness is not fixed here, so the client width is checked against bounds: more
  // than 400 and at most the window's 500.
  EXPECT_LE(c.right, 500);
  EXPECT_GT(c.right, 400);
  bool sizeSeen = false;
  for (auto& s : Recorder::Get().All()) {
    // WM_SIZE packs the client width in the low word and the height in the high word. One message
    // that agrees with GetClientRect is enough, since others may report sizes on the way.
    if (s.msg == WM_SIZE && LOWORD(s.lParam) == c.right && HIWORD(s.lParam) == c.bottom) sizeSeen = true;
  }
  EXPECT_TRUE(sizeSeen);
  EXPECT_EQ(Recorder::Get().Count(WM_WINDOWPOSCHANGING, hwnd_), 1);
}

TEST(WindowMessageBox, TestHookAnswersWithoutAPerson) {
  testenv::EnsureQtApp();
  setenv("PELLAVO_TEST_HOOKS", "1", 1);
  // The answer may be a button's name or its numeric id: "no" gives IDNO here, and "6" below gives
  // IDYES.
  setenv("PELLAVO_TEST_MSGBOX_ANSWER", "no", 1);
  EXPECT_EQ(MessageBoxW(nullptr, L"Delete?", L"Pellavo", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2), IDNO);
  const auto last = plat::LastTestMessageBox();
  EXPECT_EQ(last.text, L"Delete?");
  EXPECT_EQ(last.caption, L"Pellavo");
  EXPECT_EQ(last.type, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
  setenv("PELLAVO_TEST_MSGBOX_ANSWER", "6", 1);
  EXPECT_EQ(MessageBoxW(nullptr, L"x", L"y", MB_YESNO), IDYES);
  // The environment is shared by the whole process, so both variables are removed before another
  // test can show a message box.
  unsetenv("PELLAVO_TEST_MSGBOX_ANSWER");
  unsetenv("PELLAVO_TEST_HOOKS");
}

TEST_F(WindowInput, SessionEndAsksThenEndsThenClosesTheWindow) {
  ASSERT_TRUE(Make());
  plat::InstallSessionEndHandling();
  Recorder::Get().Reset();
  ASSERT_EQ(raise(SIGTERM), 0);  // handled: the process keeps running
  // The signal is taken up by the UI thread's loop, not by the signal handler.
  EXPECT_EQ(Recorder::Get().Count(WM_QUERYENDSESSION, hwnd_), 0);
  // Pumping lets the UI thread take up the signal. Waiting for the window to be gone, the last
  // step of the sequence, means all four messages are recorded before they are compared, and the
  // limit of 10000 ms stops an endless wait.
  ASSERT_TRUE(plat::WaitServingSentMessages(
      [&] {
        wintest::Pump();
        return !IsWindow(hwnd_);
      },
      10000));
  const auto seq = Recorder::Get().Sequence(nullptr, {WM_QUERYENDSESSION, WM_ENDSESSION, WM_CLOSE, WM_DESTROY});
  const std::vector<UINT> expected = {WM_QUERYENDSESSION, WM_ENDSESSION, WM_CLOSE, WM_DESTROY};
  EXPECT_EQ(seq, expected);
  auto all = Recorder::Get().All();
  for (auto& s : all) {
    if (s.msg == WM_ENDSESSION) {
      // TRUE tells the window that the session really is ending.
      EXPECT_EQ(s.wParam, static_cast<WPARAM>(TRUE));
    }
  }
}

TEST_F(WindowInput, ARefusedSessionEndKeepsTheWindow) {
  ASSERT_TRUE(Make());
  Recorder::Get().On(WM_QUERYENDSESSION, [](HWND, WPARAM, LPARAM, LRESULT& r) {
    r = FALSE;
    return true;
  });
  // Runs the session end directly on this thread without a signal, and returns false because the
  // window refused.
  EXPECT_FALSE(plat::RunSessionEnd("test"));
  // Gives a close that might have been posted the chance to arrive before the window is checked.
  wintest::Pump();
  EXPECT_TRUE(IsWindow(hwnd_));
  auto all = Recorder::Get().All();
  int ends = 0;
  for (auto& s : all) {
    if (s.msg == WM_ENDSESSION) {
      ++ends;
      // A refusal is still followed by one WM_ENDSESSION, with FALSE, which tells the window that
      // the session goes on.
      EXPECT_EQ(s.wParam, static_cast<WPARAM>(FALSE));
    }
  }
  EXPECT_EQ(ends, 1);
}


namespace {
// Written on the listener's thread and read on the test's thread, hence atomic.
std::atomic<int> g_signalTold{0};
std::atomic<std::thread::id> g_signalToldOn{};
void RecordSignalTold() {
  // The thread id is stored before the count is raised, so a test that sees the new count also
  // reads the id that belongs to it.
  g_signalToldOn.store(std::this_thread::get_id());
  ++g_signalTold;
}
}  // namespace

// A session signal is told to the listener on the layer's own thread while the UI thread
// has not taken it up, and counts as answered once the UI thread ran the session end,
// whatever the windows said.
TEST_F(WindowInput, ASessionSignalReachesTheListenerWithoutTheUiThreadAndIsAnsweredByIt) {
  ASSERT_TRUE(Make());
  plat::InstallSessionEndHandling();
  plat::SetSessionSignalListener(&RecordSignalTold);
  // The window refuses, which shows that a signal counts as answered even when the session does
  // not end.
  Recorder::Get().On(WM_QUERYENDSESSION, [](HWND, WPARAM, LPARAM, LRESULT& r) {
    r = FALSE;
    return true;
  });
  // The counters run for the whole process and other tests raise signals too, so the checks
  // compare against these starting values.
  const unsigned raised = plat::SessionSignalsRaised(), answered = plat::SessionSignalsAnswered();
  const int told = g_signalTold.load();
  ASSERT_EQ(raise(SIGTERM), 0);
  EXPECT_EQ(plat::SessionSignalsRaised(), raised + 1);
  // No message is pumped here: the listener hears of the signal all the same.
  for (int i = 0; i < 500 && g_signalTold.load() == told; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(g_signalTold.load(), told + 1);
  EXPECT_NE(g_signalToldOn.load(), std::this_thread::get_id());
  // The UI thread has not pumped since the signal, so nothing can have been answered yet, although
  // the listener was already told.
  EXPECT_EQ(plat::SessionSignalsAnswered(), answered);
  ASSERT_TRUE(plat::WaitServingSentMessages(
      [&] {
        wintest::Pump();
        return plat::SessionSignalsAnswered() == raised + 1;
      },
      10000));
  // Refused: the window stays, and the answered signal is the UI thread's to judge.
  EXPECT_TRUE(IsWindow(hwnd_));
  // The listener is not tied to the window or the fixture, so it is taken back here. Otherwise a
  // signal raised by a later test would still reach it.
  plat::SetSessionSignalListener(nullptr);
}

TEST_F(WindowInput, DroppedFilesArriveAsWmDropFiles) {
  ASSERT_TRUE(Make());
  DragAcceptFiles(hwnd_, TRUE);
  QMimeData mime;
  // Two local files and one web address. The drop below has to report two, in this order.
  mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a b.jpg")), QUrl::fromLocalFile(QStringLiteral("/tmp/사진.png")),
                QUrl(QStringLiteral("https://example.com/x.png"))});
  // Qt hands a drop to the widget that accepted the drag's entry.
  auto dropOn = [&](QWidget* w) {
    QDragEnterEvent enter(QPoint(12, 34), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &enter);
    QDropEvent drop(QPointF(12, 34), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &drop);
  };
  dropOn(Widget());
  MSG msg{};
  ASSERT_TRUE(Next(msg, WM_DROPFILES));
  auto hdrop = reinterpret_cast<HDROP>(msg.wParam);
  // The index 0xFFFFFFFF asks for the number of files instead of a name.
  ASSERT_EQ(DragQueryFileW(hdrop, 0xFFFFFFFFu, nullptr, 0), 2u);  // local files only
  wchar_t buf[64];
  // The length counts characters without the terminator: 5 for "/tmp/", 2 for the Korean name and
  // 4 for ".png" make 11.
  EXPECT_EQ(DragQueryFileW(hdrop, 1, buf, 64), 11u);
  EXPECT_STREQ(buf, L"/tmp/사진.png");
  POINT pt{};
  ASSERT_TRUE(DragQueryPoint(hdrop, &pt));
  EXPECT_EQ(pt.x, 12);
  EXPECT_EQ(pt.y, 34);
  // Whoever retrieves WM_DROPFILES owns the handle in it and releases it with DragFinish.
  DragFinish(hdrop);
  // A drop the window never takes is released with the window.
  dropOn(Widget());
  // The second WM_DROPFILES is still in the queue at this point, so its handle has no receiver to
  // finish it.
  DestroyWindow(hwnd_);
  // Without the window accepting files nothing is posted.
  ASSERT_TRUE(Make());
  // Accepting files is a setting of one window. The new window has not called DragAcceptFiles, so
  // the same drop leaves it without a message.
  dropOn(Widget());
  EXPECT_FALSE(Next(msg, WM_DROPFILES));
}
