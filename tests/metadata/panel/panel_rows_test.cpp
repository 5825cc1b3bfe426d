// The metadata panel's rows and their text export: the simple and the detailed view, the
// generation section in the panel and in the export, and the long-setting rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/foundation/lang.h"
#include "viewer/metadata/exif_panel.h"

using foundation::Lang;
using metadata::ExifInfo;
using metadata::ExifPanel;

namespace {

// Returns a std::wstring rather than the raw lookup result so the tests can join it with + to
// literals. Expected lines are built from the looked-up labels, so they follow the loaded language
// instead of fixing English text.
std::wstring L_(const wchar_t* key) { return Lang(key); }

class PanelRows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { foundation::Initialize(); }
};

// The values are already display text, so tests built on this record check how rows are composed,
// not how tags are decoded.
ExifInfo Camera() {
  ExifInfo info;
  info.fileName = L"cam.jpg";
  info.fileSize = L"12.00 KB";
  info.dimensions = L"64 x 48";
  info.formatName = L"JPEG";
  info.make = L"Vrell Optics";
  info.model = L"VX-100";
  info.exposureTime = L"1/125 sec";
  info.fNumber = L"f/2.8";
  info.iso = L"200";
  info.gpsLatitudeText = L"37.550000\u00B0 N";
  info.gpsLongitudeText = L"126.990000\u00B0 E";
  info.parsed = true;
  return info;
}

// The negative prompt "blurry" appears in no other field, not even in the raw parameters text, so
// meeting that word in a row or in the export can only come from sdNegative.
ExifInfo A1111(const std::wstring& prompt) {
  ExifInfo info;
  info.fileName = L"gen.png";
  info.hasSd = true;
  info.sdTool = L"A1111";
  info.sdPrompt = prompt;
  info.sdNegative = L"blurry";
  info.sdParametersText = prompt + L"\nSteps: 20, Sampler: Euler a";
  // Sampler stands second here but last in the digest the panel test expects, which shows that the
  // digest has its own order and does not copy this list.
  for (const auto& [k, v] : std::vector<std::pair<std::wstring, std::wstring>>{
           {L"Steps", L"20"}, {L"Sampler", L"Euler a"}, {L"CFG scale", L"7"}, {L"Seed", L"1234"}, {L"Model", L"sdxl"}})
    info.sdParams.emplace_back(k, v);
  return info;
}

TEST_F(PanelRows, TheExportFramesTitlesAndListsLabelTabValueLinesInOrder) {
  ExifPanel panel;
  panel.info = Camera();
  std::wstring text;
  ASSERT_TRUE(panel.FormatAsText(text));
  const std::wstring file = L"\u2501\u2501 " + L_(L"Exif.SectionFile") + L" \u2501\u2501\r\n";
  // Make and model are two fields but one exported line, joined by a blank.
  const std::wstring model = L_(L"Exif.Model") + L"\tVrell Optics VX-100\r\n";
  const std::wstring exposure = L_(L"Exif.ExposureTime") + L"\t1/125 sec\r\n";
  const std::wstring fnum = L_(L"Exif.FNumber") + L"\tf/2.8\r\n";
  const std::wstring lat = L_(L"Exif.GpsLatitude") + L"\t37.550000\u00B0 N\r\n";
  const std::wstring image = L_(L"Exif.ImageInfo") + L"\t64 x 48 (JPEG)\r\n";
  std::size_t at = 0;
  // Each search starts behind the previous hit, so a line that exists but stands too early is
  // reported as missing. The order checked is the one in this list, not the order of the
  // declarations above.
  for (const std::wstring* line : {&file, &image, &model, &exposure, &fnum, &lat}) {
    const std::size_t found = text.find(*line, at);
    ASSERT_NE(found, std::wstring::npos) << "missing or out of order";
    at = found + line->size();
  }
  EXPECT_EQ(text.find(L"Exif."), std::wstring::npos);  // every label is in the language files
  EXPECT_EQ(text.find(L"\r\n\r\n"), std::wstring::npos);  // the spacer rows add nothing
  ExifPanel empty;
  // The string still holds the camera export at this point, so finding it empty afterwards proves
  // that a failed export clears its output.
  EXPECT_FALSE(empty.FormatAsText(text));
  EXPECT_TRUE(text.empty());
}

TEST_F(PanelRows, TheSimpleViewShowsTheSummaryOnlyUntilTheFullMetadataArrives) {
  const ExifInfo info = Camera();
  std::vector<ExifPanel::Row> rows;
  // With true the camera, exposure and GPS values are held back although the record already has
  // them, leaving the name row and the size row.
  ExifPanel::BuildSimpleRows(info, true, rows);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].value, L"cam.jpg");
  EXPECT_EQ(rows[1].value, L"12.00 KB \u00B7 64 x 48 (JPEG)");
  rows.clear();
  ExifPanel::BuildSimpleRows(info, false, rows);
  std::vector<std::wstring> values;
  for (const auto& r : rows) values.push_back(r.value);
  // Related fields share a row: the exposure values are joined by a middle dot, and the stored
  // "200" gains its "ISO " prefix only here.
  EXPECT_EQ(values, (std::vector<std::wstring>{L"cam.jpg", L"12.00 KB \u00B7 64 x 48 (JPEG)", L"Vrell Optics VX-100",
                                               L"1/125 sec \u00B7 f/2.8 \u00B7 ISO 200",
                                               L"37.550000\u00B0 N 126.990000\u00B0 E"}));
  for (const auto& r : rows) EXPECT_FALSE(r.isHeader || r.isBlock || r.isSubLabel || r.isLink);
}

TEST_F(PanelRows, TheGenerationSectionShowsADigestAndAPreviewInThePanelAndEverythingInTheExport) {
  std::wstring prompt;
  // The thousand lines come to 8890 characters, so a prompt passed uncut into a panel row would
  // clearly break the 200-character bound below.
  for (int i = 0; i < 1000; ++i) prompt += L"line " + std::to_wstring(i) + L"\n";
  const ExifInfo info = A1111(prompt);
  std::vector<ExifPanel::Row> rows;
  ExifPanel::BuildDetailRows(info, rows, false);
  bool digest = false, link = false, model = false;
  for (const auto& r : rows) {
    // Model is not part of the digest; it gets a labelled row of its own, which the next line
    // looks for.
    digest = digest || (r.isBlock && r.value == L"Steps 20  \u00B7  CFG scale 7  \u00B7  Seed 1234  \u00B7  Sampler Euler a");
    model = model || (r.label == L"Model:" && r.value == L"sdxl");
    if (r.isLink) {
      link = true;
      EXPECT_EQ(r.label, L"\u25B8 " + L_(L"Exif.SdViewFull"));
    }
    if (r.isBlock) EXPECT_LT(r.value.size(), 200u) << "a panel block is a preview";
    EXPECT_EQ(r.value.find(L"blurry"), std::wstring::npos) << "no negative prompt in the panel";
  }
  // The loop only collects flags because row positions are not fixed. Without this check a missing
  // link row would pass unnoticed, since the test of its label would never run.
  EXPECT_TRUE(digest && link && model);
  ExifPanel panel;
  panel.info = info;
  std::wstring text;
  ASSERT_TRUE(panel.FormatAsText(text));
  // The prompt already ends in a bare newline and the export adds its own line end after it, so
  // the text must come through unshortened and with its inner newlines unchanged.
  EXPECT_NE(text.find(L"[" + L_(L"Exif.SdPrompt") + L"]\r\n" + prompt + L"\r\n"), std::wstring::npos);
  EXPECT_NE(text.find(L"Steps:\t20\r\n"), std::wstring::npos);
  EXPECT_NE(text.find(L"[" + L_(L"Exif.SdNegative") + L"]\r\nblurry\r\n"), std::wstring::npos);
  // The link makes sense only where it can be clicked, so the export must leave it out.
  EXPECT_EQ(text.find(L_(L"Exif.SdViewFull")), std::wstring::npos);
}

TEST_F(PanelRows, ALongSettingBecomesOneBlockRow) {
  struct Case {
    std::size_t valueLength;
    bool block;
  };
  // These two lengths sit on either side of the switch. With the key in front, "Sampler: " plus 53
  // characters makes 62 and stays a label and value row; 54 makes 63 and becomes a block.
  for (const Case c : {Case{53, false}, Case{54, true}}) {
    std::vector<ExifPanel::Row> rows;
    const std::wstring value(c.valueLength, L'v');
    ExifPanel::AppendParamRow(rows, L"Sampler", value);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].isBlock, c.block) << c.valueLength;
    if (c.block)
      EXPECT_EQ(rows[0].value, L"Sampler: " + value);
    else
      EXPECT_EQ(rows[0].label, L"Sampler:");
  }
}

TEST_F(PanelRows, RawGenerationTextShowsAPreviewAndTheLinkInThePanelAndTheWholeTextInTheExport) {
  ExifInfo info;
  info.sdTool = L"ComfyUI";
  // Only the tool name and the raw text are set, with no prompt or split settings, so the builder
  // has nothing but this text to show.
  info.sdParametersText = std::wstring(5000, L'x');
  std::vector<ExifPanel::Row> rows;
  ExifPanel::BuildDetailRows(info, rows, false);
  // The exact count also protects the indexing below: header, tool name, preview, link.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_TRUE(rows[0].isHeader);
  EXPECT_EQ(rows[1].value, L"ComfyUI");
  EXPECT_TRUE(rows[2].isBlock);
  // Comparing with PreviewText keeps the cut length out of this test, so changing that length does
  // not break it.
  EXPECT_EQ(rows[2].value, ExifPanel::PreviewText(info.sdParametersText));
  EXPECT_TRUE(rows[3].isLink);
  ExifPanel panel;
  panel.info = info;
  std::wstring text;
  ASSERT_TRUE(panel.FormatAsText(text));
  EXPECT_NE(text.find(info.sdParametersText + L"\r\n"), std::wstring::npos);
}

}  // namespace
