#include "platform/crypto/data_protect.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/text/text.h"
#include "tests/platform/child_process.h"
#include "tests/support/test_env.h"

namespace {

std::vector<std::uint8_t> Protect(const std::string& text) {
  std::vector<std::uint8_t> blob;
  EXPECT_TRUE(plat::ProtectData(text.data(), text.size(), blob));
  return blob;
}

TEST(DataProtectTest, RoundTripsAnySize) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{37}, size_t{65536}}) {
    SCOPED_TRACE(size);
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>(i * 31 + 7);
    const auto blob = Protect(text);
    ASSERT_GT(blob.size(), size);
    std::vector<std::uint8_t> plain{1, 2, 3};
    ASSERT_TRUE(plat::UnprotectData(blob.data(), blob.size(), plain));
    EXPECT_EQ(std::string(plain.begin(), plain.end()), text);
  }
}

TEST(DataProtectTest, BlobsHideTheTextAndNeverRepeat) {
  const std::string secret = "sk-secret-service-key-0123456789";
  const auto a = Protect(secret);
  const auto b = Protect(secret);
  EXPECT_NE(a, b);
  const std::string bytes(a.begin(), a.end());
  EXPECT_EQ(bytes.find("secret"), std::string::npos);
}

TEST(DataProtectTest, AnyChangedByteIsRefused) {
  const auto blob = Protect("a key worth protecting");
  for (size_t i = 0; i < blob.size(); ++i) {
    auto bad = blob;
    bad[i] ^= 0x01;
    std::vector<std::uint8_t> plain{9};
    EXPECT_FALSE(plat::UnprotectData(bad.data(), bad.size(), plain)) << "byte " << i;
    EXPECT_EQ(plain, std::vector<std::uint8_t>{9});
  }
  std::vector<std::uint8_t> plain;
  for (size_t cut : {size_t{0}, size_t{4}, blob.size() - 1}) {
    EXPECT_FALSE(plat::UnprotectData(blob.data(), cut, plain)) << "cut at " << cut;
  }
  auto longer = blob;
  longer.push_back(0);
  EXPECT_FALSE(plat::UnprotectData(longer.data(), longer.size(), plain));
}

TEST(DataProtectTest, KeyFileIsPrivate) {
  Protect("x");
  struct stat st{};
  ASSERT_EQ(lstat(plat::WideToUtf8(plat::DataProtectKeyPath()).c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
  EXPECT_EQ(st.st_uid, geteuid());
}

TEST(DataProtectTest, AnotherUsersBlobIsRefused) {
  const std::string other = testenv::MakeTempDir("otheruser");
  testproc::Child child({"protect", "foreign secret"}, {{"XDG_CONFIG_HOME", other}});
  const std::string hex = child.ReadLine();
  ASSERT_EQ(child.Wait(), 0);
  ASSERT_FALSE(hex.empty());
  std::vector<std::uint8_t> blob;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) blob.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  Protect("make sure this process has a key of its own");
  std::vector<std::uint8_t> plain;
  EXPECT_FALSE(plat::UnprotectData(blob.data(), blob.size(), plain));
  // The same blob opens for its own user.
  testproc::Child back({"unprotect", hex}, {{"XDG_CONFIG_HOME", other}});
  EXPECT_EQ(back.ReadLine(), "foreign secret");
}

TEST(DataProtectTest, UnsafeKeyFilesAreNotUsed) {
  struct Case {
    const char* what;
    void (*prepare)(const std::string& dir);
  };
  const Case cases[] = {
      {"readable by others",
       [](const std::string& dir) {
         std::ofstream(dir + "/protect.key", std::ios::binary) << std::string(32, 'k');
         chmod((dir + "/protect.key").c_str(), 0644);
       }},
      {"wrong size",
       [](const std::string& dir) {
         std::ofstream(dir + "/protect.key", std::ios::binary) << std::string(31, 'k');
         chmod((dir + "/protect.key").c_str(), 0600);
       }},
      {"a symbolic link",
       [](const std::string& dir) {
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
    const std::string said = child.ReadLine();
    if (said.empty()) child.Kill();  // stuck on the key file
    EXPECT_EQ(said, "fail");
    EXPECT_EQ(child.Wait(), 1);
  }
}

}  // namespace
