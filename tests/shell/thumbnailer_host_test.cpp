// pellavo-thumbnailer run as a file manager runs it (`-i IN -o OUT -s SIZE`): the PNG it writes
// for pictures and archive covers, and the exit 1 with no OUT for everything it cannot take.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/shell/fixtures.h"
#include "tests/support/png_read.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

namespace {

std::string Host() { return testtool::Program("pellavo-thumbnailer"); }

int RunHost(const std::string& in, const std::string& out, const std::string& size, std::string* err = nullptr) {
  int status = 0;
  const std::string text =
      testtool::Run("timeout 60 '" + Host() + "' -i '" + in + "' -o '" + out + "' -s " + size + " 2>&1", &status);
  if (err) *err = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The host run in DIR with the loader's file trace (LD_DEBUG=files) as its output.
std::string RunTraced(const std::string& dir, const char* input, const std::string& out, const char* size,
                      int* status) {
  return testtool::Run("cd '" + dir + "' && LD_DEBUG=files '" + Host() + "' -i " + input + " -o '" + out + "' -s " +
                           size + " 2>&1",
                       status);
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct CoverCase {
  const char* what;
  const char* make;  // shell command in a fresh folder
  const char* input;
  const char* size;
  int width, height;  // 0: the host fails
  uint32_t pixel;     // 0xAARRGGBB at (0, 0) when not 0
};

TEST(ThumbnailerHost, WritesAPngOfTheRightSize) {
  const CoverCase cases[] = {
      {"a picture, shrunk to the size", "convert -size 300x200 xc:red a.png", "a.png", "128", 128, 85, 0xFFFF0000},
      {"size 0 is 96", "convert -size 300x200 xc:red a.png", "a.png", "0", 96, 64, 0},
      {"straight alpha survives", "convert -size 4x4 'xc:rgba(255,0,0,0.50196)' a.png", "a.png", "64", 4, 4,
       0x80FF0000},
      {"a large 16-bit PNG, reduced while it is decoded",
       "convert -size 600x800 xc:red -size 600x800 xc:blue +append -depth 16 a.png", "a.png", "128", 128, 85,
       0xFFFF0000},
      {"straight alpha survives the reduction", "convert -size 1000x1000 'xc:rgba(255,0,0,0.50196)' a.png", "a.png",
       "64", 64, 64, 0x80FF0000},
      {"a large palette PNG", "convert -size 1000x500 xc:blue -type Palette PNG8:a.png", "a.png", "128", 128, 64,
       0xFF0000FF},
      {"a large grey PNG", "convert -size 999x333 xc:white -type Grayscale a.png", "a.png", "99", 99, 33, 0xFFFFFFFF},
      {"a large PNG whose rows run short fails",
       "convert -size 1200x800 plasma:fractal -seed 5 a.png && head -c 200000 a.png > t.png", "t.png", "128", 0, 0,
       0},
      {"the natural first image of a cbz, past text and an empty entry",
       "convert -size 64x48 xc:red 10.jpg && convert -size 30x90 xc:blue 9.jpg && echo x > cover.txt && : > 0.jpg"
       " && zip -q b.cbz 10.jpg 9.jpg cover.txt 0.jpg",
       "b.cbz", "256", 30, 90, 0},
      {"an upper-case extension counts",
       "convert -size 40x40 xc:red b.png && convert -size 20x60 xc:blue a.JPG && zip -q c.zip b.png a.JPG", "c.zip",
       "256", 20, 60, 0},
      {"ZIP bytes named .jpg are an archive",
       "convert -size 30x90 xc:blue 9.png && zip -q x.zip 9.png && mv x.zip cover.jpg", "cover.jpg", "256", 30, 90,
       0xFF0000FF},
      {"a 7z archive", "convert -size 30x90 xc:blue 9.png && 7z a -bd x.7z 9.png >/dev/null", "x.7z", "256", 30, 90, 0},
      {"a ustar image under the prefix field",
       "d=$(printf 'd%.0s' $(seq 1 120)) && mkdir -p $d && convert -size 30x90 xc:blue $d/p.png"
       " && tar --format=ustar -cf t.tar $d/p.png",
       "t.tar", "256", 30, 90, 0},
      {"an encrypted first image fails the cover",
       "convert -size 30x90 xc:blue 1.png && convert -size 40x40 xc:red 2.png && zip -q -P pw e.zip 1.png"
       " && zip -q e.zip 2.png",
       "e.zip", "256", 0, 0, 0},
  };
  for (const CoverCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = shellfix::Folder("host");
    ASSERT_TRUE(shellfix::In(dir, c.make));
    const std::string out = dir + "/out/thumb.png";
    mkdir((dir + "/out").c_str(), 0700);
    std::string err;
    const int rc = RunHost(dir + "/" + c.input, out, c.size, &err);
    if (c.width == 0) {
      EXPECT_EQ(rc, 1) << err;
      EXPECT_TRUE(Names(dir + "/out").empty());
      continue;
    }
    ASSERT_EQ(rc, 0) << err;
    const std::string png = shellfix::ReadBytes(out);
    ASSERT_GT(png.size(), 26u);
    EXPECT_EQ(static_cast<int>(png[25]), 6) << "an RGBA PNG";
    const testenv::PngImage img = testenv::ReadPng(out);
    EXPECT_EQ(img.width, c.width);
    EXPECT_EQ(img.height, c.height);
    if (c.pixel) {
      EXPECT_EQ(img.Pixel(0, 0), c.pixel);
    }
    EXPECT_EQ(Names(dir + "/out"), std::vector<std::string>{"thumb.png"});
  }
}

// A tar whose size field is base-256 is no tar for the scan in place; the archive library
// reads it.
TEST(ThumbnailerHost, Base256TarSizeGoesToTheArchiveLibrary) {
  const std::string dir = shellfix::Folder("base256");
  ASSERT_TRUE(shellfix::In(dir, "convert -size 30x90 xc:blue 9.png"));
  const std::string nine = shellfix::ReadBytes(dir + "/9.png");
  shellfix::WriteBytes(dir + "/b.tar", shellfix::TarHeader("9.png", nine.size(), {}, true) +
                                           shellfix::TarBody(nine) + shellfix::TarEnd());
  std::string err;
  ASSERT_EQ(RunHost(dir + "/b.tar", dir + "/t.png", "256", &err), 0) << err;
  const testenv::PngImage img = testenv::ReadPng(dir + "/t.png");
  EXPECT_EQ(img.width, 30);
  EXPECT_EQ(img.height, 90);
}

TEST(ThumbnailerHost, HostileInputExitsOneWithoutOutput) {
  const std::string dir = shellfix::Folder("hostile");
  ASSERT_TRUE(shellfix::In(dir,
                           "convert -size 300x200 gradient:red-blue a.png && head -c 400 a.png > truncated.png"
                           " && mkfifo fifo"
                           " && head -c 64000000 /dev/zero > zeros.jpg && zip -q -9 bomb.cbz zeros.jpg"
                           " && convert -size 40x40 xc:red big.png && zip -q lie.zip big.png"));
  shellfix::WriteBytes(dir + "/huge.png", shellfix::Png(60000, 60000, 1));
  // A central directory that declares 4 GiB for the entry.
  std::string lie = shellfix::ReadBytes(dir + "/lie.zip");
  const size_t central = lie.find(std::string("PK\x01\x02", 4));
  ASSERT_NE(central, std::string::npos);
  lie.replace(central + 24, 4, std::string("\xf0\xff\xff\xff", 4));
  shellfix::WriteBytes(dir + "/lie.zip", lie);
  const std::string nine = shellfix::ReadBytes(dir + "/a.png");
  shellfix::WriteBytes(dir + "/past.tar", shellfix::TarHeader("9.png", nine.size() + 100000) + shellfix::TarBody(nine));
  const struct {
    const char* input;
    const char* outFolder;
  } cases[] = {
      {"truncated.png", "out"}, {"huge.png", "out"},     {"bomb.cbz", "out"}, {"lie.zip", "out"},
      {"past.tar", "out"},      {"fifo", "out"},         {"missing.png", "out"},
      {"a.png", "no-such-folder"},  // the output's folder is missing
  };
  mkdir((dir + "/out").c_str(), 0700);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    std::string err;
    EXPECT_EQ(RunHost(dir + "/" + c.input, dir + "/" + c.outFolder + "/t.png", "256", &err), 1) << err;
    EXPECT_FALSE(err.empty()) << "a failure says why";
    EXPECT_TRUE(Names(dir + "/out").empty());
    unlink((dir + "/out/t.png").c_str());
    struct stat st {};
    EXPECT_NE(stat((dir + "/no-such-folder").c_str(), &st), 0);
  }
}

// A consumer that made the output file reads it through its own descriptor: the PNG goes into
// that very file, and a failure leaves it as the consumer made it.
TEST(ThumbnailerHost, AnExistingOutputIsWrittenInPlace) {
  const std::string dir = shellfix::Folder("inplace");
  ASSERT_TRUE(shellfix::In(dir, "convert -size 30x20 xc:red a.png && printf 'junk' > bad.png && : > out.png"));
  struct stat before {}, after {};
  ASSERT_EQ(stat((dir + "/out.png").c_str(), &before), 0);
  std::string err;
  ASSERT_EQ(RunHost(dir + "/a.png", dir + "/out.png", "96", &err), 0) << err;
  ASSERT_EQ(stat((dir + "/out.png").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(testenv::ReadPng(dir + "/out.png").width, 30);
  shellfix::WriteBytes(dir + "/out.png", "");
  EXPECT_EQ(RunHost(dir + "/bad.png", dir + "/out.png", "96", &err), 1);
  ASSERT_EQ(stat((dir + "/out.png").c_str(), &after), 0);
  EXPECT_EQ(after.st_size, 0);
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"a.png", "bad.png", "out.png"}));
}

TEST(ThumbnailerHost, ArgumentsAndNamesThatAreNotUtf8) {
  const std::string dir = shellfix::Folder("args");
  ASSERT_TRUE(shellfix::In(dir, "convert -size 20x10 xc:red \"$(printf 'x\\377.png')\""));
  std::string err;
  EXPECT_EQ(RunHost(dir + "/x\xff.png", dir + "/o\xfe.png", "96", &err), 0) << err;
  EXPECT_EQ(testenv::ReadPng(dir + "/o\xfe.png").width, 20);
  EXPECT_EQ(RunHost(dir + "/x\xff.png", dir + "/o.png", "big", &err), 1);
  int status = 0;
  testtool::Run("'" + Host() + "' -i x 2>/dev/null", &status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace

namespace {

// The plug-in carries no HEIF, BPG or camera-RAW decoder, not even as a library it loads.
TEST(ThumbnailerHost, ThePlugInLoadsNoHeifDe265OrLibRaw) {
  int status = 0;
  const std::string libs = testtool::Run("ldd '" + testtool::Program("libPellavoShell.so") + "'", &status);
  ASSERT_EQ(status, 0) << libs;
  for (const char* name : {"libheif", "libde265", "libraw", "libfreeimage"})
    EXPECT_EQ(libs.find(name), std::string::npos) << name << " in\n" << libs;
}

// `program` (the host or the plug-in) is not linked with any of `names`.
void ExpectNotLinked(const char* program, std::initializer_list<const char*> names) {
  int status = 0;
  const std::string libs = testtool::Run("ldd '" + testtool::Program(program) + "'", &status);
  ASSERT_EQ(status, 0) << libs;
  for (const char* name : names)
    EXPECT_EQ(libs.find(name), std::string::npos) << name << " in " << program << ":\n" << libs;
}

struct LazyCase {
  const char* input;   // a 60x30 picture in the folder
  const char* loaded;  // the library it loads; null: none of the lazy ones
};

// Each input thumbnails at 32 through the host and maps its own library, or none of `lazy`.
void ExpectEachLoadsItsLibrary(const std::string& dir, std::initializer_list<LazyCase> cases,
                               std::initializer_list<const char*> lazy) {
  for (const LazyCase& c : cases) {
    SCOPED_TRACE(c.input);
    int status = 0;
    const std::string out = dir + "/" + std::string(c.input) + ".png";
    const std::string trace = RunTraced(dir, c.input, out, "32", &status);
    ASSERT_EQ(WEXITSTATUS(status), 0) << trace.substr(0, 2000);
    const testenv::PngImage img = testenv::ReadPng(out);
    EXPECT_EQ(img.width, 32);
    EXPECT_EQ(img.height, 16);
    if (c.loaded) {
      EXPECT_NE(trace.find(std::string("file=") + c.loaded), std::string::npos) << trace.substr(0, 2000);
    } else {
      for (const char* lib : lazy)
        EXPECT_EQ(trace.find(std::string("file=") + lib), std::string::npos) << lib << "\n" << trace.substr(0, 2000);
    }
  }
}

// The AVIF and JPEG XL libraries (with the AV1 codecs and Highway behind them) are loaded at
// the first such file, not at start; the host still decodes both, and a PNG loads neither.
TEST(ThumbnailerHost, AvifAndJxlLibrariesLoadAtTheirFirstFile) {
  ASSERT_TRUE(testtool::RequireTool("avifenc"));
  ASSERT_TRUE(testtool::RequireTool("cjxl"));
  ExpectNotLinked("pellavo-thumbnailer", {"libavif", "libjxl", "libhwy", "libdav1d", "libaom"});
  const std::string dir = shellfix::Folder("lazy");
  ASSERT_TRUE(shellfix::In(dir, "convert -size 60x30 xc:blue a.png && avifenc a.png a.avif >/dev/null 2>&1"
                                " && cjxl a.png a.jxl >/dev/null 2>&1"));
  ExpectEachLoadsItsLibrary(dir, {{"a.avif", "libavif.so"}, {"a.jxl", "libjxl.so"}, {"a.png", nullptr}},
                            {"libavif.so", "libjxl.so"});
}

// The codecs of the formats that go to the imaging fallback or to a decoder other than JPEG
// and PNG, ICU and SQLite are not mapped at the start of the host or the plug-in; a file of
// each kind still thumbnails and maps its own library (libtiff brings libwebp with it), and a
// PNG maps none of them.
TEST(ThumbnailerHost, FallbackCodecLibrariesLoadAtTheirFirstFile) {
  ASSERT_TRUE(testtool::RequireTool("JxrEncApp"));
  for (const char* program : {"pellavo-thumbnailer", "libPellavoShell.so"})
    ExpectNotLinked(program, {"libwebp", "libtiff", "libgif", "libjpegxr", "libjxrglue", "libopenjp2", "libtinyexr",
                              "libyuv", "libfontconfig", "libicu", "libsqlite3"});
  const std::string dir = shellfix::Folder("lazycodecs");
  ASSERT_TRUE(shellfix::In(dir, "convert -size 60x30 xc:blue a.png && convert a.png a.tif && convert a.png a.gif"
                                " && convert a.png a.jp2 && convert a.png a.exr && convert a.png a.webp"
                                " && convert a.png -type TrueColor BMP3:a.bmp"
                                " && JxrEncApp -i a.bmp -o a.jxr >/dev/null 2>&1"));
  ExpectEachLoadsItsLibrary(dir,
                            {{"a.webp", "libwebp.so"},
                             {"a.tif", "libtiff.so"},
                             {"a.gif", "libgif.so"},
                             {"a.jxr", "libjxrglue.so"},
                             {"a.jp2", "libopenjp2.so"},
                             {"a.exr", "libtinyexr.so"},
                             {"a.png", nullptr}},
                            {"libwebp.so", "libtiff.so", "libgif.so", "libjxrglue.so", "libopenjp2.so",
                             "libtinyexr.so"});
}

// Neither the host nor the plug-in maps Qt, at start or for an icon: icons are read by the
// imaging component's own reader.
TEST(ThumbnailerHost, IconsAndPicturesLoadNoQt) {
  int status = 0;
  for (const char* program : {"pellavo-thumbnailer", "libPellavoShell.so"}) {
    const std::string libs = testtool::Run("ldd '" + testtool::Program(program) + "'", &status);
    ASSERT_EQ(status, 0) << libs;
    EXPECT_EQ(libs.find("libQt6"), std::string::npos) << program << ":\n" << libs;
  }
  const std::string dir = shellfix::Folder("lazyqt");
  ASSERT_TRUE(shellfix::In(dir, "convert -size 40x20 xc:red a.png && convert -size 40x20 xc:red a.ico"));
  for (const char* input : {"a.ico", "a.png"}) {
    SCOPED_TRACE(input);
    const std::string out = dir + "/" + std::string(input) + ".png";
    const std::string trace = RunTraced(dir, input, out, "16", &status);
    ASSERT_EQ(WEXITSTATUS(status), 0) << trace.substr(0, 2000);
    const testenv::PngImage img = testenv::ReadPng(out);
    EXPECT_EQ(img.width, 16);
    EXPECT_EQ(img.height, 8);
    EXPECT_EQ(trace.find("file=libQt6"), std::string::npos) << trace.substr(0, 2000);
  }
}

// As a sandboxed file manager runs it: an empty environment (no display, no bus, no HOME).
TEST(ThumbnailerHost, RunsWithoutDisplayBusOrHome) {
  const std::string dir = shellfix::Folder("bare");
  ASSERT_TRUE(shellfix::In(dir, "convert -size 40x20 xc:red a.png"));
  int status = 0;
  const std::string text = testtool::Run("cd '" + dir + "' && env -i '" + Host() + "' -i a.png -o t.png -s 16 2>&1", &status);
  ASSERT_EQ(status, 0) << text;
  EXPECT_EQ(testenv::ReadPng(dir + "/t.png").width, 16);
}

}  // namespace
