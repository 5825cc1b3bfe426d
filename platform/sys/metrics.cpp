/*
 * Answers Win32-style metric queries from Qt's primary screen and from fixed 96-dpi values. The
 * ForDpi variants first get the plain answer and then scale it through MulDiv, so a base value
 * changed here moves both. Without an application object or a primary screen, a 1920 x 1080 screen
 * at the origin is assumed.
 */
#include "platform/sys/metrics.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyleHints>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <cstdlib>

#include "platform/sys/hooks.h"

namespace {

QScreen* Primary() { return QGuiApplication::instance() ? QGuiApplication::primaryScreen() : nullptr; }

// Device pixels: the layer's windows work in physical pixels.
QRect DeviceRect(const QRect& r, qreal ratio) {
  return QRect(qRound(r.x() * ratio), qRound(r.y() * ratio), qRound(r.width() * ratio), qRound(r.height() * ratio));
}

}  // namespace

int GetSystemMetrics(int index) {
  QScreen* s = Primary();
  const QRect g = s ? DeviceRect(s->geometry(), s->devicePixelRatio()) : QRect(0, 0, 1920, 1080);
  switch (index) {
    case SM_CXSCREEN:
      return g.width();
    case SM_CYSCREEN:
      return g.height();
    case SM_CYMENU:
      return 20;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: {
      // The distance reaches to either side of the first click, so the rectangle is twice as wide:
      // 5 gives 10, while 1 is raised to 4.
      const int d = QGuiApplication::instance() ? QGuiApplication::styleHints()->mouseDoubleClickDistance() : 2;
      return std::max(4, 2 * d);
    }
    case SM_CXDRAG:
    case SM_CYDRAG:
      // The other system's default; the toolkit's start-drag distance (10 here) would turn
      // short pointer drags into clicks.
      return 4;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK:
      return 15;
    case SM_CXVSCROLL:
      return 17;
    default:
      return 0;
  }
}

int GetSystemMetricsForDpi(int index, UINT dpi) {
  const int value = GetSystemMetrics(index);
  if (dpi == 0 || dpi == 96) return value;
  // Only sizes fixed at 96 dpi are scaled; the screen size is already in device pixels. At 144 dpi
  // a scroll bar of 17 comes to 25.5, rounded to 26.
  switch (index) {
    case SM_CXVSCROLL:
    case SM_CYMENU:
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK: return MulDiv(value, static_cast<int>(dpi), 96);
    default: return value;
  }
}

BOOL SystemParametersInfoW(UINT action, UINT, void* data, UINT) {
  if (action == SPI_GETCLIENTAREAANIMATION && data) {
    const char* v = plat::HookText(plat::Hook::ClientAreaAnimation);
    *static_cast<BOOL*>(data) = !(v && v[0] == '0' && v[1] == 0);
    return TRUE;
  }
  if (action == SPI_GETNONCLIENTMETRICS && data) {
    auto* m = static_cast<NONCLIENTMETRICSW*>(data);
    // The caller must set cbSize beforehand; on a mismatch the struct is left untouched.
    if (m->cbSize != sizeof(NONCLIENTMETRICSW)) return FALSE;
    *m = NONCLIENTMETRICSW{};
    m->cbSize = sizeof(NONCLIENTMETRICSW);
    LOGFONTW f{};
    // A negative height asks for the character height: 9 pt at 96 dpi is 12 pixels.
    f.lfHeight = -12;
    f.lfWeight = FW_NORMAL;
    f.lfCharSet = DEFAULT_CHARSET;
    const wchar_t face[] = L"Segoe UI";
    std::copy(std::begin(face), std::end(face), f.lfFaceName);
    m->lfCaptionFont = m->lfSmCaptionFont = m->lfMenuFont = m->lfStatusFont = m->lfMessageFont = f;
    m->iMenuHeight = 20;
    m->iCaptionHeight = 22;
    return TRUE;
  }
  if (action != SPI_GETWORKAREA || !data) return FALSE;
  QScreen* s = Primary();
  const QRect a = s ? DeviceRect(s->availableGeometry(), s->devicePixelRatio()) : QRect(0, 0, 1920, 1080);
  auto* r = static_cast<RECT*>(data);
  r->left = a.left();
  r->top = a.top();
  // QRect::right() is left + width - 1, but a RECT's right edge is exclusive, so the edges are
  // computed from the size.
  r->right = a.left() + a.width();
  r->bottom = a.top() + a.height();
  return TRUE;
}

BOOL SystemParametersInfoForDpi(UINT action, UINT param, void* data, UINT winIni, UINT dpi) {
  if (action != SPI_GETNONCLIENTMETRICS || dpi == 0) return FALSE;
  // This call checks data and cbSize and refills the struct with 96-dpi values, so repeated calls
  // do not scale twice.
  if (!SystemParametersInfoW(action, param, data, winIni)) return FALSE;
  auto* m = static_cast<NONCLIENTMETRICSW*>(data);
  for (LOGFONTW* f : {&m->lfCaptionFont, &m->lfSmCaptionFont, &m->lfMenuFont, &m->lfStatusFont, &m->lfMessageFont})
    f->lfHeight = MulDiv(f->lfHeight, static_cast<int>(dpi), 96);
  m->iMenuHeight = MulDiv(m->iMenuHeight, static_cast<int>(dpi), 96);
  m->iCaptionHeight = MulDiv(m->iCaptionHeight, static_cast<int>(dpi), 96);
  return TRUE;
}

int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  const std::int64_t product = static_cast<std::int64_t>(number) * numerator;
  const std::int64_t half = std::llabs(denominator) / 2;
  // The division truncates, so half the divisor is first added away from zero: 22 * 120 / 96
  // becomes (2640 + 48) / 96 = 28, and -22 gives -28.
  const std::int64_t adjusted = (product >= 0) == (denominator > 0) ? product + (denominator > 0 ? half : -half)
                                                                    : product - (denominator > 0 ? half : -half);
  return static_cast<int>(adjusted / denominator);
}
