// The AI key at rest: trimmed, protected for the user (never in clear in the store), deleted by
// an empty key, read as none when it is of another type or damaged; the present cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/base/regsettings.h"
#include "platform/crypto/data_protect.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_env.h"
#include "viewer/region/ai_client.h"
#include "viewer/region/region_tools.h"

namespace {

bool Contains(const std::vector<std::uint8_t>& hay, const std::string& needle) {
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

std::string Utf16Le(const std::string& ascii) {
  std::string out;
  for (const char c : ascii) out += c, out += '\0';
  return out;
}

class AiKey : public ::testing::Test {
 protected:
  void SetUp() override { region::ai::SaveApiKey(L""); }
  void TearDown() override {
    region::ai::SaveApiKey(L"");
    region::ai::ForgetKeyState();
  }
};

TEST_F(AiKey, TrimsBlanksAndKeepsOnlyTheProtectedForm) {
  LogCapture log;
  ASSERT_TRUE(region::ai::SaveApiKey(L" \t sk-ant-secret-42\r\n "));
  EXPECT_TRUE(log.Has("[regionai] key saved ok=1 len=16")) << log.Text();
  EXPECT_FALSE(log.Has("sk-ant")) << "the key is never logged";
  EXPECT_EQ(region::ai::LoadApiKey(), L"sk-ant-secret-42");
  EXPECT_TRUE(region::ai::HasApiKey());
  std::vector<std::uint8_t> blob;
  ASSERT_TRUE(region::ai::ReadStoredKey(blob));
  EXPECT_FALSE(Contains(blob, "sk-ant-secret-42"));
  EXPECT_FALSE(Contains(blob, Utf16Le("sk-ant-secret-42")));
  EXPECT_FALSE(Contains(blob, Utf16Le("secret")));
  std::wstring clear;
  EXPECT_FALSE(regsettings::ReadString(L"AiApiKeyEnc", clear)) << "no REG_SZ beside the blob";
  // The blob opens with the user's key: it is what plat::ProtectData made of the UTF-16LE units.
  std::vector<std::uint8_t> plain;
  ASSERT_TRUE(plat::UnprotectData(blob.data(), blob.size(), plain));
  EXPECT_EQ(std::string(plain.begin(), plain.end()), Utf16Le("sk-ant-secret-42"));
}

TEST_F(AiKey, KeysBeyondTheBasicPlaneComeBack) {
  const std::wstring key = L"k\U0001F511\uD55C";
  ASSERT_TRUE(region::ai::SaveApiKey(key));
  EXPECT_EQ(region::ai::LoadApiKey(), key);
}

TEST_F(AiKey, BlanksOnlyDeleteTheValueAndTheCacheSaysAbsent) {
  const struct {
    const wchar_t* key;
  } blanks[] = {{L""}, {L"   "}, {L"\r\n"}, {L" \t\r\n "}};
  for (const auto& b : blanks) {
    ASSERT_TRUE(region::ai::SaveApiKey(L"abc"));
    ASSERT_TRUE(region::ai::HasApiKey());
    LogCapture log;
    EXPECT_TRUE(region::ai::SaveApiKey(b.key));
    EXPECT_TRUE(log.Has("[regionai] key cleared"));
    std::vector<std::uint8_t> blob;
    EXPECT_FALSE(region::ai::ReadStoredKey(blob));
    EXPECT_FALSE(region::ai::HasApiKey());
    EXPECT_EQ(region::ai::LoadApiKey(), L"");
  }
}

TEST_F(AiKey, AValueOfAnotherTypeIsNoKey) {
  ASSERT_TRUE(regsettings::WriteString(L"AiApiKeyEnc", L"sk-in-clear"));
  region::ai::ForgetKeyState();
  EXPECT_FALSE(region::ai::HasApiKey());
  EXPECT_EQ(region::ai::LoadApiKey(), L"");
  region::ai::SaveApiKey(L"");
}

TEST_F(AiKey, ADamagedOrForeignBlobReadsAsNoKeyButCountsAsStored) {
  ASSERT_TRUE(region::ai::SaveApiKey(L"sk-good"));
  std::vector<std::uint8_t> blob;
  ASSERT_TRUE(region::ai::ReadStoredKey(blob));
  blob[blob.size() / 2] ^= 0x5A;
  ASSERT_TRUE(regsettings::WriteBinary(L"AiApiKeyEnc", blob.data(), blob.size()));
  region::ai::ForgetKeyState();
  EXPECT_TRUE(region::ai::HasApiKey());
  EXPECT_EQ(region::ai::LoadApiKey(), L"");
  const std::vector<std::uint8_t> junk = {1, 2, 3};
  ASSERT_TRUE(regsettings::WriteBinary(L"AiApiKeyEnc", junk.data(), junk.size()));
  EXPECT_EQ(region::ai::LoadApiKey(), L"");
}

TEST_F(AiKey, TheCacheIsReadOnceUntilForgotten) {
  region::ai::ForgetKeyState();
  EXPECT_FALSE(region::ai::HasApiKey());
  // Another writer stores a key: the cache does not see it until it is forgotten.
  std::vector<std::uint8_t> blob;
  const std::u16string units = u"x";
  ASSERT_TRUE(plat::ProtectData(units.data(), 2, blob));
  ASSERT_TRUE(regsettings::WriteBinary(L"AiApiKeyEnc", blob.data(), blob.size()));
  EXPECT_FALSE(region::ai::HasApiKey());
  region::ai::ForgetKeyState();
  EXPECT_TRUE(region::ai::HasApiKey());
  EXPECT_EQ(region::ai::LoadApiKey(), L"x");
}

TEST_F(AiKey, TheRegistryToolStoresAKeyAsTheKeyStoreDoes) {
  const std::string tool = testenv::BinDir() + "/pellavo-reg";
  ASSERT_EQ(std::system((tool + " set AiApiKeyEnc protected '  sk-from-tool\n' >/dev/null 2>&1").c_str()), 0);
  region::ai::ForgetKeyState();
  EXPECT_TRUE(region::ai::HasApiKey());
  EXPECT_EQ(region::ai::LoadApiKey(), L"sk-from-tool");
  std::vector<std::uint8_t> blob;
  ASSERT_TRUE(region::ai::ReadStoredKey(blob));
  EXPECT_FALSE(Contains(blob, Utf16Le("sk-from-tool")));
  EXPECT_NE(std::system((tool + " set AiApiKeyEnc protected '   ' >/dev/null 2>&1").c_str()), 0)
      << "a blank secret is refused";
}

}  // namespace
