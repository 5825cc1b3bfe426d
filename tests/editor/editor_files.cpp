/*
 * Gives the editor's tests their access to the log, to files and to the built programs. The log
 * queries all go through LogMessages, which reads the file anew on each call, so they see what has
 * been written up to that moment and nothing is cached between tests. RunEditor only puts its test
 * settings in front of the caller's and hands over to RunProgram, which builds one quoted shell
 * command.
 */
#include "tests/editor/editor_files.h"

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

namespace editortest {

std::string LogFolder() { return testenv::Root() + "/data/Pellavo/editor"; }
std::string LogFile() { return LogFolder() + "/PellavoEditor.log"; }

void ClearLogFolder() {
  // With an error_code the removal does not throw, so a folder that was never made is no failure.
  std::error_code ec;
  std::filesystem::remove_all(LogFolder(), ec);
}

// A file that cannot be opened reads as an empty string, just like an empty file; tests that care
// must check for existence themselves.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::vector<std::string> LogMessages() {
  std::vector<std::string> out;
  const std::string text = ReadFile(LogFile());
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    // A last line without CR LF still counts; start then lands past the end and the loop stops.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 2;
    const std::size_t bar = line.find(" | ");
    // The time prefix is 23 characters long and the bar with its spaces 3, so the message begins
    // at 26. A line whose first bar stands elsewhere is kept whole.
    out.push_back(bar == 23 ? line.substr(26) : line);
  }
  return out;
}

bool HasMessage(const std::string& message) {
  for (const std::string& m : LogMessages()) {
    if (m == message) return true;
  }
  return false;
}

std::string MessageStartingWith(const std::string& prefix) {
  for (const std::string& m : LogMessages()) {
    if (m.compare(0, prefix.size(), prefix) == 0) return m;
  }
  return std::string();
}

namespace {

std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
    // and a new one opened: it's becomes 'it'\''s'.
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

}  // namespace

Outcome RunProgram(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env) {
  std::string command = "env";
  // The settings must stand before the program, because env takes the first word without an equals
  // sign as the command.
  for (const std::string& e : env) command += " " + Quote(e);
  command += " " + Quote(testtool::Program(program));
  for (const std::string& a : args) command += " " + Quote(a);
  command += " 2>&1";
  int status = 0;
  Outcome o;
  o.output = testtool::Run(command, &status);
  o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return o;
}

Outcome RunEditor(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  // The system language is English: the boxes' texts are the English file's.
  std::vector<std::string> all = {"PELLAVO_EDITOR_LOG=1", "PELLAVO_TEST_HOOKS=1", "PELLAVO_TEST_MSGBOX_ANSWER=ok", "LANGUAGE=", "LC_ALL=C.UTF-8",
                                  "PELLAVO_TEST_DIALOG_ANSWER=cancel", "QT_QPA_PLATFORM=offscreen"};
  // Appended last so that a caller's value replaces the default of the same name.
  all.insert(all.end(), env.begin(), env.end());
  return RunProgram("PellavoEditor", args, all);
}

}  // namespace editortest
