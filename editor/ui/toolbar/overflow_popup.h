#pragma once
// The popup that lists the items behind the toolbar's More button as rows of icon, label and
// shortcut; a chosen row goes back to the toolbar as a click on its item.
#include <vector>

#include "editor/ui/kit/ui_kit.h"
#include "platform/window/window.h"

class CEditorToolbar;

class ToolbarOverflowPopup {
 public:
  struct Row {
    int item = 0;
    bool separator = false;
    RECT rect{};
  };

  explicit ToolbarOverflowPopup(CEditorToolbar* owner) : toolbar(owner) {}
  ~ToolbarOverflowPopup();
  ToolbarOverflowPopup(const ToolbarOverflowPopup&) = delete;
  ToolbarOverflowPopup& operator=(const ToolbarOverflowPopup&) = delete;

  bool Create(HINSTANCE instance);
  void Destroy();
  void ShowAt(const RECT& anchor, int atDpi);
  void Hide();
  int RowAt(POINT p) const;
  int NextEnabledRow(int start, int step) const;
  void Activate(int row);
  bool Visible() const;
  void Invalidate() const;

  // Where a popup of that size goes beside the anchor inside the work area.
  static POINT Place(const RECT& anchor, const RECT& work, int width, int height, int gap);

  static LRESULT StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  CEditorToolbar* toolbar = nullptr;
  HWND hwnd = nullptr;
  HINSTANCE hinstance = nullptr;
  int dpi = 96;
  std::vector<Row> rows;
  int hoverRow = -1;
  int pressedRow = -1;
  uikit::MemoryDC surface;

 private:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam);
  void Paint();
  void SetHover(int row);
  bool RowEnabled(int row) const;
  int Px(int n) const { return MulDiv(n, dpi, 96); }
};
