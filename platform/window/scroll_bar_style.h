#pragma once
// The toolkit's style with a scroll bar whose thumb reads as the thumb: Fusion draws the slider
// lighter than its groove, so on a white page the long light thumb looks like the track and
// the short grey rest of the groove like a thumb at the other end. The bar is drawn flat, in
// solid colours: the thumb darker than the groove in a light palette (lighter in a dark one),
// with an outline, and the arrow buttons with the style's own arrows (platform/window only;
// set on the application at start).
#include <QProxyStyle>

namespace plat::detail {

class ScrollBarStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget = nullptr) const override;
};

}  // namespace plat::detail
