/*
 * Runs FileList enumerations over real folders and checks the published paths, sizes, start index,
 * error kind and log lines. Most tests set a source, call Enumerate, which blocks until the
 * callback has run and the thread is finished, and then read the list under its mutex. Tests that
 * depend on settings read once per process come in two halves: a FolderEnumChild test does the
 * work in a re-run of this binary, and RunChild starts it from the FolderEnum half. The permission
 * test forks instead, because it has to give up its own user rights.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <condition_variable>
#include <fstream>
#include <future>
#include <thread>
#include <sstream>

#include "core/base/perf_log.h"
#include "filelist_fixtures.h"
#include "tests/support/test_env.h"
#include "viewer/filelist/file_list.h"
#include "viewer/filelist/list_enumerators.h"

using namespace filelist;
using fltest::U;
using fltest::W;

namespace {

struct Outcome {
  // Starts at -2 because -1 is a real answer (opened file not found), so a callback that never
  // stored a value stays recognisable.
  int startIndex = -2;  // what the engine's handler would read under the list mutex
  int doneCalls = 0;
};

// Runs one enumeration the way the engine does and waits for its completion.
Outcome Enumerate(FileList& list) {
  Outcome out;
  std::promise<void> done;
  list.StartEnumeration([&] {
    // The mutex is not recursive, so this also relies on the callback being called with the mutex
    // free; otherwise the run would hang here.
    std::lock_guard<std::mutex> lock(list.Mutex());  // the handler takes the list mutex itself
    out.startIndex = list.StartIndexLocked();
    ++out.doneCalls;
    // Comes after both fields are written: set_value is what makes them visible to the waiting
    // thread.
    done.set_value();
  });
  done.get_future().wait();
  while (list.IsEnumerating()) std::this_thread::yield();  // the thread ends right after its callback
  return out;
}

// Returns the listed paths relative to root, so "<root>/sub/s1.jpg" becomes "sub/s1.jpg". It takes
// the list mutex itself, so a test must call it before taking its own lock, or it would deadlock.
std::vector<std::string> Listed(FileList& list, const std::string& root) {
  std::vector<std::string> out;
  std::lock_guard<std::mutex> lock(list.Mutex());
  for (const std::wstring& p : list.paths) out.push_back(U(p).substr(root.size() + 1));
  return out;
}

// A folder with images, other files, a hidden image, links and a subfolder.
std::string MakeMixedFolder() {
  const std::string root = testenv::MakeTempDir("mixed");
  // img10 and img2 tell number-aware order from plain text order: the tests expect img2 first,
  // while a character comparison would put img10 first.
  fltest::WriteFile(root + "/img10.jpg", 10);
  fltest::WriteFile(root + "/img2.PNG", 2);
  fltest::WriteFile(root + "/.hidden.gif", 3);
  fltest::WriteFile(root + "/notes.txt", 4);
  fltest::WriteFile(root + "/book.zip", 5);
  // Two files share the .xyz extension so that a test can open one of them and see that the other
  // stays out.
  fltest::WriteFile(root + "/notes.xyz", 6);
  fltest::WriteFile(root + "/other.xyz", 7);
  fltest::MakeDir(root + "/sub/deeper");
  fltest::MakeDir(root + "/fake.jpg");  // a folder with an image name is no entry
  fltest::WriteFile(root + "/sub/s1.jpg", 11);
  fltest::WriteFile(root + "/sub/deeper/d1.jpg", 12);
  const std::string elsewhere = testenv::MakeTempDir("elsewhere");
  fltest::WriteFile(elsewhere + "/far.jpg", 13);
  // The target has no image extension and a size no other file has, so 4321 in the size list can
  // only have come through link.jpg.
  fltest::WriteFile(root + "/target.bin", 4321);
  EXPECT_EQ(symlink((root + "/target.bin").c_str(), (root + "/link.jpg").c_str()), 0);
  EXPECT_EQ(symlink(elsewhere.c_str(), (root + "/linkdir").c_str()), 0);
  // A pipe with an image name must be left out by its file type; opening it for reading would
  // block for want of a writer.
  EXPECT_EQ(mkfifo((root + "/pipe.jpg").c_str(), 0644), 0);
  return root;
}

}  // namespace

TEST(FolderEnum, ListsImagesWithDotFilesAndFileLinks) {
  const std::string root = MakeMixedFolder();
  FileList list;
  // The "/." ending names the folder itself with no opened file. The checks below expect the start
  // at index 0 while anchorFound stays false.
  list.SetFolderSource(W(root + "/."), Recurse::UseSetting);
  const Outcome o = Enumerate(list);
  EXPECT_EQ(Listed(list, root), (std::vector<std::string>{".hidden.gif", "img2.PNG", "img10.jpg", "link.jpg"}));
  EXPECT_EQ(o.doneCalls, 1);
  EXPECT_EQ(o.startIndex, 0);
  std::lock_guard<std::mutex> lock(list.Mutex());
  // Sizes run parallel to paths: .hidden.gif 3, img2.PNG 2, img10.jpg 10, link.jpg 4321.
  EXPECT_EQ(list.sizes, (std::vector<std::uint64_t>{3, 2, 10, 4321}));  // a link gets its target's size
  EXPECT_EQ(list.anchorIndex, 0);
  EXPECT_FALSE(list.anchorFound);
  EXPECT_FALSE(list.recursive);
  EXPECT_EQ(list.enumError, FolderEnumError::None);
  EXPECT_TRUE(list.groups.empty());
}

// A folder large enough that its sizes are read by several threads: every entry keeps its own
// size, a dangling link is listed with 0 and a link to a folder is left out.
TEST(FolderEnum, LargeFolderKeepsEverySizeAndTheLinkRules) {
  const std::string root = testenv::MakeTempDir("large");
  constexpr int kFiles = 3000;
  // Neighbours always differ in size (p40 has 40, p41 has 0, p42 has 1), so a size stored one
  // place off fails the comparison.
  for (int i = 0; i < kFiles; ++i) fltest::WriteFile(root + "/p" + std::to_string(i) + ".jpg", i % 41);
  EXPECT_EQ(symlink((root + "/gone.bin").c_str(), (root + "/zz-dangling.jpg").c_str()), 0);
  EXPECT_EQ(symlink(testenv::MakeTempDir("linked").c_str(), (root + "/zz-dirlink.jpg").c_str()), 0);
  EXPECT_EQ(symlink((root + "/p7.jpg").c_str(), (root + "/zz-filelink.jpg").c_str()), 0);
  fltest::WriteFile(root + "/zz-\xC3\xA9t\xC3\xA9.jpg", 5);  // a name beyond ASCII
  FileList list;
  list.SetFolderSource(W(root + "/."), Recurse::UseSetting);
  Enumerate(list);
  std::vector<std::string> expected;
  std::vector<std::uint64_t> sizes;
  // The expected order counts upward, p2 before p10, so it checks number-aware sorting over the
  // whole range as well.
  for (int i = 0; i < kFiles; ++i) {
    expected.push_back("p" + std::to_string(i) + ".jpg");
    sizes.push_back(static_cast<std::uint64_t>(i % 41));
  }
  // zz-dirlink.jpg is missing here on purpose. The sizes that follow are 0 for the dangling link,
  // 7 through the link to p7.jpg, and 5 for the non-ASCII name.
  expected.insert(expected.end(), {"zz-dangling.jpg", "zz-filelink.jpg", "zz-\xC3\xA9t\xC3\xA9.jpg"});
  sizes.insert(sizes.end(), {0, 7, 5});
  EXPECT_EQ(Listed(list, root), expected);
  std::lock_guard<std::mutex> lock(list.Mutex());
  EXPECT_EQ(list.sizes, sizes);
}

TEST(FolderEnum, RecursionIsBreadthFirstInExplorerOrderAndKeepsTheSortSetting) {
  const std::string root = MakeMixedFolder();
  FileList list;
  // Set before the source, since UseSetting takes the recursion from this flag; the entries then
  // come level by level, first the four of the top folder, then sub, then sub/deeper.
  list.SetIncludeSubfolders(true);
  list.SetFolderSource(W(root + "/."), Recurse::UseSetting);
  const Outcome o = Enumerate(list);
  // The linked folder is not descended: far.jpg stays out.
  EXPECT_EQ(Listed(list, root), (std::vector<std::string>{".hidden.gif", "img2.PNG", "img10.jpg", "link.jpg",
                                                          "sub/s1.jpg", "sub/deeper/d1.jpg"}));
  EXPECT_EQ(o.startIndex, 0);
  std::lock_guard<std::mutex> lock(list.Mutex());
  EXPECT_TRUE(list.recursive);
  EXPECT_EQ(list.sortType, 0);  // the run sorted in explorer order; the setting is untouched
}

TEST(FolderEnum, RecurseModes) {
  const std::string root = MakeMixedFolder();
  FileList list;
  list.SetIncludeSubfolders(true);
  // Off wins over the include-subfolders setting made above: only the four top-level images are
  // counted.
  list.SetFolderSource(W(root + "/img10.jpg"), Recurse::Off);
  Enumerate(list);
  EXPECT_EQ(list.Count(), 4u);
  // Keep follows the last run and not the setting, which is still on and would give 6 entries.
  list.SetFolderSourceWithAnchor(W(root), W(root + "/img10.jpg"), Recurse::Keep);  // as the last run: off
  Enumerate(list);
  EXPECT_EQ(list.Count(), 4u);
  list.SetFolderSourceWithAnchor(W(root), W(root + "/sub/s1.jpg"), Recurse::UseSetting);
  const Outcome o = Enumerate(list);
  EXPECT_EQ(list.Count(), 6u);
  // The four top-level images hold indexes 0 to 3, so sub/s1.jpg is at 4.
  EXPECT_EQ(o.startIndex, 4);
  list.SetFolderSourceWithAnchor(W(root), W(root + "/gone.jpg"), Recurse::Keep);  // as the last run: on
  const Outcome lost = Enumerate(list);
  EXPECT_EQ(list.Count(), 6u);
  // A vanished anchor does not empty the list: all six entries are there, only the start index is
  // missing.
  EXPECT_EQ(lost.startIndex, -1);
}

TEST(FolderEnum, OpenedFileWithUnlistedExtensionStays) {
  const std::string root = MakeMixedFolder();
  FileList list;
  // Being opened admits this one file, not its extension: other.xyz is absent from the expected
  // list.
  list.SetFolderSource(W(root + "/notes.xyz"), Recurse::Off);
  const Outcome o = Enumerate(list);
  EXPECT_EQ(Listed(list, root),
            (std::vector<std::string>{".hidden.gif", "img2.PNG", "img10.jpg", "link.jpg", "notes.xyz"}));
  EXPECT_EQ(o.startIndex, 4);
  std::lock_guard<std::mutex> lock(list.Mutex());
  EXPECT_TRUE(list.anchorFound);
}

TEST(FolderEnum, OpenedFileNotFoundGivesNoStartIndex) {
  const std::string root = MakeMixedFolder();
  FileList list;
  list.SetFolderSource(W(root + "/IMG10.JPG"), Recurse::Off);  // another name on this file system
  const Outcome o = Enumerate(list);
  EXPECT_EQ(o.startIndex, -1);
  // The two indexes differ here: AnchorIndex still points at the first entry, while the -1 handed
  // to the callback says that the opened file was not matched.
  EXPECT_EQ(list.AnchorIndex(), 0);
}

TEST(FolderEnum, RawPolicies) {
  const std::string root = testenv::MakeTempDir("raw");
  // Names pair up by stem without regard to case: A.JPG with a.CR2, C.jpeg with c.psd, and IMG_1
  // with itself. b.NEF has no partner.
  for (const char* n : {"A.JPG", "a.CR2", "b.NEF", "IMG_1.CR2", "IMG_1.jpg", "c.psd", "C.jpeg"}) {
    fltest::WriteFile(root + "/" + n, 1);
  }
  // What each policy lists can be read off the cases: 0 lists all files, 1 leaves out RAW files
  // except the opened one, 2 leaves out a RAW file only if a JPEG of the same stem exists, and 3
  // also folds c.psd into C.jpeg and keeps the folded files as group members.
  struct Case {
    int policy;
    const char* opened;
    std::vector<std::string> listed;
    int start;
  } cases[] = {
      {0, ".", {"a.CR2", "A.JPG", "b.NEF", "C.jpeg", "c.psd", "IMG_1.CR2", "IMG_1.jpg"}, 0},
      {1, "IMG_1.CR2", {"A.JPG", "C.jpeg", "IMG_1.CR2", "IMG_1.jpg", "c.psd"}, 2},  // the opened RAW stays
      {2, ".", {"A.JPG", "b.NEF", "C.jpeg", "c.psd", "IMG_1.jpg"}, 0},
      {3, "a.CR2", {"A.JPG", "b.NEF", "C.jpeg", "IMG_1.jpg"}, 0},  // opened companion selects its JPEG
  };
  for (const Case& c : cases) {
    FileList list;
    list.SetRawPolicy(c.policy);
    list.SetFolderSource(W(root + "/" + c.opened), Recurse::Off);
    const Outcome o = Enumerate(list);
    std::vector<std::string> listed = Listed(list, root);
    // Both sides are put into the same byte order, so only membership is compared. The start index
    // still refers to the list's own order, which is why it is checked by path further down.
    if (c.policy == 1) std::sort(listed.begin(), listed.end());  // exact order is the name sort's business
    std::vector<std::string> expected = c.listed;
    if (c.policy == 1) std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected) << "policy " << c.policy;
    if (c.policy == 1) {
      EXPECT_EQ(U(list.PathAt(o.startIndex)), root + "/IMG_1.CR2");
    } else {
      EXPECT_EQ(o.startIndex, c.start) << "policy " << c.policy;
    }
    if (c.policy == 3) {
      // The entry itself comes first, followed by its companions. GroupMemberCount leaves the
      // entry out, so a lone file has 0 and IMG_1.jpg has 1.
      EXPECT_EQ(list.EntryWithGroupMembers(0), (std::vector<std::wstring>{W(root + "/A.JPG"), W(root + "/a.CR2")}));
      EXPECT_EQ(list.GroupMemberCount(1), 0u);  // b.NEF has no JPEG twin
      EXPECT_EQ(list.EntryWithGroupMembers(2), (std::vector<std::wstring>{W(root + "/C.jpeg"), W(root + "/c.psd")}));
      EXPECT_EQ(list.GroupMemberCount(3), 1u);  // IMG_1.jpg <- IMG_1.CR2
    }
  }
}

// The stored kinds are numbers in the list's record and in log lines: each errno class keeps
// its value and its log name.
TEST(FolderEnum, ErrorKindsKeepTheirValuesAndNames) {
  struct Case {
    int err;
    FolderEnumError kind;
    std::uint32_t value;
    const char* name;
  };
  const Case cases[] = {
      {0, FolderEnumError::None, 0, "none"},            // an empty folder is no error
      {EACCES, FolderEnumError::AccessDenied, 1, "access-denied"},
      {EPERM, FolderEnumError::AccessDenied, 1, "access-denied"},
      {ENOENT, FolderEnumError::NotFound, 2, "not-found"},
      {ENOTDIR, FolderEnumError::NotFound, 2, "not-found"},  // a file where a folder should be
      {EIO, FolderEnumError::Other, 3, "other"},
      {EMFILE, FolderEnumError::Other, 3, "other"},
  };
  for (const Case& c : cases) {
    const FolderEnumError kind = ClassifyFindError(c.err);
    EXPECT_EQ(kind, c.kind) << "errno " << c.err;
    // The number is checked apart from the enumerator: if the enumerators were renumbered, the
    // comparison of kinds alone would still pass.
    EXPECT_EQ(static_cast<std::uint32_t>(kind), c.value) << "errno " << c.err;
    EXPECT_STREQ(FolderEnumErrorName(kind), c.name) << "errno " << c.err;
  }
}

TEST(FolderEnum, MissingAndEmptyFolders) {
  const std::string root = testenv::MakeTempDir("missing");
  FileList list;
  list.SetFolderSource(W(root + "/nope/."), Recurse::UseSetting);
  Enumerate(list);
  {
    // The lock lives in its own block because the callback of the next Enumerate takes the same
    // mutex.
    std::lock_guard<std::mutex> lock(list.Mutex());
    EXPECT_EQ(list.enumError, FolderEnumError::NotFound);
    EXPECT_EQ(list.enumErrorCode, static_cast<std::uint32_t>(ENOENT));
    EXPECT_EQ(list.anchorIndex, -1);
  }
  fltest::WriteFile(root + "/plain", 1);
  list.SetFolderSource(W(root + "/plain/x.jpg"), Recurse::Off);  // a file where a folder should be
  Enumerate(list);
  {
    std::lock_guard<std::mutex> lock(list.Mutex());
    EXPECT_EQ(list.enumError, FolderEnumError::NotFound);
    // A missing folder and a file used as a folder share the kind NotFound; only the stored errno
    // tells them apart.
    EXPECT_EQ(list.enumErrorCode, static_cast<std::uint32_t>(ENOTDIR));
  }
  fltest::MakeDir(root + "/empty");
  // The same list is used after two failed runs, so this also checks that a good run clears the
  // old error and its code.
  list.SetFolderSource(W(root + "/empty/."), Recurse::UseSetting);
  Enumerate(list);
  std::lock_guard<std::mutex> lock(list.Mutex());
  EXPECT_EQ(list.enumError, FolderEnumError::None);
  EXPECT_EQ(list.enumErrorCode, 0u);
  EXPECT_TRUE(list.paths.empty());
}

// The listing's facts come out of one read under the list's lock, as the run published them.
TEST(FolderEnum, ListFactsTellWhatTheRunPublished) {
  const std::string root = testenv::MakeTempDir("facts");
  fltest::WriteFile(root + "/a.jpg", 1);
  fltest::WriteFile(root + "/b.jpg", 2);
  FileList list;
  list.SetFolderSource(W(root + "/b.jpg"), Recurse::Off);
  Enumerate(list);
  FileList::ListFacts l = list.ReadListFacts();
  // a.jpg is at 0, so the opened b.jpg is at 1.
  EXPECT_EQ(l.anchor, 1);
  EXPECT_TRUE(l.anchorFound);
  EXPECT_FALSE(l.archive);
  EXPECT_FALSE(l.explicitList);
  EXPECT_EQ(l.unreadable, FolderEnumError::None);
  EXPECT_EQ(l.count, 2u);

  list.SetFolderSource(W(root + "/gone/x.jpg"), Recurse::Off);
  Enumerate(list);
  l = list.ReadListFacts();
  EXPECT_EQ(l.anchor, -1);
  EXPECT_FALSE(l.anchorFound);
  EXPECT_EQ(l.unreadable, FolderEnumError::NotFound);
  EXPECT_EQ(l.unreadableCode, static_cast<std::uint32_t>(ENOENT));
  // The failed run replaces the two entries of the run before; they do not linger beside the
  // error.
  EXPECT_EQ(l.count, 0u);

  // An explicit list follows the failure, so the NotFound of the folder run must be gone from the
  // facts afterwards.
  list.SetExplicitSource({W(root + "/a.jpg"), W(root + "/b.jpg")}, W(root + "/a.jpg"), ExplicitKind::PathList, {});
  Enumerate(list);
  l = list.ReadListFacts();
  EXPECT_TRUE(l.explicitList);
  EXPECT_EQ(l.unreadable, FolderEnumError::None);
  EXPECT_EQ(l.count, 2u);
}

TEST(FolderEnum, RefusedFolderIsAccessDenied) {
  // MakeOpenDir is needed here because "nobody" must be able to enter the root; the refusal should
  // come from the inner folders alone.
  const std::string root = fltest::MakeOpenDir("perm");
  fltest::MakeDir(root + "/locked");
  fltest::WriteFile(root + "/locked/a.jpg", 1);
  fltest::MakeDir(root + "/open/closed");
  fltest::WriteFile(root + "/open/b.jpg", 1);
  chmod((root + "/open").c_str(), 0755);
  chmod((root + "/locked").c_str(), 0700);
  chmod((root + "/open/closed").c_str(), 0700);
  // Root ignores permissions: the refusal is checked as "nobody" in a child process.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (getuid() == 0) {
      const struct passwd* nobody = getpwnam("nobody");
      // The group goes first, because after giving up user 0 the process may no longer change its
      // groups. Real, effective and saved ids are all set, so no root id is left to fall back on.
      if (!nobody || setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) != 0 ||
          setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) != 0) {
        _exit(10);
      }
    } else {
      // Without root the child keeps its user, who owns the folders, so 0700 would not stop it;
      // mode 0 does.
      chmod((root + "/locked").c_str(), 0);
      chmod((root + "/open/closed").c_str(), 0);
    }
    // Checks in the forked child cannot report into the parent's test result, so the outcome
    // travels as the exit code: 10 means the user could not be changed, 11 to 14 name a failed
    // check, and a later failure overwrites an earlier one.
    int code = 0;
    {
      FileList list;
      list.SetFolderSource(W(root + "/locked/a.jpg"), Recurse::Off);
      Enumerate(list);
      std::lock_guard<std::mutex> lock(list.Mutex());
      if (list.enumError != FolderEnumError::AccessDenied) code = 11;
      if (list.enumErrorCode != static_cast<std::uint32_t>(EACCES)) code = 12;
      if (!list.paths.empty()) code = 13;
    }
    {
      FileList list;  // a refused subfolder is skipped silently
      list.SetIncludeSubfolders(true);
      list.SetFolderSource(W(root + "/open/."), Recurse::UseSetting);
      Enumerate(list);
      std::lock_guard<std::mutex> lock(list.Mutex());
      // The one path is b.jpg; the refused subfolder neither adds entries nor sets an error.
      if (list.enumError != FolderEnumError::None || list.paths.size() != 1) code = 14;
    }
    // _exit leaves without running the exit handlers and buffered output copied from the parent.
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // If the child set mode 0, remove_all could not read these folders, so access is given back
  // first.
  chmod((root + "/locked").c_str(), 0755);
  chmod((root + "/open/closed").c_str(), 0755);
  std::filesystem::remove_all(root);
}

// --- Runs in a fresh process: the enumeration delay is read once per process. ---

TEST(FolderEnumChild, SourceReplacedDuringTheRunPublishesNothing) {
  if (!fltest::InChild()) GTEST_SKIP() << "runs inside FolderEnum.SourceReplacedDuringTheRun";
  // The folders hold one and two images, so a count of 1 would show that the replaced source was
  // published.
  const std::string a = testenv::MakeTempDir("srcA");
  const std::string b = testenv::MakeTempDir("srcB");
  fltest::WriteFile(a + "/a1.jpg", 1);
  fltest::WriteFile(b + "/b1.jpg", 1);
  fltest::WriteFile(b + "/b2.jpg", 1);
  FileList list;
  std::mutex m;
  std::condition_variable cv;
  int calls = 0;
  std::vector<std::size_t> countsSeen;
  auto onDone = [&] {
    std::size_t n;
    {
      // The list mutex is released before m is taken, so the two locks are never held together and
      // cannot block each other.
      std::lock_guard<std::mutex> lock(list.Mutex());
      n = list.paths.size();
    }
    std::lock_guard<std::mutex> lock(m);
    countsSeen.push_back(n);
    ++calls;
    cv.notify_all();
  };
  list.SetFolderSource(W(a + "/."), Recurse::UseSetting);
  list.StartEnumeration(onDone);  // waits (up to 5 s) before its swap
  // The UI moves on meanwhile (with an anchor, so the second run does not wait).
  list.SetFolderSourceWithAnchor(W(b), W(b + "/b2.jpg"), Recurse::Keep);
  list.StartEnumeration(onDone);  // returns after the first run ended
  {
    std::unique_lock<std::mutex> lock(m);
    // The limit leaves ample room beyond the 5 s delay of the first run.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return calls == 2; }));
  }
  // The replaced run still calls back, so two calls are expected, but it finds the list empty.
  EXPECT_EQ(countsSeen[0], 0u);  // the run over the old source published nothing
  EXPECT_EQ(countsSeen[1], 2u);
  // This test does not go through Enumerate, so it has to wait for the threads itself before
  // reading the final list.
  list.JoinThreads();
  EXPECT_EQ(Listed(list, b), (std::vector<std::string>{"b1.jpg", "b2.jpg"}));
  std::ofstream(std::getenv("PELLAVO_FL_RESULT")) << "ok";
}

TEST(FolderEnumChild, LogLines) {
  if (!fltest::InChild()) GTEST_SKIP() << "runs inside FolderEnum.LogLines";
  // Set in the process before the session begins, so the parent passes no variable for it.
  setenv("PELLAVO_PERFLOG", "1", 1);
  perf::BeginSession();
  const std::string root = MakeMixedFolder();
  {
    FileList list;
    list.SetFolderSource(W(root + "/notes.xyz"), Recurse::Off);
    Enumerate(list);
    FileList second;
    second.SetFolderSource(W(root + "/missing/."), Recurse::Off);
    Enumerate(second);
  }
  perf::EndSession();
  std::ifstream in(U(perf::LogFolder()) + "/perf.log");
  std::stringstream text;
  text << in.rdbuf();
  const std::string log = text.str();
  EXPECT_NE(log.find("[nav] folder-enum done "), std::string::npos) << log;
  // The duration varies, so the search starts after its digits. Five files are listed and the
  // opened notes.xyz is the last, at index 4.
  EXPECT_NE(log.find("ms files=5 anchorIdx=4 recursive=0"), std::string::npos) << log;
  EXPECT_NE(log.find("[nav] folder-enum opened file kept outside filter why=ext idx=4 " + root + "/notes.xyz"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[nav] folder-enum open-failed kind=not-found err=2 " + root + "/missing"), std::string::npos)
      << log;
  EXPECT_NE(log.find("files=0 anchorIdx=-1 recursive=0"), std::string::npos) << log;
  // EXPECT failures do not leave the test, so the result file is written only after asking for
  // them.
  if (!HasFailure()) std::ofstream(std::getenv("PELLAVO_FL_RESULT")) << "ok";
}

namespace {

// Runs one child test and asks for two proofs: exit status 0 and the word "ok" in a result file.
// The status alone is not enough, since a filter that matches nothing, or a skipped test, also
// exits with 0.
void RunChild(const std::string& test, const std::vector<std::string>& env) {
  const std::string result = testenv::MakeTempDir("child") + "/result";
  std::vector<std::string> all = env;
  all.push_back("PELLAVO_FL_RESULT=" + result);
  EXPECT_EQ(fltest::RunSelfWithFilter(test, all), 0);
  std::ifstream in(result);
  std::string word;
  in >> word;
  EXPECT_EQ(word, "ok") << test << " did not run to its end";
}

}  // namespace

TEST(FolderEnum, SourceReplacedDuringTheRun) {
  // The delay holds the first run back long enough for the child to replace the source before
  // anything is published.
  RunChild("FolderEnumChild.SourceReplacedDuringTheRunPublishesNothing", {"PELLAVO_ENUM_DELAY_MS=5000"});
}

TEST(FolderEnum, LogLines) { RunChild("FolderEnumChild.LogLines", {}); }
