// The about box's part of update_verify: the box open on its credits tab for 10 s (offscreen),
// the CPU the process spends meanwhile against one core, and one frame of the credits panel
// (options::PaintCredits into a memory context) against a bare QPainter fill of the same
// size with the same number of centred text lines.
#include <sys/resource.h>

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/support/pump.h"
#include "bench/support/stats.h"
#include "platform/window/dialog.h"
#include "platform/window/gdi.h"
#include "platform/window/window.h"
#include "viewer/options/about_dialog.h"

namespace benchabout {
namespace {

using benchsupport::Clock;
using benchsupport::Median;
using benchsupport::Ms;

double CpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// The credit lines a frame shows at most: the header's three, the pledge and the rolling ones
// that fit the roll area.
int LinesShown(int height) { return 4 + height / 26; }

}  // namespace

int Run(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  options::EnsureTemplate();
  HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(options::kDialogId), nullptr, &options::DlgProc, 0);
  if (!dialog) return 1;
  ShowWindow(dialog, SW_SHOW);
  benchsupport::PumpUntil([dialog] { return options::State(dialog).offsetPlaced; }, 2000, 500);
  const double cpu0 = CpuMs();
  const auto t0 = Clock::now();
  benchsupport::PumpUntil([] { return false; }, 10000, 2000);
  const double wall = Ms(Clock::now() - t0), cpu = CpuMs() - cpu0;

  RECT rc{};
  GetClientRect(GetDlgItem(dialog, options::kCredits), &rc);
  const int w = rc.right, h = rc.bottom;
  HDC screen = GetDC(dialog);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = SelectObject(dc, bitmap);
  std::vector<double> frames, bare;
  for (int i = 0; i < 60; ++i) {
    const auto f0 = Clock::now();
    options::PaintCredits(options::MutableState(dialog), dc, w, h);
    frames.push_back(Ms(Clock::now() - f0));
  }
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  QFont font(QStringLiteral("Noto Sans CJK KR"));
  font.setPixelSize(14);
  const int lines = LinesShown(h);
  for (int i = 0; i < 60; ++i) {
    const auto f0 = Clock::now();
    QPainter p(&image);
    p.fillRect(0, 0, w, h, QColor(16, 24, 32));
    p.setFont(font);
    p.setPen(QColor(232, 226, 208));
    for (int l = 0; l < lines; ++l)
      p.drawText(QRect(0, l * 26, w, 26), Qt::AlignCenter, QStringLiteral("Pellavo credits line %1").arg(l));
    p.end();
    bare.push_back(Ms(Clock::now() - f0));
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bitmap);
  ReleaseDC(dialog, screen);
  DestroyWindow(dialog);
  const double cpuShare = cpu / wall * 100, frame = Median(frames), floor = Median(bare);
  std::printf("about     %.0f s on the credits tab: CPU %.1f%% of a core  bound 10%% %s\n", wall / 1e3, cpuShare,
              cpuShare <= 10 ? "holds" : "FAILS");
  std::printf("about     credits frame %dx%d %.2f ms  bare fill + %d text lines %.2f ms  ratio %.2f  bound 2.00 %s\n", w,
              h, frame, lines, floor, frame / floor, frame <= 2 * floor ? "holds" : "FAILS");
  return 0;
}

}  // namespace benchabout
