// Files dragged between this toolkit and another on a real X server: a GTK window that asks for
// the file list only at the drop gets every path, a target that moves what it gets leaves the
// files gone with the drag reported as a move, and files dragged from a GTK window reach a
// registered drop target with Shift as a move.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/x11_desktop.h"
#include "tests/support/file_helpers.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

namespace {

constexpr const char* kPython = "/usr/bin/python3";

struct Child {
  pid_t pid = -1;
  ~Child() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

pid_t Spawn(const std::string& display, const std::vector<std::string>& args, bool qt) {
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("DISPLAY", display.c_str(), 1);
    if (qt) setenv("QT_QPA_PLATFORM", "xcb", 1);
    unsetenv("PELLAVO_TEST_HOOKS");
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

::testing::AssertionResult HaveGtk() {
  if (std::system((std::string(kPython) + " -c \"import gi; gi.require_version('Gtk', '3.0'); "
                                           "from gi.repository import Gtk\" >/dev/null 2>&1")
                      .c_str()) == 0)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "GTK for Python is missing: install the Debian packages python3-gi and gir1.2-gtk-3.0"
            " (bash scripts/deps.sh installs every package the tests need)";
}

// Presses the left button in the middle of `from`, moves the pointer over `to` in steps (with
// Shift held when `shift`) and lets go there. Shift stays down (ReleaseShift lets it go): the
// target reads the keys when it handles the drop, which may come late under load.
void DragPointer(const testapp::X11Desktop& desk, unsigned long from, unsigned long to, bool shift) {
  const testapp::WindowBox s = desk.Box(from);
  const testapp::WindowBox t = desk.Box(to);
  const int sx = s.x + s.width / 2, sy = s.y + s.height / 2;
  const int tx = t.x + t.width / 2, ty = t.y + t.height / 2;
  std::ostringstream cmd;
  cmd << "xdotool mousemove " << sx << " " << sy << " sleep 0.3 mousedown 1 sleep 0.4";
  if (shift) cmd << " keydown shift";
  for (int i = 1; i <= 8; ++i) cmd << " mousemove " << sx + (tx - sx) * i / 8 << " " << sy + (ty - sy) * i / 8 << " sleep 0.15";
  cmd << " mousemove " << tx + 4 << " " << ty + 4 << " sleep 0.5 mouseup 1";
  desk.Run(cmd.str());
}

void ReleaseShift(const testapp::X11Desktop& desk) { desk.Run("xdotool keyup shift"); }

struct Outcome {
  std::string received;  // what the target wrote
  std::string source;    // what the source reported
};

// Drags `files` from the probe's window onto a GTK window that answers `action`.
Outcome DragOnto(const testapp::X11Desktop& desk, const std::string& dir, const std::vector<std::string>& files,
                 const std::string& action) {
  Outcome out;
  const std::string targetReport = dir + "/target-" + action + ".txt";
  const std::string sourceReport = dir + "/source-" + action + ".txt";
  Child target, source;
  target.pid = Spawn(desk.Display(),
                     {kPython, testtool::Program("gtk_drop_target.py"), targetReport, action}, false);
  EXPECT_TRUE(testapp::X11Desktop::WaitFor([&] { return testfiles::Exists(targetReport + ".ready"); }, std::chrono::seconds(20)))
      << "the GTK target did not start";
  const unsigned long targetWindow = desk.WindowOf(target.pid, std::chrono::seconds(20));
  std::vector<std::string> args{testtool::Program("dnd_probe"), "drag", sourceReport};
  args.insert(args.end(), files.begin(), files.end());
  source.pid = Spawn(desk.Display(), args, true);
  const unsigned long sourceWindow = desk.WindowOf(source.pid, std::chrono::seconds(20));
  EXPECT_NE(targetWindow, 0u);
  EXPECT_NE(sourceWindow, 0u);
  if (!targetWindow || !sourceWindow) return out;
  // Both windows must be mapped and placed before the pointer moves.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  DragPointer(desk, sourceWindow, targetWindow, false);
  testapp::X11Desktop::WaitFor([&] { return testfiles::Exists(targetReport) && testfiles::Exists(sourceReport); }, std::chrono::seconds(15));
  out.received = testfiles::Read(targetReport);
  out.source = testfiles::Read(sourceReport);
  return out;
}

class DragOutX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testtool::RequireTool("xdotool"));
    ASSERT_TRUE(HaveGtk());
    ASSERT_TRUE(desk_.Start(1000, 500));
    char tmpl[] = "/tmp/pellavo-dragout-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    dir_ = tmpl;
  }
  void TearDown() override {
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  std::vector<std::string> MakeFiles() {
    std::vector<std::string> files{dir_ + "/a b.jpg", dir_ + "/c.jpg"};
    for (const auto& f : files) std::ofstream(f) << "x";
    return files;
  }
  testapp::X11Desktop desk_;
  std::string dir_;
};

TEST_F(DragOutX11, ATargetThatAsksAtTheDropGetsTheFileList) {
  const std::vector<std::string> files = MakeFiles();
  const Outcome o = DragOnto(desk_, dir_, files, "copy");
  EXPECT_EQ(o.received, files[0] + "\n" + files[1] + "\nend\n");
  EXPECT_EQ(o.source, "hr=0x00040100 effect=1\n");
  EXPECT_TRUE(testfiles::Exists(files[0]));
  EXPECT_TRUE(testfiles::Exists(files[1]));
}

TEST_F(DragOutX11, AMovingTargetLeavesTheFilesGoneAndTheDragAMove) {
  const std::vector<std::string> files = MakeFiles();
  const Outcome o = DragOnto(desk_, dir_, files, "move");
  EXPECT_EQ(o.received, files[0] + "\n" + files[1] + "\nend\n");
  EXPECT_EQ(o.source, "hr=0x00040100 effect=2\n");
  EXPECT_TRUE(testapp::X11Desktop::WaitFor([&] { return !testfiles::Exists(files[0]) && !testfiles::Exists(files[1]); },
                                           std::chrono::seconds(5)));
}

TEST_F(DragOutX11, FilesFromAGtkWindowReachTheDropTarget) {
  const std::vector<std::string> files = MakeFiles();
  for (const bool shift : {false, true}) {
    SCOPED_TRACE(shift ? "with Shift" : "plain");
    const std::string targetReport = dir_ + (shift ? "/drop-move.txt" : "/drop-copy.txt");
    const std::string sourceReport = dir_ + (shift ? "/gtk-move.txt" : "/gtk-copy.txt");
    Child source, target;
    std::vector<std::string> args{kPython, testtool::Program("gtk_drag_source.py"), sourceReport};
    args.insert(args.end(), files.begin(), files.end());
    source.pid = Spawn(desk_.Display(), args, false);
    ASSERT_TRUE(testapp::X11Desktop::WaitFor([&] { return testfiles::Exists(sourceReport + ".ready"); },
                                             std::chrono::seconds(20)));
    const unsigned long sourceWindow = desk_.WindowOf(source.pid, std::chrono::seconds(20));
    target.pid = Spawn(desk_.Display(), {testtool::Program("dnd_probe"), "drop", targetReport}, true);
    const unsigned long targetWindow = desk_.WindowOf(target.pid, std::chrono::seconds(20));
    ASSERT_NE(sourceWindow, 0u);
    ASSERT_NE(targetWindow, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    DragPointer(desk_, sourceWindow, targetWindow, shift);
    const bool dropped =
        testapp::X11Desktop::WaitFor([&] { return testfiles::Exists(targetReport); }, std::chrono::seconds(15));
    if (shift) ReleaseShift(desk_);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(testfiles::Read(targetReport), std::string(shift ? "keys=4 effect=2\n" : "keys=0 effect=1\n") + files[0] +
                                                 "\n" + files[1] + "\nend\n");
  }
}

}  // namespace
