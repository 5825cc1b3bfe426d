// Natural order of names: digit runs compare by value, other characters without case. A unit
// of its own, so a user of the ordering alone (the thumbnail plug-in's cover choice) links
// none of the shell namespace, with its folders and registry settings.
#include <cwctype>
#include <string_view>

#include "platform/shell/shell.h"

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

}  // namespace plat
