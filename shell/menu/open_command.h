#pragma once
// Opening a file manager's selection in the viewer: the first path alone, and the further
// paths (in selection order) only when the first is a folder, as long as the command line
// they would make stays within 30,000 characters.
#include <string>
#include <vector>

namespace vrellmenu {

constexpr size_t kMaxCommandChars = 30000;

// The 36 archive extensions whose selection is "viewed" rather than "opened".
bool IsArchiveExtension(const std::wstring& lowerExt);
// The first path names an archive file: no folder, with an archive extension.
bool IsArchiveSelection(const std::string& path);
// A folder (a symbolic link to one counts); an archive file is none.
bool IsFolderSelection(const std::string& path);

// The viewer's arguments for a selection (empty for none), counting the command line as the
// quoted viewer, then each path quoted after a blank.
std::vector<std::string> ViewerArguments(const std::string& viewer, const std::vector<std::string>& selection);

// "Pellavo" beside this program; empty when the program's path is unknown.
std::string ViewerPath();

// Starts the viewer with these arguments in a session of its own, through no shell.
// False (with errno's text in *why) when it could not be started.
bool StartViewer(const std::string& viewer, const std::vector<std::string>& arguments, std::string* why);

}  // namespace vrellmenu
