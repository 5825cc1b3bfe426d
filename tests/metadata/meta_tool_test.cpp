// pellavo-meta: its modes, line forms, escapes and exit statuses, byte-order twins, a German
// LC_NUMERIC, and the GPS position against exiftool.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>

#include "tests/metadata/meta_fixtures.h"
#include "tests/metadata/sd_fixtures.h"
#include "tests/metadata/tiff_builder.h"
#include "tests/support/tool_run.h"

namespace {

using namespace metafix;

std::string Tool() { return testtool::Program("pellavo-meta"); }

// A tool killed by a signal gives -1, which matches none of the statuses expected here, so a crash
// cannot pass as a usage error.
int ExitOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// Runs the tool through the shell with `env` as a prefix of assignments. `args` goes in as
// written, so callers quote their own paths. Standard error is dropped and only standard output is
// compared.
std::string RunTool(const std::string& args, int* code = nullptr, const std::string& env = "LC_ALL=C") {
  int status = 0;
  const std::string out = testtool::Run(env + " '" + Tool() + "' " + args + " 2>/dev/null", &status);
  if (code) *code = ExitOf(status);
  return out;
}

std::string Value(const std::string& out, const std::string& key) {
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line))
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return "<none>";
}

// Status 2 stands for bad arguments, 1 for a file in which nothing was recognised and 0 for
// success.
TEST(MetaToolTest, ExitStatusesOfUsageAndRecognition) {
  int code = 0;
  RunTool("", &code);
  EXPECT_EQ(code, 2);
  RunTool("--tiff", &code);
  EXPECT_EQ(code, 2);
  RunTool("--bogus x", &code);
  EXPECT_EQ(code, 2);
  RunTool("--tiff a --repeat 0", &code);
  EXPECT_EQ(code, 2);
  const std::string junk = WriteTemp("junk.bin", std::string(100, 'x'));
  const std::string out = RunTool("--tiff '" + junk + "'", &code);
  EXPECT_EQ(code, 1);
  // The summary line is printed even when nothing was recognised.
  EXPECT_NE(out.find("dump tags=0 "), std::string::npos) << out;
  RunTool("--icc '" + junk + "'", &code);
  EXPECT_EQ(code, 1);
  RunTool("--xmp '" + junk + "'", &code);
  EXPECT_EQ(code, 0);  // any bytes are a packet to the scanner
}

TEST(MetaToolTest, TwinsGiveTheSameLinesInAnyNumericLocale) {
  // The same block in both byte orders must print identical output, so the values below need
  // checking on one of them only.
  const std::string le = WriteTemp("cam-le.tif", CameraBlock(true));
  const std::string be = WriteTemp("cam-be.tif", CameraBlock(false));
  int code = 1;
  const std::string a = RunTool("--tiff '" + le + "'", &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(a, RunTool("--tiff '" + be + "'"));
  const std::string dir = GermanLocaleDir();
  ASSERT_FALSE(dir.empty());
  // LOCPATH leads the child process to the German locale; equal output then shows that no number
  // text took on a decimal comma.
  const std::string german = RunTool("--tiff '" + le + "'", nullptr, "LOCPATH='" + dir + "' LC_ALL=de_DE.UTF-8");
  EXPECT_EQ(german, a);
  EXPECT_EQ(german.find("f/2,8"), std::string::npos);
  EXPECT_EQ(Value(a, "info.exposureTime"), "1/125 sec");
  EXPECT_EQ(Value(a, "info.fNumber"), "f/2.8");
  EXPECT_EQ(Value(a, "info.maxAperture"), "f/2.83");
  EXPECT_EQ(Value(a, "info.exposureBias"), "-0.7 EV");
  EXPECT_EQ(Value(a, "info.flash"), "Fired, Auto");
  EXPECT_EQ(Value(a, "info.exifVersion"), "02.31");
  EXPECT_EQ(Value(a, "info.orientation"), "Rotated 90 CW");
  EXPECT_EQ(Value(a, "info.gpsLatitudeText"), "37.550000\xC2\xB0 N");
  EXPECT_EQ(Value(a, "info.gpsAltitude"), "-100 m");
  EXPECT_EQ(Value(a, "info.hasGps"), "1");
  // A tag row holds directory, id, type, count and name, then a tab and the value. The 12000-byte
  // block is shown by its size only. XPTitle has a count of 16 because its seven characters and
  // the terminator take two bytes each.
  EXPECT_NE(a.find("\ntag 1 0x927C 7 12000 MakerNote\t(12000 bytes)\n"), std::string::npos) << a;
  EXPECT_NE(a.find("\ntag 0 0x9C9B 1 16 XPTitle\tA title\n"), std::string::npos) << a;
  // Fixes the whole summary line and its place at the very end; only the number of tags is left
  // open.
  const std::regex last("dump tags=\\d+ xmp=0 xmpSeen=0 xmpBytes=0 extendedXmp=0 icc=0 iccBytes=0 iccCompressed=0 "
                        "texts=0 ok=1\n$");
  EXPECT_TRUE(std::regex_search(a, last)) << a;
}

TEST(MetaToolTest, LatitudeAndLongitudeEqualExiftools) {
  const std::string path = WriteTemp("gps.tif", CameraBlock(false));
  const std::string out = RunTool("--tiff '" + path + "'");
  // With -n exiftool prints signed decimal degrees, and its composite tags already apply the
  // hemisphere references. The -s3 option leaves bare values, one per line, in the order asked
  // for.
  const std::string ref =
      testtool::Run("exiftool -n -s3 -Composite:GPSLatitude -Composite:GPSLongitude '" + path + "' 2>/dev/null");
  std::istringstream lines(ref);
  double lat = 0, lon = 0;
  // Without two numbers from exiftool there is nothing to compare with, so the test stops here.
  ASSERT_TRUE(lines >> lat >> lon) << ref;
  EXPECT_NEAR(std::stod(Value(out, "info.latitude")), lat, 1e-9);
  EXPECT_NEAR(std::stod(Value(out, "info.longitude")), lon, 1e-9);
}

TEST(MetaToolTest, ValuesAreEscapedAndUnknownTagsNamedWithADash) {
  TiffBuilder b(true);
  // Seven characters and the terminating zero make the count of 8 in the row below. Tab, line feed
  // and backslash must be escaped in values, because a tab ends the name and a line feed ends the
  // row.
  b.Ascii(kIfd0, 271, "a\tb\nc\\d");
  b.Shorts(kIfd0, 50123, {7});
  const std::string path = WriteTemp("esc.tif", b.Build());
  const std::string out = RunTool("--tiff '" + path + "'");
  EXPECT_EQ(Value(out, "info.make"), "a\\tb\\nc\\\\d");
  EXPECT_NE(out.find("tag 0 0x010F 2 8 Make\ta\\tb\\nc\\\\d\n"), std::string::npos) << out;
  EXPECT_NE(out.find("tag 0 0xC3CB 3 1 -\t7\n"), std::string::npos) << out;
}

TEST(MetaToolTest, XmpIccAndFileInfoModes) {
  // One property is written as an attribute and the other as a language list; both must come out
  // as plain rows.
  const std::string packet = "<rdf:Description xmp:Rating='5'/><dc:t><rdf:Alt><rdf:li>x\ty</rdf:li></rdf:Alt></dc:t>";
  const std::string xmp = WriteTemp("p.xmp", packet);
  std::string out = RunTool("--xmp '" + xmp + "'");
  EXPECT_NE(out.find("xmp xmp:Rating\t5\nxmp dc:t\tx\\ty\n"), std::string::npos) << out;
  EXPECT_NE(out.find("xmpSeen=1 xmpBytes=" + std::to_string(packet.size()) + " "), std::string::npos) << out;

  out = RunTool("--icc /usr/share/color/icc/ghostscript/srgb.icc");
  EXPECT_NE(out.find("icc desc\tArtifex Software sRGB ICC Profile\nicc ver\t2.1.0\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" icc=5 iccBytes=2576 "), std::string::npos) << out;

  // The archive holds just two bytes, so name and format can come only from the entry path behind
  // "::", and the size only from the hint: 123000 / 1024 = 120.117, printed as 120.12 KB.
  const std::string archive = WriteTemp("book.cbz", std::string("PK"));
  int code = 1;
  out = RunTool("--fileinfo '" + archive + "::pages/001.webp' --hint 123000", &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out, "info.fileName=001.webp\ninfo.fileSize=120.12 KB\ninfo.formatName=WebP\n");
  // A hint belongs to --fileinfo and is a usage error with --tiff.
  RunTool("--tiff x --hint 5", &code);
  EXPECT_EQ(code, 2);
}

TEST(MetaToolTest, RepeatPrintsTheMeanLast) {
  const std::string path = WriteTemp("cam.tif", CameraBlock(true));
  const std::string dir = GermanLocaleDir();
  const std::string out = RunTool("--tiff '" + path + "' --repeat 5", nullptr, "LOCPATH='" + dir + "' LC_ALL=de_DE.UTF-8");
  // The mean must close the output and keep its point with two decimals under the German locale
  // too.
  EXPECT_TRUE(std::regex_search(out, std::regex("\n# read [0-9]+\\.[0-9]{2} us\n$"))) << out;
}

// Quotes a path for the shell; it must not contain a single quote itself.
std::string Quoted(const std::string& path) { return "'" + path + "'"; }

TEST(MetaToolTest, GenerationSourcesInArgumentOrder) {
  const std::string params = WriteTemp("params.txt", std::string("a cat\nNegative prompt: blurry\nSteps: 20, Seed: 1"));
  // The seed is the largest unsigned 64-bit number, which a double would round up by one, so its
  // digits have to survive unrounded. The cfg of 7.0 comes out as "7".
  const std::string graph = WriteTemp(
      "prompt.json", std::string(R"({"3":{"class_type":"KSampler","inputs":{"positive":["6",0],"seed":18446744073709551615,"cfg":7.0}},)"
                                 R"("6":{"class_type":"CLIPTextEncode","inputs":{"text":"a dog"}}})"));
  int code = 1;
  std::string out = RunTool("--gen parameters " + Quoted(params) + " --gen prompt " + Quoted(graph), &code);
  EXPECT_EQ(code, 0);
  // The graph decides the result although the parameters text was given first; the text rows still
  // follow in argument order.
  EXPECT_EQ(out.substr(0, out.find("text ")),
            "info.sdTool=ComfyUI\ninfo.sdPrompt=a dog\ninfo.sdParam=Seed\t18446744073709551615\n"
            "info.sdParam=CFG scale\t7\ninfo.hasSd=1\n");
  EXPECT_NE(out.find("\ntext parameters\ta cat\\nNegative prompt: blurry\\nSteps: 20, Seed: 1\ntext prompt\t{"),
            std::string::npos)
      << out;
  // The summary says ok=0 while the exit status is 0: a text source that was taken is enough for
  // success.
  EXPECT_NE(out.find(" texts=2 ok=0\n"), std::string::npos) << out;

  // The first "parameters" counts; "Parameters" is no source.
  const std::string other = WriteTemp("other.txt", std::string("Steps: 9"));
  out = RunTool("--gen Parameters " + Quoted(other) + " --gen parameters " + Quoted(params) + " --gen parameters " +
                    Quoted(other),
                &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Value(out, "info.sdTool"), "A1111");
  // The other file has no negative prompt, so "blurry" shows that the earlier "parameters" text
  // was kept.
  EXPECT_EQ(Value(out, "info.sdNegative"), "blurry");
  EXPECT_NE(out.find(" texts=1 ok=0\n"), std::string::npos) << out;

  // Chunk data as stored: a zTXt of method 0 fills the slot, method 1 and iTXt flag 1 method 1 do not.
  const std::string z0 = WriteTemp("z0.bin", sdfix::ZtxtChunk("parameters", "Steps: 3"));
  const std::string z1 = WriteTemp("z1.bin", sdfix::ZtxtChunk("parameters", "Steps: 3", 1));
  const std::string i11 = WriteTemp("i11.bin", sdfix::ItxtChunk("parameters", "Steps: 3", 1, 1));
  out = RunTool("--chunk zTXt " + Quoted(z0), &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Value(out, "info.sdParam"), "Steps\t3");
  out = RunTool("--chunk zTXt " + Quoted(z1) + " --chunk iTXt " + Quoted(i11), &code);
  // With both chunks refused no text is left, and the status falls to 1.
  EXPECT_EQ(code, 1);
  EXPECT_NE(out.find(" texts=0 ok=0\n"), std::string::npos) << out;

  // Three usage errors: a chunk type that is not known, a source without its file, and --gen mixed
  // with --tiff.
  RunTool("--chunk TXT " + Quoted(z0), &code);
  EXPECT_EQ(code, 2);
  RunTool("--gen prompt", &code);
  EXPECT_EQ(code, 2);
  RunTool("--tiff " + Quoted(z0) + " --gen prompt " + Quoted(graph), &code);
  EXPECT_EQ(code, 2);
}

TEST(MetaToolTest, LongWorkflowRowIsCutAtOneMebibyte) {
  const std::string workflow = WriteTemp("workflow.json", std::string(2u << 20, 'w'));
  const std::string out = RunTool("--gen workflow " + Quoted(workflow));
  // The mark behind the cut begins with a line feed, which is escaped like any other in a row, so
  // the whole text stays on one line.
  EXPECT_NE(out.find("text workflow\t" + std::string(1u << 20, 'w') + "\\n\xE2\x80\xA6 (truncated)\n"), std::string::npos);
}

}  // namespace
