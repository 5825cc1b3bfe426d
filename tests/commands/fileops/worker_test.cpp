// The file-operation worker: one request at a time, the rename pass, per-item outcomes, one
// WM_APP+48 per untaken result, Stop detaching after its timeout, re-entrant messages logged
// per scope; and file lists on the clipboard.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "platform/sys/file_operation.h"
#include "platform/window/window.h"
#include "tests/commands/fileops/fileops_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/message_pump.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/file_lists.h"
#include "viewer/commands/file_op_worker.h"

namespace {

using namespace fileopstest;
namespace fo = commands;

int g_posts = 0;
LRESULT CountProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == fo::kResultMessage) ++g_posts;
  return DefWindowProcW(h, m, w, l);
}

class Worker : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = CountProc;
    wc.lpszClassName = L"FileOpsNotify";
    RegisterClassExW(&wc);
    notify = CreateWindowExW(0, L"FileOpsNotify", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    g_posts = 0;
    fo::Worker::Instance().SetNotifyWindow(notify);
    dir = testenv::MakeTempDir("wk");
  }
  void TearDown() override {
    fo::Worker::Instance().Stop(3000);
    DestroyWindow(notify);
  }
  std::unique_ptr<fo::Result> Wait() {
    EXPECT_TRUE(testwin::Pump([&] { return g_posts > 0 && !fo::Worker::Instance().Busy(); }));
    return fo::Worker::Instance().TakeResult();
  }
  HWND notify = nullptr;
  std::string dir;
};

TEST_F(Worker, ACopyWithBothListsRunsTheRenamePassAndCountsEachItem) {
  mkdir((dir + "/to").c_str(), 0700);
  Write(dir + "/a.jpg", "A");
  Write(dir + "/b.jpg", "B");
  Write(dir + "/to/a.jpg", "old");
  fo::Request r;
  r.kind = 1;
  r.targetFolder = W(dir + "/to");
  r.sources = {W(dir + "/b.jpg"), W(dir + "/a.jpg"), W(dir + "/gone.jpg"), W(dir + "/x.zip::in.jpg")};
  r.renameSources = {W(dir + "/a.jpg")};
  ASSERT_TRUE(fo::Worker::Instance().Submit(std::move(r)));
  auto res = Wait();
  ASSERT_TRUE(res);
  EXPECT_TRUE(res->renamePassRan);
  EXPECT_FALSE(res->aborted);
  // b copied; a skipped in the first pass (no owner to ask), then kept as "a (2).jpg".
  EXPECT_EQ(Read(dir + "/to/b.jpg"), "B");
  EXPECT_EQ(Read(dir + "/to/a.jpg"), "old");
  EXPECT_EQ(Read(dir + "/to/a (2).jpg"), "A");
  ASSERT_EQ(res->items.size(), 5u);
  EXPECT_EQ(res->items[4].newPath, W(dir + "/to/a (2).jpg"));
  EXPECT_EQ(res->ok, 3);    // b, a (its record holds the rename pass's result), a again
  EXPECT_EQ(res->skip, 2);  // the missing source and the archive entry
  EXPECT_EQ(res->fail, 0);
  EXPECT_EQ(g_posts, 1);
}

TEST_F(Worker, OneRequestAtATimeAndOneMessageUntilTheResultIsTaken) {
  Write(dir + "/d1.jpg", "1");
  Write(dir + "/d2.jpg", "2");
  fo::Worker::Instance().SetTestDelay(300);
  fo::Request r1;
  r1.kind = 0;
  r1.sources = {W(dir + "/d1.jpg")};
  ASSERT_TRUE(fo::Worker::Instance().Submit(std::move(r1)));
  fo::Request r2;
  r2.kind = 0;
  r2.sources = {W(dir + "/d2.jpg")};
  EXPECT_FALSE(fo::Worker::Instance().Submit(std::move(r2)));
  ASSERT_TRUE(testwin::Pump([&] { return !fo::Worker::Instance().Busy(); }));
  fo::Request r3;
  r3.kind = 0;
  r3.sources = {W(dir + "/d2.jpg")};
  ASSERT_TRUE(fo::Worker::Instance().Submit(std::move(r3)));
  ASSERT_TRUE(testwin::Pump([&] { return !fo::Worker::Instance().Busy(); }));
  testwin::Pump([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(g_posts, 1);  // the second result posted nothing: the first was not taken
  auto res = fo::Worker::Instance().TakeResult();
  ASSERT_TRUE(res);
  ASSERT_EQ(res->items.size(), 1u);
  EXPECT_EQ(res->items[0].path, W(dir + "/d2.jpg"));
  EXPECT_TRUE(res->items[0].recycled);
  EXPECT_EQ(res->ok, 1);
  EXPECT_FALSE(Exists(dir + "/d1.jpg"));
  EXPECT_FALSE(Exists(dir + "/d2.jpg"));
}

TEST_F(Worker, StopDetachesAThreadThatOutlivesTheTimeout) {
  Write(dir + "/s.jpg", "s");
  // Opened first: opening the log can take longer than the delay on a loaded machine.
  LogCapture log;
  fo::Worker::Instance().SetTestDelay(600);
  fo::Request r;
  r.kind = 0;
  r.sources = {W(dir + "/s.jpg")};
  ASSERT_TRUE(fo::Worker::Instance().Submit(std::move(r)));
  // The stop comes while the pass sleeps its delay, after its delete: a stop before the worker
  // took the request would end it at once, and on a loaded machine that can happen.
  ASSERT_TRUE(testwin::Pump([&] { return !Exists(dir + "/s.jpg"); }, std::chrono::milliseconds(10000)));
  fo::Worker::Instance().Stop(50);
  EXPECT_TRUE(log.Has("stop joined=0"));
  EXPECT_FALSE(fo::Worker::Instance().Busy());
}

// A worker that goes (the program's own at exit) ends its thread first: a thread left running
// would go on into the process's statics while they are torn down.
TEST_F(Worker, AWorkerThatGoesEndsItsThreadFirst) {
  Write(dir + "/s.jpg", "s");
  LogCapture log;
  {
    fo::Worker worker;
    worker.SetTestDelay(400);
    fo::Request r;
    r.kind = 0;
    r.sources = {W(dir + "/s.jpg")};
    ASSERT_TRUE(worker.Submit(std::move(r)));
    // Gone while the pass sleeps its delay, after its delete.
    ASSERT_TRUE(testwin::Pump([&] { return !Exists(dir + "/s.jpg"); }, std::chrono::milliseconds(10000)));
  }
  // The job's own line is written after the delay, by the thread, before it ends.
  EXPECT_TRUE(log.Has("worker delete hr=")) << log.Text();
  EXPECT_FALSE(log.Has("stop joined=0"));
}

TEST_F(Worker, ATakenNameIsAskedOnTheOwnersThreadAndADeviceWithoutTrashAsksBeforeDeleting) {
  setenv("PELLAVO_TEST_HOOKS", "1", 1);
  setenv("PELLAVO_TEST_FILEOP_CONFLICT", "replace", 1);
  mkdir((dir + "/to").c_str(), 0700);
  Write(dir + "/a.jpg", "new");
  Write(dir + "/to/a.jpg", "old");
  const int asked = plat::FileOperationQuestionsAsked();
  fo::Request r;
  r.kind = 2;
  r.ownerWindow = notify;
  r.targetFolder = W(dir + "/to");
  r.sources = {W(dir + "/a.jpg")};
  ASSERT_TRUE(fo::Worker::Instance().Submit(std::move(r)));
  auto res = Wait();
  ASSERT_TRUE(res);
  EXPECT_EQ(plat::FileOperationQuestionsAsked(), asked + 1);
  EXPECT_EQ(Read(dir + "/to/a.jpg"), "new");
  EXPECT_EQ(res->ok, 1);
  // Without a trash: a request that does not warn fails the item, one that warns asks.
  setenv("PELLAVO_TEST_NO_TRASH", "1", 1);
  setenv("PELLAVO_TEST_MSGBOX_ANSWER", "yes", 1);
  for (bool warn : {false, true}) {
    g_posts = 0;
    fo::Request d;
    d.kind = 0;
    d.ownerWindow = notify;
    d.warnPermanentDelete = warn;
    d.sources = {W(dir + "/to/a.jpg")};
    ASSERT_TRUE(fo::Worker::Instance().Submit(std::move(d)));
    auto out = Wait();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->fail, warn ? 0 : 1) << warn;
    EXPECT_EQ(out->ok, warn ? 1 : 0) << warn;
    EXPECT_EQ(Exists(dir + "/to/a.jpg"), !warn) << warn;
  }
  unsetenv("PELLAVO_TEST_NO_TRASH");
  unsetenv("PELLAVO_TEST_FILEOP_CONFLICT");
}

TEST_F(Worker, StopWhileAQuestionWaitsCancelsIt) {
  unsetenv("PELLAVO_TEST_FILEOP_CONFLICT");
  mkdir((dir + "/to").c_str(), 0700);
  Write(dir + "/q.jpg", "new");
  Write(dir + "/to/q.jpg", "old");
  fo::Request r;
  r.kind = 2;
  r.ownerWindow = notify;
  r.targetFolder = W(dir + "/to");
  r.sources = {W(dir + "/q.jpg")};
  const int asked = plat::FileOperationQuestionsAsked();
  ASSERT_TRUE(fo::Worker::Instance().Submit(std::move(r)));
  LogCapture log;
  fo::Worker::Instance().Stop(3000);  // this thread serves the question, which answers cancel
  EXPECT_TRUE(log.Has("stop joined=1"));
  EXPECT_TRUE(log.Has("aborted=1"));
  EXPECT_EQ(plat::FileOperationQuestionsAsked(), asked);
  EXPECT_EQ(Read(dir + "/q.jpg"), "new");
  EXPECT_EQ(Read(dir + "/to/q.jpg"), "old");
}

TEST_F(Worker, AManyFileDeleteReportsEachItemAsItsTrashBatchEnded) {
  // More files than one batch, with a path given twice, a missing one, a name the Trash refuses
  // and a sharing violation after it: each item keeps its own outcome, and the pass's HRESULT
  // is the first failure in the order of the paths.
  testenv::ScopedEnv hooks("PELLAVO_TEST_HOOKS", "1");
  testenv::ScopedEnv sharing("PELLAVO_TEST_FILEOP_SHARING", "bt100.jpg");
  mkdir((dir + "/sub").c_str(), 0700);
  std::vector<std::wstring> sources;
  for (int i = 0; i < 300; ++i) {
    Write(dir + "/bt" + std::to_string(i) + ".jpg", "t" + std::to_string(i));
    sources.push_back(W(dir + "/bt" + std::to_string(i) + ".jpg"));
  }
  sources.insert(sources.begin() + 10, W(dir + "/missing.jpg"));
  sources.insert(sources.begin() + 20, W(dir + "/sub/.."));
  sources.push_back(W(dir + "/bt5.jpg"));
  fo::Request r;
  r.kind = 0;
  r.sources = sources;
  ASSERT_TRUE(fo::Worker::Instance().Submit(std::move(r)));
  auto res = Wait();
  ASSERT_TRUE(res);
  ASSERT_EQ(res->items.size(), sources.size());
  EXPECT_FALSE(res->aborted);
  EXPECT_EQ(res->fail, 2);
  EXPECT_EQ(res->skip, 1);
  EXPECT_EQ(res->ok, 300);  // 299 files, and the second naming of bt5
  EXPECT_TRUE(FAILED(res->items[20].hr));
  EXPECT_NE(static_cast<std::uint32_t>(res->items[20].hr), 0x80070020u);
  EXPECT_EQ(res->hr, res->items[20].hr);
  EXPECT_FALSE(res->items[10].reported);
  EXPECT_TRUE(Exists(dir + "/sub"));
  const std::string trash = std::getenv("XDG_DATA_HOME") + std::string("/Trash");
  for (std::size_t k = 0; k < sources.size(); ++k) {
    const fo::ItemOutcome& item = res->items[k];
    const std::string leaf = U(item.path.substr(item.path.rfind(L'/') + 1));
    if (leaf.rfind("bt", 0) != 0) continue;
    if (leaf == "bt100.jpg") {
      EXPECT_EQ(static_cast<std::uint32_t>(item.hr), 0x80070020u);
      EXPECT_TRUE(Exists(U(item.path)));
      continue;
    }
    EXPECT_TRUE(item.reported && item.recycled && SUCCEEDED(item.hr)) << leaf;
    EXPECT_FALSE(Exists(U(item.path))) << leaf;
    EXPECT_TRUE(Exists(trash + "/info/" + leaf + ".trashinfo")) << leaf;
    EXPECT_EQ(Read(trash + "/files/" + leaf), "t" + leaf.substr(2, leaf.size() - 6)) << leaf;
  }
}

TEST_F(Worker, ACancelledDeleteReportsExactlyWhatWentToTheTrash) {
  std::vector<std::wstring> sources;
  for (int i = 0; i < 1500; ++i) {
    Write(dir + "/cx" + std::to_string(i) + ".jpg", "c");
    sources.push_back(W(dir + "/cx" + std::to_string(i) + ".jpg"));
  }
  fo::Request r;
  r.kind = 0;
  r.sources = sources;
  ASSERT_TRUE(fo::Worker::Instance().Submit(std::move(r)));
  // The cancel comes as soon as the first items are under way.
  ASSERT_TRUE(testwin::Pump([&] { return !Exists(dir + "/cx0.jpg") || !fo::Worker::Instance().Busy(); },
                            std::chrono::seconds(30)));
  fo::Worker::Instance().Cancel();
  auto res = Wait();
  ASSERT_TRUE(res);
  ASSERT_EQ(res->items.size(), sources.size());
  int gone = 0;
  for (const fo::ItemOutcome& item : res->items) {
    const bool present = Exists(U(item.path));
    EXPECT_EQ(item.reported && item.recycled, !present) << U(item.path);
    gone += present ? 0 : 1;
  }
  EXPECT_EQ(res->ok, gone);
  EXPECT_EQ(res->ok + res->skip, 1500);
  if (res->aborted) EXPECT_LT(gone, 1500);
}

TEST(ModalScope, ANinthMessageIdIsLoggedEachTimeItArrives) {
  LogCapture log;
  {
    fo::ModalScope scope("fileop");
    for (unsigned id = 0x8001; id <= 0x8008; ++id) {
      fo::NoteReentrantMessage(id, 1);
      fo::NoteReentrantMessage(id, 1);
    }
    fo::NoteReentrantMessage(0x8009, 1);
    fo::NoteReentrantMessage(0x8009, 1);
    fo::NoteReentrantMessage(0x0200, 1);  // mouse moves are not counted
  }
  fo::NoteReentrantMessage(0x8001, 1);  // no scope any more
  EXPECT_EQ(log.Count("reentrant msg=0x8001 depth=1 in=fileop"), 1u);
  EXPECT_EQ(log.Count("reentrant msg=0x8009"), 2u);
  EXPECT_EQ(log.Count("reentrant msg=0x200"), 0u);
}

TEST(FileLists, CutAndCopyTravelWithTheirEffectAndArchiveEntriesStayOff) {
  testenv::EnsureQtApp();
  EXPECT_FALSE(fo::SetClipboardFiles({L"/a.zip::x.jpg", L""}, false));
  ASSERT_TRUE(fo::SetClipboardFiles({L"/p/a b.jpg", L"/a.zip::x.jpg", L"/p/\u00e9.png"}, true));
  std::vector<std::wstring> paths;
  unsigned effect = 0;
  ASSERT_TRUE(fo::ReadClipboardFiles(paths, effect));
  EXPECT_EQ(effect, 2u);
  EXPECT_EQ(paths, (std::vector<std::wstring>{L"/p/a b.jpg", L"/p/\u00e9.png"}));
  ASSERT_TRUE(fo::SetClipboardFiles({L"/p/c.jpg"}, false));
  ASSERT_TRUE(fo::ReadClipboardFiles(paths, effect));
  EXPECT_EQ(effect, 1u);
}

TEST(FileLists, NewFoldersTakeTheNextFreeSuffixUpTo200) {
  const std::string dir = testenv::MakeTempDir("nf");
  std::wstring made;
  ASSERT_TRUE(fo::CreateNewFolder(W(dir), made));
  ASSERT_TRUE(fo::CreateNewFolder(W(dir), made));
  EXPECT_EQ(made.substr(made.size() - 4), L" (2)");
  EXPECT_FALSE(fo::CreateNewFolder(L"/a.zip::in", made));
}

}  // namespace
