/*
 * Holds the test process's root folder and the helpers built on it, and changes environment
 * variables for a scope. SetRoot must run before MakeTempDir, which places its folders below that
 * root.
 */
#include "tests/support/test_env.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace testenv {
namespace {
std::string g_root;
std::atomic<int> g_counter{0};
}  // namespace

void SetRoot(const std::string& root) { g_root = root; }

const std::string& Root() { return g_root; }

std::string MakeTempDir(const std::string& hint) {
  // The counter makes the name unique even when the hint repeats: "locale" gives t0-locale, then
  // perhaps t1-locale.
  std::string dir = g_root + "/t" + std::to_string(g_counter.fetch_add(1)) + "-" + hint;
  std::filesystem::create_directories(dir);
  return dir;
}

std::string BinDir() {
  const char* dir = std::getenv("PELLAVO_BIN_DIR");
  if (dir && dir[0]) return dir;
  // Test executables live in <build>/tests, the programs in <build>/bin.
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return (exe.parent_path().parent_path() / "bin").string();
}

void EndWithParent(pid_t parent) {
  // The signal is requested before the parent is checked; the other way round, a parent ending in
  // between would go unnoticed.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(127);  // it ended before the line above took effect
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  // The old value is copied before setenv, which may invalidate the pointer getenv returned. had_
  // tells a variable that was set but empty from one that was not set.
  if (const char* old = std::getenv(name)) had_ = true, old_ = old;
  if (value) setenv(name, value, 1);
  else unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (had_) setenv(name_.c_str(), old_.c_str(), 1);
  else unsetenv(name_.c_str());
}

}  // namespace testenv
