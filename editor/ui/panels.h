#pragma once
// Self-drawn panels without a window of their own, which their owner window lays out, paints
// and feeds with mouse input, and the editor's title bar: program icon, caption and the
// minimise, maximise/restore and close buttons.
#include <string>

#include "editor/ui/kit/editor_theme.h"
#include "editor/ui/kit/icon_cache.h"
#include "platform/sys/metrics.h"
#include "platform/window/window.h"

class CEditorWindow;

// The owner of panels: repaints them and names its window.
class CPanelHost {
 public:
  virtual ~CPanelHost() = default;
  virtual void Invalidate() = 0;
  virtual void InvalidateRegion() { Invalidate(); }
  virtual HWND GetHwnd() = 0;
};

// An editor window as panel host: repaints its whole client area without erasing.
class CEditorPanelHost : public CPanelHost {
 public:
  explicit CEditorPanelHost(CEditorWindow* owner) : window(owner) {}
  void Invalidate() override;
  HWND GetHwnd() override;
  CEditorWindow* window = nullptr;
};

// What the title bar's buttons ask of the window.
class CTitleBarListener {
 public:
  virtual ~CTitleBarListener() = default;
  virtual void OnMinimize() = 0;
  virtual void OnMaximizeRestore() = 0;
  virtual void OnClose() = 0;
};

class CPanel {
 public:
  virtual ~CPanel() = default;
  virtual void Paint(HDC dc) = 0;
  virtual bool OnMouseMove(int, int) { return false; }
  virtual bool OnMouseDown(int, int) { return false; }
  virtual bool OnMouseUp(int, int) { return false; }
  virtual void OnMouseLeave() {}
  virtual bool OnPointNotify(int, int) { return false; }
  virtual bool HitTest(int, int) { return false; }
  virtual std::wstring GetTooltip(int, int) { return std::wstring(); }
  virtual void Layout() {}

  CPanelHost* host = nullptr;
  uikit::IconCache* icons = nullptr;
  const EditorTheme* theme = nullptr;  // null: not ready, nothing is drawn
  const UINT* dpi = nullptr;           // the owner's DPI, read at every use; null means 96
  RECT bounds{0, 0, 0, 0};             // owner client coordinates
  CTitleBarListener* listener = nullptr;
  std::wstring text;

 protected:
  int Dip(int n) const { return MulDiv(n, dpi ? static_cast<int>(*dpi) : 96, 96); }
  void Repaint() {
    if (host) host->Invalidate();
  }
};

class CTitleBar : public CPanel {
 public:
  void Paint(HDC dc) override;
  bool OnMouseMove(int x, int y) override;
  bool OnMouseDown(int x, int y) override;
  bool OnMouseUp(int x, int y) override;
  void OnMouseLeave() override;
  bool HitTest(int x, int y) override;
  std::wstring GetTooltip(int x, int y) override;
  void Layout() override;
  // The button at a point: 0 minimise, 1 maximise/restore, 2 close, -1 none.
  int ButtonAt(int x, int y) const;
  // The caption's left edge limit: the minimise button's left edge (after Layout).
  int CaptionLimit() const { return buttons[0].left; }

  bool active = true;
  bool maximized = false;
  int hover = -1;
  int pressed = -1;
  RECT buttons[3] = {};
};
