// The toolbar control: its buttons, metrics and hot and pressed state live in the procedure;
// painting is the parent's through NM_CUSTOMDRAW, with a plain face drawn where it declines.
#include "platform/window/toolbar.h"

#include <QWidget>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window/dialog.h"
#include "platform/window/dialog_core.h"
#include "platform/window/dialog_owner.h"
#include "platform/window/image_list.h"
#include "platform/window/window.h"
#include "platform/window/window_core.h"

namespace plat::detail {
namespace {

// Keeps one record per toolbar window in a map guarded by a single mutex, and answers the toolbar
// messages, mouse input and painting from it. BarProc dispatches each message to a helper; helpers
// change state inside Edit, or read a copy from Snapshot and work on that with the lock released.
// Anything that sends to the parent or calls Snapshot again has to run outside Edit, because the
// mutex is not recursive and the parent may send messages straight back. Positions are not stored:
// Layout computes them from the metrics whenever painting, hit testing or a rectangle query needs
// them. A click runs from OnButtonDown, which records the pressed index, through OnButtonUp to
// Click, which sends WM_COMMAND.
struct Button {
  int image = 0;
  int command = 0;
  BYTE state = TBSTATE_ENABLED;
  BYTE style = BTNS_BUTTON;
  DWORD_PTR data = 0;
  std::wstring text;
  bool hasText = false;
  int width = 0;  // set by TBIF_SIZE; 0 follows the metrics
};

// The state of one toolbar window. The initial values are what a window has before any metrics
// message arrives: with them a button without text is 16 + 7 = 23 wide and 15 + 6 = 21 high.
struct Bar {
  std::vector<Button> buttons;
  int padX = 7, padY = 6;
  int bitmapW = 16, bitmapH = 15;
  int maxTextRows = 1;
  // The font and the image lists below are borrowed handles: they are stored, handed back and
  // drawn with, but not destroyed here, so their owner must keep them alive while they are set.
  HFONT font = nullptr;
  // Both hot and pressed are indexes into buttons, with -1 for none, so whatever removes or
  // reorders buttons must reset them.
  int hot = -1;
  int pressed = -1;
  HANDLE images = nullptr, hotImages = nullptr, disabledImages = nullptr;
  DWORD exStyle = 0;
  int tipCommand = 0;
};

// Guards the map and every Bar in it.
std::mutex g_barMutex;
std::map<HWND, Bar>& Bars() {
  // Allocated once and not deleted, so the map is still there for windows torn down while static
  // objects are being destroyed at exit.
  static auto* bars = new std::map<HWND, Bar>();
  return *bars;
}

// A copy of the toolbar's state taken under the lock; the procedure changes it through Edit.
Bar Snapshot(HWND hwnd) {
  std::lock_guard<std::mutex> lock(g_barMutex);
  // Indexing the map creates a default Bar on first use, so no creation message has to be handled
  // before the others work.
  return Bars()[hwnd];
}

// Runs `fn` on the live state under the lock and returns its result by value. `fn` must not call
// Snapshot, Edit or InvalidateIndex, nor send a message that leads back here, since locking the
// mutex twice on one thread would deadlock.
template <class Fn>
auto Edit(HWND hwnd, Fn fn) {
  std::lock_guard<std::mutex> lock(g_barMutex);
  return fn(Bars()[hwnd]);
}

// The height of one text row in the given font, or in the DC's own font when none is set; 0 when
// there is no DC. The previous font goes back in before the DC is released.
int TextHeight(HWND hwnd, HFONT font) {
  HDC dc = GetDC(hwnd);
  if (!dc) return 0;
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  SIZE s{};
  GetTextExtentPoint32W(dc, L"Ag", 2, &s);
  if (old) SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return s.cy;
}

int TextWidth(HWND hwnd, HFONT font, const std::wstring& text) {
  if (text.empty()) return 0;
  HDC dc = GetDC(hwnd);
  if (!dc) return 0;
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  SIZE s{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &s);
  if (old) SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return s.cx;
}

// Hidden buttons count here, so hiding the last button that has text does not change the height of
// the row.
bool AnyText(const Bar& b) {
  return std::any_of(b.buttons.begin(), b.buttons.end(),
                     [](const Button& x) { return x.hasText && !(x.style & BTNS_SEP); });
}

// One height serves the whole row. With the default metrics and a text height of 13, one button
// with text makes every button 15 + 6 + 13 = 34 high; with no text, or with zero text rows
// allowed, it is 21.
int ButtonHeight(HWND hwnd, const Bar& b) {
  const int rows = (b.maxTextRows > 0 && AnyText(b)) ? b.maxTextRows : 0;
  return b.bitmapH + b.padY + rows * TextHeight(hwnd, b.font);
}

// For a separator the image field holds its width, with 8 used for zero or less. Otherwise a width
// set explicitly wins over the metrics, and autosizing can only widen a button: text 40 wide gives
// max(23, 40 + 7) = 47 with the default padding.
int ButtonWidth(HWND hwnd, const Bar& b, const Button& x) {
  if (x.style & BTNS_SEP) return x.image > 0 ? x.image : 8;
  if (x.width > 0) return x.width;
  int w = b.bitmapW + b.padX;
  if ((x.style & BTNS_AUTOSIZE) && x.hasText && b.maxTextRows > 0) w = std::max(w, TextWidth(hwnd, b.font, x.text) + b.padX);
  return w;
}

// The item rectangles in client coordinates; hidden buttons get an empty one at their place.
std::vector<RECT> Layout(HWND hwnd, const Bar& b) {
  std::vector<RECT> out;
  out.reserve(b.buttons.size());
  const int h = ButtonHeight(hwnd, b);
  int x = 0;
  for (const Button& x0 : b.buttons) {
    // The empty rectangle keeps the result parallel to the buttons, so an index means the same in
    // both. For a button, a hidden button and a second button at the default metrics, the spans
    // are 0 to 23, 23 to 23 and 23 to 46.
    if (x0.state & TBSTATE_HIDDEN) {
      out.push_back(RECT{x, 0, x, 0});
      continue;
    }
    const int w = ButtonWidth(hwnd, b, x0);
    out.push_back(RECT{x, 0, x + w, h});
    x += w;
  }
  return out;
}

// The first button with the command wins when several share it. Separators are skipped, so a
// separator's command value cannot shadow a real button.
int IndexOfCommand(const Bar& b, int command) {
  for (size_t i = 0; i < b.buttons.size(); ++i)
    if (b.buttons[i].command == command && !(b.buttons[i].style & BTNS_SEP)) return static_cast<int>(i);
  return -1;
}

// Returns the button's index, or a negative value when no button is hit. A separator at index i
// gives -i - 1, so index 2 gives -3; a point outside every item gives -count - 1, so -4 for three
// items. Right and bottom edges are exclusive, so adjoining buttons do not overlap and a hidden
// button cannot be hit.
int HitTest(HWND hwnd, const Bar& b, POINT p) {
  const auto rects = Layout(hwnd, b);
  for (size_t i = 0; i < rects.size(); ++i) {
    const RECT& r = rects[i];
    if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) {
      return (b.buttons[i].style & BTNS_SEP) ? -static_cast<int>(i) - 1 : static_cast<int>(i);
    }
  }
  return -static_cast<int>(b.buttons.size()) - 1;
}

// `nm` must point at a structure that begins with an NMHDR, as the header is filled in through
// that pointer. The send is synchronous, so the parent can write its answers into the caller's
// structure before this returns. Without a parent the answer is 0, which painting takes as a
// request for default drawing.
LRESULT Notify(HWND hwnd, void* nm, UINT code) {
  auto* hdr = static_cast<NMHDR*>(nm);
  hdr->hwndFrom = hwnd;
  hdr->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd));
  hdr->code = code;
  HWND parent = GetParent(hwnd);
  return parent ? SendMessageW(parent, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(nm)) : 0;
}

// Takes the lock through Snapshot, so it belongs after an Edit and not within one. Negative and
// out-of-range indexes are ignored, which lets callers pass a "none" index straight in.
void InvalidateIndex(HWND hwnd, int index) {
  if (index < 0) return;
  const Bar b = Snapshot(hwnd);
  const auto rects = Layout(hwnd, b);
  if (static_cast<size_t>(index) < rects.size()) InvalidateRect(hwnd, &rects[static_cast<size_t>(index)], FALSE);
}

// Fills the header itself instead of using Notify, because here idFrom has to be the button's
// command and not the toolbar's control id. A text pointer set by the parent is preferred over the
// inline buffer; the structure starts zeroed, so an untouched one yields an empty string.
std::wstring AskTooltip(HWND hwnd, int command) {
  NMTTDISPINFOW info{};
  info.hdr.idFrom = static_cast<UINT_PTR>(command);
  HWND parent = GetParent(hwnd);
  if (!parent) return {};
  info.hdr.hwndFrom = hwnd;
  info.hdr.code = TTN_GETDISPINFOW;
  SendMessageW(parent, WM_NOTIFY, static_cast<WPARAM>(command), reinterpret_cast<LPARAM>(&info));
  if (info.lpszText) return info.lpszText;
  return info.szText;
}

// Swaps the hot index under the lock, then repaints the old and new buttons and refreshes the
// widget's tooltip with the lock released, since asking for the tip sends a message to the parent.
void SetHot(HWND hwnd, int index) {
  const int was = Edit(hwnd, [index](Bar& b) {
    const int w = b.hot;
    b.hot = index;
    return w;
  });
  // Mouse moves within one button stop here, so the parent is not asked for the tip again on every
  // move.
  if (was == index) return;
  InvalidateIndex(hwnd, was);
  InvalidateIndex(hwnd, index);
  const Bar b = Snapshot(hwnd);
  if (!(GetWindowLongPtrW(hwnd, GWL_STYLE) & TBSTYLE_TOOLTIPS)) return;
  QWidget* w = WidgetOf(hwnd);
  if (!w) return;
  if (index < 0 || static_cast<size_t>(index) >= b.buttons.size()) {
    w->setToolTip(QString());
    return;
  }
  const std::wstring tip = AskTooltip(hwnd, b.buttons[static_cast<size_t>(index)].command);
  // Each wchar_t is taken as one UTF-32 unit, which relies on wchar_t being wide enough for a
  // whole code point.
  w->setToolTip(QString::fromStdU32String(std::u32string(tip.begin(), tip.end())));
}

// Works from a single snapshot, so the buttons and rectangles stay in step even if the parent
// changes the toolbar while answering a notification; such a change shows at the next paint.
void Paint(HWND hwnd) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  const Bar b = Snapshot(hwnd);
  RECT client{};
  GetClientRect(hwnd, &client);
  NMTBCUSTOMDRAW cd{};
  cd.nmcd.dwDrawStage = CDDS_PREPAINT;
  cd.nmcd.hdc = dc;
  cd.nmcd.rc = client;
  const LRESULT pre = Notify(hwnd, &cd, NM_CUSTOMDRAW);
  // Skipping the default here leaves out all the buttons, but the post-paint notification below
  // still goes out if the same answer asked for it.
  if (!(pre & CDRF_SKIPDEFAULT)) {
    const auto rects = Layout(hwnd, b);
    HGDIOBJ oldFont = b.font ? SelectObject(dc, b.font) : nullptr;
    for (size_t i = 0; i < b.buttons.size(); ++i) {
      const Button& x = b.buttons[i];
      if ((x.state & TBSTATE_HIDDEN) || (x.style & BTNS_SEP)) continue;
      UINT st = 0;
      if (x.state & TBSTATE_CHECKED) st |= CDIS_CHECKED;
      if (!(x.state & TBSTATE_ENABLED)) st |= CDIS_DISABLED;
      if (static_cast<int>(i) == b.hot) st |= CDIS_HOT;
      // Pressed look comes from either source: the state bit set by message, or the button
      // currently held down with the mouse.
      if ((x.state & TBSTATE_PRESSED) || static_cast<int>(i) == b.pressed) st |= CDIS_SELECTED;
      RECT r = rects[i];
      // Stays 0 when the parent did not ask for item notifications, so the flag tests below all
      // choose the default drawing.
      LRESULT answer = 0;
      NMTBCUSTOMDRAW item{};
      if (pre & CDRF_NOTIFYITEMDRAW) {
        item.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
        item.nmcd.hdc = dc;
        item.nmcd.rc = r;
        item.nmcd.dwItemSpec = static_cast<DWORD_PTR>(x.command);
        item.nmcd.uItemState = st;
        item.nmcd.lItemlParam = static_cast<LPARAM>(x.data);
        answer = Notify(hwnd, &item, NM_CUSTOMDRAW);
        if (answer & CDRF_SKIPDEFAULT) continue;
      }
      const bool ownColors = (answer & TBCDRF_USECDCOLORS) != 0;
      if ((st & (CDIS_HOT | CDIS_CHECKED | CDIS_SELECTED)) && !(answer & TBCDRF_NOBACKGROUND)) {
        // A held or pressed button gets the shadow colour even when it is also hot or checked;
        // those two alone get the plain face colour.
        HBRUSH face = CreateSolidBrush(GetSysColor((st & CDIS_SELECTED) ? COLOR_BTNSHADOW : COLOR_BTNFACE));
        FillRect(dc, &r, face);
        DeleteObject(face);
      }
      HANDLE list = b.images;
      // Disabled is tested before hot, so a disabled button under the pointer keeps its disabled
      // picture.
      if ((st & CDIS_DISABLED) && b.disabledImages) list = b.disabledImages;
      else if ((st & CDIS_HOT) && b.hotImages) list = b.hotImages;
      if (list && x.image >= 0)
        ImageList_Draw(reinterpret_cast<HIMAGELIST>(list), x.image, dc,
                       r.left + ((r.right - r.left) - b.bitmapW) / 2, r.top + b.padY / 2, ILD_NORMAL);
      if (x.hasText && b.maxTextRows > 0) {
        SetBkMode(dc, TRANSPARENT);
        if (ownColors)
          SetTextColor(dc, (st & (CDIS_HOT | CDIS_SELECTED)) ? item.clrTextHighlight : item.clrText);
        else
          SetTextColor(dc, GetSysColor((st & CDIS_DISABLED) ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
        // The text starts below the picture: with the default metrics, at 15 + 3 = 18 from the top
        // of the button.
        RECT t{r.left, r.top + b.bitmapH + b.padY / 2, r.right, r.bottom};
        DrawTextW(dc, x.text.c_str(), static_cast<int>(x.text.size()), &t, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
      }
    }
    if (oldFont) SelectObject(dc, oldFont);
  }
  if (pre & CDRF_NOTIFYPOSTPAINT) {
    NMTBCUSTOMDRAW post{};
    post.nmcd.dwDrawStage = CDDS_POSTPAINT;
    post.nmcd.hdc = dc;
    post.nmcd.rc = client;
    Notify(hwnd, &post, NM_CUSTOMDRAW);
  }
  EndPaint(hwnd, &ps);
}

// Does nothing for a disabled or hidden button or an index out of range. The command comes from
// the copy taken at the start and the send is the last step, so the parent may delete buttons in
// its handler without affecting this function.
void Click(HWND hwnd, int index) {
  const Bar b = Snapshot(hwnd);
  if (index < 0 || static_cast<size_t>(index) >= b.buttons.size()) return;
  const Button& x = b.buttons[static_cast<size_t>(index)];
  if (!(x.state & TBSTATE_ENABLED) || (x.state & TBSTATE_HIDDEN)) return;
  // Toggled before WM_COMMAND goes out, so a parent that queries the checked state in its handler
  // sees the new value.
  if (x.style & BTNS_CHECK) Edit(hwnd, [index](Bar& bar) { bar.buttons[static_cast<size_t>(index)].state ^= TBSTATE_CHECKED; });
  InvalidateIndex(hwnd, index);
  HWND parent = GetParent(hwnd);
  if (parent)
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(x.command, 0), reinterpret_cast<LPARAM>(hwnd));
}

// The state bits of a command's button changed by `fn`; FALSE when there is no such button.
template <class Fn>
LRESULT ChangeState(HWND hwnd, WPARAM command, Fn fn) {
  bool changed = false;
  // The callback runs under the lock and sees just the state byte, so it must stay a plain bit
  // operation.
  const int index = Edit(hwnd, [&](Bar& b) {
    const int i = IndexOfCommand(b, static_cast<int>(command));
    if (i >= 0) {
      BYTE& state = b.buttons[static_cast<size_t>(i)].state;
      const BYTE was = state;
      fn(state);
      changed = state != was;
    }
    return i;
  });
  if (index < 0) return FALSE;
  // The whole window is repainted, because hiding or showing a button shifts those after it. An
  // unchanged state still returns TRUE but causes no repaint.
  if (changed) InvalidateRect(hwnd, nullptr, FALSE);
  return TRUE;
}

LRESULT SetExtendedStyle(HWND hwnd, LPARAM lParam) {
  return static_cast<LRESULT>(Edit(hwnd, [lParam](Bar& b) {
    const DWORD was = b.exStyle;
    b.exStyle = static_cast<DWORD>(lParam);
    return was;
  }));
}

// The low word is the horizontal padding and the high word the vertical one, both in lParam and in
// the previous value returned: the default 7 and 6 pack to 0x00060007. Nothing is repainted here.
LRESULT SetPadding(HWND hwnd, LPARAM lParam) {
  return Edit(hwnd, [lParam](Bar& b) -> LRESULT {
    const LRESULT was = MAKELPARAM(b.padX, b.padY);
    b.padX = LOWORD(static_cast<std::uintptr_t>(lParam));
    b.padY = HIWORD(static_cast<std::uintptr_t>(lParam));
    return was;
  });
}

LRESULT SetBitmapSize(HWND hwnd, LPARAM lParam) {
  Edit(hwnd, [lParam](Bar& b) {
    b.bitmapW = LOWORD(static_cast<std::uintptr_t>(lParam));
    b.bitmapH = HIWORD(static_cast<std::uintptr_t>(lParam));
  });
  return TRUE;
}

// The normal, hot or disabled image list a TB_SET…IMAGELIST or TB_GET…IMAGELIST message names.
HANDLE& ImageListSlot(Bar& b, UINT msg) {
  if (msg == TB_SETIMAGELIST || msg == TB_GETIMAGELIST) return b.images;
  if (msg == TB_SETHOTIMAGELIST || msg == TB_GETHOTIMAGELIST) return b.hotImages;
  return b.disabledImages;
}

// The list is set; the one it replaces is returned.
LRESULT SetImageList(HWND hwnd, UINT msg, LPARAM lParam) {
  return reinterpret_cast<LRESULT>(Edit(hwnd, [msg, lParam](Bar& b) {
    HANDLE& slot = ImageListSlot(b, msg);
    HANDLE was = slot;
    slot = reinterpret_cast<HANDLE>(lParam);
    return was;
  }));
}

LRESULT GetImageList(HWND hwnd, UINT msg) {
  // The lambda's deduced return type drops the reference, so the handle itself is copied out
  // before the lock is released.
  return reinterpret_cast<LRESULT>(Edit(hwnd, [msg](Bar& b) { return ImageListSlot(b, msg); }));
}

// TB_ADDBUTTONSW: `count` rows appended; a string index of 0 or -1 means no text.
LRESULT AddButtons(HWND hwnd, WPARAM count, LPARAM lParam) {
  const auto* rows = reinterpret_cast<const TBBUTTON*>(lParam);
  if (!rows) return FALSE;
  Edit(hwnd, [&](Bar& b) {
    for (WPARAM i = 0; i < count; ++i) {
      Button x;
      x.image = rows[i].iBitmap;
      x.command = rows[i].idCommand;
      x.state = rows[i].fsState;
      x.style = rows[i].fsStyle;
      x.data = rows[i].dwData;
      if (rows[i].iString != -1 && rows[i].iString != 0) {
        // The value is read as a pointer to null-terminated text and copied, so the caller's
        // string need not outlive the message.
        x.text = reinterpret_cast<const wchar_t*>(rows[i].iString);
        x.hasText = true;
      }
      b.buttons.push_back(std::move(x));
    }
  });
  InvalidateRect(hwnd, nullptr, FALSE);
  return TRUE;
}

// The hot and pressed buttons are forgotten with any deletion, their indexes having moved.
LRESULT DeleteButton(HWND hwnd, WPARAM index) {
  const bool ok = Edit(hwnd, [index](Bar& b) {
    // The index is unsigned, so a negative value passed by the caller becomes a huge one and is
    // refused by the same test.
    if (index >= b.buttons.size()) return false;
    b.buttons.erase(b.buttons.begin() + static_cast<std::ptrdiff_t>(index));
    // Reset under the same lock as the erase, so no reader sees an old index against the shorter
    // list. If a button was being held down, its release then finds -1 and no click follows.
    b.hot = b.pressed = -1;
    return true;
  });
  if (ok) InvalidateRect(hwnd, nullptr, FALSE);
  return ok ? TRUE : FALSE;
}

// The button's row; its string points at the text the toolbar keeps.
LRESULT GetButton(HWND hwnd, WPARAM index, LPARAM lParam) {
  auto* out = reinterpret_cast<TBBUTTON*>(lParam);
  return Edit(hwnd, [&](Bar& b) -> LRESULT {
    if (!out || index >= b.buttons.size()) return FALSE;
    const Button& x = b.buttons[index];
    *out = TBBUTTON{};
    out->iBitmap = x.image;
    out->idCommand = x.command;
    out->fsState = x.state;
    out->fsStyle = x.style;
    out->dwData = x.data;
    // The pointer refers to the stored string itself, so a caller should copy the text before
    // changing the button's text or adding or deleting buttons.
    out->iString = x.hasText ? reinterpret_cast<std::intptr_t>(x.text.c_str()) : -1;
    return TRUE;
  });
}

// TB_ENABLEBUTTON, TB_CHECKBUTTON, TB_PRESSBUTTON and TB_HIDEBUTTON: `bit` put or taken.
LRESULT SetStateBit(HWND hwnd, WPARAM command, BYTE bit, bool on) {
  // For example, putting the checked bit (0x01) on an enabled button (0x04) gives 0x05, and then
  // taking the enabled bit leaves 0x01.
  return ChangeState(hwnd, command, [bit, on](BYTE& s) { s = on ? (s | bit) : (s & ~bit); });
}

LRESULT ChangeBitmap(HWND hwnd, WPARAM command, LPARAM image) {
  const int index = Edit(hwnd, [&](Bar& b) {
    const int i = IndexOfCommand(b, static_cast<int>(command));
    if (i >= 0) b.buttons[static_cast<size_t>(i)].image = static_cast<int>(image);
    return i;
  });
  // Done after Edit has returned, since it locks again; the -1 for an unknown command is ignored
  // there.
  InvalidateIndex(hwnd, index);
  return index >= 0 ? TRUE : FALSE;
}

LRESULT GetBitmap(HWND hwnd, WPARAM command) {
  return Edit(hwnd, [&](Bar& b) -> LRESULT {
    const int i = IndexOfCommand(b, static_cast<int>(command));
    return i >= 0 ? b.buttons[static_cast<size_t>(i)].image : -1;
  });
}

// TB_GETSTATE and the TB_ISBUTTON… questions; -1 when no button has the command.
LRESULT QueryState(HWND hwnd, UINT msg, WPARAM command) {
  return Edit(hwnd, [&](Bar& b) -> LRESULT {
    const int i = IndexOfCommand(b, static_cast<int>(command));
    if (i < 0) return -1;
    const BYTE s = b.buttons[static_cast<size_t>(i)].state;
    if (msg == TB_GETSTATE) return s;
    if (msg == TB_ISBUTTONENABLED) return (s & TBSTATE_ENABLED) ? 1 : 0;
    if (msg == TB_ISBUTTONCHECKED) return (s & TBSTATE_CHECKED) ? 1 : 0;
    // Reached for TB_ISBUTTONHIDDEN, the one remaining message that BarProc routes here.
    return (s & TBSTATE_HIDDEN) ? 1 : 0;
  });
}

// Only the fields named in the mask are written. A width of 0 puts the button back on the metrics,
// and a null text pointer leaves the old text. An empty string still marks the button as having
// text, so it adds a text row to the height.
void StoreButtonInfo(Button& x, const TBBUTTONINFOW& info) {
  if (info.dwMask & TBIF_IMAGE) x.image = info.iImage;
  if (info.dwMask & TBIF_STATE) x.state = info.fsState;
  if (info.dwMask & TBIF_STYLE) x.style = info.fsStyle;
  if (info.dwMask & TBIF_COMMAND) x.command = info.idCommand;
  if (info.dwMask & TBIF_LPARAM) x.data = info.lParam;
  if (info.dwMask & TBIF_SIZE) x.width = info.cx;
  if ((info.dwMask & TBIF_TEXT) && info.pszText) {
    x.text = info.pszText;
    x.hasText = true;
  }
}

// The size asked for is the width the button is laid out at, the metrics' when it has none.
void LoadButtonInfo(HWND hwnd, const Bar& b, const Button& x, TBBUTTONINFOW& info) {
  if (info.dwMask & TBIF_IMAGE) info.iImage = x.image;
  if (info.dwMask & TBIF_STATE) info.fsState = x.state;
  if (info.dwMask & TBIF_STYLE) info.fsStyle = x.style;
  if (info.dwMask & TBIF_COMMAND) info.idCommand = x.command;
  if (info.dwMask & TBIF_LPARAM) info.lParam = x.data;
  if (info.dwMask & TBIF_SIZE) info.cx = static_cast<WORD>(ButtonWidth(hwnd, b, x));
  if ((info.dwMask & TBIF_TEXT) && info.pszText && info.cchText > 0) {
    // One place is reserved for the terminator, so "Open" read into a buffer of 3 characters comes
    // back as "Op".
    const size_t n = std::min(x.text.size(), static_cast<size_t>(info.cchText - 1));
    std::copy_n(x.text.begin(), n, info.pszText);
    info.pszText[n] = L'\0';
  }
}

// TB_SETBUTTONINFOW (TRUE or FALSE) and TB_GETBUTTONINFOW (the button's index or -1), the button
// named by its command or, with TBIF_BYINDEX, by its index.
LRESULT ButtonInfo(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* info = reinterpret_cast<TBBUTTONINFOW*>(lParam);
  const bool set = msg == TB_SETBUTTONINFOW;
  if (!info) return set ? FALSE : -1;
  // The lookup and the change happen under one lock, and the button is found before its fields are
  // stored, so a set that also changes the command still finds it by the old one.
  const LRESULT r = Edit(hwnd, [&](Bar& b) -> LRESULT {
    const int i = (info->dwMask & TBIF_BYINDEX) ? static_cast<int>(wParam) : IndexOfCommand(b, static_cast<int>(wParam));
    if (i < 0 || static_cast<size_t>(i) >= b.buttons.size()) return set ? FALSE : -1;
    Button& x = b.buttons[static_cast<size_t>(i)];
    if (set) {
      StoreButtonInfo(x, *info);
      return TRUE;
    }
    LoadButtonInfo(hwnd, b, x, *info);
    return i;
  });
  // A get returns the index, where 0 is a valid result, so only the set case treats the value as
  // success or failure.
  if (set && r) InvalidateRect(hwnd, nullptr, FALSE);
  return r;
}

// The widest button (at least the metrics' width) and the buttons' height.
LRESULT ButtonSize(HWND hwnd) {
  const Bar b = Snapshot(hwnd);
  int w = b.bitmapW + b.padX;
  for (const Button& x : b.buttons)
    if (!(x.style & BTNS_SEP)) w = std::max(w, ButtonWidth(hwnd, b, x));
  return MAKELPARAM(w, ButtonHeight(hwnd, b));
}

// TB_GETITEMRECT names the button by index, TB_GETRECT by command.
LRESULT ItemRect(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* out = reinterpret_cast<RECT*>(lParam);
  const Bar b = Snapshot(hwnd);
  const int i = msg == TB_GETRECT ? IndexOfCommand(b, static_cast<int>(wParam)) : static_cast<int>(wParam);
  // A hidden button passes this test and answers TRUE with an empty rectangle. By index a
  // separator can be asked for as well; by command it is not found.
  if (!out || i < 0 || static_cast<size_t>(i) >= b.buttons.size()) return FALSE;
  *out = Layout(hwnd, b)[static_cast<size_t>(i)];
  return TRUE;
}

// The size of the laid-out row of buttons.
LRESULT IdealSize(HWND hwnd, LPARAM lParam) {
  auto* out = reinterpret_cast<SIZE*>(lParam);
  if (!out) return FALSE;
  const Bar b = Snapshot(hwnd);
  const auto rects = Layout(hwnd, b);
  out->cx = rects.empty() ? 0 : rects.back().right;
  // Set even for a toolbar with no buttons, which therefore reports a width of 0 and the height of
  // a button without text.
  out->cy = ButtonHeight(hwnd, b);
  for (const RECT& r : rects) out->cx = std::max<LONG>(out->cx, r.right);
  return TRUE;
}

// The old index is read in a separate Edit because SetHot takes the lock itself. The signed cast
// lets a caller pass -1 to clear the hot button.
LRESULT SetHotItem(HWND hwnd, WPARAM index) {
  const int was = Edit(hwnd, [](Bar& b) { return b.hot; });
  SetHot(hwnd, static_cast<int>(static_cast<std::intptr_t>(index)));
  return was;
}

LRESULT SetFont(HWND hwnd, WPARAM font, LPARAM redraw) {
  Edit(hwnd, [font](Bar& b) { b.font = reinterpret_cast<HFONT>(font); });
  if (redraw) InvalidateRect(hwnd, nullptr, FALSE);
  return 0;
}

// The button under the pointer is hot; the window hears when the pointer leaves it.
LRESULT OnMouseMove(HWND hwnd, LPARAM lParam) {
  const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  const int i = HitTest(hwnd, Snapshot(hwnd), p);
  // Separators and empty space come back from HitTest as various negative values; all of them
  // become -1, the one value that means no hot button.
  SetHot(hwnd, i >= 0 ? i : -1);
  // A leave request is used up once WM_MOUSELEAVE has been delivered, so it is renewed on each
  // move; without it the last button would stay hot after the pointer has gone.
  TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd, 0};
  TrackMouseEvent(&tme);
  return 0;
}

// An enabled button pressed takes the capture until the button is released.
LRESULT OnButtonDown(HWND hwnd, LPARAM lParam) {
  const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  const Bar b = Snapshot(hwnd);
  const int i = HitTest(hwnd, b, p);
  if (i < 0 || !(b.buttons[static_cast<size_t>(i)].state & TBSTATE_ENABLED)) return 0;
  Edit(hwnd, [i](Bar& bar) { bar.pressed = i; });
  // With the capture the release reaches this window even when the pointer has moved off it, so
  // the pressed state gets cleared.
  SetCapture(hwnd);
  InvalidateIndex(hwnd, i);
  return 0;
}

// The click counts only when released over the button it was pressed on.
LRESULT OnButtonUp(HWND hwnd, LPARAM lParam) {
  const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  // The pressed index is taken and cleared in one step, before any message goes out, so it cannot
  // lead to a second click.
  const int pressed = Edit(hwnd, [](Bar& b) {
    const int was = b.pressed;
    b.pressed = -1;
    return was;
  });
  // The test keeps the toolbar from releasing a capture that another window has taken in the
  // meantime.
  if (GetCapture() == hwnd) ReleaseCapture();
  if (pressed < 0) return 0;
  InvalidateIndex(hwnd, pressed);
  // Uses a fresh snapshot, so the comparison follows the present layout. Outside the buttons
  // HitTest is negative and cannot equal the pressed index.
  if (HitTest(hwnd, Snapshot(hwnd), p) == pressed) Click(hwnd, pressed);
  return 0;
}

// Without this the entry would outlive its window, and a later window given the same handle value
// would start with the old buttons.
void ForgetBar(HWND hwnd) {
  std::lock_guard<std::mutex> lock(g_barMutex);
  Bars().erase(hwnd);
}

// Control messages are answered here without reaching DefWindowProcW; anything not listed, and
// WM_NCDESTROY after its cleanup, goes on to it.
LRESULT BarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    // The size is not stored: AddButtons steps through the rows using the TBBUTTON layout this
    // code is built with.
    case TB_BUTTONSTRUCTSIZE: return 0;
    case TB_SETEXTENDEDSTYLE: return SetExtendedStyle(hwnd, lParam);
    case TB_SETPADDING: return SetPadding(hwnd, lParam);
    case TB_GETPADDING: return Edit(hwnd, [](Bar& b) -> LRESULT { return MAKELPARAM(b.padX, b.padY); });
    case TB_SETBITMAPSIZE: return SetBitmapSize(hwnd, lParam);
    case TB_SETMAXTEXTROWS:
      Edit(hwnd, [wParam](Bar& b) { b.maxTextRows = static_cast<int>(wParam); });
      return TRUE;
    case TB_SETIMAGELIST:
    case TB_SETHOTIMAGELIST:
    case TB_SETDISABLEDIMAGELIST: return SetImageList(hwnd, msg, lParam);
    case TB_GETIMAGELIST:
    case TB_GETHOTIMAGELIST:
    case TB_GETDISABLEDIMAGELIST: return GetImageList(hwnd, msg);
    case TB_ADDBUTTONSW: return AddButtons(hwnd, wParam, lParam);
    case TB_DELETEBUTTON: return DeleteButton(hwnd, wParam);
    case TB_BUTTONCOUNT: return Edit(hwnd, [](Bar& b) -> LRESULT { return static_cast<LRESULT>(b.buttons.size()); });
    case TB_COMMANDTOINDEX: return Edit(hwnd, [wParam](Bar& b) -> LRESULT { return IndexOfCommand(b, static_cast<int>(wParam)); });
    case TB_GETBUTTON: return GetButton(hwnd, wParam, lParam);
    case TB_ENABLEBUTTON: return SetStateBit(hwnd, wParam, TBSTATE_ENABLED, lParam != 0);
    case TB_CHECKBUTTON: return SetStateBit(hwnd, wParam, TBSTATE_CHECKED, lParam != 0);
    case TB_PRESSBUTTON: return SetStateBit(hwnd, wParam, TBSTATE_PRESSED, lParam != 0);
    case TB_HIDEBUTTON: return SetStateBit(hwnd, wParam, TBSTATE_HIDDEN, lParam != 0);
    // Replaces the whole state byte instead of one bit: sending just the enabled bit to a checked
    // button also unchecks it.
    case TB_SETSTATE: return ChangeState(hwnd, wParam, [lParam](BYTE& s) { s = static_cast<BYTE>(LOWORD(static_cast<std::uintptr_t>(lParam))); });
    case TB_CHANGEBITMAP: return ChangeBitmap(hwnd, wParam, lParam);
    case TB_GETBITMAP: return GetBitmap(hwnd, wParam);
    case TB_GETSTATE:
    case TB_ISBUTTONENABLED:
    case TB_ISBUTTONCHECKED:
    case TB_ISBUTTONHIDDEN: return QueryState(hwnd, msg, wParam);
    case TB_SETBUTTONINFOW:
    case TB_GETBUTTONINFOW: return ButtonInfo(hwnd, msg, wParam, lParam);
    case TB_AUTOSIZE: return 0;
    case TB_GETBUTTONSIZE: return ButtonSize(hwnd);
    case TB_GETITEMRECT:
    case TB_GETRECT: return ItemRect(hwnd, msg, wParam, lParam);
    case TB_GETMAXSIZE:
    case TB_GETIDEALSIZE: return IdealSize(hwnd, lParam);
    case TB_HITTEST: {
      const auto* p = reinterpret_cast<const POINT*>(lParam);
      if (!p) return -1;
      return HitTest(hwnd, Snapshot(hwnd), *p);
    }
    case TB_GETHOTITEM: return Edit(hwnd, [](Bar& b) -> LRESULT { return b.hot; });
    case TB_GETTOOLTIPS:
      return (GetWindowLongPtrW(hwnd, GWL_STYLE) & TBSTYLE_TOOLTIPS) ? reinterpret_cast<LRESULT>(hwnd) : 0;
    case TB_SETHOTITEM: return SetHotItem(hwnd, wParam);
    case WM_SETFONT: return SetFont(hwnd, wParam, lParam);
    case WM_GETFONT: return reinterpret_cast<LRESULT>(Edit(hwnd, [](Bar& b) { return b.font; }));
    case WM_PAINT: Paint(hwnd); return 0;
    case WM_MOUSEMOVE: return OnMouseMove(hwnd, lParam);
    case WM_MOUSELEAVE: SetHot(hwnd, -1); return 0;
    case WM_LBUTTONDOWN:
    // The second press of a quick pair arrives as a double-click message, so it is handled as an
    // ordinary press; otherwise every other fast click would be lost.
    case WM_LBUTTONDBLCLK: return OnButtonDown(hwnd, lParam);
    case WM_LBUTTONUP: return OnButtonUp(hwnd, lParam);
    case WM_NCDESTROY: ForgetBar(hwnd); break;
    default: break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

// Gives the window procedure a name that can be linked from outside, as BarProc itself is in the
// unnamed namespace.
LRESULT ToolbarControlProc(HWND h, UINT m, WPARAM w, LPARAM l) { return BarProc(h, m, w, l); }

// The toolkit styles the tips it shows for a widget from that widget's style sheet; the rule
// holds the dark tooltip colours (light text on a dark grey with a lighter frame).
void SetToolbarTipsDark(HWND hwnd, bool dark) {
  QWidget* w = WidgetOf(hwnd);
  if (!w) return;
  // This replaces the widget's entire style sheet, so other rules set on the same widget would be
  // lost; the empty string removes the rule and brings back the default look.
  w->setStyleSheet(dark ? QStringLiteral("QToolTip { color: #f2f2f2; background-color: #2b2b2b; border: 1px solid #767676; }")
                        : QString());
}

}  // namespace plat::detail

namespace plat {
std::wstring ToolbarTooltipText(HWND toolbar, int commandId) { return detail::AskTooltip(toolbar, commandId); }
}  // namespace plat
