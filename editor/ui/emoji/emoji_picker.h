#pragma once
// The popup under the toolbar's emoji button: a search box, eight category tabs and a grid of
// 8 × 5 emoji that scrolls. Choosing hides it, records the emoji as recently used and tells the
// listener. The chosen tab is kept in the setting EmojiCategory (category + 1).
#include <string>
#include <vector>

#include "editor/ui/kit/editor_theme.h"
#include "platform/sys/metrics.h"
#include "platform/window/window.h"

class CEmojiPickerListener {
 public:
  virtual ~CEmojiPickerListener() = default;
  virtual void OnEmojiPicked(int index) = 0;
};

class EmojiPicker {
 public:
  EmojiPicker() = default;
  ~EmojiPicker();
  EmojiPicker(const EmojiPicker&) = delete;
  EmojiPicker& operator=(const EmojiPicker&) = delete;

  bool Create(HWND owner, HINSTANCE instance, const EditorTheme* theme, CEmojiPickerListener* listener);
  void ShowAt(const RECT& anchor, int currentEmoji, int dpi);
  void Destroy();
  void Hide();

  void SetCategory(int category);
  void Refilter();
  void SelectIndex(int position);
  void ScrollTo(int row);
  bool HandleKey(UINT key, bool fromSearchBox);
  int CellAt(POINT p) const;
  int TabAt(POINT p) const;
  void Layout();
  void UpdateScrollBar();
  void Paint();
  // The search text typed (as EN_CHANGE of the search box brings it).
  void OnSearchChanged(const std::wstring& text);
  // A whole or partial wheel delta.
  void OnWheel(int delta);
  void Choose(int position);
  int TotalRows() const { return static_cast<int>((results.size() + columns - 1) / columns); }

  static LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT SearchProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data);
  LRESULT Proc(UINT msg, WPARAM wParam, LPARAM lParam);

  HWND hwnd = nullptr;
  HWND searchEdit = nullptr;
  HINSTANCE hinstance = nullptr;
  const EditorTheme* theme = nullptr;
  CEmojiPickerListener* listener = nullptr;
  int dpi = 96;
  int currentEmoji = -1;
  int hoverCell = -1;
  int hoverTab = -2;
  int selection = 0;
  int columns = 8;
  int rows = 5;
  std::wstring query;
  int category = -1;
  std::vector<int> results;
  int topRow = 0;
  RECT searchRect{0, 0, 0, 0};
  RECT tabRects[8]{};
  RECT gridRect{0, 0, 0, 0};
  int wheelRemainder = 0;
  // The vertical scroll range as the scroll bar shows it: 0..scrollMax, page 5, at topRow.
  int scrollMax = 0;
  bool scrollEnabled = false;

 private:
  int Scale(int v) const { return MulDiv(v, dpi, 96); }
  // "Editor.EmojiSearch" over the empty search box.
  void PaintPlaceholder(HDC dc);
  void Repaint();
};
