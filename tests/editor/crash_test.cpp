// The crash reports: with the log on a fatal signal or abort() writes its report and its log
// line and the process still dies of the signal; old reports are pruned to five; with the log
// off no handler is installed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "editor/base/editor_crash.h"
#include "editor/base/editor_log.h"
#include "tests/editor/editor_files.h"

namespace {

namespace fs = std::filesystem;

// Runs `crash` in a child with the log on; the signal that ended the child (0 when it did not die of one).
int CrashChild(void (*crash)()) {
  // The crash happens in a forked child, so the signal ends that process while the test binary
  // lives on to read the wait status and the files left behind.
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("PELLAVO_EDITOR_LOG", "1", 1);
    editorlog::Start();
    // An ordinary exit makes the function return 0, which equals none of the expected signals.
    // _exit also skips the exit handlers and buffered output inherited from the parent.
    if (!editorcrash::Installed()) _exit(3);
    crash();
    _exit(4);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

std::string OneReport() {
  std::string found;
  // With several matching reports the last one visited wins, so callers start from an emptied
  // folder.
  for (const auto& e : fs::directory_iterator(editortest::LogFolder())) {
    const std::string name = e.path().filename().string();
    if (name.rfind("PellavoEditor_", 0) == 0 && e.path().extension() == ".crash") found = e.path().string();
  }
  return found;
}

class EditorCrash : public ::testing::Test {
 protected:
  void SetUp() override {
    editorlog::Close();
    editortest::ClearLogFolder();
  }
};

// Pairs a way to crash with the signal that must end the child and the code that must stand in its
// report.
struct CrashCase {
  const char* name;
  void (*crash)();
  int signal;
  const char* code;
};

// The volatile access keeps the compiler from dropping the write through null.
void Segv() { *static_cast<volatile int*>(nullptr) = 1; }
void Abort() { std::abort(); }
// raise() delivers the signal without needing a real hardware fault, as do the two functions
// below.
void Bus() { raise(SIGBUS); }
void Fpe() { raise(SIGFPE); }
void Ill() { raise(SIGILL); }

// SIGSEGV and SIGBUS share one code, so only the sig= number tells their reports apart.
const CrashCase kCrashes[] = {
    {"segv", Segv, SIGSEGV, "0xC0000005"}, {"abort", Abort, SIGABRT, "0xE0524441"},
    {"bus", Bus, SIGBUS, "0xC0000005"},    {"fpe", Fpe, SIGFPE, "0xC0000094"},
    {"ill", Ill, SIGILL, "0xC000001D"},
};

class EditorCrashes : public ::testing::TestWithParam<CrashCase> {
 protected:
  void SetUp() override {
    // The child inherits this process's log state through fork, so the log is closed and the
    // folder emptied first; what is found later comes from the child.
    editorlog::Close();
    editortest::ClearLogFolder();
  }
};

TEST_P(EditorCrashes, WriteTheReportAndTheLineThenDieOfTheSignal) {
  const CrashCase& c = GetParam();
  EXPECT_EQ(CrashChild(c.crash), c.signal);
  const std::string report = OneReport();
  ASSERT_FALSE(report.empty());
  const std::string line = editortest::MessageStartingWith("[Crash] code=");
  // rfind from position 0 is a starts-with test. The space after the number stops 11 from matching
  // a longer number such as 110.
  EXPECT_EQ(line.rfind(std::string("[Crash] code=") + c.code + " sig=" + std::to_string(c.signal) + " ", 0), 0u) << line;
  EXPECT_NE(line.find(" dump=" + report), std::string::npos) << line;
  const std::string text = editortest::ReadFile(report);
  EXPECT_NE(text.find(std::string("code=") + c.code + " sig=" + std::to_string(c.signal)), std::string::npos) << text;
  EXPECT_NE(text.find("\nbacktrace:\n"), std::string::npos);
  EXPECT_NE(text.find("\nmaps:\n"), std::string::npos);
  EXPECT_NE(text.find("[stack]"), std::string::npos) << "a copy of /proc/self/maps";
}

// Each case is named by its own text, so a failure reads as segv or abort instead of an index.
INSTANTIATE_TEST_SUITE_P(Signals, EditorCrashes, ::testing::ValuesIn(kCrashes),
                         [](const ::testing::TestParamInfo<CrashCase>& info) { return std::string(info.param.name); });

TEST_F(EditorCrash, OfSevenOldReportsTheFiveNewestStay) {
  fs::create_directories(editortest::LogFolder());
  for (int i = 1; i <= 7; ++i) {
    // The dates run from 20200101 to 20200107, in the order the files are written, so 1 and 2 are
    // the oldest by either measure.
    editortest::WriteFile(editortest::LogFolder() + "/PellavoEditor_2020010" + std::to_string(i) + "_000000_1.crash", "x");
  }
  // This name lacks the PellavoEditor_ prefix, so it must neither count towards the five nor be
  // removed.
  editortest::WriteFile(editortest::LogFolder() + "/other.crash", "x");
  setenv("PELLAVO_EDITOR_LOG", "1", 1);
  editorlog::Start();
  EXPECT_TRUE(editorcrash::Installed());
  EXPECT_FALSE(fs::exists(editortest::LogFolder() + "/PellavoEditor_20200101_000000_1.crash"));
  EXPECT_FALSE(fs::exists(editortest::LogFolder() + "/PellavoEditor_20200102_000000_1.crash"));
  EXPECT_TRUE(fs::exists(editortest::LogFolder() + "/PellavoEditor_20200103_000000_1.crash"));
  EXPECT_TRUE(fs::exists(editortest::LogFolder() + "/other.crash"));
  // Seven reports less the limit of five gives the two removals named in the line.
  EXPECT_TRUE(editortest::HasMessage("[Crash] 덤프 핸들러 설치 — 상한 5개 · 정리 2개 · 폴더 " + editortest::LogFolder()));
  editorcrash::Uninstall();
  editorlog::Close();
}

TEST_F(EditorCrash, WithTheLogOffNoHandlerIsInstalled) {
  unsetenv("PELLAVO_EDITOR_LOG");
  editorlog::Start();
  EXPECT_FALSE(editorcrash::Installed());
  struct sigaction now;
  // Passing null as the new action only queries the current one, so the check itself changes
  // nothing.
  sigaction(SIGSEGV, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
  setenv("PELLAVO_EDITOR_LOG", "1", 1);
  editorlog::Start();
  ASSERT_TRUE(editorcrash::Installed());
  editorcrash::Uninstall();
  sigaction(SIGSEGV, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
  editorlog::Close();
}

}  // namespace
