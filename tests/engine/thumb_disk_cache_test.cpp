// The thumbnail disk cache: keys, the file format both ways, hostile cache files, the
// header probes, the trim and the byte total.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <libdeflate.h>

#include <cstring>
#include <fstream>
#include <thread>

#include "core/decode/color_target.h"
#include "core/decode/decode_context.h"
#include "platform/text/text.h"
#include "tests/engine/engine_fixtures.h"
#include "tests/support/test_env.h"
#include "viewer/engine/thumb_disk_cache.h"

using namespace vrellcore;
using namespace engine;
using enginetest::Bytes;
using enginetest::Wide;

namespace {

// A w x h premultiplied picture: opaque gradient, or alpha a everywhere.
ImageData Thumb(uint32_t w, uint32_t h, int alpha = 255) {
  // Each pixel gets the same colour, scaled by alpha as premultiplied data needs: with alpha 128
  // the third byte is 200 * 128 / 255 = 100. The source size is not set here; tests that need one
  // fill it in.
  ImageData im;
  im.width = w;
  im.height = h;
  im.stride = w * 4;
  // Widened before multiplying, so the byte count is not computed in 32 bits.
  im.pixels = AllocatePixels(static_cast<uint64_t>(w) * h * 4);
  for (uint32_t i = 0; i < w * h; ++i) {
    uint8_t* p = im.pixels.get() + i * 4;
    p[0] = static_cast<uint8_t>(40 * alpha / 255);
    p[1] = static_cast<uint8_t>(120 * alpha / 255);
    p[2] = static_cast<uint8_t>(200 * alpha / 255);
    p[3] = static_cast<uint8_t>(alpha);
  }
  return im;
}

// Stores v with the lowest byte first, so 0x01020304 becomes 04 03 02 01. The buffer must already
// hold at + 4 bytes.
void Le32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A cache file: header of the version, flags, key check and source size, then body.
Bytes File(uint16_t version, uint16_t flags, uint64_t hi, uint32_t sw, uint32_t sh, const Bytes& body) {
  // Layout of the 24 bytes: magic at 0, version at 4, flags at 6, key check at 8, source width at
  // 16 and height at 20. Just the low byte of the version is written, which is enough for the
  // small versions used here.
  Bytes b(24, 0);
  std::memcpy(b.data(), "PVTH", 4);
  b[4] = static_cast<uint8_t>(version);
  b[6] = static_cast<uint8_t>(flags);
  b[7] = static_cast<uint8_t>(flags >> 8);
  Le32(b, 8, static_cast<uint32_t>(hi));
  Le32(b, 12, static_cast<uint32_t>(hi >> 32));
  Le32(b, 16, sw);
  Le32(b, 20, sh);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

Bytes Jpeg(uint32_t w, uint32_t h) {
  const ImageData im = Thumb(w, h);
  Bytes out;
  // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that returns a
  // value.
  EXPECT_TRUE(EncodeJpegBgra(im.pixels.get(), static_cast<int>(w), static_cast<int>(h), 0, out, 75));
  return out;
}

Bytes Zlib(const Bytes& raw) {
  libdeflate_compressor* z = libdeflate_alloc_compressor(6);
  // The bound covers the worst case, so the compression can't run out of room; the resize then
  // cuts the buffer to the bytes really written.
  Bytes out(libdeflate_zlib_compress_bound(z, raw.size()));
  out.resize(libdeflate_zlib_compress(z, raw.data(), raw.size(), out.data(), out.size()));
  libdeflate_free_compressor(z);
  return out;
}

// Version 3 body: J, A, the JPEG, the alpha stream.
Bytes AlphaBody(const Bytes& jpeg, const Bytes& alpha, uint32_t j, uint32_t a) {
  // The two lengths come from the caller and not from the vectors, so a test can write lengths
  // that contradict the data.
  Bytes b(8, 0);
  Le32(b, 0, j);
  Le32(b, 4, a);
  b.insert(b.end(), jpeg.begin(), jpeg.end());
  b.insert(b.end(), alpha.begin(), alpha.end());
  return b;
}

// The key under which DiskGet looks, and its file written with these bytes.
ThumbKey Place(uint64_t seed, const Bytes& bytes) {
  ThumbKey k{0x1000 + seed, 0xABC0 + seed};
  // The file is stored under the key extended by the current colour-target word, while its header
  // carries the hi half of the plain key, which is what the callers pass to File.
  const ThumbKey ext = k.WithNamespace(ColorTargetNamespace());
  const std::wstring p = ext.DiskPath();
  const std::string os = plat::PathToOs(p);
  ::mkdir(os.substr(0, os.rfind('/')).c_str(), 0700);
  // The temporary stream is closed at the end of this statement, so the file is complete before a
  // test reads it.
  std::ofstream(os, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return k;
}

class ThumbDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    InitThumbDiskCacheFolder();
    // A fatal failure in SetUp skips the test body, so no test builds paths from an empty folder.
    ASSERT_FALSE(ThumbDiskFolder().empty());
  }
};

}  // namespace

TEST(ThumbKeys, FoldsOverUtf16UnitsOfTheNormalisedPath) {
  // fold F over "a\b" (UTF-16LE), time and size, by hand.
  auto fold = [](uint64_t h, uint64_t prime, const Bytes& bytes) {
    for (uint8_t b : bytes) h = (h ^ b) * prime;
    return h;
  };
  // The slash of the input is folded as a backslash. U+1F600 less 0x10000 is 0xF600, which splits
  // into D83D and DE00, so its four bytes are 3D D8 00 DE even where wchar_t holds the character
  // in one unit.
  Bytes seq = {'a', 0, '\\', 0, 'b', 0, 0x3D, 0xD8, 0x00, 0xDE};  // U+1F600 as a surrogate pair
  // Time and size follow as eight bytes each, lowest first, which makes 26 bytes in all.
  for (uint64_t v : {0x0123456789ABCDEFull, 42ull})
    for (int i = 0; i < 8; ++i) seq.push_back(static_cast<uint8_t>(v >> (8 * i)));
  const ThumbKey k = ThumbKeyForFile(L"a/b\U0001F600", 0x0123456789ABCDEFull, 42);
  EXPECT_EQ(k.lo, fold(0xcbf29ce484222325ull, 0x100000001b3ull, seq));
  EXPECT_EQ(k.hi, fold(0x9e3779b97f4a7c15ull, 0xff51afd7ed558ccdull, seq));
  EXPECT_EQ(ThumbKeyForFile(L"a\\b\U0001F600", 0x0123456789ABCDEFull, 42).lo, k.lo);
}

TEST(ThumbKeys, CaseIsKeptSoTwoFilesNeverShareAThumbnail) {
  const ThumbKey a = ThumbKeyForFile(L"/p/Photo.JPG", 7, 100);
  const ThumbKey b = ThumbKeyForFile(L"/p/photo.jpg", 7, 100);
  EXPECT_NE(a.lo, b.lo);
  EXPECT_NE(a.hi, b.hi);
  // Separators are normalised in the archive path and in the entry name alike; the next check
  // shows that letter case still counts inside an archive.
  EXPECT_EQ(ThumbKeyForArchiveEntry(L"/z/A.zip", 1, 2, L"x/Y.png").lo, ThumbKeyForArchiveEntry(L"/z\\A.zip", 1, 2, L"x\\Y.png").lo);
  EXPECT_NE(ThumbKeyForArchiveEntry(L"/z/A.zip", 1, 2, L"x/Y.png").lo, ThumbKeyForArchiveEntry(L"/z/A.zip", 1, 2, L"x/y.png").lo);
}

TEST(ThumbKeys, PathDerivationsAvifAndNamespace) {
  const std::string dir = testenv::MakeTempDir("keys");
  const std::string file = enginetest::WriteFile(dir, "a.jpg", Jpeg(8, 8));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  const uint64_t ft = FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  const ThumbKey plain = ThumbKeyForPath(Wide(file));
  EXPECT_EQ(plain.lo, ThumbKeyForFile(Wide(file), ft, static_cast<uint64_t>(st.st_size)).lo);
  const ThumbKey entry = ThumbKeyForPath(Wide(file + "::in/x.png"));
  // An entry's key takes the time and size of the archive file, so rewriting the archive gives its
  // entries new keys.
  const ThumbKey want = ThumbKeyForArchiveEntry(Wide(file), ft, static_cast<uint64_t>(st.st_size), L"in/x.png");
  EXPECT_EQ(entry.lo, want.lo);
  EXPECT_EQ(entry.hi, want.hi);
  // A file that can't be examined yields the zero key. It means "no key", and the checks below
  // show that the AVIF and namespace steps leave it zero instead of turning it into a usable one.
  EXPECT_TRUE(ThumbKeyForPath(Wide(dir + "/missing.jpg")).IsZero());
  EXPECT_EQ(FileTimeFromUnix(0, 0), 116444736000000000ull);

  // The extension is matched without regard to case and .avifs counts too, while .heic leaves the
  // key as it was.
  const ThumbKey av = AdjustThumbKeyForAvif(plain, L"/x/a.AVIF");
  EXPECT_EQ(av.lo, (plain.lo ^ 0x6176696600000001ull) * 0x100000001b3ull);
  EXPECT_EQ(av.hi, (plain.hi ^ 0x4156494600000001ull) * 0x9e3779b97f4a7c15ull);
  EXPECT_EQ(AdjustThumbKeyForAvif(plain, L"/x/a.avifs").lo, av.lo);
  EXPECT_EQ(AdjustThumbKeyForAvif(plain, L"/x/a.heic").lo, plain.lo);
  EXPECT_TRUE(AdjustThumbKeyForAvif(ThumbKey{}, L"/x/a.avif").IsZero());
  // Word 0 changes nothing, which is why a DiskPut with 0 lands under the plain key in the tests
  // below.
  EXPECT_EQ(plain.WithNamespace(0).lo, plain.lo);
  EXPECT_TRUE(ThumbKey{}.WithNamespace(5).IsZero());
  EXPECT_NE(plain.WithNamespace(5).lo, plain.lo);
}

TEST_F(ThumbDisk, LayoutIsTopByteFolderAndSixteenHexDigits) {
  // The top byte AB names the folder, and the whole lo half, in lower case with its zeros kept,
  // names the file.
  const ThumbKey k{0xAB0000000000CDEFull, 1};
  EXPECT_EQ(k.DiskPath(), ThumbDiskFolder() + L"/ab/ab0000000000cdef.jpg");
}

TEST_F(ThumbDisk, OpaqueAndAlphaThumbnailsRoundTrip) {
  const uint64_t ns = ColorTargetNamespace();
  ImageData opaque = Thumb(40, 30);
  opaque.srcWidth = 4000;
  opaque.srcHeight = 3000;
  opaque.colorSpace = 2;
  const ThumbKey k1{0x5001, 0x77};
  ASSERT_TRUE(k1.DiskPut(opaque, ns));
  ImageData got;
  // Starts at -1 so that the 0 checked below must have been written by DiskGet.
  int legacy = -1;
  ASSERT_TRUE(k1.DiskGet(got, &legacy));
  EXPECT_EQ(got.width, 40u);
  EXPECT_EQ(got.srcWidth, 4000u);
  EXPECT_EQ(got.srcHeight, 3000u);
  EXPECT_EQ(got.colorSpace, 2);
  EXPECT_EQ(legacy, 0);
  std::ifstream f(plat::PathToOs(k1.WithNamespace(ns).DiskPath()), std::ios::binary);
  char head[8];
  f.read(head, 8);
  // An opaque picture is stored as version 2, with no alpha stream. The top two flag bits are the
  // alpha and colour markers, and a new file carries both.
  EXPECT_EQ(head[4], 2);
  EXPECT_EQ(static_cast<uint8_t>(head[7]) & 0xC0, 0xC0);

  // Fully transparent: black colour (nothing visible), reads back fully transparent.
  const ThumbKey k2{0x5002, 0x78};
  ASSERT_TRUE(k2.DiskPut(Thumb(16, 16, 0), ns));
  ASSERT_TRUE(k2.DiskGet(got));
  for (uint32_t i = 0; i < 16 * 16; ++i) ASSERT_EQ(got.pixels[i * 4 + 3], 0);
  // Half transparent: colour un-premultiplied on write, premultiplied again on read.
  const ThumbKey k3{0x5003, 0x79};
  ASSERT_TRUE(k3.DiskPut(Thumb(16, 16, 128), ns));
  ASSERT_TRUE(k3.DiskGet(got));
  EXPECT_EQ(got.pixels[3], 128);
  // The expected value is 200 * 128 / 255 = 100; the margin of 3 allows for JPEG loss and for
  // rounding in both alpha conversions.
  EXPECT_NEAR(got.pixels[2], 200 * 128 / 255, 3);
  EXPECT_EQ(got.srcWidth, 16u);  // no source size recorded: the thumbnail's own
}

TEST_F(ThumbDisk, AThumbnailOverTwoThousandPixelsIsWrittenOpaqueAndNeverRead) {
  const ThumbKey k{0x5004, 0x7A};
  // The picture has alpha 100, yet at 2100 pixels wide it is written as version 2, the form
  // without alpha.
  ASSERT_TRUE(k.DiskPut(Thumb(2100, 8, 100), 0));
  std::ifstream f(plat::PathToOs(k.DiskPath()), std::ios::binary);
  char head[8];
  f.read(head, 8);
  EXPECT_EQ(head[4], 2);
  ImageData got;
  const Bytes bytes((std::istreambuf_iterator<char>(f)), {});
  // The stream already stands behind the first 8 bytes, so the file is put together again from
  // that head and the rest.
  Bytes all(head, head + 8);
  all.insert(all.end(), bytes.begin(), bytes.end());
  EXPECT_FALSE(DecodeThumbFile(all.data(), all.size(), k.lo, k.hi, 0, got, nullptr));
}

TEST_F(ThumbDisk, HostileFilesAreMissesWithTheirReasons) {
  const Bytes jpeg = Jpeg(8, 4);
  // One alpha byte for each pixel of the 8 x 4 JPEG, so 32 bytes. The last case below inflates to
  // 31 and is refused.
  const Bytes alpha = Zlib(Bytes(32, 100));
  const uint32_t J = static_cast<uint32_t>(jpeg.size()), A = static_cast<uint32_t>(alpha.size());
  const Bytes wide = Jpeg(2049, 2);
  struct Case {
    const char* name;
    Bytes file;      // hi of the case's key: 0xABC0 + its number
    const char* why;  // the logged reason, null when silent
  };
  auto hi = [](uint64_t n) { return 0xABC0 + n; };
  // A case's position is also its seed in Place, so it must match the number given to hi(). A case
  // inserted in the middle shifts the later ones, which would then miss because of a foreign key
  // and not for the reason they test. The two "size" cases are off by one in either direction,
  // which shows that the lengths must add up exactly.
  std::vector<Case> cases = {
      {"24 bytes", File(2, 0xC000, hi(0), 8, 4, {}), nullptr},
      {"25-byte version 2", File(2, 0xC000, hi(1), 8, 4, {0xFF}), nullptr},
      {"31-byte version 3", File(3, 0xC000, hi(2), 8, 4, Bytes(7, 1)), "short"},
      {"J zero", File(3, 0xC000, hi(3), 8, 4, AlphaBody(jpeg, alpha, 0, A)), "zero"},
      {"A zero", File(3, 0xC000, hi(4), 8, 4, AlphaBody(jpeg, alpha, J, 0)), "zero"},
      {"size one short", File(3, 0xC000, hi(5), 8, 4, AlphaBody(jpeg, alpha, J, A + 1)), "size"},
      {"size one over", File(3, 0xC000, hi(6), 8, 4, AlphaBody(jpeg, alpha, J - 1, A)), "size"},
      {"colour tag 3", File(2, 0xC003, hi(7), 8, 4, jpeg), nullptr},
      {"foreign key", File(2, 0xC000, hi(8) + 1, 8, 4, jpeg), nullptr},
      {"version 4", File(4, 0xC000, hi(9), 8, 4, jpeg), nullptr},
      {"JPEG over 2048", File(3, 0xC000, hi(10), 8, 4, AlphaBody(wide, alpha, static_cast<uint32_t>(wide.size()), A)),
       "dims"},
      {"not a JPEG", File(3, 0xC000, hi(11), 8, 4, AlphaBody(Bytes(J, 0x55), alpha, J, A)), "dims"},
      {"bad zlib", File(3, 0xC000, hi(12), 8, 4, AlphaBody(jpeg, Bytes(A, 0x55), J, A)), "zlib"},
      {"alpha too short", File(3, 0xC000, hi(13), 8, 4, AlphaBody(jpeg, Zlib(Bytes(31, 1)), J, static_cast<uint32_t>(Zlib(Bytes(31, 1)).size()))), "zlib"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    // A fresh capture for each case, so a reason logged by an earlier one can't satisfy this
    // check.
    LogCapture log;
    const ThumbKey k = Place(i, cases[i].file);
    ImageData got;
    EXPECT_FALSE(k.DiskGet(got)) << cases[i].name;
    const ThumbKey ext = k.WithNamespace(ColorTargetNamespace());
    char line[96];
    // The log names the lo half of the extended key, the one the file is stored under.
    std::snprintf(line, sizeof line, "disk-get alpha reject key=%016llx why=", static_cast<unsigned long long>(ext.lo));
    if (cases[i].why)
      EXPECT_TRUE(log.Has(std::string(line) + cases[i].why)) << cases[i].name << "\n" << log.Text();
    else
      EXPECT_FALSE(log.Has("reject")) << cases[i].name;
  }
  // The valid version-3 file of the same parts reads.
  const ThumbKey good = Place(20, File(3, 0xC000, hi(20), 8, 4, AlphaBody(jpeg, alpha, J, A)));
  ImageData got;
  EXPECT_TRUE(good.DiskGet(got));
}

TEST_F(ThumbDisk, AFifoInPlaceOfAFileIsAMissWithoutWaiting) {
  const ThumbKey k{0x5005, 0x7B};
  const std::string os = plat::PathToOs(k.WithNamespace(ColorTargetNamespace()).DiskPath());
  ::mkdir(os.substr(0, os.rfind('/')).c_str(), 0700);
  // Opening a FIFO for reading normally blocks until a writer appears, and there is none here, so
  // a plain blocking open would hang this test instead of failing it.
  ASSERT_EQ(::mkfifo(os.c_str(), 0600), 0);
  ImageData got;
  // Non-zero start values show that a failed probe clears its outputs.
  uint32_t w = 1, h = 1;
  EXPECT_FALSE(k.DiskGet(got));
  EXPECT_FALSE(k.WithNamespace(ColorTargetNamespace()).DiskProbe(&w, &h));
  EXPECT_EQ(w, 0u);
  ::unlink(os.c_str());
}

TEST_F(ThumbDisk, SourceSizeSmallerThanThePictureKeepsThePictures) {
  // The header claims a 4 x 2 source for an 8 x 4 picture. A source can't be smaller than its
  // thumbnail, so the picture's own size is reported.
  const ThumbKey k = Place(30, File(2, 0xC000, 0xABC0 + 30, 4, 2, Jpeg(8, 4)));
  ImageData got;
  ASSERT_TRUE(k.DiskGet(got));
  EXPECT_EQ(got.srcWidth, 8u);
  EXPECT_EQ(got.srcHeight, 4u);
}

TEST_F(ThumbDisk, LegacyBitsAndNamespaceSeparation) {
  const Bytes jpeg = Jpeg(8, 4);
  ImageData got;
  int legacy = 0;
  const Bytes none = File(2, 0x0000, 9, 8, 4, jpeg);
  ASSERT_TRUE(DecodeThumbFile(none.data(), none.size(), 1, 9, 0, got, &legacy));
  // The result is a bit set: 1 for a missing alpha marker and 2 for a missing colour marker. With
  // neither flag set that makes 3; flag 0x4000 alone removes the 2 and leaves 1.
  EXPECT_EQ(legacy, 3);
  ASSERT_TRUE(DecodeThumbFile(none.data(), none.size(), 1, 9, 77, got, &legacy));
  EXPECT_EQ(legacy, 1);  // with a colour-target word the colour marker does not matter
  const Bytes colourOnly = File(2, 0x4000, 9, 8, 4, jpeg);
  ASSERT_TRUE(DecodeThumbFile(colourOnly.data(), colourOnly.size(), 1, 9, 0, got, &legacy));
  EXPECT_EQ(legacy, 1);

  // Written while colour management is off: not found once it is on again.
  const bool wasOn = colorManagementOn.load();
  // Switching colour management changes the word from ColorTargetNamespace and with it the file
  // name that DiskGet looks for. The thumbnail written here stays on disk but is not found under
  // the new word.
  SetColorManagement(0);
  const ThumbKey k{0x5006, 0x7C};
  ASSERT_TRUE(k.DiskPut(Thumb(8, 8), ColorTargetNamespace()));
  ASSERT_TRUE(k.DiskGet(got));
  SetColorManagement(1);
  EXPECT_NE(ColorTargetNamespace(), kWordColorOff);
  EXPECT_FALSE(k.DiskGet(got));
  SetColorManagement(wasOn ? 1 : 0);
}

TEST_F(ThumbDisk, ProbesReadTheHeaderOnly) {
  const ThumbKey k{0x5007, 0x7D};
  // A header alone (no JPEG) is enough for the probe.
  Bytes head = File(2, 0xC000, 0x7D, 640, 480, {});
  std::string os = plat::PathToOs(k.DiskPath());
  ::mkdir(os.substr(0, os.rfind('/')).c_str(), 0700);
  std::ofstream(os, std::ios::binary).write(reinterpret_cast<const char*>(head.data()), 24);
  uint32_t w = 0, h = 0;
  EXPECT_TRUE(k.DiskProbe(&w, &h));
  EXPECT_EQ(w, 640u);
  EXPECT_EQ(h, 480u);
  EXPECT_TRUE(k.DiskProbeTwoStep(&w, &h));  // the extended key misses, the plain one hits
  // The same lo half leads to the same file, but hi is 0x7E against the 0x7D in the header, so the
  // probe refuses it and sets the sizes to 0.
  EXPECT_FALSE((ThumbKey{0x5007, 0x7E}.DiskProbe(&w, &h)));
  EXPECT_EQ(w, 0u);
  // A source width of 0 makes the header useless for a probe, although key and version still
  // match.
  head = File(2, 0xC000, 0x7D, 0, 480, {});
  std::ofstream(os, std::ios::binary).write(reinterpret_cast<const char*>(head.data()), 24);
  EXPECT_FALSE(k.DiskProbe(&w, &h));

  // Under the word the colour target has: the extended key's file is found first.
  const uint64_t word = ColorTargetNamespace();
  uint64_t peeked = 0;
  // With word 0 the extended key equals the plain one and there would be no order to test.
  if (PeekColorTargetNamespace(&peeked) && peeked != 0) {
    ImageData t = Thumb(8, 8);
    t.srcWidth = 800;
    t.srcHeight = 600;
    // The plain key's file still has the zero width written above, so a width of 800 can only come
    // from the extended key's file.
    ASSERT_TRUE(k.DiskPut(t, word));
    EXPECT_TRUE(k.DiskProbeTwoStep(&w, &h));
    EXPECT_EQ(w, 800u);
  }
}

TEST_F(ThumbDisk, ADiskHitRefreshesTheAccessTime) {
  const ThumbKey k{0x5008, 0x7F};
  ASSERT_TRUE(k.DiskPut(Thumb(8, 8), ColorTargetNamespace()));
  const std::string os = plat::PathToOs(k.WithNamespace(ColorTargetNamespace()).DiskPath());
  // Access and modification time both start at 1000 s. The hit must move just the first, which is
  // the one the trim goes by.
  const struct timespec old[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, os.c_str(), old, 0), 0);
  ImageData got;
  ASSERT_TRUE(k.DiskGet(got));
  struct stat st {};
  ASSERT_EQ(::stat(os.c_str(), &st), 0);
  EXPECT_GT(st.st_atim.tv_sec, 1000);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000);
}

TEST_F(ThumbDisk, TrimOfOneByteOverDeletesExactlyTheOldest) {
  uint64_t total = 0;
  int64_t count = 0;
  ScanThumbDiskCache(&total, &count);
  // Keeps the subtraction below from wrapping and leaves the large file as the bulk of the store.
  ASSERT_LT(total, 1ull << 28);
  // Sparse files: sizes without disk use. The oldest access makes up the byte over 1 GiB.
  const std::string folder = plat::PathToOs(ThumbDiskFolder()) + "/fe";
  ::mkdir(folder.c_str(), 0700);
  // Chosen so that total + big + 4097 is the limit plus 1. With an empty store big is 1073737728,
  // and the sum is 1073741825.
  const uint64_t big = kThumbStoreLimitBytes - total - 4096;
  struct F {
    std::string name;
    uint64_t size;
    time_t atime;
  } files[] = {{"/fe00000000000001.jpg", big, 2000}, {"/fe00000000000002.jpg", 4097, 1000}};
  for (const F& f : files) {
    const int fd = ::open((folder + f.name).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // Sets the length without writing data; the scan adds up file lengths, so the sparse file
    // counts in full.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(f.size)), 0);
    ::close(fd);
    const struct timespec t[2] = {{f.atime, 0}, {f.atime, 0}};
    ::utimensat(AT_FDCWD, (folder + f.name).c_str(), t, 0);
  }
  std::ofstream(folder + "/fe00000000000003.jpg.123.tmp") << "tmp";  // not counted
  ScanThumbDiskCache(&total, &count);
  // Had the .tmp file been counted, the sum would be 3 bytes higher.
  ASSERT_EQ(total, kThumbStoreLimitBytes + 1);
  LogCapture log;
  // Removing the 4097-byte file with the oldest access time brings the store to 4096 bytes under
  // the limit, so the trim stops there and the large file stays. The log shows 1023MB because the
  // size is rounded down.
  TrimThumbDiskCache();
  EXPECT_NE(::access((folder + files[1].name).c_str(), F_OK), 0);
  EXPECT_EQ(::access((folder + files[0].name).c_str(), F_OK), 0);
  EXPECT_TRUE(log.Has("disk-cache trim deleted=1 remain=1023MB")) << log.Text();
  EXPECT_TRUE(ThumbDiskCacheState().totalKnown.load());
  EXPECT_EQ(ThumbDiskCacheState().totalBytes.load(), kThumbStoreLimitBytes + 1 - 4097);
  ::unlink((folder + files[0].name).c_str());
  // The large file was removed by hand, behind the cache's back, so its size is taken off the
  // running total here as well.
  ThumbDiskCacheState().totalBytes.store(kThumbStoreLimitBytes + 1 - 4097 - big);
}

TEST_F(ThumbDisk, ConcurrentWritersOfOneKeyLeaveOneFileAndCountBothChanges) {
  ThumbDiskCache& c = ThumbDiskCacheState();
  uint64_t total = 0;
  int64_t count = 0;
  ScanThumbDiskCache(&total, &count);
  // The running total starts from a real scan, so any later difference comes from the two writers.
  c.totalBytes.store(total);
  c.totalKnown.store(true);
  const ThumbKey k{0x5009, 0x80};
  const uint64_t ns = ColorTargetNamespace();
  std::thread a([&] { EXPECT_TRUE(k.DiskPut(Thumb(64, 64), ns)); });
  std::thread b([&] { EXPECT_TRUE(k.DiskPut(Thumb(64, 64), ns)); });
  a.join();
  b.join();
  uint64_t after = 0;
  ScanThumbDiskCache(&after, &count);
  // Each writer counted its file against the size it measured: the second may have seen
  // none (both add) or the first's (no change).
  const uint64_t one = after - total;
  EXPECT_TRUE(c.totalBytes.load() == after || c.totalBytes.load() == after + one) << c.totalBytes.load();
  ImageData got;
  EXPECT_TRUE(k.DiskGet(got));
  // The counter may now be one file too high, so it is marked as unknown again.
  c.totalKnown.store(false);
}
