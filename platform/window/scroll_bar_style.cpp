#include "platform/window/scroll_bar_style.h"

#include <QPainter>
#include <QStyleOptionSlider>

namespace plat::detail {

void ScrollBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                        const QWidget* widget) const {
  QProxyStyle::drawComplexControl(control, option, painter, widget);
  const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
  if (control != CC_ScrollBar || !bar || !painter || bar->minimum == bar->maximum) return;
  const QRect slider = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
  if (slider.width() < 4 || slider.height() < 4) return;
  const QColor button = bar->palette.color(QPalette::Button);
  const bool dark = button.lightness() < 128;
  const bool active = (bar->activeSubControls & SC_ScrollBarSlider) && (bar->state & State_Sunken);
  const QColor fill = dark ? button.lighter(active ? 220 : 180) : button.darker(active ? 150 : 130);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, false);
  painter->setPen(dark ? fill.lighter(130) : fill.darker(125));
  painter->setBrush(fill);
  const QRect thumb = bar->orientation == Qt::Vertical ? slider.adjusted(2, 1, -3, -2) : slider.adjusted(1, 2, -2, -3);
  painter->drawRect(thumb);
  painter->restore();
}

}  // namespace plat::detail
