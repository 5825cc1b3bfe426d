#include "platform/window/toolkit_warmup.h"

#include <QCoreApplication>
#include <QImageReader>

#include "platform/shell/shell.h"
#include "platform/sys/band_pool.h"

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
  // The first large fill or scale starts the band pool's threads; started here, the first
  // paint of a window opened later does not wait for them.
  (void)BandPoolThreads();
}

int ToolkitWarmUpsDone() { return g_done ? 1 : 0; }

}  // namespace plat
