/*
 * Checks that data protected with a stored key opens again only unchanged and only with that key,
 * and that the key itself is kept privately. Most tests run in this process with the session bus
 * address removed, which sends the key to a file under the configuration folder. Where another
 * user, a prepared key file or a keyring is needed, a helper process runs with its own
 * XDG_CONFIG_HOME and answers in one line, with blobs written as hex.
 */
#include "platform/crypto/data_protect.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/text/text.h"
#include "tests/platform/child_process.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

namespace {

// The key of these tests lives in files: no desktop keyring of whoever runs them is touched
// (the keyring test below brings a session and a keyring of its own).
class DataProtectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied before unsetenv, which may invalidate the pointer getenv returned.
    if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS")) bus_ = bus;
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  void TearDown() override {
    if (!bus_.empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_.c_str(), 1);
  }
  std::string bus_;
};

// A failure is recorded but does not stop the calling test, which then goes on with whatever the
// blob holds.
std::vector<std::uint8_t> Protect(const std::string& text) {
  std::vector<std::uint8_t> blob;
  EXPECT_TRUE(plat::ProtectData(text.data(), text.size(), blob));
  return blob;
}

TEST_F(DataProtectTest, RoundTripsAnySize) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{37}, size_t{65536}}) {
    SCOPED_TRACE(size);
    std::string text(size, '\0');
    // As 31 is odd, every 256 positions run through all byte values, zero included, so the largest
    // size would expose text handling that stops at a NUL.
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>(i * 31 + 7);
    const auto blob = Protect(text);
    ASSERT_GT(blob.size(), size);
    // Old content that must be replaced, not appended to.
    std::vector<std::uint8_t> plain{1, 2, 3};
    ASSERT_TRUE(plat::UnprotectData(blob.data(), blob.size(), plain));
    EXPECT_EQ(std::string(plain.begin(), plain.end()), text);
  }
}

TEST_F(DataProtectTest, BlobsHideTheTextAndNeverRepeat) {
  const std::string secret = "sk-secret-service-key-0123456789";
  const auto a = Protect(secret);
  const auto b = Protect(secret);
  // Equal texts must give different blobs, or a reader could tell that two stored secrets match.
  EXPECT_NE(a, b);
  const std::string bytes(a.begin(), a.end());
  EXPECT_EQ(bytes.find("secret"), std::string::npos);
}

TEST_F(DataProtectTest, AnyChangedByteIsRefused) {
  const auto blob = Protect("a key worth protecting");
  for (size_t i = 0; i < blob.size(); ++i) {
    auto bad = blob;
    // One flipped bit at each position in turn, so no part of the blob may go unchecked.
    bad[i] ^= 0x01;
    std::vector<std::uint8_t> plain{9};
    EXPECT_FALSE(plat::UnprotectData(bad.data(), bad.size(), plain)) << "byte " << i;
    // A refusal leaves the caller's buffer as it was.
    EXPECT_EQ(plain, std::vector<std::uint8_t>{9});
  }
  std::vector<std::uint8_t> plain;
  for (size_t cut : {size_t{0}, size_t{4}, blob.size() - 1}) {
    EXPECT_FALSE(plat::UnprotectData(blob.data(), cut, plain)) << "cut at " << cut;
  }
  // Trailing bytes count as a change too; they may not be ignored.
  auto longer = blob;
  longer.push_back(0);
  EXPECT_FALSE(plat::UnprotectData(longer.data(), longer.size(), plain));
}

TEST_F(DataProtectTest, KeyFileIsPrivate) {
  // Using the key once makes sure that its file exists.
  Protect("x");
  struct stat st{};
  // lstat does not follow links, so a link in place of the key file would fail the regular file
  // check.
  ASSERT_EQ(lstat(plat::WideToUtf8(plat::DataProtectKeyPath()).c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
  EXPECT_EQ(st.st_uid, geteuid());
}

TEST_F(DataProtectTest, AnotherUsersBlobIsRefused) {
  // A second configuration folder plays the other user: the child finds no key there and makes one
  // of its own.
  const std::string other = testenv::MakeTempDir("otheruser");
  testproc::Child child({"protect", "foreign secret"}, {{"XDG_CONFIG_HOME", other}});
  const std::string hex = child.ReadLine();
  ASSERT_EQ(child.Wait(), 0);
  ASSERT_FALSE(hex.empty());
  std::vector<std::uint8_t> blob;
  // Two hex digits make one byte: 1f becomes 31.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) blob.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  // Without a key here, the refusal below could mean a missing key instead of a wrong one.
  Protect("make sure this process has a key of its own");
  std::vector<std::uint8_t> plain;
  EXPECT_FALSE(plat::UnprotectData(blob.data(), blob.size(), plain));
  // The same blob opens for its own user.
  testproc::Child back({"unprotect", hex}, {{"XDG_CONFIG_HOME", other}});
  EXPECT_EQ(back.ReadLine(), "foreign secret");
}

TEST_F(DataProtectTest, UnsafeKeyFilesAreNotUsed) {
  struct Case {
    const char* what;
    void (*prepare)(const std::string& dir);
  };
  const Case cases[] = {
      {"readable by others",
       [](const std::string& dir) {
         // The size is right, so only the 0644 mode can be the reason for the refusal.
         std::ofstream(dir + "/protect.key", std::ios::binary) << std::string(32, 'k');
         chmod((dir + "/protect.key").c_str(), 0644);
       }},
      {"wrong size",
       [](const std::string& dir) {
         // Here the mode is right and the file is one byte short of 32.
         std::ofstream(dir + "/protect.key", std::ios::binary) << std::string(31, 'k');
         chmod((dir + "/protect.key").c_str(), 0600);
       }},
      {"a symbolic link",
       [](const std::string& dir) {
         // The link's target would pass on its own; the link alone must cause the refusal.
         std::ofstream(dir + "/real.key", std::ios::binary) << std::string(32, 'k');
         chmod((dir + "/real.key").c_str(), 0600);
         symlink((dir + "/real.key").c_str(), (dir + "/protect.key").c_str());
       }},
      {"a FIFO", [](const std::string& dir) { mkfifo((dir + "/protect.key").c_str(), 0600); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string config = testenv::MakeTempDir("badkey");
    std::filesystem::create_directories(config + "/Pellavo");
    c.prepare(config + "/Pellavo");
    testproc::Child child({"protect", "text"}, {{"XDG_CONFIG_HOME", config}});
    // Opening a FIFO for reading normally waits for a writer, so a child that does so says
    // nothing. It must then be killed, or Wait would not return.
    const std::string said = child.ReadLine();
    if (said.empty()) child.Kill();  // stuck on the key file
    EXPECT_EQ(said, "fail");
    EXPECT_EQ(child.Wait(), 1);
  }
}

// In a session with a secret service (a bus and gnome-keyring of the test's own), a key file
// of an older run moves into the keyring, its blobs still open, and new blobs need no file.
TEST_F(DataProtectTest, TheKeyLivesInTheKeyringAndAnOldKeyFileMovesThere) {
  for (const char* tool : {"dbus-run-session", "gnome-keyring-daemon"})
    ASSERT_EQ(std::system((std::string("command -v ") + tool + " >/dev/null").c_str()), 0)
        << tool << " is missing (Debian packages dbus-daemon, gnome-keyring)";
  const std::string home = testenv::MakeTempDir("keyring");
  const std::string config = home + "/config";
  std::filesystem::create_directories(config);
  // Without a bus: the key goes to the file, and the log says why.
  testproc::Child old({"protect", "old secret"}, {{"XDG_CONFIG_HOME", config}, {"DBUS_SESSION_BUS_ADDRESS", ""}});
  const std::string oldBlob = old.ReadLine();
  ASSERT_EQ(old.Wait(), 0);
  const std::string keyFile = config + "/Pellavo/protect.key";
  ASSERT_TRUE(std::filesystem::exists(keyFile));
  // With one: the old blob opens, the file is gone, a new blob opens in a later process.
  const std::string helper = testproc::HelperPath();
  // The script sits inside double quotes of an outer shell. The backslashes before the dollar
  // signs keep that shell from expanding them; otherwise it would run the protect step itself,
  // before the session bus exists.
  const std::string script = "printf 'test-password' | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; "
                             "'" + helper + "' unprotect " + oldBlob + "; "
                             "new=\\$('" + helper + "' protect 'new secret'); "
                             "'" + helper + "' unprotect \\\"\\$new\\\"";
  // Home, data and runtime folders all point into the temporary folder, so the daemon makes its
  // keyring there. Error output is merged in because the log lines are checked below.
  const std::string out = testtool::Run("cd '" + home + "' && env HOME='" + home + "' XDG_CONFIG_HOME='" + config +
                                        "' XDG_DATA_HOME='" + home + "/data' XDG_RUNTIME_DIR='" + home +
                                        "' dbus-run-session -- sh -c \"" + script + "\" 2>&1");
  EXPECT_NE(out.find("old secret\n"), std::string::npos) << out;
  EXPECT_NE(out.find("data-protect: key moved from " + keyFile + " to the keyring"), std::string::npos) << out;
  EXPECT_NE(out.find("new secret"), std::string::npos) << out;
  // This message would mean that a helper in the session fell back to the file.
  EXPECT_EQ(out.find("no secret service"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(keyFile));
  EXPECT_TRUE(std::filesystem::exists(home + "/data/keyrings")) << "the key went to the session's own keyring";
}

}  // namespace
