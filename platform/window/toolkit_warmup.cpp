#include "platform/window/toolkit_warmup.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImageReader>
#include <QMenuBar>
#include <QScreen>
#include <cstdint>
#include <vector>

#include "platform/fs/mount_info.h"
#include "platform/gfx/text_layout.h"
#include "platform/imaging/svg_icon.h"
#include "platform/shell/shell.h"
#include "platform/sys/band_pool.h"
#include "platform/sys/metrics.h"
#include "platform/window/dialog_core.h"

namespace plat {
namespace {

// Reached from the UI thread only.
bool g_done = false;

}  // namespace

void WarmUpToolkit() {
  if (!QCoreApplication::instance() || g_done) return;
  g_done = true;
  // Listing the readable formats asks every image format plug-in, which loads each of them.
  (void)QImageReader::supportedImageFormats();
  // The first look-up of any icon lists the themes' size and context folders.
  (void)ShellIconFile("folder", 16);
  // A menu bar's making draws the style's extension button icon, and its first measure loads
  // the menu font and shapes with it: a window's first menu bar then finds both made.
  {
    QMenuBar bar;
    bar.addAction(QStringLiteral("File"));
    (void)bar.sizeHint();
  }
  // A control given the system's message font (a tree view's items are drawn with it) loads
  // it at its first layout, with the fallback fonts fontconfig finds for its family when that
  // is not installed: loaded here, the first window with such a control finds them.
  {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
      const QScreen* screen = QGuiApplication::primaryScreen();
      const double ratio = screen && screen->devicePixelRatio() > 0 ? screen->devicePixelRatio() : 1.0;
      const QFont font = detail::WidgetFontOf(QApplication::font(), metrics.lfMessageFont, ratio);
      (void)QFontMetrics(font).maxWidth();
      // The items' names are shaped and drawn in it too: the sample makes the font's shaping
      // tables and those glyphs.
      gfx::WarmUpFont(font, kWarmUpSample, ratio);
    }
  }
  // The first question whether a path may stall reads the mount table, which is kept until
  // the kernel reports a change of it.
  (void)CurrentMounts();
  // The in-process SVG renderer's libraries (librsvg, cairo, GObject and theirs) load at the
  // first icon it draws; a blank one loads them here, before a window that draws its own SVG
  // icons (the explorer frame's chrome) first shows.
  {
    std::vector<std::uint8_t> pixels;
    (void)imaging::RenderSvgIcon("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1\" height=\"1\"/>", 1, 1, pixels);
  }
  // The first large fill or scale starts the band pool's threads; started here, the first
  // paint of a window opened later does not wait for them.
  (void)BandPoolThreads();
}

int ToolkitWarmUpsDone() { return g_done ? 1 : 0; }

}  // namespace plat
