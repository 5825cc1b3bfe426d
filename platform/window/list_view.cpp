// The report list view: the procedure owns the columns and rows; the widget, a flat
// QTreeWidget, shows them, and the person's selection and double click come back as the
// list view's notifications.
#include "platform/window/list_view.h"

#include <QDialog>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QPalette>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOption>
#include <QTableView>
#include <QTreeWidget>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/shell/shell.h"
#include "platform/window/dialog_core.h"
#include "platform/window/dialog_owner.h"
#include "platform/window/gdi.h"
#include "platform/window/image_list_core.h"
#include "platform/window/key_translate.h"
#include "platform/window/list_view_owner.h"
#include "platform/window/window_core.h"

namespace plat::detail {
namespace {

struct ViewRow {
  std::vector<std::wstring> texts;
  std::vector<COLORREF> cellColors;  // per column, from sub-item custom draw
  LPARAM data = 0;
  UINT state = 0;
  int image = -1;
  int group = -1;
  COLORREF textColor = CLR_DEFAULT_TEXT;
  static constexpr COLORREF CLR_DEFAULT_TEXT = 0xFF000000u;
};

struct ViewColumn {
  std::wstring text;
  int width = 0;
  int format = LVCFMT_LEFT;
};

struct ViewGroup {
  int id = 0;
  std::wstring header;
};

struct ViewState {
  std::vector<ViewColumn> columns;
  std::vector<ViewRow> rows;
  std::vector<ViewGroup> groups;
  bool groupView = false;
  DWORD exStyle = 0;
  // WM_SETREDRAW: while false the widget is left as it was; the row to scroll to meanwhile.
  bool redraw = true;
  int pendingVisible = -1;
  COLORREF back = kNoColour, text = kNoColour, textBack = kNoColour;
  HANDLE smallImages = nullptr;
  bool darkHeader = false;
  static constexpr COLORREF kNoColour = 0xFFFFFFFFu;
};

// A key message the view's widget posts of the person's key: its own navigation has moved the
// focus already, so the procedure only tells the parent (a bit the system leaves unused).
constexpr LPARAM kKeyFromWidget = LPARAM{1} << 28;

// The widget item of each row, in row order (rebuilt with the widget).
std::map<HWND, std::vector<QTreeWidgetItem*>>& Items() {
  static auto* items = new std::map<HWND, std::vector<QTreeWidgetItem*>>();
  return *items;
}

constexpr int kRowRole = Qt::UserRole + 1;

std::mutex g_viewMutex;
std::map<HWND, ViewState>& Views() {
  static auto* views = new std::map<HWND, ViewState>();
  return *views;
}

template <class Fn>
auto WithView(HWND hwnd, Fn fn) {
  std::lock_guard<std::mutex> lock(g_viewMutex);
  return fn(Views()[hwnd]);
}

QString ToQ(const std::wstring& s) { return QString::fromStdU32String(std::u32string(s.begin(), s.end())); }
int IdOf(HWND hwnd) { return static_cast<int>(GetWindowLongPtrW(hwnd, GWLP_ID)); }

LRESULT NotifyParent(HWND hwnd, NMHDR& hdr) {
  hdr.hwndFrom = hwnd;
  hdr.idFrom = static_cast<UINT_PTR>(IdOf(hwnd));
  HWND parent = GetParent(hwnd);
  return parent ? SendMessageW(parent, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr)) : 0;
}

void ItemChanged(HWND hwnd, int row, UINT oldState, UINT newState, LPARAM data) {
  NMLISTVIEW nm{};
  nm.hdr.code = LVN_ITEMCHANGED;
  nm.iItem = row;
  nm.uOldState = oldState;
  nm.uNewState = newState;
  nm.uChanged = LVIF_STATE;
  nm.lParam = data;
  NotifyParent(hwnd, nm.hdr);
}

// The text colour the parent gives row `i` through custom draw, and its cells' colours when it
// asks for sub-item notifications.
COLORREF AskRowColour(HWND hwnd, size_t i, size_t columns, std::vector<COLORREF>& cells) {
  cells.assign(columns, ViewRow::CLR_DEFAULT_TEXT);
  NMLVCUSTOMDRAW cd{};
  cd.nmcd.hdr.code = NM_CUSTOMDRAW;
  cd.nmcd.dwDrawStage = CDDS_PREPAINT;
  if (!(NotifyParent(hwnd, cd.nmcd.hdr) & CDRF_NOTIFYITEMDRAW)) return ViewRow::CLR_DEFAULT_TEXT;
  const LPARAM data = WithView(hwnd, [i](ViewState& s) { return i < s.rows.size() ? s.rows[i].data : 0; });
  NMLVCUSTOMDRAW item{};
  item.nmcd.hdr.code = NM_CUSTOMDRAW;
  item.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
  item.nmcd.dwItemSpec = i;
  item.nmcd.lItemlParam = data;
  item.clrText = ViewRow::CLR_DEFAULT_TEXT;
  const LRESULT answer = NotifyParent(hwnd, item.nmcd.hdr);
  if (answer & CDRF_NOTIFYSUBITEMDRAW) {
    for (size_t c = 0; c < columns; ++c) {
      NMLVCUSTOMDRAW sub{};
      sub.nmcd.hdr.code = NM_CUSTOMDRAW;
      sub.nmcd.dwDrawStage = CDDS_ITEMPREPAINT | CDDS_SUBITEM;
      sub.nmcd.dwItemSpec = i;
      sub.nmcd.lItemlParam = data;
      sub.iSubItem = static_cast<int>(c);
      sub.clrText = item.clrText;
      NotifyParent(hwnd, sub.nmcd.hdr);
      cells[c] = sub.clrText;
    }
  }
  return item.clrText;
}

QTreeWidget* TreeOf(HWND hwnd) { return qobject_cast<QTreeWidget*>(WidgetOf(hwnd)); }

// The arrow of a group header, the style's own as a tree draws it: down while its rows are
// shown, towards the text while folded.
QIcon GroupArrow(const QTreeWidget* tree, bool unfolded) {
  const int side = tree->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, tree);
  QPixmap picture(side, side);
  picture.fill(Qt::transparent);
  QStyleOption option;
  option.initFrom(tree);
  option.rect = QRect(0, 0, side, side);
  option.state |= QStyle::State_Enabled;
  const bool rtl = tree->layoutDirection() == Qt::RightToLeft;
  const QStyle::PrimitiveElement arrow = unfolded ? QStyle::PE_IndicatorArrowDown
                                         : rtl    ? QStyle::PE_IndicatorArrowLeft
                                                  : QStyle::PE_IndicatorArrowRight;
  QPainter painter(&picture);
  tree->style()->drawPrimitive(arrow, &option, &painter, tree);
  return QIcon(picture);
}

bool Redrawing(HWND hwnd) { return WithView(hwnd, [](ViewState& s) { return s.redraw; }); }

QColor ToColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// The colours the parent gave, on the widget's palette.
void ApplyColours(HWND hwnd) {
  // The report of either form: the plain list's tree widget or the owner-data table.
  auto* tree = qobject_cast<QAbstractItemView*>(WidgetOf(hwnd));
  if (!tree) return;
  QHeaderView* header = TreeOf(hwnd) ? TreeOf(hwnd)->header() : nullptr;
  if (auto* table = qobject_cast<QTableView*>(tree)) header = table->horizontalHeader();
  const ViewState s = WithView(hwnd, [](ViewState& st) {
    ViewState c;
    c.back = st.back;
    c.text = st.text;
    c.textBack = st.textBack;
    c.darkHeader = st.darkHeader;
    return c;
  });
  QPalette pal = tree->palette();
  const COLORREF back = s.textBack != ViewState::kNoColour ? s.textBack : s.back;
  if (s.back != ViewState::kNoColour) pal.setColor(QPalette::Window, ToColor(s.back));
  if (back != ViewState::kNoColour) {
    pal.setColor(QPalette::Base, ToColor(back));
    pal.setColor(QPalette::AlternateBase, ToColor(back));
  }
  if (s.text != ViewState::kNoColour) {
    pal.setColor(QPalette::Text, ToColor(s.text));
    pal.setColor(QPalette::WindowText, ToColor(s.text));
  }
  tree->setPalette(pal);
  if (s.darkHeader) {
    // The dark header: a grey face, light grey titles and dark separators.
    QPalette head = header ? header->palette() : QPalette();
    head.setColor(QPalette::Button, QColor(0x40, 0x40, 0x40));
    head.setColor(QPalette::Window, QColor(0x40, 0x40, 0x40));
    head.setColor(QPalette::ButtonText, QColor(0xB8, 0xB8, 0xB8));
    head.setColor(QPalette::WindowText, QColor(0xB8, 0xB8, 0xB8));
    head.setColor(QPalette::Mid, QColor(0x23, 0x23, 0x23));
    head.setColor(QPalette::Dark, QColor(0x23, 0x23, 0x23));
    head.setColor(QPalette::Light, QColor(0x40, 0x40, 0x40));
    head.setColor(QPalette::Midlight, QColor(0x40, 0x40, 0x40));
    if (header) header->setPalette(head);
  } else if (header) {
    header->setPalette(QPalette());
  }
  tree->viewport()->update();
}

void Sync(HWND hwnd);

// The theme icon of an index of the shell's icon list, looked up once per index.
QIcon ShellIcon(int index) {
  static auto* icons = new std::map<int, QIcon>();
  const auto it = icons->find(index);
  if (it != icons->end()) return it->second;
  return icons->emplace(index, ShellThemeIcon(index)).first->second;
}

// The item given the texts, colours, icon and tick of row i (the colours asked of the parent);
// false when the row is gone. `row` receives the row.
bool FillItem(HWND hwnd, size_t i, QTreeWidgetItem* item, ViewRow& row) {
  const size_t columnCount = WithView(hwnd, [](ViewState& s) { return std::max<size_t>(1, s.columns.size()); });
  std::vector<COLORREF> cells;
  const COLORREF colour = AskRowColour(hwnd, i, columnCount, cells);
  bool ok = false;
  size_t columns = 1;
  DWORD exStyle = 0;
  WithView(hwnd, [&](ViewState& s) {
    if (i >= s.rows.size()) return 0;
    s.rows[i].textColor = colour;
    s.rows[i].cellColors = cells;
    row = s.rows[i];
    columns = std::max<size_t>(1, s.columns.size());
    exStyle = s.exStyle;
    ok = true;
    return 0;
  });
  if (!ok || !item) return false;
  // A row's image is an index of the shell's icon list, shown as that theme icon.
  item->setIcon(0, row.image >= 0 ? ShellIcon(row.image) : QIcon());
  if (exStyle & LVS_EX_CHECKBOXES) {
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, (row.state & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2) ? Qt::Checked : Qt::Unchecked);
  }
  for (size_t c = 0; c < columns; ++c) {
    item->setText(static_cast<int>(c), c < row.texts.size() ? ToQ(row.texts[c]) : QString());
    const COLORREF cell = c < row.cellColors.size() && row.cellColors[c] != ViewRow::CLR_DEFAULT_TEXT ? row.cellColors[c]
                                                                                                     : row.textColor;
    if (cell != ViewRow::CLR_DEFAULT_TEXT)
      item->setForeground(static_cast<int>(c), QColor(GetRValue(cell), GetGValue(cell), GetBValue(cell)));
    else
      item->setData(static_cast<int>(c), Qt::ForegroundRole, QVariant());
  }
  return true;
}

// Row i of the widget made to show what the window holds (a new item when `inserted`).
void SyncRow(HWND hwnd, size_t i, bool inserted) {
  QTreeWidget* tree = TreeOf(hwnd);
  if (!tree || !Redrawing(hwnd)) return;
  const bool grouped = WithView(hwnd, [](ViewState& s) { return s.groupView; });
  if (inserted && grouped) {
    Sync(hwnd);
    return;
  }
  std::vector<QTreeWidgetItem*>& items = Items()[hwnd];
  if (inserted) {
    const QSignalBlocker block(tree);
    auto* fresh = new QTreeWidgetItem();
    tree->insertTopLevelItem(static_cast<int>(i), fresh);
    items.insert(items.begin() + static_cast<long>(std::min(i, items.size())), fresh);
    for (size_t k = i; k < items.size(); ++k) items[k]->setData(0, kRowRole, static_cast<int>(k));
  }
  QTreeWidgetItem* item = i < items.size() ? items[i] : nullptr;
  const QSignalBlocker block(tree);
  ViewRow row;
  if (!FillItem(hwnd, i, item, row)) return;
  item->setSelected((row.state & LVIS_SELECTED) != 0);
  if (row.state & LVIS_FOCUSED) tree->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
}

// The whole widget made again: columns, then every row.
void Sync(HWND hwnd) {
  QTreeWidget* tree = TreeOf(hwnd);
  if (!tree) {
    SyncOwnerDataColumns(hwnd);
    return;
  }
  if (!Redrawing(hwnd)) return;
  const ViewState s = WithView(hwnd, [](ViewState& st) { return st; });
  {
    const QSignalBlocker block(tree);
    tree->setColumnCount(std::max<int>(1, static_cast<int>(s.columns.size())));
    QStringList headers;
    for (const ViewColumn& c : s.columns) headers << ToQ(c.text);
    tree->setHeaderLabels(headers);
    const double r = PixelRatio(tree);
    for (size_t c = 0; c < s.columns.size(); ++c)
      tree->setColumnWidth(static_cast<int>(c), static_cast<int>(s.columns[c].width / r));
    tree->clear();
    std::vector<QTreeWidgetItem*>& items = Items()[hwnd];
    items.assign(s.rows.size(), nullptr);
    if (s.groupView) {
      // A group's rows start at the list's left edge under their header, as a list control
      // draws them: the first column keeps all the room its width gives for the box, the icon
      // and the text. The header's arrow shows whether its rows are shown, and a click on the
      // header folds or unfolds them.
      tree->setRootIsDecorated(false);
      tree->setIndentation(0);
      std::map<int, QTreeWidgetItem*> heads;
      for (const ViewGroup& g : s.groups) {
        auto* head = new QTreeWidgetItem(tree, QStringList(ToQ(g.header)));
        head->setFlags(Qt::ItemIsEnabled);
        head->setFirstColumnSpanned(true);
        head->setExpanded(true);
        head->setIcon(0, GroupArrow(tree, true));
        heads[g.id] = head;
      }
      QTreeWidgetItem* other = nullptr;
      for (size_t i = 0; i < s.rows.size(); ++i) {
        const auto h = heads.find(s.rows[i].group);
        QTreeWidgetItem* parent = h != heads.end() ? h->second : nullptr;
        if (!parent) {
          if (!other) other = new QTreeWidgetItem(tree);
          parent = other;
        }
        items[i] = new QTreeWidgetItem(parent);
        items[i]->setData(0, kRowRole, static_cast<int>(i));
      }
      for (auto& [id, head] : heads) head->setExpanded(true);
      if (other) {
        other->setExpanded(true);
        other->setIcon(0, GroupArrow(tree, true));
      }
    } else {
      // Filled before they join the widget, then added at once: one insertion for the view.
      tree->setRootIsDecorated(false);
      tree->resetIndentation();
      QList<QTreeWidgetItem*> batch;
      batch.reserve(static_cast<qsizetype>(s.rows.size()));
      for (size_t i = 0; i < s.rows.size(); ++i) {
        items[i] = new QTreeWidgetItem();
        items[i]->setData(0, kRowRole, static_cast<int>(i));
        ViewRow row;
        FillItem(hwnd, i, items[i], row);
        batch.append(items[i]);
      }
      tree->addTopLevelItems(batch);
      for (size_t i = 0; i < s.rows.size(); ++i) {
        if (s.rows[i].state & LVIS_SELECTED) items[i]->setSelected(true);
        if (s.rows[i].state & LVIS_FOCUSED) tree->setCurrentItem(items[i], 0, QItemSelectionModel::NoUpdate);
      }
      return;
    }
  }
  for (size_t i = 0; i < s.rows.size(); ++i) SyncRow(hwnd, i, false);
}

// The row an item of the widget shows, -1 for a group header.
int RowOf(QTreeWidgetItem* item) {
  if (!item) return -1;
  const QVariant v = item->data(0, kRowRole);
  return v.isValid() ? v.toInt() : -1;
}

// The selection and focus of every row shown as the window holds them.
void SyncStates(HWND hwnd) {
  QTreeWidget* tree = TreeOf(hwnd);
  if (!tree || !Redrawing(hwnd)) return;
  const ViewState s = WithView(hwnd, [](ViewState& st) { return st; });
  const QSignalBlocker block(tree);
  const std::vector<QTreeWidgetItem*>& items = Items()[hwnd];
  for (size_t i = 0; i < s.rows.size() && i < items.size(); ++i) {
    QTreeWidgetItem* item = items[i];
    item->setSelected((s.rows[i].state & LVIS_SELECTED) != 0);
    if (s.rows[i].state & LVIS_FOCUSED) tree->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    if (s.exStyle & LVS_EX_CHECKBOXES)
      item->setCheckState(0, (s.rows[i].state & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2) ? Qt::Checked : Qt::Unchecked);
  }
}

// Column headers and widths shown as the window holds them.
void SyncColumns(HWND hwnd) {
  QTreeWidget* tree = TreeOf(hwnd);
  if (!tree) {
    SyncOwnerDataColumns(hwnd);
    return;
  }
  if (!Redrawing(hwnd)) return;
  const ViewState s = WithView(hwnd, [](ViewState& st) { return st; });
  const QSignalBlocker block(tree);
  if (tree->columnCount() != std::max<int>(1, static_cast<int>(s.columns.size()))) {
    Sync(hwnd);
    return;
  }
  QStringList headers;
  for (const ViewColumn& c : s.columns) headers << ToQ(c.text);
  tree->setHeaderLabels(headers);
  const double r = PixelRatio(tree);
  for (size_t c = 0; c < s.columns.size(); ++c)
    tree->setColumnWidth(static_cast<int>(c), static_cast<int>(s.columns[c].width / r));
}

// Sets a row's state bits in `mask`; the parent hears the change. -1 means every row.
bool SetState(HWND hwnd, int index, UINT state, UINT mask) {
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  struct Change {
    int row;
    UINT before, after;
    LPARAM data;
  };
  std::vector<Change> changes;
  const bool ok = WithView(hwnd, [&](ViewState& s) {
    const int n = static_cast<int>(s.rows.size());
    if (index >= n || index < -1) return false;
    for (int i = 0; i < n; ++i) {
      ViewRow& row = s.rows[static_cast<size_t>(i)];
      UINT after = row.state;
      if (i == index || index == -1) {
        after = (row.state & ~mask) | (state & mask);
      } else if ((style & LVS_SINGLESEL) && (mask & state & LVIS_SELECTED)) {
        after &= ~LVIS_SELECTED;  // one selected row at most
      }
      if ((mask & state & LVIS_FOCUSED) && i != index) after &= ~LVIS_FOCUSED;
      if (after != row.state) changes.push_back({i, row.state, after, row.data});
      row.state = after;
    }
    return true;
  });
  if (!ok) return false;
  SyncStates(hwnd);
  for (const Change& c : changes) ItemChanged(hwnd, c.row, c.before, c.after, c.data);
  return true;
}

// The person's selection of a multi-selection list: every row's selected state at once, the
// focus on `focus` (-1: unchanged); one notification per row that changed.
void SetSelection(HWND hwnd, const std::vector<bool>& selected, int focus) {
  struct Change {
    int row;
    UINT before, after;
    LPARAM data;
  };
  std::vector<Change> changes;
  WithView(hwnd, [&](ViewState& s) {
    for (size_t i = 0; i < s.rows.size() && i < selected.size(); ++i) {
      ViewRow& row = s.rows[i];
      UINT after = selected[i] ? (row.state | LVIS_SELECTED) : (row.state & ~LVIS_SELECTED);
      if (focus >= 0) after = static_cast<int>(i) == focus ? (after | LVIS_FOCUSED) : (after & ~LVIS_FOCUSED);
      if (after != row.state) changes.push_back({static_cast<int>(i), row.state, after, row.data});
      row.state = after;
    }
    return 0;
  });
  SyncStates(hwnd);
  for (const Change& c : changes) ItemChanged(hwnd, c.row, c.before, c.after, c.data);
}

void NotifyKey(HWND hwnd, WPARAM vk) {
  NMLVKEYDOWN nm{};
  nm.hdr.code = LVN_KEYDOWN;
  nm.wVKey = static_cast<WORD>(vk);
  NotifyParent(hwnd, nm.hdr);
}

bool NavigationKey(WPARAM vk) { return vk == VK_UP || vk == VK_DOWN || vk == VK_HOME || vk == VK_END; }

// The list has rows and none of them is focused.
bool NoRowFocused(HWND hwnd) {
  return WithView(hwnd, [](ViewState& s) {
    for (const ViewRow& row : s.rows)
      if (row.state & LVIS_FOCUSED) return false;
    return !s.rows.empty();
  });
}

// Up, Down, Home and End on the rows: the new row alone selected and focused. False for other
// keys, with Ctrl held, or without rows.
bool Navigate(HWND hwnd, WPARAM vk) {
  if (!NavigationKey(vk)) return false;
  if (GetKeyState(VK_CONTROL) < 0) return false;
  int focus = -1, count = 0;
  WithView(hwnd, [&](ViewState& s) {
    count = static_cast<int>(s.rows.size());
    for (int i = 0; i < count; ++i)
      if (s.rows[static_cast<size_t>(i)].state & LVIS_FOCUSED) focus = i;
    return 0;
  });
  if (count == 0) return false;
  int next = focus;
  if (vk == VK_HOME) next = 0;
  else if (vk == VK_END) next = count - 1;
  else if (focus < 0) next = 0;
  else next = std::clamp(focus + (vk == VK_DOWN ? 1 : -1), 0, count - 1);
  SetState(hwnd, -1, 0, LVIS_SELECTED);
  SetState(hwnd, next, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  if (auto* tree = TreeOf(hwnd)) {
    const std::vector<QTreeWidgetItem*>& items = Items()[hwnd];
    if (static_cast<size_t>(next) < items.size()) tree->scrollToItem(items[static_cast<size_t>(next)]);
  }
  return true;
}

// Lines between the cells of the tree widget's rows.
void ShowGridLines(HWND hwnd) {
  QTreeWidget* tree = TreeOf(hwnd);
  if (!tree) {
    SyncOwnerDataColumns(hwnd);
    return;
  }
  const bool grid = (WithView(hwnd, [](ViewState& s) { return s.exStyle; }) & LVS_EX_GRIDLINES) != 0;
  if (!grid && tree->styleSheet().isEmpty()) return;  // nothing of ours to take away
  tree->setStyleSheet(grid ? QStringLiteral("QTreeView::item { border-right: 1px solid palette(midlight); "
                                            "border-bottom: 1px solid palette(midlight); }")
                           : QString());
}

// WM_SETREDRAW: turning drawing back on shows the window's rows again and scrolls to the row
// asked for meanwhile.
LRESULT OnSetRedraw(HWND hwnd, WPARAM wParam) {
  const bool on = wParam != 0;
  int visible = -1;
  const bool was = WithView(hwnd, [&](ViewState& s) {
    const bool before = s.redraw;
    s.redraw = on;
    if (on) {
      visible = s.pendingVisible;
      s.pendingVisible = -1;
    }
    return before;
  });
  if (on && !was) {
    Sync(hwnd);
    if (visible >= 0) SendMessageW(hwnd, LVM_ENSUREVISIBLE, static_cast<WPARAM>(visible), FALSE);
  }
  return 0;
}

LRESULT SelectedCount(HWND hwnd) {
  return WithView(hwnd, [](ViewState& s) -> LRESULT {
    LRESULT n = 0;
    for (const ViewRow& row : s.rows) n += (row.state & LVIS_SELECTED) ? 1 : 0;
    return n;
  });
}

// LVM_SETBKCOLOR, LVM_SETTEXTCOLOR and LVM_SETTEXTBKCOLOR.
LRESULT SetColour(HWND hwnd, UINT msg, LPARAM lParam) {
  WithView(hwnd, [&](ViewState& s) {
    COLORREF& c = msg == LVM_SETBKCOLOR ? s.back : msg == LVM_SETTEXTCOLOR ? s.text : s.textBack;
    c = static_cast<COLORREF>(lParam);
    return 0;
  });
  ApplyColours(hwnd);
  return TRUE;
}

// Only the small image list is kept; the one it replaces is returned.
LRESULT SetImageList(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  return WithView(hwnd, [&](ViewState& s) -> LRESULT {
    if (static_cast<int>(wParam) != LVSIL_SMALL) return 0;
    HANDLE before = s.smallImages;
    s.smallImages = reinterpret_cast<HANDLE>(lParam);
    return reinterpret_cast<LRESULT>(before);
  });
}

// LVM_INSERTCOLUMNW (the rows' texts move right with it) and LVM_SETCOLUMNW.
LRESULT PutColumn(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const auto* col = reinterpret_cast<const LVCOLUMNW*>(lParam);
  const int index = static_cast<int>(wParam);
  if (!col) return msg == LVM_SETCOLUMNW ? FALSE : -1;
  const LRESULT r = WithView(hwnd, [&](ViewState& s) -> LRESULT {
    if (msg == LVM_SETCOLUMNW && (index < 0 || index >= static_cast<int>(s.columns.size()))) return FALSE;
    int at = index;
    if (msg == LVM_INSERTCOLUMNW) {
      at = std::clamp(index, 0, static_cast<int>(s.columns.size()));
      s.columns.insert(s.columns.begin() + at, ViewColumn{});
      for (ViewRow& row : s.rows)
        if (static_cast<int>(row.texts.size()) > at) row.texts.insert(row.texts.begin() + at, std::wstring());
    }
    ViewColumn& c = s.columns[static_cast<size_t>(at)];
    if ((col->mask & LVCF_TEXT) && col->pszText) c.text = col->pszText;
    if (col->mask & LVCF_WIDTH) c.width = col->cx;
    if (col->mask & LVCF_FMT) c.format = col->fmt;
    return msg == LVM_SETCOLUMNW ? TRUE : at;
  });
  if (msg == LVM_SETCOLUMNW) SyncColumns(hwnd);
  else Sync(hwnd);
  return r;
}

LRESULT DeleteColumn(HWND hwnd, WPARAM wParam) {
  const int index = static_cast<int>(wParam);
  const bool ok = WithView(hwnd, [&](ViewState& s) {
    if (index < 0 || index >= static_cast<int>(s.columns.size())) return false;
    s.columns.erase(s.columns.begin() + index);
    for (ViewRow& row : s.rows)
      if (static_cast<int>(row.texts.size()) > index) row.texts.erase(row.texts.begin() + index);
    return true;
  });
  if (ok) Sync(hwnd);
  return ok;
}

LRESULT GetColumn(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  auto* col = reinterpret_cast<LVCOLUMNW*>(lParam);
  const int index = static_cast<int>(wParam);
  return WithView(hwnd, [&](ViewState& s) -> LRESULT {
    if (index < 0 || index >= static_cast<int>(s.columns.size())) return FALSE;
    const ViewColumn& c = s.columns[static_cast<size_t>(index)];
    if (col && (col->mask & LVCF_WIDTH)) col->cx = c.width;
    if (col && (col->mask & LVCF_FMT)) col->fmt = c.format;
    if (col && (col->mask & LVCF_TEXT) && col->pszText && col->cchTextMax > 0) {
      const size_t n = std::min(c.text.size(), static_cast<size_t>(col->cchTextMax - 1));
      std::copy(c.text.begin(), c.text.begin() + static_cast<long>(n), col->pszText);
      col->pszText[n] = L'\0';
    }
    return TRUE;
  });
}

LRESULT SetColumnWidth(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  const int index = static_cast<int>(wParam), width = static_cast<int>(static_cast<short>(LOWORD(static_cast<std::uintptr_t>(lParam))));
  const bool ok = WithView(hwnd, [&](ViewState& s) {
    if (index < 0 || index >= static_cast<int>(s.columns.size())) return false;
    s.columns[static_cast<size_t>(index)].width = width;
    return true;
  });
  SyncColumns(hwnd);
  return ok;
}

LRESULT ColumnWidth(HWND hwnd, WPARAM wParam) {
  return WithView(hwnd, [&](ViewState& s) -> LRESULT {
    const size_t i = wParam;
    return i < s.columns.size() ? s.columns[i].width : 0;
  });
}

LRESULT InsertItem(HWND hwnd, LPARAM lParam) {
  const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
  if (!item) return -1;
  const LRESULT at = WithView(hwnd, [&](ViewState& s) -> LRESULT {
    const int pos = std::clamp(item->iItem, 0, static_cast<int>(s.rows.size()));
    ViewRow row;
    if ((item->mask & LVIF_TEXT) && item->pszText) row.texts.push_back(item->pszText);
    if (item->mask & LVIF_PARAM) row.data = item->lParam;
    if (item->mask & LVIF_STATE) row.state = item->state & item->stateMask;
    if (item->mask & LVIF_IMAGE) row.image = item->iImage;
    if (item->mask & LVIF_GROUPID) row.group = item->iGroupId;
    // A row of a list with check boxes starts unticked.
    if ((s.exStyle & LVS_EX_CHECKBOXES) && !(row.state & LVIS_STATEIMAGEMASK)) row.state |= INDEXTOSTATEIMAGEMASK(1);
    s.rows.insert(s.rows.begin() + pos, std::move(row));
    return pos;
  });
  SyncRow(hwnd, static_cast<size_t>(at), true);
  return at;
}

// LVM_SETITEMW (state through SetState, so the parent hears it) and LVM_SETITEMTEXTW.
LRESULT SetItem(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
  if (!item) return FALSE;
  const int index = msg == LVM_SETITEMTEXTW ? static_cast<int>(wParam) : item->iItem;
  const bool text = msg == LVM_SETITEMTEXTW || (item->mask & LVIF_TEXT);
  if (msg == LVM_SETITEMW && (item->mask & LVIF_STATE)) SetState(hwnd, index, item->state, item->stateMask);
  const bool ok = WithView(hwnd, [&](ViewState& s) {
    if (index < 0 || index >= static_cast<int>(s.rows.size()) || item->iSubItem < 0) return false;
    ViewRow& row = s.rows[static_cast<size_t>(index)];
    if (text) {
      if (row.texts.size() <= static_cast<size_t>(item->iSubItem)) row.texts.resize(static_cast<size_t>(item->iSubItem) + 1);
      row.texts[static_cast<size_t>(item->iSubItem)] = item->pszText ? item->pszText : L"";
    }
    if (msg == LVM_SETITEMW && (item->mask & LVIF_PARAM)) row.data = item->lParam;
    if (msg == LVM_SETITEMW && (item->mask & LVIF_IMAGE)) row.image = item->iImage;
    if (msg == LVM_SETITEMW && (item->mask & LVIF_GROUPID)) row.group = item->iGroupId;
    return true;
  });
  if (ok) SyncRow(hwnd, static_cast<size_t>(index), false);
  return ok;
}

LRESULT GetItem(HWND hwnd, LPARAM lParam) {
  auto* item = reinterpret_cast<LVITEMW*>(lParam);
  if (!item) return FALSE;
  return WithView(hwnd, [&](ViewState& s) -> LRESULT {
    if (item->iItem < 0 || item->iItem >= static_cast<int>(s.rows.size())) return FALSE;
    const ViewRow& row = s.rows[static_cast<size_t>(item->iItem)];
    if (item->mask & LVIF_PARAM) item->lParam = row.data;
    if (item->mask & LVIF_STATE) item->state = row.state & item->stateMask;
    if (item->mask & LVIF_IMAGE) item->iImage = row.image;
    if (item->mask & LVIF_GROUPID) item->iGroupId = row.group;
    if ((item->mask & LVIF_TEXT) && item->pszText && item->cchTextMax > 0) {
      const std::wstring t = static_cast<size_t>(item->iSubItem) < row.texts.size() ? row.texts[static_cast<size_t>(item->iSubItem)] : L"";
      const size_t n = std::min(t.size(), static_cast<size_t>(item->cchTextMax - 1));
      std::copy(t.begin(), t.begin() + static_cast<long>(n), item->pszText);
      item->pszText[n] = L'\0';
    }
    return TRUE;
  });
}

LRESULT GetItemText(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  auto* item = reinterpret_cast<LVITEMW*>(lParam);
  if (!item || !item->pszText || item->cchTextMax <= 0) return 0;
  return WithView(hwnd, [&](ViewState& s) -> LRESULT {
    const size_t index = wParam;
    std::wstring t;
    if (index < s.rows.size() && static_cast<size_t>(item->iSubItem) < s.rows[index].texts.size())
      t = s.rows[index].texts[static_cast<size_t>(item->iSubItem)];
    const size_t n = std::min(t.size(), static_cast<size_t>(item->cchTextMax - 1));
    std::copy(t.begin(), t.begin() + static_cast<long>(n), item->pszText);
    item->pszText[n] = L'\0';
    return static_cast<LRESULT>(n);
  });
}

LRESULT ItemState(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  return WithView(hwnd, [&](ViewState& s) -> LRESULT {
    const size_t i = wParam;
    return i < s.rows.size() ? (s.rows[i].state & static_cast<UINT>(lParam)) : 0;
  });
}

// The first row after `wParam` with the state LVNI_ flags ask for, -1 when none has it.
LRESULT NextItem(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  const int start = static_cast<int>(static_cast<LONG_PTR>(wParam));
  const UINT flags = static_cast<UINT>(LOWORD(static_cast<std::uintptr_t>(lParam)));
  return WithView(hwnd, [&](ViewState& s) -> LRESULT {
    for (int i = start + 1; i < static_cast<int>(s.rows.size()); ++i) {
      const UINT st = s.rows[static_cast<size_t>(i)].state;
      if (flags == LVNI_ALL || ((flags & LVNI_SELECTED) && (st & LVIS_SELECTED)) ||
          ((flags & LVNI_FOCUSED) && (st & LVIS_FOCUSED)))
        return i;
    }
    return -1;
  });
}

LRESULT DeleteItem(HWND hwnd, WPARAM wParam) {
  const bool ok = WithView(hwnd, [&](ViewState& s) {
    if (wParam >= s.rows.size()) return false;
    s.rows.erase(s.rows.begin() + static_cast<long>(wParam));
    return true;
  });
  Sync(hwnd);
  return ok;
}

LRESULT DeleteAllItems(HWND hwnd) {
  WithView(hwnd, [](ViewState& s) {
    s.rows.clear();
    return 0;
  });
  Sync(hwnd);
  return TRUE;
}

// While drawing is off the row is kept, and WM_SETREDRAW scrolls to it.
LRESULT EnsureVisible(HWND hwnd, WPARAM wParam) {
  if (!Redrawing(hwnd)) {
    WithView(hwnd, [&](ViewState& s) {
      s.pendingVisible = static_cast<int>(wParam);
      return 0;
    });
    return TRUE;
  }
  if (auto* tree = qobject_cast<QTreeWidget*>(WidgetOf(hwnd))) {
    const std::vector<QTreeWidgetItem*>& items = Items()[hwnd];
    if (wParam < items.size()) tree->scrollToItem(items[wParam]);
  }
  return TRUE;
}

// LVM_GETITEMRECT: the row's whole rectangle in the client area (every LVIR_ code alike);
// FALSE for a row out of range or one the widget does not show.
LRESULT ItemRect(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  auto* out = reinterpret_cast<RECT*>(lParam);
  auto* tree = qobject_cast<QTreeWidget*>(WidgetOf(hwnd));
  const std::vector<QTreeWidgetItem*>& items = Items()[hwnd];
  if (!out || !tree || wParam >= items.size()) return FALSE;
  const QRect r = tree->visualItemRect(items[wParam]);
  if (r.isEmpty()) return FALSE;
  const QPoint at = tree->viewport()->mapTo(tree, r.topLeft());
  const double ratio = PixelRatio(tree);
  *out = RECT{static_cast<LONG>(at.x() * ratio), static_cast<LONG>(at.y() * ratio),
              static_cast<LONG>((at.x() + r.width()) * ratio), static_cast<LONG>((at.y() + r.height()) * ratio)};
  return TRUE;
}

LRESULT EnableGroupView(HWND hwnd, WPARAM wParam) {
  const bool on = wParam != 0;
  const LRESULT r = WithView(hwnd, [&](ViewState& s) -> LRESULT {
    const bool was = s.groupView;
    s.groupView = on;
    return was == on ? 0 : 1;
  });
  if (r) Sync(hwnd);
  return r;
}

// LVM_INSERTGROUP (refused for an id already there) and LVM_SETGROUPINFO (only for one there).
LRESULT PutGroup(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const auto* g = reinterpret_cast<const LVGROUP*>(lParam);
  if (!g) return -1;
  const int id = msg == LVM_SETGROUPINFO ? static_cast<int>(wParam) : g->iGroupId;
  const LRESULT r = WithView(hwnd, [&](ViewState& s) -> LRESULT {
    for (size_t i = 0; i < s.groups.size(); ++i) {
      if (s.groups[i].id != id) continue;
      if (msg == LVM_INSERTGROUP) return -1;
      if ((g->mask & LVGF_HEADER) && g->pszHeader) s.groups[i].header = g->pszHeader;
      return id;
    }
    if (msg == LVM_SETGROUPINFO) return -1;
    ViewGroup group;
    group.id = id;
    if ((g->mask & LVGF_HEADER) && g->pszHeader) group.header = g->pszHeader;
    const size_t at = static_cast<LONG_PTR>(wParam) < 0 ? s.groups.size()
                                                       : std::min<size_t>(wParam, s.groups.size());
    s.groups.insert(s.groups.begin() + static_cast<long>(at), group);
    return static_cast<LRESULT>(at);
  });
  if (r >= 0) Sync(hwnd);
  return r;
}

LRESULT GetGroupInfo(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  auto* g = reinterpret_cast<LVGROUP*>(lParam);
  if (!g) return -1;
  return WithView(hwnd, [&](ViewState& s) -> LRESULT {
    for (const ViewGroup& group : s.groups) {
      if (group.id != static_cast<int>(wParam)) continue;
      if ((g->mask & LVGF_HEADER) && g->pszHeader && g->cchHeader > 0) {
        const size_t n = std::min(group.header.size(), static_cast<size_t>(g->cchHeader - 1));
        std::copy(group.header.begin(), group.header.begin() + static_cast<long>(n), g->pszHeader);
        g->pszHeader[n] = L'\0';
      }
      g->iGroupId = group.id;
      return group.id;
    }
    return -1;
  });
}

LRESULT HasGroup(HWND hwnd, WPARAM wParam) {
  return WithView(hwnd, [&](ViewState& s) -> LRESULT {
    for (const ViewGroup& group : s.groups)
      if (group.id == static_cast<int>(wParam)) return TRUE;
    return FALSE;
  });
}

// Space ticks or unticks the focused row of a list with check boxes; false when there is none.
bool ToggleFocusedTick(HWND hwnd) {
  int row = -1;
  UINT state = 0;
  WithView(hwnd, [&](ViewState& s) {
    if (!(s.exStyle & LVS_EX_CHECKBOXES)) return 0;
    for (size_t i = 0; i < s.rows.size(); ++i)
      if (s.rows[i].state & LVIS_FOCUSED) {
        row = static_cast<int>(i);
        state = s.rows[i].state;
      }
    return 0;
  });
  if (row < 0) return false;
  const bool ticked = (state & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2);
  SetState(hwnd, row, INDEXTOSTATEIMAGEMASK(ticked ? 1 : 2), LVIS_STATEIMAGEMASK);
  return true;
}

// The parent hears every key; a key of the widget's own has moved the focus already. False
// when the key is left to the default procedure.
bool OnKeyDown(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  NotifyKey(hwnd, wParam);
  if (lParam & kKeyFromWidget) return true;
  if (Navigate(hwnd, wParam)) return true;
  return wParam == 0x20 && ToggleFocusedTick(hwnd);
}

// NM_CLICK of the row and column a click from the widget carries, or NM_DBLCLK of the selected
// row and the column.
LRESULT OnClick(HWND hwnd, UINT code, int row, LPARAM column) {
  NMITEMACTIVATE nm{};
  nm.hdr.code = code;
  nm.iItem = row;
  nm.iSubItem = static_cast<int>(column);
  NotifyParent(hwnd, nm.hdr);
  return 0;
}

LRESULT SetExtendedStyle(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  const DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
  const LRESULT before = WithView(hwnd, [&](ViewState& s) -> LRESULT {
    const DWORD was = s.exStyle;
    s.exStyle = (s.exStyle & ~mask) | (static_cast<DWORD>(lParam) & mask);
    return was;
  });
  ShowGridLines(hwnd);
  return before;
}

void ForgetView(HWND hwnd) {
  std::lock_guard<std::mutex> lock(g_viewMutex);
  Views().erase(hwnd);
  Items().erase(hwnd);
}

LRESULT ListViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (IsOwnerDataList(hwnd)) {
    LRESULT result = 0;
    if (OwnerDataListProc(hwnd, msg, wParam, lParam, result)) return result;
  }
  switch (msg) {
    case WM_SETREDRAW: return OnSetRedraw(hwnd, wParam);
    case LVM_GETSELECTEDCOUNT: return SelectedCount(hwnd);
    case LVM_SETBKCOLOR:
    case LVM_SETTEXTCOLOR:
    case LVM_SETTEXTBKCOLOR: return SetColour(hwnd, msg, lParam);
    case LVM_SETIMAGELIST: return SetImageList(hwnd, wParam, lParam);
    case LVM_INSERTCOLUMNW:
    case LVM_SETCOLUMNW: return PutColumn(hwnd, msg, wParam, lParam);
    case LVM_DELETECOLUMN: return DeleteColumn(hwnd, wParam);
    case LVM_GETCOLUMNW: return GetColumn(hwnd, wParam, lParam);
    case LVM_SETCOLUMNWIDTH: return SetColumnWidth(hwnd, wParam, lParam);
    case LVM_GETCOLUMNWIDTH: return ColumnWidth(hwnd, wParam);
    case LVM_INSERTITEMW: return InsertItem(hwnd, lParam);
    case LVM_SETITEMW:
    case LVM_SETITEMTEXTW: return SetItem(hwnd, msg, wParam, lParam);
    case LVM_GETITEMW: return GetItem(hwnd, lParam);
    case LVM_GETITEMTEXTW: return GetItemText(hwnd, wParam, lParam);
    case LVM_SETITEMSTATE: {
      const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
      return item && SetState(hwnd, static_cast<int>(static_cast<LONG_PTR>(wParam)), item->state, item->stateMask);
    }
    case LVM_GETITEMSTATE: return ItemState(hwnd, wParam, lParam);
    case LVM_GETNEXTITEM: return NextItem(hwnd, wParam, lParam);
    case LVM_GETITEMCOUNT: return WithView(hwnd, [](ViewState& s) -> LRESULT { return static_cast<LRESULT>(s.rows.size()); });
    case LVM_DELETEITEM: return DeleteItem(hwnd, wParam);
    case LVM_DELETEALLITEMS: return DeleteAllItems(hwnd);
    case LVM_ENSUREVISIBLE: return EnsureVisible(hwnd, wParam);
    case LVM_GETITEMRECT: return ItemRect(hwnd, wParam, lParam);
    case LVM_ENABLEGROUPVIEW: return EnableGroupView(hwnd, wParam);
    case LVM_INSERTGROUP:
    case LVM_SETGROUPINFO: return PutGroup(hwnd, msg, wParam, lParam);
    case LVM_GETGROUPINFO: return GetGroupInfo(hwnd, wParam, lParam);
    case LVM_HASGROUP: return HasGroup(hwnd, wParam);
    case WM_KEYDOWN:
      if (OnKeyDown(hwnd, wParam, lParam)) return 0;
      break;
    // A click from the widget: the row in wParam, the column in lParam.
    case WM_LBUTTONDOWN: return OnClick(hwnd, NM_CLICK, static_cast<int>(static_cast<LONG_PTR>(wParam)), lParam);
    case WM_LBUTTONDBLCLK:
      return OnClick(hwnd, NM_DBLCLK,
                     static_cast<int>(SendMessageW(hwnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)), lParam);
    case LVM_SETEXTENDEDLISTVIEWSTYLE: return SetExtendedStyle(hwnd, wParam, lParam);
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return WithView(hwnd, [](ViewState& s) -> LRESULT { return s.exStyle; });
    case WM_NCDESTROY: ForgetView(hwnd); break;
    default: break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

LRESULT ListViewControlProc(HWND h, UINT m, WPARAM w, LPARAM l) { return ListViewProc(h, m, w, l); }

// The person's key presses reach the procedure as key messages (with the modifiers held), so
// the parent hears them; the widget moves its focus itself.
class ListKeys : public QObject {
 public:
  ListKeys(HWND hwnd, QObject* parent) : QObject(parent), hwnd_(hwnd) {}
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::KeyPress || !IsWindow(hwnd_)) return false;
    const auto* key = static_cast<QKeyEvent*>(e);
    const KeyMessage km = KeyMessageFor(*key);
    if (km.message != WM_KEYDOWN) return false;
    auto extra = std::make_shared<InputExtra>();
    extra->hasKeyState = true;
    if (key->modifiers() & Qt::ShiftModifier) extra->keyStateMods |= 1u;
    if (key->modifiers() & Qt::ControlModifier) extra->keyStateMods |= 2u;
    if (key->modifiers() & Qt::AltModifier) extra->keyStateMods |= 4u;
    // A list with no focused row: the tree widget made its first row current when the focus
    // came in (by Tab), and its own Down would step past it. The layer's navigation picks the
    // row instead, as Windows does: Down on such a list focuses and selects the first row.
    if (!(key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) && NavigationKey(km.wParam) &&
        TreeOf(hwnd_) && NoRowFocused(hwnd_)) {
      PostInput(hwnd_, WM_KEYDOWN, km.wParam, km.lParam, std::move(extra));
      return true;
    }
    PostInput(hwnd_, WM_KEYDOWN, km.wParam, km.lParam | kKeyFromWidget, std::move(extra));
    // A list that asks for Tab keeps it: the toolkit's focus chain does not move.
    if (WindowTakesTab(hwnd_, *key)) return true;
    // The parent hears the list's keys as LVN_KEYDOWN, not again as its own key messages: a
    // key the widget does not use goes no further up, except in a dialog, whose Enter and
    // Escape the widgets' parents carry out.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || qobject_cast<const QDialog*>(widget->window())) return false;
    static_cast<QObject*>(widget)->event(e);
    e->accept();
    return true;
  }

 private:
  HWND hwnd_;
};

std::vector<ListColumnInfo> ListViewColumnsOf(HWND hwnd) {
  return WithView(hwnd, [](ViewState& s) {
    std::vector<ListColumnInfo> columns;
    for (const ViewColumn& c : s.columns) columns.push_back({c.text, c.width, c.format});
    return columns;
  });
}

LRESULT ListViewNotifyParent(HWND hwnd, NMHDR& hdr) { return NotifyParent(hwnd, hdr); }

HANDLE ListViewSmallImagesOf(HWND hwnd) { return WithView(hwnd, [](ViewState& s) { return s.smallImages; }); }

void InstallListKeys(HWND hwnd, QWidget* view) { view->installEventFilter(new ListKeys(hwnd, view)); }

DWORD ListViewExStyleOf(HWND hwnd) { return WithView(hwnd, [](ViewState& s) { return s.exStyle; }); }

QWidget* CreateListViewWidget(HWND hwnd, QWidget* parent) {
  if (IsOwnerDataList(hwnd)) return CreateOwnerDataListWidget(hwnd, parent);
  auto* tree = new QTreeWidget(parent);
  tree->setRootIsDecorated(false);
  tree->setUniformRowHeights(true);
  tree->setSelectionBehavior(QAbstractItemView::SelectRows);
  const bool single = (static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)) & LVS_SINGLESEL) != 0;
  tree->setSelectionMode(single ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
  tree->header()->setStretchLastSection(false);
  if (static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)) & LVS_NOCOLUMNHEADER) tree->setHeaderHidden(true);
  tree->installEventFilter(new ListKeys(hwnd, tree));
  QObject::connect(tree, &QTreeWidget::itemSelectionChanged, tree, [hwnd, tree, single] {
    if (!IsWindow(hwnd)) return;
    if (!single) {
      const std::vector<QTreeWidgetItem*>& items = Items()[hwnd];
      std::vector<bool> selected(items.size());
      for (size_t i = 0; i < items.size(); ++i) selected[i] = items[i]->isSelected();
      QTreeWidgetItem* current = tree->currentItem();
      SetSelection(hwnd, selected, current && current->isSelected() ? RowOf(current) : -1);
      return;
    }
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    const int row = selected.isEmpty() ? -1 : RowOf(selected.front());
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = row >= 0 ? (LVIS_SELECTED | LVIS_FOCUSED) : 0;
    SetState(hwnd, row, item.state, row >= 0 ? item.stateMask : LVIS_SELECTED);
  });
  QObject::connect(tree, &QTreeWidget::itemDoubleClicked, tree, [hwnd](QTreeWidgetItem* item, int column) {
    if (IsWindow(hwnd) && RowOf(item) >= 0) SendOnOwnThread(hwnd, WM_LBUTTONDBLCLK, 0, column);
  });
  QObject::connect(tree, &QTreeWidget::itemClicked, tree, [hwnd](QTreeWidgetItem* item, int column) {
    const int row = RowOf(item);
    if (item && row < 0 && item->childCount() > 0) item->setExpanded(!item->isExpanded());
    if (IsWindow(hwnd) && row >= 0) SendOnOwnThread(hwnd, WM_LBUTTONDOWN, static_cast<WPARAM>(row), column);
  });
  // A group header's rows fold and unfold by its click alone, so a double click folds nothing twice.
  tree->setExpandsOnDoubleClick(false);
  const auto arrow = [tree](QTreeWidgetItem* item, bool unfolded) {
    if (item && RowOf(item) < 0) item->setIcon(0, GroupArrow(tree, unfolded));
  };
  QObject::connect(tree, &QTreeWidget::itemExpanded, tree, [arrow](QTreeWidgetItem* item) { arrow(item, true); });
  QObject::connect(tree, &QTreeWidget::itemCollapsed, tree, [arrow](QTreeWidgetItem* item) { arrow(item, false); });
  // A tick put or taken by the person (a click on the box, or Space) becomes the row's state image.
  QObject::connect(tree, &QTreeWidget::itemChanged, tree, [hwnd](QTreeWidgetItem* item, int column) {
    const int row = RowOf(item);
    if (!IsWindow(hwnd) || row < 0 || column != 0) return;
    const bool ticked = item->checkState(0) == Qt::Checked;
    const UINT want = INDEXTOSTATEIMAGEMASK(ticked ? 2 : 1);
    const UINT now = static_cast<UINT>(SendMessageW(hwnd, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_STATEIMAGEMASK));
    if (now != want) SetState(hwnd, row, want, LVIS_STATEIMAGEMASK);
  });
  return tree;
}

void SetListDarkTheme(HWND hwnd, bool dark) {
  WithView(hwnd, [dark](ViewState& s) {
    s.darkHeader = dark;
    return 0;
  });
  ApplyColours(hwnd);
}

void SyncListViewWidget(HWND hwnd) {
  Sync(hwnd);
  ApplyColours(hwnd);
}

}  // namespace plat::detail
