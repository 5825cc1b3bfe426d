#pragma once
// Screen metrics and the integer helper the window geometry is written with.
#include "platform/win/types.h"
#include "platform/window/gdi.h"

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;  // the width of a vertical scroll bar
constexpr int SM_CXFRAME = 32;
constexpr int SM_CYFRAME = 33;
constexpr int SM_CXPADDEDBORDER = 92;
constexpr int SM_CYMENU = 15;
constexpr int SM_CXMENUCHECK = 71;
constexpr int SM_CYMENUCHECK = 72;
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
constexpr int SM_CXDRAG = 68;
constexpr int SM_CYDRAG = 69;
constexpr UINT SPI_GETWORKAREA = 0x0030;
constexpr UINT SPI_SETWORKAREA = 0x002F;
constexpr UINT SPI_GETNONCLIENTMETRICS = 0x0029;
constexpr UINT SPI_GETCLIENTAREAANIMATION = 0x1042;

struct NONCLIENTMETRICSW {
  UINT cbSize;
  int iBorderWidth;
  int iScrollWidth;
  int iScrollHeight;
  int iCaptionWidth;
  int iCaptionHeight;
  LOGFONTW lfCaptionFont;
  int iSmCaptionWidth;
  int iSmCaptionHeight;
  LOGFONTW lfSmCaptionFont;
  int iMenuWidth;
  int iMenuHeight;
  LOGFONTW lfMenuFont;
  LOGFONTW lfStatusFont;
  LOGFONTW lfMessageFont;
  int iPaddedBorderWidth;
};

// Sizes of the primary screen in device pixels; 0 for an unknown index. The double-click
// rectangle (SM_CX/CYDOUBLECLK) is twice the desktop's double-click distance, 4 px at least; the
// drag threshold (SM_CX/CYDRAG) is the desktop's drag distance, 1 px at least. The frame metrics
// (SM_CXFRAME, SM_CXPADDEDBORDER) are 0: the layer's frameless windows have no hidden frame.
int GetSystemMetrics(int index);
// The metrics that follow the DPI (SM_CXVSCROLL, SM_CYMENU, SM_CXMENUCHECK, SM_CYMENUCHECK) at
// `dpi`: their 96-dpi size scaled by dpi / 96, as the other system gives them per monitor; the
// rest as GetSystemMetrics gives them. A DPI of 0 counts as 96.
int GetSystemMetricsForDpi(int index, UINT dpi);
// SPI_GETWORKAREA fills a RECT with the primary screen's available area; SPI_GETNONCLIENTMETRICS
// a NONCLIENTMETRICSW whose fonts are the desktop's UI font ("Segoe UI" 9 pt at 96 dpi);
// SPI_GETCLIENTAREAANIMATION a BOOL: desktops have no common source for it, so animation is
// on unless PELLAVO_CLIENT_AREA_ANIMATION is "0".
BOOL SystemParametersInfoW(UINT action, UINT param, void* data, UINT winIni);
// SPI_GETNONCLIENTMETRICS for a DPI: the 96-dpi metrics with their fonts and heights scaled
// by dpi / 96; FALSE for other actions and a DPI of 0.
BOOL SystemParametersInfoForDpi(UINT action, UINT param, void* data, UINT winIni, UINT dpi);
// number * numerator / denominator rounded half away from zero; -1 when denominator is 0.
int MulDiv(int number, int numerator, int denominator);
