// XMP properties set as text, and star ratings and labels in sidecars: either quoting, the
// element form, the Description that declares the prefix, the new packet read back by exiftool
// and exiv2, an exiftool sidecar changed in its one value, the bounds of stored values, and the
// sidecars that are never overwritten (empty of a Description, over 4 MiB, a planted link).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/text/text.h"
#include "tests/metadata/side_fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"
#include "viewer/metadata/rating.h"
#include "viewer/metadata/xmptext/xmp_text.h"

namespace {

using namespace sidefix;

// The fixtures and shell commands work with UTF-8 byte strings while the metadata functions take
// wide paths, so each path is converted at the call.
std::wstring W(const std::string& s) { return plat::Utf8ToWide(s); }

// What exiftool writes for a sidecar: single quotes, a tiff Description first, xmp declared on
// a later Description.
const char kExiftoolSidecar[] =
    "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
    "<x:xmpmeta xmlns:x='adobe:ns:meta/' x:xmptk='Image::ExifTool 12.57'>\n"
    "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n\n"
    " <rdf:Description rdf:about=''\n  xmlns:tiff='http://ns.adobe.com/tiff/1.0/'>\n"
    "  <tiff:Orientation>1</tiff:Orientation>\n </rdf:Description>\n\n"
    " <rdf:Description rdf:about=''\n  xmlns:xmp='http://ns.adobe.com/xap/1.0/'>\n"
    "  <xmp:Rating>2</xmp:Rating>\n </rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n"
    "<?xpacket end='w'?>";

TEST(XmpText, UpsertPropertyCases) {
  const struct {
    const char* name;
    std::string before;
    const char* property;
    const char* value;
    // When this is false, the after text equals the before text: a failed upsert must leave its
    // input untouched.
    bool ok;
    std::string after;
  } kCases[] = {
      {"attribute in double quotes", "<rdf:Description xmp:Rating=\"2\"/>", "xmp:Rating", "4", true,
       "<rdf:Description xmp:Rating=\"4\"/>"},
      {"attribute in single quotes with blanks", "<rdf:Description xmp:Rating = '2'/>", "xmp:Rating", "4", true,
       "<rdf:Description xmp:Rating = '4'/>"},
      {"element", "<rdf:Description><xmp:Rating>2</xmp:Rating></rdf:Description>", "xmp:Rating", "4", true,
       "<rdf:Description><xmp:Rating>4</xmp:Rating></rdf:Description>"},
      {"the tail of a longer name is not the property",
       "<rdf:Description xmlns:xmp=\"u\" myxmp:Rating=\"2\"/>", "xmp:Rating", "4", true,
       "<rdf:Description xmlns:xmp=\"u\" myxmp:Rating=\"2\" xmp:Rating=\"4\"/>"},
      {"added to an empty Description before its slash, declared once",
       "<rdf:Description rdf:about=\"\"/>......", "xmp:Rating", "3", true,
       "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"3\"/>......"},
      {"a > inside a quoted value does not end the tag", "<rdf:Description a='x>y' b=\"p>q\">..........</rdf:Description>",
       "xmp:Label", "Select", true,
       "<rdf:Description a='x>y' b=\"p>q\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Label=\"Select\">"
       "..........</rdf:Description>"},
      {"into the Description declaring the prefix",
       "<rdf:Description xmlns:tiff='t'/><rdf:Description xmlns:xmp='x'/>", "xmp:Label", "Reject", true,
       "<rdf:Description xmlns:tiff='t'/><rdf:Description xmlns:xmp='x' xmp:Label=\"Reject\"/>"},
      {"no Description", "<x:xmpmeta>.................</x:xmpmeta>", "xmp:Rating", "1", false,
       "<x:xmpmeta>.................</x:xmpmeta>"},
      {"an empty text", "", "xmp:Rating", "1", false, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // UpsertProperty edits the string in place, so each case works on a copy.
    std::string text = c.before;
    EXPECT_EQ(metadata::UpsertProperty(text, c.property, c.value), c.ok);
    EXPECT_EQ(text, c.after);
  }
  // The first call has to add the namespace declaration and the second has to reuse it. A repeated
  // xmlns:xmp on one tag is invalid XML, and it would put the last position behind the first.
  std::string twice = "<rdf:Description rdf:about=\"\"/>......";
  ASSERT_TRUE(metadata::UpsertProperty(twice, "xmp:Rating", "1"));
  ASSERT_TRUE(metadata::UpsertProperty(twice, "xmp:Label", "x"));
  EXPECT_EQ(twice.find("xmlns:xmp="), twice.rfind("xmlns:xmp="));
}

class RatingSidecarTest : public ::testing::Test {
 protected:
  // Each test gets its own folder and a small regular file as the picture. The file must not be
  // empty, because Write refuses empty pictures.
  void SetUp() override {
    dir_ = testenv::MakeTempDir("rating");
    image_ = dir_ + "/photo.jpg";
    sidecar_ = dir_ + "/photo.xmp";
    WriteBytes(image_, "\xff\xd8 pixels");
  }
  // Error output is merged into the result, so the exact comparisons also fail when a tool prints
  // a warning about the sidecar.
  std::string Tool(const std::string& command) {
    int status = 0;
    return testtool::Run(command + " 2>&1", &status);
  }
  std::string dir_, image_, sidecar_;
};

TEST_F(RatingSidecarTest, SidecarPaths) {
  // The dot in the folder name must not count. Cutting at the last dot of the whole path would
  // turn /p/a.b/img in the next case into /p/a.xmp.
  EXPECT_EQ(metadata::SidecarPath(L"/p/a.b/img.jpg"), L"/p/a.b/img.xmp");
  EXPECT_EQ(metadata::SidecarPath(L"/p/a.b/img"), L"/p/a.b/img.xmp");
  // Only the last extension is replaced, so .tar stays.
  EXPECT_EQ(metadata::SidecarPath(L"/p/img.tar.gz"), L"/p/img.tar.xmp");
}

TEST_F(RatingSidecarTest, ANewSidecarReadsBackInExiftoolAndExiv2) {
  ASSERT_TRUE(testtool::RequireTool("exiftool"));
  ASSERT_TRUE(testtool::RequireTool("exiv2"));
  LogCapture log;
  // A null label means that the label is left alone; here there is none yet, and only the rating
  // is written.
  ASSERT_TRUE(metadata::Write(W(image_), 3, nullptr));
  EXPECT_EQ(ReadBytes(sidecar_).rfind("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n", 0), 0u);
  EXPECT_NE(ReadBytes(sidecar_).find("xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"3\"/>\n"),
            std::string::npos);
  EXPECT_EQ(Tool("exiftool -s3 -Rating '" + sidecar_ + "'"), "3\n");
  EXPECT_EQ(Tool("exiv2 -K Xmp.xmp.Rating -Pv '" + sidecar_ + "'"), "3\n");
  const std::wstring select = L"Select";
  // Stars of -1 mean that the rating is left alone, so the 3 written before must still be read
  // back below.
  ASSERT_TRUE(metadata::Write(W(image_), -1, &select));
  int stars = 0;
  std::wstring label;
  ASSERT_TRUE(metadata::Read(W(image_), &stars, label));
  EXPECT_EQ(stars, 3);
  EXPECT_EQ(label, L"Select");
  EXPECT_EQ(Tool("exiv2 -K Xmp.xmp.Label -Pv '" + sidecar_ + "'"), "Select\n");
  // In the log, label tells whether a label was passed, not its text, and existed turns from 0 to
  // 1 because the first write created the sidecar.
  EXPECT_TRUE(log.Has("[meta] rating write r=3 label=0 existed=0 ok=1")) << log.Text();
  EXPECT_TRUE(log.Has("[meta] rating write r=-1 label=1 existed=1 ok=1")) << log.Text();
  // A finished write leaves no temporary file beside the picture.
  EXPECT_EQ(CountNamesWith(dir_, ".xqtmp"), 0);
}

TEST_F(RatingSidecarTest, AnExiftoolSidecarChangesOnlyItsValueAndTakesALabelWhereXmpIsDeclared) {
  ASSERT_TRUE(testtool::RequireTool("exiftool"));
  ASSERT_TRUE(testtool::RequireTool("exiv2"));
  WriteBytes(sidecar_, kExiftoolSidecar);
  // Starts at a value Read does not produce for this sidecar, so the 2 must come from the file.
  int stars = -5;
  std::wstring label;
  ASSERT_TRUE(metadata::Read(W(image_), &stars, label));
  EXPECT_EQ(stars, 2);
  ASSERT_TRUE(metadata::Write(W(image_), 4, nullptr));
  std::string want = kExiftoolSidecar;
  // The tag <xmp:Rating> is 12 characters long, so this offset lands on the digit itself. The
  // expected file differs from the original in that single byte, with quotes, blanks and the tiff
  // block kept.
  want.replace(want.find("<xmp:Rating>2<") + 12, 1, "4");
  EXPECT_EQ(ReadBytes(sidecar_), want);
  const std::wstring reject = L"Reject";
  // The sidecar has no label yet, so one is added as an attribute of the second Description, the
  // one that declares xmp, while the rating stays an element.
  ASSERT_TRUE(metadata::Write(W(image_), -1, &reject));
  EXPECT_EQ(Tool("exiv2 -K Xmp.xmp.Label -K Xmp.xmp.Rating -Pv '" + sidecar_ + "'"), "Reject\n4\n");  // attribute order
  // Orientation is read as well to show that the unrelated tiff block survived both writes.
  EXPECT_EQ(Tool("exiftool -s3 -Rating -Label -Orientation '" + sidecar_ + "'"), "4\nReject\nHorizontal (normal)\n");
  // Single-quoted attributes are read and changed too, never doubled.
  WriteBytes(sidecar_, "<x:xmpmeta><rdf:Description xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:Rating='2'/></x:xmpmeta>");
  ASSERT_TRUE(metadata::Read(W(image_), &stars, label));
  EXPECT_EQ(stars, 2);
  ASSERT_TRUE(metadata::Write(W(image_), 5, nullptr));
  EXPECT_EQ(ReadBytes(sidecar_), "<x:xmpmeta><rdf:Description xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:Rating='5'/></x:xmpmeta>");
}

TEST_F(RatingSidecarTest, StoredValuesAndTheirBounds) {
  const struct {
    const char* stored;
    // A value above five stars reads as -1, the same as a missing sidecar. Text without a number
    // reads as 0, a fraction is dropped, and a leading blank and plus sign are accepted.
    int stars;
  } kCases[] = {{"-1", -1}, {"7", -1}, {"4.0", 4}, {"abc", 0}, {" +3", 3}, {"0", 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.stored);
    WriteBytes(sidecar_, std::string("<rdf:Description xmp:Rating=\"") + c.stored + "\" xmp:Label=\"\xea\xb0\x80\"/>");
    // Set anew for every case, so a result left over from the case before cannot pass.
    int stars = 99;
    std::wstring label;
    ASSERT_TRUE(metadata::Read(W(image_), &stars, label));
    EXPECT_EQ(stars, c.stars);
    EXPECT_EQ(label, L"\uAC00");
  }
  // Nine is above the range and is stored as 5, as the file comparison below shows.
  ASSERT_TRUE(metadata::Write(W(image_), 9, nullptr));
  const std::wstring empty;
  // An empty label is a value and clears the stored one, unlike a null pointer, which leaves it as
  // it is.
  ASSERT_TRUE(metadata::Write(W(image_), -1, &empty));
  EXPECT_EQ(ReadBytes(sidecar_), "<rdf:Description xmp:Rating=\"5\" xmp:Label=\"\"/>");
  EXPECT_TRUE(metadata::Write(W(image_), -1, nullptr));  // nothing to do
  ::unlink(sidecar_.c_str());
  int stars = 0;
  // Both outputs start with other values, so the checks show that Read resets them even when it
  // fails.
  std::wstring label = L"x";
  EXPECT_FALSE(metadata::Read(W(image_), &stars, label));
  EXPECT_EQ(stars, -1);
  EXPECT_EQ(label, L"");
}

TEST_F(RatingSidecarTest, SidecarsThatAreNeverOverwritten) {
  // Empty: loaded, no Description to take a rating.
  WriteBytes(sidecar_, "");
  {
    LogCapture log;
    // An existing empty file is not treated as a missing one: no fresh packet is written, and the
    // failure comes from finding no Description to change.
    EXPECT_FALSE(metadata::Write(W(image_), 3, nullptr));
    EXPECT_TRUE(log.Has("rating upsert FAIL (no rdf:Description)")) << log.Text();
  }
  EXPECT_EQ(ReadBytes(sidecar_), "");
  // Over 4 MiB: unreadable, refused.
  const std::string big = "<rdf:Description xmp:Rating=\"1\"/>" + std::string(4194304, ' ');
  WriteBytes(sidecar_, big);
  int stars = 0;
  std::wstring label;
  EXPECT_FALSE(metadata::Read(W(image_), &stars, label));
  {
    LogCapture log;
    // Writing a fresh packet over a sidecar that could not be loaded would lose whatever it holds,
    // so the write stops before touching the file.
    EXPECT_FALSE(metadata::Write(W(image_), 3, nullptr));
    EXPECT_TRUE(log.Has("rating write REFUSED (sidecar unreadable)")) << log.Text();
  }
  EXPECT_EQ(ReadBytes(sidecar_), big);
  // A link planted at the temporary name: the file it names stays as it was.
  ::unlink(sidecar_.c_str());
  const std::string victim = dir_ + "/victim.txt";
  WriteBytes(victim, "keep me");
  ASSERT_EQ(::symlink(victim.c_str(), (sidecar_ + ".xqtmp").c_str()), 0);
  {
    LogCapture log;
    // The write must still succeed: the link itself is removed and a new temporary file is made,
    // instead of writing through the link into victim.txt.
    ASSERT_TRUE(metadata::Write(W(image_), 2, nullptr));
    EXPECT_TRUE(log.Has("rating temp stale: removed=1 err=0")) << log.Text();
  }
  EXPECT_EQ(ReadBytes(victim), "keep me");
  EXPECT_NE(ReadBytes(sidecar_).find("xmp:Rating=\"2\""), std::string::npos);
  struct stat st {};
  // lstat looks at the name itself and does not follow a link, so a link left behind would be
  // noticed.
  EXPECT_NE(::lstat((sidecar_ + ".xqtmp").c_str(), &st), 0);
}

TEST_F(RatingSidecarTest, ANewSidecarTakesTheUmasksMode) {
  // The expected modes are 0644, 0600 and 0664, which is 0666 without the bits of each mask.
  for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}}) {
    SCOPED_TRACE(mask);
    ::unlink(sidecar_.c_str());
    const mode_t old = ::umask(mask);
    // The result is kept and checked only after the old mask is back. The umask belongs to the
    // whole process, and a failing assertion here would leave the test with the changed mask still
    // set.
    const bool written = metadata::Write(W(image_), 4, nullptr);
    ::umask(old);
    ASSERT_TRUE(written);
    struct stat st {};
    ASSERT_EQ(::stat(sidecar_.c_str(), &st), 0);
    // The mask 07777 strips the file type bits from st_mode and keeps the permission bits.
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
  }
  // An existing sidecar keeps its own mode.
  ASSERT_EQ(::chmod(sidecar_.c_str(), 0640), 0);
  // 0640 is none of the modes produced above, so it shows that rewriting keeps the mode already on
  // the file.
  ASSERT_TRUE(metadata::Write(W(image_), 1, nullptr));
  struct stat st {};
  ASSERT_EQ(::stat(sidecar_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(RatingSidecarTest, NoSidecarForWhatIsNotAPictureFile) {
  // All four names end in .jpg, so the refusal has to come from what is on disk and not from the
  // extension.
  const std::string empty = dir_ + "/empty.jpg", fifo = dir_ + "/pipe.jpg", folder = dir_ + "/folder.jpg",
                    missing = dir_ + "/missing.jpg";
  WriteBytes(empty, "");
  // Opening a FIFO for reading normally blocks until a writer appears, so Write also has to refuse
  // this one without hanging.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  const std::wstring select = L"Select";
  for (const std::string& path : {empty, fifo, folder, missing}) {
    SCOPED_TRACE(path);
    LogCapture log;
    EXPECT_FALSE(metadata::Write(W(path), 3, nullptr));
    // A label alone is refused just like a rating, so neither kind of write can create a sidecar
    // here.
    EXPECT_FALSE(metadata::Write(W(path), -1, &select));
    EXPECT_TRUE(log.Has("rating write REFUSED (not a picture file)")) << log.Text();
    struct stat st {};
    // The lookup must fail, which shows that nothing was created at the sidecar's name, not even
    // an empty file.
    EXPECT_NE(::lstat(plat::PathToOs(metadata::SidecarPath(W(path))).c_str(), &st), 0);
  }
}

}  // namespace
