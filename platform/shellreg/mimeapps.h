#pragma once
// The user's default applications in $XDG_CONFIG_HOME/mimeapps.list: putting one desktop
// entry first for a set of MIME types in one rewrite, and undoing exactly that. Every other
// group, line, comment and the order of the file stay as they were; the caller keeps what
// each changed line was, so that the undo gives the file back byte for byte.
#include <string>
#include <vector>

namespace shellreg {

// $XDG_CONFIG_HOME/mimeapps.list.
std::string UserMimeAppsPath();

// What one type's line was before `PutDefaultFirst` changed it.
struct DefaultChange {
  std::string type;
  bool hadLine = false;  // false: the type had no line in [Default Applications]
  std::string line;      // the whole line as it stood (without its end)
};

// What the file was before the first change: made by us, or only its group made by us.
struct FileOrigin {
  bool createdFile = false;
  bool createdGroup = false;
};

// Puts `desktopId` first in the [Default Applications] value of every type, the old items
// after it (a type seen twice: its last line counts, as readers take it). `changes` gets one
// record per type whose line changed; `origin` says whether the file or the group was made.
// False when the file cannot be read (over the size bound, not a file) or written: then
// nothing changed.
bool PutDefaultFirst(const std::string& path, const std::vector<std::string>& types, const std::string& desktopId,
                     std::vector<DefaultChange>& changes, FileOrigin& origin);

enum class RestoreOutcome { kRestored, kUserChoiceKept, kNothing };

// For each record whose type still has `desktopId` first, puts back the recorded line (or
// removes the line that was added); a type whose first item is another entry is the user's
// newer choice and is kept. When `origin` says the group or the file was made and nothing is
// left in it, it goes too. False when the file cannot be read or written.
bool RestoreDefaults(const std::string& path, const std::vector<DefaultChange>& records, const std::string& desktopId,
                     const FileOrigin& origin, std::vector<RestoreOutcome>& outcomes);

}  // namespace shellreg
