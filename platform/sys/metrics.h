#pragma once
// Screen metrics and the integer helper the window geometry is written with.
#include "platform/win/types.h"

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CYFRAME = 33;
constexpr int SM_CXPADDEDBORDER = 92;
constexpr int SM_CYMENU = 15;
constexpr int SM_CXMENUCHECK = 71;
constexpr int SM_CYMENUCHECK = 72;
constexpr UINT SPI_GETWORKAREA = 0x0030;
constexpr UINT SPI_SETWORKAREA = 0x002F;

// Sizes of the primary screen in device pixels; 0 for an unknown index. The frame metrics
// (SM_CXFRAME, SM_CXPADDEDBORDER) are 0: the layer's frameless windows have no hidden frame.
int GetSystemMetrics(int index);
// SPI_GETWORKAREA fills a RECT with the primary screen's available area.
BOOL SystemParametersInfoW(UINT action, UINT param, void* data, UINT winIni);
// number * numerator / denominator rounded half away from zero; -1 when denominator is 0.
int MulDiv(int number, int numerator, int denominator);
