#pragma once
// Renaming a list entry's file and cycling a companion group, with the refresh of every part
// of the viewer that remembers the old path; and the in-memory dialog templates the prompts use.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/dialog.h"

namespace app {
struct AppContext;
}  // namespace app

namespace commands {

// The rename prompt's record: the current name on entry, the typed text after OK.
struct RenamePrompt {
  std::wstring text;
  bool accepted = false;
};

// Appends one item (on a 4-byte boundary) to a DLGTEMPLATE byte vector.
void AppendDialogItem(std::vector<std::uint8_t>& tmpl, DWORD style, short x, short y, short cx, short cy, WORD id,
                      WORD classAtom, const wchar_t* text);
// The rename dialog's template: title, label, name field 101, OK and Cancel.
std::vector<std::uint8_t> BuildRenameTemplate();
// Where the pre-selection of a name ends: before its last '.', or the whole name when it has
// none or its only '.' is the first character.
std::size_t RenameSelectionEnd(const std::wstring& name);
INT_PTR RenamePromptProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// Gives the file at `path` (list index, -1 when not listed) the new name in the same folder;
// true when the file now has that name.
bool RenameEntry(app::AppContext& ctx, const std::wstring& path, int index, std::wstring newName);

// The viewer follows a file another command renamed (the batch rename): its list entry, the
// shown document, the views and the title take the new path, as after RenameEntry.
void FollowRenamedFile(app::AppContext& ctx, const std::wstring& oldPath, const std::wstring& newPath);

}  // namespace commands
