// The toolbar window: its creation and teardown, its message procedure, and the strip's
// pointer handling with hover, press, tooltips and the More button.
#include <algorithm>

#include "editor/base/editor_lang.h"
#include "editor/base/editor_log.h"
#include "editor/ui/toolbar/editor_toolbar.h"
#include "editor/ui/toolbar/overflow_popup.h"
#include "editor/ui/toolbar/toolbar_items.h"
#include "platform/win/last_error.h"
#include "platform/window/dialog.h"

namespace {

constexpr const wchar_t* kToolbarClass = L"PellavoEditor_EditorToolbar";
// Handled in WndProc, where it moves the focus from a child of the toolbar to the root window.
constexpr UINT kMsgFocusBack = WM_USER + 1;
// Carries the item index in wParam.
constexpr UINT kMsgOverflowItem = WM_USER + 2;
constexpr UINT_PTR kTooltipTimer = 1;

bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The macros keep the sign, which matters under capture: a drag past the left or top edge gives
// negative coordinates.
POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

}  // namespace

CEditorToolbar::CEditorToolbar() {
  // Items 6, 7 and 8 start disabled and stay so until SetItemEnabled turns them on.
  for (int i = 0; i < kToolbarItemCount; ++i) enabled[i] = !(i == 6 || i == 7 || i == 8);
}

// Destroy tests its handles, so this also works after an explicit Destroy or when no window was
// ever created.
CEditorToolbar::~CEditorToolbar() { Destroy(); }

bool CEditorToolbar::Create(HWND parent, HINSTANCE instance, const EditorTheme* themeRecord, uikit::IconCache* iconCache,
                            CEditorToolbarListener* toolbarListener) {
  // A second call keeps the first theme, icons and listener.
  if (hwnd) return true;
  // The listener may be null; it is tested before each call.
  if (!parent || !themeRecord || !iconCache) return false;
  theme = themeRecord;
  icons = iconCache;
  listener = toolbarListener;
  hinstance = instance;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = &CEditorToolbar::StaticWndProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kToolbarClass;
  // The result is not tested, because a second toolbar finds the class already registered. If the
  // class is really missing, the window creation below fails and is logged.
  RegisterClassExW(&wc);
  // StaticWndProc picks up this pointer in WM_NCCREATE. Messages sent during creation already
  // reach WndProc, before popup and picker exist, so code on that path must test them for null.
  HWND created = CreateWindowExW(0, kToolbarClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 0, 0,
                                 parent, nullptr, instance, this);
  if (!created) {
    editorlog::Log(L"[Editor] 도구바 CreateWindowExW 실패 err=%lu", GetLastError());
    return false;
  }
  hwnd = created;
  const UINT d = GetDpiForWindow(hwnd);
  // Set before the tooltip, the text boxes and the layouts, which depend on it; a failed query
  // counts as 96.
  dpi = d ? d : 96;
  tooltip.Create(hwnd, theme, &dpi);
  CreateTextBoxes();
  popup = std::make_unique<ToolbarOverflowPopup>(this);
  if (!popup->Create(instance)) editorlog::Log(L"[Editor] 도구바 오버플로 팝업 Create 실패");
  picker = std::make_unique<EmojiPicker>();
  // The toolbar goes on without a picker when it cannot be made, so picker may be null for the
  // toolbar's whole life.
  if (!picker->Create(hwnd, instance, theme, this)) picker.reset();
  // Laid out again here because any WM_SIZE during creation came before the dpi was read.
  LayoutStrip();
  LayoutPropertyBar();
  return true;
}

void CEditorToolbar::Destroy() {
  // Destroying the window can take the capture away in the middle of a drag. The flag keeps
  // WM_CAPTURECHANGED from calling the listener during teardown.
  destroying = true;
  tooltip.Destroy();
  if (popup) {
    popup->Destroy();
    popup.reset();
  }
  if (picker) {
    picker->Destroy();
    picker.reset();
  }
  if (hwnd) KillTimer(hwnd, kTooltipTimer);
  if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
  // WM_NCDESTROY has normally cleared this already. The box handles below are only forgotten,
  // since child windows go with their parent.
  hwnd = nullptr;
  fontBox = sizeBox = nullptr;
  // Deleted after the window, so no colour message can still hand out a brush that is gone.
  for (HBRUSH* b : {&comboEditBrush, &comboListBrush}) {
    if (*b) DeleteObject(*b);
    *b = nullptr;
  }
  fontListLoaded = textBoxesShown = suppressComboNotify = false;
  placedFontRect = placedSizeRect = RECT{};
  textBoxFontDpi = 0;
  for (HFONT& f : styleFonts) {
    if (f) DeleteObject(f);
    f = nullptr;
  }
  styleFontDpi = 0;
  thicknessDragging = opacityDragging = false;
  // With the indices back at -1 and the flags cleared, Create can start afresh on the same object.
  hoverItem = pressedItem = propHover = propPressed = -1;
  destroying = false;
}

void CEditorToolbar::HideTooltip() {
  if (tooltip.hwnd && tooltip.visible) {
    ShowWindow(tooltip.hwnd, SW_HIDE);
    tooltip.visible = false;
  }
}

std::wstring CEditorToolbar::ItemTooltip(int item) const {
  if (item == kToolbarMoreItem) return editorlang::Lang(L"Editor.ItemMore");
  if (item < 0 || item >= kToolbarItemCount) return std::wstring();
  std::wstring text = editorlang::Lang(edtoolbar::kToolbarItems[item].key);
  const std::wstring shortcut = edtoolbar::ToolbarShortcutText(item);
  // A label "Save" with its shortcut becomes "Save (Ctrl+S)". An empty label stays empty, and
  // ShowHoverTooltip then shows nothing.
  if (!shortcut.empty() && !text.empty()) text += L" (" + shortcut + L")";
  return text;
}

void CEditorToolbar::ShowHoverTooltip() {
  if (hwnd) KillTimer(hwnd, kTooltipTimer);
  std::wstring text;
  // An open popup suppresses the tooltip; otherwise a strip item comes before a property bar
  // control.
  if (popup && popup->Visible()) text.clear();
  else if (hoverItem >= 0) text = ItemTooltip(hoverItem);
  else text = PropertyTooltip(propHover);
  if (text.empty() || !tooltip.hwnd) return;
  POINT p{};
  GetCursorPos(&p);
  tooltip.Show(p.x, p.y, text);
}

void CEditorToolbar::OnMouseMove(POINT p) {
  // Leave tracking ends once WM_MOUSELEAVE has been sent, so it is asked for again on each move.
  // Without it the hover look would stay after the pointer has gone.
  TRACKMOUSEEVENT tme{};
  tme.cbSize = sizeof tme;
  tme.dwFlags = TME_LEAVE;
  tme.hwndTrack = hwnd;
  TrackMouseEvent(&tme);
  // A slider drag takes all moves, even those over the strip, so no item lights up on the way.
  if (thicknessDragging || opacityDragging) {
    OnPropMove(p);
    return;
  }
  const int item = ItemAt(p);
  // Acts only on a change, so moving about within one item does not restart the 450 ms wait.
  if (item != hoverItem) {
    InvalidateItem(hoverItem);
    InvalidateItem(item);
    HideTooltip();
    hoverItem = item;
    if (item >= 0) SetTimer(hwnd, kTooltipTimer, 450, nullptr);
  }
  if (item < 0) OnPropMove(p);
  else if (propHover != -1) {
    propHover = -1;
    RepaintPropertyBar();
  }
}

void CEditorToolbar::OnButtonDown(POINT p) {
  HideTooltip();
  // Both flags were set by WM_MOUSEACTIVATE for this press alone. They are read and cleared here
  // so that a later press does not see them.
  const bool popupWasOpen = popupOpenAtActivate;
  const bool pickerWasOpen = pickerOpenAtActivate;
  pickerOpenAtActivate = false;
  popupOpenAtActivate = false;
  const int item = ItemAt(p);
  if (item == kToolbarMoreItem) {
    if (popup && popup->Visible()) {
      popup->Hide();
      return;
    }
    // The popup was open at activation and has closed since, so this press counts as the closing
    // click and must not open it again.
    if (popupWasOpen) return;
    pressedItem = kToolbarMoreItem;
    SetCapture(hwnd);
    InvalidateItem(item);
    return;
  }
  if (item >= 0) {
    // A disabled item swallows the press: no capture is taken and the property bar does not see
    // it.
    if (!enabled[item]) return;
    pressedItem = item;
    // Capture brings the release here even when it happens outside the window, so the pressed
    // state always gets cleared by OnButtonUp or shown as cancelled.
    SetCapture(hwnd);
    InvalidateItem(item);
    return;
  }
  OnPropDown(p, pickerWasOpen);
}

void CEditorToolbar::OnButtonUp(POINT p) {
  // Copied and cleared first, so each path below leaves no item pressed.
  const int pressed = pressedItem;
  pressedItem = -1;
  if (thicknessDragging || opacityDragging) {
    // Cleared first: the capture's release must not report the end a second time.
    thicknessDragging = opacityDragging = false;
    propPressed = -1;
    if (GetCapture() == hwnd) ReleaseCapture();
    RepaintPropertyBar();
    if (listener) listener->OnSliderReleased();
    return;
  }
  const int control = propPressed;
  propPressed = -1;
  if (GetCapture() == hwnd) ReleaseCapture();
  if (control >= 0) {
    RepaintPropertyBar();
    // A control acts only if the button comes up over the one it went down on.
    if (PropertyAt(p) == control) RunPropAction(control);
    return;
  }
  if (pressed < 0) return;
  InvalidateItem(pressed);
  if (ItemAt(p) != pressed) return;
  if (pressed < kToolbarItemCount) {
    // Tested again, since the item may have been disabled while the button was held.
    if (!enabled[pressed]) return;
    editorlog::Log(L"[Editor] 도구바 항목 %d", pressed);
    if (listener) listener->OnToolbarCommand(pressed);
    return;
  }
  // A new layout between press and release may have emptied the overflow, leaving nothing to show.
  if (overflowCount > 0 && moreRect.right > moreRect.left && popup) {
    hoverItem = -1;
    HideTooltip();
    POINT corners[2] = {{moreRect.left, moreRect.top}, {moreRect.right, moreRect.bottom}};
    // The popup is placed in screen coordinates, while moreRect is relative to this window.
    ClientToScreen(hwnd, &corners[0]);
    ClientToScreen(hwnd, &corners[1]);
    popup->ShowAt(RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y}, static_cast<int>(dpi));
  }
}

LRESULT CEditorToolbar::StaticWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    auto* self = static_cast<CEditorToolbar*>(cs->lpCreateParams);
    // Ties the object to the window before the other creation messages; a message without that tie
    // goes to DefWindowProcW.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    if (self) self->hwnd = window;
    return DefWindowProcW(window, msg, wParam, lParam);
  }
  auto* self = reinterpret_cast<CEditorToolbar*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (msg == WM_NCDESTROY) {
    // The last message to the window, which also arrives when the parent destroys it. Clearing
    // both links keeps Destroy from using a dead handle.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    if (self) self->hwnd = nullptr;
    return DefWindowProcW(window, msg, wParam, lParam);
  }
  if (self && self->hwnd) return self->WndProc(msg, wParam, lParam);
  return DefWindowProcW(window, msg, wParam, lParam);
}

LRESULT CEditorToolbar::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: OnPaint(); return 0;
    // Claims the erase as done, because OnPaint covers the whole client area and a separate erase
    // would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_SIZE:
      LayoutStrip();
      LayoutPropertyBar();
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    // Child windows get this after their top-level window has changed dpi; sizes kept in pixels
    // have to be worked out again.
    case WM_DPICHANGED_AFTERPARENT: {
      const UINT d = GetDpiForWindow(hwnd);
      dpi = d ? d : 96;
      LayoutStrip();
      LayoutPropertyBar();
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    }
    case WM_MOUSEMOVE: OnMouseMove(PointOf(lParam)); return 0;
    case WM_LBUTTONDOWN: OnButtonDown(PointOf(lParam)); return 0;
    case WM_LBUTTONUP: OnButtonUp(PointOf(lParam)); return 0;
    case WM_MOUSELEAVE:
      hoverItem = -1;
      propHover = -1;
      HideTooltip();
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_MOUSEACTIVATE: {
      // This message carries no position, so the cursor is asked. It comes before the button
      // message, which lets OnButtonDown know what was open; the default handling still decides on
      // activation.
      POINT p{};
      GetCursorPos(&p);
      ScreenToClient(hwnd, &p);
      popupOpenAtActivate = popup && popup->Visible() && ItemAt(p) == kToolbarMoreItem;
      // The activation hides the picker before the press arrives; the press must not reopen it.
      pickerOpenAtActivate = EmojiPickerVisible() && ItemAt(p) < 0 && PropertyAt(p) == 799;
      break;
    }
    case WM_CAPTURECHANGED:
      // Ends a drag whose capture went to another window without a button release. OnButtonUp
      // clears the flags before releasing, so the listener hears of each end once.
      if (reinterpret_cast<HWND>(lParam) != hwnd && (thicknessDragging || opacityDragging)) {
        thicknessDragging = opacityDragging = false;
        propPressed = -1;
        RepaintPropertyBar();
        if (!destroying && listener) listener->OnSliderReleased();
      }
      return 0;
    case WM_SETCURSOR:
      if (LOWORD(lParam) == HTCLIENT) {
        POINT p{};
        GetCursorPos(&p);
        ScreenToClient(hwnd, &p);
        const int item = ItemAt(p);
        // The hand appears only where a click would do something, so disabled items keep the
        // arrow.
        const bool hand = item == kToolbarMoreItem || (item >= 0 && item < kToolbarItemCount && enabled[item]) ||
                          (item < 0 && PropertyAt(p) >= 0);
        SetCursor(LoadCursorW(nullptr, hand ? IDC_HAND : IDC_ARROW));
        return TRUE;
      }
      break;
    case WM_TIMER:
      if (wParam == kTooltipTimer) {
        // Windows timers repeat, so it is stopped to show the tooltip once per hover.
        KillTimer(hwnd, kTooltipTimer);
        ShowHoverTooltip();
        return 0;
      }
      break;
    case WM_COMMAND:
      OnComboCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORLISTBOX: {
      LRESULT brush = 0;
      // Only a brush that ComboColours supplied is returned; otherwise the default colours apply.
      if (ComboColours(msg, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam), brush)) return brush;
      break;
    }
    case kMsgFocusBack: {
      HWND focus = GetFocus();
      // Moves the focus only if it is still on a child of the toolbar, so a focus the user has
      // since put elsewhere is left alone.
      if (focus && focus != hwnd && IsChild(hwnd, focus)) {
        HWND root = GetAncestor(hwnd, GA_ROOT);
        if (root) SetFocus(root);
      }
      return 0;
    }
    case kMsgOverflowItem: {
      const int item = static_cast<int>(wParam);
      // The index comes in through a message, so its range is tested before use, and the item may
      // have been disabled since. From here it runs the same command as a click on the strip.
      if (item >= 0 && item < kToolbarItemCount && enabled[item]) {
        editorlog::Log(L"[Editor] 도구바 항목 %d", item);
        if (listener) listener->OnToolbarCommand(item);
      }
      return 0;
    }
    default: break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}
