/*
 * Sorts the viewer's arguments into switches and paths. The path, mode and new-instance queries
 * each split the raw line anew through UserArguments, which takes null as no arguments. Both path
 * queries share WalkPaths, which passes over switches and hands the rest to a visitor until that
 * returns false. RawCommandLineFromArgv goes the other way and builds such a line from argv.
 */
#include "viewer/foundation/command_line.h"

#include <cwctype>

#include "platform/sys/command_line.h"
#include "platform/text/text.h"

namespace foundation {

namespace {

bool EqualsNoCase(const std::wstring& a, const wchar_t* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  // Both texts must end together, so a mere prefix does not match.
  return i == a.size() && b[i] == 0;
}

// "/mode:" compared over its 6 characters, the rest as a whole word.
UiModeFlag ModeSwitch(const std::wstring& arg) {
  if (arg.size() < 6 || !EqualsNoCase(arg.substr(0, 6), L"/mode:")) return UiModeFlag::None;
  const std::wstring rest = arg.substr(6);
  if (EqualsNoCase(rest, L"viewer")) return UiModeFlag::Viewer;
  if (EqualsNoCase(rest, L"explorer")) return UiModeFlag::Explorer;
  return UiModeFlag::None;
}

std::vector<std::wstring> UserArguments(const wchar_t* cmdLine) {
  // The raw command line lacks the program name: prefix it so argument 0 is the program.
  std::wstring full = L"Pellavo.exe ";
  if (cmdLine) full += cmdLine;
  std::vector<std::wstring> args = plat::SplitCommandLineArgs(full);
  if (!args.empty()) args.erase(args.begin());
  return args;
}

template <typename Visit>
void WalkPaths(const wchar_t* cmdLine, Visit visit) {
  const std::vector<std::wstring> args = UserArguments(cmdLine);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::wstring& a = args[i];
    if (EqualsNoCase(a, L"/newinstance") || ModeSwitch(a) != UiModeFlag::None) continue;
    if (!a.empty() && a[0] == L'-') {
      // The value after -pos is stepped over too, or it would count as a path: "-pos 3 a.jpg"
      // yields only a.jpg.
      if (EqualsNoCase(a, L"-pos")) ++i;
      continue;
    }
    if (!visit(a)) return;
  }
}

}  // namespace

wchar_t** SplitCommandLine(const wchar_t* cmdLine, int* count) { return CommandLineToArgvW(cmdLine, count); }

std::wstring FirstPathArgument(const wchar_t* cmdLine) {
  std::wstring first;
  WalkPaths(cmdLine, [&](const std::wstring& p) {
    // False ends the walk at the first path.
    first = p;
    return false;
  });
  return first;
}

std::vector<std::wstring> PathArguments(const wchar_t* cmdLine) {
  std::vector<std::wstring> paths;
  WalkPaths(cmdLine, [&](const std::wstring& p) {
    paths.push_back(p);
    return true;
  });
  return paths;
}

bool HasNewInstanceSwitch(const wchar_t* cmdLine) {
  for (const auto& a : UserArguments(cmdLine)) {
    if (EqualsNoCase(a, L"/newinstance")) return true;
  }
  return false;
}

UiModeFlag UiModeFromCommandLine(const wchar_t* cmdLine) {
  UiModeFlag flag = UiModeFlag::None;
  for (const auto& a : UserArguments(cmdLine)) {
    const UiModeFlag f = ModeSwitch(a);
    // A later mode switch replaces an earlier one, while other arguments leave the flag alone.
    if (f != UiModeFlag::None) flag = f;
  }
  return flag;
}

std::wstring RawCommandLineFromArgv(int argc, char** argv) {
  std::wstring raw;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) raw += L' ';
    // Quoting keeps an argument with blanks in one piece when the line is split again.
    raw += plat::QuoteArgument(plat::Utf8ToWide(argv[i]));
  }
  return raw;
}

}  // namespace foundation
