// What the editor's Save costs: a 24 MP JPEG with 50 annotations saved by the window (the
// choice of target, the composition and the worker, up to its log line) against its floor
// (the composition and ImageWriter::SaveImage in this process) and cjpeg -quality 92 of the same
// pixels; the time until the window shows "Editor.Saving"; the emoji picker opened cold and warm.
// Runs are interleaved and the best of each is taken (the machine is shared).
//   build/bin/save_bench [--editor PATH]     PATH: the JPEG to open (else one is made)
// Output: "save editor_ms=… floor_ms=… cjpeg_ms=…", "saving_ms=…", "picker cold_ms=… warm_ms=…".
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <unistd.h>

#include "editor/app/editor_args.h"
#include "editor/app/host_app.h"
#include "editor/document/editor_document.h"
#include "editor/document/emoji_cache.h"
#include "editor/document/image_writer.h"
#include "editor/ui/editor_window.h"
#include "editor/ui/emoji/emoji_picker.h"
#include "platform/text/text.h"
#include "platform/window/common_controls.h"

namespace {

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

Clock::time_point g_saveStart;
double g_savingMs = -1;
CEditorWindow* g_window = nullptr;

// Sees every paint of the editor window: the first one while the save runs is the status bar
// showing "Editor.Saving".
LRESULT PaintProbe(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  const LRESULT r = DefSubclassProc(hwnd, msg, wParam, lParam);
  if (msg == WM_PAINT && g_window && g_window->saving && g_savingMs < 0) g_savingMs = Since(g_saveStart);
  return r;
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

struct NoListener : CEmojiPickerListener {
  void OnEmojiPicked(int) override {}
};

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("PELLAVO_TEST_HOOKS", "1", 1);
  setenv("PELLAVO_TEST_MSGBOX_ANSWER", "ok", 1);
  QApplication app(argc, argv);
  std::string source;
  for (int i = 1; i + 1 < argc; ++i)
    if (!std::strcmp(argv[i], "--editor")) source = argv[i + 1];
  char folderTemplate[] = "/tmp/save_bench.XXXXXX";
  const std::string folder = mkdtemp(folderTemplate) ? folderTemplate : "/tmp";
  if (source.empty()) {
    SBgraImage picture;
    picture.width = 6000;
    picture.height = 4000;
    picture.stride = 4 * picture.width;
    picture.pixels.resize(static_cast<std::size_t>(picture.stride) * picture.height);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i)
      picture.pixels[i] = (i & 3) == 3 ? 255 : static_cast<std::uint8_t>((i / 4 % 6000) / 24 + (i / 24000 / 16));
    source = folder + "/photo.jpg";
    if (!ImageWriter::SaveImage(picture, ImageWriter::kJpeg, 90, plat::Utf8ToWide(source), false)) return 2;
  }
  CEditorHostApp host;
  EditorArgs args;
  if (!host.Create(nullptr, args) || !host.OpenFileWindow(plat::Utf8ToWide(source))) return 2;
  Pump();
  CEditorWindow* w = host.WindowAt(host.WindowCount() - 1);
  for (int i = 0; i < 50; ++i) {
    SAnnotation a;
    a.kind = 1;
    a.width = 6;
    a.points = {POINT{100 + 80 * i, 200}, POINT{300 + 80 * i, 1800 + 20 * i}};
    w->document.AddAnnotation(a);
  }
  const std::string ppm = folder + "/pixels.ppm";
  {
    auto composed = w->document.ToSharedImage();
    FILE* f = std::fopen(ppm.c_str(), "wb");
    if (!f || !composed) return 2;
    std::fprintf(f, "P6\n%d %d\n255\n", composed->width, composed->height);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(composed->width) * 3);
    for (int y = 0; y < composed->height; ++y) {
      const std::uint8_t* p = composed->pixels.data() + static_cast<std::size_t>(y) * composed->stride;
      for (int x = 0; x < composed->width; ++x) {
        row[3 * x] = p[4 * x + 2];
        row[3 * x + 1] = p[4 * x + 1];
        row[3 * x + 2] = p[4 * x];
      }
      std::fwrite(row.data(), 1, row.size(), f);
    }
    std::fclose(f);
  }
  SetWindowSubclass(w->Hwnd(), PaintProbe, 901, 0);
  const bool haveCjpeg = std::system("command -v cjpeg >/dev/null 2>&1") == 0;
  double editorMs = 1e30, floorMs = 1e30, cjpegMs = 1e30, savingMs = 1e30;
  for (int round = 0; round < 3; ++round) {
    // The window's Save, to its copy (replaced from the second round on).
    w->document.modified = true;
    g_window = w;
    g_savingMs = -1;
    g_saveStart = Clock::now();
    w->Save();
    editorMs = std::min(editorMs, Since(g_saveStart));
    if (g_savingMs >= 0) savingMs = std::min(savingMs, g_savingMs);
    Pump();
    // The floor: compose and encode in this process.
    const auto floorStart = Clock::now();
    auto composed = w->document.ToSharedImage();
    ImageWriter::SaveImage(*composed, ImageWriter::kJpeg, 92, plat::Utf8ToWide(folder + "/floor.jpg"), false);
    floorMs = std::min(floorMs, Since(floorStart));
    composed.reset();
    if (haveCjpeg) {
      const auto peerStart = Clock::now();
      const std::string command = "cjpeg -quality 92 -outfile '" + folder + "/peer.jpg' '" + ppm + "'";
      if (std::system(command.c_str()) != 0) return 3;
      cjpegMs = std::min(cjpegMs, Since(peerStart));
    }
  }
  std::printf("save editor_ms=%.1f floor_ms=%.1f cjpeg_ms=%s\n", editorMs, floorMs,
              haveCjpeg ? std::to_string(cjpegMs).c_str() : "n/a (install libjpeg-turbo-progs)");
  std::printf("saving_ms=%.1f\n", savingMs);
  // The picker: the first show renders its emoji, the second takes them from the cache.
  EmojiCache::Free();
  EditorTheme theme;
  NoListener listener;
  EmojiPicker picker;
  auto open = [&] {
    const auto start = Clock::now();
    if (!picker.hwnd && !picker.Create(w->Hwnd(), nullptr, &theme, &listener)) return -1.0;
    picker.ShowAt(RECT{100, 100, 130, 130}, 0, 96);
    UpdateWindow(picker.hwnd);
    const double ms = Since(start);
    picker.Hide();
    Pump();
    return ms;
  };
  const double cold = open();
  double warm = 1e30;
  for (int i = 0; i < 3; ++i) warm = std::min(warm, open());
  std::printf("picker cold_ms=%.1f warm_ms=%.1f\n", cold, warm);
  std::printf("goals: save <= 1.15x floor (%.2fx), saving_ms <= 16, picker cold <= 50, warm <= 16\n", editorMs / floorMs);
  picker.Destroy();
  std::string clean = "rm -rf '" + folder + "'";
  if (std::system(clean.c_str()) != 0) return 0;
  return 0;
}
