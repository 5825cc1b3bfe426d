// The editor toolbar's reaction on the screen: the hover fill across ten items and the
// thickness slider's thumb following a drag, each from the XTest pointer event to the pixel
// read back every 2 ms by XGetImage; in the same run the floor, a bare Qt widget filling a
// rectangle on hover; and the font list's own time (its log line) beside `fc-list : family`
// run as a process. Medians over the runs, interleaved editor and floor.
//
// usage: toolbar_latency --editor PATH [runs]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/child_stop.h"
#include "bench/support/stats.h"

extern char** environ;

namespace {

using benchsupport::Clock;
using benchsupport::Median;
using benchsupport::Ms;

// A sample that takes longer than this is dropped by the callers, not recorded as the limit.
constexpr double kLimitMs = 3000;

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
};

// Reads from the root window, so it sees what is on the screen, not what a client has drawn for
// itself. A failed read gives 0, which matches neither of the colours waited for.
unsigned long PixelAt(Display* dpy, int x, int y) {
  XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!img) return 0;
  const unsigned long p = XGetPixel(img, 0, 0) & 0xFFFFFF;
  XDestroyImage(img);
  return p;
}

// Each channel may be off by up to 8. That still separates the hover fill 0xE9E9EB from the
// floor's resting 0xFBFBFB, whose channels differ by 18, 18 and 16.
bool Near(unsigned long p, unsigned long want) {
  for (int shift : {0, 8, 16}) {
    const int a = static_cast<int>((p >> shift) & 0xFF), b = static_cast<int>((want >> shift) & 0xFF);
    if (std::abs(a - b) > 8) return false;
  }
  return true;
}

// Milliseconds from now until the pixel shows the colour; -1 past the limit.
double WaitForPixel(Display* dpy, Clock::time_point t0, int x, int y, unsigned long colour) {
  // The caller takes t0 before it sends the event, so the result covers the event's trip, the
  // repaint and the read back.
  while (Ms(Clock::now() - t0) < kLimitMs) {
    if (Near(PixelAt(dpy, x, y), colour)) return Ms(Clock::now() - t0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return -1;
}

void MoveTo(Display* dpy, int x, int y) {
  // The flush sends the request at once; otherwise it could sit in Xlib's buffer while the clock
  // runs.
  XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y, CurrentTime);
  XFlush(dpy);
}

void Button(Display* dpy, bool down) {
  XTestFakeButtonEvent(dpy, 1, down ? True : False, CurrentTime);
  XFlush(dpy);
}

// Starts args[0] with this process's environment plus env. posix_spawn does not search PATH, so
// args[0] has to be a path. Returns -1 when the start fails.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) envStrings.push_back(*e);
  for (const std::string& e : env) envStrings.push_back(e);
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The pointers are taken only once envStrings is complete, since a growing vector would move its
  // strings and leave them dangling.
  for (std::string& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The layout file's lines by their head ("item 3", "prop 100", "more").
std::map<std::string, Box> ReadLayout(const std::string& path) {
  std::map<std::string, Box> out;
  std::istringstream in(ReadAll(path));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::string kind, id;
    l >> kind;
    // A "more" line has no id: "more 5 6 7 8" is stored under "more", while "item 3 5 6 7 8" is
    // stored under "item 3".
    if (kind != "more") l >> id;
    Box b;
    // A line with fewer than four numbers is skipped, so a file read while still being written
    // yields just the entries it has so far.
    if (l >> b.x >> b.y >> b.w >> b.h) out[kind == "more" ? kind : kind + " " + id] = b;
  }
  return out;
}

// Polls every 20 ms and checks once more after the last sleep, so a condition met during that
// sleep still counts.
bool WaitFor(const std::function<bool()>& ready, int ms) {
  for (int i = 0; i < ms / 20; ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return ready();
}

void WriteBmp(const std::string& path, int w, int h) {
  // 54 bytes are the 14-byte file header and the 40-byte info header. The bytes not set below stay
  // zero, which also means no compression.
  std::string b(54, '\0');
  auto put32 = [&b](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<std::uint32_t>(54 + w * h * 4));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(w));
  put32(22, static_cast<std::uint32_t>(h));
  b[26] = 1;
  b[28] = 32;
  // At 32 bits a pixel the rows need no padding, so 640 x 400 takes 1,024,000 bytes after the
  // header. Every byte is 0x80, a plain grey.
  b.append(static_cast<std::size_t>(w * h * 4), static_cast<char>(0x80));
  std::ofstream(path, std::ios::binary) << b;
}

// Samples in milliseconds, holding just the probes that succeeded in time; fontMs stays -1 when no
// time was found in the log.
struct EditorRun {
  std::vector<double> hover, slider;
  double fontMs = -1;
};

EditorRun RunEditor(Display* dpy, const std::string& editor, const std::string& dir) {
  EditorRun run;
  const std::string layout = dir + "/layout.txt", image = dir + "/a.bmp";
  // A layout file left from before would satisfy the wait below before the new editor has written
  // its own.
  std::remove(layout.c_str());
  WriteBmp(image, 640, 400);
  const pid_t pid = Spawn({editor, "--theme", "light", image},
                          {"PELLAVO_EDITOR_TEST_LAYOUT=" + layout, "PELLAVO_EDITOR_LOG=1", "XDG_DATA_HOME=" + dir + "/data",
                           "XDG_CONFIG_HOME=" + dir + "/config"});
  std::map<std::string, Box> items;
  // Each poll reads the layout afresh, and items keeps the last reading for all the steps that
  // follow.
  if (!WaitFor([&] {
        items = ReadLayout(layout);
        return items.count("item 25") && items.count("prop 100");
      },
      15000)) {
    std::fprintf(stderr, "the editor showed no full toolbar layout\n");
    benchsupport::StopChild(pid);
    return run;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  // Hover across ten enabled, inactive items; the fill is probed at the item's lower left.
  for (int item : {0, 1, 3, 4, 5, 9, 10, 11, 14, 15}) {
    const Box b = items["item " + std::to_string(item)];
    const Clock::time_point t0 = Clock::now();
    MoveTo(dpy, b.x + b.w / 2, b.y + b.h / 2);
    const double ms = WaitForPixel(dpy, t0, b.x + 3, b.y + b.h - 4, 0xE9E9EB);
    if (ms >= 0) run.hover.push_back(ms);
  }
  // The thickness slider (Pen, 1..24): press at the left end, then drag; the thumb's accent
  // disc is probed at the value's position.
  const Box s = items["prop 100"];
  // The thumb's centre is taken to travel between points 8 px inside either end, which shortens
  // the usable length by 16 px.
  const int half = 8, start = s.x + half, length = s.w - 2 * half, cy = s.y + s.h / 2;
  MoveTo(dpy, start, cy);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Button(dpy, true);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // No two neighbouring values are equal, so each step has to move the thumb to a new place before
  // the probe can match.
  for (int v : {4, 8, 12, 16, 20, 24, 18, 10, 6, 2}) {
    // Values 1 to 24 span 23 steps. With a length of 230, v = 4 lands 30 px right of the start and
    // v = 24 at the far end.
    const int x = start + (v - 1) * length / 23;
    const Clock::time_point t0 = Clock::now();
    MoveTo(dpy, x, cy);
    const double ms = WaitForPixel(dpy, t0, x, cy, 0x005FB8);
    if (ms >= 0) run.slider.push_back(ms);
  }
  Button(dpy, false);
  // The Text tool builds the font list once; its time is in the log.
  const Box text = items["item 23"];
  MoveTo(dpy, text.x + text.w / 2, text.y + text.h / 2);
  Button(dpy, true);
  Button(dpy, false);
  const std::string log = dir + "/data/Pellavo/editor/PellavoEditor.log";
  // The click returns before the list is built, so the log is polled for up to 5 s. A timeout is
  // not an error: fontMs then stays -1.
  WaitFor([&] { return ReadAll(log).find("글꼴 목록") != std::string::npos; }, 5000);
  const std::string all = ReadAll(log);
  const std::size_t at = all.find("글꼴 목록");
  if (at != std::string::npos) {
    const std::size_t open = all.find('(', at);
    // atof reads the number right after the first parenthesis behind the phrase and stops at the
    // unit, so "(12.5 ms)" gives 12.5.
    if (open != std::string::npos) run.fontMs = std::atof(all.c_str() + open + 1);
  }
  benchsupport::StopChild(pid);
  return run;
}

std::vector<double> RunFloor(Display* dpy, const std::string& floor, const std::string& dir) {
  std::vector<double> out;
  const std::string where = dir + "/floor.txt";
  // This path is shared by all runs; without the removal the position of the previous run's window
  // could be read.
  std::remove(where.c_str());
  const pid_t pid = Spawn({floor, where}, {});
  Box b;
  WaitFor([&] {
    std::istringstream in(ReadAll(where));
    return static_cast<bool>(in >> b.x >> b.y >> b.w >> b.h);
  },
  10000);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (int i = 0; i < 10; ++i) {
    // The pointer first leaves the box and the widget gets 60 ms to repaint. Otherwise the fill
    // would still be there and the probe would match at once.
    MoveTo(dpy, b.x + b.w + 60, b.y + b.h / 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    const Clock::time_point t0 = Clock::now();
    MoveTo(dpy, b.x + b.w / 2, b.y + b.h / 2);
    const double ms = WaitForPixel(dpy, t0, b.x + 3, b.y + b.h - 4, 0xE9E9EB);
    if (ms >= 0) out.push_back(ms);
  }
  benchsupport::StopChild(pid);
  return out;
}

// The time includes starting the shell, which is there for the redirection, and waiting for it to
// exit.
double FcListMs() {
  const Clock::time_point t0 = Clock::now();
  const pid_t pid = Spawn({"/bin/sh", "-c", "fc-list : family > /dev/null"}, {});
  if (pid > 0) waitpid(pid, nullptr, 0);
  return Ms(Clock::now() - t0);
}

}  // namespace

int main(int argc, char** argv) {
  std::string editor;
  int runs = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--editor" && i + 1 < argc) editor = argv[++i];
    else runs = std::max(1, std::atoi(argv[i]));
  }
  if (editor.empty()) {
    std::fprintf(stderr, "usage: toolbar_latency --editor PATH [runs]\n");
    return 2;
  }
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fprintf(stderr, "no X display (run it through run.sh)\n");
    return 2;
  }
  // Keeps the slash: "/b/editor" gives "/b/". Without a slash rfind returns npos, npos + 1 wraps
  // to 0 and bin is empty.
  const std::string bin = editor.substr(0, editor.rfind('/') + 1);
  char pattern[] = "/tmp/toolbar_latency.XXXXXX";
  // mkdtemp fills in the X's of pattern in place, so pattern holds the real name afterwards.
  const std::string dir = mkdtemp(pattern) ? pattern : "/tmp";
  std::vector<double> hover, slider, floorMs, fonts, fcList;
  for (int r = 0; r < runs; ++r) {
    // A fresh profile for every run: the last tool (Text, from the font step) is not restored.
    const std::string runDir = dir + "/run" + std::to_string(r);
    mkdir(runDir.c_str(), 0700);
    EditorRun e = RunEditor(dpy, editor, runDir);
    hover.insert(hover.end(), e.hover.begin(), e.hover.end());
    slider.insert(slider.end(), e.slider.begin(), e.slider.end());
    if (e.fontMs >= 0) fonts.push_back(e.fontMs);
    const std::vector<double> f = RunFloor(dpy, bin + "toolbar_floor", dir);
    floorMs.insert(floorMs.end(), f.begin(), f.end());
    fcList.push_back(FcListMs());
  }
  std::printf("hover editor_ms=%.1f floor_ms=%.1f (n=%zu, %zu)\n", Median(hover), Median(floorMs), hover.size(),
              floorMs.size());
  std::printf("slider editor_ms=%.1f (n=%zu)\n", Median(slider), slider.size());
  std::printf("fonts ms=%.1f fc_list_ms=%.1f\n", Median(fonts), Median(fcList));
  XCloseDisplay(dpy);
  // Only missing hover or slider samples make the run fail; the floor and font figures do not
  // affect the exit code.
  return hover.empty() || slider.empty() ? 1 : 0;
}
