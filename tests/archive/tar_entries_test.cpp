// Tar entry names through the reading interface, for a plain tar and the same
// tar compressed: "./" entries, names that are no UTF-8, entries that share a
// target path.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "archive/common/text.h"
#include "archive/include/vrellzip.h"
#include "tests/archive/shell.h"
#include "tests/archive/vzl_handles.h"
#include "tests/archive/zip_builder.h"
#include "tests/support/test_env.h"

using namespace ziptest;
using namespace vzltest;
namespace fs = std::filesystem;

namespace {

// Builds small tar files with crafted member names, opens them through the library's C interface
// and checks the listed names and the files left on disk. MakeTars has Python write each archive
// plain and gzip-compressed, and the tests hold both to the same expectations. Listing collects
// names in index order, while Contents looks at an extracted folder without regard to names. One
// library handle serves a whole test and is declared before the archive handles, so it outlives
// them.
std::vector<std::wstring> Listing(VZL_Archive_t* a) {
  std::vector<std::wstring> names;
  for (uint32_t i = 0; i < VZL_ArchiveGetItemCount(a); ++i) {
    VZL_ItemInfo info {};
    info.struct_size = sizeof info;
    EXPECT_EQ(VZL_ArchiveGetItem(a, i, &info), VZL_S_OK);
    names.push_back(info.path ? info.path : L"");
  }
  return names;
}

// Every regular file below dir: path relative to dir (OS bytes) -> contents.
std::multiset<std::string> Contents(const std::string& dir) {
  // The names are dropped, so a test can check which bytes survived without knowing what name the
  // library chose for them. A multiset keeps equal contents as separate elements.
  std::multiset<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) out.insert(ReadFile(e.path().string()));
  }
  return out;
}

// A tar written by Python's tarfile with the given raw names and contents, as
// "<stem>.tar" and, gzip-compressed, "<stem>.tar.gz"; returns both paths.
std::vector<std::string> MakeTars(const std::string& dir, const std::string& stem,
                                  const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string script = "import tarfile,io\nt=tarfile.open('" + stem + ".tar','w',format=tarfile.GNU_FORMAT)\n";
  for (const auto& [name, data] : entries) {
    std::string hex;
    // The loop variable is unsigned because a negative char would be widened with its sign: 0xC7
    // would print as ffffffc7 instead of c7.
    for (unsigned char c : name) {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02x", c);
      hex += b;
    }
    // The name goes in as escaped bytes, and surrogateescape carries bytes that are not UTF-8
    // through Python's text names. The data is pasted in raw, so it must hold no quote or
    // backslash. tarfile copies i.size bytes, so without the size the member would be empty.
    script += "i=tarfile.TarInfo(b'" + hex + "'.decode('utf-8','surrogateescape')); d=b'" + data +
              "'; i.size=len(d); t.addfile(i,io.BytesIO(d))\n";
  }
  script += "t.close()\n";
  WriteFile(dir + "/" + stem + ".py", script);
  EXPECT_EQ(RunQuiet("{ cd " + Quote(dir) + " && python3 " + stem + ".py && gzip -c " + stem + ".tar > " + stem +
                     ".tar.gz; }"),
            0);
  return {dir + "/" + stem + ".tar", dir + "/" + stem + ".tar.gz"};
}

}  // namespace

TEST(TarEntries, DotEntriesExtractAndDotDotStaysRefused) {
  const std::string dir = testenv::MakeTempDir("tardot");
  fs::create_directories(dir + "/src/sub");
  WriteFile(dir + "/src/a.txt", "alpha");
  WriteFile(dir + "/src/sub/b.txt", "beta");
  // Packing "." makes tar store the names with a leading "./". -C applies to the members, so
  // dot.tar itself lands in dir.
  ASSERT_EQ(RunQuiet("{ cd " + Quote(dir) + " && tar -C src -cf dot.tar . && gzip -c dot.tar > dot.tar.gz; }"), 0);
  LibPtr lib(VZL_CreateLib(VZL_HEADER_VERSION));
  for (const char* name : {"dot.tar", "dot.tar.gz"}) {
    SCOPED_TRACE(name);
    auto a = Open(lib.get(), dir + "/" + name);
    ASSERT_TRUE(a);
    const std::string out = dir + "/out-" + name;
    ASSERT_EQ(VZL_ExtractAll(a.get(), W(out).c_str()), VZL_S_OK);
    EXPECT_EQ(ReadFile(out + "/a.txt"), "alpha");
    EXPECT_EQ(ReadFile(out + "/sub/b.txt"), "beta");
  }
  // "./../x" and "./a/../../x" still leave the destination: refused, nothing written outside.
  for (const auto& path : MakeTars(dir, "up", {{"./../up1.txt", "x"}, {"./a/../../up2.txt", "y"}})) {
    SCOPED_TRACE(path);
    auto a = Open(lib.get(), path);
    ASSERT_TRUE(a);
    // dest sits one folder down, so a name that climbs one level would land in its parent: for
    // up.tar, "./../up1.txt" would become up-up.tar/up1.txt, which the checks below look for.
    const std::string out = dir + "/up-" + fs::path(path).filename().string() + "/dest";
    EXPECT_NE(VZL_ExtractAll(a.get(), W(out).c_str()), VZL_S_OK);
    EXPECT_FALSE(fs::exists(dir + "/up1.txt"));
    EXPECT_FALSE(fs::exists(fs::path(out).parent_path() / "up1.txt"));
    EXPECT_FALSE(fs::exists(fs::path(out).parent_path() / "up2.txt"));
  }
}

TEST(TarEntries, ByteNamesRoundTripAndStayApart) {
  const std::string dir = testenv::MakeTempDir("tarnames");
  // The second and third names differ in one undecodable byte, so a reader that swapped such bytes
  // for a common substitute would give both the same name.
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"\xC7\xD1\xB1\xDB.txt", "cp949"},  // 한글 in the system code page
      {"\xFF\xFE.txt", "one"},
      {"\xFF\xFD.txt", "two"},
      {"caf\xE9.txt", "latin"},
  };
  LibPtr lib(VZL_CreateLib(VZL_HEADER_VERSION));
  for (const auto& path : MakeTars(dir, "names", entries)) {
    SCOPED_TRACE(path);
    auto a = Open(lib.get(), path);
    ASSERT_TRUE(a);
    const std::vector<std::wstring> expected = {L"\uD55C\uAE00.txt", {wchar_t(0xDCFF), wchar_t(0xDCFE), L'.', L't', L'x', L't'},
                                                {wchar_t(0xDCFF), wchar_t(0xDCFD), L'.', L't', L'x', L't'},
                                                {L'c', L'a', L'f', wchar_t(0xDCE9), L'.', L't', L'x', L't'}};
    EXPECT_EQ(Listing(a.get()), expected);
    const std::string out = dir + "/out-" + fs::path(path).filename().string();
    ASSERT_EQ(VZL_ExtractAll(a.get(), W(out).c_str()), VZL_S_OK);
    EXPECT_EQ(ReadFile(out + "/\xED\x95\x9C\xEA\xB8\x80.txt"), "cp949");
    EXPECT_EQ(ReadFile(out + "/\xFF\xFE.txt"), "one");
    EXPECT_EQ(ReadFile(out + "/\xFF\xFD.txt"), "two");
    EXPECT_EQ(ReadFile(out + "/caf\xE9.txt"), "latin");
  }
}

TEST(TarEntries, EntriesOnOneTargetNeverReplaceEachOtherSilently) {
  const std::string dir = testenv::MakeTempDir("tarclash");
  LibPtr lib(VZL_CreateLib(VZL_HEADER_VERSION));
  const auto paths = MakeTars(dir, "clash", {{"dup.txt", "first"}, {"./dup.txt", "second"}, {"dup.txt", "third"}});
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    auto a = Open(lib.get(), path);
    ASSERT_TRUE(a);
    // Without a conflict callback every entry keeps its bytes under a name of its own.
    const std::string out = dir + "/out-" + fs::path(path).filename().string();
    ASSERT_EQ(VZL_ExtractAll(a.get(), W(out).c_str()), VZL_S_OK);
    EXPECT_EQ(ReadFile(out + "/dup.txt"), "first");
    EXPECT_EQ(Contents(out), (std::multiset<std::string>{"first", "second", "third"}));
    // The conflict callback is asked for each later entry, as for an existing file.
    struct Asked {
      int count = 0;
    } asked;
    // Set after the first extraction, which has to run without it. The lambda captures nothing so
    // that it converts to a plain function pointer; the counter reaches it through the user
    // pointer.
    ASSERT_EQ(VZL_ArchiveSetConflictCallback(
                  a.get(),
                  [](void* u, const wchar_t*, uint64_t, uint64_t, VZL_OverwritePolicy* policy, wchar_t*,
                     uint64_t) -> int32_t {
                    ++static_cast<Asked*>(u)->count;
                    *policy = VZL_OVERWRITE_SKIP;
                    return 0;
                  },
                  &asked),
              VZL_S_OK);
    const std::string out2 = dir + "/ask-" + fs::path(path).filename().string();
    ASSERT_EQ(VZL_ExtractAll(a.get(), W(out2).c_str()), VZL_S_OK);
    // Two of the three entries find the target taken. The fresh folder matters: in a used one the
    // first entry would clash as well, giving 3.
    EXPECT_EQ(asked.count, 2);
    EXPECT_EQ(Contents(out2), (std::multiset<std::string>{"first"}));
  }
}
