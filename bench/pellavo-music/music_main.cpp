// pellavo-music scan | fetch | play FILE...
//   scan   prints "track id= title= license= source= path=" per track of the music folder, in
//          the slideshow's order;
//   fetch  runs the track download on this thread (XQ_MUSIC_BASE_URL names the server) and
//          prints its WM_APP+28 result as "fetch result=%d ok=%u skip=%u code=%u";
//   play   opens and plays each file through MCI and prints every MM_MCINOTIFY
//          (PELLAVO_AUDIO_OUT=null plays without a sound card).
// The log lines ("slideshow" tag) go to the program's log, perf.log in $XDG_DATA_HOME/Pellavo.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "core/base/perf_log.h"
#include "platform/audio/mci.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/output/slideshow.h"

using output::MusicFetchState;
using output::MusicTrack;
using output::SlideshowMusic;

namespace {

int Usage() {
  std::fprintf(stderr, "usage: pellavo-music scan | fetch | play FILE...\n");
  return 2;
}

struct Result {
  bool got = false;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  UINT msg = 0;
};
Result g_last;

LRESULT ToolProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_APP + 28 || msg == plat::MM_MCINOTIFY) g_last = {true, wParam, lParam, msg};
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND ToolWindow() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = ToolProc;
  wc.lpszClassName = L"PellavoMusicTool";
  RegisterClassExW(&wc);
  return CreateWindowExW(0, L"PellavoMusicTool", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

// Pumps until a result came.
void WaitForResult() {
  while (!g_last.got) {
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    if (!g_last.got) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

int Scan() {
  for (const MusicTrack& t : SlideshowMusic::ScanTracks()) {
    std::printf("track id=%s title=%s license=%s source=%s path=%s\n", plat::WideToUtf8(t.id).c_str(),
                plat::WideToUtf8(t.title).c_str(), plat::WideToUtf8(t.license).c_str(),
                plat::WideToUtf8(t.source).c_str(), plat::WideToUtf8(t.path).c_str());
  }
  return 0;
}

int Fetch(HWND window) {
  MusicFetchState& state = SlideshowMusic::Fetch();
  state.notifyWindow = window;
  state.cancel = false;
  state.running = true;
  SlideshowMusic::FetchThreadMain();
  MSG msg{};
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  if (!g_last.got) {
    std::printf("fetch result=none\n");
    return 1;
  }
  const unsigned value = static_cast<unsigned>(g_last.lParam);
  if (g_last.wParam == 1) std::printf("fetch result=1 ok=%u skip=%u code=0\n", value & 0xFFFF, value >> 16);
  else std::printf("fetch result=0 ok=0 skip=0 code=%u\n", value);
  return g_last.wParam == 1 ? 0 : 1;
}

int Play(HWND window, int count, char** files) {
  int failures = 0;
  for (int i = 0; i < count; ++i) {
    const std::wstring open = L"open \"" + plat::Utf8ToWide(files[i]) + L"\" type mpegvideo alias tool";
    plat::MCIERROR e = plat::mciSendStringW(open.c_str(), nullptr, 0, nullptr);
    if (!e) e = plat::mciSendStringW(L"play tool notify", nullptr, 0, window);
    if (e) {
      wchar_t text[256] = {};
      plat::mciGetErrorStringW(e, text, 256);
      std::printf("mci %s error=%u (%s)\n", files[i], e, plat::WideToUtf8(text).c_str());
      ++failures;
      continue;
    }
    g_last = {};
    WaitForResult();
    std::printf("notify %s flags=%u device=%ld\n", files[i], static_cast<unsigned>(g_last.wParam),
                static_cast<long>(g_last.lParam));
    plat::mciSendStringW(L"close tool", nullptr, 0, nullptr);
  }
  return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  perf::BeginSession();
  perf::SetDiagLogEnabled(true, false);
  HWND window = ToolWindow();
  if (!window) return 2;
  SlideshowMusic music;  // the process's music record, as the viewer has one
  int rc = 2;
  if (std::strcmp(argv[1], "scan") == 0) rc = Scan();
  else if (std::strcmp(argv[1], "fetch") == 0) rc = Fetch(window);
  else if (std::strcmp(argv[1], "play") == 0 && argc > 2) rc = Play(window, argc - 2, argv + 2);
  else Usage();
  perf::EndSession();
  return rc;
}
