// The tree view: the procedure owns a tree of items; the widget, a QTreeView, reads it
// through a model that keeps no copy (an index points at its item), and what the person does
// with the mouse comes back as the tree's own notifications. Keys reach the procedure as
// posted key messages, so a subclass sees them first.
#include "platform/window/tree_view.h"
#include "platform/window/tree_view_edit.h"

#include <QAbstractItemModel>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window/common_controls.h"
#include "platform/window/dialog_core.h"
#include "platform/window/dialog_owner.h"
#include "platform/window/image_list_core.h"
#include "platform/window/key_translate.h"
#include "platform/window/list_controls.h"
#include "platform/window/messages.h"
#include "platform/window/slot_pool.h"
#include "platform/window/vkeys.h"
#include "platform/window/window_core.h"

struct _TREEITEM {
  _TREEITEM* parent = nullptr;
  std::vector<_TREEITEM*> children;
  int row = 0;  // place among the parent's children
  std::wstring text;
  bool textCallback = false;  // LPSTR_TEXTCALLBACKW: the parent gives the text when it is needed
  LPARAM param = 0;
  int image = 0;
  int selectedImage = 0;
  int cChildren = 0;
  bool childrenGiven = false;  // TVIF_CHILDREN was set: the button follows cChildren
  UINT state = 0;
  std::size_t told = 0;  // children the widget's model has been told of (the first ones)
  // Inserted with redraw off, each right after the told children (row -1 until placed): they
  // follow the told children in the reverse order of their insertion.
  std::vector<_TREEITEM*> headPending;
};

namespace plat::detail {
namespace {

class TreeModel;
class TreeWidget;

struct TreeState {
  _TREEITEM root;
  SlotPool<_TREEITEM> items;  // every item but the root; the live ones are the tree's
  _TREEITEM* caret = nullptr;
  _TREEITEM* dropHilite = nullptr;  // TVGN_DROPHILITE's item
  COLORREF back = CLR_INVALID, text = CLR_INVALID, line = CLR_INVALID;
  int itemHeight = -1;
  HIMAGELIST images = nullptr;
  bool redraw = true;
  bool dark = false;
  DWORD exStyle = 0;
  HANDLE font = nullptr;
  QPointer<QTreeView> view;
  TreeModel* model = nullptr;
  int syncing = 0;  // the widget is being set from the state: its signals are not the person's
  // Parents whose children appended while redraw was off are not yet told to the model: a
  // listing of thousands of folders becomes one insertion a parent, told before anything else
  // reaches the widget.
  std::vector<_TREEITEM*> untold;
  std::vector<_TREEITEM*> headParents;  // parents with items in headPending
  // Expanded with redraw off: the widget opens them after it has been told of their children,
  // so a walk down many levels is laid out once.
  std::vector<_TREEITEM*> unshown;
};

std::mutex g_treeMutex;
std::map<HWND, std::unique_ptr<TreeState>>& Trees() {
  static auto* trees = new std::map<HWND, std::unique_ptr<TreeState>>();
  return *trees;
}

// The window's state, made on first use; it lives until WM_NCDESTROY, on the owner thread.
TreeState* StateOf(HWND hwnd) {
  std::lock_guard<std::mutex> lock(g_treeMutex);
  auto& slot = Trees()[hwnd];
  if (!slot) slot = std::make_unique<TreeState>();
  return slot.get();
}

QString ToQ(const std::wstring& s) { return QString::fromStdU32String(std::u32string(s.begin(), s.end())); }
QColor ToColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
int IdOf(HWND hwnd) { return static_cast<int>(GetWindowLongPtrW(hwnd, GWLP_ID)); }

LRESULT NotifyParent(HWND hwnd, NMHDR& hdr) {
  hdr.hwndFrom = hwnd;
  hdr.idFrom = static_cast<UINT_PTR>(IdOf(hwnd));
  HWND parent = GetParent(hwnd);
  return parent ? SendMessageW(parent, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr)) : 0;
}

// The longest text the parent gives for an item of LPSTR_TEXTCALLBACKW.
constexpr int kCallbackTextMax = 1024;

void SetText(_TREEITEM* n, const wchar_t* text) {
  n->textCallback = text == LPSTR_TEXTCALLBACKW;
  if (n->textCallback) n->text.clear();
  else n->text = text;
}

// The item's text, asked of the parent (TVN_GETDISPINFOW with TVIF_TEXT) for a callback item;
// the parent writes into the buffer or points at a text of its own.
std::wstring TextOf(HWND hwnd, const _TREEITEM* n) {
  if (!n->textCallback) return n->text;
  wchar_t buffer[kCallbackTextMax];
  buffer[0] = L'\0';
  NMTVDISPINFOW info{};
  info.hdr.code = TVN_GETDISPINFOW;
  info.item.mask = TVIF_TEXT;
  info.item.hItem = const_cast<_TREEITEM*>(n);
  info.item.lParam = n->param;
  info.item.pszText = buffer;
  info.item.cchTextMax = kCallbackTextMax;
  NotifyParent(hwnd, info.hdr);
  const wchar_t* text = info.item.pszText;
  if (!text || text == LPSTR_TEXTCALLBACKW) return std::wstring();
  return std::wstring(text, wcsnlen(text, kCallbackTextMax - 1));
}

bool ButtonShown(const _TREEITEM* n) { return n->childrenGiven ? n->cChildren != 0 : !n->children.empty(); }

class TreeModel : public QAbstractItemModel {
 public:
  TreeModel(HWND hwnd, TreeState* state, QObject* parent) : QAbstractItemModel(parent), hwnd_(hwnd), s_(state) {}

  void Detach() {
    beginResetModel();
    s_ = nullptr;
    endResetModel();
  }
  QModelIndex IndexOf(_TREEITEM* n) const {
    if (!s_ || !n || n == &s_->root) return QModelIndex();
    return createIndex(n->row, 0, n);
  }
  static _TREEITEM* NodeOf(const QModelIndex& i) { return i.isValid() ? static_cast<_TREEITEM*>(i.internalPointer()) : nullptr; }
  void Reset(std::vector<_TREEITEM*>& out) {
    beginResetModel();
    out.swap(s_->root.children);
    s_->root.told = 0;
    endResetModel();
  }
  void BeginInsert(_TREEITEM* parent, int first, int last) { beginInsertRows(IndexOf(parent), first, last); }
  void EndInsert() { endInsertRows(); }
  void BeginRemove(_TREEITEM* parent, int first, int last) { beginRemoveRows(IndexOf(parent), first, last); }
  void EndRemove() { endRemoveRows(); }
  void Changed(_TREEITEM* n) {
    const QModelIndex i = IndexOf(n);
    if (i.isValid()) emit dataChanged(i, i);
  }

  QModelIndex index(int row, int column, const QModelIndex& parent) const override {
    if (!s_ || column != 0 || row < 0) return QModelIndex();
    _TREEITEM* p = parent.isValid() ? NodeOf(parent) : &s_->root;
    if (static_cast<std::size_t>(row) >= p->told) return QModelIndex();
    return createIndex(row, 0, p->children[static_cast<std::size_t>(row)]);
  }
  QModelIndex parent(const QModelIndex& child) const override {
    _TREEITEM* n = NodeOf(child);
    if (!s_ || !n || n->parent == &s_->root) return QModelIndex();
    return IndexOf(n->parent);
  }
  int rowCount(const QModelIndex& parent) const override {
    if (!s_ || parent.column() > 0) return 0;
    const _TREEITEM* p = parent.isValid() ? NodeOf(parent) : &s_->root;
    return static_cast<int>(p->told);
  }
  int columnCount(const QModelIndex&) const override { return 1; }
  bool hasChildren(const QModelIndex& parent) const override {
    if (!s_) return false;
    if (!parent.isValid()) return s_->root.told > 0;
    return ButtonShown(NodeOf(parent)) || NodeOf(parent)->told > 0;
  }
  Qt::ItemFlags flags(const QModelIndex& i) const override {
    return i.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
  }
  QVariant data(const QModelIndex& i, int role) const override {
    _TREEITEM* n = NodeOf(i);
    if (!s_ || !n) return QVariant();
    if (role == Qt::DisplayRole) return ToQ(TextOf(hwnd_, n));
    if (role == Qt::DecorationRole) {
      if (!s_->images) return QVariant();
      const bool selected = n == s_->caret;
      int image = selected ? n->selectedImage : n->image;
      if (image == I_IMAGECALLBACK) {
        NMTVDISPINFOW info{};
        info.hdr.code = TVN_GETDISPINFOW;
        info.item.mask = selected ? TVIF_SELECTEDIMAGE : TVIF_IMAGE;
        info.item.hItem = n;
        info.item.lParam = n->param;
        info.item.iImage = info.item.iSelectedImage = -1;
        NotifyParent(hwnd_, info.hdr);
        image = selected ? info.item.iSelectedImage : info.item.iImage;
      }
      const QImage picture = ListImage(s_->images, image);
      if (picture.isNull()) return QVariant();
      return QPixmap::fromImage(picture);
    }
    if (role == Qt::ForegroundRole && s_->text != CLR_INVALID) return ToColor(s_->text);
    if (role == Qt::BackgroundRole && n == s_->dropHilite) {
      QColor mark = QPalette().color(QPalette::Highlight);
      mark.setAlpha(110);
      return mark;
    }
    return QVariant();
  }

 private:
  HWND hwnd_;
  TreeState* s_;
};

// Rows of the height the tree was told (TVM_SETITEMHEIGHT), else the style's.
class RowDelegate : public QStyledItemDelegate {
 public:
  RowDelegate(TreeState* s, QObject* parent) : QStyledItemDelegate(parent), s_(s) {}
  void Detach() { s_ = nullptr; }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (s_ && s_->itemHeight > 0 && s_->view) {
      const double r = PixelRatio(s_->view);
      size.setHeight(std::max(1, static_cast<int>(std::lround(s_->itemHeight / r))));
    }
    return size;
  }

 private:
  TreeState* s_;
};

std::shared_ptr<InputExtra> KeyExtra(Qt::KeyboardModifiers mods) {
  auto e = std::make_shared<InputExtra>();
  e->hasKeyState = true;
  if (mods & Qt::ShiftModifier) e->keyStateMods |= 1u;
  if (mods & Qt::ControlModifier) e->keyStateMods |= 2u;
  if (mods & Qt::AltModifier) e->keyStateMods |= 4u;
  return e;
}

class TreeWidget : public QTreeView {
 public:
  TreeWidget(HWND hwnd, QWidget* parent) : QTreeView(parent), hwnd_(hwnd) {}

 protected:
  // Every key goes to the procedure as a posted key message (Tab included), as the
  // system's control receives them; the widget's own key handling is not used.
  bool event(QEvent* e) override {
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
      const auto* key = static_cast<QKeyEvent*>(e);
      KeyMessage km = KeyMessageFor(*key);
      if (km.message && IsWindow(hwnd_)) {
        auto extra = KeyExtra(key->modifiers());
        extra->text = std::move(km.text);
        PostInput(hwnd_, km.message, km.wParam, km.lParam, std::move(extra));
      }
      return true;
    }
    return QTreeView::event(e);
  }
  // A click tells the parent NM_CLICK once the widget has moved the caret, GetMessagePos
  // answering the click's point.
  // The right button moves nothing: its release tells the parent NM_RCLICK and, when the parent
  // leaves it unanswered (0), asks for the context menu at the click's screen point.
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::RightButton) {
      e->accept();
      return;
    }
    QTreeView::mousePressEvent(e);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::RightButton) {
      e->accept();
      if (IsWindow(hwnd_)) RightClick(e);
      return;
    }
    QTreeView::mouseReleaseEvent(e);
    if (e->button() != Qt::LeftButton || !IsWindow(hwnd_)) return;
    POINT p{};
    NotifyClick(e, NM_CLICK, &p);
  }

 private:
  // Tells the parent of a click (NM_CLICK, NM_RCLICK) at the release's screen point, which
  // GetMessagePos then answers; returns the parent's answer.
  LRESULT NotifyClick(QMouseEvent* e, UINT code, POINT* p) {
    const double r = PixelRatio(this);
    const QPoint at = viewport()->mapTo(this, e->position().toPoint());
    *p = POINT{static_cast<LONG>(std::lround(at.x() * r)), static_cast<LONG>(std::lround(at.y() * r))};
    ClientToScreen(hwnd_, p);
    NoteMessagePos(*p);
    NMHDR hdr{};
    hdr.code = code;
    hdr.hwndFrom = hwnd_;
    hdr.idFrom = static_cast<UINT_PTR>(GetWindowLongPtrW(hwnd_, GWLP_ID));
    HWND parent = GetParent(hwnd_);
    return parent ? SendMessageW(parent, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr)) : 0;
  }
  void RightClick(QMouseEvent* e) {
    POINT p{};
    if (NotifyClick(e, NM_RCLICK, &p) == 0 && IsWindow(hwnd_))
      SendMessageW(hwnd_, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd_), MAKELPARAM(p.x, p.y));
  }
  HWND hwnd_;
};

bool Live(TreeState* s, HTREEITEM item) { return item && s->items.Live(item); }

// The item a message names: null, TVI_ROOT and unknown handles give null.
_TREEITEM* ItemArg(TreeState* s, LPARAM lParam) {
  auto* item = reinterpret_cast<_TREEITEM*>(lParam);
  return Live(s, item) ? item : nullptr;
}

bool IsBelow(const _TREEITEM* item, const _TREEITEM* ancestor) {
  for (const _TREEITEM* p = item ? item->parent : nullptr; p; p = p->parent)
    if (p == ancestor) return true;
  return false;
}

void ApplyPalette(TreeState* s) {
  QTreeView* view = s->view;
  if (!view) return;
  QPalette pal = view->palette();
  if (s->dark) {
    const QColor back = s->back != CLR_INVALID ? ToColor(s->back) : QColor(0x20, 0x20, 0x20);
    const QColor text = s->text != CLR_INVALID ? ToColor(s->text) : QColor(0xE8, 0xE8, 0xE8);
    pal.setColor(QPalette::Base, back);
    pal.setColor(QPalette::Window, back);
    pal.setColor(QPalette::Text, text);
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::Highlight, back.lighter(190));
    pal.setColor(QPalette::HighlightedText, text);
    pal.setColor(QPalette::Mid, s->line != CLR_INVALID ? ToColor(s->line) : back.darker(150));
  } else {
    pal = QPalette();
    if (s->back != CLR_INVALID) pal.setColor(QPalette::Base, ToColor(s->back));
    if (s->text != CLR_INVALID) pal.setColor(QPalette::Text, ToColor(s->text));
  }
  view->setPalette(pal);
  view->setAutoFillBackground(true);
  view->viewport()->update();
}

// The widget's expansion, current item and scroll made to follow the state.
void ShowExpanded(TreeState* s, _TREEITEM* n) {
  if (!s->view || !s->model) return;
  ++s->syncing;
  s->view->setExpanded(s->model->IndexOf(n), (n->state & TVIS_EXPANDED) != 0);
  --s->syncing;
}

void TellUntold(TreeState* s);

// Whether the widget's model has been told of the item (and of every ancestor).
bool Told(const TreeState* s, const _TREEITEM* n) {
  for (; n && n != &s->root; n = n->parent)
    if (!n->parent || n->row < 0 || static_cast<std::size_t>(n->row) >= n->parent->told) return false;
  return n == &s->root;
}

// The widget's expansion of `n` made to follow the state: an item opened with redraw off
// once the widget is told of what was inserted meanwhile, anything else at once.
void ShowExpandedWhenTold(TreeState* s, _TREEITEM* n) {
  if (s->redraw || !(n->state & TVIS_EXPANDED)) {
    TellUntold(s);
    ShowExpanded(s, n);
    return;
  }
  if (std::find(s->unshown.begin(), s->unshown.end(), n) == s->unshown.end()) s->unshown.push_back(n);
}

void ShowCaret(TreeState* s) {
  if (!s->view || !s->model) return;
  TellUntold(s);
  ++s->syncing;
  const QModelIndex i = s->model->IndexOf(s->caret);
  if (i.isValid()) s->view->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
  else s->view->selectionModel()->clearSelection();
  --s->syncing;
}

// The text last: a callback item's parent may change the tree while it answers.
void FillItem(HWND hwnd, const _TREEITEM* n, TVITEMW& out) {
  if (out.mask & TVIF_PARAM) out.lParam = n->param;
  if (out.mask & TVIF_IMAGE) out.iImage = n->image;
  if (out.mask & TVIF_SELECTEDIMAGE) out.iSelectedImage = n->selectedImage;
  if (out.mask & TVIF_CHILDREN) out.cChildren = n->childrenGiven ? n->cChildren : (n->children.empty() ? 0 : 1);
  if (out.mask & TVIF_STATE) out.state = n->state & out.stateMask;
  if ((out.mask & TVIF_TEXT) && out.pszText && out.cchTextMax > 0) {
    const std::wstring text = TextOf(hwnd, n);
    const std::size_t count = std::min(text.size(), static_cast<std::size_t>(out.cchTextMax - 1));
    std::copy_n(text.begin(), count, out.pszText);
    out.pszText[count] = L'\0';
  }
}

bool Expand(HWND hwnd, TreeState* s, _TREEITEM* n, UINT action);
bool Select(HWND hwnd, TreeState* s, _TREEITEM* n, UINT action);

// Every ancestor opened, so the item can be shown.
void OpenAncestors(HWND hwnd, TreeState* s, _TREEITEM* n) {
  std::vector<_TREEITEM*> chain;
  for (_TREEITEM* p = n->parent; p && p != &s->root; p = p->parent) chain.push_back(p);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    if (!((*it)->state & TVIS_EXPANDED)) Expand(hwnd, s, *it, TVE_EXPAND);
}

bool Select(HWND hwnd, TreeState* s, _TREEITEM* n, UINT action) {
  if (n == s->caret) return true;
  if (n) OpenAncestors(hwnd, s, n);
  if (n && !Live(s, n)) return false;  // the parent deleted it while opening its ancestors
  _TREEITEM* old = s->caret;
  if (old) old->state &= ~TVIS_SELECTED;
  s->caret = n;
  if (n) n->state |= TVIS_SELECTED;
  ShowCaret(s);
  NMTREEVIEWW nm{};
  nm.hdr.code = TVN_SELCHANGEDW;
  nm.action = action;
  if (old) {
    nm.itemOld.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
    nm.itemOld.hItem = old;
    nm.itemOld.lParam = old->param;
    nm.itemOld.state = old->state;
  }
  if (n) {
    nm.itemNew.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
    nm.itemNew.hItem = n;
    nm.itemNew.lParam = n->param;
    nm.itemNew.state = n->state;
  }
  NotifyParent(hwnd, nm.hdr);
  return true;
}

bool Expand(HWND hwnd, TreeState* s, _TREEITEM* n, UINT action) {
  if (!n) return false;
  const bool open = (n->state & TVIS_EXPANDED) != 0;
  if (action == TVE_TOGGLE) action = open ? TVE_COLLAPSE : TVE_EXPAND;
  if (action == TVE_EXPAND && !ButtonShown(n) && n->children.empty()) return false;
  if ((action == TVE_EXPAND) == open) return true;
  NMTREEVIEWW nm{};
  nm.hdr.code = TVN_ITEMEXPANDINGW;
  nm.action = action;
  nm.itemNew.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
  nm.itemNew.hItem = n;
  nm.itemNew.lParam = n->param;
  nm.itemNew.state = n->state;
  if (NotifyParent(hwnd, nm.hdr)) {
    ShowExpandedWhenTold(s, n);  // refused: the widget shows the state again
    return false;
  }
  if (!Live(s, n)) return false;
  if (action == TVE_EXPAND) {
    n->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
  } else {
    n->state &= ~TVIS_EXPANDED;
    if (s->caret && IsBelow(s->caret, n)) Select(hwnd, s, n, TVC_UNKNOWN);
  }
  ShowExpandedWhenTold(s, n);
  return true;
}

// The items inserted one after another behind the told children put in their places.
void PlacePending(TreeState* s) {
  std::vector<_TREEITEM*> parents;
  parents.swap(s->headParents);
  for (_TREEITEM* parent : parents) {
    if (parent->headPending.empty()) continue;
    parent->children.reserve(parent->children.size() + parent->headPending.size());
    for (auto it = parent->headPending.rbegin(); it != parent->headPending.rend(); ++it) {
      (*it)->row = static_cast<int>(parent->children.size());
      parent->children.push_back(*it);
    }
    parent->headPending.clear();
    parent->headPending.shrink_to_fit();
  }
}

// The children appended while redraw was off told to the model, one insertion a parent, then
// the expansions made meanwhile shown.
void TellUntold(TreeState* s) {
  PlacePending(s);
  std::vector<_TREEITEM*> parents;
  parents.swap(s->untold);
  std::vector<_TREEITEM*> opened;
  opened.swap(s->unshown);
  for (_TREEITEM* parent : parents) {
    if ((parent != &s->root && !Live(s, parent)) || parent->told >= parent->children.size()) continue;
    const bool wasLeaf = parent != &s->root && parent->told == 0;
    if (!s->model) {
      parent->told = parent->children.size();
      continue;
    }
    ++s->syncing;
    s->model->BeginInsert(parent, static_cast<int>(parent->told), static_cast<int>(parent->children.size()) - 1);
    parent->told = parent->children.size();
    s->model->EndInsert();
    --s->syncing;
    if (wasLeaf) {
      s->model->Changed(parent);
      if (parent->state & TVIS_EXPANDED) ShowExpanded(s, parent);
    }
  }
  for (_TREEITEM* n : opened)
    if (Live(s, n) && Told(s, n)) ShowExpanded(s, n);
}

_TREEITEM* ParentArg(TreeState* s, HTREEITEM parent) {
  return parent == TVI_ROOT || !parent ? &s->root : ItemArg(s, reinterpret_cast<LPARAM>(parent));
}

// The fields the mask names other than the state: the text, parameter, images and child count.
void StoreFields(_TREEITEM* n, const TVITEMW& item) {
  if ((item.mask & TVIF_TEXT) && item.pszText) SetText(n, item.pszText);
  if (item.mask & TVIF_PARAM) n->param = item.lParam;
  if (item.mask & TVIF_IMAGE) n->image = item.iImage;
  if (item.mask & TVIF_SELECTEDIMAGE) n->selectedImage = item.iSelectedImage;
  if (item.mask & TVIF_CHILDREN) {
    n->cChildren = item.cChildren;
    n->childrenGiven = true;
  }
}

// One item inserted under `parent` (live, or the root) after `after`.
_TREEITEM* InsertUnder(TreeState* s, _TREEITEM* parent, HTREEITEM after, const TVITEMW& it) {
  _TREEITEM* n = s->items.Make();
  n->parent = parent;
  StoreFields(n, it);
  if (it.mask & TVIF_STATE) n->state = it.state & it.stateMask & ~(TVIS_SELECTED | TVIS_EXPANDED);
  const bool afterItem = after != TVI_FIRST && after != TVI_LAST && after != TVI_ROOT &&
                         Live(s, after) && after->parent == parent;
  // Redraw off and right after the told children (after the last of them, or first in an empty
  // parent): held until something needs the children in order.
  const bool behindTold = (after == TVI_FIRST && parent->told == 0) ||
                          (afterItem && after->row >= 0 &&
                           static_cast<std::size_t>(after->row) + 1 == parent->told);
  if (!s->redraw && behindTold && parent->children.size() == parent->told) {
    n->row = -1;
    if (parent->headPending.empty()) {
      s->headParents.push_back(parent);
      s->untold.push_back(parent);
    }
    parent->headPending.push_back(n);
    return n;
  }
  PlacePending(s);
  std::size_t at = parent->children.size();
  if (after == TVI_FIRST) {
    at = 0;
  } else if (afterItem) {
    at = static_cast<std::size_t>(after->row) + 1;
  }
  // Appended with redraw off: told to the model with the parent's other new children.
  if (!s->redraw && s->model && at == parent->children.size()) {
    if (parent->told == parent->children.size()) s->untold.push_back(parent);
    n->row = static_cast<int>(at);
    parent->children.push_back(n);
    return n;
  }
  TellUntold(s);
  const bool wasLeaf = parent != &s->root && parent->children.empty();
  ++s->syncing;
  if (s->model) s->model->BeginInsert(parent, static_cast<int>(at), static_cast<int>(at));
  parent->children.insert(parent->children.begin() + static_cast<long>(at), n);
  for (std::size_t i = at; i < parent->children.size(); ++i) parent->children[i]->row = static_cast<int>(i);
  parent->told = parent->children.size();
  if (s->model) s->model->EndInsert();
  --s->syncing;
  if (wasLeaf && s->model) {
    s->model->Changed(parent);
    if (parent->state & TVIS_EXPANDED) ShowExpanded(s, parent);
  }
  return n;
}

_TREEITEM* Insert(TreeState* s, const TVINSERTSTRUCTW& in) {
  _TREEITEM* parent = ParentArg(s, in.hParent);
  return parent ? InsertUnder(s, parent, in.hInsertAfter, in.item) : nullptr;
}

// TVM_INSERTITEMSW: each item as its own insertion would go, without a message each.
UINT InsertMany(TreeState* s, const TVINSERTITEMSW& many) {
  _TREEITEM* parent = ParentArg(s, many.hParent);
  if (!parent || !many.items) return 0;
  if (many.hInsertAfter == TVI_LAST) {
    std::vector<_TREEITEM*>& c = parent->children;
    if (c.capacity() < c.size() + many.count) c.reserve(std::max(c.size() + many.count, 2 * c.capacity()));
  }
  HTREEITEM after = many.hInsertAfter;
  for (UINT i = 0; i < many.count; ++i) {
    // The model hears of an insertion while redraw is on: its views may call back meanwhile.
    if (parent != &s->root && !Live(s, parent)) return i;
    _TREEITEM* n = InsertUnder(s, parent, after, many.items[i]);
    if (many.inserted) many.inserted[i] = n;
    if (after != TVI_LAST) after = n;
  }
  return many.count;
}

void NotifyDeleted(HWND hwnd, _TREEITEM* n) {
  NMTREEVIEWW nm{};
  nm.hdr.code = TVN_DELETEITEMW;
  nm.itemOld.mask = TVIF_HANDLE | TVIF_PARAM;
  nm.itemOld.hItem = n;
  nm.itemOld.lParam = n->param;
  NotifyParent(hwnd, nm.hdr);
}

// The subtree's items forgotten and told to the parent, children before their item.
void Forget(HWND hwnd, TreeState* s, _TREEITEM* n) {
  for (_TREEITEM* c : n->children) Forget(hwnd, s, c);
  n->children.clear();
  s->items.Unlive(n);
  if (!s->unshown.empty()) s->unshown.erase(std::remove(s->unshown.begin(), s->unshown.end(), n), s->unshown.end());
  NotifyDeleted(hwnd, n);
  s->items.Free(n);
}

// Deletes an item with its subtree, or all items for the root. A caret inside it moves to the
// deleted item's parent (none for a top-level item), which the parent hears first.
void Delete(HWND hwnd, TreeState* s, _TREEITEM* n) {
  if (_TREEITEM* edited = TreeLabelEditItem(hwnd); edited && (n == &s->root || edited == n || IsBelow(edited, n)))
    EndTreeLabelEdit(hwnd, true);
  if (s->caret && (s->caret == n || IsBelow(s->caret, n)))
    Select(hwnd, s, n == &s->root || n->parent == &s->root ? nullptr : n->parent, TVC_UNKNOWN);
  if (!Live(s, n) && n != &s->root) return;
  if (s->dropHilite && (n == &s->root || s->dropHilite == n || IsBelow(s->dropHilite, n))) s->dropHilite = nullptr;
  if (n == &s->root) {
    if (s->root.children.empty()) return;
    std::vector<_TREEITEM*> all;
    ++s->syncing;
    if (s->model) s->model->Reset(all);
    else all.swap(s->root.children);
    --s->syncing;
    for (_TREEITEM* c : all) Forget(hwnd, s, c);
    return;
  }
  _TREEITEM* parent = n->parent;
  const int row = n->row;
  // An item inserted with redraw off and not yet told (a loading placeholder) leaves quietly.
  const bool told = s->model && Told(s, n);
  ++s->syncing;
  if (told) s->model->BeginRemove(parent, row, row);
  parent->children.erase(parent->children.begin() + row);
  for (std::size_t i = static_cast<std::size_t>(row); i < parent->children.size(); ++i)
    parent->children[i]->row = static_cast<int>(i);
  if (parent->told > static_cast<std::size_t>(row)) --parent->told;
  if (told) s->model->EndRemove();
  --s->syncing;
  if (parent != &s->root && parent->children.empty()) {
    if (!parent->childrenGiven) parent->state &= ~TVIS_EXPANDED;
    if (s->model && Told(s, parent)) s->model->Changed(parent);
  }
  Forget(hwnd, s, n);
}

// A subtree taken out of the tree: its items stop being live before anyone hears of them, so
// a parent that deletes or asks about them while hearing finds them gone.
void Unlive(TreeState* s, _TREEITEM* n) {
  for (_TREEITEM* c : n->children) Unlive(s, c);
  s->items.Unlive(n);
}
void TellAndFree(HWND hwnd, TreeState* s, _TREEITEM* n) {
  for (_TREEITEM* c : n->children) TellAndFree(hwnd, s, c);
  n->children.clear();
  NotifyDeleted(hwnd, n);
  s->items.Free(n);
}

// Collapse-reset's removal: all children of `n` go in one removal from the model (a folder of
// thousands would otherwise be as many removals), and the parent hears of them in the order
// one deletion after another gives: the last child first, each item after its children.
void DeleteChildren(HWND hwnd, TreeState* s, _TREEITEM* n) {
  if (n->children.empty()) return;
  if (_TREEITEM* edited = TreeLabelEditItem(hwnd); edited && IsBelow(edited, n)) EndTreeLabelEdit(hwnd, true);
  if (s->caret && IsBelow(s->caret, n)) Select(hwnd, s, n, TVC_UNKNOWN);
  if (!Live(s, n)) return;
  if (s->dropHilite && IsBelow(s->dropHilite, n)) s->dropHilite = nullptr;
  PlacePending(s);
  std::vector<_TREEITEM*> gone;
  const std::size_t told = std::min(n->told, n->children.size());
  ++s->syncing;
  if (s->model && told > 0) s->model->BeginRemove(n, 0, static_cast<int>(told) - 1);
  gone.swap(n->children);
  n->told = 0;
  if (s->model && told > 0) s->model->EndRemove();
  --s->syncing;
  if (!n->childrenGiven) n->state &= ~TVIS_EXPANDED;
  if (s->model) s->model->Changed(n);
  for (_TREEITEM* c : gone) Unlive(s, c);
  for (auto it = gone.rbegin(); it != gone.rend(); ++it) TellAndFree(hwnd, s, *it);
}

_TREEITEM* LastShown(_TREEITEM* n) {
  while ((n->state & TVIS_EXPANDED) && !n->children.empty()) n = n->children.back();
  return n;
}

_TREEITEM* NextShown(TreeState* s, _TREEITEM* n) {
  if (!n) return s->root.children.empty() ? nullptr : s->root.children.front();
  if ((n->state & TVIS_EXPANDED) && !n->children.empty()) return n->children.front();
  for (; n && n != &s->root; n = n->parent) {
    _TREEITEM* p = n->parent;
    if (static_cast<std::size_t>(n->row) + 1 < p->children.size()) return p->children[static_cast<std::size_t>(n->row) + 1];
  }
  return nullptr;
}

_TREEITEM* PreviousShown(TreeState* s, _TREEITEM* n) {
  if (!n) return nullptr;
  if (n->row > 0) return LastShown(n->parent->children[static_cast<std::size_t>(n->row) - 1]);
  return n->parent == &s->root ? nullptr : n->parent;
}

_TREEITEM* NextItem(TreeState* s, WPARAM what, _TREEITEM* n) {
  switch (what) {
    case TVGN_ROOT:
    case TVGN_FIRSTVISIBLE: return s->root.children.empty() ? nullptr : s->root.children.front();
    case TVGN_CARET: return s->caret;
    case TVGN_CHILD: {
      const _TREEITEM* p = n ? n : &s->root;
      return p->children.empty() ? nullptr : p->children.front();
    }
    case TVGN_NEXT:
      if (!n || static_cast<std::size_t>(n->row) + 1 >= n->parent->children.size()) return nullptr;
      return n->parent->children[static_cast<std::size_t>(n->row) + 1];
    case TVGN_PREVIOUS: return n && n->row > 0 ? n->parent->children[static_cast<std::size_t>(n->row) - 1] : nullptr;
    case TVGN_PARENT: return n && n->parent != &s->root ? n->parent : nullptr;
    case TVGN_NEXTVISIBLE: return n ? NextShown(s, n) : nullptr;
    case TVGN_PREVIOUSVISIBLE: return PreviousShown(s, n);
    case TVGN_LASTVISIBLE: return s->root.children.empty() ? nullptr : LastShown(s->root.children.back());
  }
  return nullptr;
}

int RowHeightPx(HWND hwnd, TreeState* s) {
  if (s->itemHeight > 0) return s->itemHeight;
  (void)hwnd;
  return s->view ? std::max(1, static_cast<int>(s->view->sizeHintForRow(0) * PixelRatio(s->view))) : 16;
}

// The shown items from the top one in order, as far as `limit`.
std::vector<_TREEITEM*> ShownFrom(TreeState* s, _TREEITEM* first, std::size_t limit) {
  std::vector<_TREEITEM*> out;
  for (_TREEITEM* n = first; n && out.size() < limit; n = NextShown(s, n)) out.push_back(n);
  return out;
}

// The item in the top row: the widget's, or the first item without a widget.
_TREEITEM* FirstShownRow(TreeState* s) {
  if (s->view && s->model) {
    TellUntold(s);
    const QModelIndex i = s->view->indexAt(QPoint(1, 1));
    if (_TREEITEM* n = TreeModel::NodeOf(i); n && Live(s, n)) return n;
  }
  return s->root.children.empty() ? nullptr : s->root.children.front();
}

int ClientHeightPx(HWND hwnd, TreeState* s) {
  if (s->view) return static_cast<int>(s->view->viewport()->height() * PixelRatio(s->view));
  RECT rc{};
  GetClientRect(hwnd, &rc);
  return rc.bottom - rc.top;
}

// Rows that fit whole into the client area.
LRESULT VisibleCount(HWND hwnd, TreeState* s) { return std::max(0, ClientHeightPx(hwnd, s) / RowHeightPx(hwnd, s)); }

int DepthOf(TreeState* s, const _TREEITEM* n) {
  int d = 0;
  for (const _TREEITEM* p = n->parent; p && p != &s->root; p = p->parent) ++d;
  return d;
}

// One item's parts in client pixels: the indent and button left of `left`, the icon from
// `left` to `icon`, the label from `icon` to `label`, the row from `top` to `bottom`.
struct RowParts {
  int left = 0, icon = 0, label = 0, top = 0, bottom = 0, width = 0, button = 0;
};

bool PartsOf(HWND hwnd, TreeState* s, _TREEITEM* n, RowParts& out) {
  int cx = 0, cy = 0;
  const bool icons = s->images && ImageList_GetIconSize(s->images, &cx, &cy);
  if (s->view && s->model) {
    TellUntold(s);
    const double r = PixelRatio(s->view);
    const QModelIndex i = s->model->IndexOf(n);
    const QRect v = s->view->visualRect(i);
    if (!i.isValid() || !v.isValid() || v.isEmpty()) return false;
    const QPoint origin = s->view->viewport()->mapTo(s->view, QPoint(0, 0));
    const int textWidth = s->view->fontMetrics().horizontalAdvance(ToQ(TextOf(hwnd, n))) + 6;
    const int iconWidth = icons ? s->view->iconSize().width() + 4 : 0;
    out.left = static_cast<int>(std::lround((origin.x() + v.left()) * r));
    out.icon = static_cast<int>(std::lround((origin.x() + v.left() + iconWidth) * r));
    out.label = static_cast<int>(std::lround((origin.x() + v.left() + iconWidth + textWidth) * r));
    out.top = static_cast<int>(std::lround((origin.y() + v.top()) * r));
    out.bottom = static_cast<int>(std::lround((origin.y() + v.bottom() + 1) * r));
    out.width = static_cast<int>(std::lround((origin.x() + s->view->viewport()->width()) * r));
    out.button = static_cast<int>(std::lround(s->view->indentation() * r));
    return true;
  }
  // Without a widget: rows of the item height from the first item, 19 pixels of indent a level.
  const int h = RowHeightPx(hwnd, s);
  const std::vector<_TREEITEM*> rows = ShownFrom(s, FirstShownRow(s), s->items.LiveCount());
  const auto at = std::find(rows.begin(), rows.end(), n);
  if (at == rows.end()) return false;
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  const int levels = DepthOf(s, n) + ((style & TVS_LINESATROOT) ? 1 : 0);
  out.button = 19;
  out.left = 19 * levels;
  out.icon = out.left + (icons ? cx + 3 : 0);
  out.label = out.icon + 7 * static_cast<int>(TextOf(hwnd, n).size()) + 6;
  out.top = static_cast<int>(at - rows.begin()) * h;
  out.bottom = out.top + h;
  RECT rc{};
  GetClientRect(hwnd, &rc);
  out.width = rc.right;
  return true;
}

bool ItemRect(HWND hwnd, TreeState* s, _TREEITEM* n, bool textOnly, RECT& out) {
  for (_TREEITEM* p = n->parent; p && p != &s->root; p = p->parent)
    if (!(p->state & TVIS_EXPANDED)) return false;
  RowParts parts;
  if (!PartsOf(hwnd, s, n, parts)) return false;
  out = textOnly ? RECT{parts.icon, parts.top, parts.label, parts.bottom} : RECT{0, parts.top, parts.width, parts.bottom};
  return true;
}

_TREEITEM* HitTest(HWND hwnd, TreeState* s, TVHITTESTINFO& info) {
  info.flags = 0;
  info.hItem = nullptr;
  RECT client{};
  if (s->view) {
    const double r = PixelRatio(s->view);
    client = RECT{0, 0, static_cast<LONG>(std::lround(s->view->width() * r)), static_cast<LONG>(std::lround(s->view->height() * r))};
  } else {
    GetClientRect(hwnd, &client);
  }
  const POINT p = info.pt;
  if (p.x < client.left) info.flags |= TVHT_TOLEFT;
  if (p.x >= client.right) info.flags |= TVHT_TORIGHT;
  if (p.y < client.top) info.flags |= TVHT_ABOVE;
  if (p.y >= client.bottom) info.flags |= TVHT_BELOW;
  if (info.flags) return nullptr;
  _TREEITEM* found = nullptr;
  if (s->view && s->model) {
    TellUntold(s);
    const double r = PixelRatio(s->view);
    const QPoint local = s->view->viewport()->mapFrom(s->view, QPoint(static_cast<int>(p.x / r), static_cast<int>(p.y / r)));
    found = TreeModel::NodeOf(s->view->indexAt(QPoint(std::max(0, local.x()), local.y())));
    if (found && !Live(s, found)) found = nullptr;
    // indexAt answers only inside the item's own rectangle: left of it lie its indent and button.
    const int step = std::max(2, s->view->indentation() / 2);
    for (int x = std::max(0, local.x()); !found && x < s->view->viewport()->width(); x += step) {
      found = TreeModel::NodeOf(s->view->indexAt(QPoint(x, local.y())));
      if (found && !Live(s, found)) found = nullptr;
    }
  } else {
    const int h = RowHeightPx(hwnd, s);
    const std::vector<_TREEITEM*> rows = ShownFrom(s, FirstShownRow(s), static_cast<std::size_t>(p.y / h) + 1);
    if (static_cast<std::size_t>(p.y / h) < rows.size()) found = rows[static_cast<std::size_t>(p.y / h)];
  }
  RowParts parts;
  if (!found || !PartsOf(hwnd, s, found, parts)) {
    info.flags = TVHT_NOWHERE;
    return nullptr;
  }
  if (p.x < parts.left) info.flags = p.x >= parts.left - parts.button ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
  else if (p.x < parts.icon) info.flags = TVHT_ONITEMICON;
  else if (p.x < parts.label) info.flags = TVHT_ONITEMLABEL;
  else info.flags = TVHT_ONITEMRIGHT;
  info.hItem = found;
  return found;
}

int PageRows(TreeState* s) {
  if (!s->view) return 10;
  const int row = std::max(1, s->view->sizeHintForRow(0));
  return std::max(1, s->view->viewport()->height() / row - 1);
}

bool OnKey(HWND hwnd, TreeState* s, WPARAM vk) {
  _TREEITEM* c = s->caret;
  _TREEITEM* to = nullptr;
  switch (vk) {
    case VK_DOWN: to = c ? NextShown(s, c) : NextShown(s, nullptr); break;
    case VK_UP: to = c ? PreviousShown(s, c) : nullptr; break;
    case VK_HOME: to = NextItem(s, TVGN_ROOT, nullptr); break;
    case VK_END: to = NextItem(s, TVGN_LASTVISIBLE, nullptr); break;
    case VK_NEXT:
    case VK_PRIOR: {
      to = c;
      for (int i = PageRows(s); i > 0 && to; --i) {
        _TREEITEM* step = vk == VK_NEXT ? NextShown(s, to) : PreviousShown(s, to);
        if (!step) break;
        to = step;
      }
      if (!c) to = NextShown(s, nullptr);
      break;
    }
    case VK_RIGHT:
      if (!c) return true;
      if (!(c->state & TVIS_EXPANDED)) {
        Expand(hwnd, s, c, TVE_EXPAND);
        return true;
      }
      to = c->children.empty() ? nullptr : c->children.front();
      break;
    case VK_LEFT:
      if (!c) return true;
      if ((c->state & TVIS_EXPANDED) && (ButtonShown(c) || !c->children.empty())) {
        Expand(hwnd, s, c, TVE_COLLAPSE);
        return true;
      }
      to = c->parent != &s->root ? c->parent : nullptr;
      break;
    default: return false;
  }
  if (to && to != c) {
    Select(hwnd, s, to, TVC_BYKEYBOARD);
    if (s->view && s->model) s->view->scrollTo(s->model->IndexOf(to));
  }
  return true;
}

// WM_NCDESTROY: the state leaves the table first, so nothing reaches it while it is taken down.
void ForgetTree(HWND hwnd) {
  ForgetTreeLabelEdit(hwnd);
  std::unique_ptr<TreeState> state;
  {
    std::lock_guard<std::mutex> lock(g_treeMutex);
    auto it = Trees().find(hwnd);
    if (it != Trees().end()) {
      state = std::move(it->second);
      Trees().erase(it);
    }
  }
  if (!state) return;
  PlacePending(state.get());
  if (state->model) state->model->Detach();
  if (state->view)
    if (auto* d = dynamic_cast<RowDelegate*>(state->view->itemDelegate())) d->Detach();
  // The items go without notifications: the parent's own tear-down has run by now.
  state->root.children.clear();
  state->items.Clear();
}

// Whatever may reach the widget comes after the children it has not been told of; inserts
// and the item queries read the tree itself. With redraw off an expansion (shown once told)
// and the deletion of an item not yet told (a placeholder) do not reach the widget either.
bool NeedsToldChildren(TreeState* s, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (s->untold.empty() && s->unshown.empty()) return false;
  if (msg == TVM_INSERTITEMW || msg == TVM_INSERTITEMSW || msg == TVM_GETNEXTITEM || msg == TVM_GETITEMW ||
      msg == TVM_GETCOUNT || (msg == WM_SETREDRAW && wParam == 0))
    return false;
  if (!s->redraw && msg == TVM_EXPAND && wParam == TVE_EXPAND) return false;
  return !(!s->redraw && msg == TVM_DELETEITEM && lParam && reinterpret_cast<HTREEITEM>(lParam) != TVI_ROOT &&
           Live(s, reinterpret_cast<HTREEITEM>(lParam)) && !Told(s, reinterpret_cast<HTREEITEM>(lParam)));
}

// No item or TVI_ROOT deletes every item.
LRESULT DeleteItemMessage(HWND hwnd, TreeState* s, LPARAM lParam) {
  if (lParam == 0 || reinterpret_cast<HTREEITEM>(lParam) == TVI_ROOT) {
    Delete(hwnd, s, &s->root);
    return TRUE;
  }
  _TREEITEM* n = ItemArg(s, lParam);
  if (!n) return FALSE;
  Delete(hwnd, s, n);
  return TRUE;
}

// TVE_COLLAPSE with TVE_COLLAPSERESET also deletes the children and forgets the item was
// ever expanded.
LRESULT ExpandMessage(HWND hwnd, TreeState* s, WPARAM wParam, LPARAM lParam) {
  _TREEITEM* n = ItemArg(s, lParam);
  const UINT action = static_cast<UINT>(wParam) & 3u;
  if (!n || !(wParam & TVE_COLLAPSERESET) || action != TVE_COLLAPSE) return Expand(hwnd, s, n, action) ? TRUE : FALSE;
  if ((n->state & TVIS_EXPANDED) && !Expand(hwnd, s, n, TVE_COLLAPSE)) return FALSE;
  DeleteChildren(hwnd, s, n);
  if (!Live(s, n)) return FALSE;
  n->state &= ~(TVIS_EXPANDED | TVIS_EXPANDEDONCE);
  if (s->model) s->model->Changed(n);
  return TRUE;
}

// The item arrives in the rectangle's first bytes; the rectangle is written over it.
LRESULT GetItemRectMessage(HWND hwnd, TreeState* s, WPARAM textOnly, LPARAM lParam) {
  auto* rect = reinterpret_cast<RECT*>(lParam);
  if (!rect) return FALSE;
  HTREEITEM item = nullptr;
  std::memcpy(&item, rect, sizeof item);
  _TREEITEM* n = ItemArg(s, reinterpret_cast<LPARAM>(item));
  return n && ItemRect(hwnd, s, n, textOnly != 0, *rect) ? TRUE : FALSE;
}

// Scrolls the item to the top row as far as the view can; the caret does not move.
LRESULT ScrollToTop(TreeState* s, LPARAM lParam) {
  _TREEITEM* n = ItemArg(s, lParam);
  if (!n || !s->view || !s->model) return FALSE;
  TellUntold(s);
  if (!Live(s, n)) return FALSE;
  s->view->scrollTo(s->model->IndexOf(n), QAbstractItemView::PositionAtTop);
  return TRUE;
}

// The drop target's highlight moves to the item (none when lParam is 0).
LRESULT SetDropHilite(TreeState* s, LPARAM lParam) {
  _TREEITEM* n = ItemArg(s, lParam);
  if (!n && lParam) return FALSE;
  _TREEITEM* old = s->dropHilite;
  if (old == n) return TRUE;
  if (old) old->state &= ~TVIS_DROPHILITED;
  s->dropHilite = n;
  if (n) n->state |= TVIS_DROPHILITED;
  if (s->model) {
    if (old) s->model->Changed(old);
    if (n) s->model->Changed(n);
  }
  return TRUE;
}

LRESULT SelectItemMessage(HWND hwnd, TreeState* s, WPARAM wParam, LPARAM lParam) {
  if ((wParam & 0xFF) == TVGN_FIRSTVISIBLE) return ScrollToTop(s, lParam);
  if ((wParam & 0xFF) == TVGN_DROPHILITE) return SetDropHilite(s, lParam);
  if ((wParam & 0xFF) != TVGN_CARET) return FALSE;
  _TREEITEM* n = ItemArg(s, lParam);
  if (!n && lParam) return FALSE;
  return Select(hwnd, s, n, TVC_UNKNOWN) ? TRUE : FALSE;
}

// TVM_SETITEMW: the selection is left to TVM_SELECTITEM; a changed expansion or child count
// is shown.
void StoreItem(TreeState* s, _TREEITEM* n, const TVITEMW& item) {
  StoreFields(n, item);
  bool expansion = false;
  if (item.mask & TVIF_STATE) {
    const UINT mask = item.stateMask & ~TVIS_SELECTED;
    const UINT before = n->state;
    n->state = (n->state & ~mask) | (item.state & mask);
    expansion = ((before ^ n->state) & TVIS_EXPANDED) != 0;
  }
  if (s->model) s->model->Changed(n);
  if (expansion || (item.mask & TVIF_CHILDREN)) ShowExpanded(s, n);
}

LRESULT ItemMessage(HWND hwnd, TreeState* s, UINT msg, LPARAM lParam) {
  auto* item = reinterpret_cast<TVITEMW*>(lParam);
  if (!item) return FALSE;
  _TREEITEM* n = ItemArg(s, reinterpret_cast<LPARAM>(item->hItem));
  if (!n) return FALSE;
  if (msg == TVM_GETITEMW) FillItem(hwnd, n, *item);
  else StoreItem(s, n, *item);
  return TRUE;
}

LRESULT NextItemMessage(TreeState* s, WPARAM wParam, LPARAM lParam) {
  _TREEITEM* n = ItemArg(s, lParam);
  if (lParam && reinterpret_cast<HTREEITEM>(lParam) != TVI_ROOT && !n) return 0;
  if ((wParam & 0xFF) == TVGN_FIRSTVISIBLE) return reinterpret_cast<LRESULT>(FirstShownRow(s));
  if ((wParam & 0xFF) == TVGN_DROPHILITE) return reinterpret_cast<LRESULT>(s->dropHilite);
  return reinterpret_cast<LRESULT>(NextItem(s, wParam & 0xFF, n));
}

LRESULT EnsureVisible(HWND hwnd, TreeState* s, LPARAM lParam) {
  _TREEITEM* n = ItemArg(s, lParam);
  if (!n) return FALSE;
  OpenAncestors(hwnd, s, n);
  if (s->view && s->model) TellUntold(s);
  if (Live(s, n) && s->view && s->model) s->view->scrollTo(s->model->IndexOf(n));
  return TRUE;
}

// The widget's icons take the list's size; the list replaced is returned.
LRESULT SetImageList(TreeState* s, LPARAM lParam) {
  const HIMAGELIST before = s->images;
  s->images = reinterpret_cast<HIMAGELIST>(lParam);
  if (s->view) {
    int cx = 0, cy = 0;
    if (s->images && ImageList_GetIconSize(s->images, &cx, &cy)) {
      const double r = PixelRatio(s->view);
      s->view->setIconSize(QSize(static_cast<int>(std::lround(cx / r)), static_cast<int>(std::lround(cy / r))));
    }
    s->view->viewport()->update();
  }
  return reinterpret_cast<LRESULT>(before);
}

LRESULT SetItemHeight(TreeState* s, WPARAM wParam) {
  const int before = s->itemHeight;
  s->itemHeight = static_cast<int>(static_cast<short>(wParam & 0xFFFF));
  if (s->view) s->view->doItemsLayout();
  return before;
}

// TVM_SETBKCOLOR, TVM_SETTEXTCOLOR and TVM_SETLINECOLOR; the colour replaced is returned.
LRESULT SetColour(TreeState* s, UINT msg, LPARAM lParam) {
  COLORREF& slot = msg == TVM_SETBKCOLOR ? s->back : msg == TVM_SETTEXTCOLOR ? s->text : s->line;
  const COLORREF before = slot;
  slot = static_cast<COLORREF>(lParam);
  ApplyPalette(s);
  return static_cast<LRESULT>(before);
}

LRESULT SetExtendedStyle(TreeState* s, WPARAM wParam, LPARAM lParam) {
  const DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
  const DWORD before = s->exStyle;
  s->exStyle = (s->exStyle & ~mask) | (static_cast<DWORD>(lParam) & mask);
  return before;
}

// The edit box over the item's label; the item may go while its text is asked of the parent.
LRESULT EditLabel(HWND hwnd, TreeState* s, LPARAM lParam) {
  _TREEITEM* n = ItemArg(s, lParam);
  RECT label{};
  if (!n || !ItemRect(hwnd, s, n, true, label)) return 0;
  const std::wstring text = TextOf(hwnd, n);
  if (!Live(s, n)) return 0;
  return reinterpret_cast<LRESULT>(BeginTreeLabelEdit(hwnd, n, n->param, label, text));
}

LRESULT EndEditLabelNow(HWND hwnd, WPARAM cancel) {
  const bool had = TreeLabelEditOf(hwnd) != nullptr;
  EndTreeLabelEdit(hwnd, cancel != 0);
  return had ? TRUE : FALSE;
}

LRESULT SetRedraw(TreeState* s, WPARAM on) {
  s->redraw = on != 0;
  if (s->view) {
    s->view->setUpdatesEnabled(s->redraw);
    if (s->redraw) s->view->viewport()->update();
  }
  return 0;
}

LRESULT SetFont(TreeState* s, WPARAM font) {
  s->font = reinterpret_cast<HANDLE>(font);
  if (s->view) ApplyFontToWidget(s->view, s->font);
  return 0;
}

LRESULT TreeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCDESTROY) {
    ForgetTree(hwnd);
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  TreeState* s = StateOf(hwnd);
  const bool inserting = msg == TVM_INSERTITEMW || msg == TVM_INSERTITEMSW;
  if (!s->headParents.empty() && !inserting) PlacePending(s);
  if (NeedsToldChildren(s, msg, wParam, lParam)) TellUntold(s);
  switch (msg) {
    case TVM_INSERTITEMW: {
      const auto* in = reinterpret_cast<const TVINSERTSTRUCTW*>(lParam);
      return in ? reinterpret_cast<LRESULT>(Insert(s, *in)) : 0;
    }
    case TVM_INSERTITEMSW: {
      const auto* many = reinterpret_cast<const TVINSERTITEMSW*>(lParam);
      return many ? static_cast<LRESULT>(InsertMany(s, *many)) : 0;
    }
    case TVM_DELETEITEM: return DeleteItemMessage(hwnd, s, lParam);
    case TVM_EXPAND: return ExpandMessage(hwnd, s, wParam, lParam);
    case TVM_GETVISIBLECOUNT: return VisibleCount(hwnd, s);
    case TVM_HITTEST: {
      auto* info = reinterpret_cast<TVHITTESTINFO*>(lParam);
      if (!info) return 0;
      return reinterpret_cast<LRESULT>(HitTest(hwnd, s, *info));
    }
    case TVM_GETITEMRECT: return GetItemRectMessage(hwnd, s, wParam, lParam);
    case TVM_SELECTITEM: return SelectItemMessage(hwnd, s, wParam, lParam);
    case TVM_GETITEMW:
    case TVM_SETITEMW: return ItemMessage(hwnd, s, msg, lParam);
    case TVM_GETNEXTITEM: return NextItemMessage(s, wParam, lParam);
    case TVM_ENSUREVISIBLE: return EnsureVisible(hwnd, s, lParam);
    case TVM_GETCOUNT: return static_cast<LRESULT>(s->items.LiveCount());
    case TVM_SETIMAGELIST: return SetImageList(s, lParam);
    case TVM_SETITEMHEIGHT: return SetItemHeight(s, wParam);
    case TVM_GETITEMHEIGHT: return RowHeightPx(hwnd, s);
    case TVM_SETBKCOLOR:
    case TVM_SETTEXTCOLOR:
    case TVM_SETLINECOLOR: return SetColour(s, msg, lParam);
    case TVM_GETBKCOLOR: return static_cast<LRESULT>(s->back);
    case TVM_GETTEXTCOLOR: return static_cast<LRESULT>(s->text);
    case TVM_GETLINECOLOR: return static_cast<LRESULT>(s->line);
    case TVM_SETEXTENDEDSTYLE: return SetExtendedStyle(s, wParam, lParam);
    case TVM_GETEXTENDEDSTYLE: return s->exStyle;
    case TVM_EDITLABELW: return EditLabel(hwnd, s, lParam);
    case TVM_ENDEDITLABELNOW: return EndEditLabelNow(hwnd, wParam);
    case TVM_GETEDITCONTROL: return reinterpret_cast<LRESULT>(TreeLabelEditOf(hwnd));
    case WM_SETREDRAW: return SetRedraw(s, wParam);
    case WM_SETFONT: return SetFont(s, wParam);
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
      if (OnKey(hwnd, s, wParam)) return 0;
      break;
    case WM_THEMECHANGED: ApplyPalette(s); return 0;
    default: break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

LRESULT TreeViewControlProc(HWND h, UINT m, WPARAM w, LPARAM l) { return TreeProc(h, m, w, l); }

QWidget* CreateTreeViewWidget(HWND hwnd, QWidget* parent) {
  TreeState* s = StateOf(hwnd);
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  auto* view = new TreeWidget(hwnd, parent);
  s->view = view;
  view->setHeaderHidden(true);
  view->setUniformRowHeights(true);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setRootIsDecorated((style & TVS_LINESATROOT) != 0);
  view->setItemsExpandable((style & TVS_HASBUTTONS) != 0);
  view->setExpandsOnDoubleClick(true);
  view->setMouseTracking((style & TVS_TRACKSELECT) != 0);
  view->setItemDelegate(new RowDelegate(s, view));
  auto* model = new TreeModel(hwnd, s, view);
  s->model = model;
  view->setModel(model);
  // The person's clicks: the current row becomes the caret, an arrow opens or closes.
  QObject::connect(view->selectionModel(), &QItemSelectionModel::currentChanged, view,
                   [hwnd](const QModelIndex& now, const QModelIndex&) {
                     if (!IsWindow(hwnd)) return;
                     TreeState* st = StateOf(hwnd);
                     if (st->syncing) return;
                     _TREEITEM* n = TreeModel::NodeOf(now);
                     if (n && Live(st, n)) Select(hwnd, st, n, TVC_BYMOUSE);
                   });
  QObject::connect(view, &QTreeView::expanded, view, [hwnd](const QModelIndex& i) {
    if (!IsWindow(hwnd)) return;
    TreeState* st = StateOf(hwnd);
    if (st->syncing) return;
    if (_TREEITEM* n = TreeModel::NodeOf(i); n && Live(st, n)) Expand(hwnd, st, n, TVE_EXPAND);
  });
  QObject::connect(view, &QTreeView::collapsed, view, [hwnd](const QModelIndex& i) {
    if (!IsWindow(hwnd)) return;
    TreeState* st = StateOf(hwnd);
    if (st->syncing) return;
    if (_TREEITEM* n = TreeModel::NodeOf(i); n && Live(st, n)) Expand(hwnd, st, n, TVE_COLLAPSE);
  });
  ApplyPalette(s);
  return view;
}

void SyncTreeViewWidget(HWND hwnd) {
  TreeState* s = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_treeMutex);
    auto it = Trees().find(hwnd);
    if (it == Trees().end() || !it->second) return;
    s = it->second.get();
  }
  if (!s->view) return;
  TellUntold(s);
  std::vector<_TREEITEM*> open;
  s->items.ForEachLive([&open](_TREEITEM* n) {
    if (n->state & TVIS_EXPANDED) open.push_back(n);
  });
  for (_TREEITEM* n : open) ShowExpanded(s, n);
  ShowCaret(s);
}

void SetTreeDarkTheme(HWND hwnd, bool dark) {
  TreeState* s = StateOf(hwnd);
  s->dark = dark;
  ApplyPalette(s);
}

}  // namespace plat::detail

HRESULT SetWindowTheme(HWND hwnd, const wchar_t* subAppName, const wchar_t*) {
  if (!IsWindow(hwnd)) return E_INVALIDARG;
  wchar_t cls[32] = {};
  GetClassNameW(hwnd, cls, 32);
  const bool dark = subAppName && std::wstring(subAppName) == L"DarkMode_Explorer";
  if (plat::detail::ClassNameEquals(cls, L"SysListView32")) plat::detail::SetListDarkTheme(hwnd, dark);
  // The edit, the combo box and the buttons take their dark form under every dark theme name
  // ("DarkMode_Explorer", "DarkMode_CFD", ...), their default form under any other.
  if (plat::detail::ClassNameEquals(cls, L"EDIT") || plat::detail::ClassNameEquals(cls, L"COMBOBOX") ||
      plat::detail::ClassNameEquals(cls, L"BUTTON"))
    plat::detail::SetControlDarkForm(hwnd, subAppName && std::wstring(subAppName).rfind(L"DarkMode_", 0) == 0);
  if (plat::detail::ClassNameEquals(cls, L"ToolbarWindow32")) plat::detail::SetToolbarTipsDark(hwnd, dark);
  if (!plat::detail::ClassNameEquals(cls, L"SysTreeView32")) return S_OK;
  plat::detail::SetTreeDarkTheme(hwnd, subAppName && std::wstring(subAppName) == L"DarkMode_Explorer");
  return S_OK;
}
