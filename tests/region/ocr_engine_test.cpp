// The recogniser over Tesseract against the tesseract program on the same picture of printed
// text: the same lines in the same order with boxes within 2 px, in English and in Korean; the
// user's languages; no trained data; a cancel read inside the engine.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ocr/ocr.h"
#include "platform/text/text.h"
#include "tests/support/png_read.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"
#include "viewer/region/ocr_text.h"

namespace {

using Env = testenv::ScopedEnv;

// One line as the tool reports it, in picture pixels. The tool gives a left, a top, a width and a
// height, so right and bottom are sums: left 24 and width 300 give right 324.
struct ToolLine {
  std::string text;
  int left = 0, top = 0, right = 0, bottom = 0;
};

// The level-4 lines of `tesseract IMG - tsv` with their level-5 words joined as the viewer joins them.
std::vector<ToolLine> ToolLines(const std::string& png, const std::string& options) {
  const std::string tsv = testtool::Run("tesseract " + png + " - " + options + " tsv 2>/dev/null");
  std::vector<ToolLine> lines;
  std::map<std::string, std::size_t> byKey;
  std::istringstream in(tsv);
  std::string row;
  std::getline(in, row);  // the header
  while (std::getline(in, row)) {
    std::vector<std::string> f;
    std::istringstream cells(row);
    std::string cell;
    while (std::getline(cells, cell, '\t')) f.push_back(cell);
    // Splitting on tabs yields no cell for an empty last column, so a level-4 row, which has no
    // text, comes out with 11 cells. A word needs the twelfth, f[11], which is why its branch
    // tests the size again.
    if (f.size() < 11) continue;
    // Page, block, paragraph and line number together name one line, for example "1/1/1/2". The
    // line number alone would not do, as it starts again in the next paragraph.
    const std::string key = f[1] + "/" + f[2] + "/" + f[3] + "/" + f[4];
    if (f[0] == "4") {
      ToolLine l;
      l.left = std::stoi(f[6]), l.top = std::stoi(f[7]);
      l.right = l.left + std::stoi(f[8]), l.bottom = l.top + std::stoi(f[9]);
      // The index is taken before the push, so it is that of the line about to be added. An index
      // stays valid when the vector grows, where a pointer would not.
      byKey[key] = lines.size();
      lines.push_back(l);
    } else if (f[0] == "5" && f.size() >= 12 && byKey.count(key)) {
      std::wstring text = plat::Utf8ToWide(lines[byKey[key]].text);
      region::ocr::AppendWord(text, plat::Utf8ToWide(f[11]));
      lines[byKey[key]].text = plat::WideToUtf8(text);
    }
  }
  // A level-4 row whose words are missing or empty keeps an empty text. It is dropped here because
  // the comparison goes index by index, and one extra line would shift those after it.
  std::vector<ToolLine> kept;
  for (const ToolLine& l : lines)
    if (!l.text.empty()) kept.push_back(l);
  return kept;
}

// The picture as the recogniser takes it: RGBA over white.
std::vector<unsigned char> Rgba(const testenv::PngImage& png) {
  std::vector<unsigned char> out(png.bgra.size());
  for (std::size_t i = 0; i + 3 < png.bgra.size(); i += 4) {
    // The formula takes colours that are not premultiplied. Black at alpha 128 becomes (0 * 128 +
    // 255 * 127) / 255 = 127, and alpha 0 gives pure white. The sum is at most 255 * 255, so the
    // result fits a byte.
    const int a = png.bgra[i + 3];
    auto over = [a](int c) { return static_cast<unsigned char>((c * a + 255 * (255 - a)) / 255); };
    out[i] = over(png.bgra[i + 2]), out[i + 1] = over(png.bgra[i + 1]), out[i + 2] = over(png.bgra[i]);
    out[i + 3] = 255;
  }
  return out;
}

// Fixture for the tests that need pictures drawn by convert or the tesseract program as the
// reference. A missing tool is a fatal failure in SetUp, so the test body does not run.
class OcrEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testtool::RequireTool("convert"));
    ASSERT_TRUE(testtool::RequireTool("tesseract"));
    dir = testenv::MakeTempDir("ocr");
  }

  // Draws the text as black on white and returns the picture's path. The text stands in single
  // quotes in a shell command, so it must not contain one; a newline in it starts a new printed
  // line. The check is EXPECT because gtest's ASSERT macros cannot be used in a function that
  // returns a value.
  std::string Label(const std::string& name, const std::string& font, int points, const std::string& text) {
    const std::string path = dir + "/" + name;
    const std::string cmd = "convert -background white -fill black -font " + font + " -pointsize " +
                            std::to_string(points) + " label:'" + text + "' -bordercolor white -border 24 " + path;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return path;
  }

  // boxes: the line boxes too (the tool's level-4 box); Tesseract's Korean words may reach past it.
  void ExpectSameAsTool(const std::string& png, const std::string& options, const plat::ocr::Languages& langs,
                        bool boxes) {
    const std::vector<ToolLine> want = ToolLines(png, options);
    // Without this check a picture that neither side can read would pass, as zero lines equal zero
    // lines.
    ASSERT_FALSE(want.empty()) << "the tool read nothing from " << png;
    const testenv::PngImage image = testenv::ReadPng(png);
    ASSERT_FALSE(image.IsNull());
    const std::vector<unsigned char> rgba = Rgba(image);
    std::vector<plat::ocr::Line> got;
    ASSERT_EQ(plat::ocr::Recognize(rgba.data(), image.width, image.height, langs, nullptr, got),
              plat::ocr::Status::Ok);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      std::wstring text;
      // The line's box is the union of its word boxes, so the start values are extremes that the
      // first word replaces. Words spanning 10..60 and 70..120 give a line from 10 to 120.
      int l = 1 << 30, t = 1 << 30, r = -1, b = -1;
      for (const plat::ocr::Word& w : got[i].words) {
        region::ocr::AppendWord(text, w.text);
        l = std::min(l, w.left), t = std::min(t, w.top), r = std::max(r, w.right), b = std::max(b, w.bottom);
      }
      EXPECT_EQ(plat::WideToUtf8(text), want[i].text) << "line " << i;
      if (!boxes) continue;
      EXPECT_NEAR(l, want[i].left, 2) << "line " << i;
      EXPECT_NEAR(t, want[i].top, 2) << "line " << i;
      EXPECT_NEAR(r, want[i].right, 2) << "line " << i;
      EXPECT_NEAR(b, want[i].bottom, 2) << "line " << i;
    }
  }

  std::string dir;
};

// The locale variables are set before ChooseLanguages so that the result does not depend on the
// machine's own settings. The tool gets no options here because its defaults, English and page
// segmentation mode 3, are the values expected of langs.
TEST_F(OcrEngine, EnglishLinesMatchTheTool) {
  Env lang("LANG", "en_US.UTF-8"), all("LC_ALL", nullptr), msg("LC_MESSAGES", nullptr), language("LANGUAGE", nullptr);
  Env data("TESSDATA_PREFIX", nullptr);
  const plat::ocr::Languages langs = plat::ocr::ChooseLanguages();
  ASSERT_TRUE(langs.found) << "install the Debian package tesseract-ocr-eng";
  EXPECT_EQ(langs.codes, "eng");
  EXPECT_EQ(langs.tag, L"en-US");
  EXPECT_EQ(langs.pageSegmentation, 3);
  const std::string png = Label("en.png", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 36,
                                "The quick brown fox\njumps over the lazy dog\nPack my box with five dozen");
  ExpectSameAsTool(png, "", langs, true);
}

// The options given to the tool must repeat what langs holds, both languages in the same order and
// mode 4, a single column of text. Otherwise the two sides would read the picture under different
// settings.
TEST_F(OcrEngine, KoreanLinesMatchTheToolInOneColumn) {
  Env lang("LANG", "ko_KR.UTF-8"), all("LC_ALL", nullptr), msg("LC_MESSAGES", nullptr), language("LANGUAGE", nullptr);
  Env data("TESSDATA_PREFIX", nullptr);
  const plat::ocr::Languages langs = plat::ocr::ChooseLanguages();
  ASSERT_TRUE(langs.found) << "install the Debian package tesseract-ocr-kor";
  EXPECT_EQ(langs.codes, "kor+eng");
  EXPECT_EQ(langs.tag, L"ko-KR");
  EXPECT_EQ(langs.pageSegmentation, 4);
  const std::string png = Label("ko.png", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 40,
                                "한국어 문장을 읽습니다\n텍스트 인식 시험");
  ExpectSameAsTool(png, "-l kor+eng --psm 4", langs, false);
}

// The encoding after the dot and the modifier after @ play no part in the result. Chinese needs
// the region to choose between two codes, "C" and "POSIX" count as English, and an unknown
// language has an empty code but still gets a tag.
TEST(OcrLanguages, LocalesMapToTesseractCodesAndTags) {
  struct Case {
    const char* locale;
    const char* code;
    const wchar_t* tag;
  };
  const Case cases[] = {
      {"ko_KR.UTF-8", "kor", L"ko-KR"}, {"en_US.UTF-8", "eng", L"en-US"}, {"ja_JP.UTF-8", "jpn", L"ja-JP"},
      {"zh_CN.UTF-8", "chi_sim", L"zh-CN"}, {"zh_TW.UTF-8", "chi_tra", L"zh-TW"}, {"de_DE@euro", "deu", L"de-DE"},
      {"C", "eng", L"en-US"}, {"POSIX", "eng", L"en-US"}, {"xx_YY", "", L"xx-YY"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::ocr::TesseractCode(c.locale), c.code) << c.locale;
    EXPECT_EQ(plat::ocr::LocaleTag(c.locale), c.tag) << c.locale;
  }
  // The entries of LANGUAGE come first, in their order. LC_MESSAGES then outranks LANG, so its "C"
  // adds en_US and de_DE does not appear in the list.
  Env language("LANGUAGE", "ja_JP:ko_KR"), all("LC_ALL", nullptr), msg("LC_MESSAGES", "C"), lang("LANG", "de_DE");
  EXPECT_EQ(plat::ocr::UserLocales(), (std::vector<std::string>{"ja_JP", "ko_KR", "en_US"}));
  // Japanese is not installed here: the next language, Korean, is used.
  Env data("TESSDATA_PREFIX", nullptr);
  const plat::ocr::Languages langs = plat::ocr::ChooseLanguages();
  struct stat st{};
  // The expectation holds where the Japanese data is absent from this path. With it installed,
  // ja_JP, the first entry of LANGUAGE, could be chosen, so the check is skipped.
  if (::stat("/usr/share/tesseract-ocr/5/tessdata/jpn.traineddata", &st) != 0) EXPECT_EQ(langs.codes, "kor+eng");
}

TEST_F(OcrEngine, NoOrDamagedTrainedDataIsNoLanguage) {
  Env lang("LANG", "en_US.UTF-8"), all("LC_ALL", nullptr), language("LANGUAGE", nullptr);
  const std::string empty = testenv::MakeTempDir("tessdata-empty");
  {
    // The inner block ends this setting before the second directory is put in its place.
    Env data("TESSDATA_PREFIX", empty.c_str());
    EXPECT_FALSE(plat::ocr::ChooseLanguages().found);
  }
  const std::string damaged = testenv::MakeTempDir("tessdata-damaged");
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // ChooseLanguages looks for it.
  std::ofstream(damaged + "/eng.traineddata") << "not trained data at all";
  Env data("TESSDATA_PREFIX", damaged.c_str());
  const plat::ocr::Languages langs = plat::ocr::ChooseLanguages();
  // A file with the right name is enough for the language to count as found. That its content is
  // unusable shows up later, when Recognize returns NoLanguage.
  ASSERT_TRUE(langs.found);
  std::vector<unsigned char> white(64 * 64 * 4, 255);
  std::vector<plat::ocr::Line> lines;
  EXPECT_EQ(plat::ocr::Recognize(white.data(), 64, 64, langs, nullptr, lines), plat::ocr::Status::NoLanguage);
}

TEST_F(OcrEngine, ASetCancelStopsInsideTheCall) {
  Env lang("LANG", "en_US.UTF-8"), all("LC_ALL", nullptr), language("LANGUAGE", nullptr), data("TESSDATA_PREFIX", nullptr);
  const std::string png = Label("c.png", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 36, "cancel me");
  const testenv::PngImage image = testenv::ReadPng(png);
  const std::vector<unsigned char> rgba = Rgba(image);
  // The flag is set before the call, so the outcome does not depend on how fast the engine reads.
  std::atomic<bool> cancel{true};
  std::vector<plat::ocr::Line> lines;
  EXPECT_EQ(plat::ocr::Recognize(rgba.data(), image.width, image.height, plat::ocr::ChooseLanguages(), &cancel, lines),
            plat::ocr::Status::Cancelled);
  EXPECT_TRUE(lines.empty());
}

}  // namespace
