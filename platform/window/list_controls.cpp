// The list box and the drop-down list of template dialogs. The procedure owns the rows and the
// selection; the widget (a painted row list, a QComboBox) shows them and turns the person's
// input into the messages a procedure of the platform would receive.
#include "platform/window/list_controls.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/window/dialog.h"
#include "platform/window/dialog_core.h"
#include "platform/window/dialog_owner.h"
#include "platform/window/gdi_dc.h"
#include "platform/window/scroll_bar.h"
#include "platform/window/window_core.h"

namespace plat::detail {
namespace {

// One line of a list box or combo box. A new row starts with data 0 and unpicked; `data` is the
// program's own value, set by message and handed back in WM_DRAWITEM.
struct Row {
  std::wstring text;
  LPARAM data = 0;
  bool picked = false;  // selected in a list of several selected rows
};

// What a control knows beyond its widget, one per window. Both kinds use the rows and `selected`;
// scrolling, heights and picks serve the list box, `dropped` and `font` the combo box. `selected`
// is -1 when no row is.
struct ListState {
  std::vector<Row> rows;
  int selected = -1;
  int top = 0;
  // In device pixels and at least 1, since RowAt divides by it.
  int rowHeight = 16;
  bool measured = false;
  // Compared on each opening and closing, so the parent hears of a change once.
  bool dropped = false;
  int anchor = -1;           // the row a Shift+click ranges from
  int horizontalExtent = 0;  // LB_SETHORIZONTALEXTENT, in pixels
  bool barStale = false;     // the rows changed since the scroll bar was last shown them
  HANDLE font = nullptr;     // WM_SETFONT of a combo box
};

// With either style the `picked` flags are the selection that is painted and counted; without them
// `selected` alone is.
bool SeveralSelected(DWORD style) { return (style & (LBS_EXTENDEDSEL | LBS_MULTIPLESEL)) != 0; }

// Guards the map and every state in it. It isn't recursive.
std::mutex g_listMutex;
// Allocated once and never destroyed, so a window that goes during program exit still finds the
// map.
std::map<HWND, ListState>& Lists() {
  static auto* lists = new std::map<HWND, ListState>();
  return *lists;
}

// Runs `fn` on the window's state under the lock and returns its result by value. The first call
// for a window creates a default state. `fn` must not call WithList or send a message that may
// come back to these procedures, as the thread would then wait for its own lock; work of that kind
// follows after WithList has returned.
template <class Fn>
auto WithList(HWND hwnd, Fn fn) {
  std::lock_guard<std::mutex> lock(g_listMutex);
  return fn(Lists()[hwnd]);
}

// Takes each wchar_t as one whole code point, as where wchar_t has 32 bits; FromQ is the reverse.
QString ToQ(const std::wstring& s) { return QString::fromStdU32String(std::u32string(s.begin(), s.end())); }

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)); }
int IdOf(HWND hwnd) { return static_cast<int>(GetWindowLongPtrW(hwnd, GWLP_ID)); }

// Sends WM_COMMAND with the control's id in the low word and the code in the high word. The parent
// runs before this returns and often asks the control for its selection, so the new state must be
// stored and the lock released first.
void Notify(HWND hwnd, WORD code) {
  if (HWND parent = GetParent(hwnd))
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(IdOf(hwnd), code), reinterpret_cast<LPARAM>(hwnd));
}

// Only asks for a later paint, so several changes in a row can end in one; a window without a
// widget is skipped.
void Repaint(HWND hwnd) {
  if (QWidget* w = WidgetOf(hwnd)) w->update();
}

// The messages both controls answer alike; `base` is LB_ or CB_ numbering.
struct RowMessages {
  // Message numbers held as data, which is why RowMessage compares them in an if chain and not in
  // a switch.
  UINT add, insert, remove, reset, setSel, getSel, getText, getTextLen, count, getData, setData;
  LRESULT err;
};
// The values go by position and must keep the order of the fields of RowMessages.
constexpr RowMessages kListMessages{LB_ADDSTRING, LB_INSERTSTRING, LB_DELETESTRING, LB_RESETCONTENT,
                                    LB_SETCURSEL, LB_GETCURSEL,    LB_GETTEXT,      LB_GETTEXTLEN,
                                    LB_GETCOUNT,  LB_GETITEMDATA,  LB_SETITEMDATA,  LB_ERR};
// RowMessage recognises a combo box by the address of this object, so it has to be passed itself,
// not as a copy.
constexpr RowMessages kComboMessages{CB_ADDSTRING, CB_INSERTSTRING, CB_DELETESTRING, CB_RESETCONTENT,
                                     CB_SETCURSEL, CB_GETCURSEL,    CB_GETLBTEXT,    CB_GETLBTEXTLEN,
                                     CB_GETCOUNT,  CB_GETITEMDATA,  CB_SETITEMDATA,  CB_ERR};

void SyncCombo(HWND hwnd);

// Carries out a row message and returns true with the answer in `result`; for another message it
// returns false and leaves `result` alone. The state changes under the lock, and the widget is
// refreshed after it is released, because SyncCombo takes the lock again.
bool RowMessage(HWND hwnd, const RowMessages& m, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // The signed cast turns an index sent as (WPARAM)-1 back into -1.
  const int index = static_cast<int>(static_cast<LONG_PTR>(wParam));
  const auto* text = reinterpret_cast<const wchar_t*>(lParam);
  bool changed = false;
  if (msg == m.add || msg == m.insert) {
    result = WithList(hwnd, [&](ListState& s) -> LRESULT {
      // Adding goes to the end, and so does an insert at a negative index or past the end: with 3
      // rows, index 1 inserts at 1, while -1 or 7 gives 3.
      const int at = msg == m.add || index < 0 || index > static_cast<int>(s.rows.size())
                         ? static_cast<int>(s.rows.size())
                         : index;
      s.rows.insert(s.rows.begin() + at, Row{text ? text : L"", 0});
      // Keeps the same row selected when it moves down: selected 2, insert at 1, now 3. Without a
      // selection -1 is below every `at` and stays.
      if (s.selected >= at) ++s.selected;
      return at;
    });
    changed = true;
  } else if (msg == m.remove) {
    result = WithList(hwnd, [&](ListState& s) -> LRESULT {
      if (index < 0 || index >= static_cast<int>(s.rows.size())) return m.err;
      s.rows.erase(s.rows.begin() + index);
      // Removing the selected row leaves none selected; removing one above it moves the index
      // along, so selected 4 becomes 3 when row 1 goes.
      if (s.selected == index) s.selected = -1;
      else if (s.selected > index) --s.selected;
      // Keeps the top row on an existing row, or at 0 once the list is empty.
      s.top = std::min(s.top, std::max(0, static_cast<int>(s.rows.size()) - 1));
      return static_cast<LRESULT>(s.rows.size());
    });
    changed = true;
  } else if (msg == m.reset) {
    WithList(hwnd, [](ListState& s) {
      // Only the rows, the selection and the scroll position go; a measured row height, the font
      // and the extent stay.
      s.rows.clear();
      s.selected = -1;
      s.top = 0;
      return 0;
    });
    result = 0;
    changed = true;
  } else if (msg == m.setSel) {
    result = WithList(hwnd, [&](ListState& s) -> LRESULT {
      if (index < 0 || index >= static_cast<int>(s.rows.size())) {
        s.selected = -1;
        return index == -1 ? 0 : m.err;  // -1 clears; out of range clears and fails
      }
      s.selected = index;
      return index;
    });
    changed = true;
  } else if (msg == m.getSel) {
    result = WithList(hwnd, [&](ListState& s) -> LRESULT { return s.selected < 0 ? m.err : s.selected; });
  } else if (msg == m.getText || msg == m.getTextLen) {
    // Both messages answer the length without the terminator. The buffer's size isn't part of the
    // message, so the caller must have room for that length plus one.
    result = WithList(hwnd, [&](ListState& s) -> LRESULT {
      if (index < 0 || index >= static_cast<int>(s.rows.size())) return m.err;
      const std::wstring& t = s.rows[static_cast<size_t>(index)].text;
      if (msg == m.getText && lParam) {
        auto* out = reinterpret_cast<wchar_t*>(lParam);
        std::copy(t.begin(), t.end(), out);
        out[t.size()] = L'\0';
      }
      return static_cast<LRESULT>(t.size());
    });
  } else if (msg == m.count) {
    result = WithList(hwnd, [](ListState& s) -> LRESULT { return static_cast<LRESULT>(s.rows.size()); });
  } else if (msg == m.getData || msg == m.setData) {
    // A stored value equal to `err` reads the same as a failure, so a caller who needs to tell
    // them apart has to check the index against the count.
    result = WithList(hwnd, [&](ListState& s) -> LRESULT {
      if (index < 0 || index >= static_cast<int>(s.rows.size())) return m.err;
      if (msg == m.setData) {
        s.rows[static_cast<size_t>(index)].data = lParam;
        return TRUE;
      }
      return s.rows[static_cast<size_t>(index)].data;
    });
  } else {
    return false;
  }
  if (changed) {
    // A QComboBox holds its own copy of the items, which must be brought up to date; the list box
    // paints straight from the state, so a repaint is enough.
    if (&m == &kComboMessages) SyncCombo(hwnd);
    else Repaint(hwnd);
  }
  return true;
}

// WM_NCDESTROY is the last message a window gets, so the state stays readable through all earlier
// ones. Erasing it also keeps a later window with the same handle from inheriting old rows.
bool Forget(HWND hwnd, UINT msg) {
  if (msg != WM_NCDESTROY) return false;
  std::lock_guard<std::mutex> lock(g_listMutex);
  Lists().erase(hwnd);
  return true;
}

// --- list box ---

void MeasureOnce(HWND hwnd) {
  // The flag is set before the parent is asked, so a message the parent sends back while answering
  // doesn't ask a second time.
  if (WithList(hwnd, [](ListState& s) { return std::exchange(s.measured, true); })) return;
  if (!(StyleOf(hwnd) & LBS_OWNERDRAWFIXED)) return;
  // The item height starts at 16, which stands if there is no parent or it doesn't fill the field
  // in.
  MEASUREITEMSTRUCT mis{ODT_LISTBOX, static_cast<UINT>(IdOf(hwnd)), 0, 0, 16, 0};
  if (HWND parent = GetParent(hwnd)) SendMessageW(parent, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
  // A parent that answers 0 gets rows one pixel high, which keeps the divisions by the height
  // valid.
  const int h = std::max(1, static_cast<int>(mis.itemHeight));
  WithList(hwnd, [h](ListState& s) { return s.rowHeight = h; });
}

// Finds the row at a client y: with top 5, height 16 and y 40 it is 5 + 40 / 16 = 7. The result is
// always the nearest row index, 0 for an empty list, so a caller must check `outside` before using
// it on the rows.
int RowAt(HWND hwnd, int y, bool* outside) {
  RECT client{};
  GetClientRect(hwnd, &client);
  return WithList(hwnd, [&](ListState& s) {
    const int n = static_cast<int>(s.rows.size());
    // A negative y is handled apart because integer division rounds toward zero: -5 / 16 would
    // give 0 and so hit the top row.
    int row = s.top + (y < 0 ? -1 : y / s.rowHeight);
    *outside = y < 0 || y >= client.bottom || row >= n || row < 0;
    return std::clamp(row, 0, std::max(0, n - 1));
  });
}



// Rows that fit the client area whole (at least one).
int VisibleRows(HWND hwnd, const ListState& s) {
  // Takes the state as an argument, not the lock, so it can be called inside WithList. A client
  // height of 100 with rows of 16 gives 6.
  RECT client{};
  GetClientRect(hwnd, &client);
  return std::max(1, static_cast<int>(client.bottom) / std::max(1, s.rowHeight));
}

// A list with WS_VSCROLL shows its rows on the standard bar: the range the rows, the page the
// rows that fit, the position the top row. The top row is kept where the last rows still fill
// the client area.
void SyncScrollBar(HWND hwnd) {
  if (!(StyleOf(hwnd) & WS_VSCROLL)) return;
  // The page depends on the row height, so measuring comes first, and outside WithList because it
  // takes the lock itself.
  MeasureOnce(hwnd);
  int count = 0, page = 1, top = 0;
  WithList(hwnd, [&](ListState& s) {
    count = static_cast<int>(s.rows.size());
    page = VisibleRows(hwnd, s);
    // With 20 rows and a page of 6 the top row ends at 14, showing rows 14 to 19.
    s.top = std::clamp(s.top, 0, std::max(0, count - page));
    top = s.top;
    return 0;
  });
  // The range ends at count - 1, not at the last top row, because the bar takes the page off
  // itself: 20 rows and a page of 6 let the thumb go to 19 - 6 + 1 = 14, the same limit as above.
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, count - 1),
                  static_cast<UINT>(page), top, 0};
  SetScrollInfo(hwnd, SB_VERT, &info, TRUE);
}

// The top row set, kept within the rows and where the last rows fill the client area.
void ScrollTo(HWND hwnd, int top) {
  // Clamps here as well, since SyncScrollBar returns early for a list without WS_VSCROLL. Callers
  // may therefore pass a row before the first or past the last.
  WithList(hwnd, [&](ListState& s) {
    const int maxTop = std::max(0, static_cast<int>(s.rows.size()) - VisibleRows(hwnd, s));
    return s.top = std::clamp(top, 0, maxTop);
  });
  SyncScrollBar(hwnd);
  Repaint(hwnd);
}

// The selected row brought into view, as a selection set by message or by the person is.
void ScrollSelectionIntoView(HWND hwnd) {
  MeasureOnce(hwnd);
  int top = 0;
  const bool move = WithList(hwnd, [&](ListState& s) {
    if (s.selected < 0) return false;
    const int visible = VisibleRows(hwnd, s);
    top = s.top;
    // Scrolls as little as possible: a row above the view becomes the top one, a row below it the
    // last whole one. With top 0, 6 visible rows and row 9 selected the top becomes 9 - 6 + 1 = 4.
    if (s.selected < s.top) top = s.selected;
    else if (s.selected >= s.top + visible) top = s.selected - visible + 1;
    return top != s.top;
  });
  if (move) ScrollTo(hwnd, top);
}

// Works out the wanted top row from the state and the bar's request; ScrollTo does the limiting,
// so the steps below need no bounds.
LRESULT OnVScroll(HWND hwnd, WPARAM wParam) {
  int top = 0, page = 1, count = 0;
  WithList(hwnd, [&](ListState& s) {
    top = s.top;
    page = VisibleRows(hwnd, s);
    count = static_cast<int>(s.rows.size());
    return 0;
  });
  switch (LOWORD(wParam)) {
    case SB_LINEUP: --top; break;
    case SB_LINEDOWN: ++top; break;
    case SB_PAGEUP: top -= page; break;
    case SB_PAGEDOWN: top += page; break;
    case SB_TOP: top = 0; break;
    // One past the last row, which ScrollTo pulls back to the last full page.
    case SB_BOTTOM: top = count; break;
    case SB_THUMBTRACK: {
      // The position is read from the bar because the high word of wParam holds only 16 bits and
      // would cut off rows past 65535.
      SCROLLINFO info{sizeof(SCROLLINFO), SIF_TRACKPOS, 0, 0, 0, 0, 0};
      if (GetScrollInfo(hwnd, SB_VERT, &info)) top = info.nTrackPos;
      break;
    }
    // Other codes, such as the end of a drag, change nothing: the tracking messages have already
    // moved the list.
    default: return 0;
  }
  ScrollTo(hwnd, top);
  return 0;
}

// An index outside the rows fails and leaves the top as it was; in an empty list even 0 fails. A
// valid one may still be pulled back by SyncScrollBar in a list with WS_VSCROLL: with 20 rows and
// 6 visible, 18 becomes 14.
LRESULT SetTopIndex(HWND hwnd, WPARAM wParam) {
  const int top = static_cast<int>(wParam);
  const bool ok = WithList(hwnd, [top](ListState& s) {
    if (top < 0 || top >= static_cast<int>(s.rows.size())) return false;
    s.top = top;
    return true;
  });
  SyncScrollBar(hwnd);
  Repaint(hwnd);
  return ok ? 0 : LB_ERR;
}

LRESULT SetItemHeight(HWND hwnd, LPARAM lParam) {
  const int h = static_cast<int>(LOWORD(static_cast<std::uintptr_t>(lParam)));
  // Heights from 1 to 255 are accepted, for all rows alike.
  if (h <= 0 || h > 255) return LB_ERR;
  // Marking the list as measured keeps a later MeasureOnce from replacing this height with the
  // parent's.
  WithList(hwnd, [h](ListState& s) { return s.measured = true, s.rowHeight = h; });
  SyncScrollBar(hwnd);
  Repaint(hwnd);
  return 0;
}

// The row's rectangle across the client area, counted from the top row.
LRESULT ItemRect(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  auto* rect = reinterpret_cast<RECT*>(lParam);
  const int index = static_cast<int>(wParam);
  RECT client{};
  GetClientRect(hwnd, &client);
  return WithList(hwnd, [&](ListState& s) -> LRESULT {
    // The row needn't be in view: with top 5 and height 16, row 7 spans y 32 to 48 and row 4 spans
    // -16 to 0.
    if (!rect || index < 0 || index >= static_cast<int>(s.rows.size())) return LB_ERR;
    *rect = RECT{0, (index - s.top) * s.rowHeight, client.right, (index - s.top + 1) * s.rowHeight};
    return 1;
  });
}

// The nearest row in the low word, 1 in the high word when the point is outside every row.
LRESULT ItemFromPoint(HWND hwnd, LPARAM lParam) {
  // Only y is looked at, so a point left or right of a row still counts as on it.
  bool outside = false;
  const int row = RowAt(hwnd, GET_Y_LPARAM(lParam), &outside);
  const bool empty = WithList(hwnd, [](ListState& s) { return s.rows.empty(); });
  return MAKELPARAM(row, outside || empty ? 1 : 0);
}

// LB_SETSEL of a list of several selected rows: the row (-1: every row) picked or not.
LRESULT SetSel(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  const int index = static_cast<int>(static_cast<LONG_PTR>(lParam));
  const LRESULT result = WithList(hwnd, [&](ListState& s) -> LRESULT {
    if (index == -1) {
      for (Row& r : s.rows) r.picked = wParam != 0;
      return 0;
    }
    if (index < 0 || index >= static_cast<int>(s.rows.size())) return LB_ERR;
    s.rows[static_cast<size_t>(index)].picked = wParam != 0;
    // The next Shift+click ranges from this row, whether it was picked or unpicked; the -1 form
    // leaves the anchor alone.
    s.anchor = index;
    return 0;
  });
  Repaint(hwnd);
  return result;
}

LRESULT GetSel(HWND hwnd, WPARAM wParam) {
  const int index = static_cast<int>(wParam);
  return WithList(hwnd, [&](ListState& s) -> LRESULT {
    if (index < 0 || index >= static_cast<int>(s.rows.size())) return LB_ERR;
    return s.rows[static_cast<size_t>(index)].picked || s.selected == index ? 1 : 0;
  });
}

// Counts the `picked` flags, which mean nothing in a list of one selected row, hence LB_ERR there.
LRESULT SelCount(HWND hwnd) {
  if (!SeveralSelected(StyleOf(hwnd))) return LB_ERR;
  return WithList(hwnd, [](ListState& s) -> LRESULT {
    return static_cast<LRESULT>(std::count_if(s.rows.begin(), s.rows.end(), [](const Row& r) { return r.picked; }));
  });
}

// The picked rows' indexes, as many as the caller's `room` holds.
LRESULT SelItems(HWND hwnd, WPARAM room, LPARAM lParam) {
  if (!SeveralSelected(StyleOf(hwnd))) return LB_ERR;
  auto* out = reinterpret_cast<int*>(lParam);
  const int size = static_cast<int>(room);
  return WithList(hwnd, [&](ListState& s) -> LRESULT {
    int n = 0;
    // Goes in ascending order and stops when the room is used up: rows 1, 4 and 6 picked with room
    // for 2 give 1 and 4 and the answer 2. A null buffer gives 0.
    for (int i = 0; i < static_cast<int>(s.rows.size()) && n < size && out; ++i)
      if (s.rows[static_cast<size_t>(i)].picked) out[n++] = i;
    return n;
  });
}

// A click in a list of several selected rows: Shift ranges from the anchor (adding to the
// picked rows with Ctrl), Ctrl toggles the row, a plain click picks the row alone.
void PickSeveral(ListState& s, int row, bool ctrl, bool shift) {
  // The anchor stays put during a Shift+click, so ranges can be redrawn from it: anchor 2,
  // Shift+click on 5 picks 2 to 5, then on 0 picks 0 to 2. Without an anchor the click is treated
  // as if Shift weren't held. `row` must be a valid index.
  if (shift && s.anchor >= 0) {
    const int a = std::min(s.anchor, row), b = std::max(s.anchor, row);
    for (int i = 0; i < static_cast<int>(s.rows.size()); ++i)
      s.rows[static_cast<size_t>(i)].picked = (ctrl && s.rows[static_cast<size_t>(i)].picked) || (i >= a && i <= b);
  } else if (ctrl) {
    s.rows[static_cast<size_t>(row)].picked = !s.rows[static_cast<size_t>(row)].picked;
    s.anchor = row;
  } else {
    for (Row& r : s.rows) r.picked = false;
    s.rows[static_cast<size_t>(row)].picked = true;
    s.anchor = row;
  }
  // LB_GETCURSEL answers the row clicked last.
  s.selected = row;
}

// A press (or double click) on a row selects it; a list with LBS_NOTIFY tells its parent.
LRESULT OnButtonDown(HWND hwnd, UINT msg, WPARAM keys, LPARAM lParam) {
  bool outside = false;
  const int row = RowAt(hwnd, GET_Y_LPARAM(lParam), &outside);
  // A press below the last row or on a disabled list does nothing at all, not even take the focus.
  if (outside || !IsWindowEnabled(hwnd)) return 0;
  SetFocus(hwnd);
  if (SeveralSelected(StyleOf(hwnd))) {
    // The same bits that ListBoxWidget::Keys puts into the message.
    const bool ctrl = (keys & 0x0008) != 0, shift = (keys & 0x0004) != 0;
    WithList(hwnd, [&](ListState& s) {
      PickSeveral(s, row, ctrl, shift);
      return 0;
    });
    Repaint(hwnd);
    if (StyleOf(hwnd) & LBS_NOTIFY) {
      Notify(hwnd, LBN_SELCHANGE);
      if (msg == WM_LBUTTONDBLCLK) Notify(hwnd, LBN_DBLCLK);
    }
    return 0;
  }
  // The selection is stored before the parent is told, so its handler reads the new row.
  const bool changed = WithList(hwnd, [row](ListState& s) { return std::exchange(s.selected, row) != row; });
  ScrollSelectionIntoView(hwnd);
  Repaint(hwnd);
  if (StyleOf(hwnd) & LBS_NOTIFY) {
    // A press is reported even on the row already selected. The double click that follows a press
    // on the same row adds only LBN_DBLCLK, and LBN_SELCHANGE goes first when the row did change.
    if (changed || msg == WM_LBUTTONDOWN) Notify(hwnd, LBN_SELCHANGE);
    if (msg == WM_LBUTTONDBLCLK) Notify(hwnd, LBN_DBLCLK);
  }
  return 0;
}

// Three rows a notch, the last rows kept filling the client area.
LRESULT OnWheel(HWND hwnd, WPARAM wParam) {
  // The cast to short restores the sign of the delta. Turning the wheel away (+120) gives -1 and
  // moves three rows up; -240 gives 2 and moves six down.
  const int steps = -static_cast<short>(HIWORD(static_cast<std::uintptr_t>(wParam))) / 120;
  const int top = WithList(hwnd, [](ListState& s) { return s.top; });
  ScrollTo(hwnd, top + steps * 3);
  return 0;
}

// Row messages are tried first, then the list box's own; what is left, WM_SIZE included, ends at
// DefWindowProcW after Forget has had its look.
LRESULT ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT r = 0;
  if (RowMessage(hwnd, kListMessages, msg, wParam, lParam, r)) {
    // A failed LB_SETCURSEL has cleared the selection, and then nothing scrolls.
    if (msg == LB_SETCURSEL) ScrollSelectionIntoView(hwnd);
    // Rows added one by one reach the bar once, at the next paint.
    if (msg == LB_ADDSTRING || msg == LB_INSERTSTRING || msg == LB_DELETESTRING || msg == LB_RESETCONTENT ||
        msg == LB_SETCURSEL)
      WithList(hwnd, [](ListState& s) { return s.barStale = true; });
    return r;
  }
  switch (msg) {
    case WM_SIZE:
      // A new size changes the page, so the bar and the top row are settled before the selected
      // row is brought into view.
      SyncScrollBar(hwnd);
      ScrollSelectionIntoView(hwnd);
      break;
    case WM_VSCROLL: return OnVScroll(hwnd, wParam);
    case WM_CREATE: MeasureOnce(hwnd); return 0;
    case LB_GETITEMHEIGHT: MeasureOnce(hwnd); return WithList(hwnd, [](ListState& s) { return s.rowHeight; });
    case LB_SETITEMHEIGHT: return SetItemHeight(hwnd, lParam);
    case LB_GETTOPINDEX: return WithList(hwnd, [](ListState& s) { return s.top; });
    case LB_SETTOPINDEX: return SetTopIndex(hwnd, wParam);
    case LB_GETITEMRECT: return ItemRect(hwnd, wParam, lParam);
    case LB_ITEMFROMPOINT: return ItemFromPoint(hwnd, lParam);
    case LB_SETSEL: return SetSel(hwnd, wParam, lParam);
    case LB_GETSEL: return GetSel(hwnd, wParam);
    case LB_GETSELCOUNT: return SelCount(hwnd);
    case LB_GETSELITEMS: return SelItems(hwnd, wParam, lParam);
    case LB_SETHORIZONTALEXTENT: {
      const int extent = static_cast<int>(wParam);
      WithList(hwnd, [extent](ListState& s) { return s.horizontalExtent = extent; });
      return 0;
    }
    case LB_GETHORIZONTALEXTENT: return WithList(hwnd, [](ListState& s) { return s.horizontalExtent; });
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: return OnButtonDown(hwnd, msg, wParam, lParam);
    case WM_MOUSEWHEEL: return OnWheel(hwnd, wParam);
    // Keeps the dialog from using the arrow keys to move the focus to another control.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    default: break;
  }
  Forget(hwnd, msg);
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Holds no rows of its own: it paints from the window's state and turns mouse input into window
// messages, so ListBoxProc, or a procedure put in front of it, decides what they do.
class ListBoxWidget : public QWidget {
 public:
  ListBoxWidget(HWND hwnd, QWidget* parent) : QWidget(parent), hwnd_(hwnd) {
    // Without tracking, Qt reports moves only while a button is down, and the window would miss
    // the other WM_MOUSEMOVE messages.
    setMouseTracking(true);
    // Qt then doesn't clear the area first, so paintEvent has to fill all of it, below the last
    // row too.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!IsWindow(hwnd_)) return;
    MeasureOnce(hwnd_);
    // Comes before the copy of the state below, because syncing the bar may move the top row.
    if (WithList(hwnd_, [](ListState& st) { return std::exchange(st.barStale, false); })) SyncScrollBar(hwnd_);
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    // A copy, so the lock is free while the parent draws: its WM_DRAWITEM handler may query this
    // list or even change its rows without upsetting the loop.
    const ListState s = WithList(hwnd_, [](ListState& st) { return st; });
    const DWORD style = StyleOf(hwnd_);
    RECT client{};
    GetClientRect(hwnd_, &client);
    const double scale = PixelRatio(this);
    for (int i = s.top; i < static_cast<int>(s.rows.size()); ++i) {
      // Rows are counted in device pixels; a last row that fits only in part is painted too.
      const int y = (i - s.top) * s.rowHeight;
      if (y >= client.bottom) break;
      const RECT rc{0, y, client.right, y + s.rowHeight};
      const bool selected = SeveralSelected(style) ? s.rows[static_cast<size_t>(i)].picked : i == s.selected;
      if (style & LBS_OWNERDRAWFIXED) {
        // A device context around this widget's painter that lives for one row, so the parent
        // can't keep the handle after WM_DRAWITEM.
        HDC__ dc;
        dc.painter = &painter;
        dc.scale = scale;
        dc.hwnd = hwnd_;
        DRAWITEMSTRUCT dis{ODT_LISTBOX, static_cast<UINT>(IdOf(hwnd_)), static_cast<UINT>(i), ODA_DRAWENTIRE,
                           selected ? ODS_SELECTED : 0u, hwnd_, &dc, rc,
                           static_cast<ULONG_PTR>(s.rows[static_cast<size_t>(i)].data)};
        if (HWND parent = GetParent(hwnd_)) SendMessageW(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        continue;
      }
      // The painter works in logical units: at a scale of 2 a row of 16 pixels is 8 units high.
      const QRectF row(rc.left / scale, rc.top / scale, (rc.right - rc.left) / scale, s.rowHeight / scale);
      if (selected) painter.fillRect(row, palette().color(QPalette::Highlight));
      painter.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
      painter.drawText(row.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                       ToQ(s.rows[static_cast<size_t>(i)].text));
    }
  }
  void mouseMoveEvent(QMouseEvent* e) override { Send(WM_MOUSEMOVE, 0, e->position()); }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) Send(WM_LBUTTONDOWN, 0x0001 | Keys(e), e->position());
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) Send(WM_LBUTTONDBLCLK, 0x0001 | Keys(e), e->position());
  }
  void leaveEvent(QEvent*) override {
    if (IsWindow(hwnd_)) SendOnOwnThread(hwnd_, WM_MOUSELEAVE, 0, 0);
  }
  void wheelEvent(QWheelEvent* e) override {
    // Qt reports 120 for a usual wheel notch, the same unit the message uses, so the delta goes
    // through unconverted. The position is left at 0 because OnWheel doesn't read it.
    if (IsWindow(hwnd_))
      SendOnOwnThread(hwnd_, WM_MOUSEWHEEL, MAKEWPARAM(0, e->angleDelta().y()), 0);
  }

 private:
  // MK_SHIFT and MK_CONTROL of the event.
  static WPARAM Keys(const QMouseEvent* e) {
    return (e->modifiers() & Qt::ShiftModifier ? 0x0004 : 0) | (e->modifiers() & Qt::ControlModifier ? 0x0008 : 0);
  }
  // Turns Qt's logical position into the device pixels that row heights and the client rectangle
  // use: at a ratio of 2, (10, 20) is sent as (20, 40).
  void Send(UINT msg, WPARAM wParam, QPointF at) {
    if (!IsWindow(hwnd_)) return;
    const double scale = PixelRatio(this);
    SendOnOwnThread(hwnd_, msg, wParam,
                    MAKELPARAM(static_cast<int>(at.x() * scale), static_cast<int>(at.y() * scale)));
  }
  // The window may be gone before its widget, hence the IsWindow checks in the handlers.
  HWND hwnd_;
};

// --- drop-down list ---

void SyncCombo(HWND hwnd) {
  auto* combo = qobject_cast<QComboBox*>(WidgetOf(hwnd));
  if (!combo) return;
  // Copied so that the lock isn't held during the Qt calls below.
  const ListState s = WithList(hwnd, [](ListState& st) { return st; });
  // Silences the combo box but not its edit field, whose textChanged still carries a new text to
  // the window.
  const QSignalBlocker block(combo);
  // A different count means rows came or went, and the items are rebuilt; with an equal count the
  // texts are rewritten in place.
  if (combo->count() != static_cast<int>(s.rows.size())) {
    combo->clear();
    for (const Row& row : s.rows) combo->addItem(ToQ(row.text));
  } else {
    for (int i = 0; i < combo->count(); ++i) combo->setItemText(i, ToQ(s.rows[static_cast<size_t>(i)].text));
  }
  // Has to come last: adding the first item to an empty box makes row 0 current by itself. -1
  // shows no selection.
  combo->setCurrentIndex(s.selected);
}

// The edit field of an editable box, null for a drop-down list.
QLineEdit* EditOf(HWND hwnd) {
  auto* combo = qobject_cast<QComboBox*>(WidgetOf(hwnd));
  return combo && combo->isEditable() ? combo->lineEdit() : nullptr;
}

// Gives one wchar_t per code point, so a character outside the basic plane counts 1 here but 2 in
// QString::size.
std::wstring FromQ(const QString& s) {
  const std::u32string u = s.toStdU32String();
  return std::wstring(u.begin(), u.end());
}

// Enter and Escape of a closed editable box go to its procedure; its focus goes to its parent.
class ComboEditEvents : public QObject {
 public:
  // The combo box is the parent object, so the filter is deleted with it and `combo_` can't
  // outlive its target.
  ComboEditEvents(HWND hwnd, QComboBox* combo) : QObject(combo), hwnd_(hwnd), combo_(combo) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (!IsWindow(hwnd_)) return false;
    switch (e->type()) {
      case QEvent::ShortcutOverride:
      case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(e)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        // While the list is open these keys belong to it, to choose a row or close it.
        if ((!enter && key != Qt::Key_Escape) || combo_->view()->isVisible()) return false;
        if (e->type() == QEvent::ShortcutOverride) {
          // Accepting the override makes Qt deliver the key as a KeyPress afterwards instead of
          // firing a shortcut bound to it.
          e->accept();
          return true;
        }
        SendOnOwnThread(hwnd_, WM_KEYDOWN, enter ? VK_RETURN : VK_ESCAPE, 0);
        return true;
      }
      // Returning false lets the widget handle the focus change as usual.
      case QEvent::FocusIn: Notify(hwnd_, CBN_SETFOCUS); return false;
      case QEvent::FocusOut: Notify(hwnd_, CBN_KILLFOCUS); return false;
      default: return false;
    }
  }

 private:
  HWND hwnd_;
  QComboBox* combo_;
};

// The height of the closed field in the box's font, 0 without a widget.
int ClosedHeight(HWND hwnd) {
  auto* combo = qobject_cast<QComboBox*>(WidgetOf(hwnd));
  // The size hint is in logical units: 24 at a ratio of 1.25 gives 30 pixels.
  return combo ? static_cast<int>(std::lround(combo->sizeHint().height() * PixelRatio(combo))) : 0;
}

// Brings the window to the closed field's height without asking its procedure again.
void FitClosedHeight(HWND hwnd) {
  const int closed = ClosedHeight(hwnd);
  RECT rc{};
  GetWindowRect(hwnd, &rc);
  // A height of 0 means there is no widget to go by, and the window is left as it is.
  if (closed > 0 && closed != rc.bottom - rc.top)
    SetWindowPos(hwnd, nullptr, 0, 0, rc.right - rc.left, closed,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSENDCHANGING);
}

// Without a selection both ends are the cursor position. With "ell" selected in "hello" they are 1
// and 4. Either pointer may be null; the answer packs both ends into 16 bits each.
LRESULT EditSelection(QLineEdit* edit, WPARAM wParam, LPARAM lParam) {
  const int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
  const int end = start + (edit->hasSelectedText() ? static_cast<int>(edit->selectedText().size()) : 0);
  if (auto* out = reinterpret_cast<DWORD*>(wParam)) *out = static_cast<DWORD>(start);
  if (auto* out = reinterpret_cast<DWORD*>(lParam)) *out = static_cast<DWORD>(end);
  return MAKELPARAM(start, end);
}

// A negative start removes the selection, a negative end means the end of the text. For a text of
// 5, (0, -1) selects all of it, (2, 9) selects 2 to 5, and (4, 1) selects nothing, because the end
// never goes below the start.
void SetEditSelection(QLineEdit* edit, LPARAM lParam) {
  const int start = static_cast<short>(LOWORD(static_cast<std::uintptr_t>(lParam)));
  const int end = static_cast<short>(HIWORD(static_cast<std::uintptr_t>(lParam)));
  if (start < 0) {
    edit->deselect();
    return;
  }
  const int length = static_cast<int>(edit->text().size());
  const int from = std::min(start, length);
  const int to = end < 0 ? length : std::clamp(end, from, length);
  edit->setSelection(from, to - from);
}

LRESULT ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT r = 0;
  if (RowMessage(hwnd, kComboMessages, msg, wParam, lParam, r)) return r;
  // Only an editable box gets these cases; for a drop-down list the text messages go on to
  // DefWindowProcW.
  if (QLineEdit* edit = EditOf(hwnd)) {
    switch (msg) {
      case CB_GETEDITSEL: return EditSelection(edit, wParam, lParam);
      case CB_SETEDITSEL: SetEditSelection(edit, lParam); return TRUE;
      case WM_GETTEXT: {
        auto* out = reinterpret_cast<wchar_t*>(lParam);
        if (!out || wParam == 0) return 0;
        const std::wstring text = FromQ(edit->text());
        // wParam counts the terminator: room for 4 and the text "hello" give "hel" and the answer
        // 3.
        const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(wParam) - 1);
        std::copy_n(text.begin(), n, out);
        out[n] = L'\0';
        return static_cast<LRESULT>(n);
      }
      case WM_GETTEXTLENGTH: return static_cast<LRESULT>(FromQ(edit->text()).size());
      case WM_SETTEXT: {
        const auto* text = reinterpret_cast<const wchar_t*>(lParam);
        {
          // Keeps textChanged from storing the text in the window as well, which DefWindowProcW
          // does below.
          const QSignalBlocker block(edit);
          edit->setText(ToQ(text ? text : L""));
        }
        break;  // the window keeps the text too (GetWindowTextW)
      }
      case CB_LIMITTEXT:
        // 0 asks for the largest limit. The minimum is taken before the cast, so a huge wParam
        // can't turn negative.
        edit->setMaxLength(wParam ? static_cast<int>(std::min<WPARAM>(wParam, 32767)) : 32767);
        return TRUE;
      default: break;
    }
  }
  switch (msg) {
    case CB_SHOWDROPDOWN: {
      const bool show = wParam != 0;
      if (auto* combo = qobject_cast<QComboBox*>(WidgetOf(hwnd))) {
        // The widget tells the parent as the person's opening and closing do.
        if (show) combo->showPopup();
        else combo->hidePopup();
      } else if (WithList(hwnd, [show](ListState& s) { return std::exchange(s.dropped, show); }) != show) {
        Notify(hwnd, show ? CBN_DROPDOWN : CBN_CLOSEUP);
      }
      return TRUE;
    }
    case CB_GETDROPPEDSTATE: return WithList(hwnd, [](ListState& s) { return s.dropped ? TRUE : FALSE; });
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_WINDOWPOSCHANGING:
      // A height given to the box is its open list's; the window stays the closed field.
      if (auto* wp = reinterpret_cast<WINDOWPOS*>(lParam); wp && !(wp->flags & SWP_NOSIZE)) {
        // Rewriting the height here means the new size takes effect at once with the closed
        // height, and the open list's height is never applied.
        if (const int closed = ClosedHeight(hwnd); closed > 0) wp->cy = closed;
      }
      return 0;
    case WM_SETFONT:
      // Kept for WM_GETFONT even without a widget. The widget gets the font before the height is
      // fitted, as its size hint depends on it.
      WithList(hwnd, [wParam](ListState& s) { return s.font = reinterpret_cast<HANDLE>(wParam); });
      if (QWidget* w = WidgetOf(hwnd)) ApplyFontToWidget(w, reinterpret_cast<HANDLE>(wParam));
      FitClosedHeight(hwnd);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(WithList(hwnd, [](ListState& s) { return s.font; }));
    case WM_CREATE:
      // The height a template gives a drop-down list is its open list's; the window itself is
      // the closed box, one row high.
      if (auto* combo = qobject_cast<QComboBox*>(WidgetOf(hwnd))) {
        // The style is the window's by now: an editable box gets its edit field.
        if ((StyleOf(hwnd) & 0x3) == CBS_DROPDOWN && !combo->isEditable()) {
          combo->setEditable(true);
          // Otherwise Enter would add the typed text to the widget's items, which would then no
          // longer match the rows of the state.
          combo->setInsertPolicy(QComboBox::NoInsert);
          auto* events = new ComboEditEvents(hwnd, combo);
          combo->installEventFilter(events);
          // The edit field exists only after setEditable(true), so the filter and the connection
          // have to come after it.
          combo->lineEdit()->installEventFilter(events);
          QObject::connect(combo->lineEdit(), &QLineEdit::textChanged, combo, [hwnd](const QString& text) {
            if (!IsWindow(hwnd)) return;
            const std::wstring t = FromQ(text);
            // Goes straight to DefWindowProcW: sent as a message, the text would come back to this
            // procedure and be set in the edit field again.
            DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(t.c_str()));
          });
        }
        FitClosedHeight(hwnd);
      }
      return 0;
    default: break;
  }
  Forget(hwnd, msg);
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The list's opening and closing, however they come, reach the parent as CBN_DROPDOWN (before
// the list shows) and CBN_CLOSEUP (after it went).
class ComboWidget : public QComboBox {
 public:
  ComboWidget(HWND hwnd, QWidget* parent) : QComboBox(parent), hwnd_(hwnd) {}
  void showPopup() override {
    // The flag is true from the first call on, so a repeated showPopup of an open list doesn't
    // notify again. As the parent is told first, rows it adds in its handler are in the list when
    // it shows.
    if (IsWindow(hwnd_) && !WithList(hwnd_, [](ListState& s) { return std::exchange(s.dropped, true); }))
      Notify(hwnd_, CBN_DROPDOWN);
    // Checked again because the parent's handler may have destroyed the window.
    if (IsWindow(hwnd_)) ApplyComboListColours(hwnd_);
    QComboBox::showPopup();
  }
  void hidePopup() override {
    QComboBox::hidePopup();
    // Qt may call hidePopup with no list open; the flag then is already false and the parent hears
    // nothing.
    if (IsWindow(hwnd_) && WithList(hwnd_, [](ListState& s) { return std::exchange(s.dropped, false); }))
      Notify(hwnd_, CBN_CLOSEUP);
  }

 private:
  HWND hwnd_;
};

// Starts without an edit field; WM_CREATE adds one when the style asks for it.
QWidget* MakeCombo(HWND hwnd, QWidget* parent) {
  auto* combo = new ComboWidget(hwnd, parent);
  combo->setEditable(false);
  // `activated` comes from the person's choice, not from setCurrentIndex, so a selection set by
  // message isn't reported. It also fires when the current row is chosen again, hence the
  // comparison.
  QObject::connect(combo, qOverload<int>(&QComboBox::activated), combo, [hwnd](int index) {
    if (!IsWindow(hwnd)) return;
    const bool changed = WithList(hwnd, [index](ListState& s) { return std::exchange(s.selected, index) != index; });
    if (changed) Notify(hwnd, CBN_SELCHANGE);
  });
  return combo;
}

}  // namespace

// The procedures themselves are local to this namespace block; these two give them outside
// linkage.
LRESULT ListBoxControlProc(HWND h, UINT m, WPARAM w, LPARAM l) { return ListBoxProc(h, m, w, l); }
LRESULT ComboBoxControlProc(HWND h, UINT m, WPARAM w, LPARAM l) { return ComboBoxProc(h, m, w, l); }

// Null means the class is neither of the two, and the caller has to find its widget elsewhere.
QWidget* CreateListControlWidget(HWND hwnd, const std::wstring& className, QWidget* parent) {
  if (ClassNameEquals(className, L"LISTBOX")) return new ListBoxWidget(hwnd, parent);
  if (ClassNameEquals(className, L"COMBOBOX")) {
    QWidget* w = MakeCombo(hwnd, parent);
    return w;
  }
  return nullptr;
}

// Does nothing for a window whose widget isn't a QComboBox, such as a list box.
void SyncListControlWidget(HWND hwnd) { SyncCombo(hwnd); }

}  // namespace plat::detail
