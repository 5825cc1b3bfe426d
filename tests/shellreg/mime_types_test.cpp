// The type an extension is claimed under, from the system's glob tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/shellreg/mime_types.h"

namespace {

TEST(GlobTypes, OnlyPictureAndComicTypesAreTheViewers) {
  const std::vector<std::string> tables = {
      "# first folder\n"
      "50:application/vnd.tcpdump.pcap:*.cap\n"
      "50:application/x-jbuilder-project:*.jpx\n"
      "50:image/jpx:*.jpx\n"
      "50:application/vnd.comicbook+zip:*.cbz\n"
      "50:application/x-cb7:*.cb7\n"
      "40:image/x-low:*.tie\n"
      "50:image/x-first:*.tie\n"
      "50:image/x-exact:*.Raw:cs\n"
      "80:text/plain:*.heavy\n"
      "50:image/x-light:*.heavy\n"
      "50:image/x-star:*.a*\n"
      "broken line\n",
      "50:image/x-second:*.tie\n"
      "60:image/x-later:*.cbz\n"};
  struct Case {
    const char* ext;
    const char* type;
  } cases[] = {
      {"cap", ""},                          // another program's type only: the viewer's own glob then
      {"jpx", "image/jpx"},                 // the picture type of two, whatever their order
      {"cbz", "image/x-later"},             // the heavier pattern of a later folder
      {"cb7", "application/x-cb7"},
      {"tie", "image/x-first"},             // a tie goes to the first folder
      {"TIE", "image/x-first"},             // a case-blind pattern matches any case
      {"Raw", "image/x-exact"},
      {"heavy", "image/x-light"},           // a heavier foreign type is passed over
      {"abc", ""},                          // patterns with wildcards are no extensions
      {"none", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(shellreg::GlobTypeIn(tables, c.ext), c.type) << c.ext;
}

}  // namespace
