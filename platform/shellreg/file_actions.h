#pragma once
// The viewer's entry in the file managers' context menus, as three files of the user's:
// a Nautilus script ($XDG_DATA_HOME/nautilus/scripts/<title>), a Nemo action
// (nemo/actions/pellavo.nemo_action) and a KDE service menu (kio/servicemenus/pellavo.desktop).
// Each carries the marker line, so removal deletes only files of ours.
#include <string>
#include <vector>

namespace shellreg {

struct ActionEntry {
  std::string command;                 // the program the entries run with the selected files
  std::string title;                   // the menu text
  std::vector<std::string> types;      // the MIME types the Nemo and KDE entries are offered for
};

std::string NautilusScriptsFolder();
std::string NemoActionPath();
std::string KioServiceMenuPath();

// Writes the three files (the Nautilus script and the service menu 0755); a Nautilus script
// of ours under another title goes. False when any file cannot be written.
bool InstallFileActions(const ActionEntry& entry);
// Deletes the files that carry the marker; foreign files of the same names stay. False when a
// marked file cannot be deleted.
bool RemoveFileActions();
// All three present, marked and naming `command`.
bool FileActionsInstalled(const std::string& command);

}  // namespace shellreg
