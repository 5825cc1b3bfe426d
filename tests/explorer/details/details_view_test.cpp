// The explorer's details list as a real owner-data list control over a list model filled here,
// headless: the texts and badges it hands out through the control, its columns at each DPI,
// the selection put back by path after a reload, label edits, column clicks and the dark
// header drawn through the layer's GDI.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "platform/window/gdi.h"
#include "platform/window/image_list.h"
#include "platform/window/list_view.h"
#include "platform/window/messages.h"
#include "platform/window/resources.h"
#include "platform/window/vkeys.h"
#include "platform/window/window.h"
#include "tests/support/log_capture.h"
#include "tests/support/message_pump.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"
#include "viewer/explorer/details/details_view.h"
#include "viewer/explorer/details/details_wire.h"
#include "viewer/explorer/pane/list_model.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"

using foundation::Lang;

namespace {

constexpr wchar_t kHostClass[] = L"PellavoDetailsTestHost";
// Set before the view is created and cleared after it is destroyed, so notifications sent during
// either step still reach the view. While it is null, HostProc leaves everything to
// DefWindowProcW.
explorer::ExpDetailsView* g_view = nullptr;

// Stands in for the pane that owns the list. A list control sends WM_NOTIFY to its parent, so
// requests for row texts and images arrive here and go on to OnNotify. When that returns true, its
// result has to be the window procedure's answer, since the control acts on it; otherwise the
// default handling runs.
LRESULT HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NOTIFY && g_view) {
    LRESULT result = 0;
    if (g_view->OnNotify(reinterpret_cast<const NMHDR*>(lParam), &result)) return result;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

std::wstring W(const std::string& s) { return plat::Utf8ToWide(s); }

// Fills the file with the letter x, so only its size and name mean anything; the content is not an
// image even when the name ends in .png.
void WriteFile(const std::string& path, size_t bytes) {
  std::ofstream f(path, std::ios::binary);
  f << std::string(bytes, 'x');
}

// Sets a file's modified time to a local date and time.
void SetLocalTime(const std::string& path, int year, int month, int day, int hour, int minute) {
  // tm counts years from 1900 and months from 0, so May 2024 is stored as 124 and 4. With tm_isdst
  // at -1, mktime works out daylight saving for that date itself; a fixed 0 could shift a summer
  // time by an hour in some zones.
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_isdst = -1;
  const time_t when = mktime(&t);
  // The first entry is the access time and the second the modified time; both get the same moment.
  struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class DetailsViewTest : public ::testing::Test {
 protected:
  // The Qt application has to exist before any window is made, and the host class needs
  // registering once for the whole suite, not once per test.
  static void SetUpTestSuite() {
    testenv::EnsureQtApp();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = HostProc;
    wc.lpszClassName = kHostClass;
    RegisterClassExW(&wc);
  }

  // Builds in dependency order: the host window, the files, the model, then the view, which is
  // handed a pointer to the model. g_view is set just before Create so that the host can already
  // answer what the control asks while it is being made.
  void SetUp() override {
    host = CreateWindowExW(0, kHostClass, L"", WS_POPUP | WS_VISIBLE, 0, 0, 900, 600, nullptr, nullptr, nullptr,
                           nullptr);
    ASSERT_NE(host, nullptr);
    folder = testenv::MakeTempDir("details");
    WriteFile(folder + "/a.png", 2048);
    WriteFile(folder + "/b.jpg", 1048576);
    WriteFile(folder + "/c.gif", 1);
    SetLocalTime(folder + "/a.png", 2024, 5, 1, 12, 34);
    // Sizes go to the model as numbers beside the paths and match what was written to disk.
    SetPaths({W(folder + "/a.png"), W(folder + "/b.jpg"), W(folder + "/c.gif")}, {2048, 1048576, 1});
    g_view = &view;
    ASSERT_TRUE(view.Create(host, 96, &model, nullptr));
    ShowWindow(view.window, SW_SHOW);
    // At 96 DPI the five columns add up to 240 + 60 + 110 + 90 + 130 = 630 pixels, so a width of
    // 800 leaves bare header to the right of them. The last test depends on that gap.
    MoveWindow(view.window, 0, 0, 800, 500, TRUE);
  }
  // The view goes first, while its parent window and g_view are still there for its last
  // notifications. g_view is cleared before the host is destroyed, so messages from that step do
  // not reach a view without a window.
  void TearDown() override {
    view.Destroy();
    g_view = nullptr;
    if (host) DestroyWindow(host);
  }

  // Replaces the list's content and rebuilds the model from it. Paths and sizes belong together by
  // index, so both vectors need the same length. The view is not told: a test that calls this
  // after SetUp must call view.Reload itself, and chooses there whether the selection is kept.
  void SetPaths(std::vector<std::wstring> paths, std::vector<std::uint64_t> sizes) {
    {
      // Both vectors change under one lock so that a reader holding the mutex cannot see new paths
      // with old sizes. The inner block releases it before the model is rebuilt.
      std::lock_guard<std::mutex> lock(list.Mutex());
      list.paths = std::move(paths);
      list.sizes = std::move(sizes);
    }
    model.list = &list;
    model.Rebuild();
  }
  // The up item and one folder tile ahead of the files.
  void WithUpAndTile() {
    // The up item becomes row 0 and the folder row 1, so a file's row in the control is its model
    // index plus 2: b.jpg has index 1 and sits in row 3. Callbacks and FocusedIndex speak in model
    // indices, while messages to the control use rows.
    view.SetUpItem(true, L"Up");
    view.SetTiles({explorer::GridTile{W(folder + "/sub"), L"sub"}}, {});
    view.Reload(false);
  }

  // Asks the control rather than the view. With owner data the control holds no texts, so the
  // request travels through HostProc to OnNotify and back. The zeroed buffer makes an unanswered
  // request read as an empty string.
  std::wstring Text(int item, int column) {
    wchar_t buffer[256] = {};
    LVITEMW it{};
    it.iSubItem = column;
    it.pszText = buffer;
    it.cchTextMax = 256;
    SendMessageW(view.window, LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it));
    return buffer;
  }
  // Starts from -1 so that a request nobody fills in cannot pass for image 0, which is the folder
  // icon.
  int Image(int item) {
    LVITEMW it{};
    it.mask = LVIF_IMAGE;
    it.iItem = item;
    it.iImage = -1;
    SendMessageW(view.window, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    return it.iImage;
  }
  int Count() { return static_cast<int>(SendMessageW(view.window, LVM_GETITEMCOUNT, 0, 0)); }
  int ColumnWidth(int c) { return static_cast<int>(SendMessageW(view.window, LVM_GETCOLUMNWIDTH, c, 0)); }

  HWND host = nullptr;
  std::string folder;
  // The order of these three matters: model points at list and view at model, and members are
  // destroyed in reverse, so the view goes before what it reads.
  filelist::FileList list;
  explorer::ListModel model;
  explorer::ExpDetailsView view;
};

// Reads the bitmap's memory directly, so it needs a 32-bit DIB section stored top row first, and
// width must be the bitmap's real width: at 32 bits a row has no padding, which makes y * width +
// x the right offset.
std::uint32_t Pixel(HBITMAP bitmap, int x, int y, int width) {
  BITMAP info{};
  GetObjectW(bitmap, sizeof info, &info);
  return static_cast<const std::uint32_t*>(info.bmBits)[y * width + x];
}
// A COLORREF keeps red in the lowest byte, a 32-bit DIB pixel keeps blue there, so the two ends
// change places. RGB(41, 128, 185) becomes 0xFF2980B9 with the default alpha.
std::uint32_t Bgra(COLORREF c, std::uint32_t alpha = 0xFF) {
  return alpha << 24 | static_cast<std::uint32_t>(GetRValue(c)) << 16 | static_cast<std::uint32_t>(GetGValue(c)) << 8 |
         GetBValue(c);
}

// The last cases fix what exact means: HEICS is grey although HEIC has a colour, PN does not match
// as a beginning of PNG, and lower-case png is grey too, so callers must pass the type in upper
// case.
TEST(DetailsTexts, BadgeGroupsTakeTheFirstExactMatchAndGreyOtherwise) {
  const struct {
    const wchar_t* type;
    COLORREF colour;
  } cases[] = {{L"PNG", RGB(41, 128, 185)},   {L"APNG", RGB(41, 128, 185)},  {L"JPG", RGB(230, 126, 34)},
               {L"JPEG", RGB(230, 126, 34)},  {L"GIF", RGB(142, 68, 173)},   {L"WEBP", RGB(22, 160, 133)},
               {L"HEIC", RGB(39, 174, 96)},   {L"HEICS", RGB(127, 140, 141)}, {L"TIFF", RGB(52, 73, 94)},
               {L"SVGZ", RGB(194, 24, 91)},   {L"CB7", RGB(141, 110, 99)},   {L"3FR", RGB(192, 57, 43)},
               {L"", RGB(127, 140, 141)},     {L"png", RGB(127, 140, 141)},  {L"PN", RGB(127, 140, 141)}};
  for (const auto& c : cases) EXPECT_EQ(explorer::BadgeColour(c.type), c.colour) << plat::WideToUtf8(c.type);
}

TEST(DetailsTexts, SizeTextsRoundAsTheColumnShowsThem) {
  const struct {
    std::uint64_t bytes;
    const wchar_t* text;
  } cases[] = {{0, L"0 KB"},           {1, L"1 KB"},          {2048, L"2 KB"},          {1048575, L"1024 KB"},
               {1048576, L"1.0 MB"},   {1572864, L"1.5 MB"},  {1073741824, L"1.00 GB"}, {1073741823, L"1024.0 MB"},
               {5368709120ull, L"5.00 GB"}};
  for (const auto& c : cases) EXPECT_EQ(explorer::SizeText(c.bytes), c.text) << c.bytes;
  EXPECT_EQ(explorer::ModifiedTimeText(2024, 5, 1, 12, 34), L"2024-05-01 12:34");
}

// Two steps lead from a click to a command. The column gives a sort type, with -1 for the
// dimensions column, which has no sort. That type is then compared with the current one: asking
// for type 2 while 0 is active sorts by size, asking for it while 2 is active reverses the order.
TEST(DetailsTexts, ColumnClicksAskForTheirSortAndTurnTheOrderRound) {
  EXPECT_EQ(explorer::DetailsColumnSortType(0), 0);
  EXPECT_EQ(explorer::DetailsColumnSortType(1), 3);
  EXPECT_EQ(explorer::DetailsColumnSortType(2), -1);
  EXPECT_EQ(explorer::DetailsColumnSortType(3), 2);
  EXPECT_EQ(explorer::DetailsColumnSortType(4), 1);
  EXPECT_EQ(explorer::DetailsSortCommand(2, 0), cmdid::kSortSize);
  EXPECT_EQ(explorer::DetailsSortCommand(2, 2), cmdid::kSortReverse);
  EXPECT_EQ(explorer::DetailsSortCommand(0, 2), cmdid::kSortName);
  EXPECT_EQ(explorer::DetailsSortCommand(1, 0), cmdid::kSortDateModified);
  EXPECT_EQ(explorer::DetailsSortCommand(3, 0), cmdid::kSortExtension);
}

TEST(DetailsBadges, BadgeIsFilledFramedLetteredAndHasClearCorners) {
  testenv::EnsureQtApp();
  const COLORREF png = RGB(41, 128, 185);
  HBITMAP badge = explorer::ExpDetailsView::MakeBadgeBitmap(16, L"PNG", png);
  ASSERT_NE(badge, nullptr);
  // A whole pixel of 0 means the alpha is 0 as well, so the four corners are transparent and not
  // merely black.
  EXPECT_EQ(Pixel(badge, 0, 0, 16), 0u);
  EXPECT_EQ(Pixel(badge, 15, 0, 16), 0u);
  EXPECT_EQ(Pixel(badge, 0, 15, 16), 0u);
  EXPECT_EQ(Pixel(badge, 15, 15, 16), 0u);
  // The frame is the fill at seven tenths in integer arithmetic: 41, 128 and 185 become 28, 89 and
  // 129. The pixel at (1, 1) is already plain fill, so the frame is one pixel wide there.
  EXPECT_EQ(Pixel(badge, 5, 0, 16), Bgra(RGB(41 * 7 / 10, 128 * 7 / 10, 185 * 7 / 10)));
  EXPECT_EQ(Pixel(badge, 1, 1, 16), Bgra(png));
  // White letters somewhere in the middle rows.
  int light = 0;
  // Looks at the blue byte alone. The fill's blue is 185, below the limit of 0xE0 (224), so only
  // pixels lightened by the lettering are counted. The exact shape is left open because it depends
  // on the font.
  for (int y = 4; y < 12; ++y)
    for (int x = 1; x < 15; ++x) light += (Pixel(badge, x, y, 16) & 0xFF) > 0xE0 ? 1 : 0;
  EXPECT_GT(light, 0);
  DeleteObject(badge);
  // No text: the colour alone; four emoji are drawn without harm.
  HBITMAP plain = explorer::ExpDetailsView::MakeBadgeBitmap(16, L"", RGB(127, 140, 141));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(Pixel(plain, 8, 8, 16), Bgra(RGB(127, 140, 141)));
  DeleteObject(plain);
  HBITMAP emoji = explorer::ExpDetailsView::MakeBadgeBitmap(16, L"\U0001F600\U0001F601\U0001F602\U0001F603\U0001F604",
                                                            RGB(127, 140, 141));
  EXPECT_NE(emoji, nullptr);
  if (emoji) DeleteObject(emoji);
  HBITMAP folder = explorer::ExpDetailsView::MakeFolderBitmap(16);
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(Pixel(folder, 0, 0, 16), 0u);
  // The two samples fall on the two shades of the folder drawing, which has a transparent corner
  // like a badge.
  EXPECT_EQ(Pixel(folder, 8, 10, 16), Bgra(RGB(255, 201, 65)));
  EXPECT_EQ(Pixel(folder, 3, 5, 16), Bgra(RGB(229, 173, 41)));
  DeleteObject(folder);
}

TEST_F(DetailsViewTest, CreatesTheReportWithItsColumnsAtEachDpi) {
  // SetUp has already made a view, so it is destroyed and made again with the log captured, which
  // also shows that Create works a second time on the same object.
  view.Destroy();
  EXPECT_EQ(view.window, nullptr);
  {
    LogCapture log;
    ASSERT_TRUE(view.Create(host, 96, &model, nullptr));
    EXPECT_TRUE(log.Has("detail create dpi=96"));
  }
  EXPECT_EQ(GetWindowLongPtrW(view.window, GWL_STYLE) & (LVS_REPORT | LVS_OWNERDATA | LVS_EDITLABELS),
            static_cast<LONG_PTR>(LVS_REPORT | LVS_OWNERDATA | LVS_EDITLABELS));
  EXPECT_EQ(ColumnWidth(0), 240);
  EXPECT_EQ(ColumnWidth(1), 60);
  EXPECT_EQ(ColumnWidth(2), 110);
  EXPECT_EQ(ColumnWidth(3), 90);
  EXPECT_EQ(ColumnWidth(4), 130);
  HWND header = reinterpret_cast<HWND>(SendMessageW(view.window, LVM_GETHEADER, 0, 0));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), 5);
  const char* keys[5] = {"Explorer.ColName", "Explorer.ColType", "Explorer.ColDims", "Explorer.ColSize",
                         "Explorer.ColModified"};
  for (int c = 0; c < 5; ++c) {
    wchar_t text[64] = {};
    HDITEMW item{};
    item.mask = HDI_TEXT | HDI_FORMAT;
    item.pszText = text;
    item.cchTextMax = 64;
    ASSERT_TRUE(SendMessageW(header, HDM_GETITEMW, c, reinterpret_cast<LPARAM>(&item)));
    EXPECT_EQ(std::wstring(text), Lang(keys[c]));
    // Only the size column, index 3, is right-aligned; for the others the bit must be clear.
    EXPECT_EQ(item.fmt & HDF_RIGHT, c == 3 ? HDF_RIGHT : 0);
  }
  // Widths scale from the 96 DPI values by dpi / 96, with halves rounded up: at 120 DPI the 110
  // pixel column is 137.5 and becomes 138, and 130 gives 162.5 and becomes 163. The badge scales
  // from 16 in the same way.
  const struct {
    int dpi;
    int widths[5];
    int badge;
  } cases[] = {{120, {300, 75, 138, 113, 163}, 20}, {144, {360, 90, 165, 135, 195}, 24}, {48, {120, 30, 55, 45, 65}, 8}};
  for (const auto& c : cases) {
    // A new DPI means a new badge size, so images of the old size are useless: the map from type
    // to image must be empty afterwards, and the folder icon is back at index 0 of the new image
    // list.
    view.SetDpi(c.dpi);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(ColumnWidth(k), c.widths[k]) << c.dpi;
    int cx = 0, cy = 0;
    ImageList_GetIconSize(view.imageList, &cx, &cy);
    EXPECT_EQ(cx, c.badge);
    EXPECT_TRUE(view.badgeIndices.empty());
    EXPECT_EQ(view.folderIconIndex, 0);
  }
}

TEST_F(DetailsViewTest, HandsOutNamesTypesSizesAndTimesThroughTheControl) {
  WithUpAndTile();
  ASSERT_EQ(Count(), 5);
  EXPECT_EQ(Text(0, 0), L"Up");
  EXPECT_EQ(Text(0, 1), L"");
  EXPECT_EQ(Text(1, 0), L"sub");
  EXPECT_EQ(Text(1, 1), Lang("Explorer.TypeFolder"));
  // The up row and folder rows share one icon.
  EXPECT_EQ(Image(0), view.folderIconIndex);
  EXPECT_EQ(Image(1), view.folderIconIndex);
  const wchar_t* rows[3][4] = {{L"a.png", L"PNG", L"-", L"2 KB"},
                               {L"b.jpg", L"JPG", L"-", L"1.0 MB"},
                               {L"c.gif", L"GIF", L"-", L"1 KB"}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(Text(2 + r, c), rows[r][c]) << r << "," << c;
  EXPECT_EQ(Text(2, 4), L"2024-05-01 12:34");
  // b.jpg keeps the time at which the test wrote it, so only the length of "YYYY-MM-DD HH:MM" can
  // be checked.
  EXPECT_EQ(Text(3, 4).size(), 16u);
  EXPECT_EQ(Text(2, 5), L"");
  // One badge per type text, made once.
  const int png = Image(2);
  // Index 0 is taken by the folder icon, so type badges start at 1.
  EXPECT_GE(png, 1);
  EXPECT_EQ(Image(2), png);
  EXPECT_NE(Image(3), png);
  // Badges are made when a row's image is first asked for. Nothing here asked for the GIF row,
  // which leaves PNG and JPG.
  EXPECT_EQ(view.badgeIndices.size(), 2u);
  EXPECT_EQ(view.badgeIndices.at(L"PNG"), png);
  // A Modified text is built once per row until the next reload.
  EXPECT_EQ(view.modifiedCache.size(), 2u);
  // The two cached times are those of rows 2 and 3, the ones asked for above. The cache is dropped
  // even by a reload that keeps the selection, because a row may now stand for another file.
  view.Reload(true);
  EXPECT_TRUE(view.modifiedCache.empty());
  // Items past the end and before any model ask nothing.
  EXPECT_EQ(Text(9, 0), L"");
}

TEST_F(DetailsViewTest, ArchiveEntriesAndMissingFilesShowNoTime) {
  const std::wstring longName(5000, L'n');
  SetPaths({W(folder + "/x.zip::in/a.png"), W(folder + "/gone.png"), W(folder + "/a.png"),
            W(folder) + L"/" + longName + L".jpg"},
           {1, 2, 3, 4});
  view.Reload(false);
  // A 5,000-character name is cut to what the display buffers hold.
  EXPECT_EQ(Text(3, 0), std::wstring(95, L'n'));
  // The extension lies far beyond the 95 characters shown, so the type has to come from the full
  // path and not from the shortened name.
  EXPECT_EQ(Text(3, 1), L"JPG");
  // An archive entry is not a file on disk whose time could be read, and gone.png was never
  // written, so both show the dash.
  EXPECT_EQ(Text(0, 4), L"-");
  EXPECT_EQ(Text(1, 4), L"-");
  EXPECT_EQ(Text(2, 4), L"2024-05-01 12:34");
  // A folder on a mount that may stall is not read while the list paints: its times show "-".
  view.Reload(false);
  // Plants the answer for this folder by hand, as no slow mount is at hand: state 1 marks
  // slowFolder as slow. The reload just before is needed, since row 2's time was cached above and
  // would otherwise be shown without looking at the folder's state.
  view.slowFolder = W(folder);
  view.slowFolderState = 1;
  EXPECT_EQ(Text(2, 4), L"-");
  EXPECT_EQ(Text(2, 2), L"-");
  // The next reload decides again; this folder is local.
  view.Reload(false);
  EXPECT_EQ(Text(2, 4), L"2024-05-01 12:34");
  EXPECT_EQ(view.slowFolderState, 0);
}

TEST_F(DetailsViewTest, ReloadPutsTheSelectionBackByExactPath) {
  view.Reload(false);
  view.SelectOnly(1);
  EXPECT_EQ(view.SelectedPaths(), std::vector<std::wstring>{W(folder + "/b.jpg")});
  EXPECT_EQ(view.FocusedIndex(), 1);
  // The list enumerated again in another order, with a name differing only in case.
  SetPaths({W(folder + "/B.jpg"), W(folder + "/c.gif"), W(folder + "/b.jpg"), W(folder + "/a.png")}, {1, 2, 3, 4});
  // The new list has B.jpg in row 0 and b.jpg in row 2. A match that ignored case could pick row
  // 0, so the index 2 expected below proves the exact comparison.
  int changes = 0;
  view.onSelectionChanged = [&] { ++changes; };
  view.Reload(true);
  // Only a lower limit, as the number of notifications while the selection is put back is not part
  // of the contract.
  EXPECT_GE(changes, 1);
  EXPECT_EQ(view.SelectedPaths(), std::vector<std::wstring>{W(folder + "/b.jpg")});
  EXPECT_EQ(view.FocusedIndex(), 2);
  EXPECT_EQ(view.selectedPaths.size(), 1u);
  EXPECT_EQ(view.focusedPath, W(folder + "/b.jpg"));
  // Gone from the list: nothing stays selected.
  SetPaths({W(folder + "/a.png")}, {1});
  view.Reload(true);
  EXPECT_TRUE(view.SelectedPaths().empty());
  EXPECT_EQ(view.FocusedIndex(), -1);
  // A reload without keeping drops the records.
  SetPaths({W(folder + "/a.png"), W(folder + "/b.jpg")}, {1, 2});
  view.Reload(false);
  view.SelectOnly(0);
  view.Reload(false);
  EXPECT_TRUE(view.selectedPaths.empty());
}

// The paths exist only in the model; no files are written for them.
TEST_F(DetailsViewTest, ManySelectedRowsComeBackAfterAReloadOfTwoHundredThousand) {
  std::vector<std::wstring> paths;
  std::vector<std::uint64_t> sizes;
  for (int i = 0; i < 200000; ++i) {
    paths.push_back(W(folder + "/f" + std::to_string(i) + ".jpg"));
    sizes.push_back(static_cast<std::uint64_t>(i));
  }
  SetPaths(paths, sizes);
  view.Reload(false);
  EXPECT_EQ(Count(), 200000);
  // Selects through the control's own message, so the view learns of it from notifications, as
  // with a user's clicks. The rows cover neighbours, a distant one and the very last.
  for (int i : {5, 6, 7, 150000, 199999}) {
    LVITEMW st{};
    st.state = st.stateMask = LVIS_SELECTED;
    SendMessageW(view.window, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&st));
  }
  EXPECT_EQ(view.selectedPaths.size(), 5u);
  // Reversing moves row i to 199999 - i, so f199999 lands in row 0 and f5 in row 199994.
  // SelectedPaths answers in list order, which is why f199999 is now first and f5 last, though
  // they were selected the other way round.
  std::reverse(paths.begin(), paths.end());
  SetPaths(paths, sizes);
  view.Reload(true);
  const std::vector<std::wstring> got = view.SelectedPaths();
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got.front(), W(folder + "/f199999.jpg"));
  EXPECT_EQ(got.back(), W(folder + "/f5.jpg"));
  EXPECT_EQ(Text(199999, 0), L"f0.jpg");
}

TEST_F(DetailsViewTest, LabelEditsAreRefusedOnFolderRowsAndEndOnceWithTheText) {
  WithUpAndTile();
  std::vector<std::wstring> renamed;
  // Gets the model index, so 2 refuses c.gif, which sits in row 4.
  view.canRename = [](int index) { return index != 2; };
  view.onRename = [&](int index, const std::wstring& old, const std::wstring& name) {
    renamed.push_back(std::to_wstring(index) + L"|" + old + L"|" + name);
  };
  EXPECT_EQ(SendMessageW(view.window, LVM_EDITLABELW, 0, 0), 0);  // the up row
  EXPECT_EQ(SendMessageW(view.window, LVM_EDITLABELW, 1, 0), 0);  // a folder row
  EXPECT_EQ(SendMessageW(view.window, LVM_EDITLABELW, 4, 0), 0);  // refused by the pane
  HWND edit = reinterpret_cast<HWND>(SendMessageW(view.window, LVM_EDITLABELW, 3, 0));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(view.window, LVM_GETEDITCONTROL, 0, 0)), edit);
  // The path is recorded when the edit opens and cleared when it ends. The callback gets that full
  // old path with the new name and the model index 1, not the row 3.
  EXPECT_EQ(view.renamePath, W(folder + "/b.jpg"));
  SetWindowTextW(edit, L"new.jpg");
  SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
  ASSERT_EQ(renamed.size(), 1u);
  EXPECT_EQ(renamed[0], L"1|" + W(folder + "/b.jpg") + L"|new.jpg");
  EXPECT_EQ(SendMessageW(view.window, LVM_GETEDITCONTROL, 0, 0), 0);
  EXPECT_TRUE(view.renamePath.empty());
  // Escape, an empty text and a reload end it calling nothing.
  edit = reinterpret_cast<HWND>(SendMessageW(view.window, LVM_EDITLABELW, 2, 0));
  ASSERT_NE(edit, nullptr);
  SendMessageW(edit, WM_KEYDOWN, VK_ESCAPE, 0);
  edit = reinterpret_cast<HWND>(SendMessageW(view.window, LVM_EDITLABELW, 2, 0));
  ASSERT_NE(edit, nullptr);
  SetWindowTextW(edit, L"");
  SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
  // This edit is left open on purpose, so that the reload has one to end.
  ASSERT_NE(reinterpret_cast<HWND>(SendMessageW(view.window, LVM_EDITLABELW, 2, 0)), nullptr);
  view.Reload(true);
  EXPECT_EQ(SendMessageW(view.window, LVM_GETEDITCONTROL, 0, 0), 0);
  EXPECT_EQ(renamed.size(), 1u);
}

TEST_F(DetailsViewTest, ActivationKeysClicksAndColumnsReachTheirCallbacks) {
  WithUpAndTile();
  std::vector<std::string> calls;
  // Only the last path component is logged because the temporary folder's name differs from run to
  // run.
  view.onActivate = [&](int index, const std::wstring& path) {
    calls.push_back("activate " + std::to_string(index) + " " + plat::WideToUtf8(path.substr(path.rfind(L'/') + 1)));
  };
  view.onUpTile = [&] { calls.push_back("up"); };
  view.onOpenTile = [&](const std::wstring& path) { calls.push_back("open " + plat::WideToUtf8(path.substr(path.rfind(L'/') + 1))); };
  view.onKey = [&](unsigned key, bool, bool) {
    calls.push_back("key " + std::to_string(key));
    return true;
  };
  view.onSortColumn = [&](int type) { calls.push_back("sort " + std::to_string(type)); };
  // Moves both selection and focus, since Return acts on the focused row.
  auto focus = [&](int item) {
    LVITEMW st{};
    st.state = st.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(view.window, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&st));
  };
  focus(4);
  SendMessageW(view.window, WM_KEYDOWN, VK_RETURN, 0);
  focus(0);
  SendMessageW(view.window, WM_KEYDOWN, VK_RETURN, 0);
  focus(1);
  SendMessageW(view.window, WM_KEYDOWN, VK_RETURN, 0);
  SendMessageW(view.window, WM_KEYDOWN, VK_BACK, 0);
  // Column 3 asks for sort type 2 and column 0 for type 0. Column 2 is the dimensions column,
  // whose type is -1, so it must leave no entry between the two.
  for (int column : {3, 2, 0}) {
    NMLISTVIEW nm{};
    nm.hdr.hwndFrom = view.window;
    nm.hdr.code = LVN_COLUMNCLICK;
    nm.iItem = -1;
    nm.iSubItem = column;
    SendMessageW(host, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
  }
  NMITEMACTIVATE dbl{};
  dbl.hdr.hwndFrom = view.window;
  dbl.hdr.code = NM_DBLCLK;
  dbl.iItem = 3;
  SendMessageW(host, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&dbl));
  // Return shows up as activate, up or open depending on the row, and not as a key; the only key
  // logged is 8, which is VK_BACK.
  const std::vector<std::string> want = {"activate 2 c.gif", "up", "open sub", "key 8", "sort 2", "sort 0",
                                         "activate 1 b.jpg"};
  EXPECT_EQ(calls, want);
  // Down from a key the control was sent moves the focus by itself.
  SendMessageW(view.window, WM_KEYDOWN, VK_DOWN, 0);
  // The focus was last put on row 1, the folder. Down takes it to row 2, which is model index 0.
  EXPECT_EQ(view.FocusedIndex(), 0);
  // Notifications of another window are not the view's.
  NMHDR other{host, 0, LVN_GETDISPINFOW};
  // Any value other than 0 would do: it shows that a refused notification leaves the result
  // untouched.
  LRESULT r = 5;
  EXPECT_FALSE(view.OnNotify(&other, &r));
  EXPECT_EQ(r, 5);
}

TEST_F(DetailsViewTest, DarkHeaderItemIsDrawnThroughTheLayersGdi) {
  view.dark = true;
  view.backColour = RGB(32, 32, 32);
  view.headerLineColour = RGB(60, 60, 60);
  view.headerTextColour = RGB(200, 200, 200);
  view.ApplyTheme();
  HWND header = reinterpret_cast<HWND>(SendMessageW(view.window, LVM_GETHEADER, 0, 0));
  ASSERT_NE(header, nullptr);
  HDC screen = GetDC(nullptr);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 300;
  // A negative height stores the top row first, so pixel (x, y) is at y * 300 + x.
  info.bmiHeader.biHeight = -24;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  ASSERT_NE(bitmap, nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  NMCUSTOMDRAW draw{};
  draw.hdr.hwndFrom = header;
  draw.hdr.code = NM_CUSTOMDRAW;
  draw.dwDrawStage = CDDS_PREPAINT;
  draw.hdc = dc;
  draw.rc = RECT{0, 0, 300, 24};
  // The header's parent is the list control, so the custom draw goes to view.window and not to the
  // host. The first stage must answer CDRF_NOTIFYITEMDRAW, or the control would not ask for the
  // single sections.
  EXPECT_EQ(SendMessageW(view.window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&draw)), CDRF_NOTIFYITEMDRAW);
  draw.dwDrawStage = CDDS_ITEMPREPAINT;
  draw.dwItemSpec = 3;  // Size, right-aligned
  EXPECT_EQ(SendMessageW(view.window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&draw)), CDRF_SKIPDEFAULT);
  // GDI may batch its drawing, so it has to be flushed before the bits are read directly. The
  // bitmap is then taken out of the DC but kept until the last pixel is checked, because bits
  // belongs to it.
  GdiFlush();
  SelectObject(dc, old);
  DeleteDC(dc);
  const auto* px = static_cast<const std::uint32_t*>(bits);
  // Drops the top byte, as GDI drawing does not reliably set alpha.
  auto rgb = [&](int x, int y) { return px[y * 300 + x] & 0xFFFFFFu; };
  EXPECT_EQ(rgb(2, 2), Bgra(RGB(32, 32, 32)) & 0xFFFFFFu);
  EXPECT_EQ(rgb(299, 5), Bgra(RGB(60, 60, 60)) & 0xFFFFFFu);
  EXPECT_EQ(rgb(20, 23), Bgra(RGB(60, 60, 60)) & 0xFFFFFFu);
  // The title sits at the right: light pixels right of the middle, none at the far left.
  int left = 0, right = 0;
  // Row 23 and column 299 are left out because the separator lines run there. The limit of 0x60
  // (96) lies above the background's 32 and the lines' 60 but below the text's 200, so it counts
  // letter pixels only.
  for (int y = 1; y < 23; ++y)
    for (int x = 0; x < 299; ++x)
      if ((px[y * 300 + x] & 0xFF) > 0x60) (x < 100 ? left : right) += 1;
  EXPECT_EQ(left, 0);
  EXPECT_GT(right, 0);
  DeleteObject(bitmap);
  // Light: the header is the control's own.
  view.dark = false;
  draw.dwDrawStage = CDDS_PREPAINT;
  // 0 is CDRF_DODEFAULT, which leaves the drawing to the control.
  EXPECT_EQ(SendMessageW(view.window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&draw)), 0);
}

// The dark header as the list shows it: the sections in the view's dark face, and the header
// past the last column in the same face, not the lighter one of the style.
TEST_F(DetailsViewTest, TheDarkHeaderPastTheLastColumnHasTheSectionsFace) {
  view.dark = true;
  view.backColour = RGB(32, 32, 32);
  view.textColour = RGB(230, 230, 230);
  view.headerLineColour = RGB(60, 60, 60);
  view.headerTextColour = RGB(200, 200, 200);
  view.ApplyTheme();
  // The condition is never true, so this pumps messages for the full 100 milliseconds.
  testwin::Pump([] { return false; }, std::chrono::milliseconds(100));  // the new colours painted
  std::vector<std::uint32_t> pixels;
  int width = 0, height = 0;
  ASSERT_TRUE(plat::GrabWindowPixels(view.window, pixels, width, height));
  ASSERT_EQ(width, 800);
  int columns = 0;
  for (int c = 0; c < 5; ++c) columns += ColumnWidth(c);
  ASSERT_LT(columns + 40, width);
  const std::uint32_t face = Bgra(RGB(32, 32, 32)) & 0xFFFFFFu;
  const auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y * width + x)] & 0xFFFFFFu; };
  // The header's middle row: left in the first section, then past the columns to the right edge.
  EXPECT_EQ(at(3, 4), face);
  // With columns at 630 this samples x at 632, 669, 706, 743 and 780, staying two pixels clear of
  // the last column's line and of the window's edge.
  for (int x = columns + 2; x < width - 2; x += 37) EXPECT_EQ(at(x, 4), face) << x;
}

}  // namespace
