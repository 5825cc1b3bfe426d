// The owner-data report list view: the window keeps the row count and each row's selection
// and focus; the widget, a table view over a model that stores nothing, asks the parent for
// the cells it paints, so a list of a hundred thousand rows fills as fast as one of ten.
#include "platform/window/list_view_owner.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QListView>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/shell/shell.h"
#include "platform/text/case_map.h"
#include "platform/window/dialog_core.h"
#include "platform/window/dialog_owner.h"
#include "platform/window/drop_bridge.h"
#include "platform/window/image_list_core.h"
#include "platform/window/list_view_plain.h"
#include "platform/window/vkeys.h"
#include "platform/window/window_core.h"

namespace plat::detail {
namespace {

class OwnerModel;

struct OwnerState {
  std::vector<UINT> states;  // one per row: LVIS_SELECTED, LVIS_FOCUSED
  QPointer<OwnerModel> model;
  bool syncing = false;  // the widget's selection is being set from the states
  // WM_SETREDRAW: while false the states change alone; the widget takes them up when it is set
  // again, once for a whole batch of rows.
  bool redraw = true;
  bool selectionStale = false;
};

std::mutex g_ownerMutex;
std::map<HWND, OwnerState>& Owners() {
  static auto* owners = new std::map<HWND, OwnerState>();
  return *owners;
}

template <class Fn>
auto WithOwner(HWND hwnd, Fn fn) {
  std::lock_guard<std::mutex> lock(g_ownerMutex);
  return fn(Owners()[hwnd]);
}

// The widget's own events handed to the procedure on the window's thread: a header click
// (wParam the column), a right click (wParam the row, -1 off the rows), the start of a drag and
// a type-ahead text (lParam a std::wstring*).
constexpr UINT kOwnerColumnClick = 0x0FE0;
constexpr UINT kOwnerRightClick = 0x0FE1;
constexpr UINT kOwnerBeginDrag = 0x0FE2;
constexpr UINT kOwnerTypeAhead = 0x0FE3;

// The person's changes touching more rows than this reach the parent as runs of rows.
constexpr size_t kRowNotifyLimit = 64;
// The longest cell text the widget asks for.
constexpr int kCellChars = 1024;

// The parent's answer for one cell: its text and, for column 0, its image.
void AskCell(HWND hwnd, int row, int column, UINT mask, std::wstring* text, int* image) {
  // One buffer per thread, as the widget asks for every cell it paints; a question asked while
  // the parent answers another takes a buffer of its own.
  thread_local std::vector<wchar_t> shared(kCellChars, L'\0');
  thread_local int depth = 0;
  std::vector<wchar_t> own;
  if (depth > 0) own.assign(kCellChars, L'\0');
  std::vector<wchar_t>& buffer = depth > 0 ? own : shared;
  buffer[0] = L'\0';
  ++depth;
  NMLVDISPINFOW info{};
  info.hdr.code = LVN_GETDISPINFOW;
  info.item.mask = mask;
  info.item.iItem = row;
  info.item.iSubItem = column;
  info.item.pszText = buffer.data();
  info.item.cchTextMax = kCellChars;
  info.item.iImage = -1;
  ListViewNotifyParent(hwnd, info.hdr);
  --depth;
  if (text) {
    // The parent may point pszText at text of its own instead of filling the buffer.
    const wchar_t* t = info.item.pszText ? info.item.pszText : buffer.data();
    *text = std::wstring(t, std::find(t, t + kCellChars, L'\0'));
  }
  if (image) *image = info.item.iImage;
}

QString ToQ(const std::wstring& s) { return QString::fromStdU32String(std::u32string(s.begin(), s.end())); }

class OwnerModel : public QAbstractTableModel {
 public:
  explicit OwnerModel(HWND hwnd, QObject* parent) : QAbstractTableModel(parent), hwnd_(hwnd) {}

  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : rows_; }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : std::max<int>(1, static_cast<int>(columns_.size()));
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || !IsWindow(hwnd_)) return {};
    if (role == Qt::DisplayRole) {
      std::wstring text;
      AskCell(hwnd_, index.row(), index.column(), LVIF_TEXT, &text, nullptr);
      return ToQ(text);
    }
    if (role == Qt::TextAlignmentRole && index.column() < static_cast<int>(columns_.size()))
      return QVariant::fromValue(Qt::AlignVCenter |
                                 ((columns_[static_cast<size_t>(index.column())].format & LVCFMT_RIGHT)
                                      ? Qt::AlignRight
                                      : Qt::AlignLeft));
    if (role == Qt::DecorationRole && index.column() == 0) {
      int image = -1;
      AskCell(hwnd_, index.row(), 0, LVIF_IMAGE, nullptr, &image);
      if (image < 0) return {};
      // With an image list of its own the list shows that list's pictures, else the shell's icons.
      if (auto* list = reinterpret_cast<HIMAGELIST>(ListViewSmallImagesOf(hwnd_))) {
        // A list's pictures keep their indices, so each is converted once per list given.
        auto cached = pictures_.find(image);
        if (cached == pictures_.end()) cached = pictures_.emplace(image, QPixmap::fromImage(ListImage(list, image))).first;
        if (cached->second.isNull()) return {};
        return cached->second;
      }
      auto found = icons_.find(image);
      if (found == icons_.end())
        found = icons_.emplace(image, ShellThemeIcon(image)).first;
      return found->second;
    }
    return {};
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return QAbstractTableModel::flags(index) | (index.isValid() ? Qt::ItemIsDragEnabled : Qt::NoItemFlags);
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole && section >= 0 &&
        section < static_cast<int>(columns_.size()))
      return QVariant::fromValue(Qt::AlignVCenter |
                                 ((columns_[static_cast<size_t>(section)].format & LVCFMT_RIGHT) ? Qt::AlignRight
                                                                                               : Qt::AlignLeft));
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section >= 0 && section < static_cast<int>(columns_.size()) ? ToQ(columns_[static_cast<size_t>(section)].text)
                                                                      : QVariant();
  }

  // Another image list was given: its pictures are converted afresh.
  void ForgetPictures() {
    pictures_.clear();
    if (rows_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, 0), {Qt::DecorationRole});
  }

  void SetRows(int rows) {
    beginResetModel();
    rows_ = rows;
    endResetModel();
  }

  void SetColumns(std::vector<ListColumnInfo> columns) {
    if (columns.size() == columns_.size()) {
      columns_ = std::move(columns);
      if (!columns_.empty()) emit headerDataChanged(Qt::Horizontal, 0, static_cast<int>(columns_.size()) - 1);
      return;
    }
    beginResetModel();
    columns_ = std::move(columns);
    endResetModel();
  }

  void Redraw(int first, int last) {
    if (rows_ == 0) return;
    first = std::clamp(first, 0, rows_ - 1);
    last = std::clamp(last, first, rows_ - 1);
    emit dataChanged(index(first, 0), index(last, columnCount({}) - 1));
  }

 private:
  HWND hwnd_;
  int rows_ = 0;
  std::vector<ListColumnInfo> columns_;
  mutable std::map<int, QIcon> icons_;
  mutable std::map<int, QPixmap> pictures_;
};

// Files dragged over the rows: a drop target registered for the list's window hears of them
// at the point over the list, and a list that takes dropped files (DragAcceptFiles) gets them
// as WM_DROPFILES. `view` is the form that shows the rows; false when neither applies.
struct OwnerDrag {
  std::unique_ptr<MimeDataObject> data;
};
bool OwnerDragEnter(HWND hwnd, QAbstractItemView* view, OwnerDrag& drag, QDragEnterEvent* e);
bool OwnerDragMove(HWND hwnd, QAbstractItemView* view, OwnerDrag& drag, QDragMoveEvent* e);
bool OwnerDragLeave(HWND hwnd, OwnerDrag& drag);
bool OwnerDrop(HWND hwnd, QAbstractItemView* view, OwnerDrag& drag, QDropEvent* e);

// A form of the rows (`View`, the table or the list) whose drags go to the procedure: a drag
// started on the rows asks it to begin one, files dragged over the rows go as OwnerDrag says.
template <class View>
class OwnerDragView : public View {
 public:
  OwnerDragView(HWND hwnd, QWidget* parent) : View(parent), hwnd_(hwnd) {}

 protected:
  void startDrag(Qt::DropActions) override {
    if (IsWindow(hwnd_)) SendOnOwnThread(hwnd_, kOwnerBeginDrag, 0, 0);
  }
  void dragEnterEvent(QDragEnterEvent* e) override {
    if (!OwnerDragEnter(hwnd_, this, drag_, e)) e->ignore();
  }
  void dragMoveEvent(QDragMoveEvent* e) override {
    if (!OwnerDragMove(hwnd_, this, drag_, e)) e->ignore();
  }
  void dragLeaveEvent(QDragLeaveEvent*) override { OwnerDragLeave(hwnd_, drag_); }
  void dropEvent(QDropEvent* e) override {
    if (!OwnerDrop(hwnd_, this, drag_, e)) e->ignore();
  }

  HWND hwnd_;

 private:
  OwnerDrag drag_;
};

// The table of an owner-data list: its drags and its type-ahead go to the procedure, which asks
// the parent; the view never reads the rows' texts to find one.
class OwnerTable : public OwnerDragView<QTableView> {
 public:
  OwnerTable(HWND hwnd, QWidget* parent) : OwnerDragView(hwnd, parent) {}

  // The rows take drags where the window does (a drop target registered, or DragAcceptFiles):
  // the viewport, and the list form's, follow the window's widget; elsewhere a drag over the
  // rows goes on to the windows around the list.
  bool event(QEvent* e) override {
    if (e->type() == QEvent::AcceptDropsChange) {
      viewport()->setAcceptDrops(acceptDrops());
      for (QAbstractItemView* form : findChildren<QAbstractItemView*>(QString(), Qt::FindDirectChildrenOnly))
        form->viewport()->setAcceptDrops(acceptDrops());
    }
    return QTableView::event(e);
  }

  void keyboardSearch(const QString& search) override {
    if (!typed_.isValid() || typed_.elapsed() > QApplication::keyboardInputInterval()) text_.clear();
    typed_.start();
    text_ += search.toStdU32String();
    std::wstring text(text_.begin(), text_.end());
    if (IsWindow(hwnd_)) SendOnOwnThread(hwnd_, kOwnerTypeAhead, 0, reinterpret_cast<LPARAM>(&text));
  }

 private:
  QElapsedTimer typed_;
  std::u32string text_;
};

// The list form (LVS_LIST): the first column's cells flowing top to bottom in columns as wide as
// the widest label over the table, with the table's model and selection; its drags and
// type-ahead go the same way.
class OwnerList : public OwnerDragView<LabelFitListView> {
 public:
  OwnerList(HWND hwnd, QWidget* parent) : OwnerDragView(hwnd, parent) {
    if (parent) viewport()->setAcceptDrops(parent->acceptDrops());
  }

  void keyboardSearch(const QString& search) override {
    if (auto* table = qobject_cast<QAbstractItemView*>(parentWidget())) table->keyboardSearch(search);
  }
};

// Keeps the list form over the whole table.
class CoverFilter : public QObject {
 public:
  CoverFilter(QWidget* cover, QObject* parent) : QObject(parent), cover_(cover) {}
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Resize && cover_) cover_->setGeometry(static_cast<QWidget*>(watched)->rect());
    return false;
  }

 private:
  QPointer<QWidget> cover_;
};

// A context menu asked for from the keyboard (the menu key) names no point: the list gets
// WM_CONTEXTMENU at (-1, -1), which its procedure passes to its parent, as a list control does;
// a right click still reports NM_RCLICK.
class KeyboardMenuFilter : public QObject {
 public:
  KeyboardMenuFilter(HWND hwnd, QObject* parent) : QObject(parent), hwnd_(hwnd) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::ContextMenu) return false;
    if (static_cast<QContextMenuEvent*>(e)->reason() != QContextMenuEvent::Keyboard) return false;
    if (IsWindow(hwnd_)) SendOnOwnThread(hwnd_, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd_), MAKELPARAM(-1, -1));
    e->accept();
    return true;
  }

 private:
  HWND hwnd_;
};

// The table's header: each section may be drawn by the list's parent (NM_CUSTOMDRAW).
class OwnerHeader : public QHeaderView {
 public:
  OwnerHeader(HWND hwnd, QWidget* parent) : QHeaderView(Qt::Horizontal, parent), hwnd_(hwnd) {}

  // Off screen the header is not measured: measuring its sections loads the header's font,
  // which a list made hidden (a view behind another) has no use for until it shows. Until its
  // first show it answers no size, later the size it had when last on screen; shown, it has
  // the table laid out again with its measure.
  QSize sizeHint() const override {
    if (isVisible()) shownHint_ = QHeaderView::sizeHint();
    return shownHint_;
  }

 protected:
  void showEvent(QShowEvent* event) override {
    QHeaderView::showEvent(event);
    if (QWidget* view = parentWidget()) QMetaObject::invokeMethod(view, "updateGeometries", Qt::DirectConnection);
  }

  void paintSection(QPainter* painter, const QRect& rect, int section) const override {
    if (CustomDrawHeaderSection(hwnd_, painter, rect, section, PixelRatio(const_cast<OwnerHeader*>(this)))) {
      drawnByParent_ = true;
      return;
    }
    drawnByParent_ = false;
    QHeaderView::paintSection(painter, rect, section);
  }

  // Past the last column a header whose sections the parent draws (a dark header) shows the
  // list's background, the face the parent gives its sections, not the style's lighter one.
  void paintEvent(QPaintEvent* event) override {
    QHeaderView::paintEvent(event);
    if (!drawnByParent_ || count() == 0) return;
    int end = 0;
    for (int visual = 0; visual < count(); ++visual) {
      const int logical = logicalIndex(visual);
      if (!isSectionHidden(logical)) end = std::max(end, sectionViewportPosition(logical) + sectionSize(logical));
    }
    if (end >= viewport()->width()) return;
    const auto* table = qobject_cast<const QAbstractItemView*>(parentWidget());
    QPainter painter(viewport());
    painter.fillRect(QRect(end, 0, viewport()->width() - end, viewport()->height()),
                     (table ? table->palette() : palette()).color(QPalette::Base));
  }

 private:
  HWND hwnd_;
  mutable QSize shownHint_;
  mutable bool drawnByParent_ = false;
};

QTableView* TableOf(HWND hwnd) { return qobject_cast<QTableView*>(WidgetOf(hwnd)); }

OwnerList* ListFormOf(HWND hwnd) {
  QTableView* table = TableOf(hwnd);
  return table ? table->findChild<OwnerList*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// The form the view bits ask for: the list over the table, or the table alone.
void ShowForm(HWND hwnd) {
  OwnerList* list = ListFormOf(hwnd);
  if (!list) return;
  const bool plain = (static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)) & LVS_TYPEMASK) == LVS_LIST;
  if (plain == list->isVisible()) return;
  QTableView* table = TableOf(hwnd);
  list->setGeometry(table->rect());
  // The table's scroll bars would show over the list form, which scrolls with its own.
  const Qt::ScrollBarPolicy bars = plain ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
  table->setVerticalScrollBarPolicy(bars);
  table->setHorizontalScrollBarPolicy(bars);
  list->setVisible(plain);
  if (plain) {
    list->raise();
    if (table->hasFocus()) list->setFocus();
  } else if (list->hasFocus()) {
    table->setFocus();
  }
}

OwnerModel* ModelOf(HWND hwnd) { return WithOwner(hwnd, [](OwnerState& s) { return s.model.data(); }); }

// The widget's selection and current row made to show the states. The runs of selected rows
// are read under the lock; the rows' states are not copied, as a long list has many.
void SyncSelection(HWND hwnd) {
  QTableView* table = TableOf(hwnd);
  OwnerModel* model = ModelOf(hwnd);
  if (!table || !model || !table->selectionModel()) return;
  std::vector<std::pair<int, int>> runs;
  const int focus = WithOwner(hwnd, [&runs](OwnerState& s) {
    s.syncing = true;
    int focused = -1;
    const std::vector<UINT>& states = s.states;
    for (size_t i = 0; i < states.size();) {
      if (states[i] & LVIS_FOCUSED) focused = static_cast<int>(i);
      if (!(states[i] & LVIS_SELECTED)) {
        ++i;
        continue;
      }
      size_t end = i;
      while (end + 1 < states.size() && (states[end + 1] & LVIS_SELECTED)) {
        ++end;
        if (states[end] & LVIS_FOCUSED) focused = static_cast<int>(end);
      }
      runs.emplace_back(static_cast<int>(i), static_cast<int>(end));
      i = end + 1;
    }
    return focused;
  });
  QItemSelection selection;
  const int last = model->columnCount({}) - 1;
  for (const auto& [first, end] : runs) selection.select(model->index(first, 0), model->index(end, last));
  QItemSelectionModel* sm = table->selectionModel();
  sm->select(selection, QItemSelectionModel::ClearAndSelect);
  if (focus >= 0)
    sm->setCurrentIndex(model->index(focus, 0), QItemSelectionModel::NoUpdate);
  else if (sm->currentIndex().isValid())
    sm->clearCurrentIndex();  // no row has the focus: the keys start from the top again
  WithOwner(hwnd, [](OwnerState& s) {
    s.syncing = false;
    return 0;
  });
}

struct Change {
  int row;
  UINT before, after;
};

void ItemChanged(HWND hwnd, int row, UINT before, UINT after) {
  NMLISTVIEW nm{};
  nm.hdr.code = LVN_ITEMCHANGED;
  nm.iItem = row;
  nm.uOldState = before;
  nm.uNewState = after;
  nm.uChanged = LVIF_STATE;
  ListViewNotifyParent(hwnd, nm.hdr);
}

// Few changes one notification each; many as runs of neighbouring rows of the same change.
void Announce(HWND hwnd, const std::vector<Change>& changes) {
  if (changes.size() <= kRowNotifyLimit) {
    for (const Change& c : changes) ItemChanged(hwnd, c.row, c.before, c.after);
    return;
  }
  for (size_t i = 0; i < changes.size();) {
    size_t end = i;
    while (end + 1 < changes.size() && changes[end + 1].row == changes[end].row + 1 &&
           changes[end + 1].before == changes[i].before && changes[end + 1].after == changes[i].after)
      ++end;
    NMLVODSTATECHANGE nm{};
    nm.hdr.code = LVN_ODSTATECHANGED;
    nm.iFrom = changes[i].row;
    nm.iTo = changes[end].row;
    nm.uOldState = changes[i].before;
    nm.uNewState = changes[i].after;
    ListViewNotifyParent(hwnd, nm.hdr);
    i = end + 1;
  }
}

// Sets the bits of `mask` of row `index` (-1: every row); one selected row at most in a
// single-selection list, one focused row at most in any.
bool SetState(HWND hwnd, int index, UINT state, UINT mask) {
  const bool single = (static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)) & LVS_SINGLESEL) != 0;
  std::vector<Change> changes;
  bool deferSync = false;
  const bool ok = WithOwner(hwnd, [&](OwnerState& s) {
    const int n = static_cast<int>(s.states.size());
    if (index >= n || index < -1) return false;
    deferSync = !s.redraw;
    if (deferSync) s.selectionStale = true;
    // One row that neither takes the focus nor is the only selected one: no other row changes.
    if (index >= 0 && !(mask & state & LVIS_FOCUSED) && !(single && (mask & state & LVIS_SELECTED))) {
      UINT& st = s.states[static_cast<size_t>(index)];
      const UINT after = (st & ~mask) | (state & mask);
      if (after != st) changes.push_back({index, st, after});
      st = after;
      return true;
    }
    for (int i = 0; i < n; ++i) {
      UINT& st = s.states[static_cast<size_t>(i)];
      UINT after = st;
      if (i == index || index == -1) after = (st & ~mask) | (state & mask);
      else if (single && (mask & state & LVIS_SELECTED)) after &= ~LVIS_SELECTED;
      if ((mask & state & LVIS_FOCUSED) && i != index) after &= ~LVIS_FOCUSED;
      if (after != st) changes.push_back({i, st, after});
      st = after;
    }
    return true;
  });
  if (!ok) return false;
  if (!deferSync) SyncSelection(hwnd);
  if (index == -1 && !changes.empty()) ItemChanged(hwnd, -1, changes.front().before, changes.front().after);
  else Announce(hwnd, changes);
  return true;
}

// The person's selection from the widget: every row's selected state and the focus.
void TakeWidgetSelection(HWND hwnd, QTableView* table) {
  if (!IsWindow(hwnd) || WithOwner(hwnd, [](OwnerState& s) { return s.syncing; })) return;
  QItemSelectionModel* sm = table->selectionModel();
  if (!sm) return;
  const QModelIndex current = sm->currentIndex();
  std::vector<char> selected;
  {
    const size_t n = WithOwner(hwnd, [](OwnerState& s) { return s.states.size(); });
    selected.assign(n, 0);
    for (const QItemSelectionRange& range : sm->selection())
      for (int r = std::max(0, range.top()); r <= range.bottom() && static_cast<size_t>(r) < n; ++r)
        selected[static_cast<size_t>(r)] = 1;
  }
  const int focus = current.isValid() ? current.row() : -1;
  std::vector<Change> changes;
  WithOwner(hwnd, [&](OwnerState& s) {
    for (size_t i = 0; i < s.states.size() && i < selected.size(); ++i) {
      UINT& st = s.states[i];
      UINT after = selected[i] ? (st | LVIS_SELECTED) : (st & ~LVIS_SELECTED);
      if (focus >= 0) after = static_cast<int>(i) == focus ? (after | LVIS_FOCUSED) : (after & ~LVIS_FOCUSED);
      if (after != st) changes.push_back({static_cast<int>(i), st, after});
      st = after;
    }
    return 0;
  });
  Announce(hwnd, changes);
}

void CopyText(const std::wstring& t, LVITEMW* item) {
  const size_t n = std::min(t.size(), static_cast<size_t>(item->cchTextMax - 1));
  std::copy(t.begin(), t.begin() + static_cast<long>(n), item->pszText);
  item->pszText[n] = L'\0';
}

// The row count; with LVSICF_NOSCROLL the view stays where it was scrolled to.
void SetCount(HWND hwnd, size_t count, LPARAM flags = 0) {
  WithOwner(hwnd, [count](OwnerState& s) {
    s.states.resize(count, 0);
    return 0;
  });
  QTableView* table = TableOf(hwnd);
  const int top = table ? table->verticalScrollBar()->value() : 0;
  const int left = table ? table->horizontalScrollBar()->value() : 0;
  if (OwnerModel* model = ModelOf(hwnd)) model->SetRows(static_cast<int>(count));
  SyncSelection(hwnd);
  if (OwnerList* list = ListFormOf(hwnd); list && !(flags & LVSICF_NOSCROLL)) list->scrollToTop();
  if (table && (flags & LVSICF_NOSCROLL)) {
    table->verticalScrollBar()->setValue(top);
    table->horizontalScrollBar()->setValue(left);
  }
}

int FocusedRow(HWND hwnd) {
  return WithOwner(hwnd, [](OwnerState& s) {
    for (size_t i = 0; i < s.states.size(); ++i)
      if (s.states[i] & LVIS_FOCUSED) return static_cast<int>(i);
    return -1;
  });
}

int RowCountOf(HWND hwnd) {
  return WithOwner(hwnd, [](OwnerState& s) { return static_cast<int>(s.states.size()); });
}

// The row alone selected and focused, scrolled into view.
void MoveTo(HWND hwnd, int row) {
  SetState(hwnd, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  SetState(hwnd, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  if (QTableView* table = TableOf(hwnd); table && table->model()) table->scrollTo(table->model()->index(row, 0));
  if (OwnerList* list = ListFormOf(hwnd); list && list->isVisible() && list->model())
    list->scrollTo(list->model()->index(row, 0));
}

// Up, Down, Home and End of a key the procedure was sent (the person's keys the widget moves).
bool NavigateRows(HWND hwnd, WPARAM vk) {
  if (vk != VK_UP && vk != VK_DOWN && vk != VK_HOME && vk != VK_END) return false;
  const int count = RowCountOf(hwnd);
  if (count == 0 || GetKeyState(VK_CONTROL) < 0) return false;
  const int focus = FocusedRow(hwnd);
  int next = 0;
  if (vk == VK_HOME) next = 0;
  else if (vk == VK_END) next = count - 1;
  else if (focus >= 0) next = std::clamp(focus + (vk == VK_DOWN ? 1 : -1), 0, count - 1);
  MoveTo(hwnd, next);
  return true;
}

// The type-ahead text: the parent names the item (LVN_ODFINDITEMW); unanswered, nothing moves.
void TypeAhead(HWND hwnd, const std::wstring& text) {
  const int count = RowCountOf(hwnd);
  if (count == 0 || text.empty()) return;
  NMLVFINDITEMW find{};
  find.hdr.code = LVN_ODFINDITEMW;
  find.iStart = std::max(0, FocusedRow(hwnd));
  find.lvfi.flags = LVFI_STRING | LVFI_PARTIAL | LVFI_WRAP;
  find.lvfi.psz = text.c_str();
  const LRESULT found = ListViewNotifyParent(hwnd, find.hdr);
  if (found < 0 || found >= count) return;
  // A parent that does not answer gives 0 too: only an item whose text starts with the typed
  // text is taken.
  std::wstring name;
  AskCell(hwnd, static_cast<int>(found), 0, LVIF_TEXT, &name, nullptr);
  if (name.size() < text.size() || plat::SimpleLower(name.substr(0, text.size())) != plat::SimpleLower(text)) return;
  MoveTo(hwnd, static_cast<int>(found));
}

void NotifyItem(HWND hwnd, UINT code, int row, int column) {
  NMLISTVIEW nm{};
  nm.hdr.code = code;
  nm.iItem = row;
  nm.iSubItem = column;
  ListViewNotifyParent(hwnd, nm.hdr);
}

// The form that shows the rows: the list over the table in the list view mode, else the table.
QAbstractItemView* ShownFormOf(HWND hwnd) {
  OwnerList* list = ListFormOf(hwnd);
  const bool plain = (static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)) & LVS_TYPEMASK) == LVS_LIST;
  if (list && plain) return list;
  return TableOf(hwnd);
}

// A point of the list's client area (pixels, the header included) in the form's viewport, and
// back: the table is the window, and the list form lies over it at its origin.
QPoint ViewportPointOf(QTableView* table, QAbstractItemView* view, POINT client) {
  const double r = PixelRatio(table);
  return view->viewport()->mapFrom(table, QPoint(static_cast<int>(client.x / r), static_cast<int>(client.y / r)));
}

RECT ClientRectOf(QTableView* table, QAbstractItemView* view, const QRect& r) {
  const double ratio = PixelRatio(table);
  const QPoint at = view->viewport()->mapTo(table, r.topLeft());
  return RECT{static_cast<LONG>(at.x() * ratio), static_cast<LONG>(at.y() * ratio),
              static_cast<LONG>((at.x() + r.width()) * ratio), static_cast<LONG>((at.y() + r.height()) * ratio)};
}

// LVM_HITTEST and LVM_SUBITEMHITTEST: the row under the point, -1 off the rows (the header,
// empty space below the last row, outside the window).
int HitTest(HWND hwnd, LVHITTESTINFO* info, bool subItem) {
  if (!info) return -1;
  info->flags = LVHT_NOWHERE;
  info->iItem = -1;
  info->iSubItem = 0;
  QTableView* table = TableOf(hwnd);
  QAbstractItemView* view = ShownFormOf(hwnd);
  if (!table || !view || !view->model()) return -1;
  const QPoint at = ViewportPointOf(table, view, info->pt);
  if (!view->viewport()->rect().contains(at)) return -1;
  const QModelIndex index = view->indexAt(at);
  if (!index.isValid() || index.row() >= RowCountOf(hwnd)) return -1;
  info->flags = LVHT_ONITEMLABEL;
  info->iItem = index.row();
  info->iSubItem = subItem ? index.column() : 0;
  return index.row();
}

// LVM_GETITEMRECT: the row's rectangle in the client area; the whole row for LVIR_BOUNDS, its
// first cell otherwise.
bool ItemRect(HWND hwnd, int row, RECT* out) {
  if (!out) return false;
  const int code = out->left;
  QTableView* table = TableOf(hwnd);
  QAbstractItemView* view = ShownFormOf(hwnd);
  if (!table || !view || !view->model() || row < 0 || row >= RowCountOf(hwnd) || row >= view->model()->rowCount())
    return false;
  QRect r = view->visualRect(view->model()->index(row, 0));
  if (code == LVIR_BOUNDS && view == table && view->model()->columnCount() > 1)
    r = r.united(view->visualRect(view->model()->index(row, view->model()->columnCount() - 1)));
  if (r.isEmpty()) return false;
  *out = ClientRectOf(table, view, r);
  return true;
}

POINTL ScreenPointOf(QAbstractItemView* view, const QPointF& local) {
  const double r = PixelRatio(view);
  const QPoint g = view->viewport()->mapToGlobal(local.toPoint());
  return POINTL{static_cast<LONG>(g.x() * r), static_cast<LONG>(g.y() * r)};
}

bool TakesDroppedFiles(HWND hwnd, const QMimeData* mime) {
  auto obj = Lookup(hwnd);
  return obj && obj->acceptFiles && mime && mime->hasUrls();
}

bool OwnerDragEnter(HWND hwnd, QAbstractItemView* view, OwnerDrag& drag, QDragEnterEvent* e) {
  if (IDropTarget* target = DropTargetOf(hwnd)) {
    drag.data = std::make_unique<MimeDataObject>(e->mimeData(), e->source() != nullptr);
    DWORD effect = EffectsOf(e->possibleActions());
    target->DragEnter(drag.data.get(), KeyStateOf(e->modifiers(), e->buttons()), ScreenPointOf(view, e->position()),
                      &effect);
    // Accepted either way, so that the moves keep coming (another row may take the drop).
    e->setDropAction(ActionOf(effect));
    e->accept();
    return true;
  }
  if (!TakesDroppedFiles(hwnd, e->mimeData())) return false;
  e->acceptProposedAction();
  return true;
}

bool OwnerDragMove(HWND hwnd, QAbstractItemView* view, OwnerDrag&, QDragMoveEvent* e) {
  if (IDropTarget* target = DropTargetOf(hwnd)) {
    DWORD effect = EffectsOf(e->possibleActions());
    target->DragOver(KeyStateOf(e->modifiers(), e->buttons()), ScreenPointOf(view, e->position()), &effect);
    if (!effect) return false;
    e->setDropAction(ActionOf(effect));
    e->accept();
    return true;
  }
  if (!TakesDroppedFiles(hwnd, e->mimeData())) return false;
  e->acceptProposedAction();
  return true;
}

bool OwnerDragLeave(HWND hwnd, OwnerDrag& drag) {
  IDropTarget* target = DropTargetOf(hwnd);
  if (target) target->DragLeave();
  drag.data.reset();
  return target != nullptr;
}

bool OwnerDrop(HWND hwnd, QAbstractItemView* view, OwnerDrag& drag, QDropEvent* e) {
  if (IDropTarget* target = DropTargetOf(hwnd)) {
    MimeDataObject data(e->mimeData(), e->source() != nullptr);
    DWORD effect = EffectsOf(e->possibleActions());
    target->Drop(&data, KeyStateOf(e->modifiers(), e->buttons()), ScreenPointOf(view, e->position()), &effect);
    drag.data.reset();
    // No effect (refused, or a move the target carries out itself): the source deletes nothing.
    if (!effect) {
      e->setDropAction(Qt::IgnoreAction);
      return false;
    }
    e->setDropAction(ActionOf(effect));
    e->accept();
    return true;
  }
  if (!TakesDroppedFiles(hwnd, e->mimeData())) return false;
  MimeDataObject data(e->mimeData(), false);
  HDROP files = data.GetFiles();
  if (!files) return false;
  std::vector<std::wstring> paths;
  const UINT n = DragQueryFileW(files, 0xFFFFFFFFu, nullptr, 0);
  for (UINT i = 0; i < n; ++i) {
    const UINT len = DragQueryFileW(files, i, nullptr, 0);
    std::wstring p(len + 1, L'\0');
    DragQueryFileW(files, i, p.data(), len + 1);
    p.resize(len);
    if (!p.empty()) paths.push_back(std::move(p));
  }
  DragFinish(files);
  QTableView* table = TableOf(hwnd);
  if (paths.empty() || !table) return false;
  const double r = PixelRatio(table);
  const QPoint at = view->viewport()->mapTo(table, e->position().toPoint());
  const HDROP drop = plat::MakeDrop(paths, POINT{static_cast<LONG>(at.x() * r), static_cast<LONG>(at.y() * r)});
  e->acceptProposedAction();
  plat::PostMessageWithDeleter(hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0,
                               [](UINT, WPARAM wp, LPARAM) { DragFinish(reinterpret_cast<HDROP>(wp)); });
  return true;
}

// Starts the label edit of the item: the parent may refuse it.
HWND EditLabel(HWND hwnd, int row) {
  if (!(static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)) & LVS_EDITLABELS)) return nullptr;
  if (row < 0 || row >= RowCountOf(hwnd)) return nullptr;
  std::wstring text;
  AskCell(hwnd, row, 0, LVIF_TEXT, &text, nullptr);
  RECT cell{0, 0, 0, 0};
  if (QTableView* table = TableOf(hwnd); table && table->model()) {
    table->scrollTo(table->model()->index(row, 0));
    const QRect r = table->visualRect(table->model()->index(row, 0));
    const QPoint at = table->viewport()->mapTo(table, r.topLeft());
    const double ratio = PixelRatio(table);
    cell = RECT{static_cast<LONG>(at.x() * ratio), static_cast<LONG>(at.y() * ratio),
                static_cast<LONG>((at.x() + r.width()) * ratio), static_cast<LONG>((at.y() + r.height()) * ratio)};
  }
  return BeginListLabelEdit(hwnd, row, cell, text);
}

void NotifyRightClick(HWND hwnd, WPARAM row) {
  NMITEMACTIVATE nm{};
  nm.hdr.code = NM_RCLICK;
  nm.iItem = static_cast<int>(static_cast<LONG_PTR>(row));
  ListViewNotifyParent(hwnd, nm.hdr);
}

// The parent hears every key; F2 starts the label edit of the focused row.
void OnKeyDown(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  NMLVKEYDOWN nm{};
  nm.hdr.code = LVN_KEYDOWN;
  nm.wVKey = static_cast<WORD>(wParam);
  ListViewNotifyParent(hwnd, nm.hdr);
  if (wParam == VK_F2) EditLabel(hwnd, FocusedRow(hwnd));
  // The widget moved its focus itself for the person's key (bit 28, list_view.cpp).
  else if (!(lParam & (LPARAM{1} << 28))) NavigateRows(hwnd, wParam);
}

size_t StateCount(HWND hwnd) {
  return WithOwner(hwnd, [](OwnerState& s) { return s.states.size(); });
}

void DeleteAllRows(HWND hwnd) {
  WithOwner(hwnd, [](OwnerState& s) {
    s.states.clear();
    return 0;
  });
  SetCount(hwnd, 0);
}

bool DeleteRow(HWND hwnd, WPARAM row) {
  const bool ok = WithOwner(hwnd, [&](OwnerState& s) {
    if (row >= s.states.size()) return false;
    s.states.erase(s.states.begin() + static_cast<long>(row));
    return true;
  });
  if (ok) SetCount(hwnd, StateCount(hwnd));
  return ok;
}

// A selection changed while drawing was off is shown when it comes back on.
void SetRedraw(HWND hwnd, bool on) {
  const bool stale = WithOwner(hwnd, [on](OwnerState& s) {
    s.redraw = on;
    const bool was = s.selectionStale;
    if (on) s.selectionStale = false;
    return on && was;
  });
  if (stale) SyncSelection(hwnd);
}

LRESULT RowState(HWND hwnd, WPARAM row, LPARAM mask) {
  return WithOwner(hwnd, [&](OwnerState& s) -> LRESULT {
    return row < s.states.size() ? (s.states[row] & static_cast<UINT>(mask)) : 0;
  });
}

// The first row after `wParam` with the state LVNI_ flags ask for, -1 when none has it.
LRESULT NextRow(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  const int start = static_cast<int>(static_cast<LONG_PTR>(wParam));
  const UINT flags = static_cast<UINT>(LOWORD(static_cast<std::uintptr_t>(lParam)));
  return WithOwner(hwnd, [&](OwnerState& s) -> LRESULT {
    for (int i = std::max(start + 1, 0); i < static_cast<int>(s.states.size()); ++i) {
      const UINT st = s.states[static_cast<size_t>(i)];
      if (flags == LVNI_ALL || ((flags & LVNI_SELECTED) && (st & LVIS_SELECTED)) ||
          ((flags & LVNI_FOCUSED) && (st & LVIS_FOCUSED)))
        return i;
    }
    return -1;
  });
}

// The cell's text, asked of the parent, copied into the caller's buffer; its length there.
LRESULT RowText(HWND hwnd, WPARAM row, LPARAM lParam) {
  auto* item = reinterpret_cast<LVITEMW*>(lParam);
  if (!item || !item->pszText || item->cchTextMax <= 0) return 0;
  const size_t n = StateCount(hwnd);
  std::wstring t;
  if (row < n) AskCell(hwnd, static_cast<int>(row), item->iSubItem, LVIF_TEXT, &t, nullptr);
  CopyText(t, item);
  return static_cast<LRESULT>(std::min(t.size(), static_cast<size_t>(item->cchTextMax - 1)));
}

// The state is the list's own; the text and image are asked of the parent.
LRESULT GetRow(HWND hwnd, LPARAM lParam) {
  auto* item = reinterpret_cast<LVITEMW*>(lParam);
  if (!item) return FALSE;
  const size_t n = StateCount(hwnd);
  if (item->iItem < 0 || static_cast<size_t>(item->iItem) >= n) return FALSE;
  if (item->mask & LVIF_STATE)
    item->state = WithOwner(hwnd, [&](OwnerState& s) { return s.states[static_cast<size_t>(item->iItem)]; }) &
                  item->stateMask;
  if (item->mask & (LVIF_TEXT | LVIF_IMAGE)) {
    std::wstring t;
    int image = -1;
    AskCell(hwnd, item->iItem, item->iSubItem, item->mask & (LVIF_TEXT | LVIF_IMAGE), &t, &image);
    if ((item->mask & LVIF_TEXT) && item->pszText && item->cchTextMax > 0) CopyText(t, item);
    if (item->mask & LVIF_IMAGE) item->iImage = image;
  }
  return TRUE;
}

LRESULT SelectedCount(HWND hwnd) {
  return WithOwner(hwnd, [](OwnerState& s) -> LRESULT {
    return std::count_if(s.states.begin(), s.states.end(), [](UINT st) { return (st & LVIS_SELECTED) != 0; });
  });
}

void EnsureVisible(HWND hwnd, WPARAM row) {
  if (QTableView* table = TableOf(hwnd); table && table->model())
    table->scrollTo(table->model()->index(static_cast<int>(row), 0));
}

void ForgetOwner(HWND hwnd) {
  EndListLabelEdit(hwnd, true);
  DestroyListHeader(hwnd);
  std::lock_guard<std::mutex> lock(g_ownerMutex);
  Owners().erase(hwnd);
}

// The messages the list answers from its row states and the parent; no value for those left
// to the common procedure.
std::optional<LRESULT> OwnerDataAnswer(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case LVM_SETITEMCOUNT: SetCount(hwnd, wParam, lParam); return TRUE;
    case kOwnerColumnClick: NotifyItem(hwnd, LVN_COLUMNCLICK, -1, static_cast<int>(wParam)); return 0;
    case kOwnerRightClick: NotifyRightClick(hwnd, wParam); return 0;
    case kOwnerBeginDrag: NotifyItem(hwnd, LVN_BEGINDRAG, FocusedRow(hwnd), 0); return 0;
    case kOwnerTypeAhead:
      if (lParam) TypeAhead(hwnd, *reinterpret_cast<const std::wstring*>(lParam));
      return 0;
    case WM_KEYDOWN: OnKeyDown(hwnd, wParam, lParam); return 0;
    case LVM_EDITLABELW: return reinterpret_cast<LRESULT>(EditLabel(hwnd, static_cast<int>(wParam)));
    case LVM_GETHEADER: return reinterpret_cast<LRESULT>(ListHeaderOf(hwnd));
    case LVM_GETTOOLTIPS: return reinterpret_cast<LRESULT>(ListTooltipsOf(hwnd));
    case LVM_GETEDITCONTROL: return reinterpret_cast<LRESULT>(ListLabelEditOf(hwnd));
    case LVM_CANCELEDITLABEL: EndListLabelEdit(hwnd, true); return 0;
    case LVM_GETITEMCOUNT: return static_cast<LRESULT>(StateCount(hwnd));
    case LVM_DELETEALLITEMS: DeleteAllRows(hwnd); return TRUE;
    case LVM_DELETEITEM: return DeleteRow(hwnd, wParam);
    case WM_SETREDRAW: SetRedraw(hwnd, wParam != 0); return 0;
    case LVM_INSERTITEMW: return -1;  // rows are counted, not inserted
    case LVM_SETITEMTEXTW: return FALSE;  // the parent holds the texts
    case LVM_SETITEMSTATE: {
      const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
      return item && SetState(hwnd, static_cast<int>(static_cast<LONG_PTR>(wParam)), item->state, item->stateMask);
    }
    case LVM_SETITEMW: {
      const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
      return item && (item->mask & LVIF_STATE) && SetState(hwnd, item->iItem, item->state, item->stateMask);
    }
    case LVM_GETITEMSTATE: return RowState(hwnd, wParam, lParam);
    case LVM_GETNEXTITEM: return NextRow(hwnd, wParam, lParam);
    case LVM_GETITEMTEXTW: return RowText(hwnd, wParam, lParam);
    case LVM_GETITEMW: return GetRow(hwnd, lParam);
    case LVM_REDRAWITEMS:
      if (OwnerModel* model = ModelOf(hwnd))
        model->Redraw(static_cast<int>(static_cast<LONG_PTR>(wParam)), static_cast<int>(lParam));
      return TRUE;
    case LVM_GETSELECTEDCOUNT: return SelectedCount(hwnd);
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: return HitTest(hwnd, reinterpret_cast<LVHITTESTINFO*>(lParam), msg == LVM_SUBITEMHITTEST);
    case LVM_GETITEMRECT: return ItemRect(hwnd, static_cast<int>(static_cast<LONG_PTR>(wParam)), reinterpret_cast<RECT*>(lParam));
    case LVM_ENSUREVISIBLE: EnsureVisible(hwnd, wParam); return TRUE;
    default: return std::nullopt;
  }
}

}  // namespace

bool IsOwnerDataList(HWND hwnd) { return (static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)) & LVS_OWNERDATA) != 0; }

bool OwnerDataListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (msg) {
    case LVM_SETIMAGELIST:
      if (OwnerModel* model = ModelOf(hwnd)) model->ForgetPictures();
      return false;  // the common procedure keeps the list
    case WM_NCDESTROY: ForgetOwner(hwnd); return false;
    default: break;
  }
  const std::optional<LRESULT> answer = OwnerDataAnswer(hwnd, msg, wParam, lParam);
  if (answer) result = *answer;
  return answer.has_value();
}

void SyncOwnerDataColumns(HWND hwnd) {
  QTableView* table = TableOf(hwnd);
  OwnerModel* model = ModelOf(hwnd);
  if (!table || !model) return;
  const std::vector<ListColumnInfo> columns = ListViewColumnsOf(hwnd);
  model->SetColumns(columns);
  const double r = PixelRatio(table);
  for (size_t c = 0; c < columns.size(); ++c) table->setColumnWidth(static_cast<int>(c), static_cast<int>(columns[c].width / r));
  table->setShowGrid((ListViewExStyleOf(hwnd) & LVS_EX_GRIDLINES) != 0);
  SyncSelection(hwnd);
}

QWidget* CreateOwnerDataListWidget(HWND hwnd, QWidget* parent) {
  auto* table = new OwnerTable(hwnd, parent);
  auto* model = new OwnerModel(hwnd, table);
  table->setHorizontalHeader(new OwnerHeader(hwnd, table));
  table->setModel(model);
  const size_t rows = WithOwner(hwnd, [model](OwnerState& s) {
    s.model = model;
    return s.states.size();
  });
  model->SetRows(static_cast<int>(rows));
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  const bool single = (style & LVS_SINGLESEL) != 0;
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(single ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
  table->setShowGrid(false);
  table->setWordWrap(false);
  table->setCornerButtonEnabled(false);
  table->verticalHeader()->hide();
  // Rows of one fixed height: the view then never measures the rows it does not show.
  table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 4);
  table->horizontalHeader()->setStretchLastSection(false);
  table->horizontalHeader()->setHighlightSections(false);
  table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // A header made for the table is not clickable as the table's own is: without this no click
  // on a column would reach the parent (LVN_COLUMNCLICK). LVS_NOSORTHEADER asks for none.
  table->horizontalHeader()->setSectionsClickable(!(style & LVS_NOSORTHEADER));
  if (style & LVS_NOCOLUMNHEADER) table->horizontalHeader()->hide();
  table->setDragEnabled(true);
  table->setDragDropMode(QAbstractItemView::DragOnly);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setContextMenuPolicy(Qt::CustomContextMenu);
  InstallListKeys(hwnd, table);
  table->installEventFilter(new KeyboardMenuFilter(hwnd, table));
  // The list form shares the table's model and selection; it is shown for LVS_LIST.
  auto* plain = new OwnerList(hwnd, table);
  plain->setModel(model);
  plain->setSelectionModel(table->selectionModel());
  plain->setViewMode(QListView::ListMode);
  plain->setFlow(QListView::TopToBottom);
  plain->setWrapping(true);
  plain->setResizeMode(QListView::Adjust);
  plain->setUniformItemSizes(true);
  plain->setLayoutMode(QListView::Batched);
  plain->setSelectionMode(table->selectionMode());
  plain->setEditTriggers(QAbstractItemView::NoEditTriggers);
  plain->setDragEnabled(true);
  plain->setDragDropMode(QAbstractItemView::DragOnly);
  plain->setContextMenuPolicy(Qt::CustomContextMenu);
  plain->hide();
  table->installEventFilter(new CoverFilter(plain, table));
  InstallListKeys(hwnd, plain);
  plain->installEventFilter(new KeyboardMenuFilter(hwnd, plain));
  QObject::connect(plain, &QListView::doubleClicked, plain, [hwnd](const QModelIndex& index) {
    if (IsWindow(hwnd) && index.isValid()) SendOnOwnThread(hwnd, WM_LBUTTONDBLCLK, 0, 0);
  });
  QObject::connect(plain, &QListView::clicked, plain, [hwnd](const QModelIndex& index) {
    if (IsWindow(hwnd) && index.isValid()) SendOnOwnThread(hwnd, WM_LBUTTONDOWN, static_cast<WPARAM>(index.row()), 0);
  });
  QObject::connect(plain, &QWidget::customContextMenuRequested, plain, [hwnd, plain](const QPoint& at) {
    const QModelIndex index = plain->indexAt(at);
    if (IsWindow(hwnd))
      SendOnOwnThread(hwnd, kOwnerRightClick, static_cast<WPARAM>(index.isValid() ? index.row() : -1), 0);
  });
  QObject::connect(table->horizontalHeader(), &QHeaderView::sectionClicked, table, [hwnd](int section) {
    if (IsWindow(hwnd)) SendOnOwnThread(hwnd, kOwnerColumnClick, static_cast<WPARAM>(section), 0);
  });
  QObject::connect(table, &QWidget::customContextMenuRequested, table, [hwnd, table](const QPoint& at) {
    const QModelIndex index = table->indexAt(at);
    if (IsWindow(hwnd))
      SendOnOwnThread(hwnd, kOwnerRightClick, static_cast<WPARAM>(index.isValid() ? index.row() : -1), 0);
  });
  QObject::connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, table,
                   [hwnd, table](const QItemSelection&, const QItemSelection&) { TakeWidgetSelection(hwnd, table); });
  QObject::connect(table->selectionModel(), &QItemSelectionModel::currentChanged, table,
                   [hwnd, table](const QModelIndex&, const QModelIndex&) { TakeWidgetSelection(hwnd, table); });
  QObject::connect(table, &QTableView::doubleClicked, table, [hwnd](const QModelIndex& index) {
    if (IsWindow(hwnd) && index.isValid()) SendOnOwnThread(hwnd, WM_LBUTTONDBLCLK, 0, index.column());
  });
  QObject::connect(table, &QTableView::clicked, table, [hwnd](const QModelIndex& index) {
    if (IsWindow(hwnd) && index.isValid())
      SendOnOwnThread(hwnd, WM_LBUTTONDOWN, static_cast<WPARAM>(index.row()), index.column());
  });
  ShowForm(hwnd);
  return table;
}

void ListViewStyleChanged(HWND hwnd, DWORD oldStyle) {
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  if (((style ^ oldStyle) & LVS_TYPEMASK) == 0 || !(style & LVS_OWNERDATA)) return;
  wchar_t cls[32] = {};
  GetClassNameW(hwnd, cls, 32);
  if (ClassNameEquals(cls, L"SysListView32")) ShowForm(hwnd);
}

}  // namespace plat::detail
