/*
 * Runs a popup that filters a fixed emoji table and reports the chosen entry to a listener. Create
 * builds the hidden window with a search box inside it; ShowAt does nothing before that, and
 * afterwards resets the state, filters, lays out, places and activates the popup. Typing, keys and
 * the mouse arrive through SearchProc or Proc, change the shared members and ask for a repaint,
 * and Paint draws from those members. results holds table indexes, while selection and hoverCell
 * are positions within results; Choose turns a position into an index. Hide keeps the window for
 * the next ShowAt.
 */
#include "editor/ui/emoji/emoji_picker.h"

#include <algorithm>

#include "editor/base/editor_lang.h"
#include "editor/base/editor_log.h"
#include "editor/base/editor_settings.h"
#include "editor/document/bgra_ops.h"
#include "editor/document/emoji_cache.h"
#include "editor/ui/emoji/emoji_table.h"
#include "editor/ui/kit/ui_kit.h"
#include "platform/gdiplus/gdiplus.h"
#include "platform/sys/monitors.h"
#include "platform/win/last_error.h"
#include "platform/window/common_controls.h"
#include "platform/window/dialog.h"
#include "platform/window/gdi.h"
#include "platform/window/vkeys.h"

namespace {

constexpr const wchar_t* kPickerClass = L"PellavoEditor_EmojiPicker";
// The tabs, left to right: all, recent, then the table's categories.
constexpr int kTabCategories[8] = {-1, 0, 1, 2, 3, 4, 5, 6};
constexpr UINT_PTR kSearchSubclass = 0x454D;

// The setting holds the category plus one, so 1 gives 0 (recent) and 7 gives 6. A missing value, 0
// and anything from 8 up give -1, all emoji.
int StoredCategory() {
  DWORD v = 0;
  if (!editorsettings::ReadDword(L"EmojiCategory", v) || v == 0 || v >= 8) return -1;
  return static_cast<int>(v) - 1;
}

std::wstring TabLabel(int category) { return emoji::CategoryLabel(category < 0 ? 7 : category); }

bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

}  // namespace

EmojiPicker::~EmojiPicker() { Destroy(); }

bool EmojiPicker::Create(HWND owner, HINSTANCE instance, const EditorTheme* themeIn, CEmojiPickerListener* listenerIn) {
  if (hwnd) return true;
  if (!themeIn) return false;
  hinstance = instance;
  theme = themeIn;
  listener = listenerIn;
  // Shared by all pickers in the process: the class is registered once, and a failed attempt is
  // repeated at the next Create.
  static bool registered = false;
  if (!registered) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = StaticProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kPickerClass;
    registered = RegisterClassExW(&wc) != 0;
  }
  // The popup is owned by the top-level window around the given one, so it stays above that window
  // and is destroyed along with it.
  HWND root = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
  // The object travels as the creation parameter, which StaticProc stores at WM_NCCREATE, so later
  // messages during creation already find it. ShowAt sets the real size.
  hwnd = CreateWindowExW(0, kPickerClass, L"", WS_POPUP | WS_CLIPCHILDREN | WS_VSCROLL | WS_BORDER, 0, 0, 100, 100, root,
                         nullptr, instance, this);
  if (!hwnd) {
    editorlog::Log(L"EmojiPicker: CreateWindowExW failed (%lu)", static_cast<unsigned long>(GetLastError()));
    return false;
  }
  uikit::ApplyDarkControlTheme(hwnd);
  searchEdit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, 10, 10, hwnd, nullptr, instance,
                               nullptr);
  if (searchEdit) {
    SendMessageW(searchEdit, WM_SETFONT, reinterpret_cast<WPARAM>(uikit::CreateUiFont(0, 96)), TRUE);
    uikit::ApplyDarkControlTheme(searchEdit);
    SetWindowSubclass(searchEdit, SearchProc, kSearchSubclass, reinterpret_cast<DWORD_PTR>(this));
  } else {
    editorlog::Log(L"EmojiPicker: 검색 EDIT 생성 실패 (%lu)", static_cast<unsigned long>(GetLastError()));
  }
  columns = 8;
  rows = 5;
  category = StoredCategory();
  return true;
}

void EmojiPicker::Destroy() {
  // The subclass carries a raw pointer to this object, so it is removed first; messages the box
  // gets while it is being destroyed no longer enter SearchProc.
  if (searchEdit && IsWindow(searchEdit)) RemoveWindowSubclass(searchEdit, SearchProc, kSearchSubclass);
  if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
  hwnd = nullptr;
  searchEdit = nullptr;
}

// No tab under the pointer is -2 and not -1, because -1 is the category of the tab with all emoji.
void EmojiPicker::Hide() {
  hoverCell = -1;
  hoverTab = -2;
  if (hwnd) ShowWindow(hwnd, SW_HIDE);
}

void EmojiPicker::ShowAt(const RECT& anchor, int current, int dpiIn) {
  if (!hwnd) return;
  dpi = dpiIn > 0 ? dpiIn : 96;
  currentEmoji = current;
  // Cleared before the box is emptied: SetWindowTextW sends EN_CHANGE at once, and OnSearchChanged
  // then finds the text equal to query and returns without filtering.
  query.clear();
  hoverCell = -1;
  hoverTab = -2;
  wheelRemainder = 0;
  if (searchEdit) SetWindowTextW(searchEdit, L"");
  query.clear();  // the box's own change notice has just gone through the filter
  // Category -1 becomes the largest unsigned value, which Filter takes as no limit. For the recent
  // tab this run also picks up emoji chosen since the last opening.
  emoji::Filter(query, static_cast<unsigned>(category), &results);
  topRow = 0;
  selection = 0;
  // Must precede the size calculation, which reads searchRect and gridRect. At 96 dpi the grid
  // ends at 8 + 28 + 6 + 26 + 6 + 200 = 274, giving a client height of 282.
  Layout();
  UpdateScrollBar();
  RECT frame{0, 0, Scale(8) + (searchRect.right - searchRect.left) + Scale(8), gridRect.bottom + Scale(8)};
  AdjustWindowRectEx(&frame, WS_POPUP | WS_BORDER, FALSE, 0);
  // AdjustWindowRectEx leaves a vertical scroll bar out of its result, so the width of the bar is
  // added here.
  const int width = frame.right - frame.left + GetSystemMetrics(SM_CXVSCROLL);
  const int height = frame.bottom - frame.top;
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (HMONITOR monitor = MonitorFromRect(&anchor, MONITOR_DEFAULTTONEAREST)) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info)) work = info.rcWork;
  }
  // Below the anchor if there is room, otherwise above. With an anchor from 1000 to 1030, a height
  // of 284 and a work area ending at 1040, 1034 + 284 is too low, so y becomes 1000 - 4 - 284 =
  // 712.
  int x = anchor.left, y = anchor.bottom + 4;
  if (y + height > work.bottom) y = anchor.top - 4 - height;
  if (y + height > work.bottom) y = work.bottom - height;
  if (x + width > work.right) x = work.right - width;
  // The left and top limits come last and win, so a popup larger than the work area still shows
  // its top left corner.
  x = std::max(x, static_cast<int>(work.left));
  y = std::max(y, static_cast<int>(work.top));
  editorlog::Log(L"[Editor] 이모지 격자 열림 %d개", static_cast<int>(results.size()));
  SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(hwnd, SW_SHOW);
  // The popup has to be active, because losing activation is what makes Proc hide it. The focus
  // then goes to the search box so that typing filters right away.
  SetForegroundWindow(hwnd);
  if (searchEdit) SetFocus(searchEdit);
  Repaint();
}

// Sets client rectangles scaled from 96 dpi. Painting and hit tests both read them, so this has to
// run again after a change of dpi, columns or rows.
void EmojiPicker::Layout() {
  const int pad = Scale(8), searchH = Scale(28), gap = Scale(6), tabRowH = Scale(26), tabH = Scale(24), tabGap = Scale(4);
  const int cell = Scale(40);
  const int gridW = columns * cell;
  int tabWidths[8];
  int tabsTotal = 0;
  HDC dc = GetDC(hwnd);
  HGDIOBJ oldFont = dc ? SelectObject(dc, uikit::CreateUiFont(0, static_cast<unsigned>(dpi))) : nullptr;
  for (int i = 0; i < 8; ++i) {
    const std::wstring label = TabLabel(kTabCategories[i]);
    SIZE size{static_cast<LONG>(Scale(13) * static_cast<int>(label.size())), 0};
    if (dc) GetTextExtentPoint32W(dc, label.c_str(), static_cast<int>(label.size()), &size);
    tabWidths[i] = size.cx + Scale(12);
    tabsTotal += tabWidths[i];
  }
  if (dc) {
    SelectObject(dc, oldFont);
    ReleaseDC(hwnd, dc);
  }
  // The wider of grid and tab row decides, with 7 gaps between 8 tabs. At 96 dpi, tabs totalling
  // 320 need 320 + 28 = 348 against a grid of 320, which is then centred at 8 + 14 = 22.
  const int content = std::max(gridW, tabsTotal + 7 * tabGap);
  searchRect = RECT{pad, pad, pad + content, pad + searchH};
  const int tabTop = searchRect.bottom + gap;
  int x = pad;
  for (int i = 0; i < 8; ++i) {
    const int top = tabTop + (tabRowH - tabH) / 2;
    tabRects[i] = RECT{x, top, x + tabWidths[i], top + tabH};
    x += tabWidths[i] + tabGap;
  }
  const int gridLeft = pad + (content - gridW) / 2;
  const int gridTop = tabTop + tabRowH + gap;
  gridRect = RECT{gridLeft, gridTop, gridLeft + gridW, gridTop + rows * cell};
  if (searchEdit) {
    const int h = Scale(16) + 2;
    MoveWindow(searchEdit, searchRect.left + Scale(8), searchRect.top + (searchH - h) / 2, content - Scale(16), h, TRUE);
  }
}

// Brings topRow back into range and derives the scroll values. With 130 results there are 17 rows:
// topRow can reach 12 and scrollMax is 16, so the last page of 5 covers rows 12 to 16.
void EmojiPicker::UpdateScrollBar() {
  const int total = TotalRows();
  topRow = std::clamp(topRow, 0, std::max(0, total - rows));
  scrollMax = total > 0 ? total - 1 : 0;
  scrollEnabled = total > rows;
}

// Writes the setting only on a change, but filters again even for the current tab, which takes the
// grid back to the top. Values outside -1 to 6 are ignored.
void EmojiPicker::SetCategory(int c) {
  if (c < -1 || c > 6) return;
  if (c != category) editorsettings::WriteDword(L"EmojiCategory", static_cast<DWORD>(c + 1));
  category = c;
  Refilter();
}

void EmojiPicker::Refilter() {
  emoji::Filter(query, static_cast<unsigned>(category), &results);
  hoverCell = -1;
  topRow = 0;
  selection = 0;
  UpdateScrollBar();
  editorlog::Log(L"[Editor] 이모지 격자 필터 '%s' 분류=%d → %d개", query.c_str(), category, static_cast<int>(results.size()));
  Repaint();
}

void EmojiPicker::OnSearchChanged(const std::wstring& text) {
  if (text == query) return;
  const bool placeholder = text.empty() != query.empty();
  query = text;
  Refilter();
  // The placeholder is drawn over the box and isn't part of its text, so the whole box is redrawn
  // when it becomes empty or stops being empty.
  if (placeholder && searchEdit) InvalidateRect(searchEdit, nullptr, TRUE);
}

// Moves the view and drags the selection along, so that it stays visible and in its column. With 8
// columns and selection 3, scrolling from row 0 to row 2 makes it 2 * 8 + 3 = 19.
void EmojiPicker::ScrollTo(int row) {
  const int total = TotalRows();
  const int target = std::clamp(row, 0, std::max(0, total - rows));
  if (target == topRow) return;
  topRow = target;
  UpdateScrollBar();
  if (!results.empty()) {
    const int n = static_cast<int>(results.size());
    const int column = selection % columns;
    int selRow = selection / columns;
    if (selRow < topRow) selRow = topRow;
    if (selRow > topRow + rows - 1) selRow = topRow + rows - 1;
    selection = std::min(selRow * columns + column, n - 1);
  }
  if (hwnd) {
    POINT p{};
    GetCursorPos(&p);
    ScreenToClient(hwnd, &p);
    hoverCell = CellAt(p);
  }
  Repaint();
}

// Adds up deltas until they make a notch of 120, so finer wheels work too: three deltas of 50
// scroll one row up and leave 30.
void EmojiPicker::OnWheel(int delta) {
  wheelRemainder += delta;
  while (wheelRemainder >= 120) {
    wheelRemainder -= 120;
    ScrollTo(topRow - 1);
  }
  while (wheelRemainder <= -120) {
    wheelRemainder += 120;
    ScrollTo(topRow + 1);
  }
}

// Clamps the position and scrolls just far enough to show it: row 7 with topRow 0 and 5 rows gives
// topRow 3.
void EmojiPicker::SelectIndex(int position) {
  if (results.empty()) return;
  const int n = static_cast<int>(results.size());
  const int i = std::clamp(position, 0, n - 1);
  const int row = i / columns;
  int top = topRow;
  if (row < top) top = row;
  if (row > top + rows - 1) top = row - (rows - 1);
  if (i == selection && top == topRow) return;
  selection = i;
  topRow = top;
  UpdateScrollBar();
  Repaint();
}

// True means the key is used up; false leaves it to the search box or the default procedure. In
// the search box the caret competes for the arrow, Home and End keys.
bool EmojiPicker::HandleKey(UINT key, bool fromSearchBox) {
  const int n = static_cast<int>(results.size());
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  const bool movement = key == VK_UP || key == VK_DOWN || key == VK_PRIOR || key == VK_NEXT || key == VK_HOME ||
                        key == VK_END || key == VK_LEFT || key == VK_RIGHT;
  if (key == VK_RETURN) {
    if (selection >= 0 && selection < n) Choose(selection);
    return true;
  }
  if (key == VK_ESCAPE) {
    Hide();
    return true;
  }
  if (!movement) return false;
  if (fromSearchBox && (key == VK_HOME || key == VK_END) && !ctrl) return false;
  // Left and Right go to the grid only when the caret, with no text selected, is already at that
  // end. In an empty box that holds for both keys.
  if (fromSearchBox && (key == VK_LEFT || key == VK_RIGHT) && !ctrl && searchEdit) {
    DWORD start = 0, end = 0;
    SendMessageW(searchEdit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const int length = GetWindowTextLengthW(searchEdit);
    if (start != end) return false;
    if (key == VK_LEFT && start != 0) return false;
    if (key == VK_RIGHT && static_cast<int>(end) != length) return false;
  }
  if (n == 0) return true;
  const int c = columns;
  const int s = std::clamp(selection, 0, n - 1);
  const int lastRow = (n - 1) / c;
  const bool none = selection < 0;
  // Keeps the column and clamps the row, and SelectIndex deals with a short last row. With 130
  // results, Down from 125 aims at 16 * 8 + 5 = 133 and lands on 129.
  auto byRows = [&](int delta) {
    const int row = std::clamp(s / c + delta, 0, lastRow);
    SelectIndex(row * c + s % c);
  };
  switch (key) {
    case VK_UP: byRows(-1); break;
    case VK_DOWN:
      if (none) {
        if (lastRow > 0) SelectIndex(c);
      } else {
        byRows(1);
      }
      break;
    case VK_PRIOR:
      if (none) {
        SelectIndex(0);
      } else {
        byRows(-rows);
      }
      break;
    case VK_NEXT: byRows(rows); break;
    case VK_HOME: SelectIndex(0); break;
    case VK_END: SelectIndex(n - 1); break;
    case VK_LEFT: SelectIndex(s - 1); break;
    case VK_RIGHT: SelectIndex(s + 1); break;
    default: break;
  }
  return true;
}

void EmojiPicker::Choose(int position) {
  if (position < 0 || position >= static_cast<int>(results.size())) return;
  const int index = results[static_cast<std::size_t>(position)];
  currentEmoji = index;
  emoji::RememberRecent(index);
  Hide();
  editorlog::Log(L"[Editor] 이모지 %d", index);
  // Told last, when the recent list is updated and the popup is already hidden.
  if (listener) listener->OnEmojiPicked(index);
}

// Gives a position in results, or -1 outside the grid and past the last emoji. Column 2 of visible
// row 1 with topRow 3 gives 2 + 8 * (1 + 3) = 34.
int EmojiPicker::CellAt(POINT p) const {
  if (!Inside(gridRect, p)) return -1;
  const int cell = Scale(40);
  const int column = (p.x - gridRect.left) / cell, row = (p.y - gridRect.top) / cell;
  if (column >= columns || row >= rows) return -1;
  const int position = column + columns * (row + topRow);
  return position < static_cast<int>(results.size()) ? position : -1;
}

int EmojiPicker::TabAt(POINT p) const {
  for (int i = 0; i < 8; ++i)
    if (Inside(tabRects[i], p)) return kTabCategories[i];
  return -2;
}

void EmojiPicker::PaintPlaceholder(HDC given) {
  if (!searchEdit) return;
  HDC dc = given ? given : GetDC(searchEdit);
  if (!dc) return;
  RECT r{};
  GetClientRect(searchEdit, &r);
  r.left += 2;
  r.right -= 2;
  const bool dark = theme && theme->dark;
  HGDIOBJ oldFont = SelectObject(dc, uikit::CreateUiFont(0, static_cast<unsigned>(dpi)));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, dark ? RGB(0x8A, 0x8A, 0x8A) : RGB(0x8A, 0x8A, 0x90));
  DrawTextW(dc, editorlang::Lang(L"Editor.EmojiSearch"), -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
  SelectObject(dc, oldFont);
  if (!given) ReleaseDC(searchEdit, dc);
}

void EmojiPicker::Repaint() {
  if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
}

// Composes the picture in memory, with GDI for boxes and text and GDI+ for the emoji on the same
// pixels, then copies it to the screen in one go to avoid flicker.
void EmojiPicker::Paint() {
  PAINTSTRUCT ps{};
  HDC screen = BeginPaint(hwnd, &ps);
  if (!screen) return;
  RECT client{};
  GetClientRect(hwnd, &client);
  const int w = client.right + 64, h = client.bottom + 64;
  void* bits = nullptr;
  HBITMAP surface = BgraImage::NewDib(w, h, &bits);
  if (!surface) {
    EndPaint(hwnd, &ps);
    return;
  }
  HDC dc = CreateCompatibleDC(screen);
  HGDIOBJ oldBitmap = SelectObject(dc, surface);
  const bool dark = theme && theme->dark;
  auto pick = [dark](COLORREF light, COLORREF darkColour) { return dark ? darkColour : light; };
  const COLORREF accent = pick(RGB(0x00, 0x5F, 0xB8), RGB(0x00, 0x7A, 0xCC));
  const COLORREF field = pick(RGB(0xFF, 0xFF, 0xFF), RGB(0x33, 0x33, 0x33));
  const COLORREF line = pick(RGB(0xD0, 0xD0, 0xD4), RGB(0x4A, 0x4A, 0x4A));
  const COLORREF hover = pick(RGB(0xD6, 0xE8, 0xF7), RGB(0x11, 0x32, 0x4A));
  const COLORREF text = pick(RGB(0x1B, 0x1B, 0x1D), RGB(0xE0, 0xE0, 0xE0));
  const COLORREF muted = pick(RGB(0x8A, 0x8A, 0x90), RGB(0x8A, 0x8A, 0x8A));
  HBRUSH back = CreateSolidBrush(pick(RGB(0xFB, 0xFB, 0xFB), RGB(0x2D, 0x2D, 0x2D)));
  RECT all{0, 0, w, h};
  FillRect(dc, &all, back);
  DeleteObject(back);
  const bool searchFocused = searchEdit && GetFocus() == searchEdit;
  uikit::FillStrokeRoundRect(dc, searchRect, Scale(4), field, searchFocused ? accent : line, 1);
  HGDIOBJ oldFont = SelectObject(dc, uikit::CreateUiFont(0, static_cast<unsigned>(dpi)));
  SetBkMode(dc, TRANSPARENT);
  for (int i = 0; i < 8; ++i) {
    const int c = kTabCategories[i];
    const bool chosen = c == category, hovered = c == hoverTab;
    uikit::FillStrokeRoundRect(dc, tabRects[i], Scale(4), chosen ? accent : hovered ? hover : field,
                               chosen || hovered ? accent : line, 1);
    SetTextColor(dc, chosen ? RGB(255, 255, 255) : text);
    const std::wstring label = TabLabel(c);
    RECT r = tabRects[i];
    DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  const int cell = Scale(40);
  if (!results.empty()) {
    for (int row = topRow; row < topRow + rows; ++row) {
      for (int col = 0; col < columns; ++col) {
        const int position = row * columns + col;
        if (position >= static_cast<int>(results.size())) break;
        const int x = gridRect.left + col * cell, y = gridRect.top + (row - topRow) * cell;
        RECT square{x + 2, y + 2, x + cell - 2, y + cell - 2};
        if (position == selection) {
          uikit::FillStrokeRoundRect(dc, square, Scale(6), hover, accent, 1);
        } else if (position == hoverCell) {
          uikit::FillRoundRect(dc, square, Scale(6), hover);
        }
        if (results[static_cast<std::size_t>(position)] == currentEmoji) {
          RECT ring{square.left + 1, square.top + 1, square.right - 1, square.bottom - 1};
          // The ring is filled as well as stroked, so its fill repeats what lies beneath, hover
          // colour or window background; another colour would wipe out the highlight.
          uikit::FillStrokeRoundRect(dc, ring, Scale(6), position == selection || position == hoverCell ? hover : pick(RGB(0xFB, 0xFB, 0xFB), RGB(0x2D, 0x2D, 0x2D)), accent, 2);
        }
      }
    }
  } else {
    // Blanks count as no search here because Filter trims them; the recent tab is then empty for
    // lack of recent emoji, not for lack of a match.
    const bool recentEmpty = category == 0 && query.find_first_not_of(L" \t") == std::wstring::npos;
    const wchar_t* message = editorlang::Lang(recentEmpty ? L"Editor.EmojiNoRecent" : L"Editor.EmojiNoMatch");
    SetTextColor(dc, muted);
    RECT r = gridRect;
    DrawTextW(dc, message, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  SelectObject(dc, oldFont);
  // The emoji over the cells, from the cache, through a graphics on the surface's pixels.
  if (!results.empty()) {
    // The bitmap draws straight into the surface's memory, so it and the graphics must be gone
    // before the surface is deleted. The end of this block sees to that.
    Gdiplus::Bitmap canvas(w, h, 4 * w, Gdiplus::PixelFormat32bppPARGB, static_cast<BYTE*>(bits));
    Gdiplus::Graphics g(&canvas);
    const int size = Scale(28);
    for (int row = topRow; row < topRow + rows; ++row) {
      for (int col = 0; col < columns; ++col) {
        const int position = row * columns + col;
        if (position >= static_cast<int>(results.size())) break;
        const int x = gridRect.left + col * cell + (cell - size) / 2, y = gridRect.top + (row - topRow) * cell + (cell - size) / 2;
        if (Gdiplus::Bitmap* glyph =
                EmojiCache::Get(nullptr, emoji::kTable[results[static_cast<std::size_t>(position)]].glyph, static_cast<unsigned>(size)))
          g.DrawImage(glyph, x, y, size, size);
      }
    }
    g.Flush();
  }
  BitBlt(screen, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
  SelectObject(dc, oldBitmap);
  DeleteDC(dc);
  DeleteObject(surface);
  EndPaint(hwnd, &ps);
}

LRESULT EmojiPicker::StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs ? cs->lpCreateParams : nullptr));
  }
  auto* self = reinterpret_cast<EmojiPicker*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
  if (msg == WM_NCCREATE) self->hwnd = hwnd;
  // Arrives whether Destroy or the end of the owner window caused it. Clearing the handles lets a
  // later Create build a new window; the parameter hwnd is used because the member is already
  // null.
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->hwnd = nullptr;
    self->searchEdit = nullptr;
    self->hoverCell = -1;
    self->hoverTab = -2;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  return self->Proc(msg, wParam, lParam);
}

LRESULT EmojiPicker::SearchProc(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  auto* self = reinterpret_cast<EmojiPicker*>(data);
  if (self) {
    switch (msg) {
      case WM_KEYDOWN:
        if (self->HandleKey(static_cast<UINT>(wParam), true)) return 0;
        break;
      case WM_CHAR:
        // WM_KEYDOWN has dealt with these keys, but their characters still arrive, and a
        // single-line edit control would beep at them.
        if (wParam == L'\t' || wParam == L'\r' || wParam == 27) return 0;
        break;
      case WM_MOUSEWHEEL:
        // The wheel message comes to the box because it has the focus, but it is the grid that
        // scrolls.
        if (self->hwnd) return SendMessageW(self->hwnd, msg, wParam, lParam);
        break;
      case WM_SETFOCUS:
      case WM_KILLFOCUS:
        if (self->hwnd) InvalidateRect(self->hwnd, &self->searchRect, FALSE);
        break;
      case WM_PAINT: {
        const LRESULT r = DefSubclassProc(edit, msg, wParam, lParam);
        if (GetWindowTextLengthW(edit) == 0) self->PaintPlaceholder(nullptr);
        return r;
      }
      default: break;
    }
  }
  return DefSubclassProc(edit, msg, wParam, lParam);
}

LRESULT EmojiPicker::Proc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: Paint(); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_COMMAND:
      if (searchEdit && reinterpret_cast<HWND>(lParam) == searchEdit && HIWORD(wParam) == EN_CHANGE) {
        wchar_t buffer[256] = {};
        GetWindowTextW(searchEdit, buffer, 256);
        OnSearchChanged(buffer);
        return 0;
      }
      break;
    case WM_KEYDOWN:
      if (HandleKey(static_cast<UINT>(wParam), false)) return 0;
      break;
    case WM_MOUSEWHEEL: OnWheel(GET_WHEEL_DELTA_WPARAM(wParam)); return 0;
    case WM_MOUSEMOVE: {
      // Tracking ends with each WM_MOUSELEAVE, so every move asks for it again.
      TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, hwnd, 0};
      TrackMouseEvent(&tme);
      const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      const int cell = CellAt(p), tab = TabAt(p);
      if (cell != hoverCell || tab != hoverTab) {
        hoverCell = cell;
        hoverTab = tab;
        Repaint();
      }
      return 0;
    }
    case WM_MOUSELEAVE:
      if (hoverCell != -1 || hoverTab != -2) {
        hoverCell = -1;
        hoverTab = -2;
        Repaint();
      }
      return 0;
    case WM_SETCURSOR: {
      POINT p{};
      GetCursorPos(&p);
      ScreenToClient(hwnd, &p);
      if (CellAt(p) >= 0 || TabAt(p) != -2) {
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
      }
      break;
    }
    case WM_LBUTTONUP: {
      const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      const int cell = CellAt(p);
      if (cell >= 0) {
        Choose(cell);
      } else {
        const int tab = TabAt(p);
        if (tab != -2) SetCategory(tab);
      }
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND other = reinterpret_cast<HWND>(lParam);
        // other is the window taking over and may be null. The popup stays open only if that
        // window is itself or one of its children.
        if (!other || (other != hwnd && !IsChild(hwnd, other))) Hide();
      }
      return 0;
    case WM_CLOSE:
    // Closing only hides, where the default would destroy the window. After a dpi change the
    // rectangles no longer fit, and the next ShowAt computes them anew.
    case WM_DPICHANGED: Hide(); return 0;
    default: break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}
