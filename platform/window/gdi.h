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

constexpr int LF_FACESIZE = 32;
struct LOGFONTW {
  LONG lfHeight;  // negative: character height in px; positive: cell height
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  wchar_t lfFaceName[LF_FACESIZE];
};
struct HFONT__ : HGDIOBJ__ {
  LOGFONTW logFont{};
};
using HFONT = HFONT__*;
// A bitmap: monochrome (1 bit a pixel: black or white) or colour, held as the layer's own picture.
struct HBITMAP__ : HGDIOBJ__ {
  void* image = nullptr;  // the layer's picture of the bitmap
  int bitsPerPixel = 32;
};
using HBITMAP = HBITMAP__*;

constexpr int PS_SOLID = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr LONG FW_NORMAL = 400;
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_WORDBREAK = 0x0010;  // lines break between words at the rectangle's width
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800;
constexpr UINT DT_PATH_ELLIPSIS = 0x4000;  // keeps the text after the last '/' or '\\'
constexpr UINT DT_END_ELLIPSIS = 0x8000;
constexpr UINT DT_RTLREADING = 0x20000;  // kept for right-to-left texts; Qt orders them itself
constexpr UINT DFC_MENU = 2;
constexpr UINT DFCS_MENUARROW = 0x0000;
constexpr UINT DFCS_MENUCHECK = 0x0001;
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
// Printer contexts: the paper in device pixels and the printable origin on it.
constexpr int PHYSICALWIDTH = 110;
constexpr int PHYSICALHEIGHT = 111;
constexpr int PHYSICALOFFSETX = 112;
constexpr int PHYSICALOFFSETY = 113;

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
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;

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

// Drawing on a device context: the paint context of a window, a menu item's context during
// WM_DRAWITEM, or a memory context with a selected bitmap. Lengths are device pixels.
HFONT CreateFontIndirectW(const LOGFONTW* font);
// A font's LOGFONTW or a bitmap's BITMAP; returns the bytes copied (0 for anything else).
int GetObjectW(HGDIOBJ object, int size, void* out);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
int SetBkMode(HDC dc, int mode);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF SetTextColor(HDC dc, COLORREF color);
// With ETO_OPAQUE the rectangle is filled with the background colour before the text is drawn.
BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, const wchar_t* text, UINT count, const int* dx);
// Draws (or with DT_CALCRECT measures into rect) count characters, -1 for a terminated text.
int DrawTextW(HDC dc, const wchar_t* text, int count, RECT* rect, UINT format);
BOOL GetTextExtentPoint32W(HDC dc, const wchar_t* text, int count, SIZE* size);
BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
// A line from the current position to (x, y) with the selected pen, the end point excluded.
BOOL LineTo(HDC dc, int x, int y);
BOOL Polyline(HDC dc, const POINT* points, int count);
// Outlined with the selected pen and filled with the selected brush; width and height are
// those of the ellipse that rounds the corners.
BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height);
// The dotted focus outline just inside the rectangle, in the context's text colour.
BOOL DrawFocusRect(HDC dc, const RECT* rect);
// DFC_MENU's check mark and submenu arrow: black on white over the rectangle.
BOOL DrawFrameControl(HDC dc, RECT* rect, UINT type, UINT state);
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// bitsPerPixel 1: a monochrome bitmap (white); otherwise a colour bitmap (black).
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// Outlined with the selected pen and filled with the selected brush, inside the rectangle.
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // negative: rows top-down
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
struct RGBQUAD {
  BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};
constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;
// A 32-bit top-down bitmap (negative biHeight, BI_RGB) whose pixels, four bytes B, G, R, A a
// pixel and rows of width × 4 bytes, the caller reads and writes through *bits; drawing on a
// memory context that selects it changes the same bytes. Other layouts are refused (null).
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
namespace plat {
// A new top-down 32-bit DIB section of width × height, its pixels through *bits; null, with
// *bits null, when none can be made or it came without bits. The caller deletes it.
HBITMAP NewTopDownDib(int width, int height, void** bits);
// A top-down 32-bit DIB section of width × height over pixels the caller hands over (rows of
// width × 4 bytes) instead of new ones: release(context) runs once, when the bitmap is gone and
// nothing draws on it any more. Null, with release not run, for a size CreateDIBSection refuses.
HBITMAP DibOverPixels(int width, int height, void* bits, void (*release)(void*), void* context);
}  // namespace plat
// What GetObjectW tells of a bitmap (bmBits: the pixels of a DIB section, else null).
struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  void* bmBits;
};
// Rows [start, start + lines) of a bitmap as 32-bit BI_RGB pixels (B, G, R, A), top-down for a
// negative biHeight in *info, bottom-up otherwise; returns the rows copied (0 on failure).
// Other layouts are refused.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage);

// SRCCOPY, SRCAND, SRCPAINT and DSTINVERT; a monochrome source becomes the destination's
// background colour where white and its text colour where black.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop);

// Stretching, turning and clipping on a drawing context (a memory or a printer context).
constexpr int BLACKONWHITE = 1;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;  // smooth: the source is filtered, not sampled
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);
// SRCCOPY from the source rectangle into the destination rectangle; a negative size mirrors.
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                DWORD rop);
// The source rectangle drawn into the parallelogram whose corners points[0], points[1] and
// points[2] receive its upper-left, upper-right and lower-left corners (an affine transform).
// The mask is not supported: a mask makes the call fail.
BOOL PlgBlt(HDC dest, const POINT* points, HDC source, int sx, int sy, int width, int height, HBITMAP mask, int mx,
            int my);
// The drawing state (clip included) pushed and popped; RestoreDC takes a level of SaveDC or a
// negative count back from the top.
int SaveDC(HDC dc);
BOOL RestoreDC(HDC dc, int saved);
constexpr int ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
// A rectangular region; selected as the clip it replaces the context's clip (a copy: the
// region may be deleted afterwards), and a null region removes the clip.
struct HRGN__ : HGDIOBJ__ {
  RECT rect{0, 0, 0, 0};
};
using HRGN = HRGN__*;
HRGN CreateRectRgn(int left, int top, int right, int bottom);
int SelectClipRgn(HDC dc, HRGN region);
BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL GdiFlush();

// Per-pixel and constant alpha: the source rectangle of a memory context's bitmap over the
// destination rectangle, scaled. With AC_SRC_ALPHA the source's pixels are premultiplied B, G,
// R, A; without it the source counts as opaque. SourceConstantAlpha scales every source
// pixel's coverage.
constexpr BYTE AC_SRC_OVER = 0x00;
constexpr BYTE AC_SRC_ALPHA = 0x01;
struct BLENDFUNCTION {
  BYTE BlendOp;
  BYTE BlendFlags;
  BYTE SourceConstantAlpha;
  BYTE AlphaFormat;
};
BOOL AlphaBlend(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                BLENDFUNCTION blend);
BOOL GdiAlphaBlend(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                   BLENDFUNCTION blend);
