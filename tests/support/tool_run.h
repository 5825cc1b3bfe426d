#pragma once
// Runs one of the built command-line programs through the shell and keeps what it printed,
// for the suites that check a tool's report.
#include <cstdio>
#include <string>

#include "tests/support/test_env.h"

namespace testtool {

// A program of this build, by its file name.
inline std::string Program(const std::string& name) { return testenv::BinDir() + "/" + name; }

// Standard output of `command`; `status` gets what pclose() reports, 0 when the program
// exited with 0.
inline std::string Run(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int rc = pclose(p);
  if (status) *status = rc;
  return out;
}

}  // namespace testtool
