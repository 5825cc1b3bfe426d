// Temporary siblings, their reservation and file identity.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/file_helpers.h"
#include "tests/support/test_env.h"
#include "viewer/output/safe_output.h"

using output::MakeTempSiblingPath;

namespace {

using testfiles::Exists;
using testfiles::Read;
using testfiles::W;
using testfiles::Write;

// MakeTempSiblingPath only finds a free name, while ReserveTempSibling also creates the empty file
// that holds it. That is why both give .xqtmp2 in turn here: the first call left nothing on disk.
// Numbering starts without a number and goes on with 2.
TEST(SafeOutput, TheFirstFreeSiblingIsNamedAndReserved) {
  const std::string dir = testenv::MakeTempDir("out-sibling");
  const std::string target = dir + "/b.jpg";
  EXPECT_EQ(MakeTempSiblingPath(W(target)), W(target + ".xqtmp"));
  Write(target + ".xqtmp", "x");
  EXPECT_EQ(MakeTempSiblingPath(W(target)), W(target + ".xqtmp2"));
  const std::wstring reserved = output::ReserveTempSibling(W(target));
  EXPECT_EQ(reserved, W(target + ".xqtmp2"));
  EXPECT_TRUE(Exists(target + ".xqtmp2"));
  EXPECT_EQ(Read(target + ".xqtmp2"), "");
  // A sibling that already exists is passed over with its content unchanged.
  EXPECT_EQ(Read(target + ".xqtmp"), "x");
  // A dangling symbolic link takes its name: it is never written through.
  ASSERT_EQ(symlink((dir + "/elsewhere").c_str(), (target + ".xqtmp3").c_str()), 0);
  EXPECT_EQ(output::ReserveTempSibling(W(target)), W(target + ".xqtmp4"));
  EXPECT_FALSE(Exists(dir + "/elsewhere"));
}

TEST(SafeOutput, AllNamesTakenGivesNone) {
  const std::string dir = testenv::MakeTempDir("out-sibling-full");
  const std::string target = dir + "/t.png";
  Write(target + ".xqtmp", "1");
  // The names run from .xqtmp through .xqtmp2 to .xqtmp9999. With all of them taken, both
  // functions return an empty string and overwrite none of the files.
  for (int n = 2; n <= 9999; ++n) Write(target + ".xqtmp" + std::to_string(n), "");
  EXPECT_EQ(MakeTempSiblingPath(W(target)), L"");
  EXPECT_EQ(output::ReserveTempSibling(W(target)), L"");
  EXPECT_EQ(Read(target + ".xqtmp9999"), "");
  EXPECT_EQ(Read(target + ".xqtmp"), "1");
}

TEST(SafeOutput, FileIdentity) {
  const std::string dir = testenv::MakeTempDir("out-identity");
  Write(dir + "/a", "a");
  // Both files have the same content, so comparing bytes would wrongly call them the same file.
  Write(dir + "/b", "a");
  ASSERT_EQ(link((dir + "/a").c_str(), (dir + "/hard").c_str()), 0);
  ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0700), 0);
  // The link leads back to the parent folder, so sub/up/a reaches a by another path.
  ASSERT_EQ(symlink(dir.c_str(), (dir + "/sub/up").c_str()), 0);
  using output::FileIdentity;
  // A missing file on either side leaves the question open instead of answering Different, and so
  // does a directory, even compared with itself.
  const struct {
    std::string a, b;
    FileIdentity id;
  } cases[] = {
      {"a", "a", FileIdentity::Same},       {"a", "hard", FileIdentity::Same},
      {"a", "sub/up/a", FileIdentity::Same}, {"a", "b", FileIdentity::Different},
      {"a", "missing", FileIdentity::Undetermined}, {"missing", "a", FileIdentity::Undetermined},
      {"sub", "sub", FileIdentity::Undetermined},
  };
  for (const auto& c : cases)
    EXPECT_EQ(output::CompareFileIdentity(W(dir + "/" + c.a), W(dir + "/" + c.b)), c.id) << c.a << " " << c.b;
}

}  // namespace
