#pragma once
// The editor window's toolbar child: the strip of items and the property bar beneath it, which
// reports every click and property change to its listener (the window) and shows the state the
// window pushes back.
#include <string>

#include "editor/app/editor_theme.h"
#include "editor/app/icon_cache.h"
#include "platform/window/window.h"

class CEditorToolbarListener {
 public:
  virtual ~CEditorToolbarListener() = default;
  virtual void OnToolbarCommand(int item) = 0;
  virtual void OnColorChanged(COLORREF color) = 0;
  virtual void OnThicknessChanged(int value) = 0;
  virtual void OnTextSizeChanged(int size) = 0;
  virtual void OnStrengthChanged(int level) = 0;
  virtual void OnRegionModeChanged(bool blur) = 0;
  virtual void OnCropCommand(bool apply) = 0;
  virtual void OnNumberReset() {}
  virtual void OnOpacityChanged(int alpha) = 0;
  virtual void OnFillColorChanged(COLORREF color) = 0;
  virtual void OnFillOpacityChanged(int alpha) = 0;
  virtual void OnEmojiChanged(int index) = 0;
  virtual void OnFontChanged(const std::wstring& face) = 0;
  virtual void OnTextStyleChanged(bool bold, bool italic, bool underline, bool strikeout) = 0;
  virtual void OnAlignChanged(int align) = 0;
  virtual void OnTextBackgroundChanged(bool on) = 0;
  virtual void OnSliderReleased() {}
};

class CEditorToolbar {
 public:
  CEditorToolbar() = default;
  ~CEditorToolbar();
  CEditorToolbar(const CEditorToolbar&) = delete;
  CEditorToolbar& operator=(const CEditorToolbar&) = delete;

  bool Create(HWND parent, HINSTANCE instance, const EditorTheme* theme, uikit::IconCache* icons,
              CEditorToolbarListener* listener);
  void Destroy();
  void LayoutStrip();
  void LayoutPropertyBar();
  // The width the strip needs at that dpi with every label shown.
  int PreferredWidth(int dpi) const;
  void SetItemEnabled(int item, bool enabled);
  void SetNextNumber(int number);
  void SetCropSize(int width, int height);
  void SetPropertyTool(int tool);
  void SetColor(COLORREF color);
  void SetFillColor(COLORREF color);
  void SetTextSize(int size);
  void SetFontName(const std::wstring& face);
  void SetTextStyle(bool bold, bool italic, bool underline, bool strikeout);

  HWND hwnd = nullptr;
  UINT dpi = 96;
  int iconPx = 22;
  bool showLabels = true;
  int currentTool = 1;
  int propertyTool = 14;
  // Property bar values.
  COLORREF color = RGB(235, 51, 36);
  int thickness = 4, thicknessMin = 1, thicknessMax = 24, thicknessScale = 1;
  int textSize = 16;
  int strength = 1;
  bool blur = false;
  int opacity = 255;
  COLORREF fillColor = RGB(255, 255, 255);
  int fillOpacity = 0;
  bool fillMode = false;
  int emojiIndex = 0;
  std::wstring fontName = L"Segoe UI";
  bool bold = false, italic = false, underline = false, strikeout = false;
  int align = 0;
  bool textBackground = false;
};
