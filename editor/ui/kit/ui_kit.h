#pragma once
// The small toolkit every editor window draws with: a reusable memory context, rounded
// rectangles, circles, labels and text widths, the UI fonts in nine fixed styles, a tooltip
// window, a window's DPI, a monitor's work area, a window kept inside it or centred over its
// owner, message boxes, the dialogs' brush, dark theming of controls and captions, and colour
// blending.
#include <string>

#include "editor/ui/kit/editor_theme.h"
#include "platform/sys/metrics.h"
#include "platform/sys/monitors.h"
#include "platform/window/window.h"

namespace uikit {

// An off-screen context that stays and grows (by 64 pixels each way beyond what was asked).
struct MemoryDC {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ previous = nullptr;
  int width = 0;
  int height = 0;
  bool Ensure(int w, int h, HDC reference);
  void Release();
};

// A 1-pixel inside-frame outline with a hollow brush.
void OutlineRect(HDC dc, const RECT& r, COLORREF colour);
// Filled (and outlined) rounded rectangles, anti-aliased; radius ≤ 0 fills a plain rectangle.
void FillRoundRect(HDC dc, const RECT& r, int radius, COLORREF colour);
void FillStrokeRoundRect(HDC dc, const RECT& r, int radius, COLORREF fill, COLORREF stroke, int strokeWidth);
void FillCircle(HDC dc, int cx, int cy, int radius, COLORREF colour);
// DrawTextW of the text with the colour and font (none selected when null), transparent.
void DrawLabel(HDC dc, const RECT& r, const std::wstring& text, COLORREF colour, HFONT font, UINT format);
// The text's width in the font; 0 for an empty text.
int TextWidth(HDC dc, const std::wstring& text, HFONT font);
// a + (b − a) × t per channel, rounded; a for t ≤ 0, b for t ≥ 1.
COLORREF LerpColor(COLORREF a, COLORREF b, float t);

// The font of a style (0..8; others count as 0) at a DPI (48..960; others count as 96), face
// from "App.FontName". Owned by the cache: callers never delete it.
HFONT CreateUiFont(unsigned style, unsigned dpi);
void ClearFontCache();

// A tooltip window of the editor's own look; the owner hides it with ShowWindow.
struct Tooltip {
  HWND hwnd = nullptr;
  HWND owner = nullptr;
  const EditorTheme* theme = nullptr;
  const UINT* dpi = nullptr;
  std::wstring text;
  bool visible = false;
  bool Create(HWND ownerWindow, const EditorTheme* themeRecord, const UINT* ownerDpi);
  void Show(int screenX, int screenY, const std::wstring& tipText);
  void Destroy();
};

// The window's DPI into *dpi; true when it changed.
bool WindowDpi(UINT* dpi, HWND hwnd);
// The monitor's work area; the virtual screen without a monitor.
RECT MonitorRect(HMONITOR monitor);
// Dark theming of controls and captions: the desktops here have no per-window dark mode
// switch, so these only keep the order of the calls (the layer's palette themes controls).
void EnsureDarkModeApi();
void ApplyDarkControlTheme(HWND hwnd);
void ApplyTitleBarTheme(const EditorTheme& theme, HWND hwnd);

// n DIP at the DPI (96 when 0).
inline int Dip(int n, UINT dpi) { return MulDiv(n, dpi ? static_cast<int>(dpi) : 96, 96); }

// "W × H", the size text of the status bar, the crop size and the dialogs.
std::wstring FormatSize(int w, int h);
// Moves rect (size kept) inside the work area: right and bottom edges first, then left and top.
void ShiftInside(RECT& rect, const RECT& work);
void CenterOverOwner(HWND window, HWND owner);
int MessageBoxCentered(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);
// The dialogs' background brush (COLORREF 0xFAF5F5), set by the host while its theme is set up;
// null otherwise.
extern HBRUSH ActiveDialogBrush;

}  // namespace uikit
