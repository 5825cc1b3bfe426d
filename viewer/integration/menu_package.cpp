/*
 * Puts the viewer's opener into the file managers' menus and takes it out again, through the
 * action files of shellreg. Installing asks the program for its title, collects the types of the
 * association table and writes one entry from both. Installing and removing succeed only if a
 * second look at the files agrees.
 */
#include "viewer/integration/menu_package.h"

#include <algorithm>

#include "platform/shellreg/db_tools.h"
#include "platform/shellreg/file_actions.h"
#include "platform/shellreg/xdg_files.h"
#include "platform/text/text.h"
#include "viewer/integration/assoc_types.h"

namespace integration {

std::wstring OpenCommandPath() {
  const std::wstring folder = ModuleFolder();
  return folder.empty() ? std::wstring() : folder + L"/pellavo-open";
}

bool IsContextMenuPackageInstalled() { return shellreg::FileActionsInstalled(plat::WideToUtf8(OpenCommandPath())); }

bool InstallContextMenuPackage() {
  if (IsContextMenuPackageInstalled()) return true;
  const std::string command = plat::WideToUtf8(OpenCommandPath());
  if (command.empty() || !shellreg::IsExecutableFile(command) || !shellreg::WritesAllowed()) return false;
  std::string title;
  // The entry's text is the program's own output, so a non-zero exit installs nothing, and neither
  // does output of nothing but spaces and line ends.
  if (shellreg::RunToolOutput({command, "--title"}, 10000, &title) != 0) return false;
  while (!title.empty() && (title.back() == '\n' || title.back() == '\r' || title.back() == ' ')) title.pop_back();
  if (title.empty()) return false;
  shellreg::ActionEntry entry;
  entry.command = command;
  entry.title = title;
  size_t count = 0;
  const AssocType* rows = GetAssocTypes(&count);
  for (size_t i = 0; i < count; ++i) {
    const std::string t = integration::TypeOf(rows[i].extension);
    // Extensions sharing a type add it once; one without a type is passed over.
    if (!t.empty() && std::find(entry.types.begin(), entry.types.end(), t) == entry.types.end()) entry.types.push_back(t);
  }
  return shellreg::InstallFileActions(entry) && IsContextMenuPackageInstalled();
}

bool RemoveContextMenuPackage() {
  if (!shellreg::WritesAllowed()) return false;
  return shellreg::RemoveFileActions() && !IsContextMenuPackageInstalled();
}

}  // namespace integration
