#pragma once
// Runs the window messages and the toolkit's events until a condition holds, resting
// `restUs` microseconds a round; false when `limitMs` passed first. With `eachMessage` the
// condition is also looked at after every message, so a clock stops when the message that
// holds a result has been handled, not after the repaints queued behind it. `dispatched`, when
// given, is told of every message with the time its handling took. The including target links
// the viewer (its window layer and Qt).
#include <unistd.h>

#include <QApplication>
#include <functional>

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

}  // namespace benchsupport
