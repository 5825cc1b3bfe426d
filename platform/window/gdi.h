#pragma once
// The few drawing handles the window layer hands out: the paint context of BeginPaint
// and class background brushes. Drawing through an HDC works only while its window
// paints (inside WM_PAINT / WM_ERASEBKGND); outside a paint it draws nothing.
#include "platform/win/types.h"

using COLORREF = DWORD;
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }

struct HDC__;
using HDC = HDC__*;
struct HGDIOBJ__ {
  unsigned kind = 0;  // the layer's own object kind
  COLORREF color = 0;
  int width = 0;
};
using HGDIOBJ = HGDIOBJ__*;
// Brushes and pens are GDI objects; the handles convert implicitly to HGDIOBJ.
struct HBRUSH__ : HGDIOBJ__ {};
using HBRUSH = HBRUSH__*;
struct HPEN__ : HGDIOBJ__ {};
using HPEN = HPEN__*;

constexpr int PS_SOLID = 0;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;

// Stock objects.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;

// System colours usable as class brushes in the (HBRUSH)(COLOR_x + 1) form.
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_BTNFACE = 15;

HBRUSH CreateSolidBrush(COLORREF color);
HPEN CreatePen(int style, int width, COLORREF color);
HGDIOBJ GetStockObject(int object);
BOOL DeleteObject(HGDIOBJ object);
// The colour of a brush (a stock, system-colour or solid brush); false for anything else.
namespace plat {
bool BrushColor(HBRUSH brush, COLORREF& color);
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int GetDeviceCaps(HDC dc, int index);
HDC GetDC(struct HWND__* hwnd);
int ReleaseDC(struct HWND__* hwnd, HDC dc);
DWORD GetSysColor(int index);
