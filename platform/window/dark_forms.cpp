// The dark forms of the edit, the combo box and the button controls, which a dark window theme
// (SetWindowTheme "DarkMode_Explorer", "DarkMode_CFD") gives one control: its own palette of
// dark colours, and for the combo box and the check and radio buttons a style of their own that
// draws the field, the chevron and the indicators for a dark background. The colours a parent
// answers to WM_CTLCOLOR* still lay over these (ApplyControlColours); the light form is the
// toolkit's, untouched.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>

#include "platform/window/dialog_core.h"
#include "platform/window/dialog_owner.h"
#include "platform/window/window.h"
#include "platform/window/window_core.h"

namespace plat::detail {
namespace {

constexpr const char* kDarkFormProperty = "pellavoDarkForm";
constexpr const char* kLightFillProperty = "pellavoLightAutoFill";
constexpr const char* kLightHoverProperty = "pellavoLightHover";

const QColor kField(0x33, 0x33, 0x33);
const QColor kText(0xE0, 0xE0, 0xE0);
const QColor kBorder(0x4A, 0x4A, 0x4A);
const QColor kBorderHover(0xB0, 0xB0, 0xB0);
const QColor kAccent(0x00, 0x7A, 0xCC);
const QColor kDisabledText(0x7A, 0x7A, 0x7A);

QPalette DarkFormPalette() {
  QPalette p = QApplication::palette();
  const QColor window(0x20, 0x20, 0x20);
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    const bool off = g == QPalette::Disabled;
    p.setColor(g, QPalette::Window, window);
    p.setColor(g, QPalette::Base, off ? QColor(0x26, 0x26, 0x26) : kField);
    p.setColor(g, QPalette::AlternateBase, QColor(0x32, 0x32, 0x32));
    p.setColor(g, QPalette::Button, off ? QColor(0x26, 0x26, 0x26) : kField);
    for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
      p.setColor(g, r, off ? kDisabledText : kText);
    p.setColor(g, QPalette::PlaceholderText, QColor(0x8A, 0x8A, 0x8A));
    p.setColor(g, QPalette::Highlight, kAccent);
    p.setColor(g, QPalette::HighlightedText, Qt::white);
    p.setColor(g, QPalette::Light, QColor(0x5A, 0x5A, 0x5A));
    p.setColor(g, QPalette::Midlight, QColor(0x40, 0x40, 0x40));
    p.setColor(g, QPalette::Mid, kBorder);
    p.setColor(g, QPalette::Dark, QColor(0x1A, 0x1A, 0x1A));
    p.setColor(g, QPalette::Shadow, QColor(0x10, 0x10, 0x10));
    p.setColor(g, QPalette::BrightText, Qt::white);
    p.setColor(g, QPalette::ToolTipBase, QColor(0x2B, 0x2B, 0x2B));
    p.setColor(g, QPalette::ToolTipText, kText);
    p.setColor(g, QPalette::Link, QColor(0x4C, 0xC2, 0xFF));
  }
  return p;
}

// The combo box's field as a rounded box with a border that shows the state (open or focused,
// hovered, at rest) and a chevron; the check and radio buttons' indicators drawn light on dark.
// Everything else is the toolkit's own style.
class DarkFormStyle : public QProxyStyle {
 public:
  DarkFormStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const override {
    const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
    if (control != CC_ComboBox || !combo) {
      QProxyStyle::drawComplexControl(control, option, painter, widget);
      return;
    }
    const bool enabled = option->state & State_Enabled;
    const bool active = enabled && (option->state & (State_HasFocus | State_On));
    const bool hovered = enabled && (option->state & State_MouseOver);
    const QColor edge = active ? kAccent : hovered ? kBorderHover : kBorder;
    const QColor chevron = active ? kAccent : hovered ? option->palette.color(QPalette::ButtonText) : kBorderHover;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    QPen pen(enabled ? edge : kBorder, 1);
    pen.setCosmetic(true);
    painter->setPen(pen);
    painter->setBrush(option->palette.color(QPalette::Button));
    painter->drawRoundedRect(box, 4, 4);
    QRect arrow = subControlRect(CC_ComboBox, combo, SC_ComboBoxArrow, widget);
    if (!arrow.isValid() || arrow.width() <= 0) arrow = QRect(option->rect.right() - 19, option->rect.top(), 20, option->rect.height());
    const QPointF c = QRectF(arrow).center();
    QPen stroke(enabled ? chevron : kDisabledText, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter->setPen(stroke);
    painter->setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(c.x() - 4, c.y() - 2);
    path.lineTo(c.x(), c.y() + 2);
    path.lineTo(c.x() + 4, c.y() - 2);
    painter->drawPath(path);
    painter->restore();
  }

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton) {
      QProxyStyle::drawPrimitive(element, option, painter, widget);
      return;
    }
    const bool enabled = option->state & State_Enabled;
    const bool on = option->state & State_On;
    const bool partly = option->state & State_NoChange;
    const bool hovered = enabled && (option->state & State_MouseOver);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor fill = (on || partly) && enabled ? kAccent : option->palette.color(QPalette::Base);
    QPen pen(!enabled ? kBorder : (on || partly) ? kAccent : hovered ? kText : kBorderHover, 1);
    pen.setCosmetic(true);
    painter->setPen(pen);
    painter->setBrush(fill);
    if (element == PE_IndicatorRadioButton) {
      painter->drawEllipse(box);
      if (on) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(Qt::white);
        const double r = box.width() / 5;
        painter->drawEllipse(box.center(), r, r);
      }
    } else {
      painter->drawRoundedRect(box, 2, 2);
      const QColor mark = enabled ? QColor(Qt::white) : kDisabledText;
      QPen tick(mark, std::max(1.5, box.width() / 8), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
      painter->setPen(tick);
      painter->setBrush(Qt::NoBrush);
      const double w = box.width(), h = box.height();
      if (on) {
        QPainterPath path;
        path.moveTo(box.left() + w * 0.22, box.top() + h * 0.52);
        path.lineTo(box.left() + w * 0.42, box.top() + h * 0.72);
        path.lineTo(box.left() + w * 0.78, box.top() + h * 0.30);
        painter->drawPath(path);
      } else if (partly) {
        painter->drawLine(QPointF(box.left() + w * 0.25, box.center().y()), QPointF(box.right() - w * 0.25, box.center().y()));
      }
    }
    painter->restore();
  }
};

QStyle* DarkStyle() {
  static DarkFormStyle* style = new DarkFormStyle();  // shared by every dark control, kept for the process
  return style;
}

// The drop-down list of a combo box is a window of its own: it takes the form too.
QWidget* ComboPopupOf(QWidget* w) {
  auto* combo = qobject_cast<QComboBox*>(w);
  return combo && combo->view() ? combo->view()->window() : nullptr;
}

}  // namespace

bool HasDarkForm(const QWidget* widget) { return widget && widget->property(kDarkFormProperty).toBool(); }

void SetControlDarkForm(HWND hwnd, bool dark) {
  QWidget* w = WidgetOf(hwnd);
  if (!w || HasDarkForm(w) == dark) return;
  w->setProperty(kDarkFormProperty, dark);
  // QPalette() has nothing set: the widget takes its parent's palette again, as before.
  w->setPalette(dark ? DarkFormPalette() : QPalette());
  wchar_t cls[32] = {};
  GetClassNameW(hwnd, cls, 32);
  const bool styled = qobject_cast<QComboBox*>(w) || ClassNameEquals(cls, L"BUTTON");
  if (styled) w->setStyle(dark ? DarkStyle() : nullptr);
  // The parent's dark answers may have the background filled and the form follows the hover;
  // the light form gets back what it had.
  if (dark) {
    w->setProperty(kLightFillProperty, w->autoFillBackground());
    w->setProperty(kLightHoverProperty, w->testAttribute(Qt::WA_Hover));
    w->setAttribute(Qt::WA_Hover, true);
  } else {
    w->setAutoFillBackground(w->property(kLightFillProperty).toBool());
    w->setAttribute(Qt::WA_Hover, w->property(kLightHoverProperty).toBool());
  }
  if (QWidget* popup = ComboPopupOf(w); popup && popup != w->window()) {
    popup->setPalette(dark ? DarkFormPalette() : QPalette());
    auto* combo = static_cast<QComboBox*>(w);
    combo->view()->setPalette(dark ? DarkFormPalette() : QPalette());
  }
  w->update();
}

void ApplyComboListColours(HWND combo) {
  auto* box = qobject_cast<QComboBox*>(WidgetOf(combo));
  if (!box || !HasDarkForm(box) || !box->view()) return;
  QPalette pal = DarkFormPalette();
  COLORREF text = 0, back = 0;
  if (ParentColours(combo, WM_CTLCOLORLISTBOX, text, back)) {
    const QColor b(GetRValue(back), GetGValue(back), GetBValue(back));
    pal.setColor(QPalette::Base, b);
    pal.setColor(QPalette::Window, b);
  }
  if (text != kNoColour) {
    const QColor t(GetRValue(text), GetGValue(text), GetBValue(text));
    pal.setColor(QPalette::Text, t);
    pal.setColor(QPalette::WindowText, t);
  }
  box->view()->setPalette(pal);
  if (QWidget* popup = ComboPopupOf(box); popup && popup != box->window()) popup->setPalette(pal);
}

}  // namespace plat::detail
