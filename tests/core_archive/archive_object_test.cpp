// The archive object over VrellZipLib: listing, lookup, extraction, password prompts
// and their verification, and the library backend's guards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/archive/archive.h"
#include "core/archive/password_callback.h"
#include "core/archive/vzl_backend.h"
#include "tests/core_archive/fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_env.h"

using namespace fixtures;
using vrellarc::ArchiveResult;
using vrellarc::Buffer;

namespace {

// The folder is made on the first call and kept in a static, so all tests of this file in one
// process share it. Archives built here need distinct names, or one test would overwrite another's
// zip.
std::string Dir() {
  static const std::string d = testenv::MakeTempDir("arcobj");
  return d;
}

// The length comes from b.size, so the bytes need no terminating zero.
std::string AsString(const Buffer& b) { return std::string(reinterpret_cast<const char*>(b.data.get()), b.size); }

// Records the prompts and answers from a script; "" in the script means cancel.
struct ScriptedPrompts {
  // Entry k answers prompt k and is read only when that prompt arrives, so a test can fill the
  // list after construction. Running past the end cancels as well.
  std::vector<std::wstring> answers;
  std::vector<int> attempts;
  ScriptedPrompts() {
    // The callback captures this, so the object has to outlive every Open that may prompt. The
    // tests declare it before the archive, and the destructor installs an empty callback.
    vrellarc::SetPasswordCallback([this](const std::wstring&, int attempt, std::wstring& out) {
      attempts.push_back(attempt);
      const size_t k = attempts.size() - 1;
      if (k >= answers.size() || answers[k].empty()) return false;
      out = answers[k];
      return true;
    });
  }
  ~ScriptedPrompts() { vrellarc::SetPasswordCallback({}); }
};

}  // namespace

TEST(Archive, ListsFindsAndExtracts) {
  const std::string zip = MakeZip(Dir(), "plain.zip",
                                  {{"x/Cover.JPG", "cover"}, {"x/notes.txt", "notes"}, {"2.png", "two"},
                                   {"10.png", "ten"}, {"dup/a.jpg", "a"}});
  vrellarc::Archive a;
  ASSERT_EQ(a.Open(Wide(zip), nullptr, true), ArchiveResult::Ok);
  ASSERT_EQ(a.ItemCount(), 5u);  // the folders zip stores are not listed
  EXPECT_FALSE(a.IsSolid());
  // Lookup is exact: stored slashes come back as backslashes, and neither another case nor a
  // forward slash matches.
  const int cover = a.FindItem(L"x\\Cover.JPG");
  ASSERT_GE(cover, 0);
  EXPECT_EQ(a.FindItem(L"x\\cover.jpg"), -1);
  EXPECT_EQ(a.FindItem(L"x/Cover.JPG"), -1);
  // One past the last position gives an item with an empty path and index 0. The empty path or the
  // count tells that nothing is there, not the index.
  EXPECT_EQ(a.Item(a.ItemCount()).path, L"");
  EXPECT_EQ(a.Item(a.ItemCount()).index, 0u);

  Buffer out;
  vrellarc::ExtractStats stats;
  // FindItem returns a position in the listing, while Extract takes the index kept in the item.
  // Item() translates between the two.
  ASSERT_EQ(a.Extract(a.Item(static_cast<size_t>(cover)).index, out, &stats), ArchiveResult::Ok);
  EXPECT_EQ(AsString(out), "cover");
  EXPECT_EQ(stats.bytes, 5u);

  std::vector<unsigned> order;
  std::vector<std::string> bodies;
  const std::uint32_t i2 = a.Item(static_cast<size_t>(a.FindItem(L"2.png"))).index;
  const std::uint32_t i10 = a.Item(static_cast<size_t>(a.FindItem(L"10.png"))).index;
  // Unsorted and with a repeat on purpose: the three requests produce two deliveries, in ascending
  // index order.
  const std::uint32_t want[] = {i10, i2, i10};
  ASSERT_EQ(a.ExtractMany(want,
                          [&](unsigned index, Buffer&& b) {
                            order.push_back(index);
                            bodies.push_back(AsString(b));
                            return true;
                          },
                          nullptr, nullptr),
            ArchiveResult::Ok);
  ASSERT_EQ(order.size(), 2u);
  EXPECT_LT(order[0], order[1]);
  EXPECT_EQ(a.ExtractMany({}, nullptr, nullptr, nullptr), ArchiveResult::Ok);
  const std::uint32_t missing[] = {9999};
  EXPECT_EQ(a.ExtractMany(missing, nullptr, nullptr, nullptr), ArchiveResult::Failed);
  // This cancel answers true from its first call, so the run ends as Cancelled without a consumer.
  const vrellarc::CancelCallback now{[](void*) { return true; }, nullptr};
  EXPECT_EQ(a.ExtractMany(want, nullptr, nullptr, &now), ArchiveResult::Cancelled);
  int calls = 0;
  // On the first delivery ++calls > 5 is 1 > 5, so the consumer answers false. That ends the run
  // before the second entry, and calls stays at 1.
  EXPECT_EQ(a.ExtractMany(want, [&](unsigned, Buffer&&) { return ++calls > 5; }, nullptr, nullptr),
            ArchiveResult::Cancelled);
  EXPECT_EQ(calls, 1);

  const char* why = nullptr;
  // The reason is a short tag: "nosolid" for this zip while it is open, "closed" once Close has
  // run.
  EXPECT_FALSE(a.CanBatchExtract(&why));
  EXPECT_STREQ(why, "nosolid");
  a.Close();
  EXPECT_EQ(a.ItemCount(), 0u);
  EXPECT_EQ(a.Extract(0, out, nullptr), ArchiveResult::IoError);
  EXPECT_FALSE(a.CanBatchExtract(&why));
  EXPECT_STREQ(why, "closed");
}

TEST(Archive, MemoryImagesListWithoutPathAndNeverPrompt) {
  // Declared before the archive, so the image outlives the object that was opened on it.
  const Bytes bytes = ReadFile(MakeZip(Dir(), "mem.zip", {{"p.png", "png"}}));
  vrellarc::Archive a;
  ASSERT_EQ(a.OpenMemory(bytes.data(), bytes.size()), ArchiveResult::Ok);
  ASSERT_EQ(a.ItemCount(), 1u);
  EXPECT_TRUE(a.ArchivePath().empty());
  const char* why = nullptr;
  EXPECT_FALSE(a.CanBatchExtract(&why));
  EXPECT_STREQ(why, "mem");
  Buffer head;
  // The head read is turned down although the full Extract of the same entry succeeds below.
  EXPECT_EQ(a.ReadItemHead(a.Item(0).index, 16, head), ArchiveResult::NotApplicable);
  Buffer out;
  ASSERT_EQ(a.Extract(a.Item(0).index, out, nullptr), ArchiveResult::Ok);
  EXPECT_EQ(AsString(out), "png");
}

TEST(Archive, EncryptedArchivePromptsVerifiesAndGivesUpAfterFiveRefusals) {
  const std::string zip = MakeZip(Dir(), "locked.zip", {{"a.jpg", "alpha"}, {"b.jpg", "bravo"}}, "-P right");
  {
    ScriptedPrompts prompts;
    // The first answer is refused, so Open asks again with attempt 1. The script has no third
    // answer, so the extraction below has to work with the password Open kept.
    prompts.answers = {L"wrong", L"right"};
    vrellarc::Archive a;
    ASSERT_EQ(a.Open(Wide(zip), nullptr, true), ArchiveResult::Ok);
    EXPECT_EQ(prompts.attempts, (std::vector<int>{0, 1}));
    EXPECT_EQ(a.Password(), L"right");
    Buffer out;
    ASSERT_EQ(a.Extract(a.Item(0).index, out, nullptr), ArchiveResult::Ok);
    EXPECT_EQ(AsString(out), "alpha");
  }
  {
    ScriptedPrompts prompts;
    // Six answers for five prompts: the sixth is there so that an extra prompt would show up as
    // attempt 5.
    prompts.answers = {L"1", L"2", L"3", L"4", L"5", L"6"};
    vrellarc::Archive a;
    EXPECT_EQ(a.Open(Wide(zip), nullptr, true), ArchiveResult::WrongPassword);
    EXPECT_EQ(prompts.attempts, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(a.ItemCount(), 0u);
  }
  {
    ScriptedPrompts prompts;  // cancels at once
    vrellarc::Archive a;
    // A cancel is not asked again and has its own result, distinct from WrongPassword.
    EXPECT_EQ(a.Open(Wide(zip), nullptr, true), ArchiveResult::PasswordRequired);
    EXPECT_EQ(prompts.attempts.size(), 1u);
  }
  {
    ScriptedPrompts prompts;
    vrellarc::Archive a;  // no prompting: opens, and the entries then refuse
    ASSERT_EQ(a.Open(Wide(zip), nullptr, false), ArchiveResult::Ok);
    EXPECT_TRUE(prompts.attempts.empty());
    Buffer out;
    EXPECT_NE(a.Extract(a.Item(0).index, out, nullptr), ArchiveResult::Ok);
    // The same object is opened again without a Close, this time with the password passed in, so
    // no prompt is needed.
    ASSERT_EQ(a.Open(Wide(zip), L"right", false), ArchiveResult::Ok);
    ASSERT_EQ(a.Extract(a.Item(1).index, out, nullptr), ArchiveResult::Ok);
    EXPECT_EQ(AsString(out), "bravo");
  }
}

TEST(Archive, WithoutCallbackAPromptAnswersNo) {
  const std::string zip = MakeZip(Dir(), "locked2.zip", {{"a.jpg", "alpha"}}, "-P pw");
  // Removes any callback first, so that RequestPassword has nobody to ask.
  vrellarc::SetPasswordCallback({});
  std::wstring answer;
  EXPECT_FALSE(vrellarc::RequestPassword(Wide(zip), 0, answer));
  vrellarc::Archive a;
  EXPECT_EQ(a.Open(Wide(zip), nullptr, true), ArchiveResult::PasswordRequired);
}

// Central-directory edits on a zipfile-made archive: ".." names, and a listed size
// beyond the 1 GiB block limit.
TEST(VzlBackend, DotDotNamesAreNotListedAndHugeEntriesAreRefusedWithoutAllocating) {
  const std::string script = Dir() + "/mk.py";
  // In each central-directory header the script reads the name length at offset 28 and the name at
  // 46. For huge.jpg it overwrites the uncompressed size at 24 with 0x40000001, one byte more than
  // 1 GiB.
  WriteFile(script,
            "import zipfile,struct,sys\n"
            "z=zipfile.ZipFile(sys.argv[1],'w')\n"
            "for n in ['../evil.jpg','a/../b.jpg','./c.jpg','/abs.jpg','ok.jpg','huge.jpg']:\n"
            "  z.writestr(n,b'data')\n"
            "z.close()\n"
            "b=bytearray(open(sys.argv[1],'rb').read())\n"
            "i=b.find(b'PK\\x01\\x02'+bytes(0))\n"
            "while i>=0:\n"
            "  nl=struct.unpack_from('<H',b,i+28)[0]\n"
            "  if bytes(b[i+46:i+46+nl])==b'huge.jpg': struct.pack_into('<I',b,i+24,0x40000001)\n"
            "  i=b.find(b'PK\\x01\\x02',i+4)\n"
            "open(sys.argv[1],'wb').write(b)\n");
  ASSERT_TRUE(fixtures::Run(Dir(), "python3 mk.py names.zip"));
  vrellarc::detail::VzlBackend be;
  ASSERT_EQ(be.Open(Wide(Dir() + "/names.zip"), nullptr, nullptr), ArchiveResult::Ok);
  std::vector<std::wstring> names;
  for (size_t i = 0; i < be.ItemCount(); ++i) names.push_back(be.Item(i)->path);
  // Both names with ".." must be gone. The checks below show that "./" and a leading slash stay,
  // with the slashes turned into backslashes.
  for (const std::wstring& n : names) EXPECT_EQ(n.find(L".."), std::wstring::npos);
  EXPECT_NE(std::find(names.begin(), names.end(), L"ok.jpg"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), L".\\c.jpg"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), L"\\abs.jpg"), names.end());
  const vrellarc::ArchiveItem* huge = nullptr;
  for (size_t i = 0; i < be.ItemCount(); ++i) {
    if (be.Item(i)->path == L"huge.jpg") huge = be.Item(i);
  }
  ASSERT_NE(huge, nullptr);
  // The listing reports the edited size unchanged; the refusal comes only from Extract.
  ASSERT_EQ(huge->size, 0x40000001ull);
  Buffer out;
  EXPECT_EQ(be.Extract(huge->index, out, nullptr), ArchiveResult::Failed);
  // A valid pointer with length 0 is an IoError.
  EXPECT_EQ(be.OpenMemory(reinterpret_cast<const std::uint8_t*>("PK"), 0, nullptr, nullptr), ArchiveResult::IoError);
}

TEST(Archive, EntriesOverTheImageBudgetAreRefusedBeforeTheirBlock) {
  // A tar.gz of about 100 KB holding a 96 MiB picture and a 16 MiB one, under a 64 MiB
  // budget (a block may take a quarter of it): the large one is refused with its log line,
  // written before any block is allocated; the small one, at the limit, extracts.
  const std::string dir = Dir() + "/budget";
  ASSERT_TRUE(fixtures::Run(Dir(), "mkdir -p budget && cd budget && truncate -s 96M big.bmp && "
                                   "truncate -s 16M small.bmp && tar czf pics.tar.gz big.bmp small.bmp && "
                                   "rm big.bmp small.bmp"));
  // Set before Open and removed at the end, because the environment belongs to the whole process.
  setenv("PELLAVO_IMAGE_BUDGET_MB", "64", 1);
  vrellarc::Archive a;
  ASSERT_EQ(a.Open(Wide(dir + "/pics.tar.gz"), nullptr, false), ArchiveResult::Ok);
  const int big = a.FindItem(L"big.bmp"), small = a.FindItem(L"small.bmp");
  ASSERT_GE(big, 0);
  ASSERT_GE(small, 0);
  LogCapture log;
  Buffer out;
  EXPECT_EQ(a.Extract(a.Item(big).index, out, nullptr), ArchiveResult::Failed);
  EXPECT_TRUE(log.Has("[extract] refuse item="));
  EXPECT_EQ(a.Extract(a.Item(small).index, out, nullptr), ArchiveResult::Ok);
  // 16u << 20 is 16777216 bytes, exactly a quarter of 64 MiB, so the limit itself is still
  // allowed.
  EXPECT_EQ(out.size, 16u << 20);
  unsetenv("PELLAVO_IMAGE_BUDGET_MB");
}

TEST(VzlBackend, MisreadKoreanNamesAreRedecoded) {
  struct Case {
    std::wstring in, out;
  };
  // In the first case the characters have the values C7 D1 B1 DB. Read as Korean code page 949
  // bytes they form two Hangul syllables. The ASCII name has to come back unchanged.
  const Case cases[] = {
      {L"\u00C7\u00D1\u00B1\u00DB.jpg", L"\uD55C\uAE00.jpg"},
      {L"\u03B1\u00C7\u00D1.jpg", L"\u03B1\u00C7\u00D1.jpg"},  // a Greek letter: not 1252 bytes
      {L"plain.jpg", L"plain.jpg"},
  };
  for (const Case& c : cases) {
    // The function edits its argument in place, so it gets a copy.
    std::wstring name = c.in;
    vrellarc::detail::RedecodeMisreadName(name);
    EXPECT_EQ(name, c.out);
  }
}

TEST(VzlBackend, LibraryIsBoundAndSevenZipIsFound) {
  ASSERT_NE(vrellarc::detail::GetLibrary(), nullptr);
  EXPECT_FALSE(vrellarc::detail::ArchiveLibraryFolder().empty());
  const std::wstring sz = vrellarc::detail::SevenZipDllPath();
  // An empty path passes, so the test also holds on a machine without 7-Zip.
  EXPECT_TRUE(sz.empty() || sz.size() > 5);
}
