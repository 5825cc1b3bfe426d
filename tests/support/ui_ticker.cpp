/*
 * Drives the callback from a QTimer kept behind a type the header only declares.
 */
#include "tests/support/ui_ticker.h"

#include <QObject>
#include <QTimer>

namespace testenv {

struct UiTicker::Timer {
  QTimer timer;
};

UiTicker::UiTicker(int periodMs, std::function<void()> tick) : timer_(std::make_unique<Timer>()) {
  QObject::connect(&timer_->timer, &QTimer::timeout, std::move(tick));
  timer_->timer.start(periodMs);
}

// Defaulted here, where Timer is complete, because unique_ptr cannot delete an incomplete type.
UiTicker::~UiTicker() = default;

void UiTicker::Stop() { timer_->timer.stop(); }

}  // namespace testenv
