// Natural order of names: digit runs compare by value, other characters without case. A unit
// of its own, so a user of the ordering alone (the thumbnail plug-in's cover choice) links
// none of the shell namespace, with its folders and registry settings.
#include <cwctype>
#include <string>
#include <string_view>

#include "platform/shell/shell.h"
#include "platform/text/text.h"

int StrCmpLogicalW(const wchar_t* a, const wchar_t* b) { return plat::LogicalCompare(a ? a : L"", b ? b : L""); }

namespace plat {

int LogicalCompare(std::wstring_view x, std::wstring_view y) {
  size_t i = 0, j = 0;
  auto digit = [](wchar_t c) { return c >= L'0' && c <= L'9'; };
  while (i < x.size() && j < y.size()) {
    if (digit(x[i]) && digit(y[j])) {
      size_t ea = i, eb = j;
      while (ea < x.size() && digit(x[ea])) ++ea;
      while (eb < y.size() && digit(y[eb])) ++eb;
      size_t sa = i, sb = j;
      while (sa + 1 < ea && x[sa] == L'0') ++sa;
      while (sb + 1 < eb && y[sb] == L'0') ++sb;
      const size_t la = ea - sa, lb = eb - sb;
      if (la != lb) return la < lb ? -1 : 1;
      for (size_t k = 0; k < la; ++k)
        if (x[sa + k] != y[sb + k]) return x[sa + k] < y[sb + k] ? -1 : 1;
      i = ea;
      j = eb;
      continue;
    }
    if (digit(x[i]) != digit(y[j])) return digit(x[i]) ? -1 : 1;  // digits before other characters
    const wchar_t ca = static_cast<wchar_t>(std::towlower(x[i])), cb = static_cast<wchar_t>(std::towlower(y[j]));
    if (ca != cb) return ca < cb ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < x.size()) return 1;
  if (j < y.size()) return -1;
  return 0;
}

// The key, token by token as LogicalCompare walks the names: a digit run is 1, the length of
// its digits without leading zeros (one byte below 255, else 255 and 4 bytes, most significant
// first), then those digits; any
// other character is its lowered value as a signed number: 2 and 4 bytes below 0, 3 and one
// byte from 0 to 127, 4 and 4 bytes above; the end is 0. Digit runs so come before other
// characters, a shorter number before a longer one, and a name before its continuations.
template <class Text>
void LogicalKeyMaker::AppendKey(const Text& x, std::size_t n, std::string* key) const {
  auto digit = [](wchar_t c) { return c >= L'0' && c <= L'9'; };
  auto put32 = [key](std::uint32_t v) {
    key->push_back(static_cast<char>(v >> 24));
    key->push_back(static_cast<char>(v >> 16));
    key->push_back(static_cast<char>(v >> 8));
    key->push_back(static_cast<char>(v));
  };
  std::size_t i = 0;
  while (i < n) {
    const wchar_t c = static_cast<wchar_t>(x[i]);
    if (digit(c)) {
      std::size_t end = i;
      while (end < n && digit(static_cast<wchar_t>(x[end]))) ++end;
      while (i + 1 < end && static_cast<wchar_t>(x[i]) == L'0') ++i;
      key->push_back('\1');
      const std::size_t length = end - i;
      if (length < 0xFF) {
        key->push_back(static_cast<char>(length));
      } else {
        key->push_back('\xFF');
        put32(static_cast<std::uint32_t>(length));
      }
      for (; i < end; ++i) key->push_back(static_cast<char>(x[i]));
      continue;
    }
    const wchar_t lower = c >= 0 && c < 128 ? ascii_[c] : static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    if (lower >= 0 && lower < 128) {
      key->push_back('\3');
      key->push_back(static_cast<char>(lower));
    } else {
      key->push_back(lower < 0 ? '\2' : '\4');
      put32(static_cast<std::uint32_t>(lower));
    }
    ++i;
  }
  key->push_back('\0');
}

LogicalKeyMaker::LogicalKeyMaker() {
  for (wchar_t c = 0; c < 128; ++c) ascii_[c] = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
}

void LogicalKeyMaker::Append(std::wstring_view name, std::string* key) const { AppendKey(name, name.size(), key); }

void LogicalKeyMaker::AppendUtf8(std::string_view name, std::string* key) const {
  bool ascii = true;
  for (char c : name) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    AppendKey(name, name.size(), key);  // each byte is its own character
    return;
  }
  const std::wstring wide = plat::Utf8ToWide(name);
  AppendKey(wide, wide.size(), key);
}

}  // namespace plat
