// `pellavo-thumbnailer --register` and `--unregister`: the thumbnailer file of the user's data
// folder names the host itself, each claim keeps its first record, and the undo gives back
// every claim of ours, listed or not, with the record.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/shellreg/shell_keys.h"
#include "platform/shellreg/thumbnailer_file.h"
#include "tests/shell/fixtures.h"
#include "tests/support/tool_run.h"

namespace {

// Holds one subkey per claimed extension, named without the dot; the tests read them to see what
// the host recorded.
const std::wstring kRecords = L"Software\\Pellavo\\ThumbBackup";

// Gives each test a data folder of its own and runs the real host program as a child process, so
// the tests judge it by exit code, output, the file and the records.
class HostRegistration : public ::testing::Test {
 protected:
  void SetUp() override {
    data = shellfix::Folder("data");
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    char real[PATH_MAX];
    // The resolved absolute path is needed because a test compares it with TryExec as text. A
    // missing program fails here.
    ASSERT_NE(realpath(testtool::Program("pellavo-thumbnailer").c_str(), real), nullptr);
    host = real;
  }
  // Runs even after a failed test, so claims don't outlive it; the exit code is ignored.
  void TearDown() override { Run("", "--unregister"); }

  // An empty `exts` removes the variable from the host's environment instead of setting it empty.
  // `said` receives stdout and stderr together. The result is the exit code, or -1 when the
  // process didn't exit normally.
  int Run(const std::string& exts, const char* what, std::string* said = nullptr, const char* locale = "C") {
    int status = 0;
    const std::string env = std::string("LC_ALL=") + locale + " " +
                            (exts.empty() ? std::string("env -u PELLAVO_THUMB_EXTS ") : "PELLAVO_THUMB_EXTS='" + exts + "' ");
    const std::string out = testtool::Run(env + "'" + host + "' " + what + " 2>&1", &status);
    if (said) *said = out;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string File() const { return data + "/thumbnailers/pellavo.thumbnailer"; }

  std::string data, host;
};

TEST_F(HostRegistration, RegisterWritesTheFileForTheHostItself) {
  // The list has a space, a leading dot and empty entries on purpose: just two extensions may come
  // out of it.
  ASSERT_EQ(Run("qoi; .psd;;", "--register"), 0);
  shellreg::ThumbnailerFile file;
  ASSERT_TRUE(shellreg::ReadThumbnailer(File(), file));
  EXPECT_EQ(file.tryExec, host);
  EXPECT_NE(file.exec.find(" -i %i -o %o -s %s"), std::string::npos);
  EXPECT_EQ(file.types, (std::vector<std::string>{"image/qoi", "image/vnd.adobe.photoshop"}));
  EXPECT_EQ(shellkeys::Subkeys(kRecords), (std::vector<std::wstring>{L"psd", L"qoi"}));
  // The default list when the variable holds no extension.
  ASSERT_EQ(Run(";;", "--register"), 0);
  // No unregister comes between the two runs, so this counts the records left by both.
  EXPECT_EQ(shellkeys::Subkeys(kRecords).size(), 20u);
}

TEST_F(HostRegistration, ASecondRegisterKeepsTheFirstRecord) {
  // This run also creates the thumbnailers folder, which the write further down needs.
  ASSERT_EQ(Run("qoi", "--register"), 0);
  std::wstring others;
  // The value must exist and be empty: no other thumbnailer had the type, and that is recorded
  // rather than left out.
  ASSERT_TRUE(shellkeys::ReadString(kRecords + L"\\qoi", L"others", others));
  EXPECT_EQ(others, L"");
  // Another thumbnailer claims the type afterwards; registering again records nothing new.
  shellfix::WriteBytes(data + "/thumbnailers/other.thumbnailer",
                       "[Thumbnailer Entry]\nTryExec=/usr/bin/true\nExec=/usr/bin/true %i %o\nMimeType=image/qoi;\n");
  ASSERT_EQ(Run("qoi", "--register"), 0);
  ASSERT_TRUE(shellkeys::ReadString(kRecords + L"\\qoi", L"others", others));
  // Still empty, although other.thumbnailer now claims the type; its name here would mean the
  // first record was overwritten.
  EXPECT_EQ(others, L"");
}

// A claim that takes a type over from another thumbnailer says so in the user's language.
TEST_F(HostRegistration, TheReportSpeaksTheUsersLanguage) {
  const struct {
    const char* locale;
    const char* text;
  } cases[] = {{"C", "takes over thumbnails from"}, {"de_DE.UTF-8", "takes over thumbnails from"},
               {"ko_KR.UTF-8", "기존 썸네일 처리기를 대신함:"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    // WriteBytes creates no folders and reports no failure, so without this the rival file would
    // be missing and there would be nothing to take over.
    shellfix::In(data, "mkdir -p thumbnailers");
    shellfix::WriteBytes(data + "/thumbnailers/other.thumbnailer",
                         "[Thumbnailer Entry]\nTryExec=/usr/bin/true\nExec=/usr/bin/true %i %o\nMimeType=image/qoi;\n");
    std::string said;
    ASSERT_EQ(Run("qoi", "--register", &said, c.locale), 0);
    EXPECT_NE(said.find("pellavo-thumbnailer: qoi [image/qoi] " + std::string(c.text)), std::string::npos) << said;
    EXPECT_EQ(said.find("Shell.Report"), std::string::npos) << said;
    EXPECT_NE(said.find("other.thumbnailer"), std::string::npos) << said;
    // Each locale must start without a claim of ours and with the rival file written anew, so both
    // are removed before the next round.
    Run("", "--unregister");
    std::remove((data + "/thumbnailers/other.thumbnailer").c_str());
  }
}

TEST_F(HostRegistration, UnregisterGivesBackEveryClaimListedOrNot) {
  ASSERT_EQ(Run("qoi;psd;tga", "--register"), 0);
  ASSERT_TRUE(shellfix::In(data, "test -f thumbnailers/pellavo.thumbnailer"));
  // Unregistering under another list still takes every claim of ours and the file.
  ASSERT_EQ(Run("psd", "--unregister"), 0);
  // In is false for any non-zero exit, a failed cd included; the same check with -f above shows
  // that the folder and the file were there before.
  EXPECT_FALSE(shellfix::In(data, "test -e thumbnailers/pellavo.thumbnailer"));
  EXPECT_TRUE(shellkeys::Subkeys(kRecords).empty());
  std::wstring type;
  // qoi is not in the list given to --unregister, so this shows that the records decide what is
  // given back.
  EXPECT_FALSE(shellkeys::ReadString(kRecords + L"\\qoi", L"type", type));
}

TEST_F(HostRegistration, AFileOfAnotherHostIsNotOurs) {
  const std::string foreign =
      "[Thumbnailer Entry]\nTryExec=/opt/other/thumb\nExec=/opt/other/thumb %i %o\nMimeType=image/qoi;\n";
  shellfix::In(data, "mkdir -p thumbnailers");
  // The foreign file sits at the very path the host writes to, so only its content, which names
  // another program, tells them apart.
  shellfix::WriteBytes(File(), foreign);
  ASSERT_EQ(Run("qoi", "--unregister"), 0);
  // Compared byte for byte: the file must be neither removed nor rewritten, and finding nothing to
  // undo still exits 0.
  EXPECT_EQ(shellfix::ReadBytes(File()), foreign);
}

}  // namespace
