// music_decode [minutes] — a tone of `minutes` (10 unless told) encoded with lame:
// 1. decoded through the MCI device with the unpaced null output: its CPU time against
//    `mpg123 -t` (decode only) in the same run, and their ratio (goal <= 1.2);
// 2. a paced play stopped after a second: milliseconds from "stop" to the ABORTED notice
//    (median of 9, goal <= 50).
// Needs lame and mpg123 (scripts/deps.sh).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/mci.h"
#include "platform/window/window.h"

namespace {

using Clock = std::chrono::steady_clock;

// Proc sets this on MM_MCINOTIFY whatever the notice's wParam says, so the flag means "a notice
// came", not "the track played to its end". It must be false before a play whose notice is waited
// for.
bool g_done = false;
Clock::time_point g_noticeAt;

// The time is taken as the notice is dispatched, so it includes the wait until the next Pump call.
LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == plat::MM_MCINOTIFY) {
    g_done = true;
    g_noticeAt = Clock::now();
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void Pump() {
  MSG msg{};
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// User plus system time, a running total, so callers subtract an earlier reading. RUSAGE_SELF
// covers all threads of this process, decoding threads included; RUSAGE_CHILDREN covers only
// children already waited for, as std::system does.
double ThreadsCpuMs(int who) {
  rusage u{};
  getrusage(who, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

bool MakeTrack(const std::string& path, int minutes) {
  const std::string wav = path + ".wav";
  const int rate = 44100;
  const unsigned n = static_cast<unsigned>(minutes) * 60u * rate;
  std::ofstream f(wav, std::ios::binary);
  auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  // The RIFF size leaves out its own first 8 bytes: 36 bytes of remaining header plus 4 bytes per
  // stereo frame. Ten minutes make 26460000 frames, 105840000 bytes of data.
  f.write("RIFF", 4), u32(36 + n * 4), f.write("WAVEfmt ", 8), u32(16), u16(1), u16(2), u32(rate), u32(rate * 4),
      u16(4), u16(16), f.write("data", 4), u32(n * 4);
  // A tenth of a second of interleaved stereo. n is a multiple of 4410, so the last block is full
  // too and the data matches the header's size.
  std::vector<int16_t> block(2 * 4410);
  for (unsigned i = 0; i < n; i += 4410) {
    for (unsigned k = 0; k < 4410; ++k) {
      const int16_t v = static_cast<int16_t>(6000 * std::sin((i + k) * 2 * 3.14159265 * 440 / rate));
      block[2 * k] = block[2 * k + 1] = v;
    }
    f.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 2));
  }
  // Closed before lame starts, so that no samples are left in the stream's buffer.
  f.close();
  const int rc = std::system(("lame --quiet -b 192 '" + wav + "' '" + path + "'").c_str());
  std::remove(wav.c_str());
  return rc == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is no number gives 0, which becomes 1 minute.
  const int minutes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  if (std::system("command -v lame >/dev/null && command -v mpg123 >/dev/null") != 0) {
    std::fprintf(stderr, "needs lame and mpg123 (Debian packages lame, mpg123)\n");
    return 2;
  }
  // A writable array, because mkdtemp fills in the X's in place.
  char tmpl[] = "/tmp/music-decode-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string track = std::string(tmpl) + "/track.mp3";
  std::printf("encoding %d minutes...\n", minutes);
  if (!MakeTrack(track, minutes)) return 1;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = L"MusicDecodeBench";
  RegisterClassExW(&wc);
  HWND window = CreateWindowExW(0, L"MusicDecodeBench", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  const std::wstring open = L"open \"" + std::wstring(track.begin(), track.end()) + L"\" type mpegvideo alias bench";

  // 1. Unpaced decode.
  setenv("PELLAVO_AUDIO_OUT", "null-unpaced", 1);
  // Read before the open, so opening the track counts as well as decoding it.
  const double before = ThreadsCpuMs(RUSAGE_SELF);
  if (plat::mciSendStringW(open.c_str(), nullptr, 0, nullptr) ||
      plat::mciSendStringW(L"play bench notify", nullptr, 0, window))
    return 1;
  while (!g_done) {
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const double ours = ThreadsCpuMs(RUSAGE_SELF) - before;
  plat::mciSendStringW(L"close bench", nullptr, 0, nullptr);
  // The checks above and lame are already in the children's total, hence a baseline of its own.
  const double childBefore = ThreadsCpuMs(RUSAGE_CHILDREN);
  if (std::system(("mpg123 -q -t '" + track + "'").c_str()) != 0) return 1;
  const double theirs = ThreadsCpuMs(RUSAGE_CHILDREN) - childBefore;
  std::printf("decode cpu: MCI device %.0f ms, mpg123 -t %.0f ms, ratio %.2f (goal <= 1.2)\n", ours, theirs,
              theirs > 0 ? ours / theirs : 0.0);

  // 2. Stop to ABORTED.
  setenv("PELLAVO_AUDIO_OUT", "null", 1);
  std::vector<double> stops;
  for (int i = 0; i < 9; ++i) {
    // Still true from the previous play; left so, the wait below would end at once with an old
    // g_noticeAt.
    g_done = false;
    if (plat::mciSendStringW(open.c_str(), nullptr, 0, nullptr) ||
        plat::mciSendStringW(L"play bench notify", nullptr, 0, window))
      return 1;
    // Playback gets 300 ms to run. The track lasts at least a minute, so at normal pace it cannot
    // end by itself first.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Clock::time_point t0 = Clock::now();
    plat::mciSendStringW(L"stop bench", nullptr, 0, nullptr);
    while (!g_done) {
      Pump();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    stops.push_back(std::chrono::duration<double, std::milli>(g_noticeAt - t0).count());
    // Frees the alias for the next round's open.
    plat::mciSendStringW(L"close bench", nullptr, 0, nullptr);
  }
  // Sorted for both figures: index 9 / 2 = 4 is the median, the last the slowest.
  std::sort(stops.begin(), stops.end());
  std::printf("stop -> aborted: median %.1f ms, slowest %.1f ms (goal <= 50)\n", stops[stops.size() / 2], stops.back());
  DestroyWindow(window);
  std::system(("rm -rf '" + std::string(tmpl) + "'").c_str());
  return 0;
}
