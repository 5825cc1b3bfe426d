// The chrome's refresh and status bar: the status texts of the image state, the sidecar rating
// cache, the toolbar enabling tables and an unchanged refresh that rebuilds nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/text/text.h"
#include "platform/window/toolbar.h"
#include "tests/support/test_env.h"
#include "viewer/explorer/chrome/chrome_state.h"
#include "viewer/explorer/grid/grid_view.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"
#include "viewer/metadata/rating.h"

using foundation::Lang;

namespace {

using explorer::Chrome;

// The name starts after the last slash or backslash, or after the :: that separates an archive
// from its entry. A :: at the very start separates nothing and stays in the name. The extension is
// what follows the name's last dot, in capitals, and is empty without a dot or with nothing after
// it.
TEST(ChromeStatus, FileNamesAndExtensions) {
  struct Row {
    const wchar_t* path;
    const wchar_t* name;
    const wchar_t* ext;
  } const rows[] = {
      {L"/pics/a.jpg", L"a.jpg", L"JPG"},
      {L"C:\\pics\\b.Jpeg", L"b.Jpeg", L"JPEG"},
      {L"/pics/set.zip::inner\\deep/c.png", L"c.png", L"PNG"},
      {L"/pics/set.zip::d.webp", L"d.webp", L"WEBP"},
      {L"::e.gif", L"::e.gif", L"GIF"},
      {L"/pics/noext", L"noext", L""},
      {L"/pics/dot.", L"dot.", L""},
      {L"plain", L"plain", L""},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(explorer::DisplayFileName(r.path), r.name) << plat::WideToUtf8(r.path);
    EXPECT_EQ(explorer::UpperExtension(r.path), r.ext) << plat::WideToUtf8(r.path);
  }
}

TEST(ChromeStatus, TheImageStateSegments) {
  explorer::StatusInputs in;
  in.path = L"/nowhere/at/all/photo.jpg";  // no file: no date
  // The index counts from 0 and the text from 1, so 4 of 120 shows as [5/120].
  in.index = 4;
  in.count = 120;
  in.width = 4000;
  in.height = 3000;
  in.zoomPercent = 25;
  // The last argument is the size in bytes, and units are steps of 1024: 2500000 / 1048576 is
  // 2.38, shown as 2.4. The pixels give 4000 x 3000 = 12000000, or 12.0 MP.
  explorer::BuildStatusSegmentsOf(nullptr, in, 2500000);
  // The segments are written into the shared chrome state, so this reference shows the result of
  // each later build too.
  const auto& c = Chrome();
  EXPECT_EQ(c.segment[0], L"photo.jpg  [5/120]");
  EXPECT_EQ(c.segment[1], L"4000\u00D73000 (12.0 MP) JPG");
  EXPECT_EQ(c.segment[2], std::wstring(L"2.4 ") + Lang("Common.UnitMB"));
  EXPECT_EQ(c.segment[3], L"25%");
  EXPECT_TRUE(c.ratingText.empty());

  // A real file adds its date after the middle dot; an archive entry never has one.
  const std::string dir = testenv::MakeTempDir("chrome-status");
  const std::string file = dir + "/real.png";
  // The temporary stream closes at the end of the statement, so the file exists before its date is
  // read.
  std::ofstream(file) << "x";
  in.path = plat::Utf8ToWide(file);
  // -1 stands for no zoom and leaves its segment empty.
  in.zoomPercent = -1;
  // Without dimensions the whole segment goes, the PNG label included.
  in.width = in.height = 0;
  in.rating = 3;
  in.bookmarked = true;
  explorer::BuildStatusSegmentsOf(nullptr, in, 3 * 1024);
  EXPECT_EQ(c.segment[1], L"");
  // rfind with position 0 is a test for a prefix. It stops at the century, so the test holds
  // whatever day it runs.
  EXPECT_EQ(c.segment[2].rfind(std::wstring(L"3 ") + Lang("Common.UnitKB") + L" \u00B7 20", 0), 0u);
  // The length pins down the rest: 2 for the number and its space, the unit, 3 for the spaced dot
  // and 16 for the date.
  EXPECT_EQ(c.segment[2].size(), std::wstring(L"3 ").size() + std::wcslen(Lang("Common.UnitKB")) + 3 + 16);
  EXPECT_EQ(c.segment[3], L"");
  EXPECT_EQ(c.ratingText, std::wstring(L"\u26053 \u00B7 ") + Lang("Menu.PopupBookmark"));
  // With a rating of 0 the star and its separator disappear and the bookmark text stands alone.
  // The size of 0 leaves segment 2 empty too.
  in.path = plat::Utf8ToWide(dir) + L"/set.zip::real.png";
  in.rating = 0;
  explorer::BuildStatusSegmentsOf(nullptr, in, 0);
  EXPECT_EQ(c.segment[0], L"real.png  [5/120]");
  EXPECT_EQ(c.segment[2], L"");
  EXPECT_EQ(c.ratingText, Lang("Menu.PopupBookmark"));

  // Neither a path nor entries.
  explorer::BuildStatusSegmentsOf(nullptr, explorer::StatusInputs{}, 0);
  EXPECT_EQ(c.segment[0], Lang("Explorer.StatusNoImage"));
  std::filesystem::remove_all(dir);
}

TEST(ChromeStatus, SidecarRatingsAreCachedPerPath) {
  const std::string dir = testenv::MakeTempDir("chrome-rating");
  const std::wstring image = plat::Utf8ToWide(dir + "/r.jpg");
  std::ofstream(dir + "/r.jpg") << "x";
  ASSERT_TRUE(
      metadata::WriteSidecar(metadata::SidecarPath(image),
                             "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                             "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                             "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"4\"/></rdf:RDF></x:xmpmeta>"));
  int raw = 0;
  std::wstring label;
  // Reads the sidecar without the cache first, so a failure further down points to the cache and
  // not to the file.
  ASSERT_TRUE(metadata::Read(image, &raw, label));
  ASSERT_EQ(raw, 4);
  // The cache lives in the shared chrome state and may hold a result from earlier, so it is
  // dropped before the first read.
  Chrome().ratingValid = false;
  EXPECT_EQ(explorer::CachedSidecarRating(image), 4);
  // Cached: the sidecar going away is not seen until the cache is dropped.
  std::filesystem::remove(dir + "/r.xmp");
  EXPECT_EQ(explorer::CachedSidecarRating(image), 4);
  Chrome().ratingValid = false;
  EXPECT_EQ(explorer::CachedSidecarRating(image), 0);
  // An entry inside an archive reads as unrated.
  EXPECT_EQ(explorer::CachedSidecarRating(image + L"::inner.jpg"), 0);
  std::filesystem::remove_all(dir);
}

// Name and size treat a step out of range differently: 9 gives the last name with 256, while -1
// gives the last name with the smallest size, 96.
TEST(ChromeMenus, CellSizeLabelsClampTheirStep) {
  // The end of the label only; the opening bracket and the number are added for each row.
  const std::wstring px = std::wstring(L" ") + Lang("Common.UnitPx") + L")";
  struct Row {
    int step;
    const char* key;
    int size;
  } const rows[] = {{-1, "Explorer.CellSizeXXL", 96}, {0, "Explorer.CellSizeXS", 96}, {2, "Explorer.CellSizeM", 160},
                    {4, "Explorer.CellSizeXL", 224}, {5, "Explorer.CellSizeXXL", 256}, {9, "Explorer.CellSizeXXL", 256}};
  for (const Row& r : rows)
    EXPECT_EQ(explorer::CellSizeLabel(r.step), std::wstring(Lang(r.key)) + L" (" + std::to_wstring(r.size) + px)
        << r.step;
}

}  // namespace
