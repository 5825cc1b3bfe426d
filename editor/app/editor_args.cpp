/*
 * Turns the process's command line into an EditorArgs record. Parse fetches and splits the line
 * and hands what follows the program's name to ParseArguments, which walks the list once from left
 * to right, so a later valid switch replaces an earlier one. MatchSwitch decides whether an
 * argument is a given switch, and the file-local helpers convert numbers and the session id. Bad
 * input does not stop the walk.
 */
#include "editor/app/editor_args.h"

#include <cstdint>
#include <cwctype>

#include "editor/base/editor_log.h"
#include "platform/sys/command_line.h"

namespace {

// Equal only when both strings end together: "lang" against "language" stops at i = 4 with b[4]
// still 'u', so the result is false.
bool SameAscii(const std::wstring& a, const wchar_t* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
  }
  return i == a.size() && !b[i];
}

// Unsigned numbers: the leading digits, no digits 0, a number too large for the type its
// largest value.
std::uint64_t ParseUnsigned(const std::wstring& text, unsigned base, std::uint64_t max) {
  std::size_t i = 0;
  if (base == 16 && text.size() >= 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X')) i = 2;
  std::uint64_t v = 0;
  for (; i < text.size(); ++i) {
    const wchar_t c = text[i];
    unsigned d;
    if (c >= L'0' && c <= L'9') {
      d = static_cast<unsigned>(c - L'0');
    } else if (base == 16 && c >= L'a' && c <= L'f') {
      d = static_cast<unsigned>(c - L'a' + 10);
    } else if (base == 16 && c >= L'A' && c <= L'F') {
      d = static_cast<unsigned>(c - L'A' + 10);
    } else {
      break;
    }
    // Tested before multiplying, so v cannot wrap. With base 10 and max 4294967295, v = 429496729
    // accepts the digit 5 but returns max at 6, since (max - 6) / 10 is 429496728.
    if (v > (max - d) / base) return max;
    v = v * base + d;
  }
  return v;
}

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

void ParseSessionId(const std::wstring& text, SessionLink& link) {
  link.idValid = false;
  if (text.size() != 32) return;
  // Built in a local array and copied only after all 32 digits parsed, so a bad digit leaves
  // link.id untouched and idValid false.
  std::uint8_t id[16];
  for (int k = 0; k < 16; ++k) {
    const int hi = HexDigit(text[2 * k]), lo = HexDigit(text[2 * k + 1]);
    if (hi < 0 || lo < 0) return;
    id[k] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  for (int k = 0; k < 16; ++k) link.id[k] = id[k];
  link.idValid = true;
}

}  // namespace

bool EditorArgs::MatchSwitch(const std::wstring& argument, const wchar_t* name, std::wstring& value) {
  value.clear();
  if (argument.size() < 2 || argument[0] != L'-' || argument[1] != L'-') return false;
  // For "--lang=ko" eq is 6, so the name is the 4 characters from index 2 and the value starts at
  // index 7.
  const std::size_t eq = argument.find(L'=');
  const std::wstring switchName = argument.substr(2, eq == std::wstring::npos ? std::wstring::npos : eq - 2);
  if (!SameAscii(switchName, name)) return false;
  if (eq != std::wstring::npos) value = argument.substr(eq + 1);
  return true;
}

void EditorArgs::ParseArguments(const std::vector<std::wstring>& args) {
  static const wchar_t* const kValued[] = {L"in-file", L"out-file", L"lang", L"theme",
                                           L"pep", L"session", L"section", L"reply-hwnd", L"reply-pid"};
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::wstring& arg = args[i];
    std::wstring value;
    const wchar_t* matched = nullptr;
    for (const wchar_t* name : kValued) {
      if (MatchSwitch(arg, name, value)) {
        matched = name;
        break;
      }
    }
    if (matched) {
      bool found = !value.empty();
      // An empty value counts as missing, so "--lang" and "--lang=" both take the next argument,
      // whatever it looks like; ++i keeps that argument from being read again on its own.
      if (!found) {
        if (i + 1 < args.size()) {
          value = args[++i];
          found = true;
        } else {
          editorlog::Log(L"[Host] 인자 %s 에 값이 없다 — 무시", arg.c_str());
        }
      }
      const std::wstring name = matched;
      if (name == L"in-file") {
        if (found) imagePath = value;
      } else if (name == L"out-file") {
        if (found) outFile = value;
      } else if (name == L"lang") {
        if (found) lang = value;
      } else if (name == L"theme") {
        if (SameAscii(value, L"light")) {
          themeMode = 1;
        } else if (SameAscii(value, L"system")) {
          themeMode = 0;
        } else if (SameAscii(value, L"dark")) {
          themeMode = 2;
        } else {
          editorlog::Log(L"[Host] --theme 값 '%s' 모름 — dark 유지", value.c_str());
        }
      } else if (name == L"pep") {
        // A missing or non-numeric version still turns the session on, with version 0.
        link.pep = true;
        link.version = static_cast<std::uint32_t>(ParseUnsigned(value, 10, 0xFFFFFFFFu));
      } else if (name == L"session") {
        ParseSessionId(value, link);
      } else if (name == L"section") {
        link.section = ParseUnsigned(value, 16, UINT64_MAX);
      } else if (name == L"reply-hwnd") {
        link.replyWindow = ParseUnsigned(value, 16, UINT64_MAX);
      } else if (name == L"reply-pid") {
        link.replyPid = static_cast<std::uint32_t>(ParseUnsigned(value, 10, 0xFFFFFFFFu));
      }
      continue;
    }
    // Only the switch's presence counts: text after "=" is ignored and the next argument is not
    // consumed.
    if (MatchSwitch(arg, L"topmost", value)) {
      link.topmost = true;
      continue;
    }
    if (arg.size() >= 2 && arg[0] == L'-' && arg[1] == L'-') {
      editorlog::Log(L"[Host] 모르는 인자 %s — 무시", arg.c_str());
    } else if (imagePath.empty()) {
      imagePath = arg;
    } else {
      editorlog::Log(L"[Host] 두 번째 위치 인자 %s — 무시 (이미지 하나 = 프로세스 하나)", arg.c_str());
    }
  }
}

void EditorArgs::Parse() {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!argv) return;
  std::vector<std::wstring> args;
  for (int i = 1; i < count; ++i) args.emplace_back(argv[i]);
  // Frees the array and its strings as one block, so they are copied into args first.
  LocalFree(argv);
  ParseArguments(args);
}

std::wstring FormatSessionId(const std::uint8_t id[16]) {
  static const wchar_t kHex[] = L"0123456789abcdef";
  std::wstring out;
  for (int k = 0; k < 16; ++k) {
    out += kHex[id[k] >> 4];
    out += kHex[id[k] & 0xF];
  }
  return out;
}
