// Format kinds: first bytes, then extensions; buffers; public codes and names.
#include <gtest/gtest.h>

#include <string>

#include "archive/common/text.h"
#include "archive/include/vrellzip.h"
#include "archive/readers/format_kind.h"
#include "tests/archive/zip_builder.h"
#include "tests/support/test_env.h"

using namespace VrellZip;

// The rows are written into one folder under distinct names and stay there, so the checks after
// the loop can use photos.tar.gz and c.001 again. Rows whose bytes match no rule, such as
// d.zip.001, show the name deciding. Rows with a neutral name, such as gzip.dat, show the bytes
// doing it alone.
TEST(Detect, PathsByFirstBytesThenExtension) {
  const std::string dir = testenv::MakeTempDir("detect");
  struct Case {
    const char* name;
    // Signatures with a zero byte are built with an explicit length, because a bare literal ends
    // at the first zero: "Rar!\x1A\x07\x00" would arrive as 6 bytes instead of 7.
    std::string bytes;
    FormatKind kind;
  } cases[] = {
      {"x.zip", std::string("Rar!\x1A\x07\x00", 7), FormatKind::Rar},  // bytes beat the name
      {"empty.zip", "", FormatKind::Zip},
      {"photos.tar.gz", std::string("\x1F\x8B\x08\x00", 4), FormatKind::Gzip},
      {"a.7z.001", "7z\xBC\xAF\x27\x1C", FormatKind::SevenZip},
      {"b.7z.001", "not an archive", FormatKind::SevenZip},
      {"c.001", "not an archive", FormatKind::Split},
      {"d.zip.001", "zzzz", FormatKind::Zip},
      {"x.tlz", "zzzz", FormatKind::Compress},
      {"r5.bin", std::string("Rar!\x1A\x07\x01\x00", 8), FormatKind::Rar5},
      {"x.gz", "\x1F\x8B", FormatKind::Gzip},
      {"gzip.dat", std::string("\x1F\x8B\x08\x00", 4), FormatKind::Gzip},
      {"short.dat", "Rar!x", FormatKind::Rar},
      {"pictures.dat", "VI\x03\x04", FormatKind::Vip},
      {"pictures.vz", "", FormatKind::Vip},
      {"e.dat", "EGGA", FormatKind::Egg},
      {"a.dat", "ALZ\x01", FormatKind::Alz},
      {"h.dat", "xx-lh5-", FormatKind::Lzh},
      {"deb.dat", "!<arch>\n", FormatKind::Deb},
      {"bang.dat", "!abc", FormatKind::Unknown},
      {"skip.dat", std::string("\x50\x2A\x4D\x18\x04\x00\x00\x00wxyz\x04\x22\x4D\x18", 16), FormatKind::Lz4},
      {"cpio.dat", "070701", FormatKind::Cpio},
      {"mz.dat", std::string("MZ\x90\x00", 4), FormatKind::Executable},
      {"zero.dat", "0MZxxx", FormatKind::Unknown},  // a leading 0 leaves only the cpio rule
      {"ole.dat", "\xD0\xCF\x11\xE0", FormatKind::Compound},
      {"zs.dat", "\x28\xB5\x2F\xFD", FormatKind::Zstd},
      {"three.zip", "PK\x03", FormatKind::Zip},  // under 4 bytes: the name decides
      {"README", "text", FormatKind::Unknown},
      {"Image.JPG", "\xFF\xD8\xFF\xE0", FormatKind::Unknown},
  };
  for (const Case& c : cases) {
    const std::string path = dir + "/" + c.name;
    ziptest::WriteFile(path, c.bytes);
    EXPECT_EQ(DetectFormatKind(PathFromOs(path)), c.kind) << c.name;
  }
  // No row writes missing.cbz, so there are no bytes to read and the extension alone gives Zip.
  EXPECT_EQ(DetectFormatKind(PathFromOs(dir + "/missing.cbz")), FormatKind::Zip);
  // The only dot is in the folder's name. The last component has no extension, so "v2/file" must
  // not be taken for one.
  EXPECT_EQ(DetectFormatKind(L"/no/dir.v2/file"), FormatKind::Unknown);
  EXPECT_EQ(DetectFormatKind(L""), FormatKind::Unknown);
  EXPECT_EQ(VZL_DetectFormatFromPath(PathFromOs(dir + "/photos.tar.gz").c_str()), VZL_FORMAT_GZ);
  EXPECT_EQ(VZL_DetectFormatFromPath(PathFromOs(dir + "/c.001").c_str()), VZL_FORMAT_SPLIT);
  EXPECT_EQ(VZL_DetectFormatFromPath(nullptr), 0);
}

// Both the name and the detected kind must agree: x.tar.gz counts with Gzip but not with Zip, and
// x.gz lacks the tar part. X.TGZ shows that case is ignored.
TEST(Detect, CompoundTar) {
  EXPECT_TRUE(IsCompoundTar(L"/p/photos.tar.gz", FormatKind::Gzip));
  EXPECT_TRUE(IsCompoundTar(L"/p/X.TGZ", FormatKind::Gzip));
  EXPECT_TRUE(IsCompoundTar(L"/p/x.tar.zstd", FormatKind::Zstd));
  EXPECT_TRUE(IsCompoundTar(L"/p/x.tzst", FormatKind::Zstd));
  EXPECT_FALSE(IsCompoundTar(L"/p/x.tar.gz", FormatKind::Zip));
  EXPECT_FALSE(IsCompoundTar(L"/p/x.gz", FormatKind::Gzip));
}

// A buffer has no name to fall back on, so bytes too short for a rule give 0.
TEST(Detect, Buffers) {
  struct Case {
    // The xz row splits its literal after \xFD, since the escape would otherwise take the
    // following 7 as another hex digit.
    std::string bytes;
    int32_t code;
  } cases[] = {
      {"PK\x07\x08", 1},
      {"7z\xBC\xAF\x27\x1C", 2},
      {"7z\xBC\xAF", 0},  // too short for the 7z rule
      {std::string("Rar!\x1A\x07\x00", 7), 3},
      {std::string("Rar!\x1A\x07\x01\x00", 8), 4},
      {"BZh9", 7},
      {"BZ0x", 0},
      {std::string("\xFD" "7zXZ\x00", 6), 8},
      {"ALZ\x01", 17},
      {"ALZ", 0},
      {"VI\x03\x04", 19},
      {"\x04\x22\x4D\x18", 10},
  };
  for (const Case& c : cases) EXPECT_EQ(VZL_DetectFormatFromBuffer(c.bytes.data(), c.bytes.size()), c.code);
  // A null pointer gives 0 even with a length of 8, so the length alone must not lead to a read.
  EXPECT_EQ(VZL_DetectFormatFromBuffer(nullptr, 8), 0);
}

TEST(Detect, PublicCodesAndNames) {
  // Rar7 has no code of its own: 4 is also what the eight-byte Rar signature gives in the buffer
  // test.
  EXPECT_EQ(PublicFormatCode(FormatKind::Rar7), 4);
  EXPECT_EQ(PublicFormatCode(FormatKind::Lizard), 0);
  EXPECT_EQ(PublicFormatCode(FormatKind::Vip), 19);
  EXPECT_EQ(PublicFormatCode(static_cast<FormatKind>(41)), 0);
  EXPECT_EQ(std::wstring(VZL_FormatToString(19)), L"vip");
  // 34 still has a name while 35 and -1 give "unknown", which holds the lookup at both ends.
  EXPECT_EQ(std::wstring(VZL_FormatToString(34)), L"asar");
  EXPECT_EQ(std::wstring(VZL_FormatToString(35)), L"unknown");
  EXPECT_EQ(std::wstring(VZL_FormatToString(-1)), L"unknown");
  EXPECT_EQ(std::wstring(VZL_FormatToString(22)), L"tgz");
}
