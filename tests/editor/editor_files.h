#pragma once
// What the editor's tests read and run: the editor log of this test process (its messages,
// without the time prefix), files, and the built programs with the log and test answers on.
#include <string>
#include <vector>

namespace editortest {

// $XDG_DATA_HOME/Pellavo/editor of the test process.
std::string LogFolder();
std::string LogFile();
// Removes the log folder with everything in it.
void ClearLogFolder();
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
// The messages of the log's lines: the text after "YYYY-MM-DD HH:MM:SS.mmm | ", CR LF removed.
std::vector<std::string> LogMessages();
bool HasMessage(const std::string& message);
// The first message that begins with prefix, or empty.
std::string MessageStartingWith(const std::string& prefix);

struct Outcome {
  int exitCode = -1;  // the program's exit status; 128 + n when a signal n ended it
  std::string output; // standard output and error
};
// Runs a built program with the arguments (each quoted for the shell) and the environment
// settings "NAME=VALUE" before them.
Outcome RunProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& env = {});
// The editor with its log on and the test answers of a person: message boxes "ok", dialogs
// "cancel".
Outcome RunEditor(const std::vector<std::string>& args, const std::vector<std::string>& env = {});

}  // namespace editortest
