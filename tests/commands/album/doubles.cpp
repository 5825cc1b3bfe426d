// Recording stand-ins of what the commands under test call in subsystems that are not built:
// list maintenance, the template dialog and the options dialog.
#include <string>
#include <vector>

#include "tests/commands/album/album_fixture.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/rename_prompt.h"
#include "viewer/options/options_dialog.h"

namespace albumtest {
Calls& Recorded() {
  static Calls calls;
  return calls;
}
}  // namespace albumtest

void commands::RemoveTargetFromList(AppContext&, const CommandTarget& target) {
  albumtest::Recorded().removedTargets.push_back(target.path);
}
void commands::RemoveEntriesFromList(AppContext&, const std::vector<int>& indices) {
  albumtest::Recorded().removedRows.push_back(indices);
}
void commands::RemoveCurrentEntry(AppContext&) { ++albumtest::Recorded().removedCurrent; }
void commands::ReenumerateFolderKeeping(AppContext&, const std::wstring& keepPath, int recurse) {
  albumtest::Recorded().reenums.emplace_back(keepPath, recurse);
}

// The template dialog answers with the recorded text (the rename record is its init parameter).
INT_PTR DialogBoxIndirectParamW(HINSTANCE, const void*, HWND, DLGPROC, LPARAM param) {
  auto& calls = albumtest::Recorded();
  auto* record = reinterpret_cast<commands::RenamePromptParams*>(param);
  ++calls.prompts;
  calls.promptProposed = record->text;
  if (!calls.promptAccepts) return 2;
  record->text = calls.promptText;
  record->accepted = true;
  return 1;
}

bool optionsdialog::Show(HWND, vrellcore::Settings& settings, vrellcore::Engine*, Notification*) {
  auto& calls = albumtest::Recorded();
  ++calls.optionsShown;
  return calls.optionsEdit ? calls.optionsEdit(settings) : false;
}

void UpdateClassicVerbVisibility(const char* via) {
  if (std::string(via) == "options") ++albumtest::Recorded().classicVerbRuns;
}
