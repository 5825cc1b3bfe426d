// Archive paths that name a FIFO (or another file that is not regular): every
// open fails at once with "not a regular file" instead of waiting for a writer.
// Each case runs in a child process with an alarm, so that an open that blocks
// ends the child (and fails the test) instead of hanging the suite.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "archive/common/file_reader.h"
#include "archive/common/text.h"
#include "archive/include/vrellzip.h"
#include "tests/support/test_env.h"

namespace {

// True when body returns true in a child process that is not stopped by its alarm.
bool InChildWithoutBlocking(const std::function<bool()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(20);
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

TEST(SpecialFiles, FifoArchivesFailAtOnceAsNotRegular) {
  const std::string dir = testenv::MakeTempDir("fifo");
  for (const char* name : {"photo.jpg", "pics.zip", "pics.tar.gz", "pics.rar", "pics.7z.001"}) {
    SCOPED_TRACE(name);
    const std::string path = dir + "/" + name;
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    const std::wstring wide = VrellZip::PathFromOs(path);
    EXPECT_TRUE(InChildWithoutBlocking([&] {
      VZL_Lib_t* lib = VZL_CreateLib(VZL_HEADER_VERSION);
      VZL_Archive_t* a = nullptr;
      const int32_t rc = VZL_OpenArchiveW(lib, wide.c_str(), nullptr, &a);
      const bool ok = rc == VZL_E_FAIL && a == nullptr &&
                      std::wstring(VZL_GetLastErrorMessage()) == L"not a regular file";
      VZL_DetectFormatFromPath(wide.c_str());
      VZL_ReleaseLib(lib);
      return ok;
    }));
    EXPECT_TRUE(InChildWithoutBlocking([&] {
      bool notRegular = false;
      return VrellZip::OpenRegularFile(wide, &notRegular) < 0 && notRegular;
    }));
  }
}
