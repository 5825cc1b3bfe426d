#include "viewer/desktop/desktop_mime.h"

#include <algorithm>
#include <cstdint>

#include "core/archive/archive_types.h"

namespace desktopentry {
namespace {

std::string LowerAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Splits at ':' (globs2 has no escapes).
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    const size_t colon = line.find(':', start);
    out.push_back(line.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
    if (colon == std::string_view::npos) return out;
    start = colon + 1;
  }
}

bool HasFlag(std::string_view flags, std::string_view flag) {
  size_t start = 0;
  for (;;) {
    const size_t comma = flags.find(',', start);
    if (flags.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start) == flag) return true;
    if (comma == std::string_view::npos) return false;
    start = comma + 1;
  }
}

// A plain extension: no further wildcard, class or dot.
bool PlainExtension(std::string_view ext) {
  return !ext.empty() && ext.find_first_of("*?[]./\\") == std::string_view::npos;
}

}  // namespace

std::vector<MimeGlob> ParseGlobs2(std::string_view text) {
  std::vector<MimeGlob> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const std::vector<std::string_view> f = Fields(line);
    if (f.size() < 3 || f[0].empty() || f[0].find_first_not_of("0123456789") != std::string_view::npos) continue;
    const std::string_view type = f[1];
    const size_t slash = type.find('/');
    if (slash == 0 || slash == std::string_view::npos || slash + 1 == type.size()) continue;
    if (!StartsWith(f[2], "*.")) continue;
    const std::string_view ext = f[2].substr(2);
    if (!PlainExtension(ext)) continue;
    MimeGlob g;
    g.type = std::string(type);
    g.caseSensitive = f.size() > 3 && HasFlag(f[3], "cs");
    g.extension = g.caseSensitive ? std::string(ext) : LowerAscii(ext);
    out.push_back(std::move(g));
  }
  return out;
}

std::vector<std::string> MimeTypesFor(const std::vector<MimeGlob>& globs, const std::vector<std::wstring_view>& extensions) {
  std::vector<std::string> out;
  for (std::wstring_view wide : extensions) {
    std::string ext;
    bool ascii = true;
    for (wchar_t c : wide) {
      if (static_cast<std::uint32_t>(c) >= 0x80) ascii = false;
      ext.push_back(static_cast<char>(c));
    }
    if (!ascii || ext.empty()) continue;
    const std::string_view family = vrellarc::IsArchiveExtension(wide) ? "application/" : "image/";
    for (const MimeGlob& g : globs) {
      if (g.extension != ext || !StartsWith(g.type, family)) continue;
      if (std::find(out.begin(), out.end(), g.type) == out.end()) out.push_back(g.type);
    }
  }
  return out;
}

std::string MimeTypeValue(const std::vector<std::string>& types) {
  std::string value;
  for (const std::string& t : types) value += t + ";";
  return value;
}

}  // namespace desktopentry
