// The canvas's text box: a multi-line EDIT opened over the text's anchor, styled and sized
// like the text at the current zoom, its keys filtered, and its content turned into a Text
// annotation (or dropped) when it closes; the clamp that keeps a text inside the image.
#include <algorithm>
#include <cmath>
#include <memory>

#include "editor/base/editor_log.h"
#include "editor/document/annot_render.h"
#include "editor/document/annot_text.h"
#include "editor/ui/canvas/canvas_text_measure.h"
#include "editor/ui/canvas/editor_canvas.h"
#include "platform/window/common_controls.h"
#include "platform/window/dialog.h"

namespace {

// Takes one text from an open EDIT to a stored annotation. BeginTextEdit records the anchor, index
// and wrap width in the canvas, creates the EDIT and attaches a window procedure that turns
// Return, Escape and focus loss into CommitTextEdit. While the box is open, LayoutTextEdit sizes
// it from that state and ScrollCaretIntoView then brings the caret into view. CommitTextEdit
// clears textEdit first, reads the text, destroys the window, and adds, changes or removes the
// annotation. New and edited texts pass through ClampTextToImage, and ClampMoveDelta uses the same
// clamp for drags.
constexpr UINT_PTR kTextEditSubclass = 1;

bool Down(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

// The keys the EDIT keeps for itself while Ctrl is held.
bool EditKeepsCtrlKey(WPARAM vk) {
  switch (vk) {
    case VK_BACK: case VK_TAB: case VK_RETURN: case VK_SHIFT: case VK_CONTROL: case VK_MENU:
    case VK_PRIOR: case VK_NEXT: case VK_END: case VK_HOME: case VK_LEFT: case VK_UP: case VK_RIGHT:
    case VK_DOWN: case VK_INSERT: case VK_DELETE: case 'A': case 'C': case 'V': case 'X': case 'Y': case 'Z':
      return true;
    default: return false;
  }
}

bool Blank(const std::wstring& text) {
  return std::all_of(text.begin(), text.end(), [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; });
}

std::wstring WindowText(HWND hwnd) {
  const int n = GetWindowTextLengthW(hwnd);
  std::wstring s(static_cast<std::size_t>(std::max(0, n)) + 1, L'\0');
  const int got = GetWindowTextW(hwnd, s.data(), n + 1);
  s.resize(static_cast<std::size_t>(std::max(0, got)));
  return s;
}

std::wstring StyleLetters(const SAnnotation& a) {
  std::wstring s;
  if (a.bold) s += L'B';
  if (a.italic) s += L'I';
  if (a.underline) s += L'U';
  if (a.strikeout) s += L'S';
  return s.empty() ? L"-" : s;
}

LRESULT TextEditSubclassProc(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  auto* canvas = reinterpret_cast<CEditorCanvas*>(data);
  // False once CommitTextEdit has cleared textEdit, so messages sent while the EDIT is being
  // destroyed fall through to the default handling and cannot commit twice.
  const bool open = canvas && canvas->textEdit == edit;
  switch (msg) {
    case WM_KEYDOWN:
      if (!open) break;
      // AltGr reports as Ctrl plus Alt, so the Alt test leaves characters typed with AltGr to the
      // EDIT.
      if (Down(VK_CONTROL) && !Down(VK_MENU) && !EditKeepsCtrlKey(wParam)) {
        // The window's shortcuts work while typing.
        HWND window = canvas->hwnd ? GetParent(canvas->hwnd) : nullptr;
        static const UINT editorKey = RegisterWindowMessageW(L"PellavoEditor_EditorKey");
        if (window && editorKey && SendMessageW(window, editorKey, wParam, lParam)) return 0;
        break;
      }
      if (wParam == VK_ESCAPE) {
        canvas->CommitTextEdit(false);
        return 0;
      }
      if (wParam == VK_RETURN) {
        if (Down(VK_CONTROL) || Down(VK_SHIFT)) {
          SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"\r\n"));
          canvas->LayoutTextEdit();
        } else {
          canvas->CommitTextEdit(true);
        }
        return 0;
      }
      break;
    case WM_KILLFOCUS:
      if (!open) break;
      canvas->CommitTextEdit(true);
      return 0;
    case WM_CHAR:
      // TranslateMessage still produces characters for keys that WM_KEYDOWN has handled: 13 for
      // Return, 10 for Ctrl+Return, 27 for Escape. Passed on, the line breaks could be entered a
      // second time.
      if (wParam == 10 || wParam == 13 || wParam == 27) return 0;
      break;
    case WM_IME_COMPOSITION:
    case WM_IME_ENDCOMPOSITION: {
      // The default runs first so the composition is up to date when the box is measured. The box
      // may have closed meanwhile, hence a fresh test of textEdit.
      const LRESULT r = DefSubclassProc(edit, msg, wParam, lParam);
      if (canvas && canvas->textEdit == edit) canvas->LayoutTextEdit();
      return r;
    }
    case WM_NCDESTROY:
      RemoveWindowSubclass(edit, TextEditSubclassProc, kTextEditSubclass);
      break;
    default: break;
  }
  return DefSubclassProc(edit, msg, wParam, lParam);
}

}  // namespace

namespace canvasui {

TextBox MeasureText(const SAnnotation& a) {
  // Kept for the life of the process: measuring runs on every key and every drag step.
  static auto* context = new annot::MeasureContext();
  const Gdiplus::RectF r = annot::MeasureTextBox(a, context->Graphics());
  return TextBox{r.X, r.Y, r.Width, r.Height};
}

}  // namespace canvasui

SAnnotation CEditorCanvas::CurrentTextStyle() const {
  SAnnotation a;
  a.kind = kToolText;
  a.color = color;
  a.width = strokeWidth;
  a.opacity = opacity;
  // Tool sizes are in UI units: 16 on an image whose longer side is 3000 has scale 2 and is stored
  // as 32. ToUiStyle divides by the same scale on the way back.
  a.size = textSize * StyleScale();
  a.fontName = fontName;
  a.bold = bold;
  a.italic = italic;
  a.underline = underline;
  a.strikeout = strikeout;
  a.align = static_cast<std::uint8_t>(std::clamp(textAlign, 0, 2));
  a.background = textBgBox;
  a.fillColor = textBgColor;
  a.fillOpacity = textBgOpacity;
  a.boxWidth = textWrapWidth;
  a.boxHeight = 0;
  return a;
}

SAnnotation CEditorCanvas::EditedStyle() const {
  if (document && textEditIndex >= 0 && static_cast<std::size_t>(textEditIndex) < document->annotations.size())
    return document->annotations[static_cast<std::size_t>(textEditIndex)];
  return CurrentTextStyle();
}

int CEditorCanvas::TextMargin() const { return std::max(1, static_cast<int>(std::lroundf(zoom * 2))); }

POINT CEditorCanvas::TextBoxPosition() const {
  const RECT r = ImageRectInClient();
  const int m = TextMargin();
  // Starts one margin left of the anchor, because EM_SETMARGINS indents the letters by that
  // margin. With the image at 20, anchor x 10, zoom 1.5 and margin 3, the box starts at 20 + 15 -
  // 3 = 32.
  return POINT{static_cast<LONG>(r.left + std::ceil(textAnchor.x * static_cast<double>(zoom)) - m),
               static_cast<LONG>(r.top + std::ceil(textAnchor.y * static_cast<double>(zoom)) - m)};
}

void CEditorCanvas::BeginTextEdit(POINT anchor, int index) {
  // Closing the previous box can add or remove an annotation, so this comes before index is
  // checked against the list.
  CommitTextEdit(true);
  if (!hwnd || !document) return;
  const bool existing = index >= 0 && static_cast<std::size_t>(index) < document->annotations.size() &&
                        document->annotations[static_cast<std::size_t>(index)].kind == kToolText;
  if (document->raster.Valid()) {
    anchor.x = std::clamp<LONG>(anchor.x, 0, document->raster.width - 1);
    anchor.y = std::clamp<LONG>(anchor.y, 0, document->raster.height - 1);
  }
  textAnchor = anchor;
  textEditIndex = selected = existing ? index : -1;
  moving = false;
  handleDrag = hoverHandle = -1;
  NotifySelection();
  textWrapWidth = existing ? std::max(0, document->annotations[static_cast<std::size_t>(index)].boxWidth) : 0;
  // Read after textEditIndex and textWrapWidth are set: EditedStyle chooses by the first and
  // CurrentTextStyle copies the second.
  const SAnnotation style = EditedStyle();
  const float s = style.size <= 0 ? 16.0f : static_cast<float>(style.size);
  textFontPx = std::max(1, static_cast<int>(std::lroundf(s * zoom)));
  const int margin = TextMargin();
  // WM_SETFONT does not hand the font over to the EDIT, so RestyleTextEdit and CommitTextEdit
  // delete it.
  HFONT font = style.CreateFont(textFontPx);
  // A box that grows with its text never wraps; a box of a set width wraps at it.
  DWORD editStyle = WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL;
  if (textWrapWidth > 0) {
    if (style.align == 1) editStyle |= ES_CENTER;
    if (style.align == 2) editStyle |= ES_RIGHT;
  } else {
    editStyle |= ES_AUTOHSCROLL;
  }
  const POINT at = TextBoxPosition();
  HWND edit = CreateWindowExW(0, L"EDIT", L"", editStyle, at.x, at.y, 5 * textFontPx, textFontPx + textFontPx / 2, hwnd,
                              nullptr, hinstance, nullptr);
  if (!edit) {
    if (font) DeleteObject(font);
    textEditIndex = -1;
    textWrapWidth = 0;
    textFontPx = 0;
    return;
  }
  textEdit = edit;
  SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  SendMessageW(edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(margin, margin));
  if (textBgBrush) DeleteObject(textBgBrush);
  textBgBrush = style.background ? CreateSolidBrush(style.fillColor) : nullptr;
  if (existing) {
    // An EDIT breaks lines at CR LF; CommitTextEdit converts the text back when it closes.
    const std::wstring text = annot::ToEditNewlines(document->annotations[static_cast<std::size_t>(index)].text);
    SetWindowTextW(edit, text.c_str());
    const int n = GetWindowTextLengthW(edit);
    SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(n), n);
  }
  // Attached before SetFocus, so a later focus loss reaches the procedure and commits the text.
  SetWindowSubclass(edit, TextEditSubclassProc, kTextEditSubclass, reinterpret_cast<DWORD_PTR>(this));
  LayoutTextEdit();
  SetFocus(edit);
  InvalidateRect(hwnd, nullptr, FALSE);
}

void CEditorCanvas::LayoutTextEdit() {
  if (!textEdit) return;
  const int margin = TextMargin();
  const int wrapPx = textWrapWidth < 1 ? 0 : std::max(1, static_cast<int>(std::lroundf(textWrapWidth * zoom)));
  int maxWidth = 0;
  if (ValidDocument()) {
    const int scaledW = static_cast<int>(std::ceil(document->raster.width * static_cast<double>(zoom)));
    // Room from the anchor to the image's right edge plus both margins: image 400 wide, anchor
    // 300, zoom 1 and margin 2 leave 104.
    maxWidth = std::max(1, 2 * margin + scaledW - static_cast<int>(std::ceil(textAnchor.x * static_cast<double>(zoom))));
  }
  AutoSizeTextEdit(textEdit, textFontPx, margin, wrapPx, maxWidth);
  ScrollCaretIntoView();
}

// Builds a box around the caret in client pixels, scrolls by the distance it sticks out, and moves
// the EDIT along with the image.
void CEditorCanvas::ScrollCaretIntoView() {
  if (!textEdit || !hwnd || !ValidDocument()) return;
  RECT er{};
  GetWindowRect(textEdit, &er);
  POINT tl{er.left, er.top};
  ScreenToClient(hwnd, &tl);
  RECT client{};
  GetClientRect(hwnd, &client);
  const int f = std::max(1, static_cast<int>(textFontPx));
  const SAnnotation style = EditedStyle();
  SAnnotation probe = style;
  // An empty text measured at the font's pixel size gives the height of one line.
  probe.size = f;
  probe.text.clear();
  probe.points.assign(1, POINT{0, 0});
  probe.boxWidth = probe.boxHeight = 0;
  int c = static_cast<int>(std::lroundf(canvasui::MeasureText(probe).height));
  if (c <= 0) c = f + f / 2;
  const std::wstring text = WindowText(textEdit);
  DWORD selEnd = 0;
  SendMessageW(textEdit, EM_GETSEL, 0, reinterpret_cast<LPARAM>(&selEnd));
  const int length = static_cast<int>(text.size());
  const int caret = std::clamp(static_cast<int>(selEnd), 0, length);
  RECT format{};
  SendMessageW(textEdit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
  auto posOf = [this](int index, int& x, int& y) {
    const LRESULT p = SendMessageW(textEdit, EM_POSFROMCHAR, static_cast<WPARAM>(index), 0);
    // The coordinates are signed 16-bit halves: a character scrolled 5 pixels off the left is -5,
    // and would read as 65531 without the cast to short.
    x = static_cast<short>(LOWORD(static_cast<DWORD>(p)));
    y = static_cast<short>(HIWORD(static_cast<DWORD>(p)));
  };
  int x = 0, y = 0, boxW = f;
  // EM_POSFROMCHAR gives no position past the last character, so a caret at the end is placed from
  // that character. In "ab" the box starts at b and is two font sizes wide, to cover b and the
  // caret behind it.
  if (caret < length) {
    posOf(caret, x, y);
  } else if (length == 0) {
    x = format.left;
    y = format.top;
  } else {
    posOf(length - 1, x, y);
    const wchar_t last = text.back();
    if (last != L'\n' && last != L'\r') {
      boxW = 2 * f;
    } else {
      const DWORD align = static_cast<DWORD>(GetWindowLongPtrW(textEdit, GWL_STYLE)) & 0x3;
      // After a trailing line break the caret is on the next line, which has no character to ask
      // about: one line height down, with x taken from the alignment.
      y += c;
      if (align == ES_CENTER) {
        x = (format.left + format.right) / 2;
      } else if (align == ES_RIGHT) {
        x = std::max(format.left, format.right - 1);
      } else {
        int fx = 0, fy = 0;
        posOf(0, fx, fy);
        x = fx;
      }
    }
  }
  const int cw = client.right - client.left, ch = client.bottom - client.top;
  // Capped to the client's size, so the box cannot stick out on two opposite sides and one shift
  // per axis is enough.
  const RECT box{tl.x + x, tl.y + y, tl.x + x + std::min(std::max(1, cw), boxW), tl.y + y + std::min(std::max(1, ch), c)};
  int dx = 0, dy = 0;
  if (box.left < client.left) dx = box.left - client.left;
  else if (box.right > client.right) dx = box.right - client.right;
  if (box.top < client.top) dy = box.top - client.top;
  else if (box.bottom > client.bottom) dy = box.bottom - client.bottom;
  if (dx == 0 && dy == 0) return;
  const int oldX = scrollX, oldY = scrollY;
  scrollX += dx;
  scrollY += dy;
  ClampScroll();
  if (scrollX == oldX && scrollY == oldY) return;
  UpdateScrollBars();
  // Asked for after UpdateScrollBars, since scrolling and a changed client both move the image.
  const POINT at = TextBoxPosition();
  SetWindowPos(textEdit, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(hwnd, nullptr, FALSE);
}

void CEditorCanvas::RestyleTextEdit() {
  if (!textEdit) return;
  const SAnnotation style = EditedStyle();
  const float s = style.size <= 0 ? 16.0f : static_cast<float>(style.size);
  textFontPx = std::max(1, static_cast<int>(std::lroundf(s * zoom)));
  HFONT font = style.CreateFont(textFontPx);
  // The old font is fetched before the EDIT gets the new one and deleted after, so the EDIT does
  // not hold a deleted font.
  auto old = reinterpret_cast<HFONT>(SendMessageW(textEdit, WM_GETFONT, 0, 0));
  SendMessageW(textEdit, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  if (old) DeleteObject(old);
  if (textBgBrush) DeleteObject(textBgBrush);
  textBgBrush = style.background ? CreateSolidBrush(style.fillColor) : nullptr;
  LayoutTextEdit();
  InvalidateRect(textEdit, nullptr, TRUE);
}

HBRUSH CEditorCanvas::TextEditColours(HDC dc) {
  const SAnnotation style = EditedStyle();
  SetTextColor(dc, style.color & 0xFFFFFF);
  if (textBgBrush) {
    SetBkColor(dc, style.fillColor & 0xFFFFFF);
    return textBgBrush;
  }
  // A background that contrasts with the text's colour.
  const int r = GetRValue(style.color), g = GetGValue(style.color), b = GetBValue(style.color);
  // The weights add up to 1000, so the result is 0 to 255. Pure red gives 76 and a light
  // background; yellow gives 225 and a dark one.
  const int luminance = (r * 299 + g * 587 + b * 114) / 1000;
  const COLORREF back = luminance < 128 ? RGB(248, 250, 252) : RGB(32, 32, 36);
  COLORREF kept = 0;
  if (!textContrastBrush || !plat::BrushColor(textContrastBrush, kept) || kept != back) {
    if (textContrastBrush) DeleteObject(textContrastBrush);
    textContrastBrush = CreateSolidBrush(back);
  }
  SetBkColor(dc, back);
  return textContrastBrush;
}

// Closes the box; keep false discards what was typed. The state is copied to locals and reset
// before the window goes, because destroying the EDIT can call back into the canvas.
void CEditorCanvas::CommitTextEdit(bool keep) {
  if (!textEdit) return;
  HWND edit = textEdit;
  textEdit = nullptr;  // a focus loss while the EDIT goes finds no open box
  const int i = textEditIndex;
  textEditIndex = -1;
  const POINT anchor = textAnchor;
  textWrapWidth = 0;
  textFontPx = 0;
  std::wstring text;
  if (keep) {
    text = annot::NormalizeNewlines(WindowText(edit));
    if (Blank(text)) text.clear();
  }
  auto font = reinterpret_cast<HFONT>(SendMessageW(edit, WM_GETFONT, 0, 0));
  DestroyWindow(edit);
  if (font) DeleteObject(font);
  if (textBgBrush) DeleteObject(textBgBrush);
  textBgBrush = nullptr;
  // Destroying the focused EDIT can leave this thread without a focus; the canvas takes it then,
  // but not from another window that has it.
  if (hwnd && !GetFocus()) SetFocus(hwnd);
  const bool existing = document && i >= 0 && static_cast<std::size_t>(i) < document->annotations.size() &&
                        document->annotations[static_cast<std::size_t>(i)].kind == kToolText;
  if (!keep || !document) {
    Repaint();
    return;
  }
  if (text.empty()) {
    if (!existing) {
      Repaint();
      return;
    }
    document->RemoveAnnotation(static_cast<std::size_t>(i), false);
    selected = handleDrag = hoverHandle = -1;
    moving = false;
    editorlog::Log(L"[Editor] 텍스트 비움 → 삭제 idx=%d", i);
  } else if (i < 0 || static_cast<std::size_t>(i) >= document->annotations.size()) {
    AddTextAnnotation(anchor, text);
    return;
  } else {
    SAnnotation& a = document->annotations[static_cast<std::size_t>(i)];
    const bool textChanged = a.kind == kToolText && text != a.text;
    // The clamp is tried on a copy, because the annotation must stay unchanged until PushHistory
    // has recorded it.
    SAnnotation copy = a;
    if (textChanged) copy.text = text;
    const bool boxChanged = a.kind == kToolText && ClampTextToImage(copy, true);
    if (textChanged) {
      // One step for the new text and the box it needs: the state before is what Undo shows.
      document->historyLost = false;
      document->mergeOpen = false;
      document->PushHistory(CEditorDocument::kAnnotationsOnly, nullptr);
      SAnnotation& b = document->annotations[static_cast<std::size_t>(i)];
      b.text = text;
      if (boxChanged && !copy.points.empty()) {
        b.points.front() = copy.points.front();
        b.boxWidth = copy.boxWidth;
        b.boxHeight = copy.boxHeight;
      }
      document->modified = true;
    } else if (boxChanged && !copy.points.empty()) {
      document->SetTextBox(static_cast<std::size_t>(i), copy.points.front(), copy.boxWidth, copy.boxHeight, copy.angle);
    }
    if (!textChanged && !boxChanged) {
      Repaint();
      return;
    }
  }
  if (listener) listener->OnDocumentChanged();
  Repaint();
  NotifySelection();
}

void CEditorCanvas::AddTextAnnotation(POINT anchor, const std::wstring& text) {
  if (!ValidDocument() || text.empty()) return;
  if (anchor.x < 0 || anchor.y < 0 || anchor.x >= document->raster.width || anchor.y >= document->raster.height) {
    editorlog::Log(L"[Editor] 텍스트 이미지 밖 무시 (%d,%d)", static_cast<int>(anchor.x), static_cast<int>(anchor.y));
    return;
  }
  SAnnotation a = CurrentTextStyle();
  a.points.assign(1, anchor);
  a.text = text;
  if (ClampTextToImage(a, true)) {
    editorlog::Log(L"[Editor] 텍스트 상자 클램프 (%d,%d) → (%d,%d) 폭=%d", static_cast<int>(anchor.x),
                   static_cast<int>(anchor.y), static_cast<int>(a.points[0].x), static_cast<int>(a.points[0].y), a.boxWidth);
  }
  const std::size_t before = document->annotations.size();
  document->AddAnnotation(a);
  // AddAnnotation may leave the list as it was, so the new text is selected only if the count
  // grew.
  if (document->annotations.size() > before) {
    selected = static_cast<int>(document->annotations.size()) - 1;
    handleDrag = hoverHandle = -1;
    moving = false;
  }
  const std::wstring face = a.fontName.empty() ? std::wstring(L"Segoe UI") : a.fontName;
  editorlog::Log(L"[Editor] 텍스트 확정 글꼴=%s 크기=%d 스타일=%s 정렬=%d 배경=%d 길이=%d", face.c_str(), a.size,
                 StyleLetters(a).c_str(), static_cast<int>(a.align), a.background ? 1 : 0, static_cast<int>(text.size()));
  if (listener) listener->OnDocumentChanged();
  Repaint();
  NotifySelection();
}

// Makes the text fit the image by changing a, and returns whether its position or box differs from
// what came in. With keepX the left edge stays and the text wraps: image 400 wide, x 350 and text
// 120 wide give boxWidth 50. Without it the text moves, here to x 280, and wraps at the image's
// width if it is wider than the image.
bool CEditorCanvas::ClampTextToImage(SAnnotation& a, bool keepX) const {
  if (a.points.empty() || !ValidDocument()) return false;
  const int w = document->raster.width, h = document->raster.height;
  const POINT entry = a.points.front();
  const int entryW = a.boxWidth, entryH = a.boxHeight;
  LONG x = std::clamp<LONG>(entry.x, 0, w - 1), y = std::clamp<LONG>(entry.y, 0, h - 1);
  int limit = 0;
  if (keepX) {
    if (w - x < a.boxWidth) a.boxWidth = static_cast<int>(w - x);
    limit = static_cast<int>(h - y);
  } else {
    if (w < a.boxWidth) a.boxWidth = w;
    limit = h;
  }
  if (limit < a.boxHeight) a.boxHeight = limit;
  a.points.front() = POINT{x, y};
  canvasui::TextBox m = canvasui::MeasureText(a);
  const long mw = std::lroundf(m.width);
  long mh = std::lroundf(m.height);
  if (x + mw > w) {
    if (keepX || mw > w) {
      if (!keepX) x = 0;
      a.boxWidth = std::max(1, static_cast<int>(w - x));
      a.points.front() = POINT{x, y};
      // A narrower box wraps into more lines, so the height is measured again before y is settled.
      m = canvasui::MeasureText(a);
      mh = std::lroundf(m.height);
    } else {
      x = static_cast<LONG>(w - mw);
    }
  }
  // Image height 300, text height 40 and y 280 give y 260; a text taller than the image starts at
  // 0.
  if (y + mh > h) y = static_cast<LONG>(std::max(0L, h - mh));
  a.points.front() = POINT{x, y};
  return x != entry.x || y != entry.y || a.boxWidth != entryW || a.boxHeight != entryH;
}

// Corrects a drag of the selected text so that it stays inside, and returns true if the clamp
// changed anything. A delta of 50 that puts x at 330 where 310 is the limit becomes 30. Box
// changes stay in the copy.
bool CEditorCanvas::ClampMoveDelta(int& dx, int& dy) const {
  if (SelectionCategory() != 2) return false;
  SAnnotation copy = document->annotations[static_cast<std::size_t>(selected)];
  for (POINT& p : copy.points) {
    p.x += dx;
    p.y += dy;
  }
  const POINT moved = copy.points.front();
  if (!ClampTextToImage(copy, false)) return false;
  dx += static_cast<int>(copy.points.front().x - moved.x);
  dy += static_cast<int>(copy.points.front().y - moved.y);
  return true;
}
