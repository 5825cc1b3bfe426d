#pragma once
// Pages of memory faulted in ahead on a thread of the process's own, so that the first writes
// into a fresh buffer (a window's pixels) take no page faults on the thread that draws. The
// buffer may be drawn into meanwhile and keeps what is drawn. A few threads, each started when
// a request finds the others busy and never ended; requests are few and seldom.
#include <cstddef>

namespace plat {

// Faults the whole pages inside [data, data + bytes) in, later, on that thread, then runs
// `done(context)` there: the caller keeps the range mapped until `done` runs (the buffer's
// holder lets it go then). Without the thread nothing is faulted in ahead and `done` runs at
// once.
void PrefaultPagesLater(const void* data, std::size_t bytes, void (*done)(void*), void* context);

}  // namespace plat
