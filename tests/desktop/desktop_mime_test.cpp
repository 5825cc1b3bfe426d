// The desktop entry's MIME types: the glob table's parse and the choice per extension.
#include "viewer/desktop/desktop_mime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/archive/archive_types.h"
#include "core/base/extensions.h"

namespace {

using desktop::MimeTypesFor;
using desktop::MimeTypeValue;
using desktop::ParseGlobs2;

TEST(DesktopMime, Globs2KeepsOnlySimpleExtensionPatterns) {
  const std::string text =
      "# glob table\n"
      "50:image/png:*.png\n"
      "50:image/x-upper:*.JPG2\n"
      "60:text/x-csrc:*.C:cs\n"
      "80:application/x-compressed-tar:*.Tar.GZ\n"
      "50:application/x-core:core\n"
      "55:image/x-any:*.j?g\n"
      "50:image/x-dots:*.a..b\n"
      "50:image/x-dots:*.a.\n"
      "bad line\n"
      "50:notype:*.xyz\n"
      "x:image/png:*.png\n"
      "50:image/webp:*.webp\r\n";
  const auto globs = ParseGlobs2(text);
  ASSERT_EQ(globs.size(), 5u);
  EXPECT_EQ(globs[0].type, "image/png");
  EXPECT_EQ(globs[0].extension, "png");
  EXPECT_EQ(globs[0].weight, 50);
  EXPECT_EQ(globs[1].extension, "jpg2");  // case-blind patterns compare lower-cased
  EXPECT_FALSE(globs[1].caseSensitive);
  EXPECT_EQ(globs[2].extension, "C");
  EXPECT_TRUE(globs[2].caseSensitive);
  EXPECT_EQ(globs[3].extension, "tar.gz");  // an extension of two parts
  EXPECT_EQ(globs[3].weight, 80);
  EXPECT_EQ(globs[4].type, "image/webp");
}

TEST(DesktopMime, PicturesTakeImageTypesArchivesApplicationTypesEachOnce) {
  const auto globs = ParseGlobs2(
      "50:image/jpeg:*.jpg\n"
      "50:image/jpeg:*.jpeg\n"
      "50:application/vnd.tcpdump.pcap:*.cap\n"  // a raw camera's extension, another program's file
      "50:application/x-jbuilder-project:*.jpx\n"
      "50:image/jpx:*.jpx\n"
      "50:application/zip:*.zip\n"
      "50:image/x-zip-preview:*.zip\n"
      "50:application/vnd.comicbook+zip:*.cbz\n"
      "50:text/x-c:*.c:cs\n");
  const std::vector<std::wstring_view> exts = {L"jpg", L"jpeg", L"cap", L"jpx", L"zip", L"cbz", L"c", L"nothing"};
  const auto types = MimeTypesFor(globs, exts);
  const std::vector<std::string> expected = {"image/jpeg", "image/jpx", "application/zip", "application/vnd.comicbook+zip"};
  EXPECT_EQ(types, expected);
  EXPECT_EQ(MimeTypeValue(types), "image/jpeg;image/jpx;application/zip;application/vnd.comicbook+zip;");
  EXPECT_EQ(MimeTypeValue({}), "");
}

TEST(DesktopMime, PatternsOfSeveralPartsCountWhenEveryPartIsOpenedAndOnlyTheHeaviestTypesOfAPattern) {
  const auto globs = ParseGlobs2(
      "50:application/zstd:*.zst\n"
      "50:application/x-zstd-compressed-tar:*.tar.zst\n"
      "50:application/x-zstd-compressed-pdf:*.pdf.zst\n"  // a document, not a file of the viewer
      "50:application/x-nested:*.zip.tar.zst\n"
      "50:image/x-zstd-picture:*.png.zst\n"  // a picture family under an archive extension
      "80:application/x-cd-image:*.iso\n"
      "50:application/x-console-rom:*.iso\n"  // told apart from the disc image by content
      "50:application/x-other:*.xtar.zst\n");
  const std::vector<std::wstring_view> exts = {L"png", L"zst", L"tar", L"zip", L"iso"};
  const std::vector<std::string> expected = {"application/zstd", "application/x-zstd-compressed-tar",
                                             "application/x-nested", "application/x-cd-image"};
  EXPECT_EQ(MimeTypesFor(globs, exts), expected);
}

// The build's own answer on this system: every extension the viewer opens, read from its
// tables, is claimed under each type shared-mime-info gives its name by the same rules (so
// "x.tar.zst" and "x.zst" both reach the viewer), and no type of a document or of another
// family is.
TEST(DesktopMime, EveryExtensionOfTheViewerMapsToAClaimedTypeOfTheSystemTable) {
  std::ifstream in("/usr/share/mime/globs2", std::ios::binary);
  ASSERT_TRUE(in) << "/usr/share/mime/globs2 is missing: install shared-mime-info (bash scripts/deps.sh)";
  std::stringstream text;
  text << in.rdbuf();
  const auto globs = ParseGlobs2(text.str());
  const auto exts = desktop::ViewerExtensions();
  const auto claimed = MimeTypesFor(globs, exts);
  auto isClaimed = [&](const std::string& type) {
    return std::find(claimed.begin(), claimed.end(), type) != claimed.end();
  };
  // Both tables are in: the extension table's pictures and archives, the opening's archives.
  for (const vrellcore::ExtensionKind& row : vrellcore::BuiltinExtensionTable)
    EXPECT_NE(std::find(exts.begin(), exts.end(), std::wstring_view(row.extension)), exts.end());
  for (std::wstring_view ext : vrellarc::ArchiveExtensions())
    EXPECT_NE(std::find(exts.begin(), exts.end(), ext), exts.end());
  size_t named = 0;
  for (std::wstring_view wide : exts) {
    const std::string ext(wide.begin(), wide.end());
    const bool archive = vrellarc::IsArchiveExtension(wide);
    bool any = false;
    for (const auto& g : globs) {
      if (g.caseSensitive || g.type.rfind(archive ? "application/" : "image/", 0) != 0) continue;
      int top = 0;  // the heaviest weight of this pattern in the family
      for (const auto& other : globs)
        if (other.extension == g.extension && other.type.rfind(archive ? "application/" : "image/", 0) == 0)
          top = std::max(top, other.weight);
      if (g.extension == ext && g.weight == top) {
        any = true;
        EXPECT_TRUE(isClaimed(g.type)) << ext << " " << g.type;
      }
    }
    named += any ? 1 : 0;
  }
  EXPECT_GT(named, 80u);  // shared-mime-info names most of them
  for (const char* type : {"application/zstd", "application/x-zstd-compressed-tar", "application/x-compressed-tar",
                           "application/x-xz-compressed-tar", "application/x-tarz", "application/x-cd-image",
                           "application/vnd.comicbook+zip", "image/jpeg", "image/svg+xml-compressed"})
    EXPECT_TRUE(isClaimed(type)) << type;
  for (const char* type : {"application/x-gzpdf", "application/x-zip-compressed-fb2", "application/vnd.tcpdump.pcap",
                           "application/x-wii-rom", "image/x-gzeps", "application/x-jbuilder-project"})
    EXPECT_FALSE(isClaimed(type)) << type;
}

}  // namespace
