#pragma once
// Runs the test thread's window messages until a condition holds.
#include <chrono>
#include <functional>
#include <thread>

#include "platform/window/window.h"

namespace testwin {

// Dispatches the thread's messages until done() holds or the time is up.
inline bool Pump(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  MSG msg{};
  while (std::chrono::steady_clock::now() < end) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

}  // namespace testwin
