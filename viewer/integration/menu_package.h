#pragma once
// The context-menu entry of the file managers: the three action files that run pellavo-open
// (beside the viewer) with the selection, titled by what `pellavo-open --title` prints.
#include <string>

namespace integration {

// pellavo-open beside the viewer (empty without a folder).
std::wstring OpenCommandPath();
// All three files present and naming this command.
bool IsContextMenuPackageInstalled();
// Installs them unless installed; true when installed afterwards. False when the command is
// missing or gives no title.
bool InstallContextMenuPackage();
// Deletes the marked files; true when none is left.
bool RemoveContextMenuPackage();

}  // namespace integration
