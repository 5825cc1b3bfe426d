#include "platform/window/toolkit_warmup.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QThreadPool>
#include <atomic>

#include "platform/shell/shell.h"

namespace plat {
namespace {

std::atomic<bool> g_started{false};
std::atomic<int> g_done{0};

}  // namespace

void StartToolkitWarmUp() {
  if (!QCoreApplication::instance() || g_started.exchange(true)) return;
  // The global pool is waited for when the application ends, so the loading never outlives it.
  QThreadPool::globalInstance()->start([] {
    // Listing the readable formats asks every image format plug-in, which loads each of them.
    (void)QImageReader::supportedImageFormats();
    // The first look-up of any icon lists the themes' size and context folders.
    (void)ShellIconFile("folder", 16);
    g_done.fetch_add(1);
  });
}

int ToolkitWarmUpsDone() { return g_done.load(); }

}  // namespace plat
