// The diagnostic log is one session per process, so each case runs in a child process
// that begins a session, logs, ends it, and leaves perf.log for the parent to read.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/base/perf_log.h"
#include "core/base/regsettings.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_env.h"

namespace {

struct Session {
  std::string dataHome;
  std::string Log() const { return dataHome + "/Pellavo/perf.log"; }
  std::string Old() const { return dataHome + "/Pellavo/perf.old"; }
};

// Runs body in a child with its own XDG_DATA_HOME and the given PELLAVO_PERFLOG.
Session RunChild(const char* perflogEnv, const std::function<void()>& body) {
  Session s{testenv::MakeTempDir("perf")};
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("XDG_DATA_HOME", s.dataHome.c_str(), 1);
    if (perflogEnv) setenv("PELLAVO_PERFLOG", perflogEnv, 1); else unsetenv("PELLAVO_PERFLOG");
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return s;
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The message part of a line: everything after "t=… [tag] ".
std::string MessageOf(const std::string& line, std::string* tag = nullptr) {
  const auto open = line.find(" [");
  const auto close = line.find("] ", open);
  if (tag) *tag = line.substr(open + 2, close - open - 2);
  return line.substr(close + 2);
}

std::vector<std::string> MessagesTagged(const std::vector<std::string>& lines, const std::string& wanted) {
  std::vector<std::string> out;
  for (const auto& l : lines) {
    std::string tag;
    std::string msg = MessageOf(l, &tag);
    if (tag == wanted) out.push_back(msg);
  }
  return out;
}

TEST(PerfLog, SessionStartsWithItsLinesAndEndsWithEverythingWritten) {
  const Session s = RunChild("1", [] {
    perf::BeginSession();
    usleep(50 * 1000);  // the writer announces itself once it runs
    for (int i = 0; i < 1000; ++i) perf::Log("nav", "line %d", i);
    perf::EndSession();
    perf::Log("nav", "after the end");
  });
  const auto lines = ReadLines(s.Log());
  ASSERT_GE(lines.size(), 1002u);
  EXPECT_EQ(lines[0], "t=0.000 [startup] session component=Pellavo");
  EXPECT_NE(lines[1].find("[startup] perf writer tid="), std::string::npos) << lines[1];
  const auto nav = MessagesTagged(lines, "nav");
  ASSERT_EQ(nav.size(), 1000u);  // nothing lost, nothing after the end
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(nav[i], "line " + std::to_string(i));
}

TEST(PerfLog, EnvironmentDecidesExactlyElseDiagLog) {
  struct Case {
    const char* env;
    DWORD diagLog;
    bool written;
  };
  const Case cases[] = {{"1", 0, true},     {"0", 1, false},   {"yes", 1, true}, {"10", 0, false},
                        {nullptr, 1, true}, {nullptr, 0, false}};
  for (const Case& c : cases) {
    const DWORD diagLog = c.diagLog;
    const Session s = RunChild(c.env, [diagLog] {
      regsettings::WriteDword(L"DiagLog", diagLog);
      perf::BeginSession();
      perf::Log("t", "x");
      perf::EndSession();
      regsettings::WriteDword(L"DiagLog", 0);
    });
    EXPECT_EQ(std::filesystem::exists(s.Log()), c.written) << (c.env ? c.env : "(unset)") << " DiagLog=" << c.diagLog;
  }
}

TEST(PerfLog, MessagesAreCutFoldedAndTagged) {
  const Session s = RunChild("1", [] {
    perf::BeginSession();
    perf::Log("cut", "%s", std::string(3000, 'x').c_str());
    // byte 2037 is the second byte of a two-byte character
    perf::Log("utf8", "%s%s%s", std::string(2036, 'y').c_str(), "\xC3\xA9", std::string(100, 'z').c_str());
    perf::Log("fold", "a\r\n\r\nb");
    perf::Log("fold", "a\n b");
    perf::Log("fold", "a \n");
    perf::Log("fold", "a ");
    perf::Log("fold", "\nlead");
    perf::Log(nullptr, "untagged");
    perf::EndSession();
  });
  const auto lines = ReadLines(s.Log());
  const auto cut = MessagesTagged(lines, "cut");
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0], std::string(2037, 'x') + "\xE2\x80\xA6[trunc]");
  const auto utf8 = MessagesTagged(lines, "utf8");
  ASSERT_EQ(utf8.size(), 1u);
  EXPECT_EQ(utf8[0], std::string(2036, 'y') + "\xE2\x80\xA6[trunc]");
  const auto fold = MessagesTagged(lines, "fold");
  EXPECT_EQ(fold, (std::vector<std::string>{"a b", "a b", "a", "a ", "lead"}));
  EXPECT_EQ(MessagesTagged(lines, "?"), std::vector<std::string>{"untagged"});
}

TEST(PerfLog, RotatesAtTwentyMebibytes) {
  const Session s = RunChild("1", [] {
    perf::BeginSession();
    const std::string chunk(1000, 'r');
    for (int i = 0; i < 21 * 1100; ++i) perf::Log("fill", "%s", chunk.c_str());
    perf::Log("tail", "last");
    perf::EndSession();
  });
  ASSERT_TRUE(std::filesystem::exists(s.Old()));
  EXPECT_GE(std::filesystem::file_size(s.Old()), 20u * 1024 * 1024);
  const auto lines = ReadLines(s.Log());
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("[startup] log rotated moved=1"), std::string::npos);
  EXPECT_EQ(MessagesTagged(lines, "tail"), std::vector<std::string>{"last"});
}

// A child process logging into dataHome: it begins its session, says so on `ready`, waits
// for a byte on `go`, logs `count` lines "<who> <i>" of `width` bytes, says so on `ready`,
// and ends its session after one more byte on `go`.
pid_t StartWriter(const std::string& dataHome, const std::string& who, int count, size_t width, int ready[2],
                  int go[2]) {
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    setenv("PELLAVO_PERFLOG", "1", 1);
    perf::BeginSession();
    perf::Log("who", "%s", who.c_str());
    (void)!write(ready[1], "r", 1);
    char b;
    (void)!read(go[0], &b, 1);
    const std::string pad(width, 'p');
    for (int i = 0; i < count; ++i) perf::Log("line", "%s %d %s", who.c_str(), i, pad.c_str());
    usleep(50 * 1000);  // the writer thread empties the queue
    (void)!write(ready[1], "d", 1);
    (void)!read(go[0], &b, 1);
    perf::EndSession();
    _exit(0);
  }
  char b;
  (void)!read(ready[0], &b, 1);
  return pid;
}

struct Pipe {
  int fd[2] = {-1, -1};
  Pipe() { EXPECT_EQ(pipe(fd), 0); }
  ~Pipe() {
    close(fd[0]);
    close(fd[1]);
  }
};

bool ExitedCleanly(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Every "line" message of both files, and whether any byte was NUL.
std::vector<std::string> LineMessages(const Session& s, bool& sawNul) {
  sawNul = false;
  std::vector<std::string> out;
  for (const std::string& path : {s.Old(), s.Log()}) {
    std::ifstream in(path, std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (all.find('\0') != std::string::npos) sawNul = true;
    std::istringstream lines(all);
    for (std::string line; std::getline(lines, line);) {
      std::string tag;
      const std::string msg = MessageOf(line, &tag);
      if (tag == "line") out.push_back(msg.substr(0, msg.find(" p")));
    }
  }
  return out;
}

std::vector<std::string> Expected(const std::string& who, int count) {
  std::vector<std::string> v;
  for (int i = 0; i < count; ++i) v.push_back(who + " " + std::to_string(i));
  return v;
}

TEST(PerfLog, SecondProcessKeepsTheFirstOnesLines) {
  const Session s{testenv::MakeTempDir("perf2")};
  Pipe ready, goA, goB;
  char done;
  const pid_t a = StartWriter(s.dataHome, "A", 200, 40, ready.fd, goA.fd);
  (void)!write(goA.fd[1], "g", 1);
  (void)!read(ready.fd[0], &done, 1);  // A's lines are in the file and A still logs
  const pid_t b = StartWriter(s.dataHome, "B", 200, 40, ready.fd, goB.fd);
  (void)!write(goB.fd[1], "g", 1);
  (void)!read(ready.fd[0], &done, 1);
  (void)!write(goB.fd[1], "e", 1);
  (void)!write(goA.fd[1], "e", 1);
  ASSERT_TRUE(ExitedCleanly(a));
  ASSERT_TRUE(ExitedCleanly(b));
  const auto lines = ReadLines(s.Log());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "t=0.000 [startup] session component=Pellavo");  // A's start, not cut by B's
  EXPECT_EQ(MessagesTagged(lines, "who"), (std::vector<std::string>{"A", "B"}));
  bool nul = false;
  auto got = LineMessages(s, nul);
  EXPECT_FALSE(nul);
  std::sort(got.begin(), got.end());
  auto want = Expected("A", 200);
  const auto fromB = Expected("B", 200);
  want.insert(want.end(), fromB.begin(), fromB.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
}

TEST(PerfLog, ProcessesWritingAtOnceRotateOnceAtTheFilesSizeAndLoseNoLine) {
  // Together past 20 MiB, each alone below it: the file's size decides, and one process
  // moves the file while the other follows it.
  const Session s{testenv::MakeTempDir("perf3")};
  Pipe ready, go;
  constexpr int kLines = 13 * 1024;
  const pid_t a = StartWriter(s.dataHome, "A", kLines, 1000, ready.fd, go.fd);
  const pid_t b = StartWriter(s.dataHome, "B", kLines, 1000, ready.fd, go.fd);
  (void)!write(go.fd[1], "gg", 2);
  char done[2];
  (void)!read(ready.fd[0], &done[0], 1);
  (void)!read(ready.fd[0], &done[1], 1);
  (void)!write(go.fd[1], "ee", 2);
  ASSERT_TRUE(ExitedCleanly(a));
  ASSERT_TRUE(ExitedCleanly(b));
  ASSERT_TRUE(std::filesystem::exists(s.Old()));
  EXPECT_GE(std::filesystem::file_size(s.Old()), 20u * 1024 * 1024);
  EXPECT_LT(std::filesystem::file_size(s.Log()), 20u * 1024 * 1024);
  const auto lines = ReadLines(s.Log());
  int rotations = 0;
  for (const auto& m : MessagesTagged(lines, "startup")) rotations += m == "log rotated moved=1";
  EXPECT_EQ(rotations, 1);
  bool nul = false;
  auto got = LineMessages(s, nul);
  EXPECT_FALSE(nul);
  std::sort(got.begin(), got.end());
  auto want = Expected("A", kLines);
  const auto fromB = Expected("B", kLines);
  want.insert(want.end(), fromB.begin(), fromB.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want);
}

TEST(PerfLog, SwitchingOffAndOnAppendsToTheSameFile) {
  const Session s = RunChild(nullptr, [] {
    perf::BeginSession();  // off: no environment decision and no DiagLog
    perf::Log("before", "dropped");
    perf::SetDiagLogEnabled(true, false);
    perf::Log("one", "first");
    perf::SetDiagLogEnabled(false, false);
    perf::Log("gap", "dropped");
    perf::SetDiagLogEnabled(true, false);
    perf::Log("two", "second");
    perf::EndSession();
  });
  const auto lines = ReadLines(s.Log());
  EXPECT_TRUE(MessagesTagged(lines, "before").empty());
  EXPECT_TRUE(MessagesTagged(lines, "gap").empty());
  EXPECT_EQ(MessagesTagged(lines, "one"), std::vector<std::string>{"first"});
  EXPECT_EQ(MessagesTagged(lines, "two"), std::vector<std::string>{"second"});
  const auto startup = MessagesTagged(lines, "startup");
  int sessionOn = 0;
  for (const auto& m : startup) sessionOn += m == "session component=Pellavo (diag log on)";
  EXPECT_EQ(sessionOn, 2);
  EXPECT_NE(std::find(startup.begin(), startup.end(), "diag log off (user)"), startup.end());
}

TEST(PerfLog, EnvironmentOverridesTheUserSwitch) {
  const Session s = RunChild("0", [] {
    perf::BeginSession();
    perf::SetDiagLogEnabled(true, false);
    perf::Log("x", "y");
    perf::EndSession();
  });
  EXPECT_FALSE(std::filesystem::exists(s.Log()));
}

TEST(PerfLog, ScopeTimerLogsLabelAndMilliseconds) {
  const Session s = RunChild("1", [] {
    perf::BeginSession();
    { perf::ScopeTimer t("timer", "decode"); }
    perf::EndSession();
  });
  const auto msgs = MessagesTagged(ReadLines(s.Log()), "timer");
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].rfind("decode ", 0), 0u);
  EXPECT_EQ(msgs[0].substr(msgs[0].size() - 2), "ms");
}

// A wait on a capture asks for a line again until it comes: the first look, made before the
// line is written, neither ends the capture nor keeps the wait from seeing the line, and
// the final text holds it too. (A look that ended the capture would leave the wait blind.)
TEST(PerfLog, ACaptureSeesALineWrittenAfterItsFirstLook) {
  const Session s = RunChild(nullptr, [] {
    LogCapture log;
    int code = log.Sees("the awaited line") ? 1 : 0;
    perf::Log("wait", "the awaited line");
    bool seen = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(seen = log.Sees("the awaited line")) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (!seen) code |= 2;
    if (!log.Has("the awaited line") || !log.Sees("the awaited line")) code |= 4;
    perf::EndSession();
    _exit(code);
  });
  EXPECT_EQ(MessagesTagged(ReadLines(s.Log()), "wait"), std::vector<std::string>{"the awaited line"});
}

}  // namespace
