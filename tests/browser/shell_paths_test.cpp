// The browser's shell and path functions.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/folders/folders.h"
#include "platform/shell/shell_files.h"
#include "tests/browser/browser_fixtures.h"
#include "tests/support/file_helpers.h"
#include "viewer/browser/browser_window.h"
#include "viewer/shellitems/shell_paths.h"
#include "viewer/views/menu_text.h"

using shellitems::ArchiveInnerFolder;
using browser::BrowserWindow;
using shellitems::EnsureSysImageList;
using shellitems::ImageFromHBitmap;
using shellitems::IsRecycleBinPath;
using shellitems::IsVirtualShellFolder;
using shellitems::ItemDisplayName;
using shellitems::JoinArchivePath;
using shellitems::LeafName;
using shellitems::LowerExtension;
using shellitems::PathOrContainerExists;
using shellitems::ShellPathFromParsingName;
using shellitems::SplitArchivePath;
using shellitems::UniquePathSet;
using testfiles::U;
using testfiles::W;
using views::EscapeAmpersands;

// The tree pane's width the layout test sees.
int BrowserWindow::TreePaneWidth() const { return 300; }

// A leading double colon gives way to the shell: prefix, and any other name is kept whole behind
// it. The lone colon is the edge case: one character short of the double colon, it stays, so the
// result ends in two colons.
TEST(ShellPaths, ShellPathOfParsingNames) {
  EXPECT_EQ(ShellPathFromParsingName(L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}"),
            L"shell:{20D04FE0-3AEA-1069-A2D8-08002B30309D}");
  EXPECT_EQ(ShellPathFromParsingName(L"/home/u/Photos"), L"shell:/home/u/Photos");
  EXPECT_EQ(ShellPathFromParsingName(L":"), L"shell::");
}

// A class id matches in either letter case, and after it the name must end or go on with a
// backslash. The row with a trailing X shows that a bare prefix match is not enough.
TEST(ShellPaths, VirtualFolderAllowList) {
  const struct {
    const wchar_t* name;
    bool allowed;
  } cases[] = {
      {L"::{20d04fe0-3aea-1069-a2d8-08002b30309d}", true},
      {L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}\\abc", true},
      {L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}X", false},
      {L"::{F874310E-B6B7-47DC-BC84-B9E6B38F5903}", true},
      {L"::{645FF040-5081-101B-9F08-00AA002F954E}", false},  // the Recycle Bin
      {L"::{26EE0668-A00A-44D7-9371-BEB064C98683}", false},  // Control Panel
      {L"/home", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsVirtualShellFolder(c.name), c.allowed) << U(c.name);
}

// Names are matched by whole path components. With a user id of 1000, .Trash-1000/files is a bin
// while .Trash-10000 is not, and for the same reason Trashcan and $Recycle.Bin2 fall outside. The
// $Recycle.Bin rows also take either separator and either letter case.
TEST(ShellPaths, RecycleBinAndTrashFolders) {
  const std::wstring data = plat::LocalAppDataBase();
  const std::wstring uid = std::to_wstring(::getuid());
  const struct {
    std::wstring path;
    bool bin;
  } cases[] = {
      {L"C:/$Recycle.Bin/S-1-5-21", true},
      {L"C:\\$Recycle.Bin2", false},
      {L"C:\\$RECYCLE.BIN", true},
      {data + L"/Trash", true},
      {data + L"/Trash/files/a.jpg", true},
      {data + L"/Trashcan", false},
      {L"/media/usb/.Trash-" + uid + L"/files", true},
      {L"/media/usb/.Trash/" + uid, true},
      {L"/media/usb/.Trash-" + uid + L"0", false},
      {L"/media/usb/.Trash/x" + uid, false},
      {L"/home/u/Pictures", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsRecycleBinPath(c.path), c.bin) << U(c.path);
}

// The extension is looked for in the last component only, so the dot of a folder such as a.b, or
// of an archive in front of an entry, gives none. A trailing dot gives an empty extension too.
// LeafName passes over separators at the end first, which leaves nothing of a bare root.
TEST(ShellPaths, ExtensionsAndNames) {
  EXPECT_EQ(LowerExtension(L"/p/a.JPG"), L"jpg");
  EXPECT_EQ(LowerExtension(L"/p/a.b/c"), L"");
  EXPECT_EQ(LowerExtension(L"/p/a."), L"");
  EXPECT_EQ(LowerExtension(L"x.zip::img\\c"), L"");
  EXPECT_EQ(LeafName(L"/"), L"");
  EXPECT_EQ(LeafName(L"/a/b/"), L"b");
  EXPECT_EQ(LeafName(L"/a//"), L"a");
  EXPECT_EQ(LeafName(L"c.png"), L"c.png");
  // A single ampersand in menu text marks the next letter as the shortcut, so a literal one has to
  // be doubled.
  EXPECT_EQ(EscapeAmpersands(L"Tom & Jerry"), L"Tom && Jerry");
}

TEST(ShellPaths, ArchiveEntryPathsSplitOnlyAfterAFile) {
  // The ZIP and the folder are really made because the split depends on what is on disk, not on
  // the text alone.
  const std::string dir = browsertest::Folder("arcpaths");
  browsertest::Touch(dir + "/x.zip");
  browsertest::MakeFolder(dir + "/a::b");
  const std::wstring zip = W(dir + "/x.zip");
  std::wstring container, inner;
  // The first double colon behind the file ends the container. A later one belongs to the entry's
  // name, so the inner part is a::b and not b.
  SplitArchivePath(zip + L"::a::b", container, inner);
  EXPECT_EQ(container, zip);
  EXPECT_EQ(inner, L"a::b");
  EXPECT_EQ(ItemDisplayName(zip + L"::a::b\\c.png"), L"c.png");
  EXPECT_EQ(ItemDisplayName(L"c.png"), L"c.png");
  EXPECT_EQ(ArchiveInnerFolder(zip + L"::dir\\sub\\p.jpg"), L"dir\\sub");
  EXPECT_EQ(ArchiveInnerFolder(zip + L"::p.jpg"), L"");
  EXPECT_EQ(JoinArchivePath(zip, L"p.jpg"), zip + L"::p.jpg");
  // An empty inner path adds no separator, so joining the two halves of a plain path gives that
  // path back.
  EXPECT_EQ(JoinArchivePath(zip, L""), zip);
  // A folder whose name holds "::" is a folder, not an archive entry.
  const std::wstring folder = W(dir + "/a::b");
  // Both output strings still hold the answers of the split above, so the checks also show that a
  // path without an entry clears the inner part.
  SplitArchivePath(folder, container, inner);
  EXPECT_EQ(container, folder);
  EXPECT_TRUE(inner.empty());
  EXPECT_EQ(ItemDisplayName(folder), L"a::b");
  EXPECT_EQ(ArchiveInnerFolder(folder + L"/in\\x"), L"");
}

// An archive entry is judged by its container alone: an entry that x.zip does not hold still
// counts as there, while one in the absent y.zip does not. An empty path counts as existing,
// unlike in ShellPathsExist below, where it is reported as not there.
TEST(ShellPaths, ExistenceOfPathsAndArchiveEntries) {
  const std::string dir = browsertest::Folder("exists");
  browsertest::Touch(dir + "/x.zip");
  EXPECT_TRUE(PathOrContainerExists(L""));
  EXPECT_TRUE(PathOrContainerExists(W(dir + "/x.zip::missing\\entry.jpg")));
  EXPECT_FALSE(PathOrContainerExists(W(dir + "/y.zip::entry.jpg")));
  EXPECT_TRUE(PathOrContainerExists(W(dir)));
  EXPECT_FALSE(PathOrContainerExists(W(dir + "/gone.jpg")));
}

// Paths asked together, in runs of one folder and alone: each answer is the one a single
// look-up gives, links followed.
TEST(ShellPaths, PathsAskedTogetherAnswerAsEachAlone) {
  const std::string dir = browsertest::Folder("exist-many");
  const std::string other = browsertest::Folder("exist-many-other");
  for (const char* name : {"a.jpg", "b.jpg", "d.jpg"}) browsertest::Touch(dir + "/" + name);
  browsertest::Touch(other + "/o.jpg");
  ASSERT_EQ(symlink((dir + "/a.jpg").c_str(), (dir + "/link.jpg").c_str()), 0);
  // The target none.jpg is never made, so following this link finds nothing, although the link
  // itself is in the folder.
  ASSERT_EQ(symlink((dir + "/none.jpg").c_str(), (dir + "/dangling.jpg").c_str()), 0);
  // The rows switch between the two folders and come back, so an answer put at the wrong index
  // after a change of folder would show. The path of o.jpg is asked twice and must be answered
  // both times.
  const struct {
    std::string path;
    bool there;
  } table[] = {
      {dir + "/a.jpg", true},         {dir + "/b.jpg", true},      {dir + "/c.jpg", false},
      {dir + "/link.jpg", true},      {dir + "/dangling.jpg", false}, {other + "/o.jpg", true},
      {dir + "/d.jpg", true},         {other + "/p.jpg", false},   {other + "/o.jpg", true},
      {dir + "/gone/a.jpg", false},   {dir + "/gone/b.jpg", false}, {dir, true},
      {dir + "/", true},              {"/", true},                 {"relative.jpg", false},
      {"", false},                    {"/tmp", true},              {"/bin", true},
  };
  std::vector<std::wstring> paths;
  for (const auto& row : table) paths.push_back(W(row.path));
  std::vector<char> there;
  plat::ShellPathsExist(paths, there);
  ASSERT_EQ(there.size(), paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(there[i] != 0, table[i].there) << table[i].path;
    // The same answer is held against the single look-up, so the table, the joint call and the
    // single call must all agree.
    EXPECT_EQ(there[i] != 0, plat::ShellPathAttributes(paths[i]) != INVALID_FILE_ATTRIBUTES) << table[i].path;
  }
  // The vector still holds the 18 answers from above, so asking for no paths has to empty it and
  // not just leave it alone.
  plat::ShellPathsExist({}, there);
  EXPECT_TRUE(there.empty());
}

// A long run of one folder, answered from its listing: files, a folder, links whole and
// dangling, names not there and names given twice each answer as a single look-up does.
TEST(ShellPaths, ALongRunInOneFolderAnswersAsEachAlone) {
  const std::string dir = browsertest::Folder("exist-run");
  std::vector<std::string> names;
  // Numbers divisible by three get .png and the others .jpg, as in f0.png, f1.jpg, f2.jpg, f3.png.
  // Numbers divisible by seven are asked for but never made, which spreads misses through the run.
  for (int i = 0; i < 150; ++i) {
    const std::string name = "f" + std::to_string(i) + (i % 3 ? ".jpg" : ".png");
    if (i % 7) browsertest::Touch(dir + "/" + name);
    names.push_back(name);
  }
  ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0700), 0);
  ASSERT_EQ(symlink((dir + "/f1.jpg").c_str(), (dir + "/link.jpg").c_str()), 0);
  ASSERT_EQ(symlink((dir + "/f0.png").c_str(), (dir + "/dangling.jpg").c_str()), 0);  // f0 is never made
  // Here f1.jpg is asked a second time, sub/x.jpg lies one level below the listed folder, and the
  // last two names stand for the folder itself, as dir/. and dir/ with a closing slash.
  for (const char* extra : {"sub", "link.jpg", "dangling.jpg", "f1.jpg", "none.jpg", "sub/x.jpg", ".", ""})
    names.push_back(extra);
  std::vector<std::wstring> paths;
  for (const std::string& name : names) paths.push_back(W(dir + "/" + name));
  std::vector<char> there;
  plat::ShellPathsExist(paths, there);
  ASSERT_EQ(there.size(), paths.size());
  int missing = 0;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    struct stat st {};
    // stat follows links, so the dangling one counts as missing here and the joint answer has to
    // say the same.
    const bool alone = stat(U(paths[i]).c_str(), &st) == 0;
    EXPECT_EQ(there[i] != 0, alone) << U(paths[i]);
    missing += alone ? 0 : 1;
  }
  // The fixed total keeps the comparison from passing on a run without misses: 0, 7, 14 up to 147
  // are 22 numbers.
  EXPECT_EQ(missing, 22 + 3);  // every seventh of 150, the dangling link, none.jpg, sub/x.jpg
}

// The set is handed the vector on each call and adds a path to it only when the path is new, so
// five inserts leave three paths. The two refused repeats are what the lower bound on comparisons
// rests on.
TEST(ShellPaths, UniquePathSetComparesExactly) {
  std::vector<std::wstring> paths;
  UniquePathSet set;
  EXPECT_TRUE(set.Insert(paths, L"/p/a.JPG"));
  EXPECT_TRUE(set.Insert(paths, L"/p/A.jpg"));  // another file on a case-sensitive system
  EXPECT_FALSE(set.Insert(paths, L"/p/a.JPG"));
  EXPECT_TRUE(set.Insert(paths, L"/p/\U0001F600.jpg"));
  EXPECT_FALSE(set.Insert(paths, L"/p/\U0001F600.jpg"));
  EXPECT_EQ(paths.size(), 3u);
  EXPECT_GE(set.comparisons, 2u);
}

namespace {

// Makes a 32-bit bitmap whose bytes run blue, green, red, alpha, with the same alpha in each
// pixel. The third byte is the pixel's index, so a pixel can be told by its place. The caller owns
// the handle and frees it with DeleteObject.
HBITMAP DibOf(int w, int h, std::uint8_t alpha) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  // A negative height asks for a top-down bitmap, so pixel 0 is the top left one. At four bytes a
  // pixel the rows need no padding, and one running index reaches every pixel.
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP b = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  auto* p = static_cast<std::uint8_t*>(bits);
  for (int i = 0; i < w * h; ++i) {
    p[i * 4] = 10;
    p[i * 4 + 1] = 20;
    p[i * 4 + 2] = static_cast<std::uint8_t>(i);
    p[i * 4 + 3] = alpha;
  }
  return b;
}

}  // namespace

// A bitmap whose alpha is zero throughout is taken as having none and comes out opaque, at 255;
// with 77 the value is kept as it is.
TEST(ShellPaths, ImageFromBitmapKeepsAlphaUnlessAllZero) {
  for (std::uint8_t alpha : {std::uint8_t{0}, std::uint8_t{77}}) {
    HBITMAP b = DibOf(5, 3, alpha);
    ASSERT_TRUE(b);
    const vrellcore::ImageData img = ImageFromHBitmap(b);
    // The bitmap goes before the image is looked at, so the image must hold its own copy of the
    // pixels.
    DeleteObject(b);
    ASSERT_TRUE(img.IsValid());
    EXPECT_EQ(img.width, 5u);
    EXPECT_EQ(img.height, 3u);
    EXPECT_EQ(img.stride, 20u);
    EXPECT_EQ(img.pixels[3], alpha ? alpha : 255);
    EXPECT_EQ(img.pixels[7 * 4 + 2], 7);  // rows stay top-down
  }
  EXPECT_FALSE(ImageFromHBitmap(nullptr).IsValid());
}

// The tree pane is fixed at 300 pixels above, so the rest of each sum is the splitter: 9 pixels at
// 144 dpi. In proportion that would be a quarter of a pixel at 4 dpi, where the result is held at
// one. Without a visible tree the view starts at 0.
TEST(ShellPaths, ViewLeftIsTreeWidthPlusSplitter) {
  BrowserWindow b;
  b.dpi = 144;
  EXPECT_EQ(b.ViewLeft(), 0);
  b.treeVisible = true;
  EXPECT_EQ(b.ViewLeft(), 309);
  b.dpi = 4;  // the splitter is never thinner than a pixel
  EXPECT_EQ(b.ViewLeft(), 301);
}

TEST(ShellPaths, SystemImageListStartsOnce) {
  EnsureSysImageList();
  EnsureSysImageList();
  SHFILEINFOW info;
  // SHGFI_USEFILEATTRIBUTES makes the shell go by the name and the attributes given, so neither
  // item has to exist on disk.
  ASSERT_TRUE(SHGetFileInfoW(L"folder", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info,
                             SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES | SHGFI_SMALLICON));
  EXPECT_EQ(plat::ShellIconName(info.iIcon), "folder");
  ASSERT_TRUE(SHGetFileInfoW(L"x.jpg", FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
                             SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES | SHGFI_SMALLICON));
  EXPECT_EQ(plat::ShellIconName(info.iIcon), "image-jpeg");
}
