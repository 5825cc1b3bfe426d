// The editor window's bands (title bar, toolbar, canvas, status bar), its title, its paint and
// the status bar with its texts and zoom buttons.
#include <algorithm>
#include <chrono>
#include <vector>

#include "editor/base/editor_lang.h"
#include "editor/base/editor_log.h"
#include "editor/document/bgra_ops.h"
#include "editor/ui/editor_window.h"
#include "editor/ui/window_utils.h"

namespace {

// ColoursOf fills these by position, so a field added or moved here must move in both of its
// lists. frame and topMax are the colours of the top pixel row, restored and maximized; band lies
// between the title bar and the status bar.
struct StatusColours {
  COLORREF band, frame, topMax, background, topLine, text, separator, emphasis, hoverFill, border, hoverGlyph;
};

StatusColours ColoursOf(bool dark) {
  if (dark)
    return {RGB(32, 32, 32),    RGB(90, 90, 90),    RGB(38, 38, 38), RGB(45, 45, 45),   RGB(58, 58, 58),    RGB(176, 176, 176),
            RGB(138, 138, 138), RGB(0, 122, 204),   RGB(61, 61, 61), RGB(74, 74, 74),   RGB(224, 224, 224)};
  return {RGB(243, 243, 243), RGB(166, 166, 174), RGB(234, 234, 236), RGB(251, 251, 251), RGB(228, 228, 231), RGB(92, 92, 98),
          RGB(138, 138, 144), RGB(0, 95, 184),    RGB(233, 233, 235), RGB(208, 208, 212), RGB(27, 27, 29)};
}

void Fill(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// Rectangles that only share an edge do not intersect: with a ending at x = 10 and b starting
// there, 10 < 10 is false.
bool Intersects(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The start must come from steady_clock too, in microseconds; a start 12500 before now gives 12.5.
double MsSince(std::int64_t startMicros) {
  const auto now =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  return static_cast<double>(now - startMicros) / 1000.0;
}

}  // namespace

// Places everything from the client size and the DPI. The rectangles set here also serve painting,
// hover and clicks, so a change of size or DPI must end in a call of this.
void CEditorWindow::Layout() {
  if (!hwnd) return;
  RECT client{};
  GetClientRect(hwnd, &client);
  const int width = client.right - client.left, height = client.bottom - client.top;
  const int title = uikit::Dip(36, dpi);
  titleBar.bounds = RECT{0, 0, width, title};
  titleBar.Layout();
  const bool maximized = IsZoomed(hwnd) != FALSE;
  // A restored window keeps one pixel free on the left and right for the frame PaintWindow draws:
  // a client 1000 wide gives x = 1 and w = 998. Maximized there is no frame and the children take
  // the full width.
  const int x = maximized ? 0 : 1;
  const int w = maximized ? width : width - 2;
  const int toolbarHeight = ToolbarHeight();
  if (toolbar.hwnd) {
    // The toolbar is laid out at the DPI of its own window; 96 stands in when that cannot be read.
    const UINT td = GetDpiForWindow(toolbar.hwnd);
    toolbar.dpi = td ? td : 96;
    MoveWindow(toolbar.hwnd, x, title, std::max(0, w), toolbarHeight, TRUE);
    toolbar.LayoutStrip();
    toolbar.LayoutPropertyBar();
    InvalidateRect(toolbar.hwnd, nullptr, FALSE);
  }
  // The maximum keeps the status bar from climbing over the toolbar in a low window. At 96 DPI,
  // with a toolbar 80 high and a client of 120, the bar would start at 94 but is held at 36 + 80 =
  // 116.
  statusRect = RECT{0, std::max(title + toolbarHeight, height - uikit::Dip(26, dpi)), width, height};
  // The canvas takes what is left between the toolbar and the status bar, which can be nothing but
  // not negative.
  if (canvas.hwnd)
    MoveWindow(canvas.hwnd, x, title + toolbarHeight, std::max(0, w), std::max<int>(0, statusRect.top - (title + toolbarHeight)), TRUE);

  const int buttonH = uikit::Dip(20, dpi);
  const int top = statusRect.top + ((statusRect.bottom - statusRect.top) - buttonH) / 2;
  // Used only when the label cannot be measured; otherwise the button is the text plus 8 DIP on
  // each side.
  int fitWidth = uikit::Dip(52, dpi);
  // Layout runs outside painting and has no paint context, so a throwaway one does the measuring.
  HDC measure = CreateCompatibleDC(nullptr);
  const int textWidth = uikit::TextWidth(measure, editorlang::Lang(L"Editor.StatusFit"), uikit::CreateUiFont(1, dpi));
  DeleteDC(measure);
  if (textWidth > 0) fitWidth = textWidth + 2 * uikit::Dip(8, dpi);
  // The buttons are placed from the right edge inwards. At 96 DPI, with a width of 1000 and a fit
  // button of 52, fit takes 936 to 988, zoom in 902 to 928 and zoom out 872 to 898.
  const int fitRight = statusRect.right - uikit::Dip(12, dpi);
  fitRect = RECT{fitRight - fitWidth, top, fitRight, top + buttonH};
  const int inRight = fitRect.left - uikit::Dip(8, dpi);
  zoomInRect = RECT{inRight - uikit::Dip(26, dpi), top, inRight, top + buttonH};
  const int outRight = zoomInRect.left - uikit::Dip(4, dpi);
  zoomOutRect = RECT{outRight - uikit::Dip(26, dpi), top, outRight, top + buttonH};
}

// The name is the session's display name, else the last part of the document's name, else the
// untitled text. The title bar and the system window each keep a copy, and each is touched only
// when its own copy differs.
void CEditorWindow::UpdateTitle() {
  std::wstring name = sessionDisplayName;
  if (name.empty() && !document.name.empty()) {
    // "a/b/c.png" becomes "c.png". A name that ends in a slash leaves nothing and falls through to
    // the untitled text.
    const std::size_t slash = document.name.find_last_of(L'/');
    name = slash == std::wstring::npos ? document.name : document.name.substr(slash + 1);
  }
  if (name.empty()) name = editorlang::Lang(L"Editor.Untitled");
  // The language files keep no leading blank, so the blank before the suffix is the title's.
  std::wstring text = (document.modified ? L"* " : L"") + name + L" " + editorlang::Lang(L"Editor.TitleSuffix");
  // 511 characters and the terminator fill the buffer read back below. A longer title would come
  // back cut, compare as different and be set again on every call.
  if (text.size() > 511) text.resize(511);
  if (text != titleBar.text) {
    titleBar.text = text;
    if (titleBar.host) titleBar.host->Invalidate();
  }
  if (!hwnd) return;
  wchar_t current[512] = {};
  GetWindowTextW(hwnd, current, 512);
  if (text != current) SetWindowTextW(hwnd, text.c_str());
}

// The numbers are the items of OnToolbarCommand: 7 undo, 8 redo, 26 clear all.
void CEditorWindow::UpdateCommandStates() {
  toolbar.SetItemEnabled(7, !document.undo.empty());
  toolbar.SetItemEnabled(8, !document.redo.empty());
  toolbar.SetItemEnabled(26, !document.annotations.empty());
}

// Reads the status and button rectangles from the members, which PaintWindow shifts into its
// buffer for the length of the call.
void CEditorWindow::PaintStatusBar(HDC dc) {
  if (!theme || statusRect.bottom <= statusRect.top) return;
  const StatusColours c = ColoursOf(theme->dark);
  Fill(dc, statusRect, c.background);
  Fill(dc, RECT{statusRect.left, statusRect.top, statusRect.right, statusRect.top + 1}, c.topLine);

  struct Segment {
    std::wstring text;
    bool emphasised;
  };
  // Only a leading run of segments is drawn, so the order is also the priority: in a narrow window
  // the last ones go first.
  std::vector<Segment> segments;
  segments.push_back({uikit::FormatSize(document.raster.width, document.raster.height), false});
  segments.push_back({std::to_wstring(zoomPercent) + L"%", false});
  // A negative coordinate means there is no position to show, and a notice takes the position's
  // place.
  if (cursorPos.x >= 0 && cursorPos.y >= 0 && statusFlash.empty())
    segments.push_back({std::wstring(editorlang::Lang(L"Editor.StatusCursorPrefix")) + std::to_wstring(cursorPos.x) + L", " +
                            std::to_wstring(cursorPos.y) + L")",
                        false});
  if (document.modified) segments.push_back({editorlang::Lang(L"Editor.StatusModified"), true});
  if (saving) segments.push_back({editorlang::Lang(L"Editor.Saving"), true});
  if (!statusFlash.empty()) segments.push_back({statusFlash, true});

  HFONT normal = uikit::CreateUiFont(1, dpi), bold = uikit::CreateUiFont(2, dpi);
  const int gap = uikit::Dip(18, dpi);
  const int limit = zoomOutRect.left - gap;
  int x = statusRect.left + uikit::Dip(12, dpi);
  const UINT format = DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX;
  const int separatorWidth = uikit::TextWidth(dc, L"·", normal);
  std::vector<int> widths;
  // Each text is measured in the font it is drawn with, since the emphasised segments are bold and
  // wider.
  for (const Segment& segment : segments) widths.push_back(uikit::TextWidth(dc, segment.text, segment.emphasised ? bold : normal));
  const std::size_t shown = editorwin::StatusSegmentsThatFit(widths, x, gap, limit);
  for (std::size_t i = 0; i < shown; ++i) {
    HFONT font = segments[i].emphasised ? bold : normal;
    const int w = widths[i];
    if (i > 0) {
      // Centres the dot in the gap before this segment. With a gap of 18 and a dot 4 wide, it
      // starts at x - 11 and ends at x - 7, around the gap's middle at x - 9.
      const int sx = x - (separatorWidth + gap) / 2;
      uikit::DrawLabel(dc, RECT{sx, statusRect.top, sx + separatorWidth + gap, statusRect.bottom}, L"·", c.separator, normal,
                       format);
    }
    uikit::DrawLabel(dc, RECT{x, statusRect.top, x + w + 1, statusRect.bottom}, segments[i].text,
                     segments[i].emphasised ? c.emphasis : c.text, font, format);
    x += w + gap;
  }

  // The order must match the numbers OnMouseMove stores in statusHover: 1 zoom out, 2 zoom in, 3
  // fit.
  const RECT* buttons[3] = {&zoomOutRect, &zoomInRect, &fitRect};
  for (int i = 0; i < 3; ++i) {
    const RECT& b = *buttons[i];
    if (b.right <= b.left || b.bottom <= b.top) continue;
    const bool hot = statusHover == i + 1;
    uikit::FillStrokeRoundRect(dc, b, uikit::Dip(3, dpi), hot ? c.hoverFill : c.background, c.border, 1);
    const COLORREF glyph = hot ? c.hoverGlyph : c.text;
    const int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2, d = uikit::Dip(4, dpi);
    if (i < 2) {
      // The minus is a bar one pixel high and 2d + 1 wide, 9 at 96 DPI; the plus adds the same bar
      // upright.
      Fill(dc, RECT{cx - d, cy, cx + d + 1, cy + 1}, glyph);
      if (i == 1) Fill(dc, RECT{cx, cy - d, cx + 1, cy + d + 1}, glyph);
    } else {
      // Fit mode keeps the emphasis colour even under the pointer, so the label also shows the
      // state.
      uikit::DrawLabel(dc, b, editorlang::Lang(L"Editor.StatusFit"), canvas.fitMode ? c.emphasis : glyph, normal,
                       DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
    }
  }
}

// Everything between BeginPaint and EndPaint must run through to the end: an early return would
// leave the paint context unreleased.
void CEditorWindow::PaintWindow() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT client{};
  GetClientRect(hwnd, &client);
  const bool maximized = IsZoomed(hwnd) != FALSE;
  if (theme && client.right > client.left && client.bottom > client.top) {
    const StatusColours c = ColoursOf(theme->dark);
    // The title bar and the status bar through memory contexts, so that they do not flicker.
    auto buffered = [&](const RECT& band, auto&& paint) {
      const int w = band.right - band.left, h = band.bottom - band.top;
      // An empty band, or a context or bitmap that cannot be made, ends in painting straight onto
      // the window with no offset: it may flicker, but nothing is missing.
      HDC memory = w > 0 && h > 0 ? CreateCompatibleDC(dc) : nullptr;
      HBITMAP bitmap = memory ? CreateCompatibleBitmap(dc, w, h) : nullptr;
      if (!memory || !bitmap) {
        if (memory) DeleteDC(memory);
        paint(dc, 0, 0);
        return;
      }
      // The context's first bitmap is kept and selected back before the clean-up.
      HGDIOBJ old = SelectObject(memory, bitmap);
      paint(memory, band.left, band.top);
      BitBlt(dc, band.left, band.top, w, h, memory, 0, 0, SRCCOPY);
      SelectObject(memory, old);
      // The context lets go of its bitmap only when it is deleted.
      DeleteDC(memory);
      DeleteObject(bitmap);
    };
    if (Intersects(titleBar.bounds, ps.rcPaint)) {
      buffered(titleBar.bounds, [&](HDC target, int ox, int oy) {
        if (ox || oy) {
          // The panel paints in client coordinates: shift its bounds into the buffer.
          const RECT saved = titleBar.bounds;
          // The button rectangles are saved along with the bounds, because Layout runs on the
          // shifted ones. Without the restore, hit tests would go on with buffer coordinates.
          RECT savedButtons[3] = {titleBar.buttons[0], titleBar.buttons[1], titleBar.buttons[2]};
          titleBar.bounds = RECT{0, 0, saved.right - saved.left, saved.bottom - saved.top};
          titleBar.Layout();
          titleBar.Paint(target);
          titleBar.bounds = saved;
          for (int i = 0; i < 3; ++i) titleBar.buttons[i] = savedButtons[i];
        } else {
          titleBar.Paint(target);
        }
      });
    }
    if (Intersects(statusRect, ps.rcPaint)) {
      buffered(statusRect, [&](HDC target, int ox, int oy) {
        const RECT saved = statusRect, out = zoomOutRect, in = zoomInRect, fit = fitRect;
        // Moves a rectangle from client into buffer coordinates: with the bar starting at y = 774,
        // a button top at 777 becomes 3. All four are put back after painting, since hover and
        // clicks use them.
        auto shift = [&](RECT& r) { r = RECT{r.left - ox, r.top - oy, r.right - ox, r.bottom - oy}; };
        shift(statusRect);
        shift(zoomOutRect);
        shift(zoomInRect);
        shift(fitRect);
        PaintStatusBar(target);
        statusRect = saved;
        zoomOutRect = out;
        zoomInRect = in;
        fitRect = fit;
      });
    }
    const RECT band{0, titleBar.bounds.bottom, client.right, statusRect.top};
    if (band.bottom > band.top && Intersects(band, ps.rcPaint)) Fill(dc, band, c.band);
    // Drawn after the bands, because the title bar and the status bar span the full width and
    // would cover it.
    if (!maximized) uikit::OutlineRect(dc, client, c.frame);
    // The window's top pixel row, opaque: a 1 × 1 DIB section stretched over it.
    const COLORREF top = maximized ? c.topMax : c.frame;
    SBgraImage dot;
    dot.width = dot.height = 1;
    dot.stride = 4;
    // The bytes go in as blue, green, red and alpha, while a COLORREF holds red lowest, so each
    // part is picked out by name. The 255 makes the row opaque.
    dot.pixels = {GetBValue(top), GetGValue(top), GetRValue(top), 255};
    HBITMAP pixel = BgraImage::ToDibSection(dot);
    if (pixel) {
      HDC memory = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(memory, pixel);
      StretchBlt(dc, 0, 0, client.right, 1, memory, 0, 0, 1, 1, SRCCOPY);
      SelectObject(memory, old);
      DeleteDC(memory);
    }
    if (pixel) DeleteObject(pixel);
  }
  EndPaint(hwnd, &ps);
  // Kept until after EndPaint, because it calls the listener and host code should not run inside
  // the paint.
  if (firstPaintPending) LogFirstPaint();
}

void CEditorWindow::LogFirstPaint() {
  // Cleared first, so a paint set off by the listener does not report the opening twice.
  firstPaintPending = false;
  const std::wstring name = document.name.empty() ? std::wstring(editorlang::Lang(L"Editor.Untitled")) : document.name;
  editorlog::Log(L"[Editor] 열림 %s %dx%d (%s) 총 %.1f ms", name.c_str(), document.raster.width, document.raster.height,
                 document.openedFromFile ? L"file" : L"memory", MsSince(openStartQpc));
  editorlog::Log(L"[Editor] 스타일 복원 %d도구 · 창 위치 %s · 도구 %s", restoredStyleCount, placementSource,
                 restoredToolName.c_str());
  editorlog::Log(L"[Editor] 도구바 아이콘=%d 이름=%d 줄높이=%d", toolbar.iconPx, toolbar.showLabels ? 1 : 0,
                 toolbar.iconPx + (toolbar.showLabels ? 46 : 28));
  if (listener) listener->OnOpened(this);
}

// Only ever widens the window. On a 1920 wide work area at 96 DPI, a strip of 1500 needs 1548 and
// the cap is 1728, so a window 1280 wide becomes 1548.
void CEditorWindow::FitWidthToToolbar() {
  if (!hwnd) return;
  const HMONITOR monitor = MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST);
  const UINT md = editorplace::MonitorDpiOr96(monitor);
  const RECT work = uikit::MonitorRect(monitor);
  const int needed = toolbar.PreferredWidth(static_cast<int>(md)) + 2 * uikit::Dip(24, md);
  // Nine tenths of the work area, but not less than 720 DIP, the smallest width OnGetMinMaxInfo
  // allows.
  const int cap = std::max((work.right - work.left) * 9 / 10, uikit::Dip(720, md));
  const int target = std::min(needed, cap);
  const bool restored = !IsZoomed(hwnd) && !IsIconic(hwnd);
  RECT r{};
  if (restored) {
    GetWindowRect(hwnd, &r);
  } else {
    // Maximized or minimized, the window's present rectangle says nothing about its restored size,
    // so the remembered one is widened.
    r = normalRect;
  }
  const int oldWidth = r.right - r.left;
  if (oldWidth >= target) return;
  RECT next{r.left, r.top, r.left + target, r.bottom};
  if (next.right > work.right) {
    // Growing past the right edge moves the window left: from 600 with a width of 1548 the right
    // edge would be 2148, so the left becomes 372 and the right 1920. The left edge does not pass
    // the work area's own.
    next.left = std::max<int>(work.left, work.right - target);
    next.right = next.left + target;
  }
  if (next.bottom > work.bottom) {
    const int h = next.bottom - next.top;
    next.top = std::max<int>(work.top, work.bottom - h);
    next.bottom = next.top + h;
  }
  if (restored) {
    SetWindowPos(hwnd, nullptr, next.left, next.top, target, next.bottom - next.top, SWP_NOZORDER | SWP_NOACTIVATE);
    normalRect = next;
    SavePlacement();
    editorlog::Log(L"[Editor] 창 폭 도구바에 맞춤 %d → %d px (필요 %d · 상한 %d)", oldWidth, target, needed, cap);
  } else {
    normalRect = next;
    // OnSize sees this at the next restore and starts timer 2, which calls this method again with
    // the window at its real size.
    fitOnRestore = true;
    SavePlacement();
    editorlog::Log(L"[Editor] 창 폭 도구바에 맞춤 %d → %d px (필요 %d · 상한 %d · 복원 때)", oldWidth, target, needed, cap);
  }
}
