// The replies to the viewer: PEPE records that leave a queue in order while the editor's
// thread goes on, an ERROR that drains the queue and goes directly, the limits of a reply,
// and a reply whose viewer window is gone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "editor/app/editor_args.h"
#include "editor/app/host_app.h"
#include "editor/base/editor_crash.h"
#include "editor/base/editor_log.h"
#include "editor/session/session_link.h"
#include "editor/ui/editor_window.h"
#include "platform/text/text.h"
#include "tests/editor/editor_files.h"
#include "tests/editor/raster_image.h"
#include "tests/support/qt_app.h"

namespace {

// Sends replies through a SessionLink to a real message-only window, decodes the bytes that arrive
// into g_received, and compares them with what was sent. The fixture's window belongs to the
// test's own thread, so queued replies stay undelivered until that thread handles messages,
// normally in Serve. Outcomes the viewer cannot see, such as time-outs, retries and losses, are
// read from the log. The timing tests use a second viewer on its own thread that holds its first
// record longer than one send attempt.
struct Received {
  std::uint32_t kind, flag, width, height, saves, ms, error;
  std::uint64_t editorWindow;
  HWND sender;
  std::wstring text;
  bool idMatches;
};

std::vector<Received> g_received;
const std::uint8_t kId[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Decodes a record by fixed byte offsets, independently of the code that builds it, so a change in
// the layout shows up here.
LRESULT ViewerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_COPYDATA) return DefWindowProcW(hwnd, msg, wParam, lParam);
  const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
  const auto* b = static_cast<const std::uint8_t*>(cds->lpData);
  // The smallest record is 72 fixed bytes plus a 2-byte terminator for an empty text. Anything
  // else is answered 0 and not recorded, so a test sees it as a missing reply.
  if (cds->dwData != 0x50455045 || cds->cbData < 74) return 0;
  auto u32 = [&](std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, b + at, 4);
    return v;
  };
  Received r{};
  r.kind = u32(24), r.flag = u32(28), r.width = u32(32), r.height = u32(36), r.saves = u32(40), r.ms = u32(44);
  r.error = u32(48);
  std::memcpy(&r.editorWindow, b + 56, 8);
  r.sender = reinterpret_cast<HWND>(wParam);
  // Counts UTF-16 units, not bytes: a path of 10 units makes a record of 74 + 20 = 94 bytes.
  const std::uint32_t chars = u32(52);
  EXPECT_EQ(cds->cbData, 74 + 2 * chars);
  std::u16string text(chars, u'\0');
  std::memcpy(text.data(), b + 72, 2 * chars);
  r.text = plat::Utf16ToWide(text);
  // The magic is checked a second time inside the record, followed by version 1 and the 16 id
  // bytes at offset 8.
  r.idMatches = u32(0) == 0x50455045 && u32(4) == 1 && std::memcmp(b + 8, kId, 16) == 0;
  g_received.push_back(r);
  return 1;
}

class ReplyChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    // Closes a log that an earlier test may have left open before its folder is emptied, so the
    // messages searched later belong to this test.
    editorlog::Close();
    editortest::ClearLogFolder();
    setenv("PELLAVO_EDITOR_LOG", "1", 1);
    editorlog::Start();
    g_received.clear();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ViewerProc;
    wc.lpszClassName = L"PellavoTestViewerReplies";
    RegisterClassExW(&wc);
    viewer_ = CreateWindowExW(0, L"PellavoTestViewerReplies", L"viewer", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                              nullptr);
    ASSERT_TRUE(viewer_);
    // The link is filled in by hand. The reply process is this one, because the viewer's window
    // lives in the test itself.
    link_.pep = true;
    link_.version = 1;
    link_.idValid = true;
    std::memcpy(link_.id, kId, 16);
    link_.replyWindow = reinterpret_cast<std::uintptr_t>(viewer_);
    link_.replyPid = static_cast<std::uint32_t>(getpid());
    // The viewer's thread runs a message loop (an earlier test's loop may have ended on WM_QUIT).
    PostMessageW(viewer_, WM_NULL, 0, 0);
    MSG msg;
    // The posted WM_NULL ensures there is a message to fetch, so this cannot block.
    GetMessageW(&msg, nullptr, 0, 0);
  }
  void TearDown() override {
    // One test destroys the window itself while viewer_ keeps the old handle, hence the IsWindow
    // check.
    if (viewer_ && IsWindow(viewer_)) DestroyWindow(viewer_);
    editorcrash::Uninstall();
    editorlog::Close();
    unsetenv("PELLAVO_EDITOR_LOG");
  }
  // Serves the viewer's window until count records arrived or the log has a line with prefix.
  static bool Serve(std::size_t count, const std::string& prefix = {}) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      // With a prefix the count is ignored, so callers waiting for a log line pass 0. Messages are
      // handled before the check, which is what lets queued replies arrive at all; after 20
      // seconds the result is false.
      if (prefix.empty() ? g_received.size() >= count : !editortest::MessageStartingWith(prefix).empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  HWND viewer_ = nullptr;
  SessionLink link_;
};

TEST_F(ReplyChannel, QueuedRepliesLeaveInOrderWhileTheEditorGoesOn) {
  // Not a real window, just a recognisable value that must come back both as the sender and as the
  // editor window in the record.
  const HWND host = reinterpret_cast<HWND>(std::uintptr_t{0x77});
  ASSERT_TRUE(link_.Reply(host, ReplyKind::Opened, 0, 640, 480, 0, 0, host, L""));
  ASSERT_TRUE(link_.Reply(host, ReplyKind::Saved, 2, 640, 480, 1, 0, host, L"/tmp/photo-edit.png"));
  ASSERT_TRUE(link_.Reply(host, ReplyKind::Closed, 1, 640, 480, 1, 0, nullptr, L"/tmp/photo-edit.png"));
  // The viewer's thread has not served anything yet: the three only wait in the queue.
  EXPECT_TRUE(g_received.empty());
  ASSERT_TRUE(Serve(3));
  ASSERT_EQ(g_received.size(), 3u);
  const std::uint32_t kinds[3] = {1, 2, 3};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(g_received[i].kind, kinds[i]);
    EXPECT_TRUE(g_received[i].idMatches);
    EXPECT_EQ(g_received[i].sender, host);
    EXPECT_EQ(g_received[i].width, 640u);
  }
  EXPECT_EQ(g_received[1].flag, 2u);
  EXPECT_EQ(g_received[1].saves, 1u);
  EXPECT_EQ(g_received[1].text, L"/tmp/photo-edit.png");
  EXPECT_EQ(g_received[1].editorWindow, 0x77u);
  EXPECT_EQ(g_received[2].editorWindow, 0u);
  // The time is no argument of Reply; the link fills it in.
  EXPECT_GT(g_received[0].ms, 0u) << "milliseconds since the process started";
  EXPECT_TRUE(Serve(0, "[Host] PEP 회신 CLOSED(3) 640x480 저장=1 ms="));
}

TEST_F(ReplyChannel, AnErrorDrainsTheQueueAndGoesDirectly) {
  ASSERT_TRUE(link_.Reply(nullptr, ReplyKind::Saved, 0, 8, 8, 1, 0, nullptr, L"/tmp/a.png"));
  // No Serve follows: when this call returns, both the waiting SAVED and the ERROR must have been
  // delivered, although the receiving window belongs to this same thread.
  EXPECT_TRUE(link_.Reply(nullptr, ReplyKind::Error, 0, 0, 0, 0, 4, nullptr, L""));
  ASSERT_EQ(g_received.size(), 2u);
  EXPECT_EQ(g_received[0].kind, 2u);
  // The kind of an ERROR and the error code passed above both happen to be 4; they are separate
  // fields of the record.
  EXPECT_EQ(g_received[1].kind, 4u);
  EXPECT_EQ(g_received[1].error, 4u);
  EXPECT_EQ(g_received[1].sender, nullptr);
}

TEST_F(ReplyChannel, LimitsOfAReply) {
  SessionLink none = link_;
  none.replyWindow = 0;
  // Without a reply window the call fails silently, leaving no log line, whereas the overlong path
  // below is refused with one.
  EXPECT_FALSE(none.Reply(nullptr, ReplyKind::Opened, 0, 1, 1, 0, 0, nullptr, L""));
  EXPECT_TRUE(editortest::MessageStartingWith("[Host] PEP 회신").empty());
  EXPECT_FALSE(link_.Reply(nullptr, ReplyKind::Saved, 0, 1, 1, 1, 0, nullptr, std::wstring(32768, L'a')));
  EXPECT_TRUE(editortest::HasMessage("[Host] PEP 회신 SAVED 생략 — 경로가 너무 길다 (32768자)"));
}

TEST_F(ReplyChannel, AGoneViewerLosesTheReply) {
  DestroyWindow(viewer_);
  // Queuing succeeds even though the window is gone, because true means only that the reply was
  // accepted. The loss appears later in the log; the direct ERROR below can report it at once.
  ASSERT_TRUE(link_.Reply(nullptr, ReplyKind::Saved, 0, 1, 1, 3, 0, nullptr, L"/tmp/b.png"));
  EXPECT_TRUE(Serve(0, "[Host] PEP 회신 유실 SAVED 저장=3 — 회신 창이 사라졌다 (펠라보 종료)"));
  // Directly, the failure is logged with the window and the error.
  EXPECT_FALSE(link_.Reply(nullptr, ReplyKind::Error, 0, 0, 0, 0, 2, nullptr, L""));
  EXPECT_FALSE(editortest::MessageStartingWith("[Host] PEP 회신 실패 ERROR → 0x").empty());
}

// The session window's replies as the host sends them: OPENED with the window's handle, each
// SAVED with the count and flag 2 for the window's own copy, CLOSED with the copy's path, all
// from the host window and in that order.
TEST_F(ReplyChannel, TheSessionWindowsRepliesLeaveTheHostInOrder) {
  EditorArgs args;
  args.link = link_;
  CEditorHostApp host;
  ASSERT_TRUE(host.Create(nullptr, args));
  EditorSession session;
  session.image = editortest::Solid(8, 8, 0xFF102030u, false);
  session.outputPath = L"/tmp/photo-edit.png";
  ASSERT_TRUE(host.OpenSessionWindow(session));
  CEditorWindow* w = host.SessionWindow();
  ASSERT_TRUE(w);
  // Both handles are taken before Shutdown, since the records are compared with them afterwards.
  const HWND editorWindow = w->Hwnd();
  const HWND hostWindow = host.HostWindow();
  host.OnOpened(w);
  // Set before the saves, because a save to this path is flagged 2 and one to any other path 0.
  w->lastCopyPath = L"/tmp/photo-edit.png";
  host.OnSaved(w, L"/tmp/photo-edit.png");
  host.OnSaved(w, L"/tmp/elsewhere.png");
  // Shutdown brings about the CLOSED reply. It carries the path of the window's own copy, not of
  // the last save, with a count of 2 and no window handle.
  host.Shutdown();
  ASSERT_TRUE(Serve(4));
  const struct {
    std::uint32_t kind, flag, saves;
    bool window;
    const wchar_t* text;
  } want[] = {{1, 0, 0, true, L""},
              {2, 2, 1, true, L"/tmp/photo-edit.png"},
              {2, 0, 2, true, L"/tmp/elsewhere.png"},
              {3, 0, 2, false, L"/tmp/photo-edit.png"}};
  ASSERT_EQ(g_received.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(g_received[i].kind, want[i].kind) << i;
    EXPECT_EQ(g_received[i].flag, want[i].flag) << i;
    EXPECT_EQ(g_received[i].saves, want[i].saves) << i;
    EXPECT_EQ(g_received[i].editorWindow, want[i].window ? reinterpret_cast<std::uintptr_t>(editorWindow) : 0u) << i;
    EXPECT_EQ(g_received[i].text, want[i].text) << i;
    EXPECT_EQ(g_received[i].sender, hostWindow) << i;
    EXPECT_TRUE(g_received[i].idMatches) << i;
  }
}

// A viewer whose window lives on its own thread and holds its first record holdMs before
// answering (a viewer busy with something else); later records are answered at once.
class HungViewer {
 public:
  explicit HungViewer(int holdMs) {
    // Proc is static, so the hold time and counter are static too. They are set before the thread
    // starts, and two of these viewers must not exist at once because they would share them.
    holdMs_ = holdMs;
    records_ = 0;
    thread_ = std::thread([this] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = Proc;
      wc.lpszClassName = L"PellavoTestHungViewer";
      RegisterClassExW(&wc);
      const HWND w = CreateWindowExW(0, L"PellavoTestHungViewer", L"hung", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                     nullptr);
      // Publishing the handle ends the constructor's wait, so Window() is valid as soon as the
      // object exists.
      window_ = w;
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
      // A window has to be destroyed by the thread that created it, so this happens here and not
      // in the destructor.
      DestroyWindow(w);
    });
    while (!window_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~HungViewer() {
    // PostQuitMessage ends the loop of the thread that calls it, so the request is posted for Proc
    // to make the call there. The join also waits out a hold still in progress.
    PostMessageW(window_.load(), WM_APP, 0, 0);
    thread_.join();
  }
  HWND Window() const { return window_.load(); }
  static int Records() { return records_.load(); }

 private:
  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_APP) {
      PostQuitMessage(0);
      return 0;
    }
    if (msg != WM_COPYDATA) return DefWindowProcW(hwnd, msg, wParam, lParam);
    // fetch_add returns the old count, so only the first record sleeps. The thread handles no
    // messages meanwhile, which makes the sender time out.
    if (records_.fetch_add(1) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(holdMs_));
    return 1;
  }
  static inline std::atomic<int> records_{0};
  static inline int holdMs_ = 0;
  std::atomic<HWND> window_{nullptr};
  std::thread thread_;
};

double SecondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

TEST_F(ReplyChannel, AQueuedReplyWaits3000MsPerAttemptThenRetriesAfter250) {
  // 3500 ms outlasts the first attempt, which ends at 3000, but not the second: sent at about
  // 3250, it waits some 250 ms until the viewer wakes and answers.
  HungViewer viewer(3500);
  SessionLink l = link_;
  l.replyWindow = reinterpret_cast<std::uintptr_t>(viewer.Window());
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(l.Reply(nullptr, ReplyKind::Saved, 0, 4, 4, 1, 0, nullptr, L"/tmp/held.png"));
  // The record goes to the other viewer's window, so g_received stays empty and Serve merely polls
  // the log.
  ASSERT_TRUE(Serve(0, "[Host] PEP 회신 SAVED 시간 초과 3000 ms — 다시 보낸다 (1회, err=1460)"));
  // The lower bounds of 2.9 and 3.15 seconds lie 0.1 below the nominal 3.0 and 3.25 to allow for
  // timer slack.
  const double timedOut = SecondsSince(start);
  EXPECT_GE(timedOut, 2.9) << "one attempt waits 3000 ms";
  // The second attempt, 250 ms later, meets a viewer that answers again.
  ASSERT_TRUE(Serve(0, "[Host] PEP 회신 SAVED(2) 4x4 저장=1 ms="));
  EXPECT_NE(editortest::MessageStartingWith("[Host] PEP 회신 SAVED(2)").find("/tmp/held.png (재시도 1회)"), std::string::npos);
  EXPECT_GE(SecondsSince(start), 3.15) << "after the 250 ms back-off";
  ASSERT_NE(ReplyQueue::Existing(), nullptr);
  EXPECT_TRUE(ReplyQueue::Existing()->Drain(3000, false));
}

TEST_F(ReplyChannel, ADrainAtItsLimitDropsTheQueueAndAbortsTheReplyInFlight) {
  HungViewer viewer(4000);
  SessionLink l = link_;
  l.replyWindow = reinterpret_cast<std::uintptr_t>(viewer.Window());
  ASSERT_TRUE(l.Reply(nullptr, ReplyKind::Saved, 0, 4, 4, 1, 0, nullptr, L"/tmp/a.png"));
  ASSERT_TRUE(l.Reply(nullptr, ReplyKind::Closed, 0, 4, 4, 1, 0, nullptr, L"/tmp/a.png"));
  const auto start = std::chrono::steady_clock::now();
  // SAVED is in flight and CLOSED waits behind it. At 1000 ms the drain gives up and drops CLOSED
  // with 0 attempts, then stays until the first attempt for SAVED times out and is not repeated.
  EXPECT_FALSE(ReplyQueue::Existing()->Drain(1000, true));
  const double drained = SecondsSince(start);
  EXPECT_TRUE(editortest::HasMessage("[Host] PEP 회신 유실 CLOSED 저장=1 — 큐 비우기 상한 — 큐에서 버림 (시도 0회, err=0) /tmp/a.png"));
  EXPECT_TRUE(editortest::HasMessage(
      "[Host] PEP 회신 유실 SAVED 저장=1 — 큐 비우기 상한 (펠라보 무응답) (시도 1회, err=1460) /tmp/a.png"));
  EXPECT_TRUE(editortest::HasMessage(
      "[Host] PEP 회신 큐 비우기 포기 — 펠라보가 1000 ms 동안 응답하지 않았다 (큐에서 버린 회신 1건, 진행 중 1)"));
  // The limit, then the attempt in flight ends at its 3000 ms and takes the abort.
  EXPECT_GE(drained, 2.9);
  EXPECT_LE(drained, 4.5 + 1.0);
  EXPECT_TRUE(ReplyQueue::Existing()->Drain(100, false)) << "the queue is idle again";
}

}  // namespace
