/*
 * Reads and changes the batch dialog's controls by dialog handle and control id, so callers need
 * not keep window handles. The helpers hold no state.
 */
#pragma once
// Small control helpers of the batch dialog's files.
#include <string>

#include "platform/window/dialog.h"

namespace output::convertdialog {

// A control's text, at most `limit` characters.
inline std::wstring ControlText(HWND dlg, int id, int limit = 1023) {
  HWND control = GetDlgItem(dlg, id);
  if (!control) return {};
  const int n = GetWindowTextLengthW(control);
  // One character more than the length, for the terminating null that GetWindowTextW writes; the
  // resize below drops it again.
  std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
  const int got = GetWindowTextW(control, text.data(), n + 1);
  text.resize(static_cast<std::size_t>(got < 0 ? 0 : got));
  if (static_cast<int>(text.size()) > limit) text.resize(static_cast<std::size_t>(limit));
  return text;
}

inline void EnableControl(HWND dlg, int id, bool on) {
  if (HWND control = GetDlgItem(dlg, id)) EnableWindow(control, on ? TRUE : FALSE);
}

inline bool Checked(HWND dlg, int id) { return IsDlgButtonChecked(dlg, id) == BST_CHECKED; }

// The selected radio of ids first..last as 0.., or -1 when none is.
inline int SelectedRadio(HWND dlg, int first, int last) {
  // Needs consecutive ids in button order: with 2603 to 2607 and 2605 checked, the result is 2.
  for (int id = first; id <= last; ++id)
    if (Checked(dlg, id)) return id - first;
  return -1;
}

// CB_GETCURSEL gives -1 when nothing is selected, so check before indexing with it.
inline int ComboIndex(HWND dlg, int id) { return static_cast<int>(SendDlgItemMessageW(dlg, id, CB_GETCURSEL, 0, 0)); }

inline void InsertColumn(HWND list, int at, const wchar_t* text, int width) {
  LVCOLUMNW col{};
  col.mask = LVCF_TEXT | LVCF_WIDTH;
  col.cx = width;
  // The field isn't const because the same struct also receives text; inserting only reads it.
  col.pszText = const_cast<wchar_t*>(text);
  SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&col));
}

}  // namespace output::convertdialog
