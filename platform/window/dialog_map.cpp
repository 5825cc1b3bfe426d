// The test hook's map of what a person would see of the open dialogs: each dialog (pages
// included), each control, each row of list boxes, list views and an open drop-down, and
// the open popup menus with their items, in screen pixels. A timer on the UI thread rewrites the file (a temporary file renamed over
// it) when the map changed, so the file is never more than one tick behind; with no dialog
// open it is empty.
#include <QAbstractItemView>
#include <QComboBox>
#include <QTimer>
#include <QTableView>
#include <QTreeWidget>

#include <cstdio>
#include <string>

#include "platform/sys/hooks.h"
#include "platform/text/text.h"
#include "platform/window/dialog.h"
#include "platform/window/dialog_core.h"
#include "platform/window/tab_control.h"
#include "platform/window/dialog_owner.h"
#include "platform/window/window_core.h"

namespace plat::detail {
namespace {

// Renders the visible top-level dialogs and the open menus as tab-separated text and hands the
// result to a file writer whenever it differs from the last one. CurrentMap copies the window
// list, MapDialog writes a dialog and its direct children, and the control's window class picks
// the function that adds its rows. The row writers share one column order: the word row, dialog
// id, control id, index, x, y, width, height, visible, selected, 0, then the text. A reader of the
// file depends on that order, so a change to one writer belongs in the others too.
constexpr int kTickMs = 50;

// Keeps one record on one line with its fields separable. A tab, newline or backslash becomes two
// characters, and doubling the backslash keeps a typed backslash-t distinct from a real tab.
// Carriage returns are dropped, so a CR LF pair comes out as a single escaped newline.
std::wstring Escaped(const std::wstring& text) {
  std::wstring out;
  for (wchar_t c : text) {
    if (c == L'\t') out += L"\\t";
    else if (c == L'\n') out += L"\\n";
    else if (c == L'\\') out += L"\\\\";
    else if (c != L'\r') out += c;
  }
  return out;
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[64] = {};
  return GetClassNameW(hwnd, name, 64) ? std::wstring(name) : std::wstring();
}

// The id travels in the property's pointer value itself, so nothing is dereferenced. A window
// without the property reads as 0.
int DialogIdOf(HWND dialog) {
  return static_cast<int>(reinterpret_cast<std::intptr_t>(GetPropW(dialog, kDialogIdProperty)));
}

// Gives x, y, width and height, not the right and bottom edges: left 10 and right 110 yield 10 and
// 100.
std::wstring Rect(const RECT& r) {
  return std::to_wstring(r.left) + L"\t" + std::to_wstring(r.top) + L"\t" + std::to_wstring(r.right - r.left) + L"\t" +
         std::to_wstring(r.bottom - r.top);
}

std::wstring Flag(bool on) { return on ? L"1" : L"0"; }

// Qt's global position is in scaled units, so both corners are multiplied by the ratio and cut to
// whole pixels separately. With ratio 1.5, x 10 and width 15 give left 15 and right 37 (from
// 37.5), a width of 22.
RECT ScreenRectOf(QWidget* widget, const QRect& local) {
  const double r = PixelRatio(widget);
  const QPoint at = widget->mapToGlobal(local.topLeft());
  return RECT{static_cast<LONG>(at.x() * r), static_cast<LONG>(at.y() * r),
              static_cast<LONG>((at.x() + local.width()) * r), static_cast<LONG>((at.y() + local.height()) * r)};
}

void ListBoxRows(HWND dialog, HWND list, int dlg, std::wstring& out) {
  const int n = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
  // With nothing selected this is LB_ERR (-1), which no index equals.
  const int selected = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
  RECT client{};
  GetClientRect(list, &client);
  for (int i = 0; i < n; ++i) {
    RECT r{};
    if (SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r)) == LB_ERR) continue;
    // One visible pixel row is enough: an item from -5 to 15 counts as visible. Items scrolled out
    // are still written, with 0 in that column.
    const bool visible = IsWindowVisible(list) && r.bottom > 0 && r.top < client.bottom;
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ClientToScreen(list, &a);
    ClientToScreen(list, &b);
    const int len = static_cast<int>(SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0));
    // LB_GETTEXTLEN leaves out the terminator that LB_GETTEXT writes, hence the extra character,
    // trimmed again below. A length of 5 needs a buffer of 6; an error (-1) ends as empty text.
    std::wstring text(static_cast<size_t>(std::max(0, len)) + 1, L'\0');
    if (len >= 0) SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(std::max(0, len)));
    out += L"row\t" + std::to_wstring(dlg) + L"\t" + std::to_wstring(GetDlgCtrlID(list)) + L"\t" + std::to_wstring(i) +
           L"\t" + Rect(RECT{a.x, a.y, b.x, b.y}) + L"\t" + Flag(visible) + L"\t" + Flag(i == selected) + L"\t0\t" +
           Escaped(text) + L"\n";
  }
  (void)dialog;
}

// An owner-data list's rows in its viewport (the others are not made until shown).
void TableRows(QTableView* table, HWND view, int dlg, std::wstring& out) {
  QAbstractItemModel* m = table->model();
  if (!m || m->rowCount() == 0 || !table->isVisible()) return;
  const int first = table->rowAt(0);
  if (first < 0) return;
  // rowAt gives -1 when the rows end above the bottom edge, and then the model's last row closes
  // the range. Three rows in a tall viewport give first 0, bottom -1 and last 2.
  const int bottom = table->rowAt(table->viewport()->height() - 1);
  const int last = bottom < 0 ? m->rowCount() - 1 : bottom;
  const int columns = m->columnCount();
  for (int i = first; i <= last; ++i) {
    // Joining the first and last cells gives the whole row's rectangle, which can reach past the
    // viewport when the columns are scrolled sideways.
    const QRect local = table->visualRect(m->index(i, 0)).united(table->visualRect(m->index(i, columns - 1)));
    const bool selected = table->selectionModel() && table->selectionModel()->isRowSelected(i, {});
    out += L"row\t" + std::to_wstring(dlg) + L"\t" + std::to_wstring(GetDlgCtrlID(view)) + L"\t" + std::to_wstring(i) +
           L"\t" + Rect(ScreenRectOf(table->viewport(), local)) + L"\t1\t" + Flag(selected) + L"\t0";
    for (int c = 0; c < columns; ++c) {
      // wchar_t holds 32 bits on Linux, so going through UTF-32 puts each code point into one wide
      // character, with no surrogate pairs.
      const std::u32string t = m->data(m->index(i, c)).toString().toStdU32String();
      out += L"\t" + Escaped(std::wstring(t.begin(), t.end()));
    }
    out += L"\n";
  }
}

// The control behind the handle is either a table or a tree. A null or other widget fails both
// casts and adds no rows. Unlike TableRows, the tree branch writes every top-level item and marks
// those outside the viewport as not visible.
void ListViewRows(HWND view, int dlg, std::wstring& out) {
  if (auto* table = qobject_cast<QTableView*>(WidgetOf(view))) {
    TableRows(table, view, dlg, out);
    return;
  }
  auto* tree = qobject_cast<QTreeWidget*>(WidgetOf(view));
  if (!tree) return;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = tree->topLevelItem(i);
    const QRect local = tree->visualItemRect(item);
    const bool visible = tree->isVisible() && !local.isEmpty() && tree->viewport()->rect().intersects(local);
    out += L"row\t" + std::to_wstring(dlg) + L"\t" + std::to_wstring(GetDlgCtrlID(view)) + L"\t" + std::to_wstring(i) +
           L"\t" + Rect(ScreenRectOf(tree->viewport(), local)) + L"\t" + Flag(visible) + L"\t" + Flag(item->isSelected()) +
           L"\t0";
    for (int c = 0; c < tree->columnCount(); ++c) {
      const std::u32string t = item->text(c).toStdU32String();
      out += L"\t" + Escaped(std::wstring(t.begin(), t.end()));
    }
    out += L"\n";
  }
}

// Rows carry the combo box's control id, but their rectangles come from the drop-down's own view,
// which is a separate popup. A closed drop-down adds nothing.
void OpenComboRows(HWND combo, int dlg, std::wstring& out) {
  auto* box = qobject_cast<QComboBox*>(WidgetOf(combo));
  if (!box || !box->view() || !box->view()->isVisible()) return;
  QAbstractItemView* view = box->view();
  for (int i = 0; i < box->count(); ++i) {
    const QRect local = view->visualRect(box->model()->index(i, 0));
    const std::u32string t = box->itemText(i).toStdU32String();
    out += L"row\t" + std::to_wstring(dlg) + L"\t" + std::to_wstring(GetDlgCtrlID(combo)) + L"\t" + std::to_wstring(i) +
           L"\t" + Rect(ScreenRectOf(view->viewport(), local)) + L"\t1\t" + Flag(i == box->currentIndex()) + L"\t0\t" +
           Escaped(std::wstring(t.begin(), t.end())) + L"\n";
  }
}

// The tabs of a tab control, as rows: the selected tab is the selected row.
void TabRows(HWND tabs, int dlg, std::wstring& out) {
  const int n = static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
  const int selected = static_cast<int>(SendMessageW(tabs, TCM_GETCURSEL, 0, 0));
  for (int i = 0; i < n; ++i) {
    RECT r{};
    // A tab without a rectangle is left out; the others keep their true index.
    if (!SendMessageW(tabs, TCM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r))) continue;
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ClientToScreen(tabs, &a);
    ClientToScreen(tabs, &b);
    wchar_t text[256] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 256;
    SendMessageW(tabs, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    out += L"row\t" + std::to_wstring(dlg) + L"\t" + std::to_wstring(GetDlgCtrlID(tabs)) + L"\t" + std::to_wstring(i) +
           L"\t" + Rect(RECT{a.x, a.y, b.x, b.y}) + L"\t" + Flag(IsWindowVisible(tabs)) + L"\t" + Flag(i == selected) +
           L"\t0\t" + Escaped(text) + L"\n";
  }
}

// Writes the dialog's line, then its controls, each followed by its rows, and only then the pages.
// Holding the pages back keeps a dialog's own controls together ahead of the lines that carry a
// page's id.
void MapDialog(HWND dialog, std::wstring& out) {
  const int dlg = DialogIdOf(dialog);
  RECT r{};
  GetWindowRect(dialog, &r);
  out += L"dialog\t" + std::to_wstring(dlg) + L"\t" + Rect(r) + L"\t" + Flag(IsWindowVisible(dialog)) + L"\t" +
         Escaped(TextOf(dialog)) + L"\n";
  std::vector<HWND> pages;
  // Passing the last child back in steps to its next sibling. Only direct children are met this
  // way; anything deeper is reached only through a page's recursion.
  for (HWND c = FindWindowExW(dialog, nullptr, nullptr, nullptr); c; c = FindWindowExW(dialog, c, nullptr, nullptr)) {
    const std::wstring cls = ClassOf(c);
    if (ClassNameEquals(cls, kDialogClassName)) {
      pages.push_back(c);
      continue;
    }
    RECT cr{};
    GetWindowRect(c, &cr);
    // Only buttons are asked for a check state; other classes report 0.
    const UINT check = ClassNameEquals(cls, L"BUTTON") ? static_cast<UINT>(SendMessageW(c, BM_GETCHECK, 0, 0)) : 0u;
    out += L"ctl\t" + std::to_wstring(dlg) + L"\t" + std::to_wstring(GetDlgCtrlID(c)) + L"\t" + cls + L"\t" + Rect(cr) +
           L"\t" + Flag(IsWindowVisible(c)) + L"\t" + Flag(IsWindowEnabled(c)) + L"\t" + std::to_wstring(check) + L"\t" +
           Escaped(TextOf(c)) + L"\n";
    if (ClassNameEquals(cls, L"LISTBOX")) ListBoxRows(dialog, c, dlg, out);
    else if (ClassNameEquals(cls, L"SysListView32")) ListViewRows(c, dlg, out);
    else if (ClassNameEquals(cls, L"COMBOBOX")) OpenComboRows(c, dlg, out);
    else if (ClassNameEquals(cls, L"SysTabControl32")) TabRows(c, dlg, out);
  }
  for (HWND page : pages) MapDialog(page, out);
}

std::wstring CurrentMap() {
  std::wstring out;
  std::vector<std::shared_ptr<WindowObj>> all;
  {
    // The lock covers just the copy. The mapping sends messages that run window code, and
    // std::mutex is not recursive, so holding it there could deadlock. The shared pointers keep
    // the objects alive meanwhile.
    std::lock_guard<std::mutex> lock(TableMutex());
    all = AllWindowsLocked();
  }
  for (const auto& obj : all) {
    HWND hwnd = obj->handle;
    // A handle may have died since the copy. Child windows are skipped because MapDialog reaches
    // pages through their parent, and they would otherwise appear twice.
    if (!IsWindow(hwnd) || (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) || !IsWindowVisible(hwnd)) continue;
    if (!ClassNameEquals(ClassOf(hwnd), kDialogClassName)) continue;
    MapDialog(hwnd, out);
  }
  out += MenuMapLines();
  return out;
}

// The rename replaces the old file in one step on POSIX systems, so a reader gets either the old
// map or the new one, not half of one.
void WriteMap(const std::string& path, const std::wstring& map) {
  const std::string temp = path + ".tmp";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return;
  const std::string bytes = WideToUtf8(map);
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the condition so that the file is closed even after a short write. It
  // also reports errors in flushing buffered bytes; any failure removes the temporary file and
  // leaves the previous map in place.
  if (std::fclose(f) == 0 && ok) std::rename(temp.c_str(), path.c_str());
  else std::remove(temp.c_str());
}

}  // namespace

// Repeated calls are harmless once the timer exists. If the hooks are off the timer stays null, so
// a later call can still start it. The timer fires in the thread that made it, which needs a
// running event loop.
void StartDialogMap() {
  static QTimer* timer = nullptr;
  if (timer || !plat::TestHooksOn() || !plat::HookText(plat::Hook::TestDialogMap)) return;
  timer = new QTimer();
  static std::wstring last;
  static bool written = false;
  QObject::connect(timer, &QTimer::timeout, [] {
    // The hook is read again on each tick, so clearing it pauses the writing without stopping the
    // timer.
    const char* path = plat::HookText(plat::Hook::TestDialogMap);
    if (!path || !*path || !plat::TestHooksOn()) return;
    const std::wstring map = CurrentMap();
    // An empty first map equals the initial empty text, so without the flag the file would not be
    // created until a dialog opened.
    if (written && map == last) return;
    WriteMap(path, map);
    last = map;
    written = true;
  });
  timer->start(kTickMs);
}

}  // namespace plat::detail
