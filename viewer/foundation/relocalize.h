#pragma once
// Puts the texts of the current language into a dialog's caption and controls, from one
// table of the viewer's dialogs, and gives the dialog the language's UI font.
//
// Static labels without an id of their own are found once by their template text (the
// Korean text) and remember their key in the window property "PellavoLangKey", so later
// language switches still find them. The dialog keeps its font in "PellavoLangFont".
// UI thread only.
#include <cstddef>

#include "platform/win/types.h"
#include "platform/window/gdi.h"

namespace foundation {

struct DialogTextRow {
  int controlId;               // 0: the caption; >0: a control; -1: a static found by its text
  const wchar_t* templateText;  // -1 rows: the control's template text; null means the
                                // built-in Korean text of `key`, which the templates carry
  const wchar_t* key;
};

struct DialogTextTable {
  int dialogId;
  const DialogTextRow* rows;
  size_t count;
};

const DialogTextTable* FindDialogTable(int dialogId);
const DialogTextTable* DialogTables(size_t* count);
// The text a -1 row matches.
const wchar_t* TemplateTextOf(const DialogTextRow& row);

void LocalizeDialog(HWND dialog, int dialogId);
void ApplyFont(HWND window);

constexpr const wchar_t* kLangKeyProperty = L"PellavoLangKey";
constexpr const wchar_t* kLangFontProperty = L"PellavoLangFont";

// The light background of the localised dialogs for WM_CTLCOLORBTN, WM_CTLCOLORDLG and
// WM_CTLCOLORSTATIC (one brush for the process); null for every other message.
HBRUSH DialogCtlColor(UINT message, HDC dc);

}  // namespace foundation
