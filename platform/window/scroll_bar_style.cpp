#include "platform/window/scroll_bar_style.h"

#include <QPainter>
#include <QStyleOptionSlider>

namespace plat::detail {
namespace {

// The bar's colours from its palette's button colour: a flat groove with its inner edge, the
// arrow buttons with arrows that stand out from them, and the thumb, darker than the groove in
// a light palette and lighter in a dark one.
struct BarColours {
  QColor groove, edge, button, buttonDown, arrow, thumb, thumbDown, thumbEdge, thumbDownEdge;
};

BarColours ColoursOf(const QPalette& palette) {
  const QColor base = palette.color(QPalette::Button);
  BarColours c;
  if (base.lightness() < 128) {
    c.groove = base.darker(125);
    c.edge = base.darker(170);
    c.button = base;
    c.buttonDown = base.lighter(150);
    c.arrow = base.lighter(300);
    c.thumb = base.lighter(180);
    c.thumbDown = base.lighter(220);
    c.thumbEdge = c.thumb.lighter(130);
    c.thumbDownEdge = c.thumbDown.lighter(130);
  } else {
    c.groove = base.darker(106);
    c.edge = base.darker(125);
    c.button = base;
    c.buttonDown = base.darker(125);
    c.arrow = base.darker(300);
    c.thumb = base.darker(130);
    c.thumbDown = base.darker(150);
    c.thumbEdge = c.thumb.darker(125);
    c.thumbDownEdge = c.thumbDown.darker(125);
  }
  return c;
}

bool Pressed(const QStyleOptionSlider& bar, QStyle::SubControl part) {
  return (bar.activeSubControls & part) && (bar.state & QStyle::State_Sunken);
}

}  // namespace

// Solid fills only: the toolkit's own bar fills its groove, thumb and buttons with gradients,
// which its raster engine blends span by span (handing a tall bar's spans to its thread pool),
// and that made the bar the dearest part of a dialog's first frame.
void ScrollBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                        const QWidget* widget) const {
  const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
  if (control != CC_ScrollBar || !bar || !painter) {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    return;
  }
  const BarColours c = ColoursOf(bar->palette);
  const bool vertical = bar->orientation == Qt::Vertical;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, false);
  painter->fillRect(bar->rect, c.groove);
  painter->setPen(c.edge);
  if (vertical) painter->drawLine(bar->rect.topLeft(), bar->rect.bottomLeft());
  else painter->drawLine(bar->rect.topLeft(), bar->rect.topRight());
  const bool reversed = !vertical && bar->direction == Qt::RightToLeft;
  const struct {
    SubControl part;
    PrimitiveElement arrow;
  } buttons[] = {
      {SC_ScrollBarSubLine, vertical ? PE_IndicatorArrowUp : reversed ? PE_IndicatorArrowRight : PE_IndicatorArrowLeft},
      {SC_ScrollBarAddLine, vertical ? PE_IndicatorArrowDown : reversed ? PE_IndicatorArrowLeft : PE_IndicatorArrowRight},
  };
  for (const auto& b : buttons) {
    if (!(bar->subControls & b.part)) continue;
    const QRect r = subControlRect(CC_ScrollBar, bar, b.part, widget);
    if (r.isEmpty()) continue;
    painter->fillRect(vertical ? r.adjusted(1, 0, 0, 0) : r.adjusted(0, 1, 0, 0), Pressed(*bar, b.part) ? c.buttonDown : c.button);
    QStyleOption arrow(*bar);
    arrow.rect = r.adjusted(3, 3, -3, -3);
    arrow.state &= ~(State_Sunken | State_MouseOver);
    arrow.palette.setColor(QPalette::WindowText, c.arrow);  // the colour the style's arrows take
    drawPrimitive(b.arrow, &arrow, painter, widget);
  }
  const QRect slider = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
  if ((bar->subControls & SC_ScrollBarSlider) && bar->minimum != bar->maximum && slider.width() >= 4 &&
      slider.height() >= 4) {
    const bool down = Pressed(*bar, SC_ScrollBarSlider);
    painter->setPen(down ? c.thumbDownEdge : c.thumbEdge);
    painter->setBrush(down ? c.thumbDown : c.thumb);
    painter->drawRect(vertical ? slider.adjusted(2, 1, -3, -2) : slider.adjusted(1, 2, -2, -3));
  }
  painter->restore();
}

}  // namespace plat::detail
