// The container dispatch, the summary and full reads and the date taken: WebP chunk forms
// and a WebP whose EXIF lies past the head, RIFF that is not WebP, Fujifilm RAF with its
// comments, MRW, short buffers, and the date rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/metadata/meta_fixtures.h"
#include "tests/metadata/tiff_builder.h"
#include "tests/support/tool_run.h"
#include "viewer/metadata/date_taken.h"
#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/meta_dump.h"
#include "viewer/metadata/metadata_parse.h"

using metadata::ExifInfo;
using metadata::MetaDump;
using metadata::MetaTagRow;
using metadata::MetaTextRow;

namespace {

using namespace metafix;
using Bytes = std::vector<std::uint8_t>;

void Put(Bytes& b, const Bytes& s) { b.insert(b.end(), s.begin(), s.end()); }
void Put(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
// Low byte first, as RIFF stores its sizes: 31 becomes 1F 00 00 00.
void Le32(Bytes& b, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}
// High byte first, for the RAF offset and length and the MRW block sizes.
void Be32(Bytes& b, std::uint32_t v) {
  for (int k = 3; k >= 0; --k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

// Tag 271 is Make in IFD0; 36867 and 36868 are DateTimeOriginal and DateTimeDigitized in the Exif
// IFD. An empty date leaves its tag out altogether, which is not the same as a tag with a blank or
// zero value; the date cases rely on that difference.
Bytes Tiff(const std::string& make = "WebMaker", const std::string& original = "2020:01:02 03:04:05",
           const std::string& digitized = "") {
  TiffBuilder b(true);
  b.Ascii(kIfd0, 271, make);
  if (!original.empty()) b.Ascii(kExifIfd, 36867, original);
  if (!digitized.empty()) b.Ascii(kExifIfd, 36868, digitized);
  return b.Build();
}

// The size field holds the payload length without the pad byte, while the next chunk starts on an
// even offset. A 31-byte payload records 31 but takes 8 + 31 + 1 = 40 bytes, so a reader that
// skips by the recorded size alone lands one byte short of the next chunk.
Bytes Chunk(const std::string& type, const Bytes& payload) {
  Bytes c;
  Put(c, type);
  Le32(c, static_cast<std::uint32_t>(payload.size()));
  Put(c, payload);
  if (payload.size() & 1) c.push_back(0);
  return c;
}

// The outer size counts the four form letters and the chunks but not the eight bytes of "RIFF" and
// the size itself, so it equals the file size minus 8.
Bytes Riff(const std::string& form, const std::vector<Bytes>& chunks) {
  Bytes body;
  Put(body, form);
  for (const Bytes& c : chunks) Put(body, c);
  Bytes b;
  Put(b, std::string("RIFF"));
  Le32(b, static_cast<std::uint32_t>(body.size()));
  Put(b, body);
  return b;
}

// JPEG's APP1 puts these six bytes before the TIFF header. A WebP EXIF chunk is met both with and
// without them, so the tests use this for either container.
Bytes Prefixed(const Bytes& tiff) {
  Bytes p = {'E', 'x', 'i', 'f', 0, 0};
  Put(p, tiff);
  return p;
}

TEST(DispatchTest, WebpChunkForms) {
  ExifInfo none;
  // A WebP with no EXIF chunk still counts as recognised: the call succeeds and sets parsed, and
  // the fields stay empty.
  const Bytes bare = Riff("WEBP", {Chunk("VP8X", Bytes(10, 0)), Chunk("VP8 ", Bytes(31, 0))});
  EXPECT_TRUE(metadata::ParseImageMetadata(bare.data(), bare.size(), none));
  EXPECT_TRUE(none.parsed);
  EXPECT_TRUE(none.make.empty());
  for (bool prefixed : {false, true}) {
    const Bytes tiff = Tiff();
    // The odd 31-byte frame puts the EXIF chunk at 12 + 8 + 31 + 1 = 52, so the make is found only
    // if the pad byte is skipped. Both payload forms must give the same make.
    const Bytes file = Riff("WEBP", {Chunk("VP8 ", Bytes(31, 0)), Chunk("EXIF", prefixed ? Prefixed(tiff) : tiff)});
    ExifInfo info;
    EXPECT_TRUE(metadata::ParseImageMetadata(file.data(), file.size(), info));
    EXPECT_EQ(info.make, L"WebMaker") << prefixed;
  }
  // Not WebP: the summary refuses it, the full read recognises it with nothing in it.
  const Bytes wave = Riff("WAVE", {Chunk("fmt ", Bytes(16, 0))});
  ExifInfo info;
  EXPECT_FALSE(metadata::ParseImageMetadata(wave.data(), wave.size(), info));
  MetaDump dump;
  EXPECT_TRUE(metadata::ReadFullMetadata(wave.data(), wave.size(), std::wstring(), dump));
  EXPECT_TRUE(dump.ok && dump.tagRows.empty());
}

TEST(DispatchTest, WebpExifPastTheHeadIsReadWithThePath) {
  // The EXIF chunk starts at 12 + 18 + (8 + 300001 + 1) = 300040, far behind the 98304 bytes given
  // as the head. The frame length is odd on purpose, so the walk through the file has to allow for
  // the pad byte too.
  const Bytes file = Riff("WEBP", {Chunk("VP8X", Bytes(10, 0)), Chunk("VP8 ", Bytes(300001, 7)),
                                   Chunk("EXIF", Prefixed(Tiff())), Chunk("XMP ", Bytes(40, 'x'))});
  const std::string path = WriteTemp("late.webp", file);
  const std::wstring wide = W(path);
  for (bool withPath : {false, true}) {
    metadata::FileReader reader;
    reader.data = file.data();
    // The buffer holds the whole file, but the reader is told of the first 98304 bytes. Without a
    // path the make must therefore stay empty, although its bytes are in memory.
    reader.size = 98304;
    // The reader takes a pointer to the wide path, so the string must outlive the reader; it is
    // declared outside the loop.
    reader.path = withPath ? &wide : nullptr;
    ExifInfo info;
    EXPECT_TRUE(metadata::ReadHeadMetadata(reader, info));
    EXPECT_EQ(info.make, withPath ? L"WebMaker" : L"") << withPath;
  }
  // The head alone, as archive entries are read.
  ExifInfo info;
  EXPECT_TRUE(metadata::ParseImageMetadata(file.data(), 98304, info));
  EXPECT_TRUE(info.make.empty());
  // A file cut inside the EXIF chunk gives nothing and no failure.
  const std::string cut = WriteTemp("late-cut.webp", Bytes(file.begin(), file.end() - 60));
  const std::wstring cutWide = W(cut);
  metadata::FileReader reader;
  // The head comes from the uncut file, which makes no difference: the two files are the same far
  // beyond the first 98304 bytes.
  reader.data = file.data();
  reader.size = 98304;
  reader.path = &cutWide;
  ExifInfo cutInfo;
  EXPECT_TRUE(metadata::ReadHeadMetadata(reader, cutInfo));
  EXPECT_TRUE(cutInfo.make.empty());
}

// Start and end markers with the given segments between them and no frame or scan, which is enough
// for the metadata readers since no pixels are decoded.
Bytes Jpeg(const std::vector<Bytes>& segments) {
  Bytes b = {0xFF, 0xD8};
  for (const Bytes& s : segments) Put(b, s);
  Put(b, Bytes{0xFF, 0xD9});
  return b;
}
// The big-endian length counts its own two bytes but not the marker, so a one-byte payload records
// 3. The field has 16 bits, which limits the payload to 65533 bytes.
Bytes Segment(std::uint8_t marker, const Bytes& payload) {
  Bytes b = {0xFF, marker, static_cast<std::uint8_t>((payload.size() + 2) >> 8),
             static_cast<std::uint8_t>(payload.size() + 2)};
  Put(b, payload);
  return b;
}
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The signature is padded with zeros to 84 bytes; the JPEG offset follows at 84 and its length at
// 88, both big-endian, so the header ends at 92. An offset below 92 is recorded as given, but the
// JPEG is still placed at 92.
Bytes Raf(const Bytes& jpeg, std::uint32_t offset, std::uint32_t length) {
  Bytes b;
  Put(b, std::string("FUJIFILMCCD-RAW 0201FF383501"));
  b.resize(84, 0);
  Be32(b, offset);
  Be32(b, length);
  b.resize(std::max<std::size_t>(offset, b.size()), 0);
  Put(b, jpeg);
  return b;
}

TEST(DispatchTest, RafEmbeddedJpeg) {
  // The cases fix where a JPEG comment ends up. Text that looks like generation settings becomes
  // the parameters text and leaves the user comment empty; plain words become the user comment,
  // unless the EXIF carries a UserComment, which wins.
  struct Case {
    std::string comment;
    bool exifComment;
    const wchar_t* params;
    const wchar_t* user;
  } cases[] = {
      {"a cat\nSteps: 20, Sampler: Euler a, CFG scale: 7", false, L"a cat\nSteps: 20, Sampler: Euler a, CFG scale: 7", L""},
      {"plain words", false, L"", L"plain words"},
      {"plain words", true, L"", L"from exif"},
  };
  for (const Case& c : cases) {
    TiffBuilder b(true);
    b.Ascii(kIfd0, 271, "FUJIFILM");
    // Tag 37510 is UserComment, of type 7 (undefined). Its value opens with an eight-byte
    // character code, so the length is 8 + 9 = 17. It must be passed explicitly, because a plain C
    // string would stop at the first zero after "ASCII".
    if (c.exifComment) b.Bytes(kExifIfd, 37510, 7, std::string("ASCII\0\0\0from exif", 17));
    const Bytes app1 = Segment(0xE1, Prefixed(b.Build()));
    const Bytes jpeg = Jpeg({app1, Segment(0xFE, Text(c.comment))});
    const Bytes raf = Raf(jpeg, 160, static_cast<std::uint32_t>(jpeg.size()));
    ExifInfo info;
    ASSERT_TRUE(metadata::ParseImageMetadata(raf.data(), raf.size(), info));
    EXPECT_EQ(info.make, L"FUJIFILM");
    EXPECT_EQ(info.sdParametersText, c.params);
    EXPECT_EQ(info.userComment, c.user);
    // The tool name and the text row are checked just for the case that expects parameters. The
    // row is looked for at the back of the list, so its place is part of what is tested.
    if (*c.params) {
      EXPECT_EQ(info.sdTool, L"A1111");
      MetaDump dump;
      EXPECT_TRUE(metadata::ReadFullMetadata(raf.data(), raf.size(), std::wstring(), dump));
      ASSERT_FALSE(dump.textRows.empty());
      EXPECT_EQ(dump.textRows.back().first, L"parameters");
    }
  }
  // exiftool reads the same make and comment from the same file.
  {
    // Being an assertion, this ends the whole test when it fails, and the bad-offset checks
    // further down do not run either.
    ASSERT_TRUE(testtool::RequireTool("exiftool"));
    TiffBuilder b(true);
    b.Ascii(kIfd0, 271, "FUJIFILM");
    b.Ascii(kExifIfd, 36867, "2018:07:06 05:04:03");
    const Bytes inner = Jpeg({Segment(0xE1, Prefixed(b.Build())), Segment(0xFE, Text("a plain comment"))});
    const Bytes raf = Raf(inner, 160, static_cast<std::uint32_t>(inner.size()));
    const std::string path = WriteTemp("agree.raf", raf);
    ExifInfo info;
    ASSERT_TRUE(metadata::ParseImageMetadata(raf.data(), raf.size(), info));
    // With -s3 exiftool prints bare values, one per line in the order asked for, so the summary's
    // fields are joined in that same order with a newline after each. The fixture has no EXIF
    // UserComment, so the JPEG comment is what fills userComment.
    EXPECT_EQ(Narrow(info.make) + "\n" + Narrow(info.dateTimeOriginal) + "\n" + Narrow(info.userComment) + "\n",
              testtool::Run("exiftool -n -s3 -Make -DateTimeOriginal -Comment '" + path + "' 2>/dev/null"));
  }
  const Bytes jpeg = Jpeg({Segment(0xFE, Text("x"))});
  // 91 falls on the last byte of the 92-byte header, and 4000 lies past the end of a file of 100 +
  // 9 = 109 bytes. Both must be refused.
  for (std::uint32_t offset : {91u, 4000u}) {
    // Built with a good offset first and patched afterwards, so the JPEG stays intact at 100 and
    // the offset field is the one thing wrong.
    Bytes bad = Raf(jpeg, 100, static_cast<std::uint32_t>(jpeg.size()));
    bad[84] = static_cast<std::uint8_t>(offset >> 24);
    bad[85] = static_cast<std::uint8_t>(offset >> 16);
    bad[86] = static_cast<std::uint8_t>(offset >> 8);
    bad[87] = static_cast<std::uint8_t>(offset);
    ExifInfo info;
    EXPECT_FALSE(metadata::ParseImageMetadata(bad.data(), bad.size(), info)) << offset;
  }
}

TEST(DispatchTest, ShortBuffersTiffAndMrw) {
  ExifInfo info;
  // A refused buffer must leave the caller's struct as it was, so the preset make has to survive
  // both calls and parsed has to stay false.
  info.make = L"kept";
  // A proper JPEG beginning that is merely too short: the refusal is about length, not about the
  // signature.
  const Bytes seven = {0xFF, 0xD8, 0xFF, 0xE1, 0, 2, 0};
  EXPECT_FALSE(metadata::ParseImageMetadata(seven.data(), seven.size(), info));
  EXPECT_FALSE(metadata::ParseImageMetadata(nullptr, 100, info));
  EXPECT_EQ(info.make, L"kept");
  EXPECT_FALSE(info.parsed);
  MetaDump dump;
  EXPECT_FALSE(metadata::ReadFullMetadata(seven.data(), seven.size(), std::wstring(), dump));

  const Bytes tiff = Tiff("TiffMaker");
  ExifInfo t;
  EXPECT_TRUE(metadata::ParseImageMetadata(tiff.data(), tiff.size(), t));
  EXPECT_EQ(t.make, L"TiffMaker");

  const Bytes block = Tiff("Minolta");
  // An MRW header followed by one TTW block holding a whole TIFF. The outer size is the block plus
  // its own 8-byte header; the inner size is the TIFF alone, which therefore starts at byte 16.
  Bytes mrw = {0, 'M', 'R', 'M'};
  Be32(mrw, static_cast<std::uint32_t>(block.size() + 8));
  // The explicit length keeps the leading zero byte; without it the string would end before its
  // first letter.
  Put(mrw, std::string("\0TTW", 4));
  Be32(mrw, static_cast<std::uint32_t>(block.size()));
  Put(mrw, block);
  ExifInfo m;
  EXPECT_TRUE(metadata::ParseImageMetadata(mrw.data(), mrw.size(), m));
  EXPECT_EQ(m.make, L"Minolta");
  MetaDump md;
  EXPECT_TRUE(metadata::ReadFullMetadata(mrw.data(), mrw.size(), std::wstring(), md));
  EXPECT_FALSE(md.tagRows.empty());

  // Long enough to get past the length check, so the refusal comes from the content.
  const Bytes junk(64, 'j');
  ExifInfo j;
  EXPECT_FALSE(metadata::ParseImageMetadata(junk.data(), junk.size(), j));
}

// DateTimeDigitized stands in when DateTimeOriginal is missing, but not when it is present and all
// zeros: the third case has a good digitized date and must still report nothing.
TEST(DispatchTest, DateTaken) {
  struct Case {
    std::string original, digitized;
    bool found;
    const wchar_t* expected;
  } cases[] = {
      {"2024:01:15 10:30:45", "", true, L"2024:01:15 10:30:45"},
      {"", "2019:07:08 09:10:11", true, L"2019:07:08 09:10:11"},
      {"0000:00:00 00:00:00", "2019:07:08 09:10:11", false, L""},
  };
  for (const Case& c : cases) {
    const Bytes tiff = Tiff("X", c.original, c.digitized);
    const Bytes jpeg = Jpeg({Segment(0xE1, Prefixed(tiff))});
    // Starts at a non-zero value so that the comparison below also proves a failed read resets the
    // output to 0.
    std::uint64_t value = 123;
    EXPECT_EQ(metadata::ReadDateTaken(jpeg.data(), jpeg.size(), &value), c.found) << c.original;
    std::uint64_t want = 0;
    // The expected text goes through the same conversion as the result, so the test does not
    // depend on the unit or epoch of the number.
    if (c.found) ASSERT_TRUE(metadata::ParseDateTime(c.expected, &want));
    EXPECT_EQ(value, want);
  }
  std::uint64_t value = 5;
  EXPECT_FALSE(metadata::ReadDateTaken(nullptr, 0, &value));
  EXPECT_EQ(value, 0u);
}

TEST(DispatchTest, FullReadOfJpegKeepsTheParametersRow) {
  const Bytes jpeg = Jpeg({Segment(0xE1, Prefixed(Tiff())), Segment(0xFE, Text("Steps: 30, Sampler: DDIM"))});
  MetaDump dump;
  EXPECT_TRUE(metadata::ReadFullMetadata(jpeg.data(), jpeg.size(), std::wstring(), dump));
  EXPECT_TRUE(dump.ok);
  ASSERT_FALSE(dump.textRows.empty());
  EXPECT_EQ(dump.textRows.back(), MetaTextRow(L"parameters", L"Steps: 30, Sampler: DDIM"));
  bool make = false;
  // Tag numbers can repeat between directories, so the row must match on the directory kind as
  // well: 0 is IFD0 and 271 is Make.
  for (const MetaTagRow& r : dump.tagRows) make |= r.ifdKind == 0 && r.tag == 271;
  EXPECT_TRUE(make);
}

}  // namespace

namespace {

// Writes the low bytes of the value, so one helper serves both the 2-byte tags, types and counts
// and the 4-byte offsets of a TIFF directory.
void PutLe(Bytes& b, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A little-endian TIFF laid out as libtiff writes one: the image data first (`imageBytes`
// of it), then the Exif directory, then IFD0 with Make and a pointer to the Exif directory;
// the values follow each directory.
Bytes TiffWithDirectoriesAtTheEnd(std::uint32_t imageBytes) {
  // The last four bytes are the offset of IFD0, left at zero here because its place is not known
  // until the Exif directory has been written.
  Bytes b = {'I', 'I', 42, 0, 0, 0, 0, 0};
  b.resize(8 + imageBytes, 0x55);
  const std::string original = "2019:07:08 09:10:11";
  const std::uint32_t exifAt = static_cast<std::uint32_t>(b.size());
  PutLe(b, 1, 2);
  // One entry: tag 36867, type 2 (ASCII), count 20 for 19 characters and the terminator. The text
  // sits behind the 2-byte entry count, the 12-byte entry and the 4-byte next pointer, at exifAt +
  // 18.
  PutLe(b, 36867, 2), PutLe(b, 2, 2), PutLe(b, 20, 4), PutLe(b, exifAt + 2 + 12 + 4, 4);
  PutLe(b, 0, 4);
  Put(b, original), b.push_back(0);
  const std::uint32_t ifd0 = static_cast<std::uint32_t>(b.size());
  // Fills in the header's IFD0 offset now that it is known.
  for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<std::uint8_t>(ifd0 >> (8 * i));
  PutLe(b, 2, 2);
  // Two entries in ascending tag order. The make follows the table at ifd0 + 2 + 24 + 4, and its
  // count of 9 includes the terminator.
  PutLe(b, 271, 2), PutLe(b, 2, 2), PutLe(b, 9, 4), PutLe(b, ifd0 + 2 + 24 + 4, 4);
  PutLe(b, 34665, 2), PutLe(b, 4, 2), PutLe(b, 1, 4), PutLe(b, exifAt, 4);
  PutLe(b, 0, 4);
  Put(b, std::string("LateMake", 9));
  return b;
}

}  // namespace

// The head holds no directory; the read through the path reaches it, for the summary and
// for the date the list sorts by. Without a path (an archive entry) the head is all there is.
TEST(DispatchTest, TiffWhoseDirectoriesFollowItsImageDataIsReadWithThePath) {
  // 786432 bytes of image data put the Exif directory at 786440 and IFD0 at 786478, while the head
  // ends at 262144. The header is in the head but the directory it points to is not.
  const Bytes file = TiffWithDirectoriesAtTheEnd(3 * 262144);
  const std::string path = WriteTemp("late.tif", file);
  const std::wstring wide = W(path);
  for (bool withPath : {false, true}) {
    metadata::FileReader reader;
    reader.data = file.data();
    reader.size = 262144;
    reader.path = withPath ? &wide : nullptr;
    ExifInfo info;
    metadata::ReadHeadMetadata(reader, info);
    EXPECT_EQ(info.make, withPath ? L"LateMake" : L"") << withPath;
    EXPECT_EQ(info.dateTimeOriginal, withPath ? L"2019:07:08 09:10:11" : L"") << withPath;
  }
  // A file cut before its directory gives nothing and no failure.
  const std::string cut = WriteTemp("late-cut.tif", Bytes(file.begin(), file.end() - 40));
  const std::wstring cutWide = W(cut);
  metadata::FileReader reader;
  reader.data = file.data();
  reader.size = 262144;
  reader.path = &cutWide;
  ExifInfo cutInfo;
  metadata::ReadHeadMetadata(reader, cutInfo);
  EXPECT_TRUE(cutInfo.make.empty());
}
