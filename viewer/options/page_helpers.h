#pragma once
// Small helpers of the page files: Lang texts of a list, and check boxes as booleans.
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/window/dialog.h"
#include "viewer/foundation/lang.h"

namespace optionsdialog {

inline std::vector<std::wstring> LangTexts(std::initializer_list<const wchar_t*> keys) {
  std::vector<std::wstring> out;
  out.reserve(keys.size());
  for (const wchar_t* k : keys) out.emplace_back(Lang(k));
  return out;
}

inline bool Checked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }
inline void SetChecked(HWND page, int id, bool on) { CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED); }

}  // namespace optionsdialog
