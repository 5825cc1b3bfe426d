// The single-image job: the print source on the current printer, one page a copy, in one
// spooler document that a failing page aborts whole.
#include <algorithm>

#include "core/base/perf_log.h"
#include "platform/print/print.h"
#include "platform/sys/message_box.h"
#include "platform/win/last_error.h"
#include "viewer/foundation/lang.h"
#include "viewer/output/print_job.h"
#include "viewer/output/print_layout.h"
#include "viewer/output/print_state.h"

namespace output {

using foundation::Lang;

}  // namespace output

namespace output::printmgr {
namespace {

void Box(HWND owner, const char* key, UINT icon) { MessageBoxW(owner, Lang(key), Lang("Print.Title"), icon); }

// How the pages of one document went: the spooler step that failed with its error, or a
// failed drawing, at page `page`; neither when every page printed.
struct PagesOutcome {
  const char* step = nullptr;
  DWORD error = 0;
  bool drawFailed = false;
  int page = 0;
};

// One page a copy, each the bitmap in `memory` drawn at its place; the first failure stops.
PagesOutcome PrintPages(HDC printer, HDC memory, const DevicePlacement& place, int pages) {
  PagesOutcome out;
  // `page` counts from zero and stays at the failing page, since each break skips the increment;
  // after a full run it equals `pages`.
  for (; out.page < pages; ++out.page) {
    // Clears the thread's last error, so that the value read after a failed call cannot be a
    // leftover from earlier work.
    SetLastError(0);
    if (StartPage(printer) <= 0) {
      out.step = "startpage";
      out.error = GetLastError();
      break;
    }
    const bool drawn = DrawClipped(printer, memory, place.clip, place.x, place.y, place.width, place.height);
    // The page is closed even after a failed drawing, and that failure outranks one of EndPage.
    // Clearing the error again keeps whatever the drawing left behind out of the endpage report.
    SetLastError(0);
    const int ended = EndPage(printer);
    if (!drawn) {
      out.drawFailed = true;
      break;
    }
    if (ended <= 0) {
      out.step = "endpage";
      out.error = GetLastError();
      break;
    }
  }
  return out;
}

}  // namespace

// The bitmap and the layout are checked before StartDocW, so their failures leave no document to
// abort. The function owns `printer` once it is open and deletes it on every later return; the
// print bitmap stays in the state. True means that EndDoc succeeded too.
bool RunSingleJob(HWND owner) {
  PrintState& s = State();
  HDC printer = OpenPrinterContext();
  if (!printer) {
    Box(owner, "Print.ErrOpenPrinter", MB_ICONERROR);
    return false;
  }
  const int dpiX = GetDeviceCaps(printer, LOGPIXELSX), dpiY = GetDeviceCaps(printer, LOGPIXELSY);
  const int physicalWidth = GetDeviceCaps(printer, PHYSICALWIDTH);
  const int physicalHeight = GetDeviceCaps(printer, PHYSICALHEIGHT);
  // Device coordinates start at the corner of the printable area, not of the sheet, so the
  // placement needs the unprintable offset. An offset of 100 pixels at 600 dpi is about 4.2 mm.
  const int offsetX = GetDeviceCaps(printer, PHYSICALOFFSETX), offsetY = GetDeviceCaps(printer, PHYSICALOFFSETY);
  // A bitmap left from an earlier attempt is reused with its stored size, because the source
  // pixels are dropped once it exists.
  if (!s.printBitmap) s.printBitmap = TakePrintBitmap(s.printSource, s.printWidth, s.printHeight);
  if (!s.printBitmap) {
    Box(owner, "Print.ErrNoImage", MB_ICONERROR);
    DeleteDC(printer);
    return false;
  }
  s.printSource = vrellcore::ImageData{};  // the bitmap holds the pixels now
  // Local copies, so adjusting them to the device leaves the paper metrics in the state as they
  // were.
  double paperWidth = s.paperWidthMm, paperHeight = s.paperHeightMm;
  PaperFromDevice(physicalWidth, physicalHeight, dpiX, dpiY, paperWidth, paperHeight);
  const PrintOptions& o = s.current;
  const PageLayout layout =
      ComputePageLayout(static_cast<std::uint32_t>(s.printWidth), static_cast<std::uint32_t>(s.printHeight), o.rotate,
                        o.fit, o.scalePercent, paperWidth, paperHeight, o.marginLeft, o.marginTop, o.marginRight,
                        o.marginBottom);
  if (!layout.valid) {
    Box(owner, "Print.ErrMarginTooLarge", MB_ICONERROR);
    DeleteDC(printer);
    return false;
  }
  const DevicePlacement place = PlaceOnDevice(layout, dpiX, dpiY, offsetX, offsetY);

  // 40 is the structure's size in a 64-bit build: a 4-byte size, 4 bytes of padding, three 8-byte
  // pointers, the 4-byte type and 4 more of padding.
  const DOCINFOW doc{40, L"Pellavo", nullptr, nullptr, 0};
  SetLastError(0);
  if (StartDocW(printer, &doc) <= 0) {
    // Read before DeleteDC, which may set an error of its own.
    const DWORD error = GetLastError();
    DeleteDC(printer);
    perf::Log("print", "startdoc fail err=%lu%s", static_cast<unsigned long>(error), CancelSuffix(error));
    // An error that counts as a cancel is logged but raises no box; the page and EndDoc failures
    // below keep the same rule.
    if (!IsCancelError(error)) Box(owner, "Print.ErrPrintFailed", MB_ICONERROR);
    return false;
  }
  HDC memory = CreateCompatibleDC(printer);
  // The DC's own bitmap is remembered and selected back before the DC is deleted, which frees the
  // print bitmap for later use by the state.
  HGDIOBJ initial = SelectObject(memory, s.printBitmap);
  SetStretchBltMode(printer, HALFTONE);

  const int pages = std::max(1, o.copies);
  const PagesOutcome printed = PrintPages(printer, memory, place, pages);
  if (printed.step || printed.drawFailed) {
    AbortDoc(printer);
    SelectObject(memory, initial);
    DeleteDC(memory);
    DeleteDC(printer);
    if (printed.drawFailed) {
      perf::Log("print", "%s abort copies=%d dst=%dx%d", o.rotate ? "rotate-fail" : "draw-fail", pages, place.width,
                place.height);
      Box(owner, o.rotate ? "Print.ErrRotateFailed" : "Print.ErrPrintFailed", MB_ICONERROR);
    } else {
      // The zero-based page is logged from one: a failure on the second of three copies reads
      // page=2/3.
      perf::Log("print", "%s fail err=%lu page=%d/%d%s", printed.step, static_cast<unsigned long>(printed.error),
                printed.page + 1, pages, CancelSuffix(printed.error));
      if (!IsCancelError(printed.error)) Box(owner, "Print.ErrPrintFailed", MB_ICONERROR);
    }
    return false;
  }
  SetLastError(0);
  const int ended = EndDoc(printer);
  const DWORD endError = GetLastError();
  SelectObject(memory, initial);
  DeleteDC(memory);
  DeleteDC(printer);
  if (ended <= 0) {
    perf::Log("print", "enddoc fail err=%lu%s", static_cast<unsigned long>(endError), CancelSuffix(endError));
    if (!IsCancelError(endError)) Box(owner, "Print.ErrPrintFailed", MB_ICONERROR);
    return false;
  }
  perf::Log("print", "done copies=%d fit=%d rotate=%d dst=%dx%d dpi=%d", pages, o.fit ? 1 : 0, o.rotate ? 1 : 0,
            place.width, place.height, dpiX);
  perf::Log("print", "layout mm img=%.2f,%.2f %.2fx%.2f area=%.2f,%.2f %.2fx%.2f paper=%.1fx%.1f", layout.imageX,
            layout.imageY, layout.imageWidth, layout.imageHeight, layout.areaX, layout.areaY, layout.areaWidth,
            layout.areaHeight, paperWidth, paperHeight);
  return true;
}

}  // namespace output::printmgr
