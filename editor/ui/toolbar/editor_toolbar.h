#pragma once
// The editor window's toolbar child: the strip of items and the property bar beneath it, which
// reports every click and property change to its listener (the window) and shows the state the
// window pushes back.
#include <memory>
#include <string>
#include <vector>

#include "editor/ui/emoji/emoji_picker.h"
#include "editor/ui/kit/editor_theme.h"
#include "editor/ui/kit/icon_cache.h"
#include "editor/ui/kit/ui_kit.h"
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

class ToolbarOverflowPopup;
struct SPropBarInput;

// The item the strip shows at index 27: the More button.
inline constexpr int kToolbarItemCount = 27;
inline constexpr int kToolbarMoreItem = 27;

// The property bar's control rectangles, by the ids of its hit tests.
struct SPropBarRects {
  RECT swatch[9]{};      // 0..7 the palette, 8 the custom colour
  RECT thickness{};      // 100
  RECT preview{};        // the thickness preview (not clickable)
  RECT opacity{};        // 110
  RECT strength[3]{};    // 300..302
  RECT region[2]{};      // 400, 401
  RECT fillSwitch[2]{};  // 402, 403
  RECT crop[2]{};        // 500, 501
  RECT numberReset{};    // 600
  RECT emoji[16]{};      // 700..715
  RECT emojiMore{};      // 799
  RECT fontBox{}, sizeBox{};
  RECT style[4]{};       // 800..803
  RECT align[3]{};       // 810..812
  RECT textBg{};         // 820
  RECT textBgSwatch{};   // 821
};

class CEditorToolbar : public CEmojiPickerListener {
 public:
  CEditorToolbar();
  ~CEditorToolbar() override;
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
  // An emoji chosen in the picker: the bar shows it and the window takes it.
  void OnEmojiPicked(int index) override;
  // Hides the emoji picker when it is shown.
  void HideEmojiPicker();
  bool EmojiPickerVisible() const;

  // The item under a client point: 0..26, 27 for More, -1 for none.
  int ItemAt(POINT p) const;
  // The property control under a client point, -1 for none.
  int PropertyAt(POINT p) const;
  // The thickness (slider 100) or opacity (110) value at a client x.
  int SliderValueAt(int id, int x) const;
  // The tool whose options the bar shows.
  int EffectiveTool() const { return propertyTool == 14 ? currentTool : propertyTool; }
  // Writes the layout file of the test hook, when it is set.
  void DumpLayout() const;
  // Repaints the property zone.
  void RepaintPropertyBar() const;

  static LRESULT StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam);

  HWND hwnd = nullptr;
  HINSTANCE hinstance = nullptr;
  const EditorTheme* theme = nullptr;
  uikit::IconCache* icons = nullptr;
  CEditorToolbarListener* listener = nullptr;
  uikit::Tooltip tooltip;
  UINT dpi = 96;
  int iconPx = 22;
  bool showLabels = true;
  int stripHeight = 0;
  RECT itemRects[kToolbarItemCount]{};
  bool enabled[kToolbarItemCount]{};
  bool labelShown[kToolbarItemCount]{};
  bool inOverflow[kToolbarItemCount]{};
  int overflowCount = 0;
  RECT moreRect{};
  int currentTool = 1;
  int propertyTool = 14;
  int hoverItem = -1, pressedItem = -1;
  int propHover = -1, propPressed = -1;
  bool pickerOpenAtActivate = false;
  bool popupOpenAtActivate = false;
  bool destroying = false;
  std::unique_ptr<ToolbarOverflowPopup> popup;
  // Null when the picker could not be made.
  std::unique_ptr<EmojiPicker> picker;
  // Property bar values.
  COLORREF color = RGB(235, 51, 36);
  COLORREF customColor = RGB(128, 128, 128);
  bool customColorSet = false;
  int thickness = 4, thicknessMin = 1, thicknessMax = 24, thicknessScale = 1;
  int textSize = 16;
  int strength = 1;
  bool blur = false;
  int nextNumber = 1;
  int cropWidth = 0, cropHeight = 0;
  int opacity = 255;
  COLORREF fillColor = RGB(255, 255, 255);
  int fillOpacity = 0;
  bool fillMode = false;
  int emojiIndex = 0;
  std::wstring fontName = L"Segoe UI";
  bool bold = false, italic = false, underline = false, strikeout = false;
  int align = 0;
  bool textBackground = false;
  bool thicknessDragging = false, opacityDragging = false;
  // Property bar layout.
  SPropBarRects prop;
  bool compactAlign = false;
  bool textBgCaptionHidden = false;
  int propLevel = 0;
  // The style buttons' fonts (bold, italic, underlined, struck out "가"), made for styleFontDpi.
  HFONT styleFonts[4]{};
  UINT styleFontDpi = 0;

  // The Text tool's font and size boxes.
  HWND fontBox = nullptr, sizeBox = nullptr;
  bool fontListLoaded = false;
  bool suppressComboNotify = false;
  bool textBoxesShown = false;
  RECT placedFontRect{}, placedSizeRect{};
  UINT textBoxFontDpi = 0;
  // The dark theme's brushes of the boxes' edit and static parts (#333333) and of their lists
  // (#202020); null in the light theme.
  HBRUSH comboEditBrush = nullptr, comboListBrush = nullptr;
  void PlaceTextBoxes(const RECT& fontRect, const RECT& sizeRect);
  void LoadFontList();
  void SyncFontBox();
  void SyncSizeBox(bool force);
  void CommitSizeText();
  void OnComboCommand(int id, int code);
  // The colours of the box `box` in the dark theme (WM_CTLCOLOREDIT, ...STATIC, ...LISTBOX);
  // false when the toolbar leaves the message to the default.
  bool ComboColours(UINT msg, HDC dc, HWND box, LRESULT& brush) const;

  // The layout input of the property band for the toolbar's state.
  SPropBarInput PropertyInput(HDC dc) const;

 private:
  void CreateTextBoxes();
  void PaintStrip(HDC dc, int width);
  void PaintItem(HDC dc, int item);
  void PaintMore(HDC dc);
  void PaintPropertyBar(HDC dc);
  void PaintEmoji(HDC dc, const SPropBarRects& r);
  void OnPaint();
  void OnMouseMove(POINT p);
  void OnButtonDown(POINT p);
  void OnButtonUp(POINT p);
  void OnPropMove(POINT p);
  void OnPropDown(POINT p, bool pickerWasOpen);
  void RunPropAction(int id);
  void DragTo(int x, bool always);
  void PickColour(COLORREF c);
  bool ChooseColor(COLORREF start, COLORREF& out);
  void HideTooltip();
  void ShowHoverTooltip();
  void InvalidateItem(int item) const;
  std::wstring ItemTooltip(int item) const;
  std::wstring PropertyTooltip(int id) const;
  COLORREF TargetColor() const;
  int TargetOpacity() const;
  bool FillTarget() const;
};
