// The text box's size: as wide as its widest line (or its set width) and as high as its lines
// as the EDIT wraps them, measured with the renderer so the box matches the committed text.
#include <algorithm>
#include <cmath>
#include <string>

#include "editor/ui/canvas/canvas_text_measure.h"
#include "editor/ui/canvas/editor_canvas.h"
#include "platform/window/dialog.h"

namespace {

// A Text template of the EDIT's font, size fontPx.
SAnnotation FontOf(HWND edit, int fontPx) {
  SAnnotation a;
  a.kind = 8;
  a.size = fontPx;
  a.points.assign(1, POINT{0, 0});
  LOGFONTW lf{};
  auto font = reinterpret_cast<HGDIOBJ>(SendMessageW(edit, WM_GETFONT, 0, 0));
  // GetObjectW returns the bytes written; on failure the template keeps its default face and
  // style.
  if (font && GetObjectW(font, sizeof lf, &lf) == static_cast<int>(sizeof lf)) {
    a.fontName.assign(lf.lfFaceName, wcsnlen(lf.lfFaceName, LF_FACESIZE));
    a.bold = lf.lfWeight >= 600;
    a.italic = lf.lfItalic != 0;
    a.underline = lf.lfUnderline != 0;
    a.strikeout = lf.lfStrikeOut != 0;
  }
  return a;
}

// The EDIT's text with the input method's composition at the caret, as it is shown.
std::wstring ShownText(HWND edit) {
  const int n = GetWindowTextLengthW(edit);
  std::wstring text(static_cast<std::size_t>(std::max(0, n)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(std::max(0, GetWindowTextW(edit, text.data(), n + 1))));
  HIMC context = ImmGetContext(edit);
  // The composition's length comes in bytes, 10 for five characters, and is negative on error, so
  // one test covers both an error and no composition.
  const LONG bytes = context ? ImmGetCompositionStringW(context, GCS_COMPSTR, nullptr, 0) : 0;
  if (bytes > 0) {
    std::wstring composing(static_cast<std::size_t>(bytes) / sizeof(wchar_t), L'\0');
    ImmGetCompositionStringW(context, GCS_COMPSTR, composing.data(), static_cast<DWORD>(bytes));
    DWORD caret = 0;
    SendMessageW(edit, EM_GETSEL, 0, reinterpret_cast<LPARAM>(&caret));
    text.insert(std::min<std::size_t>(caret, text.size()), composing);
  }
  if (context) ImmReleaseContext(edit, context);
  return text;
}

}  // namespace

void AutoSizeTextEdit(HWND edit, int fontPx, int margin, int wrapPx, int maxWidth) {
  if (!edit) return;
  fontPx = std::max(1, fontPx);
  SAnnotation probe = FontOf(edit, fontPx);
  // The template's text is still empty here, which measures as the height of one line.
  const int lineHeight = std::max(1, static_cast<int>(std::lroundf(canvasui::MeasureText(probe).height)));
  int width = 0;
  if (wrapPx < 1) {
    const std::wstring text = ShownText(edit);
    long widest = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t end = text.find(L'\n', start);
      if (end == std::wstring::npos) end = text.size();
      std::size_t stop = end;
      // Lines end in CR LF here, so the CR is left out of the measured text.
      if (stop > start && text[stop - 1] == L'\r') --stop;
      const bool loneCr = end - start == 1 && text[start] == L'\r';
      if (!loneCr && stop > start) {
        probe.text.assign(text, start, stop - start);
        widest = std::max(widest, std::lroundf(canvasui::MeasureText(probe).width));
      }
      start = end + 1;
    }
    // Leaves one and a half font sizes of slack beyond the widest line, and at least five in all:
    // font 20 and a widest line of 150 give 180, a line of 40 gives 100.
    width = std::max(static_cast<int>(widest) + fontPx + fontPx / 2, 5 * fontPx);
    // The cap comes last and may go below that minimum.
    if (maxWidth > 0 && maxWidth < width) width = std::max(1, maxWidth);
  } else {
    width = wrapPx + 2 * margin;
  }
  RECT wr{};
  GetWindowRect(edit, &wr);
  const int currentH = std::max<int>(1, wr.bottom - wr.top);
  // The width goes in first with the old height, because the line count asked for next depends on
  // where the EDIT wraps at that width.
  SetWindowPos(edit, nullptr, 0, 0, width, currentH, SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
  const int lines = std::max(1, static_cast<int>(SendMessageW(edit, EM_GETLINECOUNT, 0, 0)));
  const int minHeight = fontPx + fontPx / 2;
  // Three lines of 27 pixels with margin 2 give 85; font 20 sets a floor of 30.
  const int height = std::max(minHeight, 2 * margin + lineHeight * lines);
  SetWindowPos(edit, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
}
