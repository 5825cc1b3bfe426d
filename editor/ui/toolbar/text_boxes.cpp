// The font and size boxes of the Text tool: their creation and placement, the font list built
// once, the selection kept in step with the toolbar's face and size, and their notifications.
#include "editor/ui/toolbar/text_boxes.h"

#include <algorithm>
#include <chrono>
#include <cwctype>

#include "editor/base/editor_log.h"
#include "editor/ui/toolbar/editor_toolbar.h"
#include "platform/win/last_error.h"
#include "platform/window/common_controls.h"
#include "platform/window/dialog.h"
#include "platform/window/font_families.h"
#include "platform/window/list_controls.h"
#include "platform/window/tree_view.h"

namespace edtoolbar {

bool SameNoCaseName(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
           return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
         });
}

void SortFontNames(std::vector<std::wstring>& names) {
  std::stable_sort(names.begin(), names.end(),
                   [](const std::wstring& a, const std::wstring& b) { return plat::CompareNamesNoCase(a, b) < 0; });
  names.erase(std::unique(names.begin(), names.end(), SameNoCaseName), names.end());
}

std::size_t FontInsertPosition(const std::vector<std::wstring>& names, const std::wstring& name) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (plat::CompareNamesNoCase(names[i], name) > 0) return i;
  return names.size();
}

bool ParseSizeText(const std::wstring& text, int& size) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == L' ') ++i;
  long value = 0;
  bool digit = false;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    digit = true;
    value = std::min<long>(value * 10 + (text[i] - L'0'), 100000);
  }
  if (!digit) return false;
  size = static_cast<int>(std::clamp<long>(value, 4, 200));
  return true;
}

}  // namespace edtoolbar

namespace {

constexpr UINT kMsgFocusBack = WM_USER + 1;
constexpr int kFontBoxId = 1;
constexpr int kSizeBoxId = 2;

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The whole text of a row: family names have no length limit of their own.
std::wstring RowText(HWND box, LRESULT row) {
  if (row < 0) return std::wstring();
  const LRESULT length = SendMessageW(box, CB_GETLBTEXTLEN, static_cast<WPARAM>(row), 0);
  if (length <= 0) return std::wstring();
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  SendMessageW(box, CB_GETLBTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text.data()));
  text.resize(wcslen(text.c_str()));
  return text;
}

// Enter and Escape in the size box while its list is closed: take the number or put the size
// back, and give the keyboard back to the editor window. Their characters make no beep.
LRESULT SizeBoxKeys(HWND box, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  auto* toolbar = reinterpret_cast<CEditorToolbar*>(data);
  if (msg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE) && toolbar &&
      !SendMessageW(box, CB_GETDROPPEDSTATE, 0, 0)) {
    if (wParam == VK_RETURN) toolbar->CommitSizeText();
    else toolbar->SyncSizeBox(true);
    if (toolbar->hwnd) PostMessageW(toolbar->hwnd, kMsgFocusBack, 0, 0);
    return 0;
  }
  if (msg == WM_CHAR && (wParam == L'\r' || wParam == 0x1B)) return 0;
  if (msg == WM_NCDESTROY) RemoveWindowSubclass(box, &SizeBoxKeys, 1);
  return DefSubclassProc(box, msg, wParam, lParam);
}

bool HasFocusWithin(HWND box) {
  HWND focus = GetFocus();
  return focus && (focus == box || IsChild(box, focus));
}

}  // namespace

void CEditorToolbar::CreateTextBoxes() {
  fontBox = CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | WS_VSCROLL | WS_CLIPSIBLINGS | CBS_DROPDOWNLIST | CBS_HASSTRINGS,
                            0, 0, 10, 10, hwnd, reinterpret_cast<HMENU>(static_cast<std::intptr_t>(kFontBoxId)), hinstance,
                            nullptr);
  sizeBox = CreateWindowExW(0, L"COMBOBOX", L"",
                            WS_CHILD | WS_VSCROLL | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | CBS_DROPDOWN | CBS_HASSTRINGS, 0, 0,
                            10, 10, hwnd, reinterpret_cast<HMENU>(static_cast<std::intptr_t>(kSizeBoxId)), hinstance, nullptr);
  for (HWND box : {fontBox, sizeBox})
    if (box) ShowWindow(box, SW_HIDE);
  if (!fontBox || !sizeBox) editorlog::Log(L"[Editor] 텍스트 콤보 CreateWindowExW 실패 err=%lu", GetLastError());
  if (sizeBox) {
    for (const wchar_t* preset : {L"8", L"9", L"10", L"11", L"12", L"14", L"16", L"18", L"20", L"24", L"28", L"32", L"36",
                                  L"48", L"72"})
      SendMessageW(sizeBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(preset));
    SendMessageW(sizeBox, CB_LIMITTEXT, 3, 0);
    SetWindowSubclass(sizeBox, &SizeBoxKeys, 1, reinterpret_cast<DWORD_PTR>(this));
  }
  if (theme && theme->dark) {
    comboEditBrush = CreateSolidBrush(RGB(0x33, 0x33, 0x33));
    comboListBrush = CreateSolidBrush(RGB(0x20, 0x20, 0x20));
    // The combo box's dark form draws the rounded field, its state's border and the chevron
    // and follows the pointer's hover itself; its list is part of the same window here.
    for (HWND box : {fontBox, sizeBox})
      if (box) SetWindowTheme(box, L"DarkMode_CFD", nullptr);
  }
}

bool CEditorToolbar::ComboColours(UINT msg, HDC dc, HWND box, LRESULT& brush) const {
  if (!comboEditBrush || !comboListBrush || !box || (box != fontBox && box != sizeBox)) return false;
  SetTextColor(dc, RGB(0xE0, 0xE0, 0xE0));
  const bool list = msg == WM_CTLCOLORLISTBOX;
  SetBkColor(dc, list ? RGB(0x20, 0x20, 0x20) : RGB(0x33, 0x33, 0x33));
  brush = reinterpret_cast<LRESULT>(list ? comboListBrush : comboEditBrush);
  return true;
}

void CEditorToolbar::PlaceTextBoxes(const RECT& fontRect, const RECT& sizeRect) {
  const bool show = EffectiveTool() == 8 && fontRect.right > fontRect.left;
  if (show) LoadFontList();
  if (show == textBoxesShown && Same(fontRect, placedFontRect) && Same(sizeRect, placedSizeRect) &&
      (!show || textBoxFontDpi == dpi))
    return;
  const bool justShown = show && !textBoxesShown;
  const bool dpiChanged = textBoxFontDpi != dpi;
  textBoxesShown = show;
  placedFontRect = fontRect;
  placedSizeRect = sizeRect;
  if (show) textBoxFontDpi = dpi;
  const HWND boxes[2] = {fontBox, sizeBox};
  const RECT* rects[2] = {&fontRect, &sizeRect};
  for (int i = 0; i < 2; ++i) {
    HWND box = boxes[i];
    if (!box) continue;
    if (!show) {
      ShowWindow(box, SW_HIDE);
      continue;
    }
    if (dpiChanged) SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(uikit::CreateUiFont(0, dpi)), TRUE);
    const RECT& r = *rects[i];
    const int w = r.right - r.left;
    MoveWindow(box, r.left, r.top, w, MulDiv(240, static_cast<int>(dpi), 96), FALSE);
    RECT taken{};
    GetWindowRect(box, &taken);
    const int h = taken.bottom - taken.top;
    const int top = r.top + ((r.bottom - r.top) - h) / 2;
    MoveWindow(box, r.left, top, w, h, TRUE);
    ShowWindow(box, SW_SHOW);
  }
  if (justShown) {
    SyncFontBox();
    SyncSizeBox(false);
  }
}

void CEditorToolbar::LoadFontList() {
  if (!fontBox || fontListLoaded) return;
  fontListLoaded = true;
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::wstring> names = plat::ScalableFontFamilies();
  edtoolbar::SortFontNames(names);
  SendMessageW(fontBox, CB_RESETCONTENT, 0, 0);
  for (const std::wstring& name : names) SendMessageW(fontBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  editorlog::Log(L"[Editor] 글꼴 목록 %d개 (%.1f ms)", static_cast<int>(names.size()), ms);
}

void CEditorToolbar::SyncFontBox() {
  if (!fontBox || !fontListLoaded || HasFocusWithin(fontBox)) return;
  const LRESULT current = SendMessageW(fontBox, CB_GETCURSEL, 0, 0);
  if (edtoolbar::SameNoCaseName(RowText(fontBox, current), fontName)) return;
  const LRESULT count = SendMessageW(fontBox, CB_GETCOUNT, 0, 0);
  std::vector<std::wstring> rows;
  rows.reserve(static_cast<std::size_t>(std::max<LRESULT>(0, count)));
  for (LRESULT i = 0; i < count; ++i) rows.push_back(RowText(fontBox, i));
  suppressComboNotify = true;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (edtoolbar::SameNoCaseName(rows[i], fontName)) {
      SendMessageW(fontBox, CB_SETCURSEL, i, 0);
      suppressComboNotify = false;
      return;
    }
  }
  // A face the font database does not know is kept by its own name, in sorted place.
  const std::size_t at = edtoolbar::FontInsertPosition(rows, fontName);
  const LRESULT inserted = SendMessageW(fontBox, CB_INSERTSTRING, at == rows.size() ? static_cast<WPARAM>(-1) : at,
                                        reinterpret_cast<LPARAM>(fontName.c_str()));
  if (inserted >= 0) SendMessageW(fontBox, CB_SETCURSEL, static_cast<WPARAM>(inserted), 0);
  suppressComboNotify = false;
}

void CEditorToolbar::SyncSizeBox(bool force) {
  if (!sizeBox) return;
  if (!force && HasFocusWithin(sizeBox)) return;
  const std::wstring text = std::to_wstring(textSize);
  LRESULT found = -1;
  const LRESULT count = SendMessageW(sizeBox, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i)
    if (RowText(sizeBox, i) == text) found = i;
  wchar_t shown[16] = {};
  GetWindowTextW(sizeBox, shown, 16);
  if (text != shown || SendMessageW(sizeBox, CB_GETCURSEL, 0, 0) != found) {
    suppressComboNotify = true;
    SendMessageW(sizeBox, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
    if (found < 0) SetWindowTextW(sizeBox, text.c_str());
    suppressComboNotify = false;
  }
  // A box the person is not typing in shows the size without a selection over it.
  if (!HasFocusWithin(sizeBox)) SendMessageW(sizeBox, CB_SETEDITSEL, 0, MAKELPARAM(-1, 0));
}

void CEditorToolbar::CommitSizeText() {
  if (!sizeBox) return;
  wchar_t text[16] = {};
  GetWindowTextW(sizeBox, text, 16);
  int size = 0;
  if (edtoolbar::ParseSizeText(text, size) && size != textSize) {
    textSize = size;
    if (listener) listener->OnTextSizeChanged(size);
  }
  SyncSizeBox(true);
}

void CEditorToolbar::OnComboCommand(int id, int code) {
  if (suppressComboNotify) return;
  if (id == kSizeBoxId && sizeBox) {
    if (code == CBN_SELCHANGE) {
      int size = 0;
      if (edtoolbar::ParseSizeText(RowText(sizeBox, SendMessageW(sizeBox, CB_GETCURSEL, 0, 0)), size) && size != textSize) {
        textSize = size;
        if (listener) listener->OnTextSizeChanged(size);
      }
      PostMessageW(hwnd, kMsgFocusBack, 0, 0);
    } else if (code == CBN_KILLFOCUS) {
      CommitSizeText();
      SendMessageW(sizeBox, CB_SETEDITSEL, 0, MAKELPARAM(-1, 0));
    }
  } else if (id == kFontBoxId && fontBox) {
    if (code == CBN_CLOSEUP) {
      PostMessageW(hwnd, kMsgFocusBack, 0, 0);
    } else if (code == CBN_SELCHANGE) {
      const std::wstring face = RowText(fontBox, SendMessageW(fontBox, CB_GETCURSEL, 0, 0));
      if (!face.empty() && face != fontName) {
        fontName = face;
        if (listener) listener->OnFontChanged(face);
      }
      PostMessageW(hwnd, kMsgFocusBack, 0, 0);
    }
  }
}
