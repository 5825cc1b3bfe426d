/*
 * Walks name and pattern side by side and matches only when both run out.
 */
#include "platform/shell/path_match.h"

#include <cwchar>

#include "platform/text/case_map.h"

BOOL PathMatchSpecW(const wchar_t* file, const wchar_t* spec) {
  if (!file || !spec) return FALSE;
  // Greedy with one back-track point, the last '*': linear in practice, never exponential.
  const wchar_t* f = file;
  const wchar_t* s = spec;
  const wchar_t* star = nullptr;
  const wchar_t* resume = nullptr;
  while (*f) {
    if (*s == L'*') {
      star = s++;
      resume = f;
    } else if (*s && (*s == L'?' || plat::SimpleLower(*s) == plat::SimpleLower(*f))) {
      ++s;
      ++f;
    } else if (star) {
      // For "*ab" on "aab", 'b' fails at the second 'a'; the star takes one character and "ab"
      // then matches.
      s = star + 1;
      f = ++resume;
    } else {
      return FALSE;
    }
  }
  while (*s == L'*') ++s;
  return *s == L'\0' ? TRUE : FALSE;
}
