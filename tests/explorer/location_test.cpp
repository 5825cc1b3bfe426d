// The one parse of a location: its normalized text and its parts for folders, archives, entry
// paths, shell locations and names that only look like one of them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "platform/text/text.h"
#include "tests/support/test_env.h"
#include "viewer/explorer/pane/location.h"
#include "viewer/explorer/pane/pane_state.h"

namespace {

std::wstring W(const std::string& s) { return plat::Utf8ToWide(s); }
std::string U(const std::wstring& s) { return plat::WideToUtf8(s); }

// The cases fill this by position, and the first six fields share one type. Swapping two of them
// would still compile but compare the wrong parts.
struct Parts {
  std::wstring text, container, archive, entry, parsing, displayName;
  bool shell, archiveName;
};

TEST(ExplorerLocation, ALocationIsParsedIntoItsParts) {
  // The pane state is global, so the test starts from a fresh one and puts a fresh one back at its
  // end.
  explorer::Pane() = explorer::PaneState{};
  const std::wstring root = W(testenv::MakeTempDir("location"));
  // The temporary stream closes at the end of this statement, so the file is on disk before
  // anything is parsed.
  std::ofstream(U(root) + "/a.zip") << "x";      // a regular file makes "::" an entry separator
  ::mkdir((U(root) + "/dir::x").c_str(), 0700);  // a folder's name with "::" in it
  // The expected texts are built from root as it stands, so they hold only if parsing leaves the
  // temporary folder's path unchanged.
  const std::wstring zip = root + L"/a.zip";
  // This is the normalized form. The case given as "shell:::{...}" must come back as this text,
  // while its parsing name keeps the leading "::".
  const std::wstring pc = L"shell:{20D04FE0-3AEA-1069-A2D8-08002B30309D}";
  // The case below asks for "shell:downloads": the name is found despite the different case, while
  // the text keeps the case it was given.
  explorer::RememberDisplayName(L"shell:Downloads", L"Downloads");
  const struct {
    std::wstring given;
    // A folder loses its trailing slash, but an entry keeps it and its slashes turn round:
    // "dir/sub/" becomes "dir\sub\". A filled container does not prove an archive: "/dir::x/p" has
    // the container "/dir" and an empty archive. A bare "shell:" is not a shell location.
    Parts want;
  } cases[] = {
      {L"", {L"", L"", L"", L"", L"", L"", false, false}},
      {L"/pics//trip", {L"/pics/trip", L"/pics/trip", L"", L"", L"/pics/trip", L"/pics/trip", false, false}},
      {L"/pics/trip//", {L"/pics/trip", L"/pics/trip", L"", L"", L"/pics/trip", L"/pics/trip", false, false}},
      {L"//", {L"/", L"/", L"", L"", L"/", L"/", false, false}},
      {zip, {zip, zip, L"", L"", zip, zip, false, true}},
      {root + L"//a.zip::dir/sub/",
       {zip + L"::dir\\sub\\", zip, zip, L"dir\\sub\\", zip + L"::dir\\sub\\", zip + L"::dir\\sub\\", false, false}},
      // The first "::" after the archive splits, so the entry may begin with a ':'.
      {zip + L":::p", {zip + L":::p", zip, zip, L":p", zip + L":::p", zip + L":::p", false, false}},
      // No file before the "::": a folder's name, however it ends.
      {root + L"/dir::x/p", {root + L"/dir::x/p", root + L"/dir", L"", L"", root + L"/dir::x/p",
                             root + L"/dir::x/p", false, false}},
      {root + L"/none.zip::x", {root + L"/none.zip::x", root + L"/none.zip", L"", L"", root + L"/none.zip::x",
                                root + L"/none.zip::x", false, false}},
      {L"/x/Book.ZIP", {L"/x/Book.ZIP", L"/x/Book.ZIP", L"", L"", L"/x/Book.ZIP", L"/x/Book.ZIP", false, true}},
      {L"/x/a.zip/b", {L"/x/a.zip/b", L"/x/a.zip/b", L"", L"", L"/x/a.zip/b", L"/x/a.zip/b", false, false}},
      {pc, {pc, pc, L"", L"", L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}", pc, true, false}},
      {L"shell:::{20D04FE0-3AEA-1069-A2D8-08002B30309D}\\::{x}",
       {pc + L"\\::{x}", pc + L"\\", L"", L"", L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}\\::{x}", pc + L"\\::{x}",
        true, false}},
      {L"SHELL:/srv//share/", {L"SHELL:/srv/share", L"SHELL:/srv/share", L"", L"", L"/srv/share",
                               L"SHELL:/srv/share", true, false}},
      {L"shell:downloads", {L"shell:downloads", L"shell:downloads", L"", L"", L"shell:downloads", L"Downloads", true,
                            false}},
      {L"shell:", {L"shell:", L"shell:", L"", L"", L"shell:", L"shell:", false, false}},
      {L"/m/été 2024/", {L"/m/été 2024", L"/m/été 2024", L"", L"", L"/m/été 2024", L"/m/été 2024", false, false}},
      {L"relative/x.7z", {L"relative/x.7z", L"relative/x.7z", L"", L"", L"relative/x.7z", L"relative/x.7z", false,
                          true}},
  };
  for (const auto& c : cases) {
    const explorer::Location loc = explorer::ParseLocation(c.given);
    // Listed in the order Parts declares its fields, the same order the cases use.
    const Parts got{loc.text, loc.container, loc.archive, loc.entry, loc.parsing, loc.displayName, loc.shell,
                    loc.archiveName};
    SCOPED_TRACE(U(c.given));
    EXPECT_EQ(got.text, c.want.text);
    EXPECT_EQ(got.container, c.want.container);
    EXPECT_EQ(got.archive, c.want.archive);
    EXPECT_EQ(got.entry, c.want.entry);
    EXPECT_EQ(got.parsing, c.want.parsing);
    EXPECT_EQ(got.displayName, c.want.displayName);
    EXPECT_EQ(got.shell, c.want.shell);
    EXPECT_EQ(got.archiveName, c.want.archiveName);
    // Being inside an archive depends on the archive part, not on the name. The path of a.zip
    // alone has archiveName set, yet it is not in an archive.
    EXPECT_EQ(loc.InArchive(), !c.want.archive.empty());
    // Without an archive the whole text is returned, not the container: "/dir::x/p" comes back
    // complete rather than cut to "/dir".
    EXPECT_EQ(loc.ArchivePart(), c.want.archive.empty() ? c.want.text : c.want.archive);
    // The parse agrees with the text functions it stands for, and its text parses to itself.
    if (!loc.shell) {
      EXPECT_EQ(loc.text, explorer::NormalizePath(c.given));
    }
    EXPECT_EQ(loc.ArchivePart(), explorer::ArchivePartOf(loc.text));
    // Text that was normalized once must not change again, so a location's text can be parsed
    // anew: "//" gives "/", and "/" stays "/".
    EXPECT_EQ(explorer::ParseLocation(loc.text).text, loc.text);
  }
  explorer::Pane() = explorer::PaneState{};
}

}  // namespace
