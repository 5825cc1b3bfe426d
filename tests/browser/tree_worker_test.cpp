// The tree worker's jobs, run in this process.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/archive/archive_types.h"
#include "platform/folders/folders.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"

#include "tests/browser/browser_fixtures.h"
#include "tests/support/file_helpers.h"
#include "tests/support/log_capture.h"
#include "tests/support/message_pump.h"
#include "tests/support/qt_app.h"
#include "viewer/shellitems/shell_paths.h"
#include "viewer/shellitems/tree_worker.h"

using shellitems::BrowserTreeWorker;
using shellitems::DisplayNameInFolder;
using shellitems::EnumFlagsFromShellSettings;
using shellitems::FolderPathOfPidl;
using shellitems::kTreeWorkerResultsMessage;
using shellitems::LowerExtension;
using shellitems::ShellTreeItem;
using shellitems::SysIconIndexOfPidl;
using shellitems::TreeJob;
using shellitems::TreeWorkerResult;
using browsertest::Folder;
using browsertest::MakeFolder;
using browsertest::RunUntilDone;
using browsertest::Touch;
using testfiles::U;
using testfiles::W;

namespace {

// Gives null when the path cannot be parsed, as the pointer is set beforehand. The caller owns the
// list; a test that passes it to Post or PostResolve gives it away and must not free it.
PIDLIST_ABSOLUTE Parse(const std::string& path) {
  PIDLIST_ABSOLUTE p = nullptr;
  SHParseDisplayName(W(path).c_str(), nullptr, &p, 0, nullptr);
  return p;
}

// Keeps the order of the items, so that a comparison of names checks the sorting as well.
std::vector<std::wstring> Names(const TreeWorkerResult& r) {
  std::vector<std::wstring> out;
  for (const ShellTreeItem& i : r.items) out.push_back(i.name);
  return out;
}

}  // namespace

// The chunks carry the one token of their job, and only the last is marked done, so a receiver
// adds items until it sees that mark. The number of filtered items comes with the first chunk
// alone and must not be expected again on later ones.
TEST(TreeWorker, ChildrenOfAThousandFoldersComeInChunksOf400) {
  const std::string dir = Folder("kids");
  for (int i = 0; i < 1000; ++i) MakeFolder(dir + "/d" + std::to_string(i));
  Touch(dir + "/z.zip");
  BrowserTreeWorker w;
  ASSERT_TRUE(w.Start(nullptr, false));
  w.Post(7, shellitems::TreeJobKind::Children, Parse(dir), L"");
  std::vector<TreeWorkerResult> rs = RunUntilDone(w, 7);
  ASSERT_EQ(rs.size(), 3u);
  EXPECT_EQ(rs[0].items.size(), 400u);
  EXPECT_EQ(rs[1].items.size(), 400u);
  EXPECT_EQ(rs[2].items.size(), 200u);
  EXPECT_EQ(rs[0].count, 1);  // the ZIP, filtered out
  EXPECT_EQ(rs[1].count, 0);
  EXPECT_FALSE(rs[0].done);
  EXPECT_FALSE(rs[1].done);
  EXPECT_TRUE(rs[2].done);
  EXPECT_EQ(rs[0].items[0].name, L"d0");
  EXPECT_EQ(rs[0].items[2].name, L"d2");  // the logical order: d0, d1, d2 … d10
  EXPECT_EQ(rs[2].items.back().name, L"d999");
  EXPECT_TRUE(rs[0].items[0].pidl);
  EXPECT_EQ(rs[0].items[0].path, W(dir + "/d0"));
}

// The second argument of Start decides whether a Children job keeps archives as nodes. With it
// a.zip is an item that can be expanded and nothing is filtered; without it the same folder gives
// only sub and a count of one.
TEST(TreeWorker, ArchiveNodesOnlyForAWorkerStartedWithThem) {
  const std::string dir = Folder("zipkid");
  MakeFolder(dir + "/sub");
  Touch(dir + "/a.zip");
  {
    BrowserTreeWorker w;
    ASSERT_TRUE(w.Start(nullptr, true));
    w.Post(1, shellitems::TreeJobKind::Children, Parse(dir), L"");
    std::vector<TreeWorkerResult> rs = RunUntilDone(w, 1);
    ASSERT_EQ(rs.size(), 1u);
    ASSERT_EQ(rs[0].items.size(), 2u);
    // Which of the two items comes first is not what this test is about, so the archive is picked
    // by its flag.
    const ShellTreeItem& zip = rs[0].items[0].isArchive ? rs[0].items[0] : rs[0].items[1];
    EXPECT_TRUE(zip.isArchive);
    EXPECT_TRUE(zip.hasChildren);
    EXPECT_EQ(zip.path, W(dir + "/a.zip"));
    EXPECT_EQ(rs[0].count, 0);
  }
  LogCapture log;
  BrowserTreeWorker w;
  ASSERT_TRUE(w.Start(nullptr, false));
  w.Post(2, shellitems::TreeJobKind::Children, Parse(dir), L"");
  std::vector<TreeWorkerResult> rs = RunUntilDone(w, 2);
  ASSERT_EQ(rs.size(), 1u);
  EXPECT_EQ(Names(rs[0]), std::vector<std::wstring>{L"sub"});
  EXPECT_EQ(rs[0].count, 1);
  w.Stop();
  EXPECT_TRUE(log.Has("tree filter-skip name=a.zip folder=0 stream=1")) << log.Text();
  EXPECT_TRUE(log.Has("tree filtered=1 kept=1"));
}

// Folders come first and archives after them, each group in logical order, so x2 stands before
// x10. Dot names, the text file and the pipe are left out.
TEST(TreeWorker, FolderTilesOrderFoldersThenArchivesByLogicalName) {
  const std::string dir = Folder("tiles");
  for (const char* f : {"b.ZIP", "a.cbz", "c.txt", ".x.zip"}) Touch(dir + "/" + f);
  for (const char* d : {"x2", "x10", ".h"}) MakeFolder(dir + "/" + d);
  // A pipe with an archive's name: the name alone must not make it a tile, and opening a pipe to
  // read it would wait for a writer.
  ASSERT_EQ(::mkfifo((dir + "/p.zip").c_str(), 0600), 0);
  BrowserTreeWorker w;
  // This worker is started without archive nodes and its tiles show archives all the same; the
  // flag does not hold them back here.
  ASSERT_TRUE(w.Start(nullptr, false));
  w.Post(3, shellitems::TreeJobKind::FolderTiles, nullptr, W(dir));
  std::vector<TreeWorkerResult> rs = RunUntilDone(w, 3);
  ASSERT_EQ(rs.size(), 1u);
  EXPECT_TRUE(rs[0].ok);
  EXPECT_EQ(Names(rs[0]), (std::vector<std::wstring>{L"x2", L"x10", L"a.cbz", L"b.ZIP"}));
  EXPECT_EQ(rs[0].items[0].path, W(dir + "/x2"));
  EXPECT_FALSE(rs[0].items[1].isArchive);
  EXPECT_TRUE(rs[0].items[2].isArchive);
  EXPECT_EQ(plat::ShellIconName(rs[0].items[0].iconIndex), "folder");
  // The archive's tile has no item list, so its user has to go by the path.
  EXPECT_FALSE(rs[0].items[2].pidl);
  // The root's tiles have one separator.
  w.Post(4, shellitems::TreeJobKind::FolderTiles, nullptr, L"/");
  rs = RunUntilDone(w, 4);
  ASSERT_EQ(rs.size(), 1u);
  // The name is joined to a folder that already ends in a separator, and a second one would give
  // //usr.
  const auto usr = std::find_if(rs[0].items.begin(), rs[0].items.end(), [](const ShellTreeItem& t) { return t.name == L"usr"; });
  ASSERT_NE(usr, rs[0].items.end());
  EXPECT_EQ(usr->path, L"/usr");
  // A folder that cannot be listed.
  w.Post(5, shellitems::TreeJobKind::FolderTiles, nullptr, W(dir + "/gone"));
  rs = RunUntilDone(w, 5);
  ASSERT_EQ(rs.size(), 1u);
  EXPECT_FALSE(rs[0].ok);
  EXPECT_TRUE(rs[0].items.empty());
}

// Unlike the children of a folder, tiles come in a single result, and that result is capped. The
// count then tells how many were left out: 5000 less 4096 is 904.
TEST(TreeWorker, FolderTilesStopAt4096) {
  const std::string dir = Folder("many");
  for (int i = 0; i < 5000; ++i) MakeFolder(dir + "/f" + std::to_string(i));
  BrowserTreeWorker w;
  ASSERT_TRUE(w.Start(nullptr, false));
  w.Post(1, shellitems::TreeJobKind::FolderTiles, nullptr, W(dir));
  std::vector<TreeWorkerResult> rs = RunUntilDone(w, 1);
  ASSERT_EQ(rs.size(), 1u);
  EXPECT_EQ(rs[0].items.size(), 4096u);
  EXPECT_EQ(rs[0].count, 904);
}

// A tile probe gives either an image or an icon index and sets the other to its empty state.
// Whether the path is missing is reported apart from both, so a deleted JPEG still gets the icon
// of its type.
TEST(TreeWorker, ProbesAndPathChecks) {
  const std::string dir = Folder("probe");
  Touch(dir + "/x.zip");
  browsertest::WritePng(dir + "/pic.png", 40, 20, 10, 200, 30);
  BrowserTreeWorker w;
  ASSERT_TRUE(w.Start(nullptr, false));
  // An entry inside an archive takes its icon from its own extension, and is missing only when the
  // archive is. The empty path is neither missing nor given an icon.
  struct Case {
    std::string path;
    bool image;
    const char* icon;  // expected icon name without an image
    bool missing;
  } cases[] = {
      {dir + "/pic.png", true, "", false},
      {dir + "/x.zip::img\\1.jpg", false, "image-jpeg", false},
      {dir + "/y.zip::img\\1.jpg", false, "image-jpeg", true},
      {dir + "/deleted.jpg", false, "image-jpeg", true},
      {"", false, "", false},
  };
  std::uint64_t token = 10;
  for (const Case& c : cases) {
    // The token is raised before use, so the probes run as 11 to 15 and stay clear of the 30 used
    // by the path check below.
    w.Post(++token, shellitems::TreeJobKind::TileProbe, nullptr, W(c.path));
    std::vector<TreeWorkerResult> rs = RunUntilDone(w, token);
    ASSERT_EQ(rs.size(), 1u);
    const TreeWorkerResult& r = rs[0];
    EXPECT_EQ(r.text, W(c.path));
    EXPECT_EQ(r.image.IsValid(), c.image) << c.path;
    EXPECT_EQ(r.ok, c.image) << c.path;
    EXPECT_EQ(r.missing, c.missing) << c.path;
    if (c.image) {
      // The green value is the second byte of a pixel, 200 as written into the PNG, so real pixels
      // were decoded and not only a size.
      EXPECT_EQ(r.image.width, 40u);
      EXPECT_EQ(r.image.pixels[1], 200);
      EXPECT_EQ(r.iconIndex, -1);
    } else if (*c.icon) {
      EXPECT_EQ(plat::ShellIconName(r.iconIndex), c.icon) << c.path;
    } else {
      EXPECT_EQ(r.iconIndex, -1);
    }
  }
  // The text is handed back unchanged, which tells the asker which check this was, and only the
  // paths not found are returned. The entry in x.zip passes because its container exists.
  w.PostPathCheck(30, L"list", {W(dir + "/x.zip"), W(dir + "/gone.jpg"), W(dir + "/x.zip::a.jpg")});
  std::vector<TreeWorkerResult> rs = RunUntilDone(w, 30);
  ASSERT_EQ(rs.size(), 1u);
  EXPECT_EQ(rs[0].text, L"list");
  EXPECT_EQ(rs[0].missingPaths, std::vector<std::wstring>{W(dir + "/gone.jpg")});
}

TEST(TreeWorker, RootResolveAndUnknownKindsAsChildren) {
  const std::string dir = Folder("resolve");
  MakeFolder(dir + "/only");
  BrowserTreeWorker w;
  ASSERT_TRUE(w.Start(nullptr, false));
  w.Post(1, shellitems::TreeJobKind::Root, nullptr, L"");
  std::vector<TreeWorkerResult> rs = RunUntilDone(w, 1);
  ASSERT_EQ(rs.size(), 1u);
  ASSERT_EQ(rs[0].items.size(), 1u);
  EXPECT_TRUE(rs[0].items[0].pidl);
  EXPECT_EQ(rs[0].items[0].name, L"Desktop");
  EXPECT_TRUE(rs[0].items[0].hasChildren);
  // Four jobs are posted before any is awaited, and their results come back in the order of
  // posting. Waiting for the last token therefore collects all four, with the two failed resolves
  // in the middle.
  w.Post(2, shellitems::TreeJobKind::ResolvePath, nullptr, W(dir));
  w.Post(3, shellitems::TreeJobKind::ResolvePath, nullptr, L"");
  w.Post(4, shellitems::TreeJobKind::ResolvePath, nullptr, W(dir + "/missing"));
  // A kind the worker does not know runs as a Children job, and the result names the kind that was
  // run, not the 99 that was asked for.
  w.Post(5, 99, Parse(dir), L"");
  rs = RunUntilDone(w, 5);
  ASSERT_EQ(rs.size(), 4u);
  EXPECT_TRUE(rs[0].ok);
  EXPECT_TRUE(rs[0].pidl);
  EXPECT_FALSE(rs[1].ok);
  EXPECT_FALSE(rs[2].ok);
  EXPECT_EQ(rs[3].kind, shellitems::TreeJobKind::Children);
  EXPECT_EQ(Names(rs[3]), std::vector<std::wstring>{L"only"});
  // The desktop's children: Home and Computer by their parsing names, without a path.
  PIDLIST_ABSOLUTE desktop = nullptr;
  ASSERT_TRUE(SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktop)));
  w.Post(7, shellitems::TreeJobKind::Children, desktop, L"");
  rs = RunUntilDone(w, 7);
  ASSERT_FALSE(rs.empty());
  const TreeWorkerResult& top = rs.back();
  ASSERT_GE(top.items.size(), 2u);
  // Neither of these two has a path to be opened by, so the parsing name is what identifies them.
  EXPECT_EQ(top.items[0].parsingName, kHomeParsingName);
  EXPECT_TRUE(top.items[0].path.empty());
  EXPECT_EQ(top.items[1].parsingName, kComputerParsingName);
}

// A resolve that names folders the tree has listed lists the target's ancestors below the
// deepest of them that leads there, each under the token after its own; nothing without one.
TEST(TreeWorker, AResolveListsTheFoldersOnTheWayBelowTheDeepestListedOne) {
  const std::string dir = Folder("ahead");
  for (const char* sub : {"/a", "/a/b", "/a/b/c", "/a/b/c/d", "/a/b/side", "/x"}) MakeFolder(dir + sub);
  const std::string target = dir + "/a/b/c/d";
  // Each case gives the folders already listed and the names each listing ahead must bring, from
  // the top down.
  struct Case {
    std::vector<std::string> bases;
    std::vector<std::vector<std::wstring>> listings;  // children of a/b, then a/b/c
  };
  const std::vector<std::vector<std::wstring>> both = {{L"c", L"side"}, {L"d"}};
  // In the first case x is not on the way and the target itself is no ancestor, so a is the
  // deepest usable base. The ancestors below it are a/b and a/b/c, and listing those gives c and
  // side, then d.
  const Case cases[] = {
      {{dir, dir + "/a", dir + "/x", target}, both},  // the deepest above it is a
      {{dir + "/a"}, both},
      {{dir}, {{L"b"}, {L"c", L"side"}, {L"d"}}},  // a is listed too
      {{}, {}},
      {{dir + "/x"}, {}},
      {{dir + "/a/b/c"}, {}},  // the target's own folder is listed already
  };
  BrowserTreeWorker w;
  ASSERT_TRUE(w.Start(nullptr, false));
  std::uint64_t token = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bases.empty() ? std::string("no bases") : c.bases.front());
    std::vector<PIDLIST_ABSOLUTE> bases;
    for (const std::string& b : c.bases) bases.push_back(Parse(b));
    // Steps of 100 leave room for the tokens a resolve takes after its own. The first case
    // resolves under 200, lists under 201 and 202, and closes with 299.
    token += 100;
    w.PostResolve(token, W(target), std::move(bases));
    // The last listing has the highest token, so it is the one to wait for; with no listings this
    // is the token of the resolve itself.
    std::vector<TreeWorkerResult> rs = RunUntilDone(w, token + c.listings.size());
    // Nothing more comes of it: the next job's result is the next one.
    w.Post(token + 99, shellitems::TreeJobKind::Children, Parse(dir + "/x"), L"");
    for (TreeWorkerResult& r : RunUntilDone(w, token + 99)) rs.push_back(std::move(r));
    // The two on top of the listings are the resolve and the closing job. A listing too many would
    // come in before the closing one and raise the count.
    ASSERT_EQ(rs.size(), c.listings.size() + 2);
    EXPECT_EQ(rs[0].token, token);
    EXPECT_EQ(rs[0].kind, shellitems::TreeJobKind::ResolvePath);
    ASSERT_TRUE(rs[0].ok);
    // The resolve's own result names the folders about to be listed, in the order of their
    // listings, so item k belongs to token + 1 + k.
    ASSERT_EQ(rs[0].items.size(), c.listings.size());
    for (std::size_t k = 0; k < c.listings.size(); ++k) {
      const TreeWorkerResult& r = rs[k + 1];
      EXPECT_EQ(r.token, token + 1 + k);
      EXPECT_EQ(r.kind, shellitems::TreeJobKind::Children);
      EXPECT_TRUE(r.done);
      EXPECT_EQ(Names(r), c.listings[k]) << k;
      // The folder the result names is the one listed: the parent of its children.
      ASSERT_FALSE(r.items.empty());
      // With TRUE only a direct parent passes, so a folder further up would not do.
      EXPECT_TRUE(ILIsParent(rs[0].items[k].pidl, r.items[0].pidl, TRUE)) << k;
    }
    EXPECT_EQ(rs.back().token, token + 99);
  }
}

// The listings ahead give way: a job waiting (not a tile probe) goes first, the rest queued
// behind it as listings under the same tokens; a newer path to resolve drops them.
TEST(TreeWorker, AResolvesListingsAheadGiveWayToWaitingJobs) {
  // The job is run by a direct call on a Shared made here, with no thread beside it. What is
  // queued and what is published therefore does not depend on timing.
  const std::string dir = Folder("giveway");
  for (const char* sub : {"/a", "/a/b", "/a/b/c"}) MakeFolder(dir + sub);
  // From the base to a/b/c there are two folders to list, a and a/b. Waiting folder tiles leave
  // one result and put both listings behind themselves; a waiting resolve leaves one result and no
  // listings; a waiting tile probe stays queued while all three results are published.
  struct Case {
    int waiting;
    std::vector<int> queuedAfter;  // the kinds left queued, in order
    std::size_t published;         // results published by the resolve job
  };
  const Case cases[] = {
      {shellitems::TreeJobKind::FolderTiles,
       {shellitems::TreeJobKind::FolderTiles, shellitems::TreeJobKind::Children, shellitems::TreeJobKind::Children},
       1},
      {shellitems::TreeJobKind::ResolvePath, {shellitems::TreeJobKind::ResolvePath}, 1},
      {shellitems::TreeJobKind::TileProbe, {shellitems::TreeJobKind::TileProbe}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.waiting);
    BrowserTreeWorker::Shared shared;
    TreeJob other;
    other.token = 7;
    other.kind = c.waiting;
    other.path = W(dir);
    // The other job must be in the queue before the resolve runs, since the queue is where the
    // resolve finds out that it has to give way.
    shared.jobs.push_back(std::move(other));
    TreeJob job;
    job.token = 40;
    job.kind = shellitems::TreeJobKind::ResolvePath;
    job.path = W(dir + "/a/b/c");
    job.bases.push_back(Parse(dir));
    shellitems::RunResolvePath(shared, job);
    ASSERT_EQ(shared.results.size(), c.published);
    EXPECT_EQ(shared.results[0].items.size(), 2u);  // a and a/b
    std::vector<int> kinds;
    for (const TreeJob& j : shared.jobs) kinds.push_back(j.kind);
    EXPECT_EQ(kinds, c.queuedAfter);
    if (c.waiting == shellitems::TreeJobKind::FolderTiles) {
      ASSERT_EQ(shared.jobs.size(), 3u);
      // The queued listings keep the tokens they would have had, 41 and 42 after the resolve's 40,
      // and their own item lists, so the receiver can match them to the folders named in the
      // result already published.
      EXPECT_EQ(shared.jobs[1].token, 41u);
      EXPECT_TRUE(ILIsEqual(shared.jobs[1].pidl, shared.results[0].items[0].pidl));
      EXPECT_EQ(shared.jobs[2].token, 42u);
      EXPECT_TRUE(ILIsEqual(shared.jobs[2].pidl, shared.results[0].items[1].pidl));
    }
    if (c.published == 3) {
      EXPECT_EQ(shared.results[1].token, 41u);
      EXPECT_EQ(Names(shared.results[1]), std::vector<std::wstring>{L"b"});
      EXPECT_EQ(shared.results[2].token, 42u);
      EXPECT_EQ(Names(shared.results[2]), std::vector<std::wstring>{L"c"});
    }
  }
}

// The test starts its own program again with a filter for itself, and the environment variable
// sends that second run into the child branch. The child answers through its exit code: 0 when the
// worker behaved, 1 when it did not, 3 when the limit could not be set and 4 when the program
// could not be started.
TEST(TreeWorker, AThreadThatCannotStartLeavesTheWorkerNotStarted) {
  // In a fresh process (no thread stacks kept from earlier tests) whose address space has no
  // room for a thread's stack, Start fails without ending the process, and the worker takes no
  // jobs.
  if (std::getenv("PELLAVO_BROWSER_CHILD")) {
    unsigned long pages = 0;
    // The first number in statm is the size of the whole address space in pages.
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
      std::fclose(f);
    }
    // One mebibyte above the present size leaves room for small allocations but not for a thread's
    // stack, which is usually several mebibytes.
    const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (1u << 20);
    const rlimit limit{room, room};
    if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    BrowserTreeWorker w;
    const bool started = w.Start(nullptr, false);
    w.Post(1, shellitems::TreeJobKind::Root, nullptr, L"");
    // Leaves at once through _exit, so the test framework in the child neither reports nor goes
    // on, and the code alone reaches the parent.
    _exit(!started && !w.Started() && w.TakeResults().empty() ? 0 : 1);
  }
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("PELLAVO_BROWSER_CHILD", "nostart", 1);
    // Replacing the process image is what makes the child fresh: after fork alone it would still
    // have the memory layout of the earlier tests.
    execl("/proc/self/exe", "browser_tests", "--gtest_filter=TreeWorker.AThreadThatCannotStartLeavesTheWorkerNotStarted",
          static_cast<char*>(nullptr));
    _exit(4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by a signal";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A worker can be started again after Stop. The single result at the end shows that neither
// dropped job was kept for the new run.
TEST(TreeWorker, PostBeforeStartAndAfterStopIsDropped) {
  BrowserTreeWorker w;
  w.Post(1, shellitems::TreeJobKind::Children, Parse("/"), L"");  // freed at once
  EXPECT_TRUE(w.TakeResults().empty());
  ASSERT_TRUE(w.Start(nullptr, false));
  w.Stop();
  w.Post(2, shellitems::TreeJobKind::Root, nullptr, L"");
  EXPECT_TRUE(w.TakeResults().empty());
  EXPECT_FALSE(w.Started());
  ASSERT_TRUE(w.Start(nullptr, false));  // fresh state
  w.Post(3, shellitems::TreeJobKind::Root, nullptr, L"");
  EXPECT_EQ(RunUntilDone(w, 3).size(), 1u);
}

namespace {

// A window procedure takes no extra argument, so the count is shared through a global; a test that
// uses it sets it to zero first.
int g_announcements = 0;

LRESULT CountProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kTreeWorkerResultsMessage) {
    ++g_announcements;
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND CountingWindow() {
  // A class name can be registered only once in a process, so the static makes later calls skip
  // it.
  static const ATOM atom = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = CountProc;
    wc.lpszClassName = L"PellavoTreeWorkerTest";
    return RegisterClassExW(&wc);
  }();
  (void)atom;
  // A message-only window is never shown and serves just to receive what the worker posts.
  return CreateWindowExW(0, L"PellavoTreeWorkerTest", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

}  // namespace

TEST(TreeWorker, OneAnnouncementUntilTheResultsAreTaken) {
  testenv::EnsureQtApp();
  HWND window = CountingWindow();
  ASSERT_TRUE(window);
  g_announcements = 0;
  BrowserTreeWorker w;
  ASSERT_TRUE(w.Start(window, false));
  for (std::uint64_t t = 1; t <= 5; ++t) w.Post(t, shellitems::TreeJobKind::Root, nullptr, L"");
  // Nothing is taken while the five results arrive: one announcement.
  ASSERT_TRUE(testwin::Pump([&] { return g_announcements == 1 && w.AnnouncementPending(); }));
  // The condition is never met, so this pumps for the full 200 ms and gives a surplus announcement
  // time to arrive.
  testwin::Pump([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(g_announcements, 1);
  // Not all five results need be ready at the first take, so the takes are added up until the
  // total is reached.
  size_t taken = w.TakeResults().size();
  testwin::Pump([&] { taken += w.TakeResults().size(); return taken == 5; }, std::chrono::seconds(5));
  EXPECT_EQ(taken, 5u);
  w.Post(6, shellitems::TreeJobKind::Root, nullptr, L"");
  ASSERT_TRUE(testwin::Pump([&] { return g_announcements >= 2; }));
  // The worker stops first, so that it is not left with a window handle that no longer exists.
  w.Stop();
  DestroyWindow(window);
}

// A pending mark left behind by a failed post would keep the worker from ever announcing again.
// The results are not lost with the message: both can still be taken.
TEST(TreeWorker, AFailedAnnouncementDoesNotHoldBackTheNext) {
  testenv::EnsureQtApp();
  HWND gone = CountingWindow();
  ASSERT_TRUE(gone);
  DestroyWindow(gone);
  BrowserTreeWorker w;
  ASSERT_TRUE(w.Start(gone, false));
  w.Post(1, shellitems::TreeJobKind::Root, nullptr, L"");
  w.Post(2, shellitems::TreeJobKind::Root, nullptr, L"");
  // The post to the gone window fails, so no announcement stays outstanding.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  // Watches for half a second and ends early only if an announcement shows as pending, which the
  // next check then reports.
  while (!w.AnnouncementPending() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(w.AnnouncementPending());
  EXPECT_EQ(RunUntilDone(w, 2).size(), 2u);
}

// The first result is a part of the folder for showing early, and the second holds the whole, not
// just the rest. A receiver must therefore replace the partial list and not append to it.
TEST(TreeWorker, ShellItemsPublishAPartialThenTheWhole) {
  const std::string dir = Folder("items");
  for (int i = 0; i < 1000; ++i) Touch(dir + "/p" + std::to_string(i) + ".jpg");
  Touch(dir + "/P1.jpg");  // another file than p1.jpg
  Touch(dir + "/notes.txt");
  Touch(dir + "/a.zip");
  MakeFolder(dir + "/sub");
  // The variable is for this test only and is cleared once the results are in, as the job that it
  // concerns runs on the worker's thread meanwhile.
  setenv("PELLAVO_SHELL_CHUNK", "300,0,500", 1);
  LogCapture log;
  BrowserTreeWorker w;
  ASSERT_TRUE(w.Start(nullptr, false));
  w.RequestShellItems(5, W(dir), 0, false);
  std::vector<TreeWorkerResult> rs = RunUntilDone(w, 5);
  unsetenv("PELLAVO_SHELL_CHUNK");
  w.Stop();
  ASSERT_EQ(rs.size(), 2u);
  EXPECT_FALSE(rs[0].done);
  EXPECT_GE(rs[0].filePaths.size(), 300u);
  // The partial list is in logical order itself. That comparison ignores letter case, so p1.jpg
  // and P1.jpg may stand either way round.
  EXPECT_TRUE(std::is_sorted(rs[0].filePaths.begin(), rs[0].filePaths.end(), [](const std::wstring& a, const std::wstring& b) {
    return StrCmpLogicalW(a.c_str(), b.c_str()) < 0;
  }));
  EXPECT_EQ(rs[0].skippedCount, 0);
  EXPECT_TRUE(rs[1].done);
  // The 1000 numbered files and P1.jpg make 1001. The folder and the ZIP are returned as items
  // instead, and the sizes run parallel to the paths.
  EXPECT_EQ(rs[1].filePaths.size(), 1001u);
  EXPECT_EQ(rs[1].fileSizes.size(), 1001u);
  EXPECT_EQ(rs[1].skippedCount, 1);  // notes.txt
  EXPECT_EQ(Names(rs[1]), (std::vector<std::wstring>{L"sub", L"a.zip"}));
  EXPECT_EQ(rs[1].name, W(dir.substr(dir.rfind('/') + 1)));
  EXPECT_TRUE(log.Has("shell-items partial parsing=" + dir));
  EXPECT_TRUE(log.Has("shell-items done parsing=" + dir));
  EXPECT_TRUE(log.Has("partial=1"));
}

// A refused folder and one that cannot be opened both come back as not ok, and the denied value
// tells them apart: 2 for the trash, 0 for the failed bind.
TEST(TreeWorker, ShellItemsDeniedAndFailedFolders) {
  const std::string trash = plat::WideToUtf8(plat::LocalAppDataBase()) + "/Trash/files";
  // The trash folder has to exist, so that the refusal comes from what it is and not from its
  // absence.
  ASSERT_EQ(std::system(("mkdir -p '" + trash + "'").c_str()), 0);
  const std::string dir = Folder("computer");
  LogCapture log;
  BrowserTreeWorker w;
  ASSERT_TRUE(w.Start(nullptr, false));
  w.RequestShellItems(1, W(trash), 0, false);
  std::vector<TreeWorkerResult> rs = RunUntilDone(w, 1);
  ASSERT_EQ(rs.size(), 1u);
  EXPECT_EQ(rs[0].denied, 2);
  EXPECT_FALSE(rs[0].ok);
  w.RequestShellItems(2, L"::{26EE0668-A00A-44D7-9371-BEB064C98683}", 0, false);  // Control Panel
  rs = RunUntilDone(w, 2);
  ASSERT_EQ(rs.size(), 1u);
  EXPECT_FALSE(rs[0].ok);
  EXPECT_EQ(rs[0].denied, 0);
  w.RequestShellItems(3, kComputerParsingName, 0, false);
  rs = RunUntilDone(w, 3);
  ASSERT_EQ(rs.size(), 1u);
  EXPECT_TRUE(rs[0].ok);
  ASSERT_FALSE(rs[0].items.empty());
  // The file system's root is offered as a folder inside Computer, with a real path to go on from.
  EXPECT_EQ(rs[0].items[0].path, L"/");
  EXPECT_FALSE(rs[0].items[0].isArchive);
  EXPECT_EQ(rs[0].name, L"Computer");
  w.Stop();
  EXPECT_TRUE(log.Has("shell-items denied=2 parsing=" + trash));
  EXPECT_TRUE(log.Has("shell-items bind failed parsing=::{26EE0668-A00A-44D7-9371-BEB064C98683} pidl=0"));
}

// The probe runs on a thread of its own that outlives Stop, so the worker is destroyed in the
// inner block while that thread is still waiting. It must learn of the stop without touching the
// worker object.
TEST(TreeWorker, AProbeWaitingOutItsDelayEndsAtStop) {
  // The only archive probe of this process: its delay is read here, once.
  setenv("PELLAVO_ARCPROBE_DELAY_MS", "5000", 1);
  const std::string dir = Folder("probestop");
  LogCapture log;
  {
    BrowserTreeWorker w;
    ASSERT_TRUE(w.Start(nullptr, false));
    w.Post(1, shellitems::TreeJobKind::ArchiveProbe, nullptr, W(dir));
    // Long enough for the probe to begin, and far short of its 5000 ms, so the stop finds it in
    // the middle of the delay.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    w.Stop();
    EXPECT_TRUE(w.TakeResults().empty());
  }
  // The detached thread notes the stop at its next 50 ms step.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  unsetenv("PELLAVO_ARCPROBE_DELAY_MS");
  // No entry was scanned and the outcome stays undecided at -1, so the stop ended the delay itself
  // rather than the scan after it.
  EXPECT_TRUE(log.Has("tree arc-probe scan token=1 path=" + dir + " hit=-1 why=stop scanned=0")) << log.Text();
}

namespace {

// A listed child as the shell folder makes it, field by field.
struct ShellChild {
  std::wstring name, path, parsingName;
  int icon = -1;
  bool hasChildren = false, isArchive = false;
  std::string listPath;
  int listType = 0;
  bool listHidden = false;
  // The default comparison takes in every member, so a field added here is compared without
  // further work. Describe lists the fields by hand and has to be extended along with it.
  bool operator==(const ShellChild&) const = default;
};

// One line a child, so a failed comparison shows which child and which field differ.
std::string Describe(const std::vector<ShellChild>& v) {
  std::string out;
  for (const ShellChild& c : v)
    out += U(c.name) + "|" + U(c.path) + "|" + U(c.parsingName) + "|" + std::to_string(c.icon) + "|" +
           std::to_string(c.hasChildren) + std::to_string(c.isArchive) + "|" + c.listPath + "|" +
           std::to_string(c.listType) + std::to_string(c.listHidden) + "\n";
  return out;
}

// The braces fill the members in the order they are declared, so the two orders must stay in step.
// An item without a list keeps the defaults of the last three.
ShellChild FromItem(const ShellTreeItem& i) {
  ShellChild c{i.name, i.path, i.parsingName, i.iconIndex, i.hasChildren, i.isArchive};
  if (i.pidl) {
    c.listPath = i.pidl->path;
    c.listType = static_cast<int>(i.pidl->type);
    c.listHidden = i.pidl->hidden;
  }
  return c;
}

// The children of a folder by the shell folder's own calls, one a child: EnumObjects,
// GetAttributesOf, the display and path names, the icon of each list and CompareIDs.
std::vector<ShellChild> ShellFolderChildren(PCIDLIST_ABSOLUTE pidl, bool archives, int* filtered) {
  std::vector<ShellChild> out;
  *filtered = 0;
  IShellFolder* folder = nullptr;
  if (FAILED(SHBindToObject(nullptr, pidl, nullptr, &folder))) return out;
  SHCONTF flags = EnumFlagsFromShellSettings();
  if (archives) flags |= SHCONTF_NONFOLDERS;
  IEnumIDList* list = nullptr;
  EXPECT_EQ(folder->EnumObjects(nullptr, flags, &list), S_OK);
  std::vector<std::pair<PITEMID_CHILD, ShellChild>> kids;
  PITEMID_CHILD child = nullptr;
  ULONG n = 0;
  while (list && list->Next(1, &child, &n) == S_OK) {
    // The variable goes in as the attributes asked for and comes back as those that hold. After a
    // failed call it would still hold the question, hence the reset to 0, which makes the child
    // neither a folder nor a file-system item.
    SFGAOF a = SFGAO_HASSUBFOLDER | SFGAO_FILESYSTEM | SFGAO_FOLDER | SFGAO_STREAM;
    PCUITEMID_CHILD one[] = {child};
    if (FAILED(folder->GetAttributesOf(1, one, &a))) a = 0;
    // An item that is both folder and stream is a file that can be browsed like a folder, so it is
    // not counted as a folder.
    const bool isFolder = (a & SFGAO_FOLDER) && !(a & SFGAO_STREAM);
    const std::wstring name = DisplayNameInFolder(folder, child);
    const std::wstring ext = LowerExtension(name);
    const bool isArchive = !isFolder && archives && !ext.empty() && vrellarc::IsArchiveExtension(ext);
    if (!isFolder && !isArchive) {
      ++*filtered;
      // A skipped child is freed here. The kept ones are still needed for CompareIDs and are freed
      // after the sort.
      ILFree(child);
      continue;
    }
    PIDLIST_ABSOLUTE full = ILCombine(pidl, child);
    ShellChild c;
    c.name = name;
    c.path = FolderPathOfPidl(full, a);
    wchar_t buffer[1024];
    // An archive gets a second try for its path. The buffer takes 1,023 characters and the
    // terminator, so a longer path leaves the field empty, and the deep folder below reaches that
    // case.
    if (isArchive && c.path.empty() && SHGetPathFromIDListEx(full, buffer, 1024, 0)) c.path = buffer;
    wchar_t* parsing = nullptr;
    // Only a folder without a path needs its parsing name, as that is then the one way to name it.
    if (isFolder && c.path.empty() && SUCCEEDED(SHGetNameFromIDList(full, SIGDN_DESKTOPABSOLUTEPARSING, &parsing))) {
      c.parsingName = parsing;
      CoTaskMemFree(parsing);
    }
    c.icon = SysIconIndexOfPidl(full);
    c.hasChildren = isArchive || (a & SFGAO_HASSUBFOLDER);
    c.isArchive = isArchive;
    c.listPath = full->path;
    c.listType = static_cast<int>(full->type);
    c.listHidden = full->hidden;
    ILFree(full);
    kids.emplace_back(child, c);
  }
  if (list) list->Release();
  std::sort(kids.begin(), kids.end(), [&](const auto& x, const auto& y) {
    // CompareIDs returns its order in the low 16 bits as a signed number. Cut down to a short,
    // 0xFFFF becomes -1 and sorts first; read as a plain integer it would be 65535.
    return static_cast<short>(folder->CompareIDs(0, x.first, y.first) & 0xFFFF) < 0;
  });
  for (auto& k : kids) {
    out.push_back(k.second);
    ILFree(k.first);
  }
  folder->Release();
  return out;
}

}  // namespace

// The worker's listing must equal the one ShellFolderChildren builds call by call, in content and
// in order, for each mix of hidden items and archive nodes. The names are chosen to strain the
// sorting and the text conversion.
TEST(TreeWorker, ChildrenAreTheShellFoldersOwnItemsInItsOrder) {
  const std::string dir = Folder("same");
  // Among these are equal numbers with different leading zeros, names that differ only in case,
  // bytes that are not valid UTF-8, and letters whose case mapping is unusual. The 255-digit names
  // are far beyond any integer type, so digit runs cannot be compared by converting them to one.
  const std::vector<std::string> folders = {
      "10", "9", "09", "009", "0", "00", "a", "A1", "a01", "a1", "a001b", "a1c", "b2", "b10", "B3", "\xc3\xa9",
      "\xc3\x89", "e", "Z", "z1", ".dot", "..x", "listed", "x.y.z", "d.10", "d.9", "a b", "a_b", "a-b", "n\xff\xfe",
      "\xc3", "\xc4\xb1", "\xc4\xb0", "I", "i", "\xf0\x9f\x98\x80", std::string(250, 'L'),
      "7" + std::string(254, '0'), std::string(254, '9')};
  for (const std::string& f : folders) MakeFolder(dir + "/" + f);
  // These carry the folder past 400 children, so its listing has to come in more than one chunk.
  for (int i = 0; i < 400; ++i) MakeFolder(dir + "/m" + std::to_string(i));
  for (const char* f : {"a.zip", "b.ZIP", "c.cbz", "n.txt", ".h.zip", "x.tar.gz"}) Touch(dir + "/" + f);
  // A .hidden file names entries of its own folder to be treated as hidden, so listed and b.ZIP
  // are to appear only when hidden items are shown.
  testfiles::Write(dir + "/.hidden", "listed\nn.txt\nb.ZIP\n");
  ASSERT_EQ(::mkfifo((dir + "/p.zip").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("a", (dir + "/link").c_str()), 0);
  // A link to nothing with an archive's name, to go with the pipe above: both look like archives
  // by extension alone.
  ASSERT_EQ(::symlink("nowhere", (dir + "/dead.zip").c_str()), 0);
  // A folder deep enough that a long child's path passes 1,023 characters.
  std::string deep = dir;
  // Four levels of 200 letters and a slash add 804 characters. A child of 230 with its slash
  // brings that to 1,035, past the limit, while short stays below it.
  for (char c : {'p', 'q', 'r', 's'}) {
    deep += "/" + std::string(200, c);
    MakeFolder(deep);
  }
  for (const std::string& f : {std::string("short"), std::string(230, 'w')}) MakeFolder(deep + "/" + f);
  Touch(deep + "/" + std::string(230, 'v') + ".zip");

  std::uint64_t token = 100;
  for (DWORD showHidden : {0u, 1u}) {
    browsertest::SetShowHidden(showHidden);
    for (bool archives : {false, true}) {
      BrowserTreeWorker w;
      ASSERT_TRUE(w.Start(nullptr, archives));
      for (const std::string& folder : {dir, deep}) {
        SCOPED_TRACE(folder.size() > 100 ? "deep" : "folder");
        SCOPED_TRACE("showHidden=" + std::to_string(showHidden) + " archives=" + std::to_string(archives));
        PIDLIST_ABSOLUTE pidl = Parse(folder);
        int filtered = -1;
        // The expected list is built before the job is posted, because Post takes the item list
        // over and it must not be used afterwards.
        const std::vector<ShellChild> want = ShellFolderChildren(pidl, archives, &filtered);
        ASSERT_FALSE(want.empty());
        // The leaf is given with its slash and compared with the end of the path, so a longer name
        // that merely ends the same does not match.
        auto has = [&](const std::string& leaf) {
          return std::any_of(want.begin(), want.end(), [&](const ShellChild& c) {
            return c.listPath.size() > leaf.size() && c.listPath.compare(c.listPath.size() - leaf.size(), leaf.size(), leaf) == 0;
          });
        };
        // These check the yardstick itself: if hidden items or archives were wrong on both sides,
        // the comparison below would still pass. The file b.ZIP needs both settings, being an
        // archive and named in .hidden.
        if (folder == dir) {
          EXPECT_EQ(has("/.dot"), showHidden == 1);
          EXPECT_EQ(has("/listed"), showHidden == 1);
          EXPECT_EQ(has("/a.zip"), archives);
          EXPECT_EQ(has("/b.ZIP"), archives && showHidden == 1);
        }
        w.Post(++token, shellitems::TreeJobKind::Children, pidl, L"");
        std::vector<TreeWorkerResult> rs = RunUntilDone(w, token);
        std::vector<ShellChild> got;
        for (std::size_t k = 0; k < rs.size(); ++k) {
          EXPECT_TRUE(rs[k].ok);
          EXPECT_EQ(rs[k].done, k + 1 == rs.size());
          EXPECT_EQ(rs[k].count, k == 0 ? filtered : 0);
          if (k + 1 < rs.size()) {
            EXPECT_EQ(rs[k].items.size(), 400u);
          }
          for (const ShellTreeItem& i : rs[k].items) got.push_back(FromItem(i));
        }
        // The text form comes first for a readable difference; the comparison after it works on
        // the fields themselves.
        EXPECT_EQ(Describe(got), Describe(want));
        EXPECT_TRUE(got == want);
      }
    }
  }
  // The setting outlives this test, so it is put back for those that follow.
  browsertest::SetShowHidden(0);
}
