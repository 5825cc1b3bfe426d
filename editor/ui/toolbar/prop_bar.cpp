// The property bar's state: its layout into the toolbar, the values the window pushes, its
// pointer input with the slider drags, the actions of its controls and their tooltips.
#include <algorithm>

#include "editor/base/editor_lang.h"
#include "editor/base/editor_log.h"
#include "editor/ui/emoji/emoji_table.h"
#include "editor/ui/toolbar/editor_toolbar.h"
#include "editor/ui/toolbar/prop_layout.h"
#include "platform/sys/color_dialog.h"

namespace {

constexpr UINT_PTR kTooltipTimer = 1;

bool InPalette(COLORREF c) {
  for (COLORREF p : edtoolbar::kPalette)
    if (p == c) return true;
  return false;
}

// The colour dialog's 16 custom colours, kept for the process.
COLORREF g_customColours[16] = {};

}  // namespace

bool CEditorToolbar::FillTarget() const {
  const int tool = EffectiveTool();
  return (tool == 5 || tool == 6) && fillMode;
}
COLORREF CEditorToolbar::TargetColor() const { return FillTarget() ? fillColor : color; }
int CEditorToolbar::TargetOpacity() const { return FillTarget() ? fillOpacity : opacity; }

void CEditorToolbar::RepaintPropertyBar() const {
  if (!hwnd) return;
  const RECT band{0, stripHeight, 32768, 32768};
  InvalidateRect(hwnd, &band, FALSE);
}

SPropBarInput CEditorToolbar::PropertyInput(HDC dc) const {
  SPropBarInput in;
  RECT client{};
  if (hwnd) GetClientRect(hwnd, &client);
  in.tool = EffectiveTool();
  in.dpi = static_cast<int>(dpi >= 48 && dpi <= 960 ? dpi : 96);
  in.left = 0;
  in.top = stripHeight;
  in.right = client.right;
  in.bottom = client.bottom;
  in.dc = dc;
  in.nextNumber = nextNumber;
  in.cropWidth = cropWidth;
  in.cropHeight = cropHeight;
  in.thickness = thickness;
  in.thicknessMax = thicknessMax;
  in.thicknessScale = thicknessScale;
  in.opacity = opacity;
  in.fillOpacity = fillOpacity;
  in.fillMode = fillMode;
  return in;
}

void CEditorToolbar::LayoutPropertyBar() {
  HDC dc = hwnd ? GetDC(hwnd) : CreateCompatibleDC(nullptr);
  const SPropBarLayout layout = edtoolbar::LayoutWithRefit(PropertyInput(dc));
  if (hwnd) ReleaseDC(hwnd, dc);
  else if (dc) DeleteDC(dc);
  prop = layout.rects;
  compactAlign = layout.compactAlign;
  textBgCaptionHidden = layout.textBgCaptionHidden;
  propLevel = layout.level;
  PlaceTextBoxes(prop.fontBox, prop.sizeBox);
  DumpLayout();
}

int CEditorToolbar::PropertyAt(POINT p) const { return edtoolbar::PropertyAt(prop, p); }

int CEditorToolbar::SliderValueAt(int id, int x) const {
  const int d = static_cast<int>(dpi >= 48 && dpi <= 960 ? dpi : 96);
  if (id == 100) return edtoolbar::SliderValue(prop.thickness, x, thicknessMin, thicknessMax, d);
  return edtoolbar::SliderValue(prop.opacity, x, 0, 255, d);
}

void CEditorToolbar::SetPropertyTool(int tool) {
  tool = std::min(tool, 14);
  if (tool == propertyTool) return;
  propertyTool = tool;
  if (EffectiveTool() != 10) HideEmojiPicker();
  LayoutPropertyBar();
  RepaintPropertyBar();
}

void CEditorToolbar::SetColor(COLORREF c) {
  color = c;
  if (!InPalette(c)) {
    customColor = c;
    customColorSet = true;
  }
  RepaintPropertyBar();
}

void CEditorToolbar::SetFillColor(COLORREF c) {
  fillColor = c;
  if (!InPalette(c)) {
    customColor = c;
    customColorSet = true;
  }
  RepaintPropertyBar();
}

void CEditorToolbar::SetTextSize(int size) {
  textSize = size;
  SyncSizeBox(false);
  RepaintPropertyBar();
}

void CEditorToolbar::SetFontName(const std::wstring& face) {
  fontName = face.empty() ? L"Segoe UI" : face;
  SyncFontBox();
}

void CEditorToolbar::SetTextStyle(bool b, bool i, bool u, bool s) {
  bold = b;
  italic = i;
  underline = u;
  strikeout = s;
  RepaintPropertyBar();
}

void CEditorToolbar::SetNextNumber(int number) {
  if (number == nextNumber) return;
  nextNumber = number;
  LayoutPropertyBar();
  RepaintPropertyBar();
}

void CEditorToolbar::SetCropSize(int w, int h) {
  cropWidth = w;
  cropHeight = h;
  LayoutPropertyBar();
  RepaintPropertyBar();
}

std::wstring CEditorToolbar::PropertyTooltip(int id) const {
  static const wchar_t* const kAlign[3] = {L"Editor.PropAlignLeft", L"Editor.PropAlignCenter", L"Editor.PropAlignRight"};
  switch (id) {
    case 8:
    case 821: return editorlang::Lang(L"Editor.PropCustomColor");
    case 800: return editorlang::Lang(L"Editor.PropBold");
    case 801: return editorlang::Lang(L"Editor.PropItalic");
    case 802: return editorlang::Lang(L"Editor.PropUnderline");
    case 803: return editorlang::Lang(L"Editor.PropStrike");
    case 810: return editorlang::Lang(compactAlign ? kAlign[std::clamp(align, 0, 2)] : kAlign[0]);
    case 811: return editorlang::Lang(kAlign[1]);
    case 812: return editorlang::Lang(kAlign[2]);
    case 820: return textBgCaptionHidden ? editorlang::Lang(L"Editor.PropTextBg") : std::wstring();
    default: return std::wstring();
  }
}

// Sets the dragged slider's value at x; notifies when it changed, or always when asked.
void CEditorToolbar::DragTo(int x, bool always) {
  if (thicknessDragging) {
    const int value = SliderValueAt(100, x);
    if (value == thickness && !always) return;
    thickness = value;
    RepaintPropertyBar();
    if (listener) listener->OnThicknessChanged(value);
  } else if (opacityDragging) {
    const int value = SliderValueAt(110, x);
    if (value == TargetOpacity() && !always) return;
    const bool fill = FillTarget();
    (fill ? fillOpacity : opacity) = value;
    RepaintPropertyBar();
    if (listener) {
      if (fill) listener->OnFillOpacityChanged(value);
      else listener->OnOpacityChanged(value);
    }
  }
}

void CEditorToolbar::OnPropMove(POINT p) {
  if (thicknessDragging || opacityDragging) {
    DragTo(p.x, false);
    return;
  }
  const int id = PropertyAt(p);
  if (id == propHover) return;
  HideTooltip();
  propHover = id;
  if (!PropertyTooltip(id).empty()) SetTimer(hwnd, kTooltipTimer, 450, nullptr);
  RepaintPropertyBar();
}

void CEditorToolbar::OnPropDown(POINT p, bool pickerWasOpen) {
  const int id = PropertyAt(p);
  if (id < 0) return;
  if (id == 799) {
    if (EmojiPickerVisible()) {
      HideEmojiPicker();
      return;
    }
    if (pickerWasOpen) return;
  }
  if (id == 100 || id == 110) {
    (id == 100 ? thicknessDragging : opacityDragging) = true;
    propPressed = id;
    SetCapture(hwnd);
    DragTo(p.x, true);
    return;
  }
  propPressed = id;
  SetCapture(hwnd);
  RepaintPropertyBar();
}

bool CEditorToolbar::ChooseColor(COLORREF start, COLORREF& out) {
  CHOOSECOLORW cc{};
  cc.lStructSize = sizeof cc;
  cc.hwndOwner = hwnd ? GetAncestor(hwnd, GA_ROOT) : nullptr;
  cc.rgbResult = start;
  cc.lpCustColors = g_customColours;
  cc.Flags = CC_FULLOPEN | CC_ANYCOLOR | CC_RGBINIT;
  if (!ChooseColorW(&cc)) return false;
  out = cc.rgbResult;
  return true;
}

void CEditorToolbar::PickColour(COLORREF c) {
  const bool fill = FillTarget();
  (fill ? fillColor : color) = c;
  RepaintPropertyBar();
  if (!listener) return;
  if (fill) listener->OnFillColorChanged(c);
  else listener->OnColorChanged(c);
}

void CEditorToolbar::RunPropAction(int id) {
  if (id >= 0 && id <= 7) {
    PickColour(edtoolbar::kPalette[id]);
  } else if (id == 8 || id == 821) {
    COLORREF chosen = 0;
    const COLORREF start = id == 821 ? fillColor : (customColorSet ? customColor : TargetColor());
    if (ChooseColor(start, chosen)) {
      const unsigned rgb = (static_cast<unsigned>(GetRValue(chosen)) << 16) | (GetGValue(chosen) << 8) | GetBValue(chosen);
      if (id == 821) {
        fillColor = chosen;
        editorlog::Log(L"[Editor] 텍스트 배경 색 %06X", rgb);
        if (listener) listener->OnFillColorChanged(chosen);
      } else {
        customColor = chosen;
        customColorSet = true;
        editorlog::Log(L"[Editor] 사용자 지정 색 %06X", rgb);
        PickColour(chosen);
      }
    }
    propHover = -1;
    if (hwnd) KillTimer(hwnd, kTooltipTimer);
    RepaintPropertyBar();
  } else if (id >= 300 && id <= 302) {
    strength = id - 300;
    RepaintPropertyBar();
    if (listener) listener->OnStrengthChanged(strength);
  } else if (id == 400 || id == 401) {
    blur = id == 401;
    RepaintPropertyBar();
    if (listener) listener->OnRegionModeChanged(blur);
  } else if (id == 402 || id == 403) {
    fillMode = id == 403;
    LayoutPropertyBar();
    RepaintPropertyBar();
  } else if (id == 500 || id == 501) {
    if (listener) listener->OnCropCommand(id == 500);
  } else if (id == 600) {
    if (listener) listener->OnNumberReset();
  } else if (id >= 700 && id <= 715) {
    int index = id - 700;
    if (index == 0 && emojiIndex >= 16) index = emojiIndex;
    emojiIndex = index;
    emoji::RememberRecent(index);
    editorlog::Log(L"[Editor] 이모지 %d", index);
    RepaintPropertyBar();
    if (listener) listener->OnEmojiChanged(index);
  } else if (id == 799) {
    propHover = -1;
    if (hwnd) KillTimer(hwnd, kTooltipTimer);
    RepaintPropertyBar();
    if (picker && hwnd) {
      POINT corners[2] = {{prop.emojiMore.left, prop.emojiMore.top}, {prop.emojiMore.right, prop.emojiMore.bottom}};
      ClientToScreen(hwnd, &corners[0]);
      ClientToScreen(hwnd, &corners[1]);
      const RECT anchor{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
      picker->ShowAt(anchor, emojiIndex, static_cast<int>(dpi));
    }
  } else if (id >= 800 && id <= 803) {
    bool* flags[4] = {&bold, &italic, &underline, &strikeout};
    *flags[id - 800] = !*flags[id - 800];
    RepaintPropertyBar();
    if (listener) listener->OnTextStyleChanged(bold, italic, underline, strikeout);
  } else if (id >= 810 && id <= 812) {
    const int next = compactAlign ? (align + 1) % 3 : id - 810;
    if (next != align) {
      align = next;
      RepaintPropertyBar();
      if (listener) listener->OnAlignChanged(align);
    }
  } else if (id == 820) {
    textBackground = !textBackground;
    RepaintPropertyBar();
    if (listener) listener->OnTextBackgroundChanged(textBackground);
  }
}

void CEditorToolbar::OnEmojiPicked(int index) {
  emojiIndex = index;
  RepaintPropertyBar();
  if (listener) listener->OnEmojiChanged(index);
}

bool CEditorToolbar::EmojiPickerVisible() const { return picker && picker->hwnd && IsWindowVisible(picker->hwnd); }

void CEditorToolbar::HideEmojiPicker() {
  if (EmojiPickerVisible()) picker->Hide();
}
