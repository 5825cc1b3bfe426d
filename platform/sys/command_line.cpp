/*
 * Splits and joins command lines by the Windows quoting rules. The splitter and QuoteArgument are
 * inverses and have to change together: GetCommandLineW joins the process's arguments with the
 * one, and CommandLineToArgvW takes a line apart with the other. The program name follows its own
 * rule on both sides, without backslash escapes. The joined line is built once and then stays
 * unchanged, so the pointer handed out remains valid.
 */
#include "platform/sys/command_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/text/text.h"

namespace plat {
namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

}  // namespace

std::vector<std::wstring> SplitCommandLineArgs(const std::wstring& cmdLine) {
  std::vector<std::wstring> args;
  size_t i = 0;
  const size_t n = cmdLine.size();

  // The program name: a quoted run up to the next quote, else up to the first blank.
  std::wstring first;
  if (i < n && cmdLine[i] == L'"') {
    ++i;
    while (i < n && cmdLine[i] != L'"') first.push_back(cmdLine[i++]);
    if (i < n) ++i;
  } else {
    while (i < n && !IsBlank(cmdLine[i])) first.push_back(cmdLine[i++]);
  }
  // Pushed even when empty, so the result has at least one item and the real arguments start at
  // index 1.
  args.push_back(first);

  for (;;) {
    while (i < n && IsBlank(cmdLine[i])) ++i;
    if (i >= n) break;
    std::wstring arg;
    bool quoted = false;
    // A blank ends the argument only outside quotes; a quote that is never closed runs to the end
    // of the line.
    while (i < n && (quoted || !IsBlank(cmdLine[i]))) {
      if (cmdLine[i] == L'\\') {
        size_t slashes = 0;
        while (i < n && cmdLine[i] == L'\\') ++slashes, ++i;
        if (i < n && cmdLine[i] == L'"') {
          // Backslashes are special only before a quote, where two make one. Three and a quote
          // give one backslash and a literal quote; two and a quote give one backslash, and the
          // quote then toggles quoting.
          arg.append(slashes / 2, L'\\');
          if (slashes % 2 == 1) {
            arg.push_back(L'"');  // an escaped quote is literal
            ++i;
          }
          // an even run leaves the quote to toggle quoting below
        } else {
          arg.append(slashes, L'\\');
        }
        continue;
      }
      if (cmdLine[i] == L'"') {
        if (quoted && i + 1 < n && cmdLine[i + 1] == L'"') {
          arg.push_back(L'"');  // "" inside quotes is one literal quote
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      arg.push_back(cmdLine[i++]);
    }
    args.push_back(std::move(arg));
  }
  return args;
}

std::wstring QuoteArgument(const std::wstring& arg) {
  // An empty argument has to be quoted, or it would vanish between the blanks. Backslashes alone
  // need no quoting, since without a quote after them they are read literally.
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    if (c == L'"') {
      // The run before a quote is doubled and one more backslash escapes the quote itself: one
      // backslash and a quote become three backslashes and a quote.
      out.append(slashes * 2 + 1, L'\\');
      out.push_back(L'"');
    } else {
      out.append(slashes, L'\\');
      out.push_back(c);
    }
    slashes = 0;
  }
  out.append(slashes * 2, L'\\');  // backslashes before the closing quote are doubled
  out.push_back(L'"');
  return out;
}

}  // namespace plat

wchar_t** CommandLineToArgvW(const wchar_t* cmdLine, int* count) {
  if (count) *count = 0;
  if (!cmdLine || !*cmdLine) return nullptr;
  const std::vector<std::wstring> args = plat::SplitCommandLineArgs(cmdLine);
  size_t chars = 0;
  for (const auto& a : args) chars += a.size() + 1;
  // The pointers, with one more for the closing null, come first so that they are aligned; the
  // text follows them in the same block, which is why one LocalFree releases it all.
  const size_t ptrBytes = (args.size() + 1) * sizeof(wchar_t*);
  auto* block = static_cast<unsigned char*>(std::malloc(ptrBytes + chars * sizeof(wchar_t)));
  if (!block) return nullptr;
  auto** argv = reinterpret_cast<wchar_t**>(block);
  auto* text = reinterpret_cast<wchar_t*>(block + ptrBytes);
  for (size_t k = 0; k < args.size(); ++k) {
    argv[k] = text;
    std::wmemcpy(text, args[k].c_str(), args[k].size() + 1);
    text += args[k].size() + 1;
  }
  argv[args.size()] = nullptr;
  if (count) *count = static_cast<int>(args.size());
  return argv;
}

void* LocalFree(void* block) {
  std::free(block);
  return nullptr;
}

namespace {

// The arguments of /proc/self/cmdline, each ended by a NUL byte.
std::vector<std::string> ProcessArguments() {
  std::vector<std::string> args;
  const int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return args;
  std::string bytes;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  size_t start = 0;
  // Two NUL bytes in a row give an empty argument, which is kept so that later ones hold their
  // positions.
  while (start < bytes.size()) {
    const size_t end = bytes.find('\0', start);
    if (end == std::string::npos) {
      args.push_back(bytes.substr(start));
      break;
    }
    args.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

}  // namespace

const wchar_t* GetCommandLineW() {
  static std::once_flag once;
  static std::wstring line;
  std::call_once(once, [] {
    const std::vector<std::string> args = ProcessArguments();
    for (size_t k = 0; k < args.size(); ++k) {
      const std::wstring arg = plat::Utf8ToWide(args[k]);
      if (k == 0) {
        // The program name is read up to the next quote, without escapes.
        line = arg.find_first_of(L" \t") == std::wstring::npos && !arg.empty() ? arg : L"\"" + arg + L"\"";
      } else {
        line += L' ';
        line += plat::QuoteArgument(arg);
      }
    }
  });
  return line.c_str();
}
