#pragma once
// The printer side of printing: the printer list, the paper metrics, the clipped and turned
// drawing on a printer context, and the single-image job.
#include <string>
#include <vector>

#include "platform/window/gdi.h"
#include "platform/window/window.h"

namespace output::printmgr {

// The spooler's printers in its order (the CUPS queues, then the PDF printer).
std::vector<std::wstring> EnumPrinterNames();
// The paper metrics of the current printer and driver settings: 210 × 297 mm at 300 dpi when
// there is no printer or it cannot be opened.
void RefreshPaperMetrics();
// The printer's own settings dialog over the driver settings; a confirmed change replaces them,
// refreshes the paper metrics and repaints the dialog's preview.
void ShowPrinterProperties(HWND dialog);
// The print bitmap (selected into the memory context) drawn into the destination rectangle,
// clipped to the printable area, turned a quarter turn clockwise when the rotate option is on.
// The caller has set HALFTONE stretching.
bool DrawClipped(HDC printer, HDC memory, RECT clip, int x, int y, int width, int height);
// A quarter turn clockwise that also stretches the source into the rectangle: a turned blit,
// or through an off-screen bitmap when that fails.
bool BlitRotated(HDC destination, HDC source, int sourceWidth, int sourceHeight, int x, int y, int width, int height);
// Prints the print source with the current options on the current printer, one page a copy;
// failures are shown to the user (owner) except a cancel. True when the document was printed.
bool RunSingleJob(HWND owner);

// " (cancelled by user)" for the spooler's two cancel errors, else "".
const char* CancelSuffix(unsigned long error);
bool IsCancelError(unsigned long error);
// Opens a printer context for the current printer with its driver settings when usable.
HDC OpenPrinterContext();

}  // namespace output::printmgr
