/*
 * Puts test inputs on disk and collects what the code under test gives back, either from a worker
 * in this process or from a separate program. RunUntilDone polls the worker, while RunTool waits
 * for the program to exit and returns its output. ToolLog reads what such a run left on disk, so
 * it belongs after RunTool and needs the same data folder that run used.
 */
#include "tests/browser/browser_fixtures.h"

#include <spng.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/registry/registry.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

using shellitems::BrowserTreeWorker;
using shellitems::TreeWorkerResult;

namespace browsertest {

std::string Folder(const std::string& hint) { return testenv::MakeTempDir(hint); }

// Opening for output creates the file and empties one that already exists.
void Touch(const std::string& path) { std::ofstream(path, std::ios::binary).flush(); }

void MakeFolder(const std::string& path) { ::mkdir(path.c_str(), 0755); }

// Returns the results of other tokens taken meanwhile as well, so a caller with several jobs must
// filter by token.
std::vector<TreeWorkerResult> RunUntilDone(BrowserTreeWorker& worker, std::uint64_t token) {
  std::vector<TreeWorkerResult> out;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    bool done = false;
    for (TreeWorkerResult& r : worker.TakeResults()) {
      // Only noted here: the rest of the same batch is still kept before the loop returns. The
      // token is read before the result is moved away.
      if (r.token == token && r.done) done = true;
      out.push_back(std::move(r));
    }
    if (done) return out;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // A timeout marks the test as failed but does not stop it; the caller gets the partial results.
  ADD_FAILURE() << "token " << token << " did not finish";
  return out;
}

void WritePng(const std::string& path, unsigned w, unsigned h, std::uint8_t r, std::uint8_t g, std::uint8_t b,
              const std::vector<std::pair<std::string, std::string>>& texts) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = w;
  ihdr.height = h;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  spng_set_ihdr(ctx, &ihdr);
  std::vector<spng_text> chunks(texts.size());
  std::vector<std::string> values;
  for (size_t i = 0; i < texts.size(); ++i) {
    std::snprintf(chunks[i].keyword, sizeof chunks[i].keyword, "%s", texts[i].first.c_str());
    chunks[i].type = SPNG_TEXT;
    chunks[i].length = texts[i].second.size();
    // Points into `texts` without copying, so those strings must stay unchanged until the image is
    // encoded.
    chunks[i].text = const_cast<char*>(texts[i].second.c_str());
  }
  if (!chunks.empty()) spng_set_text(ctx, chunks.data(), static_cast<uint32_t>(chunks.size()));
  // Three bytes per pixel: a 2 x 2 picture takes 12. The cast makes the whole product a size_t.
  std::vector<std::uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = r;
    rgb[i + 1] = g;
    rgb[i + 2] = b;
  }
  int err = spng_encode_image(ctx, rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  size_t size = 0;
  // The buffer now belongs to this function, hence the free below.
  void* png = err ? nullptr : spng_get_png_buffer(ctx, &size, &err);
  ASSERT_TRUE(png) << spng_strerror(err);
  std::ofstream(path, std::ios::binary).write(static_cast<const char*>(png), static_cast<std::streamsize>(size));
  free(png);
  spng_ctx_free(ctx);
}

std::string RunTool(const std::string& env, const std::string& args, int* status) {
  // The caller's assignments come after the platform one and so can override it. The shell sees
  // both texts as they are, so values with spaces need quotes.
  const std::string cmd = "env QT_QPA_PLATFORM=offscreen " + env + " timeout 60 " + testtool::Program("pellavo-treejob") +
                          " " + args + " 2>/dev/null";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int rc = pclose(p);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

std::string ToolLog(const std::string& dataHome) {
  // A log that does not exist gives an empty string.
  std::ifstream f(dataHome + "/Pellavo/perf.log");
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void SetShowHidden(std::uint32_t value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Pellavo", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  const DWORD v = value;
  RegSetValueExW(key, L"ShellShowHidden", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
  RegCloseKey(key);
}

}  // namespace browsertest
