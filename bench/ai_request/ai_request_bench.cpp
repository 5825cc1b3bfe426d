// The AI client's round trip in one run: a describe request with a 300 KB upload image from
// the admission on the UI thread to its answer in the result dialog, against `curl` posting
// the same body with the same headers to the same local service (Debian package curl).
// Prints the medians of 15 runs each, the ratio and whether it holds (client <= 1.2 x curl).
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/support/pump.h"
#include "bench/support/stats.h"
#include "tests/support/fake_http_server.h"
#include "viewer/app/app_context.h"
#include "viewer/foundation/lang.h"
#include "viewer/region/ai_client.h"
#include "viewer/region/ai_wire.h"
#include "viewer/region/region_actions.h"
#include "viewer/region/region_tools.h"
#include "viewer/window/app_window.h"

// Times the client and curl one after the other against a fake HTTP server inside this process,
// and turns the two medians into a verdict and an exit code. The user folders are redirected
// before the QApplication exists, and the endpoint and key are set before the first request. The
// curl half posts a body file built with the same regionai functions and waits for each process to
// end.
extern char** environ;

namespace {

using benchsupport::Clock;
using benchsupport::Median;
using benchsupport::Ms;

constexpr int kRuns = 15;

// Starts a program found on the PATH and waits for it. The arguments are taken by value because
// argv points into their writable buffers, which must live until the spawn. Only stdout is
// discarded, so error messages still show. Gives the exit code, or -1 when the spawn fails or a
// signal ended the child.
int Run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Returns the new root, which main also uses for the request body file, or an empty string with
// the environment unchanged when no folder could be made. Mode 0700 matters for the runtime
// folder, which has to be private to the user.
std::string IsolateUserFolders() {
  char tmpl[] = "/tmp/pellavo-aibench-XXXXXX";
  const char* root = mkdtemp(tmpl);
  if (!root) return {};
  const std::string r = root;
  for (const char* sub : {"/home", "/config", "/data", "/cache", "/runtime"}) mkdir((r + sub).c_str(), 0700);
  setenv("HOME", (r + "/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (r + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (r + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (r + "/cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (r + "/runtime").c_str(), 1);
  return r;
}

}  // namespace

int main() {
  // The final 0 keeps a platform the caller has already chosen.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::string root = IsolateUserFolders();
  int qargc = 1;
  char name[] = "ai_request_bench";
  char* qargv[] = {name, nullptr};
  QApplication app(qargc, qargv);
  lang::Initialize();
  if (Run({"curl", "--version"}) != 0) {
    std::fprintf(stderr, "curl is missing: install the Debian package curl\n");
    return 1;
  }
  if (!appwindow::RegisterMainWindowClass(nullptr)) return 1;
  auto ctx = std::make_unique<AppContext>();
  ctx->settings.values.RecentFilesEnabled = false;
  HWND hwnd = appwindow::CreateMainWindow(nullptr, ctx.get());
  if (!hwnd || !ctx->gfx.Init(hwnd)) return 1;
  ShowWindow(hwnd, SW_SHOW);

  testhttp::FakeHttpServer server;
  server.SetReply({200, "application/json", R"({"content":[{"type":"text","text":"a red square"}]})", false});
  const std::string url = server.Url("/v1/messages");
  setenv("PELLAVO_AI_ENDPOINT", url.c_str(), 1);
  // The same text stands in curl's x-api-key header below; change both together, or the two
  // requests differ.
  const std::wstring key = L"sk-bench-0123456789";
  if (!regionai::SaveApiKey(key)) return 1;

  // The fixed seed gives the same 307200 bytes on every run. Only the first two bytes are those of
  // a JPEG, so this data suits sending but not decoding.
  std::vector<std::uint8_t> jpeg(300 * 1024);
  std::mt19937 rng(7);
  for (auto& b : jpeg) b = static_cast<std::uint8_t>(rng());
  jpeg[0] = 0xFF, jpeg[1] = 0xD8;

  std::vector<double> client, tool;
  for (int i = 0; i < kRuns; ++i) {
    const auto t0 = Clock::now();
    // The copy of the image is made inside the timed span.
    regionai::StartImageRequest(*ctx, 0, std::vector<std::uint8_t>(jpeg), 640, 480);
    const bool done = benchsupport::PumpUntil([] { return regionai::ResultDialogWindow() != nullptr && !regionai::IsBusy(); },
                                              10000, 50);
    client.push_back(Ms(Clock::now() - t0));
    if (!done) {
      std::fprintf(stderr, "the client's request did not finish\n");
      return 1;
    }
    // Without this, the old dialog would already meet the first half of the next run's wait
    // condition.
    DestroyWindow(regionai::ResultDialogWindow());
  }

  const std::wstring ui = regionai::LanguageName(lang::CurrentId());
  // Built once, outside the timed spans. Base64 turns the 307200 image bytes into 409600
  // characters.
  const std::string body = regionai::BuildBody("claude-haiku-4-5-20251001", regionai::ImagePrompts(0, ui, ui),
                                               regionai::Base64(jpeg.data(), jpeg.size()));
  const std::string bodyPath = root + "/body.json";
  // The temporary stream is closed at the end of this statement, so the body is on file before
  // curl opens it.
  std::ofstream(bodyPath, std::ios::binary) << body;
  for (int i = 0; i < kRuns; ++i) {
    const auto t0 = Clock::now();
    // Each sample includes starting the curl process and waiting for its exit. The empty "Expect:"
    // removes the header with which curl would ask for a go-ahead before sending a large body.
    const int rc = Run({"curl", "-s", "-o", "/dev/null", "-A", "Pellavo/1.0", "-H", "Content-Type: application/json", "-H",
                        "anthropic-version: 2023-06-01", "-H", "x-api-key: sk-bench-0123456789", "-H", "Expect:",
                        "--data-binary", "@" + bodyPath, url});
    tool.push_back(Ms(Clock::now() - t0));
    if (rc != 0) {
      std::fprintf(stderr, "curl failed (%d)\n", rc);
      return 1;
    }
  }
  regionai::Shutdown();
  regionai::SaveApiKey(L"");
  DestroyWindow(hwnd);

  // Client 11 ms against curl 10 ms gives 1.10 and exit code 0; 13 ms against 10 ms gives 1.30 and
  // exit code 1.
  const double c = Median(client), t = Median(tool), ratio = t > 0 ? c / t : 0;
  std::printf("ai round trip  client %.2f ms  curl %.2f ms  ratio %.2f  bound 1.2  %s\n", c, t, ratio,
              ratio <= 1.2 ? "holds" : "FAILS");
  return ratio <= 1.2 ? 0 : 1;
}
