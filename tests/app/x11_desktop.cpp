#include "tests/app/x11_desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

namespace testapp {
namespace {

void Stop(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

// The child's own messages go nowhere (the test reports what went wrong).
void Quiet() {
  const int null = open("/dev/null", O_WRONLY);
  if (null < 0) return;
  dup2(null, STDOUT_FILENO);
  dup2(null, STDERR_FILENO);
}

int Field(const std::string& shell, const std::string& name) {
  const std::string key = "\n" + name + "=";
  const std::size_t at = ("\n" + shell).find(key);
  return at == std::string::npos ? -1 : std::atoi(shell.c_str() + at + key.size() - 1);
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const WindowBox& box) {
  return out << box.width << "x" << box.height << "+" << box.x << "+" << box.y;
}

X11Desktop::~X11Desktop() {
  Stop(manager_);
  Stop(server_);
}

::testing::AssertionResult X11Desktop::Start(int width, int height) {
  for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop"}) {
    if (::testing::AssertionResult have = testtool::RequireTool(tool); !have) return have;
  }
  // A window manager that ends at once is tried once more, on a new server: in a run of every
  // test at once, an openbox has ended with status 1 right after its server came up.
  ::testing::AssertionResult started = StartOnce(width, height);
  if (started || manager_ != -1 || server_ == -1) return started;
  Stop(server_);
  return StartOnce(width, height) << " (second try)";
}

::testing::AssertionResult X11Desktop::StartOnce(int width, int height) {
  // The server picks a free display itself and writes its number to the pipe.
  int fds[2];
  if (pipe(fds) != 0) return ::testing::AssertionFailure() << "no pipe for Xvfb";
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  const pid_t self = getpid();
  server_ = fork();
  if (server_ == 0) {
    testenv::EndWithParent(self);
    close(fds[0]);
    Quiet();  // the server reports each display it finds taken on its way
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  while (poll(&p, 1, 10000) > 0) {
    char c = 0;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) return ::testing::AssertionFailure() << "Xvfb gave no display number within 10 s";
  display_ = ":" + number;

  // The manager's messages go to a file of the test's own, read back only when it ends.
  const std::string said = testenv::MakeTempDir("openbox") + "/openbox.txt";
  manager_ = fork();
  if (manager_ == 0) {
    testenv::EndWithParent(self);
    setenv("DISPLAY", display_.c_str(), 1);
    const int out = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out >= 0) {
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
    } else {
      Quiet();
    }
    execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The manager is up once it has named its check window on the root window. A manager that
  // ended meanwhile is said at once, with how it ended and what it wrote (less the menu file
  // Debian's openbox misses, which no test needs); a slow one (a machine running every test at
  // once) is given a minute.
  int status = 0;
  bool ended = false;
  const bool managed = WaitFor(
      [&] {
        if (!ended && waitpid(manager_, &status, WNOHANG) == manager_) ended = true;
        return ended || Run("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos;
      },
      std::chrono::seconds(60));
  if (ended) {
    manager_ = -1;
    std::string words;
    std::ifstream in(said);
    for (std::string line; std::getline(in, line);)
      if (line.find("debian-menu.xml") == std::string::npos) words += (words.empty() ? "" : " / ") + line;
    return ::testing::AssertionFailure() << "openbox on " << display_ << " ended with status " << status
                                         << (words.empty() ? "" : ": " + words);
  }
  if (!managed) return ::testing::AssertionFailure() << "openbox did not take " << display_ << " within 60 s";
  return ::testing::AssertionSuccess();
}

std::string X11Desktop::Run(const std::string& command) const {
  return testtool::Run("DISPLAY=" + display_ + " " + command + " 2>/dev/null");
}

std::vector<unsigned long> X11Desktop::ShownWindows(pid_t pid) const {
  std::istringstream ids(Run("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null"));
  std::vector<unsigned long> windows;
  for (unsigned long id = 0; ids >> id;) windows.push_back(id);
  return windows;
}

unsigned long X11Desktop::WindowOf(pid_t pid, std::chrono::milliseconds limit) const {
  unsigned long window = 0;
  WaitFor(
      [&] {
        const std::vector<unsigned long> shown = ShownWindows(pid);
        window = shown.empty() ? 0 : shown.front();
        return window != 0;
      },
      limit);
  return window;
}

WindowBox X11Desktop::Box(unsigned long window) const {
  const std::string shell = Run("xdotool getwindowgeometry --shell " + std::to_string(window));
  return WindowBox{Field(shell, "X"), Field(shell, "Y"), Field(shell, "WIDTH"), Field(shell, "HEIGHT")};
}

bool X11Desktop::Maximized(unsigned long window) const {
  const std::string state = Run("xprop -id " + std::to_string(window) + " _NET_WM_STATE");
  return state.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos &&
         state.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos;
}

bool X11Desktop::WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

}  // namespace testapp
