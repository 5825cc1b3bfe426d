// Ctrl+E in the program's own window, headless, against pellavo-fake-editor: the hand-over of
// an oriented JPEG (arguments, descriptors, sealed section, strings and pixels), a save with
// its EXIF transplant, PEPH and the re-listing that shows the copy, a second Ctrl+E bringing
// the open editor forward, the crash limit and the fallback after it, the state dump, the
// size question, and a viewer ended by SIGTERM leaving its editor running.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ipc/session_wire.h"
#include "platform/text/text.h"
#include "tests/app/viewer_process.h"
#include "tests/support/key_events.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/foundation/user_write_guard.h"
#include "viewer/integration/editor_exif.h"
#include "viewer/integration/editor_launch.h"
#include "viewer/integration/editor_sessions.h"
#include "viewer/metadata/transplant/transplant_internal.h"
#include "viewer/window/app_window.h"

using foundation::Lang;
using views::Notification;

namespace {

using namespace std::chrono_literals;
using testwin::Pump;

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Events(const std::string& log, const std::string& event) {
  std::vector<std::string> out;
  for (const auto& l : ReadLines(log))
    if (l.find("\"event\":\"" + event + "\"") != std::string::npos) out.push_back(l);
  return out;
}

int LogCount(const std::string& text) {
  const auto lines = integration::RecentLauncherLog();
  return static_cast<int>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

std::string LogLine(const std::string& text) {
  const auto lines = integration::RecentLauncherLog();
  for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    if (it->find(text) != std::string::npos) return *it;
  return std::string();
}

// The four B,G,R,A means of a quadrant in the fake's section event.
std::vector<int> Quadrant(const std::string& section, const char* name) {
  const std::regex re(std::string("\"") + name + "\":\\[(\\d+),(\\d+),(\\d+),(\\d+)\\]");
  std::smatch m;
  if (!std::regex_search(section, m, re)) return {};
  return {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])};
}

unsigned long long Field(const std::string& json, const char* name) {
  const std::regex re(std::string("\"") + name + "\":(\\d+)");
  std::smatch m;
  return std::regex_search(json, m, re) ? std::stoull(m[1]) : ~0ull;
}

// photo.jpg stored 1600 × 600 with orientation 6: shown upright it is 600 × 1600, its top
// half green and its bottom half red. It carries GPS, Make and Model.
void MakePhoto(const std::string& path) {
  int status = 0;
  const std::string out = testtool::Run(
      "convert -size 800x600 xc:lime xc:red +append -quality 95 '" + path +
          "' && exiftool -q -overwrite_original -Make=Pellcam -Model=P1 -Orientation#=6 -GPSLatitude=60.1 "
          "-GPSLatitudeRef=N -GPSLongitude=24.9 -GPSLongitudeRef=E '" +
          path + "' 2>&1",
      &status);
  ASSERT_EQ(status, 0) << out;
}

class EditorWindowTest : public testwin::HookedViewerWindowTest {
 protected:
  void SetUp() override {
    HookedViewerWindowTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(testtool::RequireTool("convert"));
    ASSERT_TRUE(testtool::RequireTool("exiftool"));
    dir_ = testenv::MakeTempDir("editor-window");
    photo_ = dir_ + "/photo.jpg";
    log_ = dir_ + "/fake.log";
    MakePhoto(photo_);
    ::setenv("PELLAVO_EDITOR_EXE", PELLAVO_FAKE_EDITOR, 1);
    ::setenv("PELLAVO_FAKE_EDITOR_LOG", log_.c_str(), 1);
    // The fallback's external editor: a program that takes its file and ends.
    ctx->settings.values.ExternalEditorPath = L"/bin/true";
    ctx->settings.values.EditorMode = 0;
    ctx->settings.values.EditorShowSaved = true;
    ctx->settings.values.EditorKeepGps = false;
    Control(2, 0);
    Control(3, 0);
    Control(1, 0);
    // The test folder lies in the temporary folder, which the copy would otherwise leave.
    Control(4, 1);
    window::OpenFile(*ctx, plat::Utf8ToWide(photo_), window::OpenIntent::User);
    ASSERT_TRUE(Shows(plat::Utf8ToWide(photo_), 0));
  }

  void TearDown() override {
    Pump([] { return integration::Sessions().empty(); }, 15s);
    HookedViewerWindowTest::TearDown();
  }

  void Control(WPARAM control, LPARAM value) { SendMessageW(hwnd, window::kMsgTestEditor, control, value); }

  void Script(const std::string& steps) { ::setenv("PELLAVO_FAKE_EDITOR_SCRIPT", steps.c_str(), 1); }

  void CtrlE() { testenv::SendToolkitKey(hwnd, 'E', testenv::kControl); }

  bool WaitEvents(const std::string& event, std::size_t n, std::chrono::milliseconds limit = 20s) {
    return Pump([&] { return Events(log_, event).size() >= n; }, limit);
  }

  bool WaitLog(const std::string& text, int n = 1, std::chrono::milliseconds limit = 20s) {
    return Pump([&] { return LogCount(text) >= n; }, limit);
  }

  std::string dir_, photo_, log_;
};

TEST_F(EditorWindowTest, CtrlEHandsTheOrientedPhotoToTheEditor) {
  Script("open;close");
  const int prepares = LogCount("prepare seq=");
  const int opened = LogCount("editor opened total=");
  CtrlE();
  ASSERT_TRUE(WaitEvents("exit", 1)) << testing::PrintToString(ReadLines(log_));
  ASSERT_TRUE(WaitLog("editor opened total=", opened + 1));
  EXPECT_EQ(LogCount("prepare seq=") - prepares, 1);
  EXPECT_NE(LogLine("prepare seq=").find(photo_), std::string::npos);
  EXPECT_FALSE(LogLine("prepared 600x1600 src=600x1600 flags=0x0 ").empty()) << LogLine("prepared ");
  const std::string launch = LogLine("launch pid=");
  ASSERT_FALSE(launch.empty());

  const std::string start = Events(log_, "start").at(0);
  const std::regex argv("\"argv\":\\[\"[^\"]*\",\"--pep\",\"1\",\"--session\",\"[0-9a-f]{32}\",\"--section\",\"0x3\","
                        "\"--reply-hwnd\",\"0x[0-9A-F]+\",\"--reply-pid\",\"" +
                        std::to_string(::getpid()) + "\",\"--theme\",\"dark\"(,\"--lang\",\"[^\"]+\")?\\]");
  EXPECT_TRUE(std::regex_search(start, argv)) << start;
  EXPECT_NE(start.find("\"fds\":[0,1,2,3,4]"), std::string::npos) << start;

  const std::string section = Events(log_, "section").at(0);
  EXPECT_NE(section.find("\"seals\":[\"SHRINK\",\"GROW\",\"WRITE\""), std::string::npos) << section;
  EXPECT_EQ(Field(section, "size"), Field(section, "totalBytes"));
  EXPECT_EQ(Field(section, "width"), 600u);
  EXPECT_EQ(Field(section, "height"), 1600u);
  EXPECT_EQ(Field(section, "srcWidth"), 600u);
  EXPECT_EQ(Field(section, "srcHeight"), 1600u);
  EXPECT_EQ(Field(section, "stride"), 2400u);
  EXPECT_EQ(Field(section, "flags"), 0u);
  const std::u16string units[4] = {plat::WideToUtf16(plat::Utf8ToWide(photo_)), plat::WideToUtf16(plat::Utf8ToWide(dir_)),
                                   u"photo-edit.jpg", u"photo.jpg"};
  unsigned long long offset = 128;
  for (const auto& u : units) offset += 2 * u.size() + 2;
  EXPECT_EQ(Field(section, "pixelOffset"), (offset + 3) / 4 * 4);
  EXPECT_EQ(Field(section, "magic"), 0x50454831u);
  EXPECT_EQ(Field(section, "headerBytes"), 128u);
  EXPECT_EQ(Field(section, "version"), 1u);
  EXPECT_EQ(Field(section, "pixelFormat"), 1u);
  EXPECT_EQ(Field(section, "pixelBytes"), 2400u * 1600u);
  EXPECT_EQ(Field(section, "pixelOffset") + Field(section, "pixelBytes"), Field(section, "totalBytes"));
  // The strings lie one after the other behind the header, each with its terminating unit.
  unsigned long long at = 128;
  const char* const refs[4] = {"sourcePathRef", "outDirRef", "suggestedLeafRef", "displayNameRef"};
  for (int i = 0; i < 4; ++i) {
    const std::regex ref(std::string("\"") + refs[i] + "\":\\{\"offset\":(\\d+),\"chars\":(\\d+)\\}");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(section, m, ref)) << refs[i] << " in " << section;
    EXPECT_EQ(std::stoull(m[1]), at) << refs[i];
    EXPECT_EQ(std::stoull(m[2]), units[i].size()) << refs[i];
    at += 2 * units[i].size() + 2;
  }
  EXPECT_NE(section.find("\"sourcePath\":\"" + photo_ + "\",\"outDir\":\"" + dir_ +
                         "\",\"suggestedLeaf\":\"photo-edit.jpg\",\"displayName\":\"photo.jpg\""),
            std::string::npos)
      << section;
  for (const char* q : {"TL", "TR"}) {
    const auto p = Quadrant(section, q);
    ASSERT_EQ(p.size(), 4u) << section;
    EXPECT_GT(p[1], 220) << q;
    EXPECT_LT(p[2], 40) << q;
  }
  for (const char* q : {"BL", "BR"}) {
    const auto p = Quadrant(section, q);
    ASSERT_EQ(p.size(), 4u) << section;
    EXPECT_LT(p[1], 40) << q;
    EXPECT_GT(p[2], 220) << q;
  }
}

TEST_F(EditorWindowTest, SaveTransplantsExifNotifiesAndShowsTheCopy) {
  Script("open;save:invert;wait-peph:5000;close");
  const int reenum = LogCount("reenumerate keep=" + dir_ + "/photo-edit.jpg");
  CtrlE();
  ASSERT_TRUE(WaitEvents("exit", 1, 30s)) << testing::PrintToString(ReadLines(log_));
  ASSERT_TRUE(WaitLog("exif transplant ok"));
  EXPECT_NE(LogLine("saved #1 ").find(dir_ + "/photo-edit.jpg"), std::string::npos);
  EXPECT_NE(LogLine("exif transplant ok").find("gps=removed"), std::string::npos) << LogLine("exif transplant ok");
  const std::string copy = dir_ + "/photo-edit.jpg";
  int status = 0;
  const std::string tags =
      testtool::Run("exiftool -s -s -s -Make -Model -Orientation# -Software -GPSLatitude '" + copy + "'", &status);
  EXPECT_EQ(tags, "Pellcam\nP1\n1\n" + plat::WideToUtf8(integration::SoftwareText()) + "\n") << tags;
  const auto peph = Events(log_, "peph");
  ASSERT_EQ(peph.size(), 1u);
  EXPECT_NE(peph[0].find("\"senderPid\":" + std::to_string(::getpid()) + ",\"kind\":1,\"path\":\"" + copy + "\""),
            std::string::npos)
      << peph[0];
  // After CLOSED the folder is listed again keeping the copy, which is then on screen.
  ASSERT_TRUE(WaitLog("reenumerate keep=" + copy, reenum + 1)) << LogLine("reenumerate");
  const std::wstring wcopy = plat::Utf8ToWide(copy);
  ASSERT_TRUE(
      Pump([&] { return ctx->shownPath == wcopy && !ctx->opening.anchorWait && ctx->shown.shownImage.pixels; }, 20s));
  const vrellcore::ImageData& img = ctx->shown.shownImage;
  ASSERT_GT(img.height, img.width);
  auto px = [&](std::uint32_t y) { return img.pixels.get() + static_cast<std::size_t>(y) * img.stride + img.width / 2 * 4; };
  const std::uint8_t* top = px(img.height / 4);
  const std::uint8_t* bottom = px(img.height * 3 / 4);
  // Green and red inverted: magenta above, cyan below (B, G, R).
  EXPECT_GT(top[0], 200);
  EXPECT_LT(top[1], 60);
  EXPECT_GT(top[2], 200);
  EXPECT_GT(bottom[0], 200);
  EXPECT_GT(bottom[1], 200);
  EXPECT_LT(bottom[2], 60);
}

// A quit while the copy is being rewritten: the transplant holds the user-write guard, so the
// exit watchdog, which counts the guarded writes before it ends the process, finds one and
// waits; the quit's join of the worker returns with the EXIF in the copy.
TEST_F(EditorWindowTest, AQuitDuringTheTransplantWaitsForTheCopy) {
  static std::atomic<int> writesSeen{-1};
  static std::atomic<bool> paused{false}, release{false};
  writesSeen = -1;
  paused = false;
  release = false;
  metadata::TransplantTestHooks hooks;
  hooks.pause = [](int stage, const std::string&) {
    if (stage != 2) return;
    writesSeen = foundation::UserWritesInProgress().load();
    paused = true;
    for (int i = 0; i < 1000 && !release; ++i) std::this_thread::sleep_for(10ms);
  };
  metadata::SetTransplantHooksForTest(&hooks);
  struct Unhook {
    ~Unhook() { metadata::SetTransplantHooksForTest(nullptr); }
  } unhook;
  Script("open;save:invert;wait-peph:5000;close");
  CtrlE();
  ASSERT_TRUE(Pump([] { return paused.load(); }, 30s)) << testing::PrintToString(ReadLines(log_));
  EXPECT_EQ(writesSeen.load(), 1);
  // The watchdog's look at the guard: a write runs, so it would defer the end.
  foundation::TerminatePending() = true;
  const int writes = foundation::UserWritesInProgress().load();
  foundation::TerminatePending() = false;
  EXPECT_EQ(writes, 1);
  // The quit stops the worker, which finishes the job in hand first.
  std::thread quit([] { integration::StopExifWorker(); });
  std::this_thread::sleep_for(200ms);
  release = true;
  quit.join();
  EXPECT_EQ(foundation::UserWritesInProgress().load(), 0);
  int status = 0;
  const std::string make = testtool::Run("exiftool -s -s -s -Make '" + dir_ + "/photo-edit.jpg'", &status);
  EXPECT_EQ(make, "Pellcam\n");
}

TEST_F(EditorWindowTest, SecondCtrlEBringsTheOpenEditorForward) {
  Script("open;hold:2500;close");
  const int front = LogCount("-> front");
  CtrlE();
  ASSERT_TRUE(WaitLog("editor opened total=", LogCount("editor opened total=") + 1));
  CtrlE();
  ASSERT_TRUE(WaitLog("-> front", front + 1));
  const std::string line = LogLine("-> front");
  EXPECT_NE(line.find("already open pid="), std::string::npos) << line;
  ASSERT_TRUE(WaitEvents("exit", 1));
  EXPECT_EQ(Events(log_, "start").size(), 1u);
}

// An editor that has ended while its exit is still on its way does not keep the picture busy:
// the next request ends its session and starts a new editor instead of looking for it.
TEST_F(EditorWindowTest, AnEndedEditorIsNotBroughtForward) {
  // The editor holds a moment between its open and its exit: with both messages queued at
  // once, the pump below would run the exit too and end the session it waits to see opened.
  Script("open;hold:500;exit:0");
  const int front = LogCount("-> front"), exited = LogCount("exited pid=");
  CtrlE();
  ASSERT_TRUE(Pump([] { return !integration::Sessions().empty() && integration::Sessions().front().opened; }));
  // No messages run meanwhile: the exit message waits in the queue.
  for (int i = 0; i < 1000 && Events(log_, "exit").empty(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(Events(log_, "exit").size(), 1u);
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(integration::OpenEditor(*ctx, false, 0, 0, 0, 0));
  EXPECT_EQ(LogCount("-> front"), front);
  EXPECT_EQ(LogCount("exited pid="), exited + 1);
  EXPECT_NE(LogLine("exited pid=").find("(CLOSED reply lost — treated as closed)"), std::string::npos);
  ASSERT_TRUE(WaitEvents("start", 2));
  ASSERT_TRUE(WaitEvents("exit", 2));
}

TEST_F(EditorWindowTest, ThreeAbnormalExitsDisableTheEditorThenFallBack) {
  Script("exit:7");
  const int exits = LogCount("code=7 closed=0 saves=0 abnormal=1");
  for (int i = 1; i <= 3; ++i) {
    CtrlE();
    ASSERT_TRUE(WaitLog("code=7 closed=0 saves=0 abnormal=1", exits + i)) << i;
    ASSERT_TRUE(Pump([] { return integration::Sessions().empty(); }));
  }
  EXPECT_NE(LogLine("disabled for this run").find("disabled for this run (abnormal exits=3)"), std::string::npos);
  const int fallbacks = LogCount("builtin unavailable (disabled) -> external fallback");
  CtrlE();
  ASSERT_TRUE(WaitLog("builtin unavailable (disabled) -> external fallback", fallbacks + 1));
  EXPECT_EQ(Events(log_, "start").size(), 3u);
  // The state dump tells the same; control 3 gives the editor back.
  Control(0, 0);
  std::ifstream in(plat::WideToUtf8(window::TestDumpPath(L"xq-editor-state.txt")), std::ios::binary);
  std::stringstream dump;
  dump << in.rdbuf();
  const std::string text = dump.str();
  EXPECT_EQ(text.rfind("\xEF\xBB\xBF" "exe=" PELLAVO_FAKE_EDITOR "\navailable=0\n", 0), 0u) << text;
  EXPECT_NE(text.find("\ndisabled=1\nabnormalExits=3\nfallbackCount=1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nnavPath=" + photo_ + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nlastPrepared=w=600 h=1600 srcW=600 srcH=1600 flags=0 "), std::string::npos) << text;
  Control(3, 0);
  EXPECT_FALSE(integration::EditorDisabled());
}

TEST_F(EditorWindowTest, DeclinedSizeQuestionLeavesNothingPending) {
  // A region 20000 × 10 asks: a side is above the editor's limit although the area is small.
  Script("open;close");
  Control(1, 2);
  const int declined = LogCount("too large 20000x10 — cancelled");
  EXPECT_TRUE(integration::OpenEditor(*ctx, true, 0, 0, 20000, 10));
  EXPECT_EQ(LogCount("too large 20000x10 — cancelled"), declined + 1);
  EXPECT_EQ(integration::PreparingSequence(*ctx), 0u);
  // The next request is not refused as busy.
  Control(1, 0);
  CtrlE();
  ASSERT_TRUE(WaitEvents("exit", 1));
  EXPECT_EQ(Events(log_, "start").size(), 1u);
}

TEST_F(EditorWindowTest, FineAngleIsNoticedAndTurnedToTheNearestQuarter) {
  std::vector<std::wstring> notices;
  ctx->notification.redirect = [&](const wchar_t* text, unsigned long, Notification::Category) {
    notices.emplace_back(text ? text : L"");
    return false;
  };
  ctx->viewport.SetRotation(45);
  Script("open;close");
  CtrlE();
  ASSERT_TRUE(WaitEvents("exit", 1));
  ctx->notification.redirect = nullptr;
  const std::wstring expected = Lang("Cmd.EditorFineAngleDropped");
  EXPECT_NE(std::find(notices.begin(), notices.end(), expected), notices.end()) << expected;
  EXPECT_NE(LogLine("prepare seq=").find(" rot=45 "), std::string::npos) << LogLine("prepare seq=");
  const std::string section = Events(log_, "section").at(0);
  EXPECT_EQ(Field(section, "width"), 1600u);
  EXPECT_EQ(Field(section, "height"), 600u);
  // Turned clockwise: the green top of the upright picture is now on the right.
  const auto right = Quadrant(section, "TR"), left = Quadrant(section, "TL");
  ASSERT_EQ(right.size(), 4u);
  ASSERT_EQ(left.size(), 4u);
  EXPECT_GT(right[1], 220);
  EXPECT_GT(left[2], 220);
}

TEST_F(EditorWindowTest, AnAnimationHandsOverTheFrameOnDisplay) {
  const std::string anim = dir_ + "/anim.gif";
  int status = 0;
  testtool::Run("convert -delay 50 -size 40x30 xc:red xc:blue -loop 0 '" + anim + "' 2>&1", &status);
  ASSERT_EQ(status, 0);
  window::OpenFile(*ctx, plat::Utf8ToWide(anim), window::OpenIntent::User);
  ASSERT_TRUE(Pump([&] { return ctx->shownPath == plat::Utf8ToWide(anim) && ctx->animPlayer.frameCount == 2; }));
  Script("open;close");
  CtrlE();
  ASSERT_TRUE(WaitEvents("exit", 1));
  EXPECT_NE(LogLine("prepare seq=").find(" anim=1 "), std::string::npos) << LogLine("prepare seq=");
  const std::string section = Events(log_, "section").at(0);
  EXPECT_EQ(Field(section, "flags"), 0x08u) << section;
  EXPECT_EQ(Field(section, "width"), 40u);
  EXPECT_EQ(Field(section, "height"), 30u);
  EXPECT_NE(section.find("\"suggestedLeaf\":\"anim-edit.png\""), std::string::npos) << section;
}

// A PEPE record of 74 bytes (empty text) for the session whose id starts with idByte.
std::vector<std::uint8_t> PepeRecord(std::uint8_t idByte, std::uint32_t type) {
  std::vector<std::uint8_t> r(74, 0);
  const std::uint32_t magic = integration::kPepeMagic, version = 1;
  std::memcpy(r.data(), &magic, 4);
  std::memcpy(r.data() + 4, &version, 4);
  r[8] = idByte;
  std::memcpy(r.data() + 24, &type, 4);
  return r;
}

// A message-only window of its own class.
HWND ClassWindow(const wchar_t* className, WNDPROC proc, const wchar_t* title) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.lpszClassName = className;
  RegisterClassExW(&wc);
  return CreateWindowExW(0, className, title, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

// The reply rules past the record's own form: a known session, and a sender window of the
// session's editor (none only for ERROR).
TEST(EditorReplyAcceptance, SessionAndSenderRules) {
  testenv::EnsureQtApp();
  HWND own = ClassWindow(L"EditorReplyAcceptanceSender", &DefWindowProcW, L"sender");
  ASSERT_NE(own, nullptr);
  const struct {
    std::uint8_t id;
    DWORD sessionPid;
    bool withSender;
    std::uint32_t type;
    bool accepted;
  } cases[] = {
      {0xA1, static_cast<DWORD>(::getpid()), true, 1, true},    // its editor's window
      {0xA2, static_cast<DWORD>(::getpid()), true, 1, false},   // no such session
      {0xA1, static_cast<DWORD>(::getpid()), false, 1, false},  // OPENED needs a sender
      {0xA1, static_cast<DWORD>(::getpid()), false, 4, true},   // ERROR may come without one
      {0xA1, 1, true, 2, false},                                // a window of another process
  };
  for (const auto& c : cases) {
    integration::Session s;
    s.id[0] = 0xA1;
    s.pid = c.sessionPid;
    integration::Sessions().push_back(s);
    std::vector<std::uint8_t> r = PepeRecord(c.id, c.type);
    COPYDATASTRUCT cds{integration::kPepeMagic, static_cast<DWORD>(r.size()), r.data()};
    integration::ReplyCopy out;
    EXPECT_EQ(integration::AcceptCopyData(c.withSender ? own : nullptr, &cds, &out), c.accepted)
        << int(c.id) << " " << c.sessionPid << " " << c.withSender << " " << c.type;
    integration::Sessions().pop_back();
  }
  DestroyWindow(own);
}

// Over a session link every record comes with a stand-in for its sender: a record whose
// editor named no window counts as one without a sender (ERROR only), and a record over
// another link is refused even with the right session id and process.
LRESULT AcceptingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_COPYDATA) return DefWindowProcW(hwnd, msg, wParam, lParam);
  integration::ReplyCopy out;
  return integration::AcceptCopyData(reinterpret_cast<HWND>(wParam), reinterpret_cast<const COPYDATASTRUCT*>(lParam),
                                     &out)
             ? 1
             : 0;
}

TEST(EditorReplyAcceptance, RecordsOverTheLinkFollowTheSenderRules) {
  testenv::EnsureQtApp();
  const HWND viewer = ClassWindow(L"EditorReplyAcceptanceLink", &AcceptingProc, L"viewer");
  const HWND editor = ClassWindow(L"EditorReplyAcceptanceLink", &AcceptingProc, L"editor");
  ASSERT_TRUE(viewer && editor);
  // This thread runs a message loop again (an earlier test's loop may have ended on WM_QUIT).
  PostMessageW(viewer, WM_NULL, 0, 0);
  MSG msg;
  GetMessageW(&msg, nullptr, 0, 0);
  const DWORD me = static_cast<DWORD>(::getpid());
  plat::ipc::SessionPair pair, other;
  ASSERT_TRUE(plat::ipc::CreateSessionPair(&pair) && plat::ipc::CreateSessionPair(&other));
  const std::uint32_t viewerSide = plat::ipc::OpenSessionLink(pair.keep, me, viewer);
  const std::uint32_t editorSide = plat::ipc::OpenSessionLink(pair.give, me, editor);
  const std::uint32_t otherViewerSide = plat::ipc::OpenSessionLink(other.keep, me, viewer);
  const std::uint32_t otherEditorSide = plat::ipc::OpenSessionLink(other.give, me, editor);
  ASSERT_TRUE(viewerSide && editorSide && otherViewerSide && otherEditorSide);
  integration::Session s;
  s.id[0] = 0xB7;
  s.pid = me;
  s.link = viewerSide;
  integration::Sessions().push_back(s);
  const struct {
    std::uint32_t fromLink;
    bool namesWindow;
    std::uint32_t type;
    bool accepted;
  } cases[] = {
      {editorSide, true, 1, true},         // OPENED from the editor's window
      {editorSide, false, 1, false},       // OPENED naming no window
      {editorSide, false, 3, false},       // CLOSED naming no window
      {editorSide, false, 4, true},        // ERROR naming no window
      {otherEditorSide, true, 2, false},   // another session's link
      {otherEditorSide, false, 4, false},  // ERROR too
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> r = PepeRecord(0xB7, c.type);
    COPYDATASTRUCT cds{integration::kPepeMagic, static_cast<DWORD>(r.size()), r.data()};
    DWORD_PTR result = 7;
    const HWND to = plat::ipc::SessionPeerWindow(c.fromLink, 0);
    ASSERT_TRUE(SendMessageTimeoutW(to, WM_COPYDATA, reinterpret_cast<WPARAM>(c.namesWindow ? editor : nullptr),
                                    reinterpret_cast<LPARAM>(&cds), SMTO_ABORTIFHUNG, 3000, &result));
    EXPECT_EQ(result, c.accepted ? 1u : 0u) << c.fromLink << " " << c.namesWindow << " " << c.type;
  }
  integration::Sessions().pop_back();
  for (std::uint32_t link : {viewerSide, editorSide, otherViewerSide, otherEditorSide}) plat::ipc::CloseSessionLink(link);
  DestroyWindow(editor);
  DestroyWindow(viewer);
}

// The real program, ended by SIGTERM while its editor holds: the editor, in its own session,
// runs on and ends by itself.
TEST(EditorProcessTest, ViewerEndedBySigtermLeavesTheEditorRunning) {
  ASSERT_TRUE(testtool::RequireTool("convert"));
  ASSERT_TRUE(testtool::RequireTool("exiftool"));
  const std::string dir = testenv::MakeTempDir("editor-sigterm");
  const std::string runtime = dir + "/run";
  ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
  const std::string photo = dir + "/photo.jpg", log = dir + "/fake.log";
  MakePhoto(photo);
  testenv::ScopedEnv hooks("PELLAVO_TEST_HOOKS", "1");
  testenv::ScopedEnv rt("XDG_RUNTIME_DIR", runtime);
  testenv::ScopedEnv exe("PELLAVO_EDITOR_EXE", PELLAVO_FAKE_EDITOR);
  testenv::ScopedEnv fakeLog("PELLAVO_FAKE_EDITOR_LOG", log);
  testenv::ScopedEnv script("PELLAVO_FAKE_EDITOR_SCRIPT", "open;hold:8000;close");
  testapp::ViewerProcess viewer = testapp::StartViewer({photo}, dir + "/data");
  ASSERT_TRUE(viewer.WaitForLog("window shown (after first present)", 20s)) << viewer.PerfLog();
  const std::string self = testenv::BinDir() + "/Pellavo";
  auto testmsg = [&](const std::string& args) {
    return std::system(("QT_QPA_PLATFORM=offscreen '" + self + "' /testmsg PellavoStd " + args + " >/dev/null 2>&1").c_str());
  };
  ASSERT_EQ(testmsg("42 2 0"), 0);
  ASSERT_EQ(testmsg("42 4 1"), 0);
  // Ctrl+E until the editor has started (the picture may still be on its way).
  ASSERT_TRUE(Pump(
      [&] {
        if (!Events(log, "start").empty()) return true;
        testmsg("25 69 1");
        std::this_thread::sleep_for(500ms);
        return !Events(log, "start").empty();
      },
      30s))
      << viewer.PerfLog();
  ASSERT_TRUE(Pump([&] { return !Events(log, "reply").empty(); }, 20s));
  const int editor = static_cast<int>(Field(Events(log, "start").at(0), "pid"));
  ASSERT_GT(editor, 0);
  viewer.Terminate(SIGTERM);
  viewer.Wait(15s);
  EXPECT_EQ(::kill(editor, 0), 0) << "the editor ended with the viewer";
  ASSERT_TRUE(Pump([&] { return !Events(log, "exit").empty(); }, 30s));
  EXPECT_NE(Events(log, "exit").at(0).find("\"code\":0"), std::string::npos);
}

}  // namespace
