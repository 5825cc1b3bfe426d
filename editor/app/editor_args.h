#pragma once
// The editor's command line, parsed once and read-only afterwards.
#include <string>
#include <vector>

#include "editor/session/session_link.h"

struct EditorArgs {
  std::wstring imagePath;
  std::wstring outFile;
  std::wstring lang;
  int themeMode = 2;  // "light" 1, "system" 0, "dark" 2
  SessionLink link;

  // True when the argument is the switch "--name" (the name compared without regard to
  // case); value gets the text after the first "=", cleared first.
  static bool MatchSwitch(const std::wstring& argument, const wchar_t* name, std::wstring& value);
  // The process's command line (GetCommandLineW split by CommandLineToArgvW), argument 0
  // skipped. Nothing is parsed when the split fails.
  void Parse();
  // The same rules over the arguments after the program's name.
  void ParseArguments(const std::vector<std::wstring>& arguments);
};
