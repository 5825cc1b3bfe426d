// picker_ai_bench: the colour picker and the AI client against their peers in one run, the main
// window offscreen at 1600 x 1000 over a 24 MP JPEG that costs a decoder what a photo does,
// shown reduced; each pair interleaved (one of ours, then one of the peer's) and summed up by
// its median:
//  1. a frame with the picker's rings and panel against the same frame without the picker
//     (40 each, goal <= 1.1x);
//  2. the picker's decode of the file's own pixels, from entering the picker to the source
//     being ready, against pellavo-decode of the same file at full size with its pixels as
//     stored: the tool's own read and decode time, its process start left out (11 each, goal
//     <= 1.1x);
//  3. a describe request with a 300 KB upload image, from its admission on the UI thread to
//     its answer in the result dialog (opened by a first request), against curl posting the same body with the same headers
//     to the same local fake service (15 each, goal <= 1.2x; Debian package curl).
// pellavo-decode is looked up beside this program. The exit status is 0 when all three hold.
#include <unistd.h>

#include <QApplication>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/noisy_jpeg.h"
#include "bench/support/peer_run.h"
#include "bench/support/pump.h"
#include "bench/support/stats.h"
#include "bench/support/user_folders.h"
#include "platform/text/text.h"
#include "platform/window/dialog.h"
#include "tests/support/fake_http_server.h"
#include "viewer/app/app_context.h"
#include "viewer/foundation/lang.h"
#include "viewer/region/ai_client.h"
#include "viewer/region/ai_wire.h"
#include "viewer/region/picker_state.h"
#include "viewer/region/region_actions.h"
#include "viewer/region/region_tools.h"
#include "viewer/window/app_window.h"
#include "viewer/window/frame_flow.h"
#include "viewer/window/opening/opening.h"

using app::AppContext;

namespace {

using benchsupport::Clock;
using benchsupport::Median;
using benchsupport::Ms;

constexpr int kFrames = 40, kDecodes = 11, kRequests = 15;
constexpr int kAnswerBox = 3011;  // the result dialog's answer

std::string BesideThisProgram(const char* name) {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return name;
  std::string dir(self, static_cast<std::size_t>(n));
  return dir.substr(0, dir.rfind('/') + 1) + name;
}

bool Pump(const std::function<bool()>& done, double limitMs) { return benchsupport::PumpUntil(done, limitMs, 200); }

// One rendered frame of the canvas.
double FrameMs(AppContext& ctx) {
  ctx.viewport.Invalidate();
  const auto t0 = Clock::now();
  window::Render(ctx);
  return Ms(Clock::now() - t0);
}

// pellavo-decode's own read + decode + convert time of the file, -1 when it failed.
double ToolDecodeMs(const std::string& tool, const std::string& file, const std::string& outPath) {
  if (benchsupport::Spawn({tool, file, "--no-cm"}, outPath.c_str()) != 0) return -1;
  std::ifstream in(outPath);
  std::string line;
  while (std::getline(in, line)) {
    double read = 0, decode = 0, convert = 0;
    if (std::sscanf(line.c_str(), "time read %lfms decode %lfms convert %lfms", &read, &decode, &convert) == 3)
      return read + decode + convert;
  }
  return -1;
}

}  // namespace

int main() {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string root = benchsupport::IsolateUserFolders("pickerbench");
  if (root.empty()) return 1;
  const std::string tool = BesideThisProgram("pellavo-decode");
  if (access(tool.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "pellavo-decode is missing beside this program: build the target pellavo-decode\n");
    return 1;
  }
  if (benchsupport::Spawn({"curl", "--version"}) != 0) {
    std::fprintf(stderr, "curl is missing: install the Debian package curl\n");
    return 1;
  }
  const std::string photo = root + "/photo.jpg";
  const std::vector<unsigned char> jpegPhoto = benchsupport::MakeNoisyJpeg(6000, 4000, 1);
  std::ofstream(photo, std::ios::binary).write(reinterpret_cast<const char*>(jpegPhoto.data()),
                                               static_cast<std::streamsize>(jpegPhoto.size()));

  int qargc = 1;
  char name[] = "picker_ai_bench";
  char* qargv[] = {name, nullptr};
  QApplication app(qargc, qargv);
  foundation::Initialize();
  if (!window::RegisterMainWindowClass(nullptr)) return 1;
  auto ctx = std::make_unique<AppContext>();
  ctx->settings.values.RecentFilesEnabled = false;
  ctx->settings.savedValid = true;
  HWND hwnd = window::CreateMainWindow(nullptr, ctx.get());
  if (!hwnd || !ctx->gfx.Init(hwnd)) return 1;
  SetWindowPos(hwnd, nullptr, 0, 0, 1600, 1000, SWP_NOMOVE | SWP_NOZORDER);
  ShowWindow(hwnd, SW_SHOW);
  Pump([&] {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    return rc.right == 1600 && rc.bottom == 1000;
  }, 5000);
  ctx->engine = std::make_unique<engine::Engine>(window::PostEngineWake, hwnd);
  ctx->engine->clientWidth = 1600;
  ctx->engine->clientHeight = 1000;
  ctx->engine->UpdateTargetSize(true, "size");
  ctx->engine->Start(&ctx->fileList);
  window::OpenFile(*ctx, plat::Utf8ToWide(photo), window::OpenIntent::User);
  if (!Pump([&] { return ctx->shown.shownBitmap != nullptr && !ctx->opening.anchorWait; }, 20000)) {
    std::fprintf(stderr, "the picture did not show\n");
    return 1;
  }
  Pump([] { return false; }, 300);
  std::printf("shown %ux%u of 6000x4000\n", ctx->shown.shownImage.width, ctx->shown.shownImage.height);
  bool allHold = true;
  auto report = [&](const char* what, double ours, double peer, double limit) {
    benchsupport::ReportRatio(what, ours, peer, limit);
    allHold = allHold && ours > 0 && peer > 0 && ours / peer <= limit;
  };

  // 2. The file's own pixels: entering starts the decode, ready ends it.
  region::colorpicker::PickerState& picker = region::colorpicker::State();
  const std::string toolOut = root + "/decode.txt";
  std::vector<double> source, decoded;
  for (int i = 0; i < kDecodes; ++i) {
    region::colorpicker::Dismiss(*ctx);
    const auto t0 = Clock::now();
    region::colorpicker::Enter(*ctx);
    if (!Pump([&] { return picker.sourceState != region::colorpicker::SourceState::Loading; }, 30000) ||
        picker.sourceState != region::colorpicker::SourceState::Ready) {
      std::fprintf(stderr, "the picker's source decode did not finish (state %d)\n", static_cast<int>(picker.sourceState));
      return 1;
    }
    source.push_back(Ms(Clock::now() - t0));
    const double peer = ToolDecodeMs(tool, photo, toolOut);
    if (peer < 0) {
      std::fprintf(stderr, "pellavo-decode failed on %s\n", photo.c_str());
      return 1;
    }
    decoded.push_back(peer);
  }

  // 1. Frames with the picker's rings and panel, the source ready and five recent colours,
  // against the same frames without the picker.
  picker.lastCursorX = 800;
  picker.lastCursorY = 500;
  picker.recent = {0xE00000, 0x00E000, 0x0000E0, 0x808080, 0xFFFFFF};
  std::vector<double> withPanel, without;
  for (int i = 0; i < 5; ++i) FrameMs(*ctx);
  for (int i = 0; i < kFrames; ++i) {
    picker.active = true;
    withPanel.push_back(FrameMs(*ctx));
    picker.active = false;
    without.push_back(FrameMs(*ctx));
  }
  picker.active = true;
  region::colorpicker::Dismiss(*ctx);
  report("frame", Median(withPanel), Median(without), 1.1);
  report("source", Median(source), Median(decoded), 1.1);

  // 3. The AI round trip.
  testhttp::FakeHttpServer server;
  const std::string url = server.Url("/v1/messages");
  setenv("PELLAVO_AI_ENDPOINT", url.c_str(), 1);
  const std::wstring key = L"sk-bench-0123456789";
  if (!region::ai::SaveApiKey(key)) return 1;
  std::vector<std::uint8_t> jpeg(300 * 1024);
  std::mt19937 rng(7);
  for (auto& b : jpeg) b = static_cast<std::uint8_t>(rng());
  jpeg[0] = 0xFF, jpeg[1] = 0xD8;
  const std::wstring ui = region::ai::LanguageName(foundation::CurrentId());
  const std::string body = region::ai::BuildBody("claude-haiku-4-5-20251001", region::ai::ImagePrompts(0, ui, ui),
                                                 region::ai::Base64(jpeg.data(), jpeg.size()));
  const std::string bodyPath = root + "/body.json";
  std::ofstream(bodyPath, std::ios::binary) << body;
  // Each answer is told apart by its text; the first one opens the result dialog, which every
  // later answer reuses, as asking again does.
  auto answer = [](int i) { return "a red square " + std::to_string(i); };
  auto ask = [&](int i) {
    server.SetReply({200, "application/json", R"({"content":[{"type":"text","text":")" + answer(i) + R"("}]})",
                     false});
    region::ai::StartImageRequest(*ctx, 0, std::vector<std::uint8_t>(jpeg), 640, 480);
    const std::wstring want = plat::Utf8ToWide(answer(i));
    return Pump(
        [&] {
          HWND dialog = region::ai::ResultDialogWindow();
          if (!dialog || region::ai::IsBusy()) return false;
          wchar_t text[64] = {};
          GetDlgItemTextW(dialog, kAnswerBox, text, 64);
          return want == text;
        },
        10000);
  };
  if (!ask(-1)) {
    std::fprintf(stderr, "the client's request did not finish\n");
    return 1;
  }
  std::vector<double> client, curl;
  for (int i = 0; i < kRequests; ++i) {
    auto t0 = Clock::now();
    const bool done = ask(i);
    client.push_back(Ms(Clock::now() - t0));
    if (!done) {
      std::fprintf(stderr, "the client's request did not finish\n");
      return 1;
    }
    t0 = Clock::now();
    const int rc = benchsupport::Spawn({"curl", "-s", "-o", "/dev/null", "-A", "Pellavo/1.0", "-H",
                                        "Content-Type: application/json", "-H", "anthropic-version: 2023-06-01", "-H",
                                        "x-api-key: sk-bench-0123456789", "-H", "Expect:", "--data-binary",
                                        "@" + bodyPath, url});
    curl.push_back(Ms(Clock::now() - t0));
    if (rc != 0) {
      std::fprintf(stderr, "curl failed (%d)\n", rc);
      return 1;
    }
  }
  report("request", Median(client), Median(curl), 1.2);
  DestroyWindow(region::ai::ResultDialogWindow());
  region::ai::Shutdown();
  region::ai::SaveApiKey(L"");
  DestroyWindow(hwnd);
  return allHold ? 0 : 1;
}
