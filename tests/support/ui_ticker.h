#pragma once
// A callback run every few milliseconds on the UI thread by the toolkit's own loop, for a test
// that watches a program whose message loop it does not own (RunApp's).
#include <functional>
#include <memory>

namespace testenv {

class UiTicker {
 public:
  // Starts at once; `tick` runs every periodMs on the thread that made the ticker, while that
  // thread's loop runs, until Stop() or destruction. Stop() may be called from inside `tick`.
  UiTicker(int periodMs, std::function<void()> tick);
  ~UiTicker();
  UiTicker(const UiTicker&) = delete;
  UiTicker& operator=(const UiTicker&) = delete;

  void Stop();

 private:
  struct Timer;
  std::unique_ptr<Timer> timer_;
};

}  // namespace testenv
