// The SVG decoder's render helper: a render the guard allows but that runs for seconds stops
// at a cancel raised from another thread and leaves no process behind; a helper that dies
// or refuses is a failed decode with its log line; a picture drawn by the helper is the
// renderer's own, byte for byte; an idle helper serves the next document, and one that
// ended while idle is replaced.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/decode/svg_decoder.h"
#include "core/decode/svg_helper.h"
#include "core/decode/svg_render/svg_render.h"
#include "tests/support/log_capture.h"

using namespace vrellcore;

namespace {

using Clock = std::chrono::steady_clock;

// Two morphology filters of radius 15 over an 800 x 600 rectangle: under the guard's filter
// work limit, yet the renderer takes seconds over them.
std::string SlowDocument() {
  return "<svg xmlns='http://www.w3.org/2000/svg' width='800' height='600'><filter id='f'>"
         "<feMorphology operator='dilate' radius='15'/><feMorphology operator='erode' radius='15'/></filter>"
         "<rect width='800' height='600' fill='red' filter='url(#f)'/></svg>";
}

// The processes whose parent is this one and whose name is the helper's (as /proc cuts it).
std::vector<pid_t> HelperChildren() {
  std::vector<pid_t> found;
  DIR* d = opendir("/proc");
  if (!d) return found;
  while (dirent* e = readdir(d)) {
    const pid_t pid = static_cast<pid_t>(std::atol(e->d_name));
    if (pid <= 0) continue;
    // A process may end between the listing and the read, and a read of its stat then
    // fails; the stream buffer would throw on that, so the file is read by hand.
    const int fd = open(("/proc/" + std::string(e->d_name) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char buf[1024];
    const ssize_t n = read(fd, buf, sizeof buf);
    close(fd);
    if (n <= 0) continue;
    const std::string stat(buf, static_cast<size_t>(n));
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size()) continue;
    const std::string name = stat.substr(open + 1, close - open - 1);
    const pid_t parent = static_cast<pid_t>(std::atol(stat.c_str() + close + 4));
    if (parent == getpid() && std::string("pellavo-svg-render").rfind(name, 0) == 0) found.push_back(pid);
  }
  closedir(d);
  return found;
}

bool Gone(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) < 0 && errno == ECHILD && kill(pid, 0) != 0 && errno == ESRCH;
}

struct WatchedDecode {
  bool ok = true;
  bool sawHelper = false;
  bool actedWhileRunning = false;
  pid_t helper = 0;
  double helperCpuMs = 0;  // what the reaped helper spent on the processor, all told
};

double ChildrenCpuMs() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// Decodes `doc` for an 800 x 600 box while another thread waits for the helper to start,
// lets it render for 300 ms, then acts on it: raises the token's hard counter, or sends the
// helper `signal` when it is not 0.
WatchedDecode DecodeAndActOnTheHelper(const std::string& doc, int signal) {
  EndIdleSvgRenderHelpers();  // the decode's helper is then the only one
  std::atomic<uint64_t> generation{0};
  std::atomic<bool> finished{false};
  CancelToken token;
  token.hardCounter = &generation;
  WatchedDecode run;
  const double cpuBefore = ChildrenCpuMs();
  std::thread watcher([&] {
    const Clock::time_point give = Clock::now() + std::chrono::seconds(20);
    while (!finished && Clock::now() < give) {
      const std::vector<pid_t> kids = HelperChildren();
      if (!kids.empty()) {
        run.sawHelper = true;
        run.helper = kids.front();
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!run.sawHelper) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    run.actedWhileRunning = !finished.load();
    if (signal != 0) kill(run.helper, signal);
    else generation.store(1, std::memory_order_release);
  });
  SvgDecoder d;
  ImageData out;
  run.ok = d.DecodeMemory(reinterpret_cast<const uint8_t*>(doc.data()), doc.size(), 800, 600, ScaleMode::Within, out,
                          &token);
  finished = true;
  watcher.join();
  run.helperCpuMs = ChildrenCpuMs() - cpuBefore;
  return run;
}

}  // namespace

// The cancel ends the helper in the middle of its render: the helper, reaped with no process
// left, spent far less on the processor than the render's seconds (counted in processor time,
// which a loaded machine does not stretch as it stretches the clock).
TEST(SvgHelper, CancelEndsASlowRenderAndLeavesNoProcess) {
  LogCapture log;
  const WatchedDecode run = DecodeAndActOnTheHelper(SlowDocument(), 0);
  ASSERT_TRUE(run.sawHelper);
  ASSERT_TRUE(run.actedWhileRunning);
  EXPECT_FALSE(run.ok);
  EXPECT_LT(run.helperCpuMs, 1000.0);
  EXPECT_TRUE(Gone(run.helper));
  EXPECT_TRUE(HelperChildren().empty());
  EXPECT_TRUE(log.Has("svg helper cancelled pid=" + std::to_string(run.helper) + " exit=-1 signal=9 ")) << log.Text();
}

// A helper that dies in its render (a fault of the renderer) and one that refuses the
// document are failed decodes, each with its log line, and neither is left running.
TEST(SvgHelper, AHelperThatDiesOrRefusesIsAFailedDecode) {
  {
    LogCapture log;
    const WatchedDecode run = DecodeAndActOnTheHelper(SlowDocument(), SIGSEGV);
    ASSERT_TRUE(run.sawHelper);
    ASSERT_TRUE(run.actedWhileRunning);
    EXPECT_FALSE(run.ok);
    EXPECT_TRUE(Gone(run.helper));
    EXPECT_TRUE(log.Has("svg helper failed pid=" + std::to_string(run.helper) + " exit=-1 signal=11 ")) << log.Text();
  }
  LogCapture log;
  const std::string broken = "<svg xmlns='http://www.w3.org/2000/svg'><rect";
  SvgDecoder d;
  ImageData out;
  EXPECT_FALSE(d.DecodeMemory(reinterpret_cast<const uint8_t*>(broken.data()), broken.size(), 100, 100,
                              ScaleMode::Within, out, nullptr));
  EXPECT_FALSE(out.pixels);
  EXPECT_TRUE(log.Has("svg helper refused reason=document pid=")) << log.Text();
  EXPECT_TRUE(HelperChildren().empty());
}

// The helper's picture is the one the renderer draws in this process, byte for byte.
TEST(SvgHelper, PicturesAreTheRenderersOwn) {
  const std::string doc =
      "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='48'>"
      "<defs><radialGradient id='g'><stop offset='0' stop-color='#10a0f0'/><stop offset='1' stop-color='#f04010' "
      "stop-opacity='0.3'/></radialGradient></defs><rect width='64' height='48' fill='url(#g)'/>"
      "<path d='M4 40 C20 0 44 0 60 40' fill='none' stroke='#203040' stroke-width='3' stroke-opacity='0.7'/></svg>";
  for (const uint32_t scale : {1u, 5u}) {
    const uint32_t w = 64 * scale, h = 48 * scale;
    SvgDecoder d;
    ImageData viaHelper;
    ASSERT_TRUE(d.DecodeMemory(reinterpret_cast<const uint8_t*>(doc.data()), doc.size(), w, h, ScaleMode::Within,
                               viaHelper, nullptr));
    ASSERT_EQ(viaHelper.width, w);
    ASSERT_EQ(viaHelper.height, h);
    SvgDocumentRef here;
    ASSERT_TRUE(OpenSvgDocument(reinterpret_cast<const uint8_t*>(doc.data()), doc.size(), false, here));
    std::vector<uint8_t> own(size_t(w) * h * 4, 0);
    ASSERT_TRUE(RenderSvgInto(here.h, own.data(), w, h, static_cast<float>(scale), 64, 48));
    EXPECT_EQ(std::memcmp(own.data(), viaHelper.pixels.get(), own.size()), 0) << scale;
  }
}

// A helper that rendered waits for the next document and draws it (no start of its own); an
// idle helper that was ended meanwhile is found dead and replaced without a failure.
TEST(SvgHelper, IdleHelpersServeTheNextDocumentAndDeadOnesAreReplaced) {
  EndIdleSvgRenderHelpers();
  const std::string doc =
      "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><rect width='10' height='10' fill='#0f0'/></svg>";
  auto decode = [&doc] {
    SvgDecoder d;
    ImageData out;
    const bool ok = d.DecodeMemory(reinterpret_cast<const uint8_t*>(doc.data()), doc.size(), 20, 20, ScaleMode::Within,
                                   out, nullptr);
    return ok && out.width == 20 && out.pixels[10 * out.stride + 10 * 4 + 1] == 255;
  };
  ASSERT_TRUE(decode());
  const std::vector<pid_t> first = HelperChildren();
  ASSERT_EQ(first.size(), 1u);
  ASSERT_TRUE(decode());
  EXPECT_EQ(HelperChildren(), first);  // the same helper drew the second one
  kill(first.front(), SIGKILL);
  LogCapture log;
  ASSERT_TRUE(decode());
  const std::vector<pid_t> now = HelperChildren();
  ASSERT_EQ(now.size(), 1u);
  EXPECT_NE(now.front(), first.front());
  EXPECT_TRUE(Gone(first.front()));
  EXPECT_FALSE(log.Has("svg helper failed")) << log.Text();
  EndIdleSvgRenderHelpers();
  EXPECT_TRUE(Gone(now.front()));
}

// A forked process inherits the idle list but not its helpers: it starts its own and leaves
// its parent's idle helper alone, which serves the parent's next document.
TEST(SvgHelper, AForkedProcessLeavesItsParentsIdleHelperAlone) {
  EndIdleSvgRenderHelpers();
  const std::string doc =
      "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><rect width='10' height='10' fill='#00f'/></svg>";
  auto decode = [&doc] {
    SvgDecoder d;
    ImageData out;
    return d.DecodeMemory(reinterpret_cast<const uint8_t*>(doc.data()), doc.size(), 10, 10, ScaleMode::Within, out,
                          nullptr) &&
           out.pixels[5 * out.stride + 5 * 4] == 255;
  };
  ASSERT_TRUE(decode());
  const std::vector<pid_t> idle = HelperChildren();
  ASSERT_EQ(idle.size(), 1u);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const bool ok = decode() && kill(idle.front(), 0) == 0;
    EndIdleSvgRenderHelpers();
    _exit(ok ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(HelperChildren(), idle);
  ASSERT_TRUE(decode());
  EXPECT_EQ(HelperChildren(), idle);  // the parent's helper drew it
  EndIdleSvgRenderHelpers();
}
