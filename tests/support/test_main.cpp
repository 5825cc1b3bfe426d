// Every test process runs with its own HOME and XDG folders, so no test reads or
// writes the real user's configuration, data, cache or runtime folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

extern char** environ;

namespace testenv {
void SetRoot(const std::string& root);
}

namespace {

std::map<std::string, std::string> Environment() {
  std::map<std::string, std::string> vars;
  for (char** e = environ; e && *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq) vars.emplace(std::string(*e, static_cast<std::size_t>(eq - *e)), std::string(eq + 1));
  }
  return vars;
}

// Each test of a program run whole finds what it would find in a process of its own (CTest runs
// one test per process): the environment as the previous test found it, so the switches a test
// sets (the test hooks, delays, answers of the message boxes) end with it, and an empty Trash.
class FreshProcessState : public ::testing::EmptyTestEventListener {
 public:
  explicit FreshProcessState(std::string trash) : trash_(std::move(trash)) {}

 private:
  void OnTestStart(const ::testing::TestInfo&) override { before_ = Environment(); }
  void OnTestEnd(const ::testing::TestInfo&) override {
    std::error_code ec;
    std::filesystem::remove_all(trash_, ec);
    const std::map<std::string, std::string> now = Environment();
    for (const auto& [name, value] : now) {
      if (!before_.count(name)) unsetenv(name.c_str());
    }
    for (const auto& [name, value] : before_) {
      const auto it = now.find(name);
      if (it == now.end() || it->second != value) setenv(name.c_str(), value.c_str(), 1);
    }
  }
  std::string trash_;
  std::map<std::string, std::string> before_;
};

// A death test run in a process of its own (the "threadsafe" style) starts this program again,
// and that process ends in the death, never back in main: it removes its root as it exits
// instead of leaving it behind in /tmp, and where it ends by a signal or an abort, when no
// handler of its own runs, its root lies inside the parent's, which the parent removes.
bool IsDeathTestChild(int argc, char** argv) {
  constexpr char kFlag[] = "--gtest_internal_run_death_test";
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], kFlag, sizeof kFlag - 1) == 0) return true;
  return false;
}

// Where a test process's own root folder is made (its name ends in six random characters).
constexpr char kRootPrefix[] = "/tmp/pellavo-test-";

// The root of the test process that started this one, known by the HOME it handed down; empty
// when HOME is not a test root's.
std::string ParentRoot() {
  const char* home = std::getenv("HOME");
  if (!home) return {};
  const std::string h = home;
  const std::string prefix = kRootPrefix, leaf = "/home";
  if (h.compare(0, prefix.size(), prefix) != 0 || h.size() < prefix.size() + leaf.size() ||
      h.compare(h.size() - leaf.size(), leaf.size(), leaf) != 0)
    return {};
  const std::string root = h.substr(0, h.size() - leaf.size());
  std::error_code ec;
  return std::filesystem::is_directory(root, ec) ? root : std::string();
}

std::string& RootToRemoveAtExit() {
  static std::string* root = new std::string();  // read by the exit handler, after static destructors
  return *root;
}

void RemoveRootAtExit() {
  std::error_code ec;
  if (!RootToRemoveAtExit().empty()) std::filesystem::remove_all(RootToRemoveAtExit(), ec);
}

// Each test process holds a lock on a file of its root for as long as it lives, so a root whose
// lock can be taken belongs to a process that is gone: one killed on its time limit or by hand,
// which never reached its own clean-up. Those are removed when a test program starts, so runs
// that were cut short do not fill the disk (a root can hold gigabytes of fixtures). The lock is
// taken on a file of another name and renamed into place, so no root is ever seen with a lock
// file nobody holds yet.
constexpr char kOwnerLock[] = "/owner.lock";

void HoldOwnerLock(const std::string& root) {
  const std::string fresh = root + kOwnerLock + ".new";
  const int fd = open(fresh.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (flock(fd, LOCK_EX) != 0 || rename(fresh.c_str(), (root + kOwnerLock).c_str()) != 0) close(fd);
  // The descriptor stays open, and so the lock held, until the process ends.
}

void RemoveRootsOfEndedRuns(const std::string& own) {
  const std::filesystem::path tmp = std::filesystem::path(kRootPrefix).parent_path();
  const std::string leaf = std::filesystem::path(kRootPrefix).filename().string();
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(tmp, ec)) {
    const std::string path = entry.path().string();
    if (path == own || entry.path().filename().string().compare(0, leaf.size(), leaf) != 0) continue;
    const int fd = open((path + kOwnerLock).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;  // a root of an older run, or one kept on purpose
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      std::error_code gone;
      std::filesystem::remove_all(path, gone);
    }
    close(fd);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool deathTestChild = IsDeathTestChild(argc, argv);
  const std::string parent = deathTestChild ? ParentRoot() : std::string();
  std::string pattern = (parent.empty() ? std::string(kRootPrefix) : parent + "/death-") + "XXXXXX";
  const char* root = mkdtemp(pattern.data());
  if (!root) return 2;
  std::string r = root;
  if (deathTestChild && !std::getenv("PELLAVO_KEEP_TEST_DIR")) {
    RootToRemoveAtExit() = r;
    std::atexit(RemoveRootAtExit);
  }
  for (const char* sub : {"/home", "/config", "/data", "/cache", "/runtime"}) {
    std::filesystem::create_directories(r + sub);
  }
  chmod((r + "/runtime").c_str(), 0700);
  setenv("HOME", (r + "/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (r + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (r + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (r + "/cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (r + "/runtime").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  unsetenv("PELLAVO_PERFLOG");
  // No test starts an outside program, a default handler or a new viewer unless it asks to.
  setenv("PELLAVO_TEST_SHELL_RECORD", "1", 1);
  testenv::SetRoot(r);
  if (!deathTestChild && !std::getenv("PELLAVO_KEEP_TEST_DIR")) {
    HoldOwnerLock(r);
    RemoveRootsOfEndedRuns(r);
  }

  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshProcessState(r + "/data/Trash"));
  int rc = RUN_ALL_TESTS();
  std::error_code ec;
  if (!std::getenv("PELLAVO_KEEP_TEST_DIR")) std::filesystem::remove_all(r, ec);
  return rc;
}
