#pragma once
// Small control helpers of the batch dialog's files.
#include <string>

#include "platform/window/dialog.h"

namespace convertdialog {

// A control's text, at most `limit` characters.
inline std::wstring ControlText(HWND dlg, int id, int limit = 1023) {
  HWND control = GetDlgItem(dlg, id);
  if (!control) return {};
  const int n = GetWindowTextLengthW(control);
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
  for (int id = first; id <= last; ++id)
    if (Checked(dlg, id)) return id - first;
  return -1;
}

inline int ComboIndex(HWND dlg, int id) { return static_cast<int>(SendDlgItemMessageW(dlg, id, CB_GETCURSEL, 0, 0)); }

inline void InsertColumn(HWND list, int at, const wchar_t* text, int width) {
  LVCOLUMNW col{};
  col.mask = LVCF_TEXT | LVCF_WIDTH;
  col.cx = width;
  col.pszText = const_cast<wchar_t*>(text);
  SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&col));
}

// Appends a row of texts; the row's index.
inline int AppendRow(HWND list, const std::wstring* texts, int count, int image = -1) {
  LVITEMW item{};
  item.mask = LVIF_TEXT | (image >= 0 ? LVIF_IMAGE : 0u);
  item.iItem = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  item.pszText = const_cast<wchar_t*>(texts[0].c_str());
  item.iImage = image;
  const int row = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
  for (int c = 1; c < count && row >= 0; ++c) {
    if (texts[c].empty()) continue;
    LVITEMW cell{};
    cell.iSubItem = c;
    cell.pszText = const_cast<wchar_t*>(texts[c].c_str());
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell));
  }
  return row;
}

inline void SetRowText(HWND list, int row, int column, const std::wstring& text) {
  LVITEMW cell{};
  cell.iSubItem = column;
  cell.pszText = const_cast<wchar_t*>(text.c_str());
  SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell));
}

}  // namespace convertdialog
