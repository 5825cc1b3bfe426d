#pragma once
// The date and time picker of template dialogs: class "SysDateTimePick32" (by name in a
// template). The window keeps its value (a SYSTEMTIME) and its display format, so a window
// without a widget answers alike. The widget is a QDateEdit in the locale's short date format,
// or with DTS_UPDOWN (the time picker) a QTimeEdit in "HH:mm:ss"; DTM_SETFORMATW gives either
// a format of the same letters (d, M, y, H, h, m, s, t as AP). A click in the field picks
// the part under it whole, so the digits typed next replace that part.
#include "platform/win/types.h"

constexpr DWORD DTS_SHORTDATEFORMAT = 0x0000;
constexpr DWORD DTS_UPDOWN = 0x0001;
constexpr DWORD DTS_TIMEFORMAT = 0x0009;

constexpr UINT DTM_FIRST = 0x1000;
constexpr UINT DTM_GETSYSTEMTIME = DTM_FIRST + 1;
constexpr UINT DTM_SETSYSTEMTIME = DTM_FIRST + 2;
constexpr UINT DTM_SETFORMATW = DTM_FIRST + 50;

constexpr WPARAM GDT_ERROR = static_cast<WPARAM>(-1);
constexpr WPARAM GDT_VALID = 0;
constexpr WPARAM GDT_NONE = 1;
