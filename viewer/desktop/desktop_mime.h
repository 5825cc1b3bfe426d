#pragma once
// The MIME types of Pellavo's desktop entry, made from the extension table and the
// system's shared-mime-info glob table (globs2), so the entry names exactly the files the
// viewer opens by their extension.
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

// One "*.ext" pattern of a globs2 line ("weight:type:pattern[:flags]"); the extension may
// have several parts ("*.tar.zst").
struct MimeGlob {
  int weight = 50;
  std::string type;
  std::string extension;       // the text after "*."; lower-cased unless case-sensitive
  bool caseSensitive = false;  // the "cs" flag
};

// The simple extension patterns of a globs2 text; comments, other patterns and malformed
// lines are left out.
std::vector<MimeGlob> ParseGlobs2(std::string_view text);

// The extensions the viewer opens: every row of the extension table (pictures and archives)
// and every further archive extension the opening accepts, each once.
std::vector<std::wstring_view> ViewerExtensions();

// The types of the extensions, each once, in the extensions' order: "image/" types for the
// picture extensions and "application/" types for the archive extensions (a glob of
// another family, such as "*.cap" of packet captures, is another program's file). Of the
// types one pattern names, only the heaviest count: the others ("*.iso" of a console's disc
// beside the plain disc image) are told apart by content, as files the viewer does not
// open. A glob
// of several parts counts for its last one when the others are extensions of the list too
// ("*.tar.zst" for "zst", not "*.pdf.gz" for "gz").
std::vector<std::string> MimeTypesFor(const std::vector<MimeGlob>& globs, const std::vector<std::wstring_view>& extensions);

// The value of the entry's MimeType key: every type followed by ';'.
std::string MimeTypeValue(const std::vector<std::string>& types);

}  // namespace desktop
