/*
 * Formats printf-style lines into a fixed local buffer and passes them to one process-wide sink,
 * held in an atomic so that it can be swapped while other threads log.
 */
#include "platform/log/layer_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {
std::atomic<plat::LayerLogSink> g_sink{nullptr};
}

namespace plat {

void SetLayerLogSink(LayerLogSink sink) { g_sink.store(sink); }

}  // namespace plat

namespace plat::detail {

void LayerLog(const char* tag, const char* fmt, ...) {
  // Longer lines are cut to 1023 characters and the terminating NUL.
  char line[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  // Loaded once into a local, so a sink cleared by another thread after the test is not called as
  // null.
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
