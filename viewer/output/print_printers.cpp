// The printer list and the paper metrics of the chosen printer.
#include <cstdint>
#include <vector>

#include "platform/print/print.h"
#include "platform/win/last_error.h"
#include "platform/window/dialog.h"
#include "viewer/foundation/lang.h"
#include "viewer/output/print_job.h"
#include "viewer/output/print_layout.h"
#include "viewer/output/print_state.h"

namespace output {

using foundation::Lang;

}  // namespace output

namespace output::printmgr {
namespace {
// The PDF printer is listed under its translated name, given to the spooler at each use so a
// change of language reaches it.
void NamePdfPrinter() { plat::SetPdfPrinterName(Lang("Print.PdfPrinter")); }
}  // namespace

std::vector<std::wstring> EnumPrinterNames() {
  NamePdfPrinter();
  std::vector<std::wstring> names;
  DWORD needed = 0, returned = 0;
  const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  // The first call passes no buffer and only learns the size needed; zero means there is nothing
  // to list.
  EnumPrintersW(flags, nullptr, 4, nullptr, 0, &needed, &returned);
  if (needed == 0) return names;
  std::vector<BYTE> buffer(needed, 0);
  // If the list grows between the two calls, this one fails and the result is empty.
  if (!EnumPrintersW(flags, nullptr, 4, buffer.data(), needed, &needed, &returned)) return names;
  // The records and the strings they point to share the buffer, so the names are copied out before
  // it goes.
  const auto* records = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
  for (DWORD i = 0; i < returned; ++i)
    if (records[i].pPrinterName) names.emplace_back(records[i].pPrinterName);
  return names;
}

// The caller owns the context and must delete it; it is null when the printer cannot be opened. A
// device mode that fails either check is replaced by null, which selects the printer's default
// settings.
HDC OpenPrinterContext() {
  NamePdfPrinter();
  const PrintState& s = State();
  const auto* mode = s.DevModeUsable() ? reinterpret_cast<const DEVMODEW*>(s.devMode.data()) : nullptr;
  HDC printer = CreateDCW(L"WINSPOOL", s.current.printerName.c_str(), nullptr, DevModeUsable(mode) ? mode : nullptr);
  plat::SetPdfStartFolder(printer, s.sourceFolder);
  return printer;
}

void RefreshPaperMetrics() {
  PrintState& s = State();
  // Set first, so that each early return below leaves a complete set of values, never those of the
  // printer chosen before.
  s.paperWidthMm = 210.0;
  s.paperHeightMm = 297.0;
  s.dpiX = s.dpiY = 300;
  if (s.current.printerName.empty()) return;
  HDC dc = OpenPrinterContext();
  if (!dc) return;
  const int dpiX = GetDeviceCaps(dc, LOGPIXELSX), dpiY = GetDeviceCaps(dc, LOGPIXELSY);
  const int width = GetDeviceCaps(dc, PHYSICALWIDTH), height = GetDeviceCaps(dc, PHYSICALHEIGHT);
  // One bad reading rejects all four, so device and default values are not mixed.
  if (dpiX > 0 && dpiY > 0 && width > 0 && height > 0) {
    s.dpiX = dpiX;
    s.dpiY = dpiY;
    PaperFromDevice(width, height, dpiX, dpiY, s.paperWidthMm, s.paperHeightMm);
  }
  DeleteDC(dc);
}

void ShowPrinterProperties(HWND dialog) {
  PrintState& s = State();
  HANDLE printer = nullptr;
  if (!OpenPrinterW(s.current.printerName.c_str(), &printer, nullptr)) return;
  const wchar_t* name = s.current.printerName.c_str();
  // With mode 0 the call shows no dialog and returns the bytes needed. That includes the driver's
  // private data behind DEVMODEW, hence a byte buffer instead of the plain structure.
  const LONG size = DocumentPropertiesW(dialog, printer, name, nullptr, nullptr, 0);
  if (size > 0) {
    std::vector<std::uint8_t> buffer(static_cast<size_t>(size), 0);
    auto* out = reinterpret_cast<DEVMODEW*>(buffer.data());
    const bool usable = s.DevModeUsable() && static_cast<size_t>(size) >= sizeof(DEVMODEW);
    const auto* in = usable ? reinterpret_cast<const DEVMODEW*>(s.devMode.data()) : nullptr;
    // DM_IN_BUFFER may be set only when there is an input mode; otherwise the dialog starts from
    // the printer's own settings.
    const DWORD mode = in ? DM_IN_PROMPT | DM_OUT_BUFFER | DM_IN_BUFFER : DM_IN_PROMPT | DM_OUT_BUFFER;
    if (static_cast<size_t>(size) >= sizeof(DEVMODEW) &&
        DocumentPropertiesW(dialog, printer, name, out, in, mode) == IDOK) {
      // Only OK gets here, so cancelling keeps the old mode. The new one must be in place before
      // the refresh, because OpenPrinterContext reads it from the state.
      s.devMode = std::move(buffer);
      RefreshPaperMetrics();
      InvalidateRect(GetDlgItem(dialog, 2516), nullptr, TRUE);
    }
  }
  ClosePrinter(printer);
}

// Either code counts as the user's cancel.
bool IsCancelError(unsigned long error) { return error == ERROR_CANCELLED || error == ERROR_PRINT_CANCELLED; }
// The suffix begins with a space so it can be appended directly to a message, and is empty for
// other errors.
const char* CancelSuffix(unsigned long error) { return IsCancelError(error) ? " (cancelled by user)" : ""; }

}  // namespace output::printmgr
