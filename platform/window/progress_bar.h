#pragma once
// The progress bar of template dialogs: class "msctls_progress32" (by name in a template). The
// window keeps its range, position and step, so a window without a widget answers alike; the
// widget is a QProgressBar. The position always lies inside the range.
#include "platform/win/types.h"
#include "platform/window/messages.h"  // WM_USER

constexpr UINT PBM_SETRANGE = WM_USER + 1;  // lParam: low word the minimum, high word the maximum
constexpr UINT PBM_SETPOS = WM_USER + 2;
constexpr UINT PBM_DELTAPOS = WM_USER + 3;
constexpr UINT PBM_SETSTEP = WM_USER + 4;
constexpr UINT PBM_STEPIT = WM_USER + 5;
constexpr UINT PBM_SETRANGE32 = WM_USER + 6;  // wParam the minimum, lParam the maximum
constexpr UINT PBM_GETRANGE = WM_USER + 7;    // wParam TRUE: the minimum, FALSE: the maximum
constexpr UINT PBM_GETPOS = WM_USER + 8;
