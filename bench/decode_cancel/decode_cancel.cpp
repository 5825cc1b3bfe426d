// decode_cancel [--after MS] [--runs N]
// Decodes, for an 800 x 600 window, documents whose decode takes seconds and raises the
// decode's cancel from another thread MS milliseconds in (default 300): an SVG of two
// morphology filters of radius 15 (under the guard's filter limit; rendered by the render
// helper) and a 30000 x 30000 deflate TIFF in strips and in tiles. Prints, over N runs
// (default 5), the worst and the mean time from the cancel to the decode's return.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/decode/cancel.h"
#include "core/decode/dispatch.h"
#include "tests/decode/budget/attack_files.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Case {
  const char* name;
  const wchar_t* ext;
  attackfiles::Bytes bytes;
};

attackfiles::Bytes Text(const std::string& s) { return attackfiles::Bytes(s.begin(), s.end()); }

// Milliseconds from the cancel to the return, or a negative number when the decode ended
// before the cancel.
double CancelledDecode(const Case& c, int afterMs) {
  std::atomic<uint64_t> generation{0};
  std::atomic<bool> finished{false};
  vrellcore::CancelToken token;
  token.hardCounter = &generation;
  Clock::time_point cancelAt{};
  std::atomic<bool> raised{false};
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
    cancelAt = Clock::now();
    raised = !finished.load();
    generation.store(1, std::memory_order_release);
  });
  vrellcore::ImageData out;
  vrellcore::LoadImageFromMemory(c.bytes.data(), c.bytes.size(), 800, 600, vrellcore::ScaleMode::Within, out, nullptr,
                                 &token, c.ext);
  finished = true;
  const Clock::time_point end = Clock::now();
  canceller.join();
  if (!raised) return -1;
  return std::chrono::duration<double, std::milli>(end - cancelAt).count();
}

}  // namespace

int main(int argc, char** argv) {
  int afterMs = 300, runs = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--after")) afterMs = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--runs")) runs = std::atoi(argv[i + 1]);
  }
  std::vector<Case> cases;
  cases.push_back({"svg 2 x feMorphology r15", L"svg",
                   Text("<svg xmlns='http://www.w3.org/2000/svg' width='800' height='600'><filter id='f'>"
                        "<feMorphology operator='dilate' radius='15'/><feMorphology operator='erode' radius='15'/>"
                        "</filter><rect width='800' height='600' fill='red' filter='url(#f)'/></svg>")});
  cases.push_back({"tiff 30000^2 deflate strips", L"tif", attackfiles::SharedBlockTiff(30000, 30000, 64, false)});
  cases.push_back({"tiff 30000^2 deflate tiles", L"tif", attackfiles::SharedBlockTiff(30000, 30000, 256, true)});
  for (const Case& c : cases) {
    double worst = 0, sum = 0;
    int counted = 0;
    for (int r = 0; r < runs; ++r) {
      const double ms = CancelledDecode(c, afterMs);
      if (ms < 0) continue;
      worst = std::max(worst, ms);
      sum += ms;
      ++counted;
    }
    if (counted == 0) {
      std::printf("%-30s ended before the cancel at %d ms\n", c.name, afterMs);
      continue;
    }
    std::printf("%-30s cancel at %d ms: return %.1f ms after it (worst of %d), mean %.1f ms (goal <= 100)\n", c.name,
                afterMs, worst, counted, sum / counted);
  }
  return 0;
}
