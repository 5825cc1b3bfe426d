// The cause a failed file call names: each failure is met for real (a full or read-only
// private tmpfs, a name over 255 bytes, a folder of another user) and read back as its text key.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "platform/fs/file_api.h"
#include "platform/win/last_error.h"
#include "tests/commands/save/save_fixture.h"
#include "tests/support/test_env.h"
#include "viewer/commands/failure_cause.h"
#include "viewer/commands/safe_save.h"
#include "viewer/foundation/lang.h"

using foundation::Lang;

using namespace savetest;

namespace {

// 0 when the failed call's error names `key`; 10 when the call did not fail at all.
int Names(bool failed, const char* key) {
  if (failed) return 10;
  const char* got = commands::FailureCauseKey(GetLastError());
  return got && !std::strcmp(got, key) ? 0 : 11;
}

bool Create(const std::string& path) {
  HANDLE h = CreateFileW(W(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

}  // namespace

TEST(FailureCause, EachFailureNamesItsOwnCause) {
  if (geteuid() != 0) GTEST_SKIP() << "a private tmpfs and dropping to nobody need root";
  const std::string dir = testenv::MakeTempDir("cause");
  const struct {
    const char* name;
    int tmpfsKiB;
    bool asNobody;
    std::function<bool()> call;  // true when the call unexpectedly succeeded
    const char* key;
  } cases[] = {
      {"full disk", 64, false,
       [&] {
         DWORD error = 0;
         const std::string big(256 * 1024, 'x');
         return commands::WriteFileDirect(W(dir + "/big"), false, big.data(), big.size(), &error);
       },
       "Cmd.CauseNoSpace"},
      {"read-only device", 64, false,
       [&] { return mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0 || Create(dir + "/a"); },
       "Cmd.CauseReadOnly"},
      {"name over 255 bytes", 0, false, [&] { return Create(dir + "/" + std::string(300, 'n')); },
       "Cmd.CauseNameTooLong"},
      {"another user's folder", 0, true, [&] { return Create(dir + "/theirs"); }, "Cmd.CausePermission"},
  };
  for (const auto& c : cases) {
    const int rc = InChild([&] { return Names(c.call(), c.key); }, c.asNobody, c.tmpfsKiB, dir);
    EXPECT_EQ(rc, 0) << c.name;
  }
}

TEST(FailureCause, TheMessageIsFollowedByItsCause) {
  EXPECT_EQ(commands::FailureText("Cmd.SaveFailed", 0), std::wstring(Lang("Cmd.SaveFailed")));
  EXPECT_EQ(commands::ErrnoFailureText("Cmd.DeleteFailed", EROFS),
            std::wstring(Lang("Cmd.DeleteFailed")) + L": " + Lang("Cmd.CauseReadOnly"));
}
