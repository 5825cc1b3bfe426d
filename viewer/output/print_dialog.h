#pragma once
// The print dialog (resource 204): the printer, the options and a page preview. It edits the
// current options and ends with Print (IDOK) or Close (IDCANCEL); the caller prints.
#include "platform/window/dialog.h"

namespace output::printmgr {

constexpr int kPrintDialogId = 204;
constexpr int kPrinterCombo = 2500;
constexpr int kPropertiesButton = 2501;
constexpr int kRotateCheck = 2502;
constexpr int kFitCheck = 2503;
constexpr int kScaleEdit = 2517;
constexpr int kMarginLeftEdit = 2519;
constexpr int kMarginTopEdit = 2521;
constexpr int kMarginRightEdit = 2523;
constexpr int kMarginBottomEdit = 2525;
constexpr int kCopiesEdit = 2527;
// The up-down control beside each number edit: the edit's id + 1.
constexpr int kScaleSpin = 2518;
constexpr int kMarginLeftSpin = 2520;
constexpr int kMarginTopSpin = 2522;
constexpr int kMarginRightSpin = 2524;
constexpr int kMarginBottomSpin = 2526;
constexpr int kCopiesSpin = 2528;
constexpr int kPreviewControl = 2516;
constexpr int kResetButton = 2529;
constexpr UINT_PTR kPreviewTimer = 1;
// Draws the preview ahead, 5 ms before the refresh, so the refresh only shows it.
constexpr UINT_PTR kPreparePreviewTimer = 3;

// Registers the template once.
void EnsurePrintDialogTemplate();
INT_PTR PrintDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// Controls → current options, and back.
void ReadControls(HWND dialog);
void WriteControls(HWND dialog);
int ReadDialogInt(HWND dialog, int id, int previous, int min, int max);
// The callers' opening: bitmaps deleted, options loaded, the dialog run; IDOK or IDCANCEL.
INT_PTR RunPrintDialog(HWND owner);

}  // namespace output::printmgr
