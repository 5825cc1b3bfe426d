// The Print command: the print dialog, then the composed image, flattened onto white, on one
// page, fitted to the printable area and centred.
#include <memory>
#include <string>

#include "editor/base/editor_lang.h"
#include "editor/base/editor_log.h"
#include "editor/base/hooks.h"
#include "editor/document/bgra_ops.h"
#include "editor/ui/editor_window.h"
#include "editor/ui/output/print_fit.h"
#include "editor/ui/window_utils.h"
#include "platform/print/print.h"
#include "platform/sys/message_box.h"
#include "platform/text/text.h"
#include "platform/window/gdi.h"

namespace editorprint {

// Prints the window's image on a single page. Print obtains a device context from the dialog,
// flattens the composed image, lets FitToPage compute the target rectangle from the printable
// pixels, and DrawOnPage scales and copies it there. FitToPage tries the full width first and
// turns to the full height when the result is too tall: 4000 × 3000 on 2000 × 1000 would be 1500
// high, so it becomes 1333 × 1000 at x = 333. A size of zero or less gives a 1 × 1 rectangle.
RECT FitToPage(int w, int h, int pw, int ph) {
  if (w <= 0 || h <= 0 || pw <= 0 || ph <= 0) return RECT{0, 0, 1, 1};
  int fh = MulDiv(h, pw, w);
  int fw = pw;
  if (fh > ph) {
    fw = MulDiv(w, ph, h);
    fh = ph;
  }
  fw = fw < 1 ? 1 : fw;
  fh = fh < 1 ? 1 : fh;
  const int x = (pw - fw) / 2, y = (ph - fh) / 2;
  return RECT{x, y, x + fw, y + fh};
}

}  // namespace editorprint

namespace {

// Draws the image into the rectangle of the page: area-averaged to the rectangle's size first,
// so the job never holds more than the page's pixels.
bool DrawOnPage(HDC dc, const SBgraImage& image, const RECT& r) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  SBgraImage scaled;
  const SBgraImage* source = &image;
  // An image that already has the target size is used as it is, without a scaled copy.
  if (w != image.width || h != image.height) {
    if (!BgraImage::ResizeHalftone(image, w, h, scaled)) return false;
    source = &scaled;
  }
  HBITMAP bitmap = BgraImage::ToDibSection(*source);
  if (!bitmap) return false;
  HDC memory = CreateCompatibleDC(dc);
  if (!memory) {
    DeleteObject(bitmap);
    return false;
  }
  HGDIOBJ old = SelectObject(memory, bitmap);
  SetStretchBltMode(dc, HALFTONE);
  SetBrushOrgEx(dc, 0, 0, nullptr);
  const BOOL drawn = BitBlt(dc, r.left, r.top, w, h, memory, 0, 0, SRCCOPY);
  // The bitmap has to leave the context before it is deleted, since GDI does not delete a selected
  // bitmap.
  SelectObject(memory, old);
  DeleteDC(memory);
  DeleteObject(bitmap);
  return drawn != FALSE;
}

}  // namespace

void CEditorWindow::Print() {
  if (!hwnd || !document.raster.Valid()) return;
  // Text still being typed becomes part of the document first, so that the composed image includes
  // it.
  canvas.CommitTextEdit(true);
  plat::PrintDialogRequest request;
  request.owner = hwnd;
  if (const char* file = editorhooks::HookText(editorhooks::Hook::EditorPrintFile); file && *file)
    request.outputFile = plat::Utf8ToWide(file);
  DWORD error = 0;
  HDC dc = plat::ShowPrintDialog(request, &error);
  std::wstring name = document.name;
  if (const std::size_t sep = name.find_last_of(L"\\/"); sep != std::wstring::npos) name.erase(0, sep + 1);
  if (name.empty()) name = editorlang::Lang(L"Editor.Untitled");
  bool printed = false;
  if (!dc) {
    // No context and no error ends the command silently; with an error it runs on to the failure
    // message at the end.
    if (error == 0) return;
    editorlog::Log(L"[Editor] 인쇄 대화상자 실패 err=%lu", static_cast<unsigned long>(error));
  } else {
    std::shared_ptr<SBgraImage> image = document.ToSharedImage();
    if (image && image->Valid()) {
      bgra::FlattenOnWhite(*image);
      DOCINFOW info{};
      info.cbSize = sizeof info;
      info.lpszDocName = name.c_str();
      if (StartDocW(dc, &info) > 0) {
        if (StartPage(dc) > 0) {
          const RECT r = editorprint::FitToPage(image->width, image->height, GetDeviceCaps(dc, HORZRES),
                                                GetDeviceCaps(dc, VERTRES));
          printed = DrawOnPage(dc, *image, r);
          // The page and the job are closed even when drawing failed, so each successful start
          // gets its matching end; printed keeps the drawing's result.
          EndPage(dc);
        }
        EndDoc(dc);
      }
    }
    DeleteDC(dc);
  }
  if (printed) {
    editorlog::Log(L"[Editor] 인쇄 %s", name.c_str());
    return;
  }
  editorlog::Log(L"[Editor] 인쇄 실패 %s", name.c_str());
  uikit::MessageBoxCentered(hwnd, editorlang::Lang(L"Editor.PrintFailed"), editorlang::Lang(L"Editor.ConfirmCloseTitle"),
                            MB_ICONERROR);
}
