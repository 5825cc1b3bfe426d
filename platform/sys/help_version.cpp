/*
 * Answers a first argument of --help or --version on standard output and tells the caller whether
 * it did.
 */
#include "platform/sys/help_version.h"

#include <cstdio>
#include <cstring>

#ifndef PELLAVO_VERSION_TEXT
#error "PELLAVO_VERSION_TEXT is set by the build"
#endif

namespace plat {

const char* ProgramVersion() { return PELLAVO_VERSION_TEXT; }

bool AnswerHelpOrVersion(int argc, const char* const* argv, const char* program, const char* usage) {
  // Only argv[1] counts: "prog file --help" returns false and prints nothing.
  if (argc < 2 || !argv[1]) return false;
  if (std::strcmp(argv[1], "--help") == 0) {
    std::fputs(usage, stdout);
  } else if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s %s\n", program, ProgramVersion());
  } else {
    return false;
  }
  std::fflush(stdout);
  return true;
}

}  // namespace plat
