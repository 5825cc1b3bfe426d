// mimeapps.list edits: the viewer's entry put first for many types in one rewrite, and the
// undo that gives the file back byte for byte, whatever the file held.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/shellreg/default_apps.h"
#include "platform/shellreg/key_file.h"
#include "platform/shellreg/mime_cache.h"
#include "platform/shellreg/mimeapps.h"
#include "platform/shellreg/xdg_files.h"
#include "tests/support/test_env.h"

namespace {

// A file that can't be opened reads as an empty string, so a missing file and an empty one look
// alike here and Exists has to tell them apart.
std::string Read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Replaces the whole content; the stream closes on return, so the bytes are in the file before the
// code under test opens it.
void Write(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The bytes are a C string. A null pointer and "" are different cases: no file at all, and a file
// of zero length that has to exist again after the undo.
struct Case {
  const char* name;
  const char* bytes;  // null: no file
};

const Case kCases[] = {
    {"missing", nullptr},
    {"empty", ""},
    {"plain", "[Default Applications]\nimage/png=gimp.desktop;\n"},
    {"no group", "[Added Associations]\nimage/png=feh.desktop;\n"},
    {"bom and crlf", "\xEF\xBB\xBF[Default Applications]\r\nimage/png = eog.desktop;feh.desktop;\r\n"},
    {"duplicate groups", "[Default Applications]\nimage/png=a.desktop;\n[Other]\nx=y\n[Default Applications]\nimage/png=b.desktop\n"},
    {"lines without '=' and comments", "# mine\n[Default Applications]\nnonsense line\n\nimage/jpeg=c.desktop;\n"},
    {"non-UTF-8 and no last end", "[Default Applications]\nimage/png=\xff\xfe.desktop;\nx-bad=\xc3"},
};

class MimeAppsEdit : public ::testing::TestWithParam<Case> {};

// Each case runs the full round trip: put the viewer first for three types, check the result, undo
// it with the records of the same edit, and compare with the starting bytes.
TEST_P(MimeAppsEdit, AssociateThenUnregisterGivesTheFileBackByteForByte) {
  const std::string dir = testenv::MakeTempDir("mimeapps");
  const std::string path = dir + "/mimeapps.list";
  if (GetParam().bytes) Write(path, GetParam().bytes);
  const std::string before = GetParam().bytes ? GetParam().bytes : "";
  std::vector<shellreg::DefaultChange> changes;
  shellreg::FileOrigin origin;
  // The edit fills changes and origin, and RestoreDefaults below takes both as they are. They
  // carry what the undo needs beyond the file's own text.
  ASSERT_TRUE(shellreg::PutDefaultFirst(path, {"image/png", "image/jpeg", "image/qoi"}, "pellavo.desktop", changes, origin));
  const shellreg::KeyGroups groups = shellreg::ParseGroups(Read(path));
  // A missing group or type makes at() throw, which gtest reports as a failure of this case.
  const auto& defaults = groups.at("Default Applications");
  for (const char* type : {"image/png", "image/jpeg", "image/qoi"})
    EXPECT_EQ(shellreg::SplitList(defaults.at(type)).front(), "pellavo.desktop") << type;
  // Foreign lines are all still there.
  for (const shellreg::KeyLine& line : shellreg::SplitLines(before)) {
    std::string key, value;
    // Only entries with an image/ key may differ after the edit; headers, comments and lines
    // without '=' must be found unchanged. The key is tested whatever its group, so image/png
    // under [Added Associations] is passed over here too, and the byte comparison at the end
    // covers it.
    if (!shellreg::SplitEntry(line.text, key, value) || key.rfind("image/", 0) != 0)
      EXPECT_NE(Read(path).find(line.text), std::string::npos) << line.text;
  }
  std::vector<shellreg::RestoreOutcome> outcomes;
  ASSERT_TRUE(shellreg::RestoreDefaults(path, changes, "pellavo.desktop", origin, outcomes));
  // Where no file was there before, the undo has to remove the one the edit made; an empty file
  // left behind would fail.
  if (GetParam().bytes) EXPECT_EQ(Read(path), before);
  else EXPECT_FALSE(Exists(path));
}

INSTANTIATE_TEST_SUITE_P(Files, MimeAppsEdit, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string n;
  // gtest takes only letters, digits and underscores in a test name, so "bom and crlf" becomes
  // bom_and_crlf. The cast matters because isalnum is undefined for a negative char. Names must
  // still differ after the replacement.
  for (const char c : std::string(info.param.name)) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return n;
});

// Two types are edited together, then one is changed as a user would. The undo has to judge each
// type by itself: png goes back to its old list, gif stays with the newer choice.
TEST(MimeApps, OldListFollowsTheViewerAndAUsersNewerChoiceIsKept) {
  const std::string path = testenv::MakeTempDir("mimeapps") + "/mimeapps.list";
  Write(path, "[Default Applications]\nimage/png=gimp.desktop;eog.desktop;\nimage/gif=eog.desktop;\n");
  std::vector<shellreg::DefaultChange> changes;
  shellreg::FileOrigin origin;
  ASSERT_TRUE(shellreg::PutDefaultFirst(path, {"image/png", "image/gif"}, "pellavo.desktop", changes, origin));
  EXPECT_NE(Read(path).find("image/png=pellavo.desktop;gimp.desktop;eog.desktop;"), std::string::npos);
  // The user picks another program for gif afterwards.
  std::string text = Read(path);
  // 38 is the length of the text searched for: 10 for "image/gif=", 16 for "pellavo.desktop;" and
  // 12 for "eog.desktop;". It must change along with that text. If the text is not found, replace
  // throws and the test fails.
  text.replace(text.find("image/gif=pellavo.desktop;eog.desktop;"), 38, "image/gif=krita.desktop;");
  Write(path, text);
  std::vector<shellreg::RestoreOutcome> outcomes;
  ASSERT_TRUE(shellreg::RestoreDefaults(path, changes, "pellavo.desktop", origin, outcomes));
  EXPECT_EQ(Read(path), "[Default Applications]\nimage/png=gimp.desktop;eog.desktop;\nimage/gif=krita.desktop;\n");
  // The outcomes come in the order the types were passed, png first and gif second. The count is
  // asserted so that the indexing below stays in range.
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(outcomes[0], shellreg::RestoreOutcome::kRestored);
  EXPECT_EQ(outcomes[1], shellreg::RestoreOutcome::kUserChoiceKept);
}

TEST(MimeApps, TheUsersFileKeepsItsMode) {
  const std::string path = testenv::MakeTempDir("mimeapps") + "/mimeapps.list";
  Write(path, "[Default Applications]\n");
  // The mode is set explicitly because that of a newly created file depends on the umask. A
  // rewrite through a new file would lose 0600 unless it carried the mode over.
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  std::vector<shellreg::DefaultChange> changes;
  shellreg::FileOrigin origin;
  ASSERT_TRUE(shellreg::PutDefaultFirst(path, {"image/png"}, "pellavo.desktop", changes, origin));
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions with the setuid, setgid and
  // sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// The file passes the bound by at most one 42-byte padding line. The padding is made of comments,
// so size is the only thing that sets this file apart from one that can be edited.
TEST(MimeApps, AFileOverTheBoundIsLeftAsItIs) {
  const std::string path = testenv::MakeTempDir("mimeapps") + "/mimeapps.list";
  std::string big = "[Default Applications]\n";
  while (big.size() <= shellreg::kMaxFileBytes) big += "# padding padding padding padding padding\n";
  Write(path, big);
  std::vector<shellreg::DefaultChange> changes;
  shellreg::FileOrigin origin;
  EXPECT_FALSE(shellreg::PutDefaultFirst(path, {"image/png"}, "pellavo.desktop", changes, origin));
  EXPECT_EQ(Read(path), big);
}

TEST(MimeApps, ALinkIsWrittenAtItsTarget) {
  const std::string dir = testenv::MakeTempDir("mimeapps");
  Write(dir + "/real.list", "[Default Applications]\n");
  // The link's target is relative, so it counts from the link's own directory and not from the
  // working directory of the test.
  ASSERT_EQ(symlink("real.list", (dir + "/mimeapps.list").c_str()), 0);
  std::vector<shellreg::DefaultChange> changes;
  shellreg::FileOrigin origin;
  ASSERT_TRUE(shellreg::PutDefaultFirst(dir + "/mimeapps.list", {"image/png"}, "pellavo.desktop", changes, origin));
  struct stat st {};
  // lstat looks at the link itself. Had the edit put a regular file in the link's place, S_ISLNK
  // would be false even with the right content.
  ASSERT_EQ(lstat((dir + "/mimeapps.list").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_NE(Read(dir + "/real.list").find("image/png=pellavo.desktop;"), std::string::npos);
}

// The lookup: the desktop's own list before the common one, the first installed entry,
// broken and hidden entries skipped, and mimeinfo.cache last, less the removed associations.
TEST(DefaultApps, FollowsTheFreedesktopOrder) {
  // All lookup directories lie under one temporary root, so the applications and lists of the
  // machine running the test can't affect the answers.
  const std::string root = testenv::MakeTempDir("lookup");
  const std::string config = root + "/config", data = root + "/data", sys = root + "/sys";
  for (const std::string& d : {config, data + "/applications", sys + "/applications"}) ASSERT_EQ(system(("mkdir -p " + d).c_str()), 0);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  setenv("XDG_DATA_DIRS", sys.c_str(), 1);
  setenv("XDG_CONFIG_DIRS", (root + "/none").c_str(), 1);
  // No list exists for the first name, X-Test; gnome-mimeapps.list is reached through the second
  // name, in lower case.
  setenv("XDG_CURRENT_DESKTOP", "X-Test:GNOME", 1);
  const std::string app = "[Desktop Entry]\nType=Application\nName=App %s\nExec=true\n";
  for (const char* id : {"one", "two", "three", "four"}) {
    std::string text = app;
    // The id replaces the two characters of "%s", so two.desktop gets the name "App two" that
    // NameOf is checked against.
    text.replace(text.find("%s"), 2, id);
    Write(sys + "/applications/" + id + ".desktop", text);
  }
  Write(sys + "/applications/hidden.desktop", "[Desktop Entry]\nName=Hidden\nHidden=true\n");
  Write(sys + "/applications/broken.desktop", "no group at all\n");
  Write(config + "/gnome-mimeapps.list", "[Default Applications]\nimage/png=missing.desktop;two.desktop;\n");
  Write(config + "/mimeapps.list",
        "[Default Applications]\nimage/png=one.desktop;\nimage/gif=broken.desktop;hidden.desktop;three.desktop;\n"
        "[Removed Associations]\nimage/bmp=one.desktop;\n");
  Write(sys + "/applications/mimeinfo.cache", "[MIME Cache]\nimage/bmp=one.desktop;four.desktop;\n");
  shellreg::DefaultApps apps;
  // missing.desktop has no entry file and is skipped. two.desktop follows it in the desktop's own
  // list and wins over one.desktop in the common list.
  EXPECT_EQ(apps.DefaultFor("image/png"), "two.desktop");
  EXPECT_EQ(apps.DefaultFor("image/gif"), "three.desktop");
  // The lists give no default for bmp, so the cache decides: one.desktop stands first there but is
  // a removed association, which leaves four.desktop. No list or cache names tiff, so its answer
  // is empty.
  EXPECT_EQ(apps.DefaultFor("image/bmp"), "four.desktop");
  EXPECT_EQ(apps.DefaultFor("image/tiff"), "");
  EXPECT_EQ(apps.NameOf("two.desktop"), "App two");
  unsetenv("XDG_CURRENT_DESKTOP");
}

}  // namespace

namespace {

// An Exec argument is quoted only when it holds a reserved character; '%' is doubled always.
TEST(KeyFile, AnExecArgumentIsQuotedOnlyWhereItNeedsIt) {
  // A space, '$' or a single quote brings on the quotes, and '$' also gets a backslash inside
  // them. '%' is doubled without quotes, and an empty argument becomes a quoted pair so that it
  // still counts as one.
  const struct {
    const char* argument;
    const char* exec;
  } cases[] = {
      {"/usr/bin/pellavo", "/usr/bin/pellavo"},
      {"/opt/Pellavo-2.1/bin/Pellavo", "/opt/Pellavo-2.1/bin/Pellavo"},
      {"/opt/My Viewer/Pellavo", "\"/opt/My Viewer/Pellavo\""},
      {"/opt/a$b/x", "\"/opt/a\\$b/x\""},
      {"/opt/100%/x", "/opt/100%%/x"},
      {"/opt/it's/x", "\"/opt/it's/x\""},
      {"", "\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(shellreg::QuoteExecArgument(c.argument), c.exec) << c.argument;
}

// The viewer's lines leave the user's mimeinfo.cache; the other applications' stay.
TEST(MimeCache, TheViewersLinesLeaveAndTheOthersStay) {
  const std::string dir = testenv::MakeTempDir("mimecache");
  const std::string path = dir + "/mimeinfo.cache";
  {
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is read.
    std::ofstream(path) << "[MIME Cache]\nimage/jpeg=pellavo.desktop;\nimage/png=gimp.desktop;pellavo.desktop;eog.desktop;\n"
                           "text/plain=gedit.desktop;\n";
  }
  EXPECT_TRUE(shellreg::MimeCacheNames(path, "pellavo.desktop"));
  EXPECT_TRUE(shellreg::DropFromMimeCache(path, "pellavo.desktop"));
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  // The jpeg line named only the viewer and goes as a whole, with no empty entry left; the png
  // line loses just its middle item.
  EXPECT_EQ(text.str(), "[MIME Cache]\nimage/png=gimp.desktop;eog.desktop;\ntext/plain=gedit.desktop;\n");
  EXPECT_FALSE(shellreg::MimeCacheNames(path, "pellavo.desktop"));
  // False means that nothing was dropped, be it because the viewer is no longer named or because
  // the file does not exist.
  EXPECT_FALSE(shellreg::DropFromMimeCache(path, "pellavo.desktop"));
  EXPECT_FALSE(shellreg::DropFromMimeCache(dir + "/none.cache", "pellavo.desktop"));
}

}  // namespace
