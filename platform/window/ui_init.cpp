// Bringing up the UI toolkit, and the layer's diagnostic lines.
#include <QApplication>
#include <QGuiApplication>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/window/window_core.h"

namespace {
std::atomic<plat::LayerLogSink> g_sink{nullptr};
}

namespace plat {

void SetLayerLogSink(LayerLogSink sink) { g_sink.store(sink); }

void InitializeUi(int& argc, char** argv) {
  if (!QCoreApplication::instance()) {
    // Our windows work in physical pixels: Qt must not scale them.
    if (!std::getenv("QT_ENABLE_HIGHDPI_SCALING")) setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    auto* app = new QApplication(argc, argv);  // lives until the process ends
    app->setQuitOnLastWindowClosed(false);
  }
  InstallSessionEndHandling();
}

}  // namespace plat

namespace plat::detail {

void LayerLog(const char* tag, const char* fmt, ...) {
  char line[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  if (LayerLogSink sink = g_sink.load()) {
    sink(tag, line);
  } else {
    std::fprintf(stderr, "[%s] %s\n", tag, line);
  }
}

void LayerNotice(const char* tag, const char* fmt, ...) {
  char line[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  if (LayerLogSink sink = g_sink.load()) sink(tag, line);
  std::fprintf(stderr, "[%s] %s\n", tag, line);
}

}  // namespace plat::detail
