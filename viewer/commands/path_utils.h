#pragma once
// Small path and file-name helpers shared by the commands: the mouse-action table, the
// metadata-edit test, shell temporary copies (items without a real file-system home that the
// shell hands over as a copy in a temporary folder), and names shortened for messages.
#include <string>
#include <vector>

#include "viewer/commands/commands.h"

namespace app {
struct AppContext;
}  // namespace app

namespace commands {

bool SupportsMetadataEdit(const std::wstring& path);
const std::vector<std::wstring>& ShellTempRoots();
bool IsShellTempPath(const std::wstring& path);
std::wstring FileNameOf(const std::wstring& path);
std::wstring EntryLeafName(const std::wstring& path);
std::wstring ShortenFileName(const std::wstring& name);
std::wstring CurrentPath(app::AppContext& ctx);
// The folder holding a file, or for an archive entry the folder holding the archive; empty
// when the path names no folder.
std::wstring ContainingFolder(const std::wstring& path);
bool IsArchiveEntryPath(const std::wstring& path);

// Builds the temp-copy roots from the given folders (the internet cache folder, the temporary
// folder); ShellTempRoots() calls it once with the process's own folders.
std::vector<std::wstring> BuildShellTempRoots(const std::wstring& internetCache, const std::wstring& tempFolder);
bool IsShellTempPathUnder(const std::wstring& path, const std::vector<std::wstring>& roots);

}  // namespace commands
