// Whole-archive copies of memory and stream opens: a process killed by SIGKILL in the middle
// of its stream copy leaves its copy, and the next library handle of another process removes
// it, while the copy of a living process stays. Likewise the staged output of a killed build.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>

#include "archive/common/temp_files.h"
#include "archive/common/text.h"
#include "archive/include/vrellzip.h"
#include "archive/writers/archive_creator.h"
#include "tests/archive/vzl_handles.h"
#include "tests/archive/zip_builder.h"
#include "tests/support/test_env.h"

using namespace ziptest;

namespace {

// The names in the private folder that are copies (not lock files) of process `pid`.
std::set<std::string> CopiesOf(pid_t pid) {
  std::set<std::string> out;
  const std::string prefix = "VrellZipLib-" + std::to_string(pid) + "-";
  for (const std::string& name : vzltest::TempNames())
    if (name.compare(0, prefix.size(), prefix) == 0) out.insert(name);
  return out;
}

std::string SmallZip() {
  std::vector<Entry> entries(1);
  entries[0].name = "a.txt";
  return Build(entries).bytes;
}

}  // namespace

TEST(VzlTempCopies, AKilledStreamOpenLeavesACopyThatTheNextLibraryRemoves) {
  const std::string zip = SmallZip();
  // A living process's copy: a memory open kept open across the sweep.
  VZL_Lib_t* lib = VZL_CreateLib(VZL_HEADER_VERSION);
  ASSERT_NE(lib, nullptr);
  VZL_Archive_t* kept = nullptr;
  ASSERT_EQ(VZL_OpenArchiveMemory(lib, zip.data(), zip.size(), nullptr, &kept), VZL_S_OK);
  const std::set<std::string> mine = CopiesOf(getpid());
  ASSERT_EQ(mine.size(), 1u);

  const pid_t pid = fork();
  if (pid == 0) {
    VZL_Lib_t* childLib = VZL_CreateLib(VZL_HEADER_VERSION);
    VZL_InputStreamOps ops{};
    ops.struct_size = sizeof ops;
    ops.read = [](void*, uint64_t offset, void* buf, uint64_t cap, uint64_t* got) -> int32_t {
      // The first block is written to the copy; the second read dies.
      if (offset > 0) kill(getpid(), SIGKILL);
      std::memset(buf, 'z', static_cast<size_t>(cap));
      *got = cap;
      return 0;
    };
    VZL_Archive_t* a = nullptr;
    VZL_OpenArchiveStream(childLib, &ops, nullptr, &a);
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  ASSERT_EQ(CopiesOf(pid).size(), 1u);

  // The next start: a new library handle sweeps.
  VZL_Lib_t* next = VZL_CreateLib(VZL_HEADER_VERSION);
  ASSERT_NE(next, nullptr);
  EXPECT_TRUE(CopiesOf(pid).empty());
  EXPECT_EQ(vzltest::TempNames().count("VrellZipLib-" + std::to_string(pid) + ".lock"), 0u);
  EXPECT_EQ(CopiesOf(getpid()), mine);
  EXPECT_EQ(VZL_ArchiveGetItemCount(kept), 1u);
  VZL_ArchiveClose(kept);
  EXPECT_TRUE(CopiesOf(getpid()).empty());
  VZL_ReleaseLib(next);
  VZL_ReleaseLib(lib);
}

namespace {

// The names in folder that are staged outputs ("NAME.vzltmp-…").
std::vector<std::string> StagedOutputsIn(const std::string& folder) {
  std::vector<std::string> out;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strstr(e->d_name, ".vzltmp-")) out.push_back(e->d_name);
    closedir(d);
  }
  return out;
}

}  // namespace

// A build killed while it writes leaves its staged output beside the target and never the
// final name; the next library handle of another process removes the staged output.
TEST(VzlTempCopies, AKilledBuildLeavesAStagedOutputThatTheNextLibraryRemoves) {
  const std::string dir = testenv::MakeTempDir("killed-build");
  mkdir((dir + "/in").c_str(), 0755);
  for (int i = 0; i < 6; ++i) WriteFile(dir + "/in/f" + std::to_string(i) + ".txt", std::string(1000000 + i, 'k'));
  struct Case {
    const char* name;
    uint32_t format;
  } cases[] = {{"out.zip", VrellZip::kCreateZip}, {"out.7z", VrellZip::kCreate7z}, {"out.vip", VrellZip::kCreateVip},
               {"out.tar.gz", VrellZip::kCreateTarGz}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = dir + "/" + c.name;
    const pid_t pid = fork();
    if (pid == 0) {
      VrellZip::ArchiveCreator creator;
      creator.impl().AddInputPath(VrellZip::PathFromOs(dir + "/in"));
      VrellZip::ArchiveCreateSettings s;
      s.outputPath = VrellZip::PathFromOs(target);
      s.format = c.format;
      s.level = 1;
      s.threads = 1;
      int calls = 0;
      creator.Create(s, [&](uint64_t done, uint64_t, uint64_t, uint64_t, const std::wstring&) {
        if (done > 0 && ++calls == 2) kill(getpid(), SIGKILL);
        return true;
      });
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(access(target.c_str(), F_OK), -1);
    EXPECT_EQ(StagedOutputsIn(dir).size(), 1u);
    VZL_Lib_t* lib = VZL_CreateLib(VZL_HEADER_VERSION);
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(StagedOutputsIn(dir), std::vector<std::string>{});
    VZL_ReleaseLib(lib);
  }
}
