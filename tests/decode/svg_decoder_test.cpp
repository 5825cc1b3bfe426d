/*
 * Checks the SVG decoder mainly by comparing it with an independent renderer: Render decodes a
 * document into premultiplied pixels, Reference has rsvg-convert draw it, and MaxDifference
 * reduces the two pictures to one number, which may be at most 1. Other tests cover output sizes,
 * refusals, gzip input, cancellation and the dispatch, and read the captured log where a decision
 * does not show in the pixels. Font registration is state of the whole process, so the order of
 * renders matters to the tests that count it. The tool and the fonts named here must be installed.
 */
#include "core/decode/svg_decoder.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/decode/dispatch.h"
#include "tests/decode/fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/png_read.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

using namespace vrellcore;
using fixtures::Bytes;

namespace {

// Copies the characters only, with no terminating zero, so sizes and gzip input match the document
// exactly.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The decoder's return value beside its output; img is worth reading only when ok is true.
struct Rendered {
  bool ok = false;
  ImageData img;
};

// Uses a new decoder for each call, so whatever lasts from one render to the next, such as the
// registered fonts, cannot live in the decoder object. The final nullptr means there is no cancel
// token.
Rendered Render(const std::string& svg, uint32_t w, uint32_t h) {
  Rendered r;
  SvgDecoder d;
  r.ok = d.DecodeMemory(reinterpret_cast<const uint8_t*>(svg.data()), svg.size(), w, h, ScaleMode::Cover, r.img,
                        nullptr);
  return r;
}

Bytes Gzip(const Bytes& in) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(6);
  // The bound is the worst case for this input length, so the compressor cannot run out of room;
  // the buffer is then cut to the size actually written.
  Bytes out(libdeflate_gzip_compress_bound(c, in.size()));
  out.resize(libdeflate_gzip_compress(c, in.data(), in.size(), out.data(), out.size()));
  libdeflate_free_compressor(c);
  return out;
}

// rsvg-convert's picture of the document at w x h, straight-alpha BGRA.
testenv::PngImage Reference(const std::string& svg, uint32_t w, uint32_t h) {
  const std::string dir = testenv::MakeTempDir("svgref");
  const std::string in = fixtures::WriteFile(dir, "in.svg", Text(svg));
  const std::string out = dir + "/ref.png";
  const std::string cmd = "rsvg-convert -w " + std::to_string(w) + " -h " + std::to_string(h) + " -o " + out + " " + in;
  // A failed run gives a default image, so the size has to be compared before its pixels are
  // indexed.
  if (testtool::Shell(cmd.c_str()) != 0) return {};
  return testenv::ReadPng(out);
}

// Largest difference of a channel between our premultiplied picture and the reference
// premultiplied the same way.
int MaxDifference(const ImageData& img, const testenv::PngImage& ref) {
  // Walks the size of img and reads ref at the same coordinates, so ref must be at least as large.
  // The two row steps differ: img uses its stride, while ref is packed at width x 4 bytes.
  int worst = 0;
  for (uint32_t y = 0; y < img.height; ++y)
    for (uint32_t x = 0; x < img.width; ++x) {
      const uint8_t* p = img.pixels.get() + size_t(y) * img.stride + size_t(x) * 4;
      const uint8_t* q = &ref.bgra[(size_t(y) * ref.width + x) * 4];
      // Adding 127 before dividing by 255 rounds to nearest: a channel of 255 under alpha 128
      // gives (32640 + 127) / 255 = 128. Alpha itself is compared unchanged on the next line.
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(p[c]) - (int(q[c]) * q[3] + 127) / 255));
      worst = std::max(worst, std::abs(int(p[3]) - int(q[3])));
    }
  return worst;
}

// Mixes a gradient, a translucent fill with an opaque stroke, and dashes, whose 6-unit cycle must
// survive the fine-dash rule for the pictures to match. It holds no text, so rendering it must not
// register fonts.
const char kShapes[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"48\" viewBox=\"0 0 64 48\">"
    "<defs><linearGradient id=\"g\" x1=\"0\" x2=\"1\"><stop offset=\"0\" stop-color=\"#10a0f0\"/>"
    "<stop offset=\"1\" stop-color=\"#f04010\"/></linearGradient></defs>"
    "<rect width=\"64\" height=\"48\" fill=\"url(#g)\"/>"
    "<circle cx=\"20\" cy=\"24\" r=\"14\" fill=\"#20c040\" fill-opacity=\"0.6\" stroke=\"#000\" stroke-width=\"2\"/>"
    "<path d=\"M40 6 L60 40 L36 40 Z\" fill=\"none\" stroke=\"#ff0\" stroke-width=\"3\" stroke-dasharray=\"4 2\"/>"
    "</svg>";

}  // namespace

// The output is the largest size of the document's shape that fits in the box, even under
// ScaleMode::Cover: 10 x 20 in 100 x 100 gives 50 x 100. A zero box side selects a long side of
// 1024 instead, so 0 x 500 gives 512 x 1024. Without width and height the viewBox supplies the
// source size, and without either it is 1024 x 1024.
TEST(SvgDecoder, RendersAtTheBoxAndKeepsTheDocumentSize) {
  struct Case {
    const char* doc;
    uint32_t boxW, boxH, outW, outH, srcW, srcH;
  } cases[] = {
      {"<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>", 2000, 1000, 1000, 1000, 10, 10},
      {"<svg xmlns='http://www.w3.org/2000/svg' width='10' height='20'/>", 0, 500, 512, 1024, 10, 20},
      {"<svg xmlns='http://www.w3.org/2000/svg' width='10' height='20'/>", 0, 0, 512, 1024, 10, 20},
      {"<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 20'/>", 100, 100, 50, 100, 10, 20},
      {"<svg xmlns='http://www.w3.org/2000/svg'/>", 300, 200, 200, 200, 1024, 1024},
      {"<svg xmlns='http://www.w3.org/2000/svg' width='3' height='1'/>", 64, 64, 64, 21, 3, 1},
  };
  for (const Case& c : cases) {
    const Rendered r = Render(c.doc, c.boxW, c.boxH);
    ASSERT_TRUE(r.ok) << c.doc;
    EXPECT_EQ(r.img.width, c.outW) << c.doc;
    EXPECT_EQ(r.img.height, c.outH) << c.doc;
    EXPECT_EQ(r.img.stride, c.outW * 4);
    EXPECT_EQ(r.img.srcWidth, c.srcW) << c.doc;
    EXPECT_EQ(r.img.srcHeight, c.srcH) << c.doc;
    EXPECT_EQ(r.img.orientation, 1u);
    EXPECT_FALSE(r.img.animated);
  }
  // This box would allow a picture 100000 pixels wide, which is refused rather than scaled down.
  EXPECT_FALSE(Render("<svg xmlns='http://www.w3.org/2000/svg' width='100000' height='10'/>", 100000, 100000).ok);
  EXPECT_FALSE(Render("<svg", 100, 100).ok);
  EXPECT_FALSE(Render("", 100, 100).ok);
}

// A side is rounded to nearest and held between 1 and UINT32_MAX, so converting the double cannot
// overflow. The same floor keeps the output drawable: 1e30 x 10 scaled to 1024 wide would have
// almost no height, yet gets one row.
TEST(SvgDecoder, EnormousDocumentSizeIsHeldToTheRecordsRange) {
  const Rendered r = Render(
      "<svg xmlns='http://www.w3.org/2000/svg' width='1e30' height='10'><rect width='1e30' height='10'/></svg>",
      1024, 1024);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.img.width, 1024u);
  EXPECT_EQ(r.img.height, 1u);
  EXPECT_EQ(r.img.srcWidth, UINT32_MAX);
  EXPECT_EQ(r.img.srcHeight, 10u);
  struct Side {
    double v;
    uint32_t out;
  } sides[] = {{0.2, 1}, {-5, 1}, {10.4, 10}, {10.5, 11}, {4294967294.4, 4294967294u}, {1e30, UINT32_MAX},
               {NAN, 1},  {INFINITY, UINT32_MAX}};
  // NaN lands on 1 and infinity on UINT32_MAX, so neither reaches an integer conversion.
  for (const Side& s : sides) EXPECT_EQ(SvgSourceSide(s.v), s.out) << s.v;
}

TEST(SvgDecoder, PixelsMatchRsvgConvert) {
  // Scale 3 draws at 192 x 144, which fails if the decoder enlarges a 64 x 48 picture instead of
  // rendering at the target size.
  for (uint32_t scale : {1u, 3u}) {
    const uint32_t w = 64 * scale, h = 48 * scale;
    const Rendered r = Render(kShapes, w, h);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.img.width, w);
    const testenv::PngImage ref = Reference(kShapes, w, h);
    ASSERT_EQ(ref.width, int(w));
    ASSERT_EQ(ref.height, int(h));
    EXPECT_LE(MaxDifference(r.img, ref), 1) << scale;
  }
  // Transparent areas stay transparent black; partly covered ones are premultiplied.
  const std::string alpha =
      "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='40'>"
      "<circle cx='20' cy='20' r='15' fill='#ff8000' fill-opacity='0.5'/></svg>";
  const Rendered a = Render(alpha, 40, 40);
  ASSERT_TRUE(a.ok);
  const uint8_t* corner = a.img.pixels.get();
  EXPECT_EQ(corner[0] | corner[1] | corner[2] | corner[3], 0);
  const uint8_t* centre = a.img.pixels.get() + 20 * a.img.stride + 20 * 4;
  // Half opacity gives alpha near 127.5. Red, at index 2 of BGRA, is 255 in the fill and so must
  // come out near 128 too; a straight-alpha picture would hold 255 there.
  EXPECT_NEAR(centre[3], 128, 1);
  EXPECT_NEAR(centre[2], 128, 1);
  EXPECT_LE(MaxDifference(a.img, Reference(alpha, 40, 40)), 1);
}

// rsvg-convert does not know the decoder's font table, so each reference document names the
// substituted family itself. The final count of one registration holds only if no earlier test in
// this process has rendered text.
TEST(SvgDecoder, TextUsesTheFontTableAndRegistersOnce) {
  const std::string arial =
      "<svg xmlns='http://www.w3.org/2000/svg' width='160' height='40'><rect width='160' height='40' fill='#fff'/>"
      "<text x='4' y='28' font-family='Arial' font-size='22'>Pellavo 42</text></svg>";
  const std::string malgun =
      "<svg xmlns='http://www.w3.org/2000/svg' width='160' height='40'><rect width='160' height='40' fill='#fff'/>"
      "<text x='4' y='30' font-family='Malgun Gothic' font-size='24'>한글 Viewer 42</text></svg>";
  std::string noto = malgun;
  noto.replace(noto.find("Malgun Gothic"), 13, "Noto Sans CJK KR");
  std::string unnamed = malgun;
  // 28 is the length of the whole attribute with its leading space, so no family is left in the
  // element.
  unnamed.replace(unnamed.find(" font-family='Malgun Gothic'"), 28, "");

  {
    LogCapture quiet;
    ASSERT_TRUE(Render(kShapes, 64, 48).ok);  // no text: nothing registered
    EXPECT_EQ(quiet.Count("svg fonts registered"), 0u);
  }
  LogCapture log;
  const Rendered a = Render(arial, 160, 40);
  const Rendered k = Render(malgun, 160, 40);
  const Rendered u = Render(unnamed, 160, 40);
  ASSERT_TRUE(a.ok && k.ok && u.ok);
  EXPECT_LE(MaxDifference(a.img, Reference(arial, 160, 40)), 1);  // Arial is Liberation Sans for both
  EXPECT_LE(MaxDifference(k.img, Reference(noto, 160, 40)), 1);   // Malgun Gothic becomes Noto Sans CJK KR
  EXPECT_LE(MaxDifference(u.img, Reference(noto, 160, 40)), 1);   // and so does text that names no family
  // Each name of the table is set in its row's family.
  struct Row {
    const char* name;
    const char* target;
  } rows[] = {{"Helvetica", "Liberation Sans"},   {"Times", "Liberation Serif"},
              {"serif", "Liberation Serif"},      {"Courier", "Liberation Mono"},
              {"Consolas", "Liberation Mono"},    {"monospace", "Liberation Mono"},
              {"Gulim", "Noto Sans CJK KR"},      {"Segoe UI", "Noto Sans CJK KR"}};
  for (const Row& row : rows) {
    std::string named = malgun, target = malgun;
    named.replace(named.find("Malgun Gothic"), 13, row.name);
    target.replace(target.find("Malgun Gothic"), 13, row.target);
    const Rendered o = Render(named, 160, 40);
    ASSERT_TRUE(o.ok);
    EXPECT_LE(MaxDifference(o.img, Reference(target, 160, 40)), 1) << row.name;
  }
  // Families outside the table are left as the system resolves them.
  for (const char* family : {"DejaVu Sans", "Noto Sans CJK KR", "Liberation Serif"}) {
    std::string own = malgun;
    own.replace(own.find("Malgun Gothic"), 13, family);
    const Rendered o = Render(own, 160, 40);
    ASSERT_TRUE(o.ok);
    EXPECT_LE(MaxDifference(o.img, Reference(own, 160, 40)), 1) << family;
  }
  // All the renders above share one registration, whatever families they name.
  EXPECT_EQ(log.Count("svg fonts registered faces="), 1u) << log.Text();
  EXPECT_TRUE(log.Has("residentMB=")) << log.Text();

  // The rules are the renderer's own: the process's fontconfig answers as the system does.
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("Malgun Gothic"));
  // A null config means the process's current one. Had the decoder installed its table there,
  // Malgun Gothic would resolve to Noto Sans CJK KR below.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  ASSERT_NE(match, nullptr);
  FcChar8* family = nullptr;
  // The string belongs to match, so it is compared before the patterns are destroyed.
  FcPatternGetString(match, FC_FAMILY, 0, &family);
  EXPECT_STRNE(reinterpret_cast<const char*>(family), "Noto Sans CJK KR");
  FcPatternDestroy(match);
  FcPatternDestroy(pattern);
}

TEST(SvgDecoder, FineDashesAreDrawnSolid) {
  // A 10,000-unit drawing: floor 1.0, so a 0.02 cycle is switched off and a 100 one kept.
  const std::string doc =
      "<svg xmlns='http://www.w3.org/2000/svg' width='10000' height='1000'>"
      "<path d='M0 250 H10000' stroke='#000' stroke-width='200' stroke-dasharray='0.01 0.01'/>"
      "<path d='M0 750 H10000' stroke='#000' stroke-width='200' stroke-dasharray='2000 2000'/></svg>";
  LogCapture log;
  // The scale is 0.1, so the lines lie at rows 25 and 75, each 20 pixels thick, and the coarse
  // dashes and gaps are 200 pixels long. Column 100 is therefore inside a dash and column 300
  // inside a gap.
  const Rendered r = Render(doc, 1000, 100);
  ASSERT_TRUE(r.ok);
  auto alphaAt = [&](uint32_t x, uint32_t y) { return r.img.pixels[size_t(y) * r.img.stride + x * 4 + 3]; };
  for (uint32_t x = 5; x < 1000; x += 50) EXPECT_EQ(alphaAt(x, 25), 255) << x;  // solid
  EXPECT_EQ(alphaAt(100, 75), 255);  // the coarse pattern keeps its dashes and gaps
  EXPECT_EQ(alphaAt(300, 75), 0);
  EXPECT_TRUE(log.Has("svg dasharray neutralized=1/2 floor=1 ")) << log.Text();
}

TEST(SvgDecoder, GuardRefusalsAreLogged) {
  std::string deep = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>";
  for (int i = 0; i < 256; ++i) deep += "<g>";
  for (int i = 0; i < 256; ++i) deep += "</g>";
  deep += "</svg>";
  std::string within = deep;
  // Taking out one opening and one closing tag leaves 255 groups plus the root, exactly the limit;
  // deep is one level over it.
  within.replace(within.find("<g>"), 3, "");
  within.replace(within.find("</g>"), 4, "");
  EXPECT_TRUE(Render(within, 100, 100).ok);  // 256 levels with the root
  LogCapture log;
  EXPECT_FALSE(Render(deep, 100, 100).ok);
  // The size is cut to whole kilobytes: the 1861 bytes of deep are logged as 1KB.
  EXPECT_TRUE(log.Has("svg reject=nest-depth depth=257/256 refdepth=0/32 elems=257 expand=0/500000 1KB ")) << log.Text();
}

// Fifty morphology filters of radius 500 (2.4 KB) would keep the renderer busy for minutes
// at 800 x 600: refused from their cost before rendering, while one of radius 2 renders.
TEST(SvgDecoder, CostlyFiltersAreRefusedBeforeRendering) {
  auto doc = [](int count, int radius) {
    std::string s = "<svg xmlns='http://www.w3.org/2000/svg' width='800' height='600'><filter id='f'>";
    for (int i = 0; i < count; ++i) s += "<feMorphology operator='dilate' radius='" + std::to_string(radius) + "'/>";
    return s + "</filter><rect width='800' height='600' fill='red' filter='url(#f)'/></svg>";
  };
  const std::string heavy = doc(50, 500);
  // Shows that the refusal cannot come from the document's length.
  EXPECT_LT(heavy.size(), 2600u);
  LogCapture log;
  EXPECT_FALSE(Render(heavy, 800, 600).ok);
  // A radius of 500 makes a kernel 1001 wide, held to the 800 x 600 output, or 480000 samples per
  // pixel. Over 480000 pixels and 50 primitives that is 1.15e13, against a limit of 1e9.
  EXPECT_TRUE(log.Has("svg reject=filter-work work=1.15e+13/1e+09 filters=1 morphology=50 out=800x600 scale=1"))
      << log.Text();
  // Even an unscaled 5 x 5 kernel would cost only 200 x 150 x 25 = 750000 here.
  const Rendered light = Render(doc(1, 2), 200, 150);
  ASSERT_TRUE(light.ok);
  EXPECT_EQ(light.img.width, 200u);
}

TEST(SvgDecoder, CompressedDocumentsGoThroughTheBoundedGunzip) {
  std::string big = "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'>";
  while (big.size() < 200000) big += "<!-- padding padding padding padding -->";
  big += "<rect width='20' height='10' fill='#0f0'/></svg>";
  Bytes gz = Gzip(Text(big));
  // A second, tiny member: the last four bytes now tell its size, far too small for the
  // first member, which costs only doublings of the buffer. Only the first is decompressed.
  const Bytes second = Gzip(Text("<x/>"));
  gz.insert(gz.end(), second.begin(), second.end());
  std::vector<uint8_t> out;
  ASSERT_TRUE(GunzipBuffer(gz.data(), gz.size(), out));
  EXPECT_EQ(std::string(out.begin(), out.end()), big);
  ImageData img;
  DecodeStats st;
  ASSERT_TRUE(LoadImageFromMemory(gz.data(), gz.size(), 40, 40, ScaleMode::Cover, img, &st, nullptr, L"svgz"));
  EXPECT_STREQ(st.decoder, "svg");
  EXPECT_EQ(img.width, 40u);
  EXPECT_EQ(img.height, 20u);

  // A gzip member needs at least 18 bytes, 10 of header and 8 of trailer, so 17 can never be one.
  // out still holds the document from the successful call, and a failure must empty it.
  const Bytes tiny(gz.begin(), gz.begin() + 17);
  EXPECT_FALSE(GunzipBuffer(tiny.data(), tiny.size(), out));
  EXPECT_TRUE(out.empty());
  Bytes broken = gz;
  // The middle byte lies in the first member's compressed data, because the second member is tiny.
  // The change either breaks the stream or makes the checksum disagree.
  broken[gz.size() / 2] ^= 0x55;
  EXPECT_FALSE(GunzipBuffer(broken.data(), broken.size(), out));
}

TEST(SvgDecoder, GzipOutputOver256MiBFails) {
  const std::string dir = testenv::MakeTempDir("svgbomb");
  const std::string path = dir + "/bomb.gz";
  // 256 MiB is 268435456 bytes, so 270000000 zeros pass the limit by little, while the compressed
  // file stays small enough to read whole.
  ASSERT_EQ(testtool::Shell(("head -c 270000000 /dev/zero | gzip -1 > " + path).c_str()), 0);
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  Bytes gz;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) gz.insert(gz.end(), buf, buf + n);
  std::fclose(f);
  std::vector<uint8_t> out;
  EXPECT_FALSE(GunzipBuffer(gz.data(), gz.size(), out));
  EXPECT_TRUE(out.empty());
  SvgDecoder d;
  ImageData img;
  EXPECT_FALSE(d.DecodeMemory(gz.data(), gz.size(), 10, 10, ScaleMode::Cover, img, nullptr));
}

TEST(SvgDecoder, SmallIconsDecodeThroughTheDispatchAndCancellationStops) {
  const std::string icon =
      "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'><path d='M4 4h16v16H4z' fill='#333'/></svg>";
  ImageData img;
  DecodeStats st;
  // No name is passed here, unlike the svgz call, so the dispatch has to recognise the document
  // from its bytes.
  ASSERT_TRUE(LoadImageFromMemory(reinterpret_cast<const uint8_t*>(icon.data()), icon.size(), 48, 48, ScaleMode::Fit,
                                  img, &st, nullptr, nullptr));
  EXPECT_STREQ(st.decoder, "svg");
  EXPECT_EQ(img.width, 48u);
  // The square covers 4 to 20 of 24 units, which is pixels 8 to 40 at 48 x 48, so the pixel at 24,
  // 24 is fully covered.
  EXPECT_EQ(img.pixels[24 * img.stride + 24 * 4 + 3], 255);

  std::atomic<uint64_t> generation{1};
  CancelToken cancelled;
  cancelled.hardCounter = &generation;
  // The counter already stands at 1, so the token counts as cancelled before decoding starts, and
  // no pixels may be allocated to the caller.
  cancelled.hardStart = 0;
  SvgDecoder d;
  ImageData none;
  EXPECT_FALSE(d.DecodeMemory(reinterpret_cast<const uint8_t*>(icon.data()), icon.size(), 48, 48, ScaleMode::Fit,
                              none, &cancelled));
  EXPECT_FALSE(none.pixels);
}

// The fonts are registered once per process, so the threads race for it in a process of their
// own: the test runs itself again in a fresh one, where no decode came first.
TEST(SvgDecoder, ThreadsDecodingTextAtOnceRegisterTheFontsOnce) {
  // The variable is set only for the child, which skips this branch and runs the real test;
  // without it each process would start another.
  if (!std::getenv("PELLAVO_SVG_FONTS_FRESH")) {
    char self[4096] = {};
    // readlink writes no terminating zero, so the path is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    int status = -1;
    const std::string out = testtool::Run(
        "PELLAVO_SVG_FONTS_FRESH=1 '" + std::string(self, static_cast<size_t>(n)) +
            "' --gtest_filter=SvgDecoder.ThreadsDecodingTextAtOnceRegisterTheFontsOnce 2>&1",
        &status);
    EXPECT_EQ(status, 0) << out;
    // The exit status alone would not show that the filter matched anything, so the output must
    // report one passed test. The filter has to follow any renaming of this test.
    EXPECT_NE(out.find("[  PASSED  ] 1 test."), std::string::npos) << out;
    return;
  }
  const std::string doc =
      "<svg xmlns='http://www.w3.org/2000/svg' width='120' height='30'><rect width='120' height='30' fill='#fff'/>"
      "<text x='2' y='22' font-family='Helvetica' font-size='18'>Pellavo</text></svg>";
  LogCapture log;
  // Sized before the threads start, since each one writes through a reference to its own element;
  // the vector must not grow until all are joined.
  std::vector<Rendered> results(6);
  std::vector<std::thread> threads;
  for (Rendered& r : results) threads.emplace_back([&r, &doc] { r = Render(doc, 120, 30); });
  for (std::thread& t : threads) t.join();
  // The system would set Helvetica in Nimbus Sans; the table says Liberation Sans.
  std::string liberation = doc;
  liberation.replace(liberation.find("Helvetica"), 9, "Liberation Sans");
  const testenv::PngImage ref = Reference(liberation, 120, 30);
  for (const Rendered& r : results) {
    ASSERT_TRUE(r.ok);
    EXPECT_LE(MaxDifference(r.img, ref), 1);
  }
  // The capture began before the first thread, so a second registration by a racing thread would
  // be counted here.
  EXPECT_EQ(log.Count("svg fonts registered faces="), 1u) << log.Text();
}
