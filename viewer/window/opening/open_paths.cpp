// Path forms of the opens. Linux paths have one form per file: no drive letters, no
// extended-length prefix and no 8.3 aliases, so the full path is made lexically and the
// open form keeps the path as given.
#include <unistd.h>

#include <string>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "viewer/window/opening/opening.h"

namespace window {
namespace {

constexpr size_t kMaxFullPath = 4095;

std::wstring CurrentDirectory() {
  std::vector<char> buf(4096);
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE || buf.size() > (1u << 20)) return L"/";
    buf.resize(buf.size() * 2);
  }
  return plat::Utf8ToWide(buf.data());
}

bool IsSeparator(wchar_t c) { return c == L'/'; }

}  // namespace

std::wstring FullPath(const std::wstring& path) {
  if (path.empty()) return path;
  std::wstring joined = IsSeparator(path[0]) ? path : CurrentDirectory() + L"/" + path;
  const bool trailing = joined.size() > 1 && IsSeparator(joined.back());
  std::vector<std::wstring> parts;
  size_t i = 0;
  while (i < joined.size()) {
    while (i < joined.size() && IsSeparator(joined[i])) ++i;
    size_t j = i;
    while (j < joined.size() && !IsSeparator(joined[j])) ++j;
    if (j > i) {
      std::wstring part = joined.substr(i, j - i);
      if (part == L"..") {
        if (!parts.empty()) parts.pop_back();
      } else if (part != L".") {
        parts.push_back(std::move(part));
      }
    }
    i = j;
  }
  std::wstring out;
  for (const std::wstring& p : parts) out += L"/" + p;
  if (out.empty()) out = L"/";
  else if (trailing) out += L"/";
  if (out.size() < 1 || out.size() > kMaxFullPath) return path;
  return out;
}

std::wstring NormalizeDirPath(const std::wstring& path) {
  std::wstring full = FullPath(path);
  while (full.size() > 1 && (full.back() == L'/' || full.back() == L'\\')) full.pop_back();
  return full;
}

std::wstring NormalizeOpenPath(const std::wstring& path) {
  if (path.find(L"::") != std::wstring::npos || path.size() < 2) return path;
  const size_t sep = path.find_last_of(L"\\/");
  if (sep == std::wstring::npos || sep + 1 == path.size()) return path;
  const std::wstring leaf = path.substr(sep + 1);
  // A leaf shaped like an 8.3 alias ("IMG~1.JPG") is an ordinary name here: Linux file
  // systems keep no aliases, so there is no long name to find.
  const size_t dot = leaf.find(L'.');
  const bool oneDot = leaf.find(L'.', dot == std::wstring::npos ? leaf.size() : dot + 1) == std::wstring::npos;
  const std::wstring base = dot == std::wstring::npos ? leaf : leaf.substr(0, dot);
  const size_t extLen = dot == std::wstring::npos ? 0 : leaf.size() - dot - 1;
  const bool shortCandidate = leaf.size() >= 3 && leaf.size() <= 12 && leaf.find_first_of(L"*?") == std::wstring::npos &&
                              oneDot && !base.empty() && base.size() <= 8 && base.find(L'~') != std::wstring::npos &&
                              (dot == std::wstring::npos || (extLen >= 1 && extLen <= 3));
  if (shortCandidate)
    perf::Log("open", "long-name keep not-alias %s", plat::WideToUtf8(path).c_str());
  return path;
}

}  // namespace window
