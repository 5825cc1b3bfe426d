#pragma once
// The localisation of the editor's two template dialogs: their texts from the language, the
// language's font, and labels, check boxes and radio buttons widened to their texts.
#include <cstddef>

#include "platform/window/window.h"

namespace editorlang {

struct DialogTextRow {
  int controlId;  // 0: the dialog's caption
  const wchar_t* key;
};

// The rows of the dialog (2016 resize, 2018 new image); other dialogs only get the font.
void LocalizeDialog(HWND dialog, int dialogId);
// The face of "App.FontName" ("맑은 고딕" without one) for the window and its children.
void ApplyLangFont(HWND window);
// Widens the rows' labels, check boxes and radio buttons whose texts no longer fit, without
// covering a neighbour to their right.
void FitControlWidths(HWND dialog, const DialogTextRow* rows, std::size_t count);

}  // namespace editorlang
