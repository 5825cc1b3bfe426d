// The editor log: its lines, its switches, the rotation at 4 MiB, following a file another
// process rotated, and a folder that is not the user's own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "editor/base/editor_crash.h"
#include "editor/base/editor_log.h"
#include "editor/base/editor_settings.h"
#include "platform/registry/registry.h"
#include "tests/editor/editor_files.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using editortest::LogFile;

// The log is one per process, not an object of the fixture, so a test that leaves it open or
// switched on would affect the next one.
class EditorLog : public ::testing::Test {
 protected:
  // Close comes before the folder is cleared, so the log does not hold a file that is being
  // removed.
  void SetUp() override {
    editorlog::Close();
    editortest::ClearLogFolder();
    unsetenv("PELLAVO_EDITOR_LOG");
  }
  void TearDown() override {
    editorcrash::Uninstall();
    editorlog::Close();
  }
  // The variable must be set before Start, which is where the switches are read. ASSERT_TRUE needs
  // a function returning void, and a failure leaves just this helper, not the calling test.
  static void StartOn() {
    setenv("PELLAVO_EDITOR_LOG", "1", 1);
    editorlog::Start();
    ASSERT_TRUE(editorlog::IsOn());
  }
};

TEST_F(EditorLog, LinesCarryTheTimeAndEndWithCrLf) {
  StartOn();
  editorlog::Log(L"[Host] 종료 코드=%d %s", 7, L"넓은 글");
  editorlog::Close();
  const std::string text = editortest::ReadFile(LogFile());
  // The prefix is 26 characters: 23 for the time and 3 for the separator. Other tests count with
  // this 26.
  const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \| [^\r\n]*\r\n)");
  std::string rest = text;
  int lines = 0;
  // match_continuous ties each match to the start of what is left, so stray bytes between lines
  // stop the loop and show up in rest.
  for (std::smatch m; std::regex_search(rest, m, line, std::regex_constants::match_continuous); rest = m.suffix()) ++lines;
  EXPECT_TRUE(rest.empty()) << text;
  // At least the opening line, the logged line and the closing line.
  EXPECT_GE(lines, 3);
  const auto m = editortest::LogMessages();
  EXPECT_EQ(m.front(), "===== PellavoEditor 시작 =====");
  EXPECT_TRUE(editortest::HasMessage("[Host] 종료 코드=7 넓은 글"));
  EXPECT_EQ(m.back(), "===== PellavoEditor 종료 =====");
  struct stat st;
  ASSERT_EQ(stat(LogFile().c_str(), &st), 0);
  // The log file and its folder are open to their owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(editortest::LogFolder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(EditorLog, OffWithoutASwitchAndOnByEachSwitch) {
  editorlog::Start();
  EXPECT_FALSE(editorlog::IsOn());
  EXPECT_FALSE(editorcrash::Installed());
  // Logging while off must not even create the file.
  editorlog::Log(L"nothing");
  EXPECT_FALSE(fs::exists(LogFile()));
  HKEY k = editorsettings::OpenKeyForWrite();
  plat::RegSetDword(k, L"LogEnabled", 1);
  RegCloseKey(k);
  editorlog::Start();
  EXPECT_TRUE(editorlog::IsOn());
  // The first switch is fully undone before the second is tried; otherwise LogEnabled could be
  // what turns the log on below.
  editorcrash::Uninstall();
  editorlog::Close();
  RegDeleteTreeW(HKEY_CURRENT_USER, editorsettings::kEditorKey);
  HKEY viewer = nullptr;
  RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Pellavo", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &viewer, nullptr);
  plat::RegSetDword(viewer, L"DiagLog", 1);
  editorlog::Start();
  EXPECT_TRUE(editorlog::IsOn());
  // The registry value would outlive the test and switch the log on in later ones.
  RegDeleteValueW(viewer, L"DiagLog");
  RegCloseKey(viewer);
}

TEST_F(EditorLog, ALongLineIsCutAndStillEndsTheLine) {
  StartOn();
  editorlog::Log(L"%s", std::wstring(5000, L'가').c_str());
  editorlog::Log(L"after");
  editorlog::Close();
  const auto m = editortest::LogMessages();
  std::string cut;
  for (const auto& s : m) {
    // rfind with position 0 tests whether the message starts with the character.
    if (s.rfind("가", 0) == 0) cut = s;
  }
  // 26 of the characters go to the time prefix and 3 more are kept free. The rest is multiplied by
  // 3 because 가 takes three bytes in UTF-8, so the cut also never splits a character.
  EXPECT_EQ(cut.size(), (editorlog::kLineChars - 3 - 26) * 3);
  EXPECT_TRUE(editortest::HasMessage("after"));
}

TEST_F(EditorLog, ExactlyTheLimitStaysOneByteMoreRotates) {
  fs::create_directories(editortest::LogFolder());
  // Exactly at the limit: Start must not rotate yet, as the limit has to be passed.
  editortest::WriteFile(LogFile(), std::string(editorlog::kRotateBytes, 'a'));
  StartOn();
  editorlog::Close();
  // Not rotated at start: the opening line went into the full file, which then passed the limit.
  const std::string full = editortest::ReadFile(LogFile() + ".1");
  // The opening message begins after the filler and the 26 characters of its own prefix, which
  // shows that it was appended to the full file.
  EXPECT_EQ(full.find("===== PellavoEditor 시작 ====="), editorlog::kRotateBytes + 26);
  fs::remove(LogFile() + ".1");
  // One byte over, so this time Start rotates before it writes the opening line.
  editortest::WriteFile(LogFile(), std::string(editorlog::kRotateBytes + 1, 'b'));
  editortest::WriteFile(LogFile() + ".1", "older");
  editortest::WriteFile(LogFile() + ".2", "oldest");
  StartOn();
  EXPECT_EQ(fs::file_size(LogFile() + ".1"), editorlog::kRotateBytes + 1);
  // The files move up by one: .1 becomes .2, and the former .2 is lost.
  EXPECT_EQ(editortest::ReadFile(LogFile() + ".2"), "older");
  EXPECT_EQ(editortest::LogMessages().front(), "===== PellavoEditor 시작 =====");
}

TEST_F(EditorLog, TheFileRotatesWhenALineCrossesTheLimit) {
  fs::create_directories(editortest::LogFolder());
  // Leaves room for 200 bytes. The opening line takes 60 and each line below 34, so the limit is
  // passed within the loop.
  editortest::WriteFile(LogFile(), std::string(editorlog::kRotateBytes - 200, 'a'));
  StartOn();
  for (int i = 0; i < 10; ++i) editorlog::Log(L"line %d", i);
  EXPECT_EQ(editorlog::GetCounters().rotations, 1u);
  // The line that crosses the limit is still written to the old file, which therefore ends up
  // larger than the limit.
  EXPECT_GT(fs::file_size(LogFile() + ".1"), editorlog::kRotateBytes);
  EXPECT_LT(fs::file_size(LogFile()), 1000u);
}

TEST_F(EditorLog, WhatAnotherProcessWroteAfterItsRotationStays) {
  fs::create_directories(editortest::LogFolder());
  // Room for 400 bytes: enough for what Start writes, as the next check confirms, but not for the
  // twenty lines below, which take at least 50 bytes each.
  editortest::WriteFile(LogFile(), std::string(editorlog::kRotateBytes - 400, 'a'));
  StartOn();
  ASSERT_EQ(editorlog::GetCounters().rotations, 0u);
  // Another process passed the limit first: it rotated and wrote its line into the new file.
  fs::rename(LogFile(), LogFile() + ".1");
  editortest::WriteFile(LogFile(), "2026-01-01 00:00:00.000 | other process\r\n");
  // The open file is now the one named .1. When it passes the limit, the log must notice that the
  // name belongs to another file and move there. Rotating instead would push the other process's
  // line into .1.
  for (int i = 0; i < 20; ++i) editorlog::Log(L"line %d of this process", i);
  EXPECT_TRUE(editortest::HasMessage("other process"));
  EXPECT_TRUE(editortest::HasMessage("line 19 of this process"));
  EXPECT_EQ(editorlog::GetCounters().rotations, 0u) << "the file another process rotated is not rotated again";
  EXPECT_FALSE(fs::exists(LogFile() + ".2"));
}

TEST_F(EditorLog, AFileRotatedByAnotherProcessIsFollowedWithinASecond) {
  StartOn();
  editorlog::Log(L"before");
  // Another process's rotation: the file moves to .1 and a new one takes the name.
  fs::rename(LogFile(), LogFile() + ".1");
  editortest::WriteFile(LogFile(), "");
  // Longer than the second that must pass between two checks of the file's identity.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  // The first line a second after the last check still goes to the old file and finds the new one.
  editorlog::Log(L"tick");
  editorlog::Log(L"after");
  EXPECT_EQ(editorlog::GetCounters().reopens, 1u);
  EXPECT_TRUE(editortest::HasMessage("after"));
  // The old file may hold the tick line but nothing logged after the switch.
  EXPECT_EQ(editortest::ReadFile(LogFile() + ".1").find("after"), std::string::npos);
  // A removed file is made again the same way.
  fs::remove(LogFile());
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  // This line finds the name gone, so the next one lands in a newly made file.
  editorlog::Log(L"tick");
  editorlog::Log(L"again");
  EXPECT_TRUE(editortest::HasMessage("again"));
}

TEST_F(EditorLog, ManyLinesCheckTheIdentityAtMostOnceASecond) {
  StartOn();
  const auto start = std::chrono::steady_clock::now();
  // At most 38 bytes a line, about 760 KB in all, so no rotation takes part in the count.
  for (int i = 0; i < 20000; ++i) editorlog::Log(L"line %d", i);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The fraction is cut off and one added: a run of 2.3 seconds may check 3 times.
  EXPECT_LE(editorlog::GetCounters().identityChecks, static_cast<std::uint64_t>(seconds) + 1);
}

TEST_F(EditorLog, AFolderThatIsALinkKeepsTheLogOff) {
  const std::string real = testenv::MakeTempDir("elsewhere");
  // The link needs its parent folder to exist.
  fs::create_directories(testenv::Root() + "/data/Pellavo");
  fs::create_directory_symlink(real, editortest::LogFolder());
  setenv("PELLAVO_EDITOR_LOG", "1", 1);
  editorlog::Start();
  EXPECT_FALSE(editorlog::IsOn());
  EXPECT_TRUE(editorlog::LogFolder().empty());
  // Nothing may have been written through the link before the folder was refused.
  EXPECT_TRUE(fs::is_empty(real));
  // Removes the link itself, not the folder it points to.
  fs::remove(editortest::LogFolder());
}

TEST_F(EditorLog, AFolderOfAnotherUserKeepsTheLogOff) {
  // Giving a folder away takes root. Without it the test fails rather than being skipped, so the
  // case cannot go unchecked unnoticed.
  if (geteuid() != 0) GTEST_FAIL() << "needs root to give the folder to another user (CI runs as root)";
  fs::create_directories(editortest::LogFolder());
  ASSERT_EQ(chown(editortest::LogFolder().c_str(), 65534, 65534), 0);
  setenv("PELLAVO_EDITOR_LOG", "1", 1);
  editorlog::Start();
  EXPECT_FALSE(editorlog::IsOn());
}

TEST_F(EditorLog, ALogPathThatIsAFifoKeepsTheLogOff) {
  fs::create_directories(editortest::LogFolder());
  // Opening a FIFO for writing normally waits for a reader, so Start must refuse it without
  // blocking; otherwise the test would hang here.
  ASSERT_EQ(mkfifo(LogFile().c_str(), 0600), 0);
  setenv("PELLAVO_EDITOR_LOG", "1", 1);
  editorlog::Start();
  EXPECT_FALSE(editorlog::IsOn());
}

}  // namespace
