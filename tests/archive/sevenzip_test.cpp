// The 7-Zip library as loaded here, the decoder's format choice, prefixes and
// first volumes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "archive/common/text.h"
#include "archive/readers/bit7z_decoder.h"
#include "archive/readers/entry_sink.h"
#include "archive/readers/unified_decoder.h"
#include "archive/sevenzip/seven_zip_direct.h"
#include "archive/sevenzip/seven_zip_library.h"
#include "tests/archive/shell.h"
#include "tests/archive/zip_builder.h"
#include "tests/support/test_env.h"

using namespace VrellZip;
using SevenZipDirect::SevenZipLibrary;

namespace {
// Test paths are byte strings while the calls under test take wide ones, so every path goes
// through the same PathFromOs conversion.
std::wstring W(const std::string& s) { return PathFromOs(s); }
}  // namespace

TEST(SevenZipLibrary, LoadsWithTheLayoutWithoutDestructorSlot) {
  std::wstring why;
  auto lib = SevenZipLibrary::Load(SevenZipLibrary::DefaultPath(), &why);
  ASSERT_TRUE(lib) << ToUtf8(why);
  EXPECT_EQ(lib->InterfaceType(), 0u);
  // 0x03 and 0xCC are the two RAR ids. A handler being listed and its codec being present are
  // separate questions, which is why HasRarCodec is asked on its own after this loop.
  for (uint8_t id : {0x07, 0x01, 0xEE, 0xEF, 0x03, 0xCC, 0x06, 0xE7, 0x08}) EXPECT_TRUE(lib->HasHandler(id)) << int(id);
  // Debian's build lists RAR but carries no RAR codec: RAR goes to libarchive.
  EXPECT_FALSE(lib->HasRarCodec());
  // Libraries that are not 7-Zip's, or nothing at all, are refused.
  EXPECT_FALSE(SevenZipLibrary::Load(L"", &why));
  EXPECT_FALSE(SevenZipLibrary::Load(L"/nonexistent/7z.so", &why));
  // The two paths cover systems with and without a merged /usr, and an absent one is skipped. zlib
  // is a valid shared object that loads, so the message checked here proves the refusal comes from
  // the missing export and not from a failed load.
  for (const char* other : {"/lib/x86_64-linux-gnu/libz.so.1", "/usr/lib/x86_64-linux-gnu/libz.so.1"}) {
    if (!std::filesystem::exists(other)) continue;
    EXPECT_FALSE(SevenZipLibrary::Load(W(other), &why));
    EXPECT_EQ(why, L"7-Zip library without CreateObject");
  }
}

// The head is written as the file's whole content. An empty one leaves the extension to decide,
// while a known signature wins over it: named.iso starting with PK is a ZIP. For .001 names the
// extension before the number counts, so x.tar.001 gives Tar and x.abc.001, with nothing known
// inside, gives Split. Case is ignored, as p.TGZ shows.
TEST(Bit7zFormats, SignatureThenExtension) {
  const std::string dir = testenv::MakeTempDir("formats");
  struct Case {
    const char* name;
    ziptest::Bytes head;
    Bit7zFormat format;
  } cases[] = {
      {"a.tlz", "", Bit7zFormat::Z},
      {"x.rar", "not rar", Bit7zFormat::Rar5},
      {"y.rar", "Rar!\x1A\x07\x00", Bit7zFormat::Rar},
      {"z.cbr", "Rar!\x1A\x07\x01\x00", Bit7zFormat::Rar5},
      {"x.tar.001", "", Bit7zFormat::Tar},
      {"x.abc.001", "", Bit7zFormat::Split},
      {"v.7z.001", "", Bit7zFormat::SevenZip},
      {"named.iso", "PK\x03\x04", Bit7zFormat::Zip},
      {"seven.zip", "7z\xBC\xAF\x27\x1C", Bit7zFormat::SevenZip},
      {"disk.img", "", Bit7zFormat::Iso},
      {"p.TGZ", "", Bit7zFormat::GZip},
      {"thing.unknown", "", Bit7zFormat::Auto},
  };
  for (const Case& c : cases) {
    ziptest::WriteFile(dir + "/" + c.name, c.head);
    EXPECT_EQ(SelectBit7zFormat(W(dir + "/" + c.name)), c.format) << c.name;
  }
  EXPECT_EQ(FormatIdOf(Bit7zFormat::Rar5), 0xCC);
  // Auto maps to 0, the value TestArchive takes as "no format given" and answers by trying
  // handlers in turn.
  EXPECT_EQ(FormatIdOf(Bit7zFormat::Auto), 0);
}

// The prefix is matched by characters, not by path components, so dirx/y.jpg loses "dir" and keeps
// "x/y.jpg". A separator left in front is dropped too. A name equal to the prefix comes back whole
// instead of empty, and case has to match.
TEST(Bit7zFormats, StripPrefixIsCharacterWise) {
  EXPECT_EQ(StripPrefix(L"dir/x.jpg", L"dir"), L"x.jpg");
  EXPECT_EQ(StripPrefix(L"dirx/y.jpg", L"dir"), L"x/y.jpg");
  EXPECT_EQ(StripPrefix(L"dir", L"dir"), L"dir");
  EXPECT_EQ(StripPrefix(L"other/a", L"dir"), L"other/a");
  EXPECT_EQ(StripPrefix(L"Dir/a", L"dir"), L"Dir/a");
}

TEST(UnifiedDecoder, FirstVolumes) {
  const std::string dir = testenv::MakeTempDir("firstvol");
  // These first volumes are the files on disk; the later volumes asked about are never created.
  // That is why set.z03 finds set.zip while lone.z03, with no lone.zip beside it, is returned
  // unchanged.
  for (const char* f : {"set.zip", "movie.rar", "x.part1.rar", "b.vol1.egg", "c.alz", "arch.001"})
    ziptest::WriteFile(dir + "/" + f, "x");
  struct Case {
    const char* given;
    const char* first;
  } cases[] = {
      {"set.z03", "set.zip"},     {"lone.z03", "lone.z03"},     {"movie.r00", "movie.rar"},
      {"x.part02.rar", "x.part1.rar"}, {"x.part01.rar", "x.part01.rar"}, {"b.vol3.egg", "b.vol1.egg"},
      {"c.a01", "c.alz"},         {"arch.002", "arch.001"},     {"arch.000", "arch.000"},
      {"plain.zip", "plain.zip"},
  };
  // The digits may differ in width: x.part02.rar leads to x.part1.rar. A name that already carries
  // number 1 stays as given, so x.part01.rar is not swapped for the x.part1.rar that exists, and
  // arch.000 is not taken for a later volume.
  for (const Case& c : cases) EXPECT_EQ(FirstVolumePath(W(dir + "/" + c.given)), W(dir + "/" + c.first)) << c.given;
  EXPECT_EQ(FirstVolumePath(L""), L"");
}

TEST(EntrySinks, VectorSinkStopsAtItsLimit) {
  std::vector<uint8_t> out;
  VectorSink sink(out, 10);
  EXPECT_TRUE(sink.Write("12345", 5));
  EXPECT_TRUE(sink.Write("12345", 5));
  // The limit is inclusive: 5 + 5 bytes fill it exactly and are accepted. The eleventh byte is
  // refused, sets the flag and leaves the buffer at 10.
  EXPECT_FALSE(sink.Write("1", 1));
  EXPECT_TRUE(sink.overflowed);
  EXPECT_EQ(out.size(), 10u);
}

TEST(SevenZipDirectTest, WholeArchiveTest) {
  const std::string dir = testenv::MakeTempDir("direct");
  ziptest::WriteFile(dir + "/a.txt", "aaa");
  // Running tar inside the directory stores the bare name a.txt, which the path check on the
  // result relies on.
  ASSERT_EQ(ziptest::RunQuiet("cd " + ziptest::Quote(dir) + " && tar cf t.tar a.txt"), 0);
  // With an empty library path the call answers NotFound although the archive itself exists.
  std::vector<SevenZipDirect::TestFileResult> results;
  EXPECT_EQ(SevenZipDirect::TestArchive(L"", W(dir + "/t.tar"), L"", results, nullptr, 0, nullptr),
            ExtractResult::NotFound);
  const std::wstring lib = SevenZipLibrary::DefaultPath();
  // Format 0 tries 7z and zip before the tar handler takes it.
  ASSERT_EQ(SevenZipDirect::TestArchive(lib, W(dir + "/t.tar"), L"", results, nullptr, 0, nullptr), ExtractResult::Ok);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].result, 0);
  EXPECT_EQ(results[0].path, L"a.txt");
  // A given format that does not open the file is not retried with others.
  results.clear();
  EXPECT_EQ(SevenZipDirect::TestArchive(lib, W(dir + "/t.tar"), L"", results, nullptr, 0x07, nullptr),
            ExtractResult::BadArchive);
  // Cancelling from the progress function fails the test call.
  EXPECT_EQ(SevenZipDirect::TestArchive(lib, W(dir + "/t.tar"), L"", results,
                                        [](uint32_t, uint32_t, const std::wstring&) { return false; }, 0, nullptr),
            ExtractResult::WrongPassword);
}

TEST(SevenZipLibrary, RefusesTheLayoutWithDestructorSlot) {
  // A stand-in library with every export the loader needs, answering the
  // module's interface type as the test asks.
  const std::string dir = testenv::MakeTempDir("fake7z");
  const std::string src = dir + "/fake.c";
  ziptest::WriteFile(src,
                     "#include <stdint.h>\n"
                     "typedef struct { uint16_t vt, r1, r2, r3; uint64_t v; } PV;\n"
                     "int32_t CreateObject(const void* c, const void* i, void** o) { *o = 0; return 0x80004005; }\n"
                     "void* SysAllocString(const void* s) { return 0; }\n"
                     "void SysFreeString(void* s) {}\n"
                     "int32_t VariantClear(PV* v) { v->vt = 0; return 0; }\n"
                     "int32_t GetNumberOfFormats(uint32_t* n) { *n = 0; return 0; }\n"
                     "int32_t GetHandlerProperty2(uint32_t f, uint32_t p, PV* v) { return 0x80004005; }\n"
                     "int32_t GetModuleProp(uint32_t id, PV* v) { v->vt = 19; v->v = LAYOUT; return 0; }\n");
  // Both builds share one source and differ in the LAYOUT value alone, so the differing outcome
  // can come from nothing but the answer of GetModuleProp. Layout 0 loads even though the library
  // reports zero formats.
  for (int layout : {0, 1}) {
    // Each layout gets its own file name, so the second load cannot be answered with an object
    // still mapped from the first.
    const std::string so = dir + "/fake" + std::to_string(layout) + ".so";
    ASSERT_EQ(ziptest::RunQuiet("cc -shared -fPIC -DLAYOUT=" + std::to_string(layout) + " -o " + ziptest::Quote(so) + " " +
                                ziptest::Quote(src)),
              0);
    std::wstring why;
    auto lib = SevenZipLibrary::Load(W(so), &why);
    if (layout == 0) {
      EXPECT_TRUE(lib);
    } else {
      EXPECT_FALSE(lib);
      EXPECT_EQ(why, L"7-Zip library uses an object layout with a destructor slot");
    }
  }
}
