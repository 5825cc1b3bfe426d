// The batch dialog's option controls: what each reading stores, and which controls are live.
#include <gtest/gtest.h>

#include "viewer/output/convert_option_rules.h"

using output::ConvertOptions;
using output::ConvertResize;
using output::kDupBackupOverwrite;
using output::kDupOverwrite;
using output::kExifKeepAll;
using output::kOutAvif;
using output::kOutBmp;
using output::kOutJpeg;
using output::kOutPng;
using output::kOutTiff;
using output::kOutWebp;
using output::kResizeCropCanvas;
using output::kResizeFitWidth;
using output::kResizeNone;
using output::kResizePadCanvas;
using output::OutputFormat;

namespace {

using output::convertdialog::ConvertControlValues;

// Each text goes into both edits, which treat it differently. Quality is held to 1 to 100, so 0
// becomes 1 and 250 becomes 100, while the width takes 0 and 250 as they are. Text that isn't
// wholly a non-negative number in range, such as 12x, -5 or eleven nines, leaves both fields
// alone. A leading space is accepted.
TEST(ConvertOptionRules, QualityAndSizesReadFromTheirEdits) {
  const struct {
    std::wstring text;
    int before, quality, width;
  } cases[] = {
      {L"0", 90, 1, 0},       {L"1", 90, 1, 1},       {L"55", 90, 55, 55}, {L"100", 90, 100, 100},
      {L"250", 90, 100, 250}, {L"", 70, 70, 1920},    {L"abc", 70, 70, 1920}, {L"12x", 70, 70, 1920},
      {L"-5", 70, 70, 1920},  {L"99999999999", 70, 70, 1920}, {L" 42", 90, 42, 42},
  };
  for (const auto& c : cases) {
    ConvertOptions o;
    // The starting quality differs from the expected one where a number is read, and equals it
    // where the text is refused. The width shows a refusal by its default of 1920.
    o.quality = c.before;
    ConvertControlValues v;
    v.qualityText = c.text;
    v.widthText = c.text;
    output::convertdialog::ReadOptionValues(v, o);
    EXPECT_EQ(o.quality, c.quality) << c.before << " then " << c.text.size() << " chars";
    EXPECT_EQ(o.width, c.width);
    EXPECT_EQ(o.height, 1080) << "an empty height edit keeps the height";
  }
}

TEST(ConvertOptionRules, ChoicesOutsideTheirRangeKeepTheField) {
  // These three fields are given a value first, so a reading that stored something for an empty
  // selection would show.
  ConvertOptions o;
  o.rotation = 2;
  o.format = kOutWebp;
  o.duplicateMode = kDupOverwrite;
  ConvertControlValues v;  // nothing selected anywhere
  // The folder text is cut to 1023 characters, so 2000 go in and 1023 come out.
  v.otherFolder = std::wstring(2000, L'd');
  output::convertdialog::ReadOptionValues(v, o);
  EXPECT_EQ(o.rotation, 2);
  EXPECT_EQ(o.format, kOutWebp);
  EXPECT_EQ(o.duplicateMode, kDupOverwrite);
  EXPECT_EQ(o.outputLocation, 0);
  EXPECT_EQ(o.otherFolder.size(), 1023u);
  EXPECT_TRUE(o.subFolderName.empty()) << "an empty subfolder edit is stored as empty";
  // The second reading mixes good and bad choices to show that one refused index doesn't stop the
  // others. Format 7 and metadata 3 lie past their lists and keep WebP and kExifKeepAll, while the
  // rotation, resize, duplicate and location values are taken.
  v.rotationRadio = 4;
  v.formatIndex = 7;
  v.resizeIndex = 5;
  v.duplicateIndex = 2;
  v.metadataIndex = 3;
  v.locationRadio = 2;
  output::convertdialog::ReadOptionValues(v, o);
  EXPECT_EQ(o.rotation, 4);
  EXPECT_EQ(o.format, kOutWebp);
  EXPECT_EQ(o.resizeMode, kResizePadCanvas);
  EXPECT_EQ(o.duplicateMode, kDupBackupOverwrite);
  EXPECT_EQ(o.metadataMode, kExifKeepAll);
  EXPECT_EQ(o.outputLocation, 2);
}

// The padding rows differ by one setting at a time. The fill colour is dead only when the padding
// can really be transparent: PNG, alpha kept and transparency chosen. The transparency box needs
// padding, PNG and alpha. The size edits go dead only without a resize. The metadata choice is
// dead in the WebP and AVIF rows, and live for BMP.
TEST(ConvertOptionRules, DependentControlsFollowResizeFormatAndAlpha) {
  const struct {
    ConvertResize resize;
    OutputFormat format;
    bool alpha, transparent;
    bool size, colour, transparency, metadata;
  } cases[] = {
      {kResizeNone, kOutPng, true, false, false, false, false, true},
      {kResizeFitWidth, kOutWebp, true, false, true, false, false, false},
      {kResizePadCanvas, kOutPng, true, true, true, false, true, true},
      {kResizePadCanvas, kOutJpeg, true, true, true, true, false, true},
      {kResizePadCanvas, kOutPng, false, true, true, true, false, true},
      {kResizePadCanvas, kOutPng, true, false, true, true, true, true},
      {kResizeCropCanvas, kOutTiff, true, true, true, false, false, true},
      {kResizeNone, kOutAvif, true, false, false, false, false, false},
      {kResizeNone, kOutBmp, true, false, false, false, false, true},
  };
  for (const auto& c : cases) {
    ConvertOptions o;
    o.resizeMode = c.resize;
    o.format = c.format;
    o.keepAlpha = c.alpha;
    o.transparentPad = c.transparent;
    const auto e = output::convertdialog::OptionEnables(o);
    EXPECT_EQ(e.size, c.size) << int(c.resize) << "/" << int(c.format);
    EXPECT_EQ(e.colour, c.colour) << int(c.resize) << "/" << int(c.format);
    EXPECT_EQ(e.transparency, c.transparency) << int(c.resize) << "/" << int(c.format);
    EXPECT_EQ(e.metadata, c.metadata) << int(c.resize) << "/" << int(c.format);
  }
}

// The first argument decides whether the number counts at all: with false, even the valid 1
// changes nothing. The refused calls follow an accepted 2, so a reset to the default would show,
// and the last call proves that the field can still change.
TEST(ConvertOptionRules, OnlyAStoredNumberZeroToTwoSetsTheDuplicateChoice) {
  ConvertOptions o;
  output::convertdialog::ApplyStoredDupMode(true, 2, o);
  EXPECT_EQ(o.duplicateMode, kDupBackupOverwrite);
  output::convertdialog::ApplyStoredDupMode(true, 3, o);
  EXPECT_EQ(o.duplicateMode, kDupBackupOverwrite);
  output::convertdialog::ApplyStoredDupMode(false, 1, o);
  EXPECT_EQ(o.duplicateMode, kDupBackupOverwrite);
  output::convertdialog::ApplyStoredDupMode(true, 1, o);
  EXPECT_EQ(o.duplicateMode, kDupOverwrite);
}

}  // namespace
