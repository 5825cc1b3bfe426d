// The desktop entry's MIME types: the glob table's parse and the choice per extension.
#include "viewer/desktop/desktop_mime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using desktopentry::MimeTypesFor;
using desktopentry::MimeTypeValue;
using desktopentry::ParseGlobs2;

TEST(DesktopMime, Globs2KeepsOnlySimpleExtensionPatterns) {
  const std::string text =
      "# glob table\n"
      "50:image/png:*.png\n"
      "50:image/x-upper:*.JPG2\n"
      "60:text/x-csrc:*.C:cs\n"
      "50:application/x-compressed-tar:*.tar.gz\n"
      "50:application/x-core:core\n"
      "55:image/x-any:*.j?g\n"
      "bad line\n"
      "50:notype:*.xyz\n"
      "x:image/png:*.png\n"
      "50:image/webp:*.webp\r\n";
  const auto globs = ParseGlobs2(text);
  ASSERT_EQ(globs.size(), 4u);
  EXPECT_EQ(globs[0].type, "image/png");
  EXPECT_EQ(globs[0].extension, "png");
  EXPECT_EQ(globs[1].extension, "jpg2");  // case-blind patterns compare lower-cased
  EXPECT_FALSE(globs[1].caseSensitive);
  EXPECT_EQ(globs[2].extension, "C");
  EXPECT_TRUE(globs[2].caseSensitive);
  EXPECT_EQ(globs[3].type, "image/webp");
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

}  // namespace
