/*
 * Hands out nonzero start tokens and keeps a process-wide atomic count of starts, which a shutdown
 * with any nonzero token lowers by one.
 */
#include "platform/gdiplus/gdiplus.h"

#include <atomic>

namespace {
std::atomic<int> g_starts{0};
std::atomic<ULONG_PTR> g_nextToken{1};
}  // namespace

namespace Gdiplus {

Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output) {
  if (!token || !input) return InvalidParameter;
  *token = 0;
  if (input->GdiplusVersion != 1) return UnsupportedGdiplusVersion;
  if (output) *output = GdiplusStartupOutput{};
  *token = g_nextToken.fetch_add(1);
  g_starts.fetch_add(1);
  return Ok;
}

void GdiplusShutdown(ULONG_PTR token) {
  if (token == 0) return;
  int n = g_starts.load();
  // A failed exchange reloads n, so the count cannot drop below zero.
  while (n > 0 && !g_starts.compare_exchange_weak(n, n - 1)) {
  }
}

}  // namespace Gdiplus

namespace plat {
int GdiplusStarts() { return g_starts.load(); }
}  // namespace plat
