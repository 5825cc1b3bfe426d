#pragma once
// A location of the explorer pane as text, and the record it is parsed into once where it comes
// in (a typed path, a tree click, the history, the start folder), so that the navigation reads
// its parts instead of splitting the text again. A location is a folder path ('/'
// separators), a folder inside an archive ("archive::inner\path", split where archivepath
// splits it) or a folder of the shell namespace ("shell:" and a parsing name or a known-folder
// text). Comparisons are exact; only the "shell:" prefix is matched ignoring case.
#include <cstddef>
#include <string>
#include <string_view>

namespace explorer {

struct Location {
  // The whole location normalized (NormalizePath), "shell::" read as "shell:": what the pane's
  // location and history hold.
  std::wstring text;
  // The text before its first "::", decided without the file system: what a probe of a slow
  // drive asks about.
  std::wstring container;
  // An archive's entry path: the archive's own path and the folder inside it ('\' separators);
  // both empty for any other location.
  std::wstring archive, entry;
  // A shell location's parsing name ("::{guid}…" or "/abs"); the text for any other location.
  std::wstring parsing;
  // The name the shell gave the location, else the text.
  std::wstring displayName;
  bool shell = false;
  // The text ends in an archive's extension (whether it is a file the file system tells).
  bool archiveName = false;

  bool InArchive() const { return !archive.empty(); }
  // The archive of an entry path, else the whole text.
  const std::wstring& ArchivePart() const { return archive.empty() ? text : archive; }
};

// The one parse of a location's text; the file system is asked only when the text has a "::".
Location ParseLocation(const std::wstring& given);

// "shell:" (in any case) and at least one character.
bool IsShellLocation(const std::wstring& path);
// "shell:{guid}" gives "::{guid}", "shell:/abs" gives "/abs"; any other text comes back as it is.
std::wstring ParsingNameFromShellPath(const std::wstring& path);

// Repeated '/' folded and trailing ones dropped ("/" kept) in the folder part; the part inside
// an archive has '\' separators and keeps a trailing one.
std::wstring NormalizePath(std::wstring path);
// A folder path with repeated '/' folded and trailing ones dropped, "/" kept.
std::wstring NormalizeFolder(std::wstring_view path);

// Where the archive's own path ends in an entry path (the "::" archivepath splits at), npos
// for any other path.
size_t EntrySplit(const std::wstring& path);
// The archive's own path of an entry path; the whole path when it names no entry.
std::wstring ArchivePartOf(const std::wstring& path);
// The extension (after the last '.', with no separator in it) is an archive's.
bool HasArchiveExtension(const std::wstring& path);
// The text before the first "::" (the whole path without one), decided without the file system.
std::wstring LexicalContainer(const std::wstring& path);

// The name the shell gave a location, else the location itself; remembering needs both texts.
std::wstring LocationDisplayName(const std::wstring& location);
void RememberDisplayName(const std::wstring& location, const std::wstring& name);

}  // namespace explorer
