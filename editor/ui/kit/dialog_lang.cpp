// The editor's dialogs in the user's language: the rows of texts, the language's font, and
// controls widened to their localised texts.
#include "editor/ui/kit/dialog_lang.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <map>
#include <string>
#include <vector>

#include "editor/base/editor_lang.h"
#include "platform/window/dialog.h"

namespace editorlang {

namespace {

// The resize rows have no entry with id 0, so that dialog keeps the caption it already has. Ids 1
// and 2 are the standard OK and Cancel buttons.
constexpr DialogTextRow kResizeRows[] = {{3501, L"Editor.ResizeWidth"},
                                         {3503, L"Editor.ResizeHeight"},
                                         {3505, L"Editor.ResizeKeepRatio"},
                                         {1, L"EditorCommon.Ok"},
                                         {2, L"EditorCommon.Cancel"}};
constexpr DialogTextRow kNewImageRows[] = {
    {0, L"Editor.NewTitle"},          {3701, L"Editor.NewPreset"},    {3703, L"Editor.NewWidth"},
    {3706, L"Editor.NewHeight"},      {3709, L"EditorCommon.UnitPx"}, {3710, L"EditorCommon.UnitPx"},
    {3711, L"Editor.NewClipboardSize"}, {3712, L"Editor.NewDefaults"}, {3713, L"Editor.NewBackground"},
    {1, L"EditorCommon.Ok"},          {2, L"EditorCommon.Cancel"}};

// The window property that holds the font ApplyLangFont last set, so that a later call starts from
// it.
constexpr const wchar_t* kFontProperty = L"PellavoEditorLangFont";

// Ignores case and needs both names to end together: "Arial" against "Arial Black" stops with a
// terminator facing a space, so they differ.
bool SameFace(const wchar_t* a, const wchar_t* b) {
  for (; *a && *b; ++a, ++b) {
    if (std::towlower(*a) != std::towlower(*b)) return false;
  }
  return *a == *b;
}

// Fonts made for a LOGFONTW, kept until the process ends.
HFONT CachedFont(const LOGFONTW& lf) {
  // The key is the raw bytes of the structure, so fonts that differ in height or weight get
  // entries of their own. A failed creation leaves a null entry, which the next call tries again.
  static auto* fonts = new std::map<std::string, HFONT>();
  const std::string key(reinterpret_cast<const char*>(&lf), sizeof lf);
  auto& font = (*fonts)[key];
  if (!font) font = CreateFontIndirectW(&lf);
  return font;
}

BOOL SetFontOfChild(HWND child, LPARAM font) {
  SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), FALSE);
  return TRUE;
}

struct Child {
  HWND hwnd;
  RECT rect;
};

// Records each descendant's rectangle in its parent's client coordinates. The two corners are
// converted separately, so a mirrored parent yields right < left, which FitControlWidths tests
// for.
BOOL CollectChild(HWND child, LPARAM data) {
  auto* list = reinterpret_cast<std::vector<Child>*>(data);
  HWND parent = GetParent(child);
  RECT r{};
  GetWindowRect(child, &r);
  POINT tl{r.left, r.top}, br{r.right, r.bottom};
  ScreenToClient(parent, &tl);
  ScreenToClient(parent, &br);
  list->push_back(Child{child, RECT{tl.x, tl.y, br.x, br.y}});
  return TRUE;
}

// Turns horizontal dialog units into pixels. The scale comes from the dialog's font: with a base
// width of 8 pixels, 12 units are 12 * 8 / 4 = 24.
int Dlu(HWND dialog, int horizontal) {
  RECT r{0, 0, horizontal, 0};
  MapDialogRect(dialog, &r);
  return r.right;
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t cls[64] = {};
  GetClassNameW(hwnd, cls, 64);
  std::wstring name(cls);
  for (auto& c : name) c = static_cast<wchar_t>(std::towlower(c));
  return name;
}

// Measures the first 512 characters at most, as one line in the control's own font; DT_CALCRECT
// only computes the box and draws nothing. An empty text gives 0.
int TextWidthOf(HWND control) {
  wchar_t text[513] = {};
  const int n = GetWindowTextW(control, text, 513);
  if (n <= 0) return 0;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = nullptr;
  if (auto font = reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0))) old = SelectObject(dc, font);
  RECT box{0, 0, 0, 0};
  DrawTextW(dc, text, n, &box, DT_CALCRECT | DT_SINGLELINE);
  if (old) SelectObject(dc, old);
  DeleteDC(dc);
  return box.right - box.left;
}

}  // namespace

void ApplyLangFont(HWND window) {
  if (!window || !IsWindow(window)) return;
  const wchar_t* named = Lang(L"App.FontName");
  // A result equal to the key itself counts as no name, just like null or empty.
  const std::wstring face = (!named || !*named || std::wcscmp(named, L"App.FontName") == 0) ? L"맑은 고딕" : named;
  // The font kept by an earlier call comes first, then the one the window reports. Only its face
  // is replaced below, so height, weight and the rest carry over.
  auto font = reinterpret_cast<HGDIOBJ>(GetPropW(window, kFontProperty));
  if (!font) font = reinterpret_cast<HGDIOBJ>(SendMessageW(window, WM_GETFONT, 0, 0));
  if (!font) return;
  LOGFONTW lf{};
  if (GetObjectW(font, sizeof lf, &lf) <= 0) return;
  // A window already in the right face is left alone, and its children get no message either.
  if (SameFace(lf.lfFaceName, face.c_str())) return;
  // Clearing the whole array matters twice: the copy of at most LF_FACESIZE - 1 characters stays
  // terminated, and no leftover of the old name gets into CachedFont's byte key.
  std::wmemset(lf.lfFaceName, 0, LF_FACESIZE);
  std::wcsncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  HFONT langFont = CachedFont(lf);
  if (!langFont) return;
  SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(langFont), FALSE);
  // Neither the window nor its children redraw on WM_SETFONT; the single InvalidateRect at the end
  // repaints.
  EnumChildWindows(window, SetFontOfChild, reinterpret_cast<LPARAM>(langFont));
  SetPropW(window, kFontProperty, reinterpret_cast<HANDLE>(langFont));
  InvalidateRect(window, nullptr, TRUE);
}

// Controls only grow, and only to the right: left edge, top and height stay. Rectangles are
// gathered once, and a widened control's entry is updated to match.
void FitControlWidths(HWND dialog, const DialogTextRow* rows, std::size_t count) {
  if (!dialog || !IsWindow(dialog) || !rows) return;
  std::vector<Child> children;
  EnumChildWindows(dialog, CollectChild, reinterpret_cast<LPARAM>(&children));
  // A mirrored (right-to-left) layout is left as it is.
  for (const Child& c : children) {
    if (c.rect.right < c.rect.left) return;
  }
  const int margin = Dlu(dialog, 12), gap = Dlu(dialog, 4), glyph = Dlu(dialog, 12), pad = Dlu(dialog, 2);
  RECT client{};
  GetClientRect(dialog, &client);
  for (std::size_t i = 0; i < count; ++i) {
    if (rows[i].controlId <= 0) continue;
    HWND control = GetDlgItem(dialog, rows[i].controlId);
    if (!control) continue;
    const auto style = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
    const std::wstring cls = ClassOf(control);
    int needed = 0;
    // Button types 0 to 6 and 9 are push buttons, check boxes and radio buttons; group boxes (7)
    // are passed over. The extra width leaves room for the check or radio mark.
    if (cls == L"button" && ((style & 0xF) <= 6 || (style & 0xF) == 9)) {
      needed = TextWidthOf(control) + glyph;
    } else if (cls == L"static" && ((style & 0x1F) == 0 || (style & 0x1F) == 11 || (style & 0x1F) == 12)) {
      needed = TextWidthOf(control) + pad;
    } else {
      continue;
    }
    auto self = std::find_if(children.begin(), children.end(), [&](const Child& c) { return c.hwnd == control; });
    if (self == children.end()) continue;
    RECT& r = self->rect;
    if (r.right - r.left >= needed) continue;
    int limit = client.right - margin;
    for (const Child& other : children) {
      // Visible by its own style: the dialog itself is still hidden while it is localised.
      if (other.hwnd == control || !(static_cast<DWORD>(GetWindowLongW(other.hwnd, GWL_STYLE)) & WS_VISIBLE)) continue;
      // Only a control that starts further right and shares some height with this one limits it;
      // the nearest such neighbour wins.
      if (other.rect.left > r.left && other.rect.top < r.bottom && r.top < other.rect.bottom)
        limit = std::min<int>(limit, other.rect.left - gap);
    }
    // The text may still get less than it needs. From 10 to 50 with 70 needed, a neighbour at 75
    // and a gap of 6, the limit is 69 and the width 59. A limit below the present width changes
    // nothing.
    const int width = std::min<int>(needed, limit - r.left);
    if (width > r.right - r.left) {
      SetWindowPos(control, nullptr, 0, 0, width, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      r.right = r.left + width;
    }
  }
}

void LocalizeDialog(HWND dialog, int dialogId) {
  if (!dialog || !IsWindow(dialog)) return;
  const DialogTextRow* rows = nullptr;
  std::size_t count = 0;
  if (dialogId == 2016) {
    rows = kResizeRows;
    count = std::size(kResizeRows);
  } else if (dialogId == 2018) {
    rows = kNewImageRows;
    count = std::size(kNewImageRows);
  }
  // The font comes first, then the texts, and the widths last, because the fitting measures the
  // texts as they stand in the controls' current font.
  ApplyLangFont(dialog);
  if (!rows) return;
  for (std::size_t i = 0; i < count; ++i) {
    if (rows[i].controlId == 0) {
      SetWindowTextW(dialog, Lang(rows[i].key));
    } else {
      SetDlgItemTextW(dialog, rows[i].controlId, Lang(rows[i].key));
    }
  }
  FitControlWidths(dialog, rows, count);
}

}  // namespace editorlang
