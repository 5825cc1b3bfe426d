// The list form's columns sized to the labels: every label is measured when the rows change or
// the form shows, and each item takes the widest one's width (at most the view's), where the
// view alone would take the last row's size for all of them and cut the longer names.
#include "platform/window/list_view_plain.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace plat::detail {
namespace {

// Rows measured per turn of the event loop: a few milliseconds of labels.
constexpr int kSliceRows = 8192;

}  // namespace

// Gives every item the measured width and sees a label drawn wider than it.
class LabelFitDelegate : public QStyledItemDelegate {
 public:
  explicit LabelFitDelegate(LabelFitListView* view) : QStyledItemDelegate(view), view_(view) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (view_->applied_ > 0) size.setWidth(view_->applied_);
    return size;
  }

  // The size of an item with its whole text.
  QSize NaturalSize(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    return QStyledItemDelegate::sizeHint(option, index);
  }

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (view_->stale_ || view_->widest_ <= 0 || option->text.isEmpty()) return;
    // The gap after the label may take a few pixels of it before it is cut.
    const int text = option->fontMetrics.horizontalAdvance(option->text);
    if (text + view_->textExtra_ - view_->gap_ > view_->widest_) view_->LabelOutgrew(text);
  }

 private:
  LabelFitListView* view_;
};

LabelFitListView::LabelFitListView(QWidget* parent) : QListView(parent), delegate_(new LabelFitDelegate(this)) {
  setItemDelegate(delegate_);
  setTextElideMode(Qt::ElideRight);
}

void LabelFitListView::setModel(QAbstractItemModel* model) {
  for (QMetaObject::Connection& c : connections_) disconnect(c);
  QListView::setModel(model);
  Stale();
  if (!model) return;
  connections_[0] = connect(model, &QAbstractItemModel::modelReset, this, [this] { Stale(); });
  connections_[1] = connect(model, &QAbstractItemModel::rowsInserted, this, [this] { Stale(); });
  connections_[2] = connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { Stale(); });
  connections_[3] = connect(model, &QAbstractItemModel::layoutChanged, this, [this] { Stale(); });
  // Other pictures (another image list) change every item's width; a changed text is seen as
  // it is drawn.
  connections_[4] = connect(model, &QAbstractItemModel::dataChanged, this,
                            [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                              if (!roles.contains(Qt::DecorationRole)) return;
                              Stale();
                              scheduleDelayedItemsLayout();
                            });
}

void LabelFitListView::Stale() {
  stale_ = true;
  measured_ = 0;
  widestText_ = widestRow_ = -1;
}

int LabelFitListView::TextWidth(const QFontMetricsF& metrics, const QString& text) {
  // Each character's advance once, summed: a label costs no shaping of its own. The widest
  // label's item is measured whole by the delegate, and the gap after it takes what kerning
  // leaves between two labels of nearly the same width.
  double width = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size()) {
      width += metrics.horizontalAdvance(text.mid(i, 2));
      ++i;
      continue;
    }
    float& known = advances_[c.unicode()];
    if (known < 0) known = static_cast<float>(metrics.horizontalAdvance(c));
    width += known;
  }
  return static_cast<int>(std::ceil(width));
}

void LabelFitListView::MeasureSlice() {
  QAbstractItemModel* m = model();
  if (!m) return;
  if (measured_ == 0) {
    stale_ = false;
    widest_ = 0;
    if (advances_.empty()) advances_.assign(0x10000, -1.0f);
    gap_ = 2 * fontMetrics().averageCharWidth();  // a list view leaves a gap after each label
  }
  const int rows = m->rowCount(rootIndex());
  const int end = std::min(rows, measured_ + kSliceRows);
  const int before = widestRow_;
  const QFontMetricsF metrics(font());
  for (int row = measured_; row < end; ++row) {
    const int width =
        TextWidth(metrics, m->data(m->index(row, modelColumn(), rootIndex()), Qt::DisplayRole).toString());
    if (width > widestText_) {
      widestText_ = width;
      widestRow_ = row;
    }
  }
  measured_ = end;
  if (widestRow_ != before || widest_ == 0) TakeWidest();
  if (measured_ < rows) ScheduleSlice();
}

void LabelFitListView::ScheduleSlice() {
  if (slicePending_) return;
  slicePending_ = true;
  QTimer::singleShot(0, this, [this] {
    slicePending_ = false;
    if (stale_ || !isVisible() || !model() || measured_ >= model()->rowCount(rootIndex())) return;
    const int was = widest_;
    MeasureSlice();
    if (widest_ != was) scheduleDelayedItemsLayout();
  });
}

void LabelFitListView::TakeWidest() {
  QAbstractItemModel* m = model();
  if (!m || widestRow_ < 0) {
    widest_ = textExtra_ = 0;
    return;
  }
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const QModelIndex at = m->index(widestRow_, modelColumn(), rootIndex());
  const int text = option.fontMetrics.horizontalAdvance(m->data(at, Qt::DisplayRole).toString());
  textExtra_ = delegate_->NaturalSize(option, at).width() - text + gap_;
  // Never narrower than a label drawn wider meanwhile.
  widest_ = std::max(widest_, std::max(text, widestText_) + textExtra_);
}

void LabelFitListView::LabelOutgrew(int textWidth) {
  const int wanted = textWidth + textExtra_;
  if (wanted <= widest_) return;
  widest_ = wanted;
  scheduleDelayedItemsLayout();
}

int LabelFitListView::Fitted() const {
  const int room = viewport()->width() - 2 * spacing();
  return room > 0 ? std::min(widest_, room) : widest_;
}

void LabelFitListView::doItemsLayout() {
  if (stale_ && isVisible()) MeasureSlice();
  applied_ = Fitted();
  QListView::doItemsLayout();
}

void LabelFitListView::showEvent(QShowEvent* event) {
  QListView::showEvent(event);
  // Labels changed while hidden are measured now, and a measure left off when the form was
  // hidden goes on.
  if (stale_) scheduleDelayedItemsLayout();
  else ScheduleSlice();
}

void LabelFitListView::changeEvent(QEvent* event) {
  QListView::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    advances_.clear();  // learnt for the old font
    Stale();
    scheduleDelayedItemsLayout();
  }
}

}  // namespace plat::detail
