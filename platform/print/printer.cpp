// Printer contexts over QPrinter: CUPS queues (the native format) and the PDF printer.
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QWidget>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include <unistd.h>

#include "platform/print/print.h"
#include "platform/sys/file_dialog.h"
#include "platform/sys/hooks.h"
#include "platform/text/text.h"
#include "platform/sys/message_box.h"
#include "platform/win/last_error.h"
#include "platform/window/dialog_owner.h"
#include "platform/window/gdi_dc.h"

namespace {

std::mutex g_nameMutex;
// Empty until SetPdfPrinterName is called; until then the PDF printer is neither listed nor
// matched by name. Read and written under g_nameMutex, and handed out as a copy.
std::wstring g_pdfName;

QString ToQ(const std::wstring& text) { return QString::fromStdString(plat::WideToUtf8(text)); }
std::wstring FromQ(const QString& text) { return plat::Utf8ToWide(text.toStdString()); }

std::vector<std::wstring> PrinterNames() {
  std::vector<std::wstring> names;
  for (const QString& n : QPrinterInfo::availablePrinterNames()) names.push_back(FromQ(n));
  const std::wstring pdf = plat::PdfPrinterName();
  if (!pdf.empty()) names.push_back(pdf);
  return names;
}

// The state behind a printer context, owned by the context through dc->device. A document runs
// from StartDocW (inDoc) through pages (pageOpen) to EndDoc or AbortDoc; each of those calls
// checks these flags first and fails with ERROR_INVALID_PARAMETER when out of order.
struct PrinterDevice {
  std::unique_ptr<QPrinter> printer;
  QPainter painter;  // destroyed before the printer
  bool pdf = false;
  bool inDoc = false;
  bool pageOpen = false;
  // Pages finished so far, counted by EndPage; StartPage derives from it whether a page break is
  // due.
  int pages = 0;
  std::string target;  // the PDF file
  std::string temp;    // its sibling that receives the pages
  std::string chosenTarget;  // the PDF file the print dialog chose, when it did
  std::wstring startFolder;  // where the PDF printer's save question starts; empty: the toolkit's choice

  void DropTemp() {
    if (!temp.empty()) std::remove(temp.c_str());
    temp.clear();
  }
  ~PrinterDevice() {
    // A context dropped in the middle of a document is treated like AbortDoc. The test also covers
    // a device whose printer was never made, as in CreateDCW for an unknown name, since inDoc is
    // set only once painting has begun.
    if (inDoc) {
      printer->abort();
      if (painter.isActive()) painter.end();
      DropTemp();
    }
  }
};

// The cast relies on the dc->printer flag, which WrapPrinter sets on the contexts whose device is
// a PrinterDevice; other contexts and null give null.
PrinterDevice* DeviceOf(HDC dc) {
  return dc && dc->printer ? static_cast<PrinterDevice*>(dc->device.get()) : nullptr;
}

void ApplyMode(QPrinter& printer, const DEVMODEW* mode) {
  if (!DevModeUsable(mode)) return;
  // The record counts tenths of a millimetre, so 2100 by 2970 becomes 210 by 297 mm. FuzzyMatch
  // lets a slightly rounded size still be recognised as a standard one. Zero in either field keeps
  // the printer's paper.
  if (mode->dmPaperWidth > 0 && mode->dmPaperLength > 0)
    printer.setPageSize(QPageSize(QSizeF(mode->dmPaperWidth / 10.0, mode->dmPaperLength / 10.0),
                                  QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch));
  printer.setPageOrientation(mode->dmOrientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape
                                                                      : QPageLayout::Portrait);
  if (mode->dmPrintQuality > 0) printer.setResolution(mode->dmPrintQuality);
  // Duplex and colour are applied only to real queues; a PDF takes just the paper, orientation and
  // resolution from the record.
  if (!printer.outputFileName().isEmpty() || printer.outputFormat() == QPrinter::PdfFormat) return;
  printer.setDuplex(mode->dmDuplex == 2   ? QPrinter::DuplexLongSide
                    : mode->dmDuplex == 3 ? QPrinter::DuplexShortSide
                                          : QPrinter::DuplexNone);
  printer.setColorMode(mode->dmColor == 1 ? QPrinter::GrayScale : QPrinter::Color);
}

// A printer for a listed name with the record's settings when usable; null for an unknown name.
std::unique_ptr<QPrinter> MakePrinter(const std::wstring& name, const DEVMODEW* mode, bool& pdf) {
  // The emptiness test keeps an empty device name from matching a PDF name that has not been set.
  // The PDF name is compared first, so it wins over a queue of the same name.
  pdf = !name.empty() && name == plat::PdfPrinterName();
  std::unique_ptr<QPrinter> printer;
  if (pdf) {
    printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setResolution(300);
    printer->setFullPage(true);
    ApplyMode(*printer, mode);
    // Set after ApplyMode, so that the margins are zero on whatever paper and orientation the
    // record chose.
    printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    return printer;
  }
  const QPrinterInfo info = name.empty() ? QPrinterInfo() : QPrinterInfo::printerInfo(ToQ(name));
  if (info.isNull()) return nullptr;
  printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
  // Coordinates start at the printable area rather than the paper edge, which matches the offsets
  // WrapPrinter reports.
  printer->setFullPage(false);
  ApplyMode(*printer, mode);
  return printer;
}

// The record of a printer's settings now.
void FillMode(const QPrinter& printer, DEVMODEW& mode) {
  // Zeroed first, so the tray and reserved bytes are not left indeterminate in a record that
  // callers may keep as raw bytes.
  mode = DEVMODEW{};
  mode.dmSpecVersion = kDevModeVersion;
  mode.dmSize = sizeof(DEVMODEW);
  const QPageLayout layout = printer.pageLayout();
  mode.dmOrientation = layout.orientation() == QPageLayout::Landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  // The page size stays in portrait form even for a landscape layout, so the orientation is
  // carried by its own field. A4 is stored as 2100 by 2970, the inverse of the division in
  // ApplyMode.
  const QSizeF paper = layout.pageSize().size(QPageSize::Millimeter);  // portrait
  mode.dmPaperWidth = static_cast<DWORD>(qRound(paper.width() * 10));
  mode.dmPaperLength = static_cast<DWORD>(qRound(paper.height() * 10));
  mode.dmPrintQuality = static_cast<WORD>(printer.resolution());
  mode.dmDuplex = printer.duplex() == QPrinter::DuplexLongSide    ? 2
                  : printer.duplex() == QPrinter::DuplexShortSide ? 3
                                                                  : 1;
  mode.dmColor = printer.colorMode() == QPrinter::GrayScale ? 1 : 2;
}

bool AskPdfTarget(const std::wstring& folder, std::string& target) {
  // Both the suggested name going in and the chosen path coming out. It is zero-filled, so the
  // copy below needs no terminator of its own.
  std::vector<wchar_t> file(4096, L'\0');
  const std::wstring initial = L"Pellavo.pdf";
  std::wmemcpy(file.data(), initial.c_str(), initial.size());
  // Pairs of label and pattern, ended by an empty string: the literal's implicit NUL after the
  // written one supplies that end.
  static const wchar_t kFilter[] = L"PDF (*.pdf)\0*.pdf\0";
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFilter = kFilter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOREADONLYRETURN;
  ofn.lpstrDefExt = L"pdf";
  if (!GetSaveFileNameW(&ofn)) return false;
  target = plat::PathToOs(file.data());
  return true;
}

}  // namespace

namespace plat {
void SetPdfPrinterName(const std::wstring& name) {
  std::lock_guard<std::mutex> lock(g_nameMutex);
  g_pdfName = name;
}
std::wstring PdfPrinterName() {
  std::lock_guard<std::mutex> lock(g_nameMutex);
  return g_pdfName;
}
void SetPdfStartFolder(HDC printer, const std::wstring& folder) {
  if (PrinterDevice* dev = DeviceOf(printer)) dev->startFolder = folder;
}
}  // namespace plat

bool DevModeUsable(const DEVMODEW* mode) {
  return mode && mode->dmSpecVersion == kDevModeVersion && mode->dmSize == sizeof(DEVMODEW);
}

BOOL EnumPrintersW(DWORD, const wchar_t*, DWORD level, BYTE* buffer, DWORD size, DWORD* needed, DWORD* returned) {
  if (returned) *returned = 0;
  if (level != 4 || !needed || !returned) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::vector<std::wstring> names = PrinterNames();
  // The records come first and all names follow them. With 24-byte records and 4-byte wchar_t, the
  // names "A" and "BC" need 2 * 24 + (2 + 3) * 4 = 68 bytes. The list is read afresh on each call,
  // so a printer added after the size query can make the buffer too small again.
  std::size_t bytes = names.size() * sizeof(PRINTER_INFO_4W);
  for (const std::wstring& n : names) bytes += (n.size() + 1) * sizeof(wchar_t);
  *needed = static_cast<DWORD>(bytes);
  if (!buffer || size < bytes) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  auto* records = reinterpret_cast<PRINTER_INFO_4W*>(buffer);
  auto* text = reinterpret_cast<wchar_t*>(buffer + names.size() * sizeof(PRINTER_INFO_4W));
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::wmemcpy(text, names[i].c_str(), names[i].size() + 1);
    // The name pointer leads into the caller's own buffer, so the records hold only while that
    // buffer stays alive and in place.
    records[i] = PRINTER_INFO_4W{text, nullptr, PRINTER_ATTRIBUTE_LOCAL};
    text += names[i].size() + 1;
  }
  *returned = static_cast<DWORD>(names.size());
  return TRUE;
}

BOOL GetDefaultPrinterW(wchar_t* buffer, DWORD* size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::wstring name = FromQ(QPrinterInfo::defaultPrinterName());
  if (name.empty()) name = plat::PdfPrinterName();
  // No default queue and no PDF name set: there is nothing to offer.
  if (name.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  // Counts the terminator: "Office" needs 7.
  const DWORD want = static_cast<DWORD>(name.size() + 1);
  if (!buffer || *size < want) {
    *size = want;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::wmemcpy(buffer, name.c_str(), want);
  *size = want;
  return TRUE;
}

namespace {
HDC WrapPrinter(std::shared_ptr<PrinterDevice> dev);
}  // namespace

HDC CreateDCW(const wchar_t*, const wchar_t* device, const wchar_t*, const DEVMODEW* mode) {
  auto dev = std::make_shared<PrinterDevice>();
  dev->printer = MakePrinter(device ? device : L"", mode, dev->pdf);
  if (!dev->printer) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return nullptr;
  }
  return WrapPrinter(std::move(dev));
}

namespace {

// Turns a configured printer into a context. The page geometry is measured once, here, so settings
// have to be on the printer before this call.
HDC WrapPrinter(std::shared_ptr<PrinterDevice> dev) {
  QPrinter& p = *dev->printer;
  auto* dc = new HDC__;
  dc->printer = true;
  dc->dpiX = dc->dpiY = p.resolution();
  // The paper from its size in millimetres: the points Qt keeps for a standard size are
  // rounded (A4 is 595 × 842 pt), which at 300 dpi would lose a pixel.
  const QRectF paperMm = p.pageLayout().fullRect(QPageLayout::Millimeter);
  const QRectF paper = p.paperRect(QPrinter::DevicePixel);
  const QRectF page = p.pageRect(QPrinter::DevicePixel);
  // A4 at 300 dpi: 210 / 25.4 * 300 = 2480.3 gives 2480, while 595 points would give 2479.
  dc->physicalWidth = qRound(paperMm.width() / 25.4 * dc->dpiX);
  dc->physicalHeight = qRound(paperMm.height() / 25.4 * dc->dpiY);
  dc->offsetX = dev->pdf ? 0 : qRound(page.left() - paper.left());
  dc->offsetY = dev->pdf ? 0 : qRound(page.top() - paper.top());
  dc->printableWidth = dev->pdf ? dc->physicalWidth : qRound(page.width());
  dc->printableHeight = dev->pdf ? dc->physicalHeight : qRound(page.height());
  // Last, because dev is empty after the move and dev->pdf is read above.
  dc->device = std::move(dev);
  return dc;
}

}  // namespace

int StartDocW(HDC dc, const DOCINFOW* info) {
  // A counter of this process, not a CUPS job number. It is incremented before use, so the first
  // id is 1 and 0 stays free for failure.
  static std::atomic<int> jobs{0};
  PrinterDevice* dev = DeviceOf(dc);
  if (!dev || dev->inDoc || !info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  QPrinter& p = *dev->printer;
  p.setDocName(info->lpszDocName ? ToQ(info->lpszDocName) : QStringLiteral("Pellavo"));
  if (dev->pdf) {
    // The target comes from the caller's lpszOutput first, then from the file chosen in the print
    // dialog, and only then from the save question. The comma expression below stores the dialog's
    // file and yields false, so it skips the cancelled branch.
    if (info->lpszOutput && *info->lpszOutput) {
      dev->target = plat::PathToOs(info->lpszOutput);
    } else if (dev->chosenTarget.empty() ? !AskPdfTarget(dev->startFolder, dev->target) : (dev->target = dev->chosenTarget, false)) {
      SetLastError(ERROR_CANCELLED);
      return 0;
    }
    // A sibling lies in the target's folder, so the rename in EndDoc stays within one file system.
    // The pid keeps two processes writing the same target apart: "a.pdf" in process 42 uses
    // "a.pdf.part42".
    dev->temp = dev->target + ".part" + std::to_string(getpid());
    // Finds an unwritable place before any painting starts. It also leaves an empty file behind,
    // which DropTemp removes if the painter cannot begin.
    QFile probe(QString::fromStdString(dev->temp));
    if (!probe.open(QIODevice::WriteOnly)) {
      dev->temp.clear();
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
    probe.close();
    p.setOutputFileName(QString::fromStdString(dev->temp));
  }
  if (!dev->painter.begin(&p)) {
    dev->DropTemp();
    SetLastError(dev->pdf ? ERROR_ACCESS_DENIED : ERROR_INVALID_PRINTER_NAME);
    return 0;
  }
  dev->inDoc = true;
  dev->pages = 0;
  dev->pageOpen = false;
  // Lent to the context for the drawing calls; EndDoc and AbortDoc set it back to null when
  // painting ends.
  dc->painter = &dev->painter;
  dc->scale = 1.0;
  dc->saveDepth = 0;
  return ++jobs;
}

int StartPage(HDC dc) {
  PrinterDevice* dev = DeviceOf(dc);
  if (!dev || !dev->inDoc || dev->pageOpen) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const char* failPage = plat::TestHooksOn() ? plat::HookText(plat::Hook::TestPrintFailPage) : nullptr;
  // The hook counts pages from 1: "2" fails once one page is finished. Text that is not a number
  // reads as 0 and matches no page. The document stays open after a failure here, so AbortDoc
  // still applies.
  if (failPage && std::atoi(failPage) == dev->pages + 1) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  // Beginning the painter already opened the first page, so a break is needed only from the second
  // on: three pages call newPage twice.
  if (dev->pages > 0 && !dev->printer->newPage()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  dev->pageOpen = true;
  return 1;
}

int EndPage(HDC dc) {
  PrinterDevice* dev = DeviceOf(dc);
  if (!dev || !dev->pageOpen) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Each saved level needs its own restore, and the counter must reach zero together with the
  // painter's stack.
  while (dc->saveDepth > 0) {  // a page does not carry its drawing state into the next
    dev->painter.restore();
    --dc->saveDepth;
  }
  dev->pageOpen = false;
  ++dev->pages;
  return 1;
}

int EndDoc(HDC dc) {
  PrinterDevice* dev = DeviceOf(dc);
  if (!dev || !dev->inDoc || dev->pageOpen) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Ending the painter completes the output, so the PDF may be renamed only after this has
  // succeeded. From here the document counts as closed even on failure; AbortDoc would refuse it,
  // which is why the failure paths delete the temporary file themselves.
  const bool ended = dev->painter.end();
  dc->painter = nullptr;
  dev->inDoc = false;
  if (!ended) {
    dev->DropTemp();
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  if (dev->pdf) {
    // Rename replaces an existing target in one step, so the old file stays whole until the new
    // one is complete.
    if (std::rename(dev->temp.c_str(), dev->target.c_str()) != 0) {
      dev->DropTemp();
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
    dev->temp.clear();
  }
  return 1;
}

int AbortDoc(HDC dc) {
  PrinterDevice* dev = DeviceOf(dc);
  if (!dev || !dev->inDoc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Allowed with a page still open, unlike EndDoc. The abort comes before ending the painter,
  // since that end would otherwise finish the job, and the temporary file goes last, once nothing
  // writes to it.
  dev->printer->abort();
  if (dev->painter.isActive()) dev->painter.end();
  dc->painter = nullptr;
  dev->inDoc = false;
  dev->pageOpen = false;
  dev->DropTemp();
  return 1;
}

namespace {
std::mutex g_openMutex;
std::map<std::uintptr_t, std::wstring> g_open;  // open printer handles and their names
// Handles are map keys, not pointers. The number only grows, so a closed handle does not come to
// name a printer opened later. Guarded by g_openMutex, like the map.
std::uintptr_t g_nextHandle = 0x5000;

// Copies the name out under the lock, so the caller does not depend on the entry while another
// thread may close the handle.
bool OpenName(HANDLE printer, std::wstring& name) {
  std::lock_guard<std::mutex> lock(g_openMutex);
  const auto it = g_open.find(reinterpret_cast<std::uintptr_t>(printer));
  if (it == g_open.end()) return false;
  name = it->second;
  return true;
}
}  // namespace

BOOL OpenPrinterW(const wchar_t* name, HANDLE* printer, void*) {
  if (!printer || !name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *printer = nullptr;
  // The printers are listed before the lock is taken, so a slow query does not hold up other users
  // of the handle table.
  const std::vector<std::wstring> names = PrinterNames();
  if (std::find(names.begin(), names.end(), std::wstring(name)) == names.end()) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(g_openMutex);
  const std::uintptr_t id = g_nextHandle++;
  g_open[id] = name;
  *printer = reinterpret_cast<HANDLE>(id);
  return TRUE;
}

BOOL ClosePrinter(HANDLE printer) {
  std::lock_guard<std::mutex> lock(g_openMutex);
  if (g_open.erase(reinterpret_cast<std::uintptr_t>(printer)) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

LONG DocumentPropertiesW(HWND owner, HANDLE printer, const wchar_t*, DEVMODEW* out, const DEVMODEW* in, DWORD mode) {
  std::wstring name;
  // The name stored by OpenPrinterW decides, and the name argument is ignored. Even the size query
  // below needs an open handle.
  if (!OpenName(printer, name)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  if (mode == 0) return static_cast<LONG>(sizeof(DEVMODEW));
  bool pdf = false;
  // The input record counts only with DM_IN_BUFFER; without it, or with an unusable record, the
  // dialog starts from the printer's defaults.
  std::unique_ptr<QPrinter> p = MakePrinter(name, (mode & DM_IN_BUFFER) ? in : nullptr, pdf);
  if (!p) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return -1;
  }
  if (mode & DM_IN_PROMPT) {
    // Qt widgets may be used only on the GUI thread. A call without a prompt does not come through
    // here.
    if (!plat::detail::QtGuiThread()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return -1;
    }
    QWidget* parent = plat::detail::WidgetOf(owner);
    QPageSetupDialog dialog(p.get(), parent ? parent->window() : nullptr);
    if (dialog.exec() != QDialog::Accepted) return IDCANCEL;
  }
  // Reached without a prompt as well, so DM_OUT_BUFFER alone returns the current settings.
  if ((mode & DM_OUT_BUFFER) && out) FillMode(*p, *out);
  return IDOK;
}

namespace plat {

HDC ShowPrintDialog(const PrintDialogRequest& request, DWORD* error) {
  // Cleared first, so a return on cancel needs no further step; only the failure to show a dialog
  // sets a code.
  if (error) *error = 0;
  auto dev = std::make_shared<PrinterDevice>();
  const bool toFile = !request.outputFile.empty();
  if (toFile) {
    // As the PDF printer is made: A4 at 300 dpi, the whole page printable.
    dev->printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    dev->printer->setOutputFormat(QPrinter::PdfFormat);
    dev->printer->setPageSize(QPageSize(QPageSize::A4));
    dev->printer->setResolution(300);
    dev->printer->setFullPage(true);
    dev->printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    dev->pdf = true;
    dev->printer->setOutputFileName(QString::fromStdString(plat::PathToOs(request.outputFile)));
  } else {
    dev->printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  }
  dev->printer->setCopyCount(1);
  const char* answer = plat::TestHooksOn() ? plat::HookText(plat::Hook::TestDialogAnswer) : nullptr;
  if (answer && *answer) {
    if (std::strncmp(answer, "ok", 2) != 0) return nullptr;
  } else {
    if (!plat::detail::QtGuiThread()) {
      if (error) *error = 0xFFFF;  // CDERR_DIALOGFAILURE
      return nullptr;
    }
    QWidget* parent = request.owner ? plat::detail::WidgetOf(request.owner) : nullptr;
    QPrintDialog dialog(dev->printer.get(), parent ? parent->window() : nullptr);
    // Nothing below passes a selection or page range on to the caller, so the dialog does not
    // offer them.
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    if (dialog.exec() != QDialog::Accepted) return nullptr;
  }
  // Read after the dialog, because the person may have switched from a queue to PDF there. The
  // file name is kept apart from the printer, since StartDocW replaces the printer's output name
  // with the temporary file.
  if (dev->printer->outputFormat() == QPrinter::PdfFormat) {
    dev->pdf = true;
    dev->chosenTarget = QFile::encodeName(dev->printer->outputFileName()).toStdString();
  }
  return WrapPrinter(std::move(dev));
}

}  // namespace plat
