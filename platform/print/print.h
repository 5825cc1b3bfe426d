#pragma once
// The print spooler over Qt PrintSupport: the CUPS queues and a built-in PDF printer, printer
// contexts whose documents go to CUPS or into a PDF file, and the driver settings record.
//
// A printer context (CreateDCW "WINSPOOL") is a drawing context of the window layer: the
// blits and clips of platform/window/gdi.h draw on its page between StartPage and EndPage.
// GetDeviceCaps tells LOGPIXELSX/Y (the resolution), PHYSICALWIDTH/HEIGHT (the paper in device
// pixels) and PHYSICALOFFSETX/Y (the printable origin); drawing coordinates start at that
// origin. StartDocW opens the document (its name "Pellavo" for CUPS), StartPage/EndPage put
// pages in it, EndDoc hands it over, AbortDoc drops it (the CUPS job goes, a PDF is not left).
// Failures tell their reason through GetLastError.
//
// The PDF printer has the record's paper (A4 by default) at 300 dpi and no offsets. Its
// StartDocW asks for the file with the save dialog (PDF, the overwrite prompt; a cancel fails
// with ERROR_CANCELLED); the pages go to a temporary sibling renamed at EndDoc and deleted by
// AbortDoc, so a failed or cancelled job leaves no partial file.
#include <cstdint>
#include <string>

#include "platform/sys/message_box.h"  // IDOK, IDCANCEL
#include "platform/window/gdi.h"
#include "platform/window/window.h"

constexpr DWORD PRINTER_ENUM_LOCAL = 0x2;
constexpr DWORD PRINTER_ENUM_CONNECTIONS = 0x4;
constexpr DWORD PRINTER_ATTRIBUTE_LOCAL = 0x40;
constexpr DWORD ERROR_PRINT_CANCELLED = 63;
constexpr DWORD ERROR_INVALID_PRINTER_NAME = 1801;

struct PRINTER_INFO_4W {
  wchar_t* pPrinterName;
  wchar_t* pServerName;
  DWORD Attributes;
};
// Level 4 only. With too small a buffer (or none) it fails with ERROR_INSUFFICIENT_BUFFER and
// *needed holds the bytes to pass; the names are stored in the buffer after the records.
BOOL EnumPrintersW(DWORD flags, const wchar_t* server, DWORD level, BYTE* buffer, DWORD size, DWORD* needed,
                   DWORD* returned);
// *size in characters with the terminating NUL; too small fails with ERROR_INSUFFICIENT_BUFFER
// and *size holds the length needed. CUPS's default queue, else the PDF printer.
BOOL GetDefaultPrinterW(wchar_t* buffer, DWORD* size);

// The driver settings of a printer: the layer's own record, DEVMODEW-sized (220 bytes) so
// that callers keeping it as bytes can tell a complete record by its size.
constexpr WORD kDevModeVersion = 0x5056;  // "PV"
constexpr WORD DMORIENT_PORTRAIT = 1;
constexpr WORD DMORIENT_LANDSCAPE = 2;
struct DEVMODEW {
  WORD dmSpecVersion;  // kDevModeVersion
  WORD dmSize;         // sizeof(DEVMODEW)
  WORD dmOrientation;
  WORD dmDuplex;         // 1 simplex, 2 long edge, 3 short edge
  WORD dmColor;          // 1 monochrome, 2 colour
  WORD dmPrintQuality;   // dots per inch
  DWORD dmPaperWidth;    // tenths of a millimetre, portrait
  DWORD dmPaperLength;
  wchar_t dmTray[32];  // the paper source
  BYTE reserved[220 - 20 - 128];
};
static_assert(sizeof(DEVMODEW) == 220);
// The record is taken only when it is complete and of this version; otherwise the printer's
// defaults apply.
bool DevModeUsable(const DEVMODEW* mode);

struct DOCINFOW {
  int cbSize;
  const wchar_t* lpszDocName;
  const wchar_t* lpszOutput;
  const wchar_t* lpszDatatype;
  DWORD fwType;
};

HDC CreateDCW(const wchar_t* driver, const wchar_t* device, const wchar_t* port, const DEVMODEW* mode);
// A positive job id, else 0 (SP_ERROR) with the reason in GetLastError.
int StartDocW(HDC dc, const DOCINFOW* info);
int StartPage(HDC dc);
int EndPage(HDC dc);
int EndDoc(HDC dc);
int AbortDoc(HDC dc);

namespace plat {
// The name the PDF printer is listed under (the program gives its translated text); it ends
// the printer list.
void SetPdfPrinterName(const std::wstring& name);
std::wstring PdfPrinterName();
// The folder the PDF printer's save question at StartDocW starts in (empty: the toolkit's
// choice, the working folder); another printer's context ignores it.
void SetPdfStartFolder(HDC printer, const std::wstring& folder);
}  // namespace plat

// The printer's own settings dialog. OpenPrinterW gives a handle for a listed printer (false with
// ERROR_INVALID_PRINTER_NAME otherwise), ClosePrinter frees it. DocumentPropertiesW with mode 0
// tells the record's size; with DM_IN_PROMPT it shows QPageSetupDialog for the printer, starting
// from the input record when DM_IN_BUFFER names a usable one, and with DM_OUT_BUFFER fills the
// output record when the person confirms: IDOK, or IDCANCEL (the output untouched); -1 on
// failure.
constexpr DWORD DM_OUT_BUFFER = 2;
constexpr DWORD DM_IN_PROMPT = 4;
constexpr DWORD DM_IN_BUFFER = 8;
BOOL OpenPrinterW(const wchar_t* name, HANDLE* printer, void* defaults);
BOOL ClosePrinter(HANDLE printer);
LONG DocumentPropertiesW(HWND owner, HANDLE printer, const wchar_t* name, DEVMODEW* out, const DEVMODEW* in,
                         DWORD mode);

// The print dialog (the printer, its settings and the copies) over QPrintDialog with a
// high-resolution QPrinter: the printer context of the choice, or null when the person
// cancelled (error 0) or no dialog could be shown (error 0xFFFF). With an output file the
// printer starts as the PDF printer writing that file (the dialog still shown); a PDF chosen in
// the dialog is written by StartDocW without asking again.
//
// Test hook: with PELLAVO_TEST_HOOKS=1 and PELLAVO_TEST_DIALOG_ANSWER set, the dialog is not
// shown: "ok…" accepts the printer as it starts, anything else cancels.
namespace plat {
struct PrintDialogRequest {
  HWND owner = nullptr;
  std::wstring outputFile;
};
HDC ShowPrintDialog(const PrintDialogRequest& request, DWORD* error);
}  // namespace plat
