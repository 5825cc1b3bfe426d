// ZIP and 7z archives read through 7-Zip with a wrong or no password: every way of
// reading an entry answers the password, not a CRC mismatch, and a ZIP whose password
// check passed but whose data is damaged answers the damage.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "archive/common/text.h"
#include "archive/readers/unified_decoder.h"
#include "tests/archive/shell.h"
#include "tests/support/test_env.h"

namespace {

using VrellZip::ExtractResult;
using ziptest::Quote;

std::wstring W(const std::string& s) { return VrellZip::PathFromOs(s); }

// The fixtures come from Debian's zip and p7zip-full.
void Sh(const std::string& cmd) {
  ASSERT_EQ(ziptest::RunQuiet("{ " + cmd + "; }"), 0) << cmd << " (needs the Debian packages zip and p7zip-full)";
}

std::string Get(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}
void Put(const std::string& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

struct Reading {
  ExtractResult buffer, test, folder;
  std::vector<ExtractResult> tests;  // each entry's verdict in the whole test
};

// One entry into memory, the whole test, and every entry into a folder.
Reading ReadAll(const std::string& archive, const std::wstring& password, const std::string& out) {
  Reading r{ExtractResult::Failed, ExtractResult::Failed, ExtractResult::Failed, {}};
  VrellZip::UnifiedDecoder d;
  d.SetPassword(password);
  if (d.Open(W(archive)) != ExtractResult::Ok || !d.CurrentReader()) return r;
  const uint32_t n = static_cast<uint32_t>(d.CurrentReader()->ItemCount());
  std::vector<uint8_t> data;
  r.buffer = d.CurrentReader()->ExtractToBuffer(0, data);
  const auto tests = d.TestArchive(nullptr, nullptr);
  r.test = tests.empty() ? ExtractResult::Failed : tests[0].result;
  for (const auto& t : tests) {
    r.tests.push_back(t.result);
    if (t.result != r.test) r.test = ExtractResult::Failed;  // one verdict for all of them
  }
  std::vector<uint32_t> all;
  for (uint32_t i = 0; i < n; ++i) all.push_back(i);
  r.folder = d.ExtractIndices(all, W(out), L"");
  return r;
}

TEST(WrongPassword, ZipAndSevenZipAnswerThePasswordNotACrc) {
  const std::string dir = testenv::MakeTempDir("wrongpw");
  Sh("cd " + Quote(dir) + " && seq 1 4000 > t.txt && head -c 30000 /dev/urandom > r.bin");
  struct Case {
    const char* name;
    const char* make;
  } cases[] = {
      {"zipcrypto.zip", "zip -q -P secret zipcrypto.zip t.txt r.bin"},
      {"aes.zip", "7z a -bd -bso0 -tzip -mem=AES256 -psecret aes.zip t.txt r.bin"},
      {"solid.7z", "7z a -bd -bso0 -t7z -psecret solid.7z t.txt r.bin"},
      {"files.7z", "7z a -bd -bso0 -t7z -ms=off -psecret files.7z t.txt r.bin"},
      {"stored.7z", "7z a -bd -bso0 -t7z -m0=copy -psecret stored.7z t.txt r.bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sh("cd " + Quote(dir) + " && " + c.make);
    const std::string archive = dir + "/" + c.name;
    // ZipCrypto checks one byte an entry, so for each entry one wrong password in 256 passes
    // the check and is caught by the CRC instead: a few wrong passwords, none read as good,
    // and at least one told by the checks of every entry.
    const bool oneByteCheck = std::string(c.name) == "zipcrypto.zip";
    const auto caught = [](ExtractResult r) {
      return r == ExtractResult::WrongPassword || r == ExtractResult::CrcError || r == ExtractResult::DataError;
    };
    int toldByCheck = 0;
    for (const wchar_t* password : {L"not it", L"nor this", L"wrong", L"guess"}) {
      const Reading wrong = ReadAll(archive, password, dir + "/out-wrong");
      const bool told = wrong.buffer == ExtractResult::WrongPassword && wrong.test == ExtractResult::WrongPassword &&
                        wrong.folder == ExtractResult::WrongPassword;
      if (oneByteCheck && !told) {
        // Entries whose check the password passed end in their CRC, the others in the check:
        // the whole test may give both verdicts, each of them a refusal.
        EXPECT_TRUE(caught(wrong.buffer) && caught(wrong.folder)) << int(wrong.buffer) << " " << int(wrong.folder);
        EXPECT_FALSE(wrong.tests.empty());
        for (ExtractResult t : wrong.tests) EXPECT_TRUE(caught(t)) << int(t);
        continue;
      }
      EXPECT_EQ(wrong.buffer, ExtractResult::WrongPassword);
      EXPECT_EQ(wrong.test, ExtractResult::WrongPassword);
      EXPECT_EQ(wrong.folder, ExtractResult::WrongPassword);
      ++toldByCheck;
    }
    EXPECT_GE(toldByCheck, 1);
    const Reading none = ReadAll(archive, L"", dir + "/out-none");
    EXPECT_EQ(none.buffer, ExtractResult::PasswordRequired);
    const Reading right = ReadAll(archive, L"secret", dir + "/out-right");
    EXPECT_EQ(right.buffer, ExtractResult::Ok);
    EXPECT_EQ(right.test, ExtractResult::Ok);
    EXPECT_EQ(right.folder, ExtractResult::Ok);
  }
}

TEST(WrongPassword, ADamagedZipEntryPastItsPasswordCheckIsACrcMismatch) {
  const std::string dir = testenv::MakeTempDir("zipdamage");
  Sh("cd " + Quote(dir) + " && seq 1 4000 > t.txt && zip -q -0 -P secret locked.zip t.txt && zip -q -0 open.zip t.txt");
  for (const char* name : {"locked.zip", "open.zip"}) {
    SCOPED_TRACE(name);
    std::string zip = Get(dir + "/" + name);
    ASSERT_GT(zip.size(), 10000u);
    // The stored bytes start after the local header, its name and extra field (and the
    // 12-byte encryption header): one changed byte far inside them.
    const auto le16 = [&](size_t at) { return uint8_t(zip[at]) | uint8_t(zip[at + 1]) << 8; };
    const size_t data = 30 + le16(26) + le16(28);
    zip[data + 5000] = static_cast<char>(zip[data + 5000] ^ 0x20);
    Put(dir + "/bad.zip", zip);
    const Reading r = ReadAll(dir + "/bad.zip", L"secret", dir + "/out");
    EXPECT_EQ(r.buffer, ExtractResult::CrcError);
    EXPECT_EQ(r.test, ExtractResult::CrcError);
    EXPECT_EQ(r.folder, ExtractResult::CrcError);
  }
}

}  // namespace
