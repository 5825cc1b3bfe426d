#pragma once
// The rename dialog's pieces that other prompts share: the parameter record, the dialog
// procedure, and the appending of one item to an in-memory dialog template.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/dialog_template.h"

namespace commands {

// Owned by the caller, on its stack while the dialog runs.
struct RenamePromptParams {
  std::wstring text;  // on entry the proposed name, on OK the text typed
  bool accepted = false;
};

INT_PTR RenamePromptProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void AppendDialogItem(std::vector<std::uint8_t>& tmpl, DWORD style, short x, short y, short cx, short cy, WORD id,
                      WORD classAtom, const wchar_t* text);

}  // namespace commands
