#pragma once
// "--help" and "--version" as Linux programs answer them: the text on standard output and a
// zero exit, before any window, display or file is touched.

namespace plat {

// The programs' version ("2.1.0"), the one the build gives the whole project.
const char* ProgramVersion();

// When the first argument is "--help" or "--version": prints `usage` or "<program> <version>"
// and returns true, and the caller ends with exit code 0. False for any other command line.
bool AnswerHelpOrVersion(int argc, const char* const* argv, const char* program, const char* usage);

}  // namespace plat
