// The hand-over of decoded pixels: orientation and view turns baked in, the names, folders
// and flags chosen, and what the sealed section then says.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/text/text.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"
#include "viewer/integration/editor_prepare_job.h"

namespace {

using namespace integration;

// Sets every byte to 255, which is opaque white, so neither the alpha flag nor the PNG choice is
// triggered unless a test lowers an alpha byte itself.
PixelBuffer Solid(std::uint32_t w, std::uint32_t h) {
  PixelBuffer p;
  p.width = w;
  p.height = h;
  p.bytes.assign(4ull * w * h, 255);
  return p;
}

// Reads four bytes of the section header in the machine's byte order. pread leaves the
// descriptor's position alone, so calls can come in any order.
std::uint32_t HeaderField(int fd, off_t at) {
  std::uint32_t v = 0;
  EXPECT_EQ(::pread(fd, &v, 4, at), 4);
  return v;
}

// Owns the section descriptor, so that it is closed even when an ASSERT leaves the test early. A
// failed preparation with a negative descriptor is skipped.
struct Result {
  PreparedImage image;
  ~Result() {
    if (image.sectionFd >= 0) ::close(image.sectionFd);
  }
};

class EditorPrepareJob : public ::testing::Test {
 protected:
  // The pictures folder is redirected into the test's own folder through the environment, so the
  // fallback output folder can be checked without touching the user's.
  void SetUp() override {
    dir_ = plat::Utf8ToWide(testenv::MakeTempDir("editor-prepare"));
    pictures_ = dir_ + L"/Pictures";
    ::mkdir(plat::WideToUtf8(pictures_).c_str(), 0700);
    ::setenv("XDG_PICTURES_DIR", plat::WideToUtf8(pictures_).c_str(), 1);
  }
  // No file is created at sourcePath: the pixels come with the input and the path serves for names
  // and folders. ignoreTempPolicy keeps the source's folder as the output folder even though the
  // test runs in a temporary one.
  PrepareInput Input(const std::wstring& leaf, PixelBuffer px) {
    PrepareInput in;
    in.sourcePath = dir_ + L"/" + leaf;
    in.pixels = std::move(px);
    in.lossy = true;
    in.ignoreTempPolicy = true;
    return in;
  }
  std::wstring dir_, pictures_;
};

TEST_F(EditorPrepareJob, OrientationAndViewTurnsAreBakedIn) {
  // The input is 4 × 2. Orientation 6 is a quarter turn, so with rotation 0 it gives 2 × 4, and a
  // further 90 degrees brings back 4 × 2. A rotation of 45 rounds up to a quarter turn and 44
  // rounds down to none. Orientation 3 is a half turn and keeps the sides.
  const struct {
    int orientation, rotation;
    std::uint32_t width, height;
  } cases[] = {{6, 90, 4, 2}, {6, 0, 2, 4}, {1, 45, 2, 4}, {1, 44, 4, 2}, {8, 0, 2, 4}, {3, 0, 4, 2}};
  for (const auto& c : cases) {
    PrepareInput in = Input(L"p.jpg", Solid(4, 2));
    in.orientation = c.orientation;
    in.rotation = c.rotation;
    Result r{PrepareSection(std::move(in))};
    ASSERT_TRUE(r.image.ok) << r.image.reason;
    EXPECT_EQ(r.image.width, c.width) << c.orientation << "/" << c.rotation;
    EXPECT_EQ(r.image.height, c.height);
    EXPECT_EQ(r.image.srcWidth, c.width);
    EXPECT_EQ(r.image.flags, 0u);
    // The width stands twice in the header, at bytes 16 and 56. Both must hold the turned width,
    // here equal because nothing was cut or reduced.
    EXPECT_EQ(HeaderField(r.image.sectionFd, 16), c.width);
    EXPECT_EQ(HeaderField(r.image.sectionFd, 56), c.width);
  }
}

TEST_F(EditorPrepareJob, LeafFollowsLossinessAndAlpha) {
  PrepareInput lossy = Input(L"w.webp", Solid(3, 3));
  Result a{PrepareSection(std::move(lossy))};
  EXPECT_EQ(a.image.suggestedLeaf, L"w-edit.jpg");
  PixelBuffer px = Solid(3, 3);
  // Byte 3 is the first pixel's alpha. One pixel a single step below opaque is enough to set flag
  // 0x01 and to choose PNG, although the source still counts as lossy.
  px.bytes[3] = 254;
  Result b{PrepareSection(Input(L"w.webp", std::move(px)))};
  EXPECT_EQ(b.image.suggestedLeaf, L"w-edit.png");
  EXPECT_EQ(b.image.flags, 0x01u);
  PrepareInput lossless = Input(L"l.png", Solid(3, 3));
  lossless.lossy = false;
  Result c{PrepareSection(std::move(lossless))};
  EXPECT_EQ(c.image.suggestedLeaf, L"l-edit.png");
}

TEST_F(EditorPrepareJob, NamesFoldersAndCollisions) {
  // One byte is enough here: the test needs a file at the path before "::", not a readable
  // archive.
  std::ofstream(plat::WideToUtf8(dir_ + L"/a.zip")) << "x";
  PrepareInput png = Input(L"a.zip::dir/b.png", Solid(2, 2));
  png.lossy = false;
  Result entry{PrepareSection(std::move(png))};
  ASSERT_TRUE(entry.image.ok);
  // The leaf joins the archive's and the entry's stems and drops the inner folder "dir". The
  // output goes beside the archive, and flag 0x04 marks an archive entry.
  EXPECT_EQ(entry.image.suggestedLeaf, L"a_b-edit.png");
  EXPECT_EQ(entry.image.displayName, L"a.zip/b.png");
  EXPECT_EQ(entry.image.outDir, dir_);
  EXPECT_EQ(entry.image.flags & 0x04u, 0x04u);
  // "::" in a plain file's name is no archive entry.
  Result plain{PrepareSection(Input(L"c::d.jpg", Solid(2, 2)))};
  EXPECT_EQ(plain.image.flags & 0x04u, 0u);
  EXPECT_EQ(plain.image.suggestedLeaf, L"c__d-edit.jpg");
  Result again{PrepareSection(Input(L"photo-edit.jpg", Solid(2, 2)))};
  // The old "-edit" is taken off before a new one is added, so the name does not grow to
  // "photo-edit-edit". Plain "photo-edit.jpg" would be the source itself, so the number 2 is used,
  // even though no such file exists on disk in this test.
  EXPECT_EQ(again.image.suggestedLeaf, L"photo-edit2.jpg");
  PrepareInput temp = Input(L"t.jpg", Solid(2, 2));
  temp.sourcePath = L"/tmp/t.jpg";
  // With the policy in force, a source in /tmp sends its copy to the pictures folder set in SetUp.
  temp.ignoreTempPolicy = false;
  Result t{PrepareSection(std::move(temp))};
  EXPECT_EQ(t.image.outDir, pictures_);
}

TEST_F(EditorPrepareJob, RegionsAndLimits) {
  // The buffer is 8 × 6 but stands for a 16 × 12 source, so the region's coordinates are halved:
  // columns 2 to 6 become 1 to 3 and rows 2 to 4 become 1 to 2, which leaves 2 × 1 pixels.
  PrepareInput region = Input(L"r.jpg", Solid(8, 6));
  region.region = true;
  region.sourceWidth = 16;
  region.sourceHeight = 12;
  region.left = 2;
  region.top = 2;
  region.right = 6;
  region.bottom = 4;
  Result cut{PrepareSection(std::move(region))};
  ASSERT_TRUE(cut.image.ok) << cut.image.reason;
  EXPECT_EQ(cut.image.width, 2u);
  EXPECT_EQ(cut.image.height, 1u);
  // The source width stays in source pixels, 6 - 2 = 4. The flags join 0x10 for a region with 0x02
  // for fewer pixels than the source has.
  EXPECT_EQ(cut.image.srcWidth, 4u);
  EXPECT_EQ(cut.image.flags, 0x12u);
  EXPECT_EQ(cut.image.suggestedLeaf, L"r-crop-edit.jpg");
  EXPECT_EQ(cut.image.displayName, L"r.jpg [2×1]");
  PrepareInput outside = Input(L"r.jpg", Solid(8, 6));
  outside.region = true;
  outside.left = 20;
  outside.right = 30;
  outside.bottom = 2;
  // A refusal carries its reason and no section, so the result needs no Result to close it.
  EXPECT_STREQ(PrepareSection(std::move(outside)).reason, "region-empty");
  // 16384 is one pixel over the longest side. Without approval that is refused; with
  // downscaleApproved the width becomes 16383 and flag 0x02 reports the reduction.
  EXPECT_STREQ(PrepareSection(Input(L"big.jpg", Solid(16384, 1))).reason, "too-large");
  PrepareInput approved = Input(L"big.jpg", Solid(16384, 1));
  approved.downscaleApproved = true;
  Result fit{PrepareSection(std::move(approved))};
  ASSERT_TRUE(fit.image.ok);
  EXPECT_EQ(fit.image.width, 16383u);
  EXPECT_EQ(fit.image.flags, 0x02u);
}

}  // namespace

namespace {

// photo.jpg stored 1600 × 600 (left half green, right half red) with orientation 6, Make and
// GPS: the editor gets 600 × 1600, the top half green, and the EXIF is captured.
TEST_F(EditorPrepareJob, FromFileDecodesOrientsAndCapturesExif) {
  ASSERT_TRUE(testtool::RequireTool("convert"));
  ASSERT_TRUE(testtool::RequireTool("exiftool"));
  const std::string photo = plat::WideToUtf8(dir_) + "/photo.jpg";
  int status = 0;
  // The "#" after Orientation makes exiftool take 6 as the raw tag value and not as a description.
  testtool::Run("convert -size 800x600 xc:lime -size 800x600 xc:red +append -quality 95 '" + photo +
                    "' && exiftool -q -overwrite_original -Make=Pellcam -Model=P1 -Orientation#=6 -GPSLatitude=60.1 "
                    "-GPSLatitudeRef=N '" + photo + "' 2>&1",
                &status);
  ASSERT_EQ(status, 0);
  FileJob job;
  job.sourcePath = plat::Utf8ToWide(photo);
  job.ignoreTempPolicy = true;
  PreparedFromFile r = PrepareFromFile(job);
  ASSERT_TRUE(r.image.ok) << r.image.reason;
  EXPECT_EQ(r.image.width, 600u);
  EXPECT_EQ(r.image.height, 1600u);
  EXPECT_EQ(r.image.srcWidth, 600u);
  EXPECT_EQ(r.image.srcHeight, 1600u);
  EXPECT_EQ(r.image.flags, 0u);
  EXPECT_EQ(r.image.suggestedLeaf, L"photo-edit.jpg");
  EXPECT_EQ(r.image.displayName, L"photo.jpg");
  EXPECT_STREQ(r.exifReason, "ok");
  EXPECT_FALSE(r.sourceExif.empty());
  // Pixel rows at a quarter and three quarters of the height: green above, red below.
  std::uint8_t top[4] = {}, bottom[4] = {};
  // Header byte 32 tells where the pixels start. A row is 600 * 4 = 2400 bytes and 1200 bytes into
  // it is column 300, so both samples lie well away from the colour seam at row 800, where JPEG
  // blurs the two.
  const std::uint32_t offset = HeaderField(r.image.sectionFd, 32);
  ASSERT_EQ(::pread(r.image.sectionFd, top, 4, offset + 400ull * 2400 + 1200), 4);
  ASSERT_EQ(::pread(r.image.sectionFd, bottom, 4, offset + 1200ull * 2400 + 1200), 4);
  // The pixels are in BGRA order, so index 1 is green and index 2 is red. The wide limits leave
  // room for JPEG loss.
  EXPECT_GT(top[1], 200);
  EXPECT_LT(top[2], 60);
  EXPECT_GT(bottom[2], 200);
  EXPECT_LT(bottom[1], 60);
  ::close(r.image.sectionFd);
  FileJob missing;
  missing.sourcePath = dir_ + L"/none.jpg";
  EXPECT_STREQ(PrepareFromFile(missing).image.reason, "read");
}

// Reads the whole pixel block by the size and offset in the section's own header, taking the rows
// as packed with no padding. The descriptor stays with the caller.
std::vector<std::uint8_t> SectionPixels(int fd) {
  const std::uint32_t offset = HeaderField(fd, 32), w = HeaderField(fd, 16), h = HeaderField(fd, 20);
  std::vector<std::uint8_t> px(4ull * w * h);
  EXPECT_EQ(::pread(fd, px.data(), px.size(), offset), static_cast<ssize_t>(px.size()));
  return px;
}

// The whole picture goes from the decoder straight into the section, turned on the way; a
// region over all of it takes the copy and the buffer turns. Both give the same pixels for every
// EXIF orientation, view quarter turn and mirror (a 7 × 5 picture: an odd size shows any seam).
TEST_F(EditorPrepareJob, DirectWriteMatchesTheBufferTurnsForEveryView) {
  ASSERT_TRUE(testtool::RequireTool("convert"));
  ASSERT_TRUE(testtool::RequireTool("exiftool"));
  for (int orientation = 1; orientation <= 8; ++orientation) {
    const std::string photo = plat::WideToUtf8(dir_) + "/o" + std::to_string(orientation) + ".jpg";
    int status = 0;
    testtool::Run("convert -size 7x5 -seed 3 plasma: -quality 95 '" + photo +
                      "' && exiftool -q -overwrite_original -Orientation#=" + std::to_string(orientation) + " '" + photo +
                      "' 2>&1",
                  &status);
    ASSERT_EQ(status, 0);
    for (int rotation : {0, 90, 180, 270}) {
      // Bit 0 of flips mirrors horizontally and bit 1 vertically, so with the two outer loops 8 *
      // 4 * 4 = 128 views are compared.
      for (int flips = 0; flips < 4; ++flips) {
        FileJob job;
        job.sourcePath = plat::Utf8ToWide(photo);
        job.ignoreTempPolicy = true;
        job.rotation = rotation;
        job.flipHorizontal = flips & 1;
        job.flipVertical = flips & 2;
        PreparedFromFile direct = PrepareFromFile(job);
        // The same job is run again with only the region added. Its edges are those of the stored
        // 7 × 5 picture, even for views whose result is 5 × 7.
        job.region = true;
        job.right = 7;
        job.bottom = 5;
        PreparedFromFile copied = PrepareFromFile(job);
        ASSERT_TRUE(direct.image.ok && copied.image.ok) << orientation << "/" << rotation << "/" << flips;
        EXPECT_EQ(direct.image.width, copied.image.width);
        EXPECT_EQ(direct.image.height, copied.image.height);
        EXPECT_EQ(direct.image.srcWidth, copied.image.srcWidth);
        // The copying route must differ in the region flag 0x10 alone.
        EXPECT_EQ(direct.image.flags | 0x10, copied.image.flags);
        // Orientations 5 to 8 swap the sides and so does a turn of 90 or 270. One swap gives width
        // 5, none or two give 7: orientation 6 with rotation 90 compares true with false and
        // expects 7.
        EXPECT_EQ(direct.image.width, (orientation >= 5) == (rotation % 180 == 0) ? 5u : 7u);
        EXPECT_TRUE(SectionPixels(direct.image.sectionFd) == SectionPixels(copied.image.sectionFd))
            << "orientation " << orientation << " rotation " << rotation << " flips " << flips;
        ::close(direct.image.sectionFd);
        ::close(copied.image.sectionFd);
      }
    }
  }
}

// A picture of several release bands (each about 2 MB of decoded rows): every band lands
// where the buffer turns put it, for the row-keeping views and for the transposing ones.
TEST_F(EditorPrepareJob, DirectWriteOfManyBandsMatchesTheBufferTurns) {
  ASSERT_TRUE(testtool::RequireTool("convert"));
  ASSERT_TRUE(testtool::RequireTool("exiftool"));
  // Orientations 1 to 3 keep rows as rows, while 6, 8 and a lone quarter turn transpose. The last
  // view transposes twice, by orientation 5 and by 270 degrees, and so ends with rows again.
  const struct {
    int orientation, rotation;
    bool flipH;
  } views[] = {{1, 0, false}, {2, 0, false}, {3, 0, false}, {6, 0, false}, {8, 0, true}, {1, 90, false}, {5, 270, true}};
  for (const auto& v : views) {
    const std::string photo = plat::WideToUtf8(dir_) + "/big" + std::to_string(v.orientation) + ".jpg";
    int status = 0;
    // At four bytes a pixel the picture is 1501 * 1103 * 4 = 6,622,412 bytes, enough for several
    // bands. The odd sides keep band edges from falling on round numbers.
    testtool::Run("convert -size 1501x1103 -seed 5 plasma: -quality 92 '" + photo +
                      "' && exiftool -q -overwrite_original -Orientation#=" + std::to_string(v.orientation) + " '" +
                      photo + "' 2>&1",
                  &status);
    ASSERT_EQ(status, 0);
    FileJob job;
    job.sourcePath = plat::Utf8ToWide(photo);
    job.ignoreTempPolicy = true;
    job.rotation = v.rotation;
    job.flipHorizontal = v.flipH;
    PreparedFromFile direct = PrepareFromFile(job);
    job.region = true;
    job.right = 1501;
    job.bottom = 1103;
    PreparedFromFile copied = PrepareFromFile(job);
    ASSERT_TRUE(direct.image.ok && copied.image.ok) << v.orientation << "/" << v.rotation;
    EXPECT_EQ(direct.image.width, copied.image.width);
    EXPECT_EQ(direct.image.height, copied.image.height);
    EXPECT_TRUE(SectionPixels(direct.image.sectionFd) == SectionPixels(copied.image.sectionFd))
        << "orientation " << v.orientation << " rotation " << v.rotation << " flip " << v.flipH;
    ::close(direct.image.sectionFd);
    ::close(copied.image.sectionFd);
  }
}

}  // namespace
