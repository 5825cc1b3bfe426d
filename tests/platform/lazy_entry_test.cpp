// The loader of libraries used at their first use: a present library's entry is reached
// through the forwarder, a missing one answers the failure value on every call and is
// logged once.
#include "platform/sys/lazy_entry.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/log/layer_log.h"

// Calls forwarders made by macros for two library names and checks their answers against the
// failure value, or against the entry looked up directly. Log lines pass through a sink into one
// shared vector, which a mutex guards because a sink may be called from any thread. Each test
// holds a scope object that empties the vector, puts the sink in place and takes it out at the
// end, so it must be created before the first forwarder call.
extern "C" int pellavo_lazy_missing_entry(int value);

extern "C" int pellavo_lazy_missing_other(int value);

LAZY_LIBRARY(Missing, "libpellavo-lazy-missing.so.0")
// A second forwarder file's way to the same library.
LAZY_LIBRARY(MissingAgain, "libpellavo-lazy-missing.so.0")
LAZY_LIBRARY(Zlib, "libz.so.1")

extern "C" {

// The last argument is the answer when the library is missing. The two missing entries use -1 and
// -2, so a test can tell whose answer it got.
FORWARD_ENTRY(Missing, int, pellavo_lazy_missing_entry, (int value), (value), -1)
FORWARD_ENTRY(MissingAgain, int, pellavo_lazy_missing_other, (int value), (value), -2)
FORWARD_ENTRY(Zlib, uLong, zlibCompileFlags, (void), (), 0)

}  // extern "C"

namespace {

std::mutex g_linesLock;
std::vector<std::string> g_lines;

void Capture(const char* tag, const char* line) {
  std::lock_guard<std::mutex> lock(g_linesLock);
  g_lines.push_back(std::string(tag) + ": " + line);
}

struct SinkScope {
  SinkScope() {
    std::lock_guard<std::mutex> lock(g_linesLock);
    g_lines.clear();
    plat::SetLayerLogSink(&Capture);
  }
  ~SinkScope() { plat::SetLayerLogSink(nullptr); }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(g_linesLock);
    return g_lines;
  }
};

size_t LinesNaming(const std::vector<std::string>& lines, const std::string& soname) {
  size_t n = 0;
  for (const std::string& l : lines)
    if (l.find(soname) != std::string::npos) ++n;
  return n;
}

TEST(LazyEntry, MissingLibraryAnswersTheFailureAndIsLoggedOnce) {
  SinkScope sink;
  EXPECT_EQ(pellavo_lazy_missing_entry(5), -1);
  EXPECT_EQ(pellavo_lazy_missing_entry(6), -1);
  EXPECT_EQ(pellavo_lazy_missing_entry(7), -1);
  EXPECT_EQ(pellavo_lazy_missing_other(8), -2);
  const std::vector<std::string> lines = sink.Lines();
  // Four calls through two LAZY_LIBRARY declarations leave one line, so the single report is
  // counted per library name. The assert also guarantees that lines[0] exists.
  ASSERT_EQ(LinesNaming(lines, "libpellavo-lazy-missing.so.0"), 1u);
  EXPECT_NE(lines[0].find("library: libpellavo-lazy-missing.so.0 unavailable"), std::string::npos) << lines[0];
}

TEST(LazyEntry, PresentLibraryIsReachedThroughTheForwarder) {
  SinkScope sink;
  void* lib = dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr);
  // Looking the entry up by hand gives a result that did not pass through the forwarder.
  const auto real = reinterpret_cast<uLong (*)()>(dlsym(lib, "zlibCompileFlags"));
  ASSERT_NE(real, nullptr);
  EXPECT_EQ(zlibCompileFlags(), real());
  EXPECT_EQ(LinesNaming(sink.Lines(), "libz.so.1"), 0u);
  dlclose(lib);
}

}  // namespace
