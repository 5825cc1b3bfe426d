// The property bar's style setters: each value goes to the tool style for the next
// annotation, to a selected Text when it differs there, and to the open text box.
#include <algorithm>

#include "editor/ui/canvas/editor_canvas.h"

namespace {

// An empty name counts as Segoe UI, so switching between the two is no change. Otherwise the
// comparison is exact, including upper and lower case.
bool SameFace(const std::wstring& a, const std::wstring& b) {
  const std::wstring& x = a.empty() ? std::wstring(L"Segoe UI") : a;
  const std::wstring& y = b.empty() ? std::wstring(L"Segoe UI") : b;
  return x == y;
}


// The selected Text a setter may change: selected, and no box open or the box on that text.
struct TextTarget {
  bool ok = false;
  // Filled only when ok is true. It holds the text's full style, so a setter changes one field and
  // passes on the rest unchanged.
  SAnnotation copy;
};

TextTarget SelectedText(const CEditorCanvas& c) {
  TextTarget t;
  if (c.SelectionCategory() != 2) return t;
  // With a box open on another text or on a new one, the selected text is left alone and the
  // setter affects only the tool style and the box.
  if (c.textEdit && c.textEditIndex != c.selected) return t;
  t.ok = true;
  t.copy = c.document->annotations[static_cast<std::size_t>(c.selected)];
  return t;
}

}  // namespace

// The setters hand over a whole style. If every field already matches, the document is not edited
// and the listener is not called.
void CEditorCanvas::ApplyTextStyleToSelection(const SAnnotation& style) {
  if (SelectionCategory() != 2) return;
  const SAnnotation& a = document->annotations[static_cast<std::size_t>(selected)];
  if (SameFace(a.fontName, style.fontName) && a.bold == style.bold && a.italic == style.italic &&
      a.underline == style.underline && a.strikeout == style.strikeout && a.align == style.align &&
      a.background == style.background && a.fillColor == style.fillColor && a.fillOpacity == style.fillOpacity &&
      a.size == style.size && a.color == style.color && a.opacity == style.opacity)
    return;
  document->SetTextStyle(static_cast<std::size_t>(selected), style);
  if (listener) listener->OnDocumentChanged();
  Repaint();
}

void CEditorCanvas::SetColor(COLORREF c) {
  color = c;
  TextTarget t = SelectedText(*this);
  if (t.ok && t.copy.color != c) {
    t.copy.color = c;
    ApplyTextStyleToSelection(t.copy);
  }
  // A colour change needs only a redraw of the box; TRUE has its background erased as well.
  if (textEdit) InvalidateRect(textEdit, nullptr, TRUE);
}

// The tool style keeps the plain size, limited to 4 to 200, while the annotation stores it
// multiplied by StyleScale(): 24 at a scale of 2 is stored as 48.
void CEditorCanvas::SetTextSize(int size) {
  const int previous = textSize;
  textSize = std::clamp(size, 4, 200);
  TextTarget t = SelectedText(*this);
  bool updated = false;
  const int scaled = textSize * StyleScale();
  if (t.ok && t.copy.size != scaled) {
    t.copy.size = scaled;
    ApplyTextStyleToSelection(t.copy);
    updated = true;
  }
  // A selected text can have a different size even when the tool's value did not change, so an
  // update of either one restyles the box.
  if (textEdit && (updated || textSize != previous)) RestyleTextEdit();
}

void CEditorCanvas::SetOpacity(int alpha) {
  // The limit is applied before narrowing to 8 bits; without it 256 would wrap to 0 and turn
  // opaque into invisible.
  opacity = static_cast<std::uint8_t>(std::clamp(alpha, 0, 255));
  TextTarget t = SelectedText(*this);
  if (t.ok && t.copy.opacity != opacity) {
    t.copy.opacity = opacity;
    ApplyTextStyleToSelection(t.copy);
  }
}

void CEditorCanvas::SetTextBgColor(COLORREF c) {
  textBgColor = c;
  TextTarget t = SelectedText(*this);
  if (t.ok && t.copy.fillColor != c) {
    t.copy.fillColor = c;
    ApplyTextStyleToSelection(t.copy);
  }
  if (textEdit) RestyleTextEdit();
}

void CEditorCanvas::SetTextBgOpacity(int alpha) {
  textBgOpacity = static_cast<std::uint8_t>(std::clamp(alpha, 0, 255));
  TextTarget t = SelectedText(*this);
  if (t.ok && t.copy.fillOpacity != textBgOpacity) {
    t.copy.fillOpacity = textBgOpacity;
    ApplyTextStyleToSelection(t.copy);
  }
}

void CEditorCanvas::SetFontName(const std::wstring& face) {
  // Compared before fontName is overwritten, as the old value is gone afterwards.
  const bool changed = !SameFace(fontName, face);
  fontName = face;
  TextTarget t = SelectedText(*this);
  if (t.ok && !SameFace(t.copy.fontName, face)) {
    t.copy.fontName = face;
    ApplyTextStyleToSelection(t.copy);
  }
  // A box on an existing text is restyled even if the tool style stayed the same, because that
  // text may have had another font.
  if (textEdit && (changed || textEditIndex >= 0)) RestyleTextEdit();
}

void CEditorCanvas::SetFontFlags(bool b, bool i, bool u, bool s) {
  // All four flags are compared with the old tool style before any is stored. The selected text is
  // compared separately below, since its flags can differ from the tool's.
  const bool changed = b != bold || i != italic || u != underline || s != strikeout;
  bold = b;
  italic = i;
  underline = u;
  strikeout = s;
  TextTarget t = SelectedText(*this);
  if (t.ok && (t.copy.bold != b || t.copy.italic != i || t.copy.underline != u || t.copy.strikeout != s)) {
    t.copy.bold = b;
    t.copy.italic = i;
    t.copy.underline = u;
    t.copy.strikeout = s;
    ApplyTextStyleToSelection(t.copy);
  }
  if (textEdit && (changed || textEditIndex >= 0)) RestyleTextEdit();
}

void CEditorCanvas::SetTextAlign(int align) {
  // Limited to 0 to 2, so the narrowing to 8 bits below loses nothing.
  textAlign = std::clamp(align, 0, 2);
  TextTarget t = SelectedText(*this);
  if (t.ok && t.copy.align != textAlign) {
    t.copy.align = static_cast<std::uint8_t>(textAlign);
    ApplyTextStyleToSelection(t.copy);
  }
}

void CEditorCanvas::SetTextBgBox(bool on) {
  // Tells whether the tool's own setting changed; a box on a new text is restyled only in that
  // case.
  const bool changed = on != textBgBox;
  textBgBox = on;
  TextTarget t = SelectedText(*this);
  if (t.ok && t.copy.background != on) {
    t.copy.background = on;
    ApplyTextStyleToSelection(t.copy);
  }
  if (textEdit && (changed || textEditIndex >= 0)) RestyleTextEdit();
}
