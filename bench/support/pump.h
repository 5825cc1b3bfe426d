#pragma once
// Runs the window messages and the toolkit's events until a condition holds, resting
// `restUs` microseconds a round; false when `limitMs` passed first. With `eachMessage` the
// condition is also looked at after every message, so a clock stops when the message that
// holds a result has been handled, not after the repaints queued behind it. `dispatched`, when
// given, is told of every message with the time its handling took. The including target links
// the viewer (its window layer and Qt).
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <functional>
#include <utility>

#include "bench/support/stats.h"
#include "platform/window/window.h"

namespace benchsupport {

inline bool PumpUntil(const std::function<bool()>& done, double limitMs, unsigned restUs, bool eachMessage = false,
                      const std::function<void(const MSG&, double)>& dispatched = nullptr) {
  const auto t0 = Clock::now();
  MSG msg{};
  while (!done()) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      if (dispatched) {
        const auto d0 = Clock::now();
        DispatchMessageW(&msg);
        dispatched(msg, Ms(Clock::now() - d0));
      } else {
        DispatchMessageW(&msg);
      }
      if (eachMessage && done()) return true;
    }
    QApplication::processEvents();
    if (Ms(Clock::now() - t0) > limitMs) return false;
    usleep(restUs);
  }
  return true;
}

// Notes when a condition that the toolkit's own event handling makes true first holds: it
// is looked at before every event the application delivers, other than a widget's paint. A
// window's repaint paints its dirty widgets and then shows the picture inside one event, so
// the time noted includes the rest of that repaint and its flush, but none of the events and
// messages handled after it (which a pump that looks only between rounds would count).
class FirstHeld : public QObject {
 public:
  FirstHeld(std::function<bool()> held, Clock::time_point start) : held_(std::move(held)), start_(start) {
    qApp->installEventFilter(this);
  }
  ~FirstHeld() override { qApp->removeEventFilter(this); }
  FirstHeld(const FirstHeld&) = delete;
  FirstHeld& operator=(const FirstHeld&) = delete;
  // Milliseconds from the start to the first event that found the condition held; negative
  // while none has.
  double Ms() const { return ms_; }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (ms_ < 0 && e->type() != QEvent::Paint && held_()) ms_ = benchsupport::Ms(Clock::now() - start_);
    return false;
  }

 private:
  std::function<bool()> held_;
  Clock::time_point start_;
  double ms_ = -1;
};

}  // namespace benchsupport
