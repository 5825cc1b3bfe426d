#pragma once
// The list form of an owner-data list view (LVS_LIST) as a list view lays it out: the labels
// flow down in columns all as wide as the widest label, so every name shows whole; a label
// wider than the view is cut with an ellipsis at the view's width. Used by list_view_owner.cpp.
#include <QFontMetricsF>
#include <QListView>

#include <vector>

namespace plat::detail {

class LabelFitDelegate;

class LabelFitListView : public QListView {
 public:
  explicit LabelFitListView(QWidget* parent);

  void setModel(QAbstractItemModel* model) override;
  // Measures the first slice of labels first when they changed since the last measure.
  void doItemsLayout() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Stale();
  // Measures the next slice of rows; the rest follow on later turns of the event loop, so a
  // long list shows at once and its columns widen as longer labels are found.
  void MeasureSlice();
  void ScheduleSlice();
  // The widest label found so far made the items' width, at most the view's.
  void TakeWidest();
  int Fitted() const;
  // A label drawn wider than the items (its text changed without a notice of the rows), of
  // `textWidth` pixels: the items widen to it.
  void LabelOutgrew(int textWidth);
  // `text`'s width in `metrics` (the view's font), from the advances learnt so far.
  int TextWidth(const QFontMetricsF& metrics, const QString& text);

  LabelFitDelegate* delegate_;
  QMetaObject::Connection connections_[5];
  bool stale_ = true;
  bool slicePending_ = false;
  int measured_ = 0;       // rows measured since the labels changed
  int widestText_ = -1;    // the widest label's text so far, and its row
  int widestRow_ = -1;
  int widest_ = 0;         // that label's item: its text, icon and margins, with the gap
  int textExtra_ = 0;      // of that, what is not the text
  int gap_ = 0;
  int applied_ = 0;
  // The advance of each character of the measuring font, learnt as the labels are read and
  // kept until the font changes (a new listing reuses them).
  std::vector<float> advances_;

  friend class LabelFitDelegate;
};

}  // namespace plat::detail
