#pragma once
// The viewer's command line: paths, "/newinstance", "/mode:viewer|explorer", "-pos N".
#include <string>
#include <vector>

namespace foundation {

// Argument array by the platform's rules; LocalFree by the caller. Null and count 0
// for a null or empty command line.
wchar_t** SplitCommandLine(const wchar_t* cmdLine, int* count);

// The first path argument (arguments 1 and up); empty when there is none.
std::wstring FirstPathArgument(const wchar_t* cmdLine);

// Every path argument in command-line order.
std::vector<std::wstring> PathArguments(const wchar_t* cmdLine);

// Whether an argument from index 1 on is "/newinstance" (any letter case).
bool HasNewInstanceSwitch(const wchar_t* cmdLine);

enum class UiModeFlag { None, Viewer, Explorer };
// The last "/mode:viewer" or "/mode:explorer" of the command line.
UiModeFlag UiModeFromCommandLine(const wchar_t* cmdLine);

// The raw command line as wWinMain receives it (without the program name), rebuilt from argv.
std::wstring RawCommandLineFromArgv(int argc, char** argv);

}  // namespace foundation
