#pragma once
// The Windows command-line rules, so that a raw command line splits the same way here
// as on the platform the viewer was designed for.
#include <string>
#include <vector>

namespace plat {

// Splits a raw command line whose first item is the program name (no escapes there).
std::vector<std::wstring> SplitCommandLineArgs(const std::wstring& cmdLine);

// Quotes one argument so that SplitCommandLineArgs gives it back unchanged.
std::wstring QuoteArgument(const std::wstring& arg);

}  // namespace plat

// The process's raw command line: its arguments as the OS passed them (/proc/self/cmdline),
// the program name quoted as the platform writes it and every other argument joined by
// plat::QuoteArgument, so that CommandLineToArgvW gives the arguments back exactly. Built on
// the first call and kept; an argument that is not valid UTF-8 keeps its bytes as escapes.
const wchar_t* GetCommandLineW();

// A block of argument pointers and their text in one allocation; freed with LocalFree.
wchar_t** CommandLineToArgvW(const wchar_t* cmdLine, int* count);
void* LocalFree(void* block);
