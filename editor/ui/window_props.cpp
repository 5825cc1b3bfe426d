// The window's property slots: each value the property bar reports is clamped, stored in the
// tool style of the context kind, saved at once or after a pause, applied to the selected
// annotation and handed to the canvas.
#include <algorithm>

#include "editor/base/editor_log.h"
#include "editor/ui/editor_window.h"
#include "editor/ui/emoji/emoji_table.h"

namespace {

// Turns property bar events into changes of the window's styles array and the canvas.
// StyleContextKind picks the slot in most handlers, while strength goes by currentTool and emoji
// by slot 10. A style handler compares the value with its slot and saves on a difference, through
// DeferStyleSave for thickness and the two opacities and through SaveToolStyle otherwise. Colour,
// thickness, opacity, fill colour and fill opacity also go to ApplyStyleToSelection, as mask bits
// 1, 2, 4, 8 and 16. OnSliderReleased then writes what is still pending.
bool ValidKind(int kind) { return kind >= 0 && kind < kToolCount; }

// The thickness range of the kind the window holds its styles to.
int ClampThickness(int kind, int value) {
  // The result goes to the slot, the canvas and the selected annotation alike. A value of 2
  // becomes 4 for kind 2, stays 2 for kind 7 and becomes 16 for kind 10.
  switch (kind) {
    case 2: return std::clamp(value, 4, 21);
    case 7: return std::clamp(value, 0, 40);
    case 10: return std::clamp(value, 16, 256);
    default: return std::clamp(value, 1, 24);
  }
}

}  // namespace

void CEditorWindow::DeferStyleSave(int tool) {
  if (!ValidKind(tool)) return;
  // Without a window there is no timer to wait on, so the style is saved now.
  if (!hwnd) {
    SaveToolStyle(tool);
    return;
  }
  // One bit per tool lets several tools share one timer: tools 2 and 7 give 4 | 128 = 132. A tool
  // number must stay below 32 to fit. Setting timer 1 again restarts its 300 ms, so a run of quick
  // changes ends in one save.
  pendingStyleSaves |= 1u << tool;
  SetTimer(hwnd, 1, 300, nullptr);
}

void CEditorWindow::OnColorChanged(COLORREF color) {
  const int kind = StyleContextKind();
  if (!ValidKind(kind)) return;
  if (styles[kind].color != color) {
    styles[kind].color = color;
    SaveToolStyle(kind);
  }
  SAnnotation style;
  style.color = color;
  ApplyStyleToSelection(1, style, 0);
  canvas.SetColor(color);
}

void CEditorWindow::OnThicknessChanged(int value) {
  const int kind = StyleContextKind();
  if (!ValidKind(kind)) return;
  const int clamped = ClampThickness(kind, value);
  // The bar is corrected when clamping changed its value: 55 for kind 7 comes back as 40.
  if (clamped != value) {
    toolbar.thickness = clamped;
    toolbar.RepaintPropertyBar();
  }
  if (styles[kind].thickness != clamped) {
    styles[kind].thickness = clamped;
    DeferStyleSave(kind);
  }
  SAnnotation style;
  style.width = clamped;
  // Thickness, opacity and fill opacity pass their own merge ids 1, 2 and 3; the colours pass 0.
  ApplyStyleToSelection(2, style, 1);
  canvas.strokeWidth = clamped;
}

void CEditorWindow::OnTextSizeChanged(int size) {
  const int kind = StyleContextKind();
  if (!ValidKind(kind)) return;
  // Text size has no bit in the ApplyStyleToSelection mask, so it reaches the text through the
  // canvas call below.
  size = std::clamp(size, 4, 200);
  if (styles[kind].textSize != size) {
    styles[kind].textSize = size;
    SaveToolStyle(kind);
  }
  canvas.SetTextSize(size);
}

void CEditorWindow::OnStrengthChanged(int level) {
  // Goes by the active tool, not StyleContextKind, so a selected annotation never redirects the
  // strength to another slot.
  if (!ValidKind(currentTool)) return;
  level = std::clamp(level, 0, 2);
  if (styles[currentTool].strength != level) {
    styles[currentTool].strength = level;
    SaveToolStyle(currentTool);
  }
  canvas.regionStrength = level;
}

void CEditorWindow::OnRegionModeChanged(bool blur) {
  // Must be set before SelectTool, which replaces 11 or 12 by what rasterIsBlur says and would
  // otherwise return to the old mode.
  rasterIsBlur = blur;
  toolbar.blur = blur;
  toolbar.RepaintPropertyBar();
  if (currentTool == 11 || currentTool == 12) SelectTool(11 + (blur ? 1 : 0));
}

void CEditorWindow::OnCropCommand(bool apply) {
  if (canvas.tool != 13) return;
  if (apply) canvas.ApplyCrop();
  else canvas.CancelCrop();
}

void CEditorWindow::OnNumberReset() {
  document.nextNumber = 1;
  document.numberFloor = 1;
  document.mergeOpen = false;
  toolbar.SetNextNumber(1);
}

void CEditorWindow::OnOpacityChanged(int alpha) {
  const int kind = StyleContextKind();
  if (!ValidKind(kind)) return;
  // Clamping comes before the cast to eight bits below: 300 becomes 255, where the bare cast would
  // give 44.
  alpha = std::clamp(alpha, 0, 255);
  if (styles[kind].opacity != alpha) {
    styles[kind].opacity = alpha;
    DeferStyleSave(kind);
  }
  SAnnotation style;
  style.opacity = static_cast<std::uint8_t>(alpha);
  ApplyStyleToSelection(4, style, 2);
  canvas.SetOpacity(alpha);
}

void CEditorWindow::OnFillColorChanged(COLORREF color) {
  const int kind = StyleContextKind();
  if (!ValidKind(kind)) return;
  // 1. A selected annotation of the kind takes the colour, and a half-transparent fill when it
  // had none, in one undo step.
  if (canvas.selected >= 0 && static_cast<std::size_t>(canvas.selected) < document.annotations.size() &&
      document.annotations[static_cast<std::size_t>(canvas.selected)].kind == kind) {
    const SAnnotation& selected = document.annotations[static_cast<std::size_t>(canvas.selected)];
    SAnnotation style;
    style.fillColor = color;
    unsigned mask = 8;
    // Read before the style is applied, since applying it changes the annotation's fill opacity.
    const bool turnOn = selected.fillOpacity == 0;
    if (turnOn) {
      style.fillOpacity = 128;
      mask |= 16;
    }
    // False for kinds that take no fill, such as 3, so the bar's fill opacity stays as it was.
    if (ApplyStyleToSelection(mask, style, 0) && turnOn) {
      toolbar.fillOpacity = 128;
      toolbar.RepaintPropertyBar();
    }
  }
  // 2. The style's colour.
  const bool changed = styles[kind].fillColor != color;
  styles[kind].fillColor = color;
  canvas.SetTextBgColor(color);
  // 3. A shape style without fill gets the half-transparent one at once.
  if (kind != 8 && styles[kind].fillOpacity == 0) {
    styles[kind].fillOpacity = 128;
    // ApplyToolStyle loads the switch from the slot back into the bar, so the bar's present mode
    // is stored first or it would jump back.
    styles[kind].fillSwitch = toolbar.fillMode;
    ApplyToolStyle(kind);
    SaveToolStyle(kind);
  } else if (changed) {
    SaveToolStyle(kind);
  }
}

void CEditorWindow::OnFillOpacityChanged(int alpha) {
  const int kind = StyleContextKind();
  if (!ValidKind(kind)) return;
  alpha = std::clamp(alpha, 0, 255);
  if (styles[kind].fillOpacity != alpha) {
    styles[kind].fillOpacity = alpha;
    DeferStyleSave(kind);
  }
  SAnnotation style;
  style.fillOpacity = static_cast<std::uint8_t>(alpha);
  ApplyStyleToSelection(16, style, 3);
  canvas.SetTextBgOpacity(alpha);
}

void CEditorWindow::OnEmojiChanged(int index) {
  // The order matters: the range is proved before the table is read, and the glyph pointer before
  // its first character. A refused index leaves style and canvas unchanged.
  if (index < 0 || static_cast<std::size_t>(index) >= emoji::kCount || !emoji::kTable[index].glyph ||
      !*emoji::kTable[index].glyph) {
    editorlog::Log(L"[Editor] 이모지 인덱스 범위 밖 %d (표 %d개)", index, static_cast<int>(emoji::kCount));
    return;
  }
  if (styles[10].emojiIndex != index) {
    styles[10].emojiIndex = index;
    SaveToolStyle(10);
  }
  canvas.emojiText = emoji::kTable[index].glyph;
}

void CEditorWindow::OnFontChanged(const std::wstring& face) {
  const int kind = StyleContextKind();
  if (!ValidKind(kind)) return;
  // An empty name is replaced before the comparison, so the slot and the canvas get the same face.
  const std::wstring stored = face.empty() ? std::wstring(L"Segoe UI") : face;
  if (styles[kind].fontName != stored) {
    styles[kind].fontName = stored;
    SaveToolStyle(kind);
  }
  canvas.SetFontName(stored);
}

void CEditorWindow::OnTextStyleChanged(bool bold, bool italic, bool underline, bool strikeout) {
  const int kind = StyleContextKind();
  if (!ValidKind(kind)) return;
  ToolStyle& s = styles[kind];
  // The four flags are compared together, so changing several costs one save.
  if (s.bold != bold || s.italic != italic || s.underline != underline || s.strikeout != strikeout) {
    s.bold = bold;
    s.italic = italic;
    s.underline = underline;
    s.strikeout = strikeout;
    SaveToolStyle(kind);
  }
  canvas.SetFontFlags(bold, italic, underline, strikeout);
}

void CEditorWindow::OnAlignChanged(int align) {
  const int kind = StyleContextKind();
  if (!ValidKind(kind)) return;
  align = std::clamp(align, 0, 2);
  if (styles[kind].align != align) {
    styles[kind].align = align;
    SaveToolStyle(kind);
  }
  canvas.SetTextAlign(align);
}

void CEditorWindow::OnTextBackgroundChanged(bool on) {
  const int kind = StyleContextKind();
  if (!ValidKind(kind)) return;
  if (styles[kind].textBackground != on) {
    styles[kind].textBackground = on;
    SaveToolStyle(kind);
  }
  canvas.SetTextBgBox(on);
}

void CEditorWindow::OnSliderReleased() {
  if (!hwnd) return;
  // Closes the merge before the flush, which saves at once instead of waiting for the timer.
  document.mergeOpen = false;
  FlushPendingStyles();
}
