// The pane's file operations end to end on the worker: files in a folder of the test go to a
// Trash of the test, the list follows, a sharing violation made by the test hook is retried,
// and the progress window follows the job.
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "tests/explorer/commands/commands_fixture.h"
#include "tests/support/message_pump.h"
#include "tests/support/test_env.h"
#include "viewer/explorer/commands/list_commands.h"

using cmdtest::PaneCommands;

namespace {

std::vector<std::wstring> MakeFiles(const std::string& dir, const std::vector<std::string>& names) {
  std::vector<std::wstring> out;
  for (const auto& n : names) {
    std::ofstream(dir + "/" + n) << "pixels of " << n;
    out.push_back(plat::Utf8ToWide(dir + "/" + n));
  }
  return out;
}

bool Exists(const std::wstring& p) {
  struct stat st {};
  return stat(plat::WideToUtf8(p).c_str(), &st) == 0;
}

}  // namespace

TEST_F(PaneCommands, ADeleteWithALockedFileEndsWithOneResultAndOneUndoEntry) {
  LogCapture log;  // before the data folder moves: the log stays where the session put it
  const std::string root = testenv::MakeTempDir("exops-del");
  testenv::ScopedEnv data("XDG_DATA_HOME", root + "/data");
  testenv::ScopedEnv hooks("PELLAVO_TEST_HOOKS", "1");
  testenv::ScopedEnv sharing("PELLAVO_TEST_FILEOP_SHARING", "b.jpg");
  mkdir((root + "/data").c_str(), 0700);
  mkdir((root + "/d").c_str(), 0700);
  const std::vector<std::wstring> files = MakeFiles(root + "/d", {"a.jpg", "b.jpg", "c.jpg"});
  SetFiles(files);
  explorer::Pane().loc = plat::Utf8ToWide(root + "/d");
  commands::Request request;
  request.kind = 0;
  request.sources = files;
  ASSERT_TRUE(explorer::SubmitFileOperation(*ctx, std::move(request), 1, false, false, std::wstring()));
  EXPECT_TRUE(explorer::Pane().fileOpBusy);
  EXPECT_EQ(explorer::Pane().fileOpLast, "delete:running");
  // A second job while this one runs is refused by the worker.
  commands::Request second;
  second.kind = 0;
  second.sources = {files[0]};
  EXPECT_FALSE(explorer::SubmitFileOperation(*ctx, std::move(second), 1, false, false, std::wstring()));
  ASSERT_TRUE(testwin::Pump([] { return !explorer::Pane().fileOpBusy; }, std::chrono::seconds(20)));
  for (const auto& f : files) EXPECT_FALSE(Exists(f));
  EXPECT_TRUE(Files().empty());
  EXPECT_EQ(commands::StackDepth(), 1u);
  EXPECT_EQ(explorer::Pane().fileOpLast, "delete:ok");
  EXPECT_EQ(explorer::ProgressWindow(), nullptr);
  EXPECT_TRUE(log.Has("start kind=delete n=3 same=0"));
  EXPECT_TRUE(log.Has("post refused (worker busy) kind=delete n=1"));
  EXPECT_TRUE(log.Has("retry scheduled n=1 (sharing violation) removed_now=2"));
  EXPECT_TRUE(log.Has("start kind=delete n=1 same=0"));
  EXPECT_EQ(log.Count("done kind=delete"), 1u);
  EXPECT_TRUE(log.Has("done kind=delete tag=4 ok=3 fail=0 skip=0 aborted=0"));
  EXPECT_TRUE(log.Has("recycled=3 permanent=0"));
}

TEST_F(PaneCommands, CancelInTheProgressWindowStopsTheJobAfterTheItemInHand) {
  LogCapture log;
  const std::string root = testenv::MakeTempDir("exops-cancel");
  mkdir((root + "/src").c_str(), 0700);
  mkdir((root + "/dst").c_str(), 0700);
  std::vector<std::string> names;
  for (int i = 0; i < 200; ++i) names.push_back("f" + std::to_string(i) + ".jpg");
  const std::vector<std::wstring> files = MakeFiles(root + "/src", names);
  commands::Request request;
  request.kind = 1;
  request.sources = files;
  request.targetFolder = plat::Utf8ToWide(root + "/dst");
  ASSERT_TRUE(explorer::SubmitFileOperation(*ctx, std::move(request), 2, false, false, std::wstring()));
  const HWND progress = explorer::ProgressWindow();
  ASSERT_NE(progress, nullptr);
  SendMessageW(progress, WM_COMMAND, 2, 0);  // its Cancel button
  ASSERT_TRUE(testwin::Pump([] { return !explorer::Pane().fileOpBusy; }, std::chrono::seconds(20)));
  EXPECT_EQ(explorer::Pane().fileOpLast.rfind("copy:", 0), 0u);
  EXPECT_LT(explorer::Pane().fileOpContext.okCount, 200);
  EXPECT_TRUE(log.Has("progress cancel kind=copy"));
  EXPECT_TRUE(log.Has("aborted=1"));
  EXPECT_EQ(explorer::ProgressWindow(), nullptr);
}
