#pragma once
// A desktop of its own for a test that drives a window as a person would: an X server (Xvfb)
// on a free display with a window manager (openbox), the pointer moved and clicked through
// xdotool, and the window's place, size and state read back from the X server.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace testapp {

struct WindowBox {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const WindowBox&) const = default;
};
std::ostream& operator<<(std::ostream& out, const WindowBox& box);

class X11Desktop {
 public:
  X11Desktop() = default;
  X11Desktop(const X11Desktop&) = delete;
  X11Desktop& operator=(const X11Desktop&) = delete;
  ~X11Desktop();

  // Starts the server with one screen of width × height and the window manager on it; fails
  // naming the Debian package of a missing program, or when either does not come up in time.
  // A window manager that ends at once is tried once more, and its own words are in the failure.
  ::testing::AssertionResult Start(int width, int height);
  const std::string& Display() const { return display_; }

  // Standard output of `command` run with this desktop's DISPLAY.
  std::string Run(const std::string& command) const;

  // The process's windows on screen now (a popup menu counts as one), as xdotool lists them.
  std::vector<unsigned long> ShownWindows(pid_t pid) const;
  // The visible top-level window of the process, 0 when it has none within `limit`.
  unsigned long WindowOf(pid_t pid, std::chrono::milliseconds limit) const;
  WindowBox Box(unsigned long window) const;
  // True while the window manager holds the window maximised (both directions).
  bool Maximized(unsigned long window) const;
  // Waits until `done` holds (true) or the time is up (false).
  static bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit);

 private:
  ::testing::AssertionResult StartOnce(int width, int height);

  std::string display_;
  pid_t server_ = -1;
  pid_t manager_ = -1;
};

}  // namespace testapp
