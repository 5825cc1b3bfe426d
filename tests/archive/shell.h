#pragma once
// Running the Debian tools that make fixtures, and reading their output.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

#include "tests/support/tool_run.h"

namespace ziptest {

inline std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// A listed outside program the command runs that is missing fails the test, naming its package.
inline int RunQuiet(const std::string& command) {
  const int status = testtool::Shell(command + " >/dev/null 2>&1");
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Standard output of a command (stderr discarded) and its exit code.
inline std::string Capture(const std::string& command, int* exitCode = nullptr) {
  testtool::RequireToolsOf(command);
  std::string out;
  FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = ::pclose(p);
  if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

}  // namespace ziptest
