// editor_handover_bench [--size WxH] [--runs N]: Ctrl+E on a JPEG (24 MP by default) in the real
// main window until pellavo-fake-editor's OPENED has been handled, against the floor of
// pellavo-decode's read, decode and convert of the same file plus the fill and sealing of a
// memory file of the decoded size; ours and the floor alternate, N runs each (needs convert:
// imagemagick). Reports the best and the median of both, their ratio (goal <= 1.3), the longest
// message the UI thread handled during a hand-over (goal <= 16 ms) and the peak memory above the
// shown picture's (goal <= 2 x the image).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/main_window.h"
#include "bench/support/peer_run.h"
#include "bench/support/stats.h"
#include "bench/support/user_folders.h"
#include "platform/text/text.h"
#include "viewer/app/app_context.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/integration/editor_sessions.h"
#include "viewer/window/app_window.h"

using app::AppContext;

namespace {

using benchsupport::Clock;
using benchsupport::Ms;

double g_longestMessageMs = 0;

// One round of the window's messages and the toolkit's events, each message timed.
void PumpTimed() {
  MSG msg{};
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    const auto t0 = Clock::now();
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    g_longestMessageMs = std::max(g_longestMessageMs, Ms(Clock::now() - t0));
  }
  const auto t0 = Clock::now();
  QApplication::processEvents();
  g_longestMessageMs = std::max(g_longestMessageMs, Ms(Clock::now() - t0));
}

bool PumpUntil(const std::function<bool()>& done, double limitMs) {
  const auto t0 = Clock::now();
  while (!done()) {
    PumpTimed();
    if (Ms(Clock::now() - t0) > limitMs) return false;
    usleep(200);
  }
  return true;
}

// The last launcher line holding `text`, empty when none.
std::string LastLog(const char* text) {
  const auto lines = integration::RecentLauncherLog();
  for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    if (it->find(text) != std::string::npos) return *it;
  return std::string();
}

int LogCount(const char* text) {
  int n = 0;
  for (const auto& l : integration::RecentLauncherLog())
    if (l.find(text) != std::string::npos) ++n;
  return n;
}

// kB of a /proc/self/status line ("VmHWM:", "VmRSS:").
long StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  return -1;
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A sealed memory file of the pixels' size, populated at mapping as the launcher maps it, filled and
// unmapped.
double MemfdFillMs(const std::vector<std::uint8_t>& pixels) {
  const auto t0 = Clock::now();
  const int fd = memfd_create("floor", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(pixels.size())) != 0) return -1;
  void* view = mmap(nullptr, pixels.size(), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0);
  if (view == MAP_FAILED) return -1;
  std::memcpy(view, pixels.data(), pixels.size());
  munmap(view, pixels.size());
  fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  close(fd);
  return Ms(Clock::now() - t0);
}

}  // namespace

int main(int argc, char** argv) {
  int w = 6000, h = 4000, runs = 5;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--size" && i + 1 < argc) std::sscanf(argv[++i], "%dx%d", &w, &h);
    else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else {
      std::fprintf(stderr, "usage: editor_handover_bench [--size WxH] [--runs N]\n");
      return 2;
    }
  }
  // Folders of its own, the runtime folder included: no other viewer's window sockets.
  const std::string dir = benchsupport::IsolateUserFolders("editor-handover");
  if (dir.empty()) return 1;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("PELLAVO_TEST_HOOKS", "1", 1);
  setenv("PELLAVO_EDITOR_EXE", PELLAVO_FAKE_EDITOR, 1);
  setenv("PELLAVO_FAKE_EDITOR_SCRIPT", "open;close", 1);
  const std::string photo = dir + "/photo.jpg";
  if (!benchsupport::Shell("convert -size " + std::to_string(w) + "x" + std::to_string(h) +
                           " -seed 7 plasma: -quality 90 '" + photo + "'")) {
    std::fprintf(stderr, "convert failed: install imagemagick\n");
    return 2;
  }
  const std::string tool =
      (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "pellavo-decode").string();

  int qargc = 1;
  char qname[] = "editor_handover_bench";
  char* qargv[] = {qname, nullptr};
  QApplication app(qargc, qargv);
  window::RegisterMainWindowClass(nullptr);
  auto ctx = std::make_unique<AppContext>();
  ctx->settings.values.RecentFilesEnabled = false;
  ctx->settings.values.EditorShowSaved = false;
  HWND hwnd = window::CreateMainWindow(nullptr, ctx.get());
  if (!hwnd || !ctx->gfx.Init(hwnd)) return 1;
  ShowWindow(hwnd, SW_SHOW);
  SetWindowPos(hwnd, nullptr, 0, 0, 1600, 1000, SWP_NOMOVE | SWP_NOZORDER);
  PumpTimed();
  benchsupport::StartEngineAtClientSize(*ctx, hwnd);
  const std::wstring wphoto = plat::Utf8ToWide(photo);
  window::OpenFile(*ctx, wphoto, window::OpenIntent::User);
  if (!PumpUntil([&] { return ctx->shownPath == wphoto && ctx->nav.currentIndex == 0 && !ctx->opening.anchorWait; },
                 60000)) {
    std::fprintf(stderr, "the photo was not shown\n");
    return 1;
  }
  SendMessageW(hwnd, window::kMsgTestEditor, 2, 0);  // the fake editor

  const std::uint64_t imageBytes = 4ull * static_cast<std::uint64_t>(w) * h;
  std::vector<std::uint8_t> pixels(imageBytes, 0x80);
  std::vector<double> ours, floor;
  double worstStall = 0;
  long peakExtraKb = 0;
  for (int r = 0; r < runs; ++r) {
    // Ours: Ctrl+E through the key table, until OPENED is handled and the editor has ended.
    PumpUntil([] { return integration::Sessions().empty(); }, 20000);
    const int opened = LogCount("editor opened total=");
    ResetPeak();
    const long baseKb = StatusKb("VmRSS:");
    g_longestMessageMs = 0;
    const auto t0 = Clock::now();
    SendMessageW(hwnd, window::kMsgTestKeyInject, 'E', 1);
    const bool ok = PumpUntil([&] { return LogCount("editor opened total=") > opened; }, 60000);
    const double ms = Ms(Clock::now() - t0);
    worstStall = std::max(worstStall, g_longestMessageMs);
    peakExtraKb = std::max(peakExtraKb, StatusKb("VmHWM:") - baseKb);
    if (!ok) {
      std::fprintf(stderr, "run %d: no OPENED\n", r + 1);
      return 1;
    }
    ours.push_back(ms);
    // The floor: the decode by the tool and the fill of a sealed memory file of its size.
    const double decode = benchsupport::PellavoDecodeMs(tool, photo);
    const double fill = MemfdFillMs(pixels);
    if (decode < 0 || fill < 0) {
      std::fprintf(stderr, "floor run %d failed\n", r + 1);
      return 1;
    }
    floor.push_back(decode + fill);
    double prepDecode = 0, prepTotal = 0;
    const std::string prepared = LastLog("prepared ");
    const std::size_t at = prepared.find(" decode=");
    if (at != std::string::npos) std::sscanf(prepared.c_str() + at, " decode=%lfms total=%lfms", &prepDecode, &prepTotal);
    std::printf("run %d ours=%.1fms (prepare %.1f, of it read+decode %.1f) floor=%.1fms (decode %.1f + fill %.1f) "
                "longest-message=%.1fms\n",
                r + 1, ms, prepTotal, prepDecode, decode + fill, decode, fill, g_longestMessageMs);
  }
  PumpUntil([] { return integration::Sessions().empty(); }, 20000);
  const double bestOurs = *std::min_element(ours.begin(), ours.end());
  const double bestFloor = *std::min_element(floor.begin(), floor.end());
  std::printf("image %dx%d (%.0f MB decoded), %d runs\n", w, h, imageBytes / 1048576.0, runs);
  std::printf("median ours=%.1fms floor=%.1fms ratio=%.2f\n", benchsupport::Percentile(ours, 0.5),
              benchsupport::Percentile(floor, 0.5), benchsupport::Percentile(ours, 0.5) / benchsupport::Percentile(floor, 0.5));
  benchsupport::ReportRatio("handover", bestOurs, bestFloor, 1.3);
  std::printf("longest UI message %.1fms (goal <= 16ms) %s\n", worstStall, worstStall <= 16 ? "ok" : "STALL");
  std::printf("peak extra memory %.0f MB = %.2f x the image (aim <= 2)\n", peakExtraKb / 1024.0,
              peakExtraKb * 1024.0 / static_cast<double>(imageBytes));
  ctx->fileList.JoinThreads();
  if (ctx->engine) ctx->engine->Shutdown();
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  DestroyWindow(hwnd);
  benchsupport::Shell("rm -rf '" + dir + "'");
  return 0;
}
