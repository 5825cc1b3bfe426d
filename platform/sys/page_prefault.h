#pragma once
// Pages of memory faulted in ahead on a thread of the process's own, so that the first writes
// into a fresh buffer (a window's pixels) take no page faults on the thread that draws. The
// kernel fills the page tables without writing the pages, so the buffer may be drawn into
// meanwhile and keeps what is drawn. One thread, started with the first request and never
// ended; requests are few and seldom.
#include <cstddef>

namespace plat {

// Faults the whole pages inside [data, data + bytes) in, later, on that thread; `done(context)`
// runs there afterwards when given (the buffer's holder lets it go). Memory that is unmapped
// by then is skipped. Without the thread or the kernel's support nothing is faulted in ahead
// and `done` still runs.
void PrefaultPagesLater(const void* data, std::size_t bytes, void (*done)(void*) = nullptr, void* context = nullptr);

}  // namespace plat
