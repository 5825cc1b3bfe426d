#pragma once
// Shell-namespace locations as the file browser and the explorer pane write them.
#include <string>

// "shell:" and the parsing name, a leading "::" dropped first.
std::wstring ShellPathFromParsingName(const std::wstring& parsingName);
