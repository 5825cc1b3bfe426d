// print_multi_bench [FILES=20] [MEGAPIXELS=12]
// FILES generated JPEGs of MEGAPIXELS each (one noisy picture, each copy made unique by a
// trailing comment) printed in the real main window (offscreen) as one job of the print
// dialog to the built-in PDF printer (output::printmgr::PrintFiles, the dialog answered "okwait", the
// PDF named by the save answer):
//  1. the job's time against `convert -density 300 *.jpg PDFA:out.pdf` (ImageMagick, the Debian
//     binary /usr/bin/convert, whose policy refuses the plain PDF coder), medians of 3
//     (goal <= 1.0x);
//  2. the peak memory above the idle viewer during the job, for FILES and for 100 files,
//     against one picture's BGRA (goal <= 3x for both);
//  3. a margin typed into the shown dialog: the time until the preview is painted again
//     (goal <= 50 ms + one paint of the preview, that paint <= 16 ms: the worst within 66 ms),
//     waiting for messages as the dialog's own loop does; one paint is timed on the preview
//     control before any typing.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/main_window.h"
#include "bench/support/noisy_jpeg.h"
#include "bench/support/pump.h"
#include "bench/support/stats.h"
#include "platform/print/print.h"
#include "platform/text/text.h"
#include "platform/window/dialog.h"
#include "platform/window/window.h"
#include "viewer/app/app_context.h"
#include "viewer/foundation/lang.h"
#include "viewer/output/print_dialog.h"
#include "viewer/output/print_job.h"
#include "viewer/output/print_multi.h"
#include "viewer/output/print_state.h"
#include "viewer/window/app_window.h"

using app::AppContext;

namespace {

using benchsupport::Clock;
using benchsupport::Median;
using benchsupport::Ms;

long StatusKb(const char* field) {
  std::ifstream f("/proc/self/status");
  std::string line;
  const std::string want = std::string(field) + ":";
  while (std::getline(f, line))
    if (line.compare(0, want.size(), want) == 0) return std::atol(line.c_str() + want.size());
  return -1;
}

// Starts a new peak: the kernel's high-water mark of the resident set drops to the current size.
bool ResetPeak() {
  std::ofstream f("/proc/self/clear_refs");
  f << "5";
  return static_cast<bool>(f);
}

struct JobRun {
  double ms = 0;
  double peakAboveIdleMb = 0;
  bool pdf = false;
};

JobRun PrintJob(AppContext& ctx, const std::vector<std::wstring>& paths, const std::string& pdf) {
  std::remove(pdf.c_str());
  setenv("PELLAVO_TEST_SAVE_ANSWER", pdf.c_str(), 1);
  setenv("PELLAVO_TEST_DIALOG_ANSWER", "okwait", 1);
  output::printmgr::State().current.printerName = output::printmgr::EnumPrinterNames().back();
  JobRun r;
  const bool peak = ResetPeak();
  const long idleKb = StatusKb("VmRSS");
  const auto t0 = Clock::now();
  output::printmgr::PrintFiles(ctx, paths, "bench");
  r.ms = Ms(Clock::now() - t0);
  r.peakAboveIdleMb = peak ? (StatusKb("VmHWM") - idleKb) / 1024.0 : -1;
  struct stat st {};
  r.pdf = stat(pdf.c_str(), &st) == 0 && st.st_size > 0;
  unsetenv("PELLAVO_TEST_DIALOG_ANSWER");
  return r;
}

// The preview's paints while the dialog shows: when each began and ended.
DLGPROC g_dialogProc = nullptr;
std::vector<std::pair<Clock::time_point, Clock::time_point>> g_paints;

INT_PTR TimedProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
  if (msg != WM_DRAWITEM || !item || item->CtlID != static_cast<UINT>(output::printmgr::kPreviewControl))
    return g_dialogProc(dialog, msg, wParam, lParam);
  const auto begin = Clock::now();
  const INT_PTR r = g_dialogProc(dialog, msg, wParam, lParam);
  g_paints.emplace_back(begin, Clock::now());
  return r;
}

struct PreviewRun {
  std::vector<double> typedToPainted, repaint, paint;
};

// Runs the messages as a modal loop does, blocked while none is there, until a paint of the
// preview was timed or limitMs passed.
bool WaitForPreviewPaint(double limitMs) {
  const auto t0 = Clock::now();
  const UINT_PTR guard = SetTimer(nullptr, 0, static_cast<UINT>(limitMs), nullptr);
  MSG msg{};
  while (g_paints.empty() && Ms(Clock::now() - t0) < limitMs) {
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    } else {
      WaitMessage();
    }
  }
  KillTimer(nullptr, guard);
  return !g_paints.empty();
}

PreviewRun TypedMargins(AppContext& ctx, int w, int h) {
  PreviewRun out;
  output::printmgr::PrintState& s = output::printmgr::State();
  vrellcore::ImageData img;
  img.width = static_cast<std::uint32_t>(w);
  img.height = static_cast<std::uint32_t>(h);
  img.stride = static_cast<std::uint32_t>(w) * 4;
  img.pixels.reset(new std::uint8_t[static_cast<size_t>(w) * h * 4]());
  s.printSource = std::move(img);
  s.previewLayoutWidth = static_cast<std::uint32_t>(w);
  s.previewLayoutHeight = static_cast<std::uint32_t>(h);
  plat::SetDialogShownHook([&](HWND dialog) {
    g_dialogProc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(dialog, DWLP_DLGPROC));
    SetWindowLongPtrW(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(&TimedProc));
    benchsupport::PumpUntil([] { return !g_paints.empty(); }, 2000, 200);  // the first paint
    // One paint of the preview, as the control asks for it.
    HWND control = GetDlgItem(dialog, output::printmgr::kPreviewControl);
    for (int i = 0; i < 15; ++i) {
      g_paints.clear();
      InvalidateRect(control, nullptr, TRUE);
      UpdateWindow(control);
      if (!g_paints.empty()) out.paint.push_back(Ms(g_paints.front().second - g_paints.front().first));
    }
    for (int i = 0; i < 15; ++i) {
      g_paints.clear();
      const std::wstring margin = std::to_wstring(10 + i);
      const auto typed = Clock::now();
      SetDlgItemTextW(dialog, output::printmgr::kMarginLeftEdit, margin.c_str());
      if (!WaitForPreviewPaint(2000)) continue;
      out.typedToPainted.push_back(Ms(g_paints.front().second - typed));
      out.repaint.push_back(Ms(g_paints.front().second - g_paints.front().first));
    }
    SetWindowLongPtrW(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(g_dialogProc));
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  output::printmgr::RunPrintDialog(ctx.hwnd);
  plat::SetDialogShownHook(nullptr);
  s.printSource = vrellcore::ImageData{};
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  const int files = argc > 1 ? std::atoi(argv[1]) : 20;
  const double mp = argc > 2 ? std::atof(argv[2]) : 12;
  char tmpl[] = "/tmp/print_multi.XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
  setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("PELLAVO_TEST_HOOKS", "1", 1);
  setenv("PELLAVO_TEST_MSGBOX_ANSWER", "yes", 1);
  const int w = static_cast<int>(std::lround(std::sqrt(mp * 1e6 * 4 / 3))), h = w * 3 / 4;
  const std::vector<unsigned char> jpeg = benchsupport::MakeNoisyJpeg(w, h, 7);
  const std::string pics = dir + "/pics";
  mkdir(pics.c_str(), 0755);
  std::vector<std::wstring> paths;
  const int most = std::max(files, 100);
  for (int i = 1; i <= most; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "p%03d.jpg", i);
    const std::string path = pics + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()),
                                                 static_cast<std::streamsize>(jpeg.size()))
        << "\xFF\xFE" << std::to_string(i);
    paths.push_back(plat::Utf8ToWide(path));
  }
  const double bgraMb = static_cast<double>(w) * h * 4 / (1024.0 * 1024.0);
  std::printf("files   %d (and 100) JPEGs of %dx%d (%.2f MB each, %.1f MiB BGRA)\n", files, w, h, jpeg.size() / 1e6,
              bgraMb);

  int qargc = 1;
  QApplication app(qargc, argv);
  window::RegisterMainWindowClass(nullptr);
  AppContext ctx;
  ctx.settings.values.RecentFilesEnabled = false;
  ctx.settings.savedValid = true;
  HWND hwnd = window::CreateMainWindow(nullptr, &ctx);
  if (!hwnd || !ctx.gfx.Init(hwnd)) return 1;
  SetWindowPos(hwnd, nullptr, 0, 0, 1280, 800, SWP_NOMOVE | SWP_NOZORDER);
  ShowWindow(hwnd, SW_SHOW);
  benchsupport::PumpUntil([&] {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    return rc.right == 1280;
  }, 5000, 200);
  benchsupport::StartEngineAtClientSize(ctx, hwnd);

  // 1. The job against ImageMagick, for FILES and for half as many (Debian's ImageMagick policy
  //    caps its pixel cache at 1 GiB of disk, which 20 pictures of 12 MP overrun: convert then
  //    fails part-way, its time only a lower bound of a whole run).
  JobRun first;
  for (const int n : {files, std::max(1, files / 2)}) {
    const std::vector<std::wstring> job(paths.begin(), paths.begin() + n);
    std::vector<double> ours, im;
    for (int run = 0; run < 3; ++run) {
      const JobRun r = PrintJob(ctx, job, dir + "/ours.pdf");
      if (run == 0 && n == files) first = r;
      ours.push_back(r.ms);
    }
    std::string cmd = "cd '" + pics + "' && /usr/bin/convert -density 300";
    for (int i = 1; i <= n; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, " p%03d.jpg", i);
      cmd += name;
    }
    // Debian's ImageMagick policy refuses the "PDF" coder (it guards Ghostscript's reads); its
    // PDF/A writer is the same coder writing the same pages.
    cmd += " 'PDFA:" + dir + "/im.pdf' >/dev/null 2>&1";
    bool imOk = true;
    for (int run = 0; run < 3; ++run) {
      const auto t0 = Clock::now();
      imOk = std::system(cmd.c_str()) == 0 && imOk;
      im.push_back(Ms(Clock::now() - t0));
    }
    const double oursMs = Median(ours), imMs = Median(im);
    std::printf("job     %d pages to the PDF printer %.0f ms (runs %.0f %.0f %.0f); convert -density 300 %.0f ms%s: "
                "%.2fx (goal <= 1.0x)\n",
                n, oursMs, ours[0], ours[1], ours[2], imMs,
                imOk ? "" : " (convert FAILED part-way: a lower bound; imagemagick's policy limits)", oursMs / imMs);
  }

  // 2. Peak memory for the job of FILES and of 100 files.
  const JobRun hundred = PrintJob(ctx, paths, dir + "/hundred.pdf");
  std::printf("memory  peak above idle: %d files %.0f MiB (%.2fx one BGRA), 100 files %.0f MiB (%.2fx) in %.0f ms%s "
              "(goal <= 3x for both)\n",
              files, first.peakAboveIdleMb, first.peakAboveIdleMb / bgraMb, hundred.peakAboveIdleMb,
              hundred.peakAboveIdleMb / bgraMb, hundred.ms, hundred.pdf ? "" : " (NO PDF)");

  // 3. The preview after a typed margin.
  const PreviewRun preview = TypedMargins(ctx, w, h);
  const double typed = Median(preview.typedToPainted), paint = Median(preview.paint);
  // The 50 ms are the dialog's pause after the last change; past them the budget is one paint,
  // itself within a 16 ms frame. What the timer's wake and the dispatch add beyond the paint
  // measured here is printed too.
  const double worst = benchsupport::Percentile(preview.typedToPainted, 1.0);
  std::printf("preview typed margin to painted %.2f ms (median of %zu, worst %.1f), that repaint %.2f ms, one paint "
              "of the preview %.2f ms, %.2f ms beyond 50 ms and that paint (goal <= 50 ms + one paint of <= 16 ms): "
              "%s\n",
              typed, preview.typedToPainted.size(), worst, Median(preview.repaint), paint, typed - 50 - paint,
              worst <= 50 + 16 && paint <= 16 ? "holds" : "MISSED");
  DestroyWindow(hwnd);
  std::string rm = "rm -rf '" + dir + "'";
  return std::system(rm.c_str()) == 0 ? 0 : 1;
}
