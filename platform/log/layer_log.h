#pragma once
// The platform layer's diagnostic lines (tags "window", "ipc", "session", "registry",
// "imaging", …). Every folder of the layer logs through these two calls; the program hands
// them on to its own log with SetLayerLogSink. Without a sink the lines go to stderr.
namespace plat {

using LayerLogSink = void (*)(const char* tag, const char* line);
// Any thread; null returns the lines to stderr.
void SetLayerLogSink(LayerLogSink sink);

}  // namespace plat

namespace plat::detail {

// A diagnostic line: to the sink when there is one, else to stderr.
void LayerLog(const char* tag, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// A line the user must be able to see whether or not the diagnostic log is on: to the sink
// when there is one, and always to stderr.
void LayerNotice(const char* tag, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

}  // namespace plat::detail
