#pragma once
// Small helpers of the page files: the mouse actions' labels, Lang texts of a list, and check
// boxes as booleans.
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "platform/window/dialog.h"
#include "viewer/foundation/lang.h"

namespace options {

// The label keys of the commands' mouse-action table, in table order.
inline constexpr const wchar_t* kMouseActionKeys[] = {
    L"Options.Mouse.ActNone",       L"Options.Mouse.ActPrev",      L"Options.Mouse.ActNext",
    L"Options.Mouse.ActFullscreen", L"Options.Mouse.ActFitWindow", L"Options.Mouse.ActOriginal",
    L"Options.Mouse.ActOpenFile",   L"Options.Mouse.ActDelete",    L"Options.Mouse.ActSlideshow",
    L"Options.Mouse.ActExifPanel",  L"Options.Mouse.ActMetaInfo",  L"Options.Mouse.ActAdjust",
    L"Options.Mouse.ActBrowser",    L"Options.Mouse.ActBookmark",
};
inline constexpr int kMouseActionCount = static_cast<int>(std::size(kMouseActionKeys));

inline std::vector<std::wstring> LangTexts(std::initializer_list<const wchar_t*> keys) {
  std::vector<std::wstring> out;
  out.reserve(keys.size());
  for (const wchar_t* k : keys) out.emplace_back(foundation::Lang(k));
  return out;
}

inline bool Checked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }
inline void SetChecked(HWND page, int id, bool on) { CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED); }

}  // namespace options
