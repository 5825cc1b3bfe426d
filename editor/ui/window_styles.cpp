// The window's tool styles: selecting a tool, showing its style in the property bar and giving
// it to the canvas, the Outline/Fill switch, saving the styles and reloading them after another
// window changed them.
#include "editor/base/editor_log.h"
#include "editor/base/editor_settings.h"
#include "editor/ui/editor_window.h"
#include "editor/ui/emoji/emoji_table.h"
#include "editor/ui/window_utils.h"

namespace {

// Tool switches under way; a tool change the canvas reports meanwhile is the switch's own.
int g_toolSwitchDepth = 0;

// The same two kinds whose annotations accept the fill bits in ApplyStyleToSelection.
bool IsFillTool(int tool) { return tool == 5 || tool == 6; }

}  // namespace

namespace editorwin {
// A depth rather than a flag, so a nested SelectTool that ends does not report the outer switch as
// finished.
bool ToolSwitchInProgress() { return g_toolSwitchDepth > 0; }
}  // namespace editorwin

void CEditorWindow::ResetToolStyles() {
  for (int tool = 0; tool < kToolCount; ++tool) styles[tool] = ToolStyle::Defaults(tool);
}

// Copies the bar's switch back into the slot of propertyTool, the tool the bar is bound to. Call
// it before fillMode or propertyTool changes, or the user's choice is lost or lands in another
// slot.
void CEditorWindow::StoreFillSwitch() {
  if (!IsFillTool(propertyTool)) return;
  if (toolbar.fillMode == styles[propertyTool].fillSwitch) return;
  styles[propertyTool].fillSwitch = toolbar.fillMode;
  SaveToolStyle(propertyTool);
}

// Going from 5 to 6 stores the bar's mode in slot 5, loads slot 6 and then moves propertyTool.
// Moving propertyTool first would write tool 5's mode into slot 6.
void CEditorWindow::BindFillSwitch(int tool) {
  StoreFillSwitch();
  if (tool >= 0 && tool < kToolCount) toolbar.fillMode = styles[tool].fillSwitch;
  toolbar.LayoutPropertyBar();
  if (toolbar.hwnd) InvalidateRect(toolbar.hwnd, nullptr, FALSE);
  propertyTool = tool;
}

void CEditorWindow::SelectTool(int tool) {
  if (tool < 0 || tool >= kToolCount) return;
  // Either raster number leads to the current mode: with rasterIsBlur set, a request for 11
  // selects 12.
  if (tool == 11 || tool == 12) tool = rasterIsBlur ? 12 : 11;
  // The outgoing tool's switch and pending saves are settled before any state moves to the new
  // tool.
  StoreFillSwitch();
  FlushPendingStyles();
  // Raised before canvas.SetTool and lowered after the last update. A return added in between
  // would leave the switch marked as under way for good.
  ++g_toolSwitchDepth;
  currentTool = tool;
  canvas.SetTool(tool);
  ApplyToolStyle(tool);
  toolbar.currentTool = tool;
  if (tool == 11 || tool == 12) toolbar.blur = tool == 12;
  if (toolbar.EffectiveTool() != 10) toolbar.HideEmojiPicker();
  toolbar.LayoutStrip();
  if (toolbar.hwnd) InvalidateRect(toolbar.hwnd, nullptr, FALSE);
  if (tool != 13) {
    toolbar.SetCropSize(0, 0);
    toolbar.LayoutPropertyBar();
  }
  // Runs after ApplyToolStyle, so with tool 0 a selected text's style replaces the values just
  // shown.
  UpdatePropertyContext();
  --g_toolSwitchDepth;
  // Tools 1 to 12 are remembered; 0 and 13 are not, nor is a tool selected while restoringTool is
  // set.
  if (restoringTool || !prefs || tool < 1 || tool > 12) return;
  const std::wstring name = ToolName(tool);
  if (editorsettings::SameName(prefs->lastTool, name)) return;
  prefs->lastTool = name;
  editorsettings::WriteString(L"EditorLastTool", name);
}

// Loads a slot into the bar, then into the canvas, and lets a selected shape have the last word on
// the bar. It saves nothing itself, though BindFillSwitch may save the switch of the tool being
// left.
void CEditorWindow::ApplyToolStyle(int tool) {
  if (tool < 0 || tool >= kToolCount) return;
  const ToolStyle& s = styles[tool];
  toolbar.SetColor(s.color);
  ToolStyle::ThicknessRange(tool, toolbar.thicknessMin, toolbar.thicknessMax, toolbar.thicknessScale);
  toolbar.thickness = s.thickness;
  toolbar.SetTextSize(s.textSize);
  toolbar.strength = s.strength < 0 ? 0 : (s.strength > 2 ? 2 : s.strength);
  toolbar.opacity = s.opacity;
  toolbar.SetFillColor(s.fillColor);
  toolbar.fillOpacity = s.fillOpacity;
  BindFillSwitch(tool);
  toolbar.emojiIndex = s.emojiIndex;
  toolbar.SetFontName(s.fontName);
  toolbar.SetTextStyle(s.bold, s.italic, s.underline, s.strikeout);
  toolbar.align = s.align >= 3 ? 0 : s.align;
  toolbar.textBackground = s.textBackground;
  if (toolbar.hwnd) InvalidateRect(toolbar.hwnd, nullptr, FALSE);

  const bool textSelected = canvas.selected >= 0 && static_cast<std::size_t>(canvas.selected) < document.annotations.size() &&
                            document.annotations[static_cast<std::size_t>(canvas.selected)].kind == 8;
  // While a text annotation is selected, the canvas keeps its values unless the text tool itself
  // is being applied.
  if (tool == 8 || !textSelected) {
    canvas.color = s.color;
    canvas.strokeWidth = s.thickness;
    canvas.textSize = s.textSize;
    canvas.regionStrength = s.strength;
    canvas.opacity = static_cast<std::uint8_t>(s.opacity);
    canvas.textBgColor = s.fillColor;
    canvas.textBgOpacity = static_cast<std::uint8_t>(s.fillOpacity);
    canvas.fontName = s.fontName;
    canvas.bold = s.bold;
    canvas.italic = s.italic;
    canvas.underline = s.underline;
    canvas.strikeout = s.strikeout;
    canvas.textAlign = s.align;
    canvas.textBgBox = s.textBackground;
    canvas.emojiText = s.emojiIndex >= 0 && static_cast<std::size_t>(s.emojiIndex) < emoji::kCount
                           ? std::wstring(emoji::kTable[s.emojiIndex].glyph)
                           : std::wstring();
  }
  // Must come last: the selected annotation's own values replace the tool's in the bar, while the
  // canvas keeps the tool's.
  if (canvas.SelectionCategory() > 2 && canvas.selected >= 0 &&
      static_cast<std::size_t>(canvas.selected) < document.annotations.size())
    ShowAnnotationStyle(canvas.ToUiStyle(document.annotations[static_cast<std::size_t>(canvas.selected)]));
}

// Touches the bar alone; the canvas keeps its values.
void CEditorWindow::ShowToolStyle(int tool) {
  if (tool < 0 || tool >= kToolCount) return;
  const ToolStyle& s = styles[tool];
  ToolStyle::ThicknessRange(tool, toolbar.thicknessMin, toolbar.thicknessMax, toolbar.thicknessScale);
  toolbar.thickness = s.thickness;
  toolbar.SetColor(s.color);
  toolbar.opacity = s.opacity;
  toolbar.SetFillColor(s.fillColor);
  toolbar.fillOpacity = s.fillOpacity;
  BindFillSwitch(tool);
}

// The fill switch comes from the slot of the annotation's kind, since the annotation supplies
// colours, width and opacities but no switch.
void CEditorWindow::ShowAnnotationStyle(const SAnnotation& a) {
  if (a.kind < 1 || a.kind > 7) return;
  ToolStyle::ThicknessRange(a.kind, toolbar.thicknessMin, toolbar.thicknessMax, toolbar.thicknessScale);
  toolbar.thickness = a.width;
  toolbar.SetColor(a.color);
  toolbar.opacity = a.opacity;
  toolbar.SetFillColor(a.fillColor);
  toolbar.fillOpacity = a.fillOpacity;
  BindFillSwitch(a.kind);
}

// Fills slot 8 in memory without saving or showing it; ShowTextStyle does the showing. Size keeps
// the 4 to 200 range of OnTextSizeChanged, so 2 becomes 4.
void CEditorWindow::TakeTextStyle(const SAnnotation& a) {
  ToolStyle& t = styles[8];
  t.color = a.color;
  t.textSize = a.size < 4 ? 4 : (a.size > 200 ? 200 : a.size);
  t.opacity = a.opacity;
  t.fillColor = a.fillColor;
  t.fillOpacity = a.fillOpacity;
  t.fontName = a.fontName.empty() ? L"Segoe UI" : a.fontName;
  t.bold = a.bold;
  t.italic = a.italic;
  t.underline = a.underline;
  t.strikeout = a.strikeout;
  t.align = a.align > 2 ? 2 : a.align;
  t.textBackground = a.background;
}

void CEditorWindow::ShowTextStyle() {
  const ToolStyle& t = styles[8];
  toolbar.SetColor(t.color);
  toolbar.SetTextSize(t.textSize);
  toolbar.opacity = t.opacity;
  toolbar.SetFillColor(t.fillColor);
  toolbar.fillOpacity = t.fillOpacity;
  toolbar.SetFontName(t.fontName);
  toolbar.SetTextStyle(t.bold, t.italic, t.underline, t.strikeout);
  toolbar.align = t.align >= 3 ? 0 : t.align;
  toolbar.textBackground = t.textBackground;
}

// An active tool wins over the selection: with tool 5 active and a kind 3 annotation selected the
// result is 5. The result 0 is a usable slot too, so with no tool and no selection the handlers
// edit styles[0].
int CEditorWindow::StyleContextKind() {
  if (currentTool != 0) return currentTool;
  if (canvas.selected < 0 || static_cast<std::size_t>(canvas.selected) >= document.annotations.size()) return 0;
  const SAnnotation& a = document.annotations[static_cast<std::size_t>(canvas.selected)];
  if (a.kind == 8) return 8;
  if (canvas.SelectionCategory() > 2 && a.kind >= 1 && a.kind <= 7) return a.kind;
  return 0;
}

void CEditorWindow::UpdatePropertyContext() {
  // 14 stands when no selected annotation sets the context, including whenever a tool is active.
  int kind = 14;
  if (currentTool == 0 && canvas.selected >= 0 && static_cast<std::size_t>(canvas.selected) < document.annotations.size()) {
    const SAnnotation& a = document.annotations[static_cast<std::size_t>(canvas.selected)];
    if (a.kind == 8) {
      ShowTextStyle();
      kind = 8;
    } else if (canvas.SelectionCategory() > 2 && a.kind >= 1 && a.kind <= 7) {
      // Only the kind is set here; a shape's values reach the bar through ShowAnnotationStyle.
      kind = a.kind;
    }
  }
  toolbar.SetPropertyTool(kind);
}

// Returns true only if the document took the change, which OnFillColorChanged relies on before
// updating the bar.
bool CEditorWindow::ApplyStyleToSelection(unsigned mask, const SAnnotation& style, int mergeId) {
  if (canvas.SelectionCategory() <= 2 || canvas.selected < 0 ||
      static_cast<std::size_t>(canvas.selected) >= document.annotations.size())
    return false;
  const std::size_t index = static_cast<std::size_t>(canvas.selected);
  const int kind = document.annotations[index].kind;
  // Keeps a change meant for the active tool off a selected annotation of another kind.
  if (kind != StyleContextKind()) return false;
  unsigned allowed = 0;
  if (kind == 3 || kind == 4) allowed = 1 | 2 | 4;
  else if (kind == 5 || kind == 6) allowed = 1 | 2 | 4 | 8 | 16;
  else if (kind == 1 || kind == 2 || kind == 7) allowed = 1 | 2;
  // Bits the kind does not support are dropped: opacity (4) on kind 2, which allows 3, leaves 0
  // and nothing happens.
  mask &= allowed;
  if (!mask) return false;
  SAnnotation applied = style;
  // The bar's width is converted for the image in a copy; the caller's style stays unchanged.
  if (mask & 2) applied.width = canvas.ToImageWidth(kind, style.width);
  if (!document.ApplyStyle(index, applied, mask, mergeId)) return false;
  OnDocumentChanged();
  if (canvas.hwnd) InvalidateRect(canvas.hwnd, nullptr, FALSE);
  return true;
}

void CEditorWindow::SaveToolStyle(int tool) {
  if (!prefs || tool < 0 || tool >= kToolCount) return;
  const std::wstring record = ToolStyle::Format(tool, styles[tool]);
  if (record.empty()) return;
  prefs->SaveStyleRecord(ToolName(tool), record);
  // Read back from the cache, so ReloadStylesIfChanged finds this window's own save equal and
  // keeps the slot.
  savedStyleText[tool] = editorsettings::FindRecord(prefs->stylesCache, ToolName(tool));
}

// Stops the timer first, then saves each marked tool and clears the mask. Bits for tools 5 and 7
// (160) return 2.
int CEditorWindow::FlushPendingStyles() {
  if (hwnd) KillTimer(hwnd, 1);
  int saved = 0;
  for (int tool = 0; tool < kToolCount; ++tool) {
    if (pendingStyleSaves & (1u << tool)) {
      SaveToolStyle(tool);
      ++saved;
    }
  }
  pendingStyleSaves = 0;
  return saved;
}

void CEditorWindow::ReloadStylesIfChanged() {
  if (!prefs || !toolbar.hwnd || !canvas.hwnd) return;
  std::wstring stored;
  editorsettings::ReadString(L"EditorStyles", stored);
  std::vector<std::wstring> records;
  editorsettings::SplitList(stored, records);
  const std::wstring normalised = editorsettings::JoinList(records, editorsettings::kStyleRecords);
  // Compared in normalised form, so the generation moves when records differ.
  if (!editorsettings::SameRecords(normalised, prefs->stylesCache)) {
    prefs->stylesCache = normalised;
    ++prefs->generation;
  }
  const auto generation = static_cast<std::uint32_t>(prefs->generation);
  // The generation lives in prefs, so this window can be behind even when the cache already
  // matched the stored text.
  if (stylesGeneration == generation) return;
  const std::uint32_t old = stylesGeneration;
  // This window's unsaved edits are written before the records are compared, or a reload could
  // replace them.
  StoreFillSwitch();
  FlushPendingStyles();
  ToolStyle kept[kToolCount];
  for (int tool = 0; tool < kToolCount; ++tool) kept[tool] = styles[tool];
  // Records are parsed over defaults. Slots whose record is unchanged get their kept copy back,
  // and one whose record has vanished stays at its defaults.
  ResetToolStyles();
  int changed = 0;
  for (int tool = 0; tool < kToolCount; ++tool) {
    const std::wstring record = editorsettings::FindRecord(prefs->stylesCache, ToolName(tool));
    if (record == savedStyleText[tool]) {
      styles[tool] = kept[tool];
      continue;
    }
    // Noted before parsing, so a damaged record is not parsed and logged again while it stays the
    // same.
    savedStyleText[tool] = record;
    ++changed;
    if (!record.empty() && !ToolStyle::Parse(tool, record, styles[tool]))
      editorlog::Log(L"[Editor] 스타일 저장본 손상 — 기본값 유지 %s", record.c_str());
  }
  // Read again instead of reusing the earlier value, because the saves above also go through
  // prefs.
  stylesGeneration = static_cast<std::uint32_t>(prefs->generation);
  if (changed == 0) return;
  // A selected text's own style takes slot 8 over the reloaded one, so the bar keeps describing
  // that text.
  if (canvas.selected >= 0 && static_cast<std::size_t>(canvas.selected) < document.annotations.size() &&
      document.annotations[static_cast<std::size_t>(canvas.selected)].kind == 8)
    TakeTextStyle(canvas.ToUiStyle(document.annotations[static_cast<std::size_t>(canvas.selected)]));
  // Unbinds the bar first. Otherwise BindFillSwitch, called by ApplyToolStyle, would store the
  // bar's old mode over the fillSwitch just reloaded for tool 5 or 6.
  propertyTool = 14;
  ApplyToolStyle(currentTool);
  UpdatePropertyContext();
  editorlog::Log(L"[Editor] 스타일 다시 읽음 (다른 창 변경) 세대 %u → %u 칸=%d", old, stylesGeneration, changed);
}
