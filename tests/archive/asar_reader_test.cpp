// The ASAR reader: the listing order of the JSON tree, locations checked against the
// file, entries kept outside the archive, hostile headers, and extraction.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/common/text.h"
#include "archive/readers/asar_decoder.h"
#include "archive/readers/unified_decoder.h"
#include "tests/archive/reader_fixtures.h"
#include "tests/archive/shell.h"
#include "tests/archive/zip_builder.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

using namespace readertest;
using VrellZip::AsarDecoder;
using VrellZip::ExtractResult;

namespace {

std::wstring W(const std::string& s) { return VrellZip::PathFromOs(s); }

std::string Written(const std::string& dir, const Bytes& bytes, const std::string& name = "a.asar") {
  ziptest::WriteFile(dir + "/" + name, bytes);
  return dir + "/" + name;
}

// b.txt before the folder a in the text; the listing sorts them.
const char* kTree =
    R"({"files":{"b.txt":{"size":5,"offset":"0"},"a":{"files":{"c.png":{"size":3,"offset":"5"},)"
    R"("\uD55C.txt":{"size":2,"offset":"8"}}},"empty":{"files":{}},"none":{"files":null}}})";
const char* kData = "BBBBBccc\xED\x95";

std::vector<std::wstring> Paths(const AsarDecoder& d) {
  std::vector<std::wstring> out;
  for (const auto& it : d.Items()) out.push_back(it.path + (it.isDirectory ? L"/" : L""));
  return out;
}

}  // namespace

TEST(AsarReader, ProbeListsFoldersFirstInUtf8OrderAndExtractsExactly) {
  const std::string dir = testenv::MakeTempDir("asarprobe");
  const std::string path = Written(dir, BuildAsar(kTree, kData));
  const std::string probe = ziptest::Quote(testtool::Program("vzl-probe"));
  int rc = -1;
  EXPECT_EQ(ziptest::Capture(probe + " ls " + ziptest::Quote(path), &rc),
            "a\t0\t\tD\na\\c.png\t3\t\tF\na\\\xED\x95\x9C.txt\t2\t\tF\nb.txt\t5\t\tF\nempty\t0\t\tD\nnone\t0\t\tD\n");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(ziptest::Capture(probe + " x " + ziptest::Quote(path) + " 'a\\c.png'"), "ccc");
  const std::string out = dir + "/out";
  EXPECT_EQ(ziptest::Capture(probe + " xall " + ziptest::Quote(path) + " " + ziptest::Quote(out) + " --progress", &rc),
            "progress 1/6 a\nprogress 2/6 a\\c.png\nprogress 3/6 a\\\xED\x95\x9C.txt\nprogress 4/6 b.txt\n"
            "progress 5/6 empty\nprogress 6/6 none\nresult 0x00000000\n");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(ziptest::ReadFile(out + "/b.txt"), "BBBBB");
  EXPECT_EQ(ziptest::ReadFile(out + "/a/c.png"), "ccc");
  EXPECT_EQ(ziptest::ReadFile(out + "/a/\xED\x95\x9C.txt"), "\xED\x95");
  EXPECT_TRUE(std::filesystem::is_directory(out + "/empty"));
}

TEST(AsarReader, LocationsAndSizesThatCannotBeRead) {
  const std::string dir = testenv::MakeTempDir("asarloc");
  const std::string json =
      R"({"files":{"num":{"size":3,"offset":12},"far":{"size":4,"offset":"9"},"big":{"size":1e30},)"
      R"("neg":{"size":-5},"frac":{"size":2.9,"offset":"1"},"nan":{"size":"7"},)"
      R"("over":{"size":1,"offset":"99999999999999999999"},)"
      R"("unpacked":{"size":4,"unpacked":true},"link":{"link":"num","size":4},"ok":{"size":2,"offset":"3"}}})";
  AsarDecoder d;
  ASSERT_EQ(d.Open(W(Written(dir, BuildAsar(json, "0123456789")))), ExtractResult::Ok);
  struct Expect {
    const wchar_t* path;
    uint64_t size;
  };
  // Sorted by name; a number as offset reads from 0; out-of-file entries and links are
  // empty; an unpacked file keeps its size, its bytes being beside the archive.
  const std::vector<Expect> expected = {{L"big", 0}, {L"far", 0}, {L"frac", 2}, {L"link", 0}, {L"nan", 0},
                                        {L"neg", 0}, {L"num", 3}, {L"ok", 2},   {L"over", 1}, {L"unpacked", 4}};
  ASSERT_EQ(d.ItemCount(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(d.Items()[i].path, expected[i].path);
    EXPECT_EQ(d.Items()[i].size, expected[i].size) << i;
    EXPECT_EQ(d.Items()[i].method, L"Store");
  }
  std::vector<uint8_t> out;
  auto read = [&](uint32_t i) {
    EXPECT_EQ(d.ExtractToBuffer(i, out), ExtractResult::Ok) << i;
    return std::string(out.begin(), out.end());
  };
  EXPECT_EQ(read(6), "012");
  EXPECT_EQ(read(2), "12");
  EXPECT_EQ(read(8), "0");  // an offset past 64 bits reads as 0
  EXPECT_EQ(d.ExtractToBuffer(9, out), ExtractResult::NotFound);  // no a.asar.unpacked
  EXPECT_EQ(read(3), "");
  EXPECT_EQ(d.ExtractToBuffer(10, out), ExtractResult::NotFound);
  ASSERT_EQ(d.ExtractToFile(1, W(dir + "/far.bin")), ExtractResult::Ok);
  EXPECT_EQ(ziptest::ReadFile(dir + "/far.bin"), "");

  // A root without "files" is one file with an empty path.
  AsarDecoder r;
  ASSERT_EQ(r.Open(W(Written(dir, BuildAsar(R"({"size":3,"offset":"1"})", "abcd"), "root.asar"))), ExtractResult::Ok);
  ASSERT_EQ(r.ItemCount(), 1u);
  EXPECT_EQ(r.Items()[0].path, L"");
  EXPECT_EQ(r.Items()[0].size, 3u);
}

TEST(AsarReader, HostileHeadersFailTheOpen) {
  const std::string dir = testenv::MakeTempDir("asarbad");
  auto word = [](uint32_t v) {
    Bytes b;
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
    return b;
  };
  std::string deep;
  for (int i = 0; i < 200000; ++i) deep += R"({"files":{"d":)";
  deep += "{}";
  for (int i = 0; i < 200000; ++i) deep += "}}";
  Bytes five = BuildAsar(kTree, kData);
  five[0] = 5;
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"first word 5", five},
      {"JSON length 0", word(4) + word(8) + word(4) + word(0)},
      {"JSON over 100 MiB", word(4) + word(8) + word(4) + word(104857601) + "{}"},
      {"JSON past the file", word(4) + word(8) + word(4) + word(50) + "{}"},
      {"short header", Bytes("\x04\0\0\0\x08\0\0", 7)},
      {"malformed JSON", BuildAsar(R"({"files":{"a":)", "")},
      {"files of another type", BuildAsar(R"({"files":{"a":{"files":3}}})", "")},
      {"nesting too deep", BuildAsar(deep, "")},
  };
  for (const auto& [what, bytes] : cases) {
    AsarDecoder d;
    EXPECT_EQ(d.Open(W(Written(dir, bytes))), ExtractResult::BadArchive) << what;
    EXPECT_FALSE(d.IsOpen()) << what;
    EXPECT_EQ(d.ItemCount(), 0u) << what;
  }
  // Nesting within the cap is read.
  std::string fine;
  for (int i = 0; i < 100; ++i) fine += R"({"files":{"d":)";
  fine += R"({"size":1})";
  for (int i = 0; i < 100; ++i) fine += "}}";
  AsarDecoder d;
  ASSERT_EQ(d.Open(W(Written(dir, BuildAsar(fine, "z")))), ExtractResult::Ok);
  EXPECT_EQ(d.ItemCount(), 100u);
  EXPECT_EQ(d.Open(W(dir + "/missing.asar")), ExtractResult::NotFound);
}

TEST(AsarReader, ExtractAllOverwritesAndCountsEntries) {
  const std::string dir = testenv::MakeTempDir("asarall");
  AsarDecoder d;
  ASSERT_EQ(d.Open(W(Written(dir, BuildAsar(R"({"files":{"x":{"size":2,"offset":"0"},"y":{"size":1,"offset":"2"},)"
                                           R"("CON":{"size":1}}})",
                                           "xxy")))),
            ExtractResult::Ok);
  const std::string out = dir + "/out";
  std::filesystem::create_directories(out);
  ziptest::WriteFile(out + "/x", "old contents");
  bool asked = false;
  d.SetConflictCallback([&](const std::wstring&) {
    asked = true;
    return VrellZip::ConflictAction::Skip;
  });
  std::vector<std::pair<uint64_t, uint64_t>> calls;
  d.SetProgressCallback([&](const std::wstring&, uint64_t done, uint64_t total) {
    calls.push_back({done, total});
    return true;
  });
  ASSERT_EQ(d.ExtractAll(W(out)), ExtractResult::Ok);
  EXPECT_FALSE(asked);
  EXPECT_EQ(ziptest::ReadFile(out + "/x"), "xx");
  EXPECT_EQ(ziptest::ReadFile(out + "/y"), "y");
  EXPECT_FALSE(std::filesystem::exists(out + "/CON"));  // passed over without a progress call
  EXPECT_EQ(calls, (std::vector<std::pair<uint64_t, uint64_t>>{{2, 3}, {3, 3}}));
  d.SetProgressCallback([](const std::wstring&, uint64_t, uint64_t) { return false; });
  EXPECT_EQ(d.ExtractAll(W(out)), ExtractResult::Cancelled);
}

TEST(AsarReader, UnifiedDecoderExtractsChosenEntriesWithAStrippedPrefix) {
  const std::string dir = testenv::MakeTempDir("asarpick");
  const std::string path = Written(
      dir, BuildAsar(R"({"files":{"assets":{"files":{"img":{"files":{"a.png":{"size":3,"offset":"0"}}}}}}})", "png"));
  VrellZip::UnifiedDecoder u;
  ASSERT_EQ(u.Open(W(path)), ExtractResult::Ok);
  EXPECT_EQ(u.Kind(), VrellZip::FormatKind::Asar);
  ASSERT_EQ(u.CurrentReader()->ItemCount(), 3u);
  ASSERT_EQ(u.ExtractIndices({0, 2}, W(dir + "/out"), L"assets"), ExtractResult::Ok);
  EXPECT_EQ(ziptest::ReadFile(dir + "/out/img/a.png"), "png");
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/out/assets"));  // named exactly "assets": kept
}

TEST(AsarReader, UnpackedFilesAreReadFromBesideTheArchiveAndNeverFromOutsideIt) {
  const std::string dir = testenv::MakeTempDir("asarunpacked");
  const std::string json =
      R"({"files":{"d":{"files":{"u.bin":{"size":6,"unpacked":true},"short.bin":{"size":9,"unpacked":true},)"
      R"("gone.bin":{"size":1,"unpacked":true},"up":{"files":{"..":{"files":{"secret":{"size":6,"unpacked":true}}}}},)"
      R"("via":{"files":{"secret":{"size":6,"unpacked":true}}},"..\\secret":{"size":6,"unpacked":true}}},)"
      R"("in.txt":{"size":2,"offset":"0"}}})";
  const std::string archive = Written(dir, BuildAsar(json, "ab"), "app.asar");
  std::filesystem::create_directories(dir + "/app.asar.unpacked/d/up");
  ziptest::WriteFile(dir + "/app.asar.unpacked/d/u.bin", "packed");
  ziptest::WriteFile(dir + "/app.asar.unpacked/d/short.bin", "1234");
  ziptest::WriteFile(dir + "/app.asar.unpacked/secret", "secret");
  // A folder link inside the unpacked folder leads to a file outside it.
  std::filesystem::create_directories(dir + "/outside");
  ziptest::WriteFile(dir + "/outside/secret", "secret");
  std::filesystem::create_directory_symlink(dir + "/outside", dir + "/app.asar.unpacked/d/via");

  AsarDecoder d;
  ASSERT_EQ(d.Open(W(archive)), ExtractResult::Ok);
  struct Case {
    const wchar_t* path;
    ExtractResult result;
    const char* bytes;
  } cases[] = {
      {L"d\\u.bin", ExtractResult::Ok, "packed"},
      {L"d\\short.bin", ExtractResult::DataError, ""},  // its size is not the listed one
      {L"d\\gone.bin", ExtractResult::NotFound, ""},
      {L"d\\up\\..\\secret", ExtractResult::DataError, ""},
      {L"d\\via\\secret", ExtractResult::DataError, ""},
      {L"d\\..\\secret", ExtractResult::DataError, ""},  // one name holding a separator
      {L"in.txt", ExtractResult::Ok, "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(VrellZip::ToUtf8(c.path));
    uint32_t index = UINT32_MAX;
    for (const auto& it : d.Items())
      if (it.path == c.path) index = it.index;
    ASSERT_NE(index, UINT32_MAX);
    std::vector<uint8_t> out;
    EXPECT_EQ(d.ExtractToBuffer(index, out), c.result);
    EXPECT_EQ(std::string(out.begin(), out.end()), c.bytes);
    const std::string file = dir + "/one.bin";
    std::filesystem::remove(file);
    EXPECT_EQ(d.ExtractToFile(index, W(file)), c.result);
    if (c.result == ExtractResult::Ok) {
      EXPECT_EQ(ziptest::ReadFile(file), c.bytes);
    }
  }
  // Extracting everything fails at the first entry it cannot read instead of writing it empty.
  const std::string out = dir + "/all";
  EXPECT_EQ(d.ExtractAll(W(out)), ExtractResult::NotFound);
  EXPECT_FALSE(std::filesystem::exists(out + "/d/gone.bin"));
}
