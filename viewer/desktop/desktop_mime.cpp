/*
 * Turns a globs2 table and a list of file extensions into the semicolon-terminated type list of a
 * desktop entry. The parser reduces the text to weighted extension patterns, the matcher walks the
 * extensions in order and collects the types whose patterns fit, and the last step joins them. The
 * line and field helpers work on views into the caller's text; only an accepted pattern is copied
 * out, so the results outlive that text. Nothing is kept between calls.
 */
#include "viewer/desktop/desktop_mime.h"

#include <algorithm>
#include <cstdint>

#include "core/archive/archive_types.h"
#include "core/base/extensions.h"

namespace desktop {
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
    // A line without a colon gives one field and a trailing colon gives a last empty one, so the
    // result is never empty.
    if (colon == std::string_view::npos) return out;
    start = colon + 1;
  }
}

bool HasFlag(std::string_view flags, std::string_view flag) {
  size_t start = 0;
  for (;;) {
    const size_t comma = flags.find(',', start);
    // Compares whole comma-separated items, so a longer flag that merely contains the wanted one
    // does not match.
    if (flags.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start) == flag) return true;
    if (comma == std::string_view::npos) return false;
    start = comma + 1;
  }
}

// An extension of one or more parts ("png", "tar.zst"): no further wildcard or class, no
// empty part.
bool SimpleExtension(std::string_view ext) {
  if (ext.empty() || ext.front() == '.' || ext.back() == '.' || ext.find("..") != std::string_view::npos) return false;
  return ext.find_first_of("*?[]/\\") == std::string_view::npos;
}

// The extension as ASCII text; empty when it has another character.
std::string Ascii(std::wstring_view wide) {
  std::string ext;
  for (wchar_t c : wide) {
    // The empty result is also the mark by which MimeTypesFor skips the extension.
    if (static_cast<std::uint32_t>(c) >= 0x80) return {};
    ext.push_back(static_cast<char>(c));
  }
  return ext;
}

bool Contains(const std::vector<std::string>& list, std::string_view s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// Whether a file named by `pattern` ("tar.zst") is one the viewer opens by `ext` ("zst"):
// the pattern is the extension itself, or ends in it after parts that are all extensions
// the viewer opens (a tar inside a compressed stream), unlike "pdf.gz", a document.
bool PatternOpensAs(std::string_view pattern, std::string_view ext, const std::vector<std::string>& opened) {
  if (pattern == ext) return true;
  // The length test comes first: it keeps the index calculations from wrapping below zero and
  // leaves at least one character before the dot. For "tar.zst" and "zst", 7 > 4 holds, the dot is
  // at index 3 and the rest is "tar".
  if (pattern.size() <= ext.size() + 1 || pattern.substr(pattern.size() - ext.size()) != ext ||
      pattern[pattern.size() - ext.size() - 1] != '.')
    return false;
  std::string_view rest = pattern.substr(0, pattern.size() - ext.size() - 1);
  for (;;) {
    const size_t dot = rest.find('.');
    // Leading parts are lowered because a case-sensitive pattern keeps its spelling; the last part
    // was compared exactly.
    if (!Contains(opened, LowerAscii(rest.substr(0, dot)))) return false;
    if (dot == std::string_view::npos) return true;
    rest.remove_prefix(dot + 1);
  }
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
    if (!SimpleExtension(ext)) continue;
    MimeGlob g;
    g.weight = 0;
    // The cap is applied at each digit, so a long number cannot overflow: 99999 goes 9, 99, 999,
    // 1000, 1000.
    for (char c : f[0]) g.weight = std::min(g.weight * 10 + (c - '0'), 1000);
    g.type = std::string(type);
    g.caseSensitive = f.size() > 3 && HasFlag(f[3], "cs");
    g.extension = g.caseSensitive ? std::string(ext) : LowerAscii(ext);
    out.push_back(std::move(g));
  }
  return out;
}

std::vector<std::wstring_view> ViewerExtensions() {
  std::vector<std::wstring_view> out;
  for (const vrellcore::ExtensionKind& row : vrellcore::BuiltinExtensionTable) out.emplace_back(row.extension);
  for (std::wstring_view ext : vrellarc::ArchiveExtensions())
    if (std::find(out.begin(), out.end(), ext) == out.end()) out.push_back(ext);
  return out;
}

std::vector<std::string> MimeTypesFor(const std::vector<MimeGlob>& globs, const std::vector<std::wstring_view>& extensions) {
  std::vector<std::string> opened;
  // Kept at the same positions as the extensions, so one that is not ASCII still takes its place
  // as an empty string.
  for (std::wstring_view wide : extensions) opened.push_back(Ascii(wide));
  std::vector<std::string> out;
  for (size_t i = 0; i < extensions.size(); ++i) {
    const std::string& ext = opened[i];
    if (ext.empty()) continue;
    const std::string_view family = vrellarc::IsArchiveExtension(extensions[i]) ? "application/" : "image/";
    std::vector<const MimeGlob*> matches;
    for (const MimeGlob& g : globs)
      if (StartsWith(g.type, family) && PatternOpensAs(g.extension, ext, opened)) matches.push_back(&g);
    for (const MimeGlob* g : matches) {
      // Weights compete only between equal extension texts within the family, so "tar.zst" never
      // displaces "zst", and types of equal weight all stay. With weights 50 and 60 for the same
      // text only the 60 is left.
      const bool heaviest = std::none_of(matches.begin(), matches.end(), [g](const MimeGlob* other) {
        return other->extension == g->extension && other->weight > g->weight;
      });
      if (heaviest && !Contains(out, g->type)) out.push_back(g->type);
    }
  }
  return out;
}

std::string MimeTypeValue(const std::vector<std::string>& types) {
  std::string value;
  for (const std::string& t : types) value += t + ";";
  return value;
}

}  // namespace desktop
