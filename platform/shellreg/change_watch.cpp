/*
 * Turns inotify events on two folders into window messages. Start adds the watches and gives
 * copies of the inotify and eventfd descriptors to a thread that sleeps in poll. Stop signals the
 * eventfd, joins the thread and only then closes both, so the thread never polls a closed
 * descriptor.
 */
#include "platform/shellreg/change_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/shellreg/xdg_files.h"
#include "platform/window/window.h"

namespace shellreg {

bool ChangeWatch::Start(HWND window, UINT message) {
  if (Running()) return true;
  inotify_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  stop_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (inotify_ < 0 || stop_ < 0) {
    // No thread runs yet, so Stop merely closes whichever descriptors were opened.
    Stop();
    return false;
  }
  const std::string applications = DataHome() + "/applications";
  mkdir(applications.c_str(), 0755);
  const uint32_t events = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_CREATE;
  int watched = 0;
  for (const std::string& folder : {ConfigHome(), applications})
    if (!folder.empty() && inotify_add_watch(inotify_, folder.c_str(), events) >= 0) ++watched;
  if (!watched) {
    Stop();
    return false;
  }
  const int in = inotify_, stop = stop_;
  thread_ = std::thread([in, stop, window, message] {
    for (;;) {
      pollfd fds[2] = {{in, POLLIN, 0}, {stop, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents) return;
      char buffer[8192];
      bool any = false;
      while (read(in, buffer, sizeof buffer) > 0) any = true;
      if (any && IsWindow(window)) PostMessageW(window, message, 0, 0);
    }
  });
  return true;
}

void ChangeWatch::Stop() {
  if (thread_.joinable()) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(stop_, &one, sizeof one);
    thread_.join();
  }
  if (inotify_ >= 0) close(inotify_);
  if (stop_ >= 0) close(stop_);
  inotify_ = stop_ = -1;
}

}  // namespace shellreg
