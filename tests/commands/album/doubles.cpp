// Recording stand-ins of what the commands under test call in subsystems that are not built:
// list maintenance, the template dialog and the options dialog.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/commands/album/album_fixture.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/rename_prompt.h"
#include "viewer/metadata/rating.h"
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

// The XMP writer: ratings and labels kept in memory by path.
bool rating::Write(const std::wstring& path, int stars, const std::wstring* label) {
  auto& calls = albumtest::Recorded();
  if (calls.ratingWriteFails) return false;
  auto& r = calls.ratings[path];
  if (stars >= 0) r.first = stars;
  if (label) r.second = *label;
  ++calls.ratingWrites;
  return true;
}
bool rating::Read(const std::wstring& path, int* stars, std::wstring& label) {
  auto& calls = albumtest::Recorded();
  const auto it = calls.ratings.find(path);
  if (it == calls.ratings.end()) {
    if (stars) *stars = -1;
    label.clear();
    return false;
  }
  if (stars) *stars = it->second.first;
  label = it->second.second;
  return true;
}

// The resource dialogs: the record is kept for the checks; the dialog is not accepted.
INT_PTR DialogBoxParamW(HINSTANCE, LPCWSTR name, HWND, DLGPROC, LPARAM param) {
  auto& calls = albumtest::Recorded();
  const int id = static_cast<int>(reinterpret_cast<std::uintptr_t>(name));
  calls.dialogIds.push_back(id);
  if (id == 211) calls.dateDialog = *reinterpret_cast<metaedit::DateDialogParams*>(param);
  if (id == 212) calls.gpsDialog = *reinterpret_cast<metaedit::GpsDialogParams*>(param);
  return 2;
}
