// The Pictures known folder from the environment, the user-dirs file, or the home folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/folders/folders.h"
#include "platform/text/text.h"

namespace {

// Checks where the Pictures and Desktop folders are found: an environment variable wins, then an
// entry in user-dirs.dirs under XDG_CONFIG_HOME, then a fixed name under HOME. The variables and
// the file are shared by the whole process, so each test clears its own variable and the file
// first and again at its end. An unset variable is read as an empty string, since a std::string
// cannot be built from a null pointer.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

TEST(KnownFolders, PicturesFollowTheEnvironmentThenUserDirsThenHome) {
  const std::string home = Env("HOME"), config = Env("XDG_CONFIG_HOME");
  ASSERT_FALSE(home.empty());
  ASSERT_FALSE(config.empty());
  unsetenv("XDG_PICTURES_DIR");
  const std::string dirs = config + "/user-dirs.dirs";
  std::remove(dirs.c_str());
  EXPECT_EQ(plat::WideToUtf8(plat::PicturesDir()), home + "/Pictures");

  struct Case {
    const char* line;
    std::string expected;
  };
  const Case cases[] = {
      {"XDG_PICTURES_DIR=\"$HOME/Kuvat\"", home + "/Kuvat"},
      {"XDG_PICTURES_DIR=\"/srv/photos\"", "/srv/photos"},
      {"XDG_PICTURES_DIR=\"relative/no\"", home + "/Pictures"},   // not absolute: ignored
      {"XDG_PICTURES_DIR=\"$HOMEWORK/x\"", home + "/Pictures"},   // $HOME only as a whole word
      {"# XDG_PICTURES_DIR=\"/commented\"", home + "/Pictures"},
  };
  for (const Case& c : cases) {
    {
      // Opening truncates the file, so each case replaces the last. The inner scope closes the
      // stream, which puts the text on disk before the folder is looked up.
      std::ofstream out(dirs);
      out << "XDG_MUSIC_DIR=\"$HOME/Music\"\n" << c.line << "\n";
    }
    EXPECT_EQ(plat::WideToUtf8(plat::PicturesDir()), c.expected) << c.line;
  }
  setenv("XDG_PICTURES_DIR", "/from/env", 1);
  EXPECT_EQ(plat::WideToUtf8(plat::PicturesDir()), "/from/env");
  unsetenv("XDG_PICTURES_DIR");
  std::remove(dirs.c_str());
}

TEST(KnownFolders, DesktopIsReadFromItsOwnEntry) {
  const std::string home = Env("HOME"), config = Env("XDG_CONFIG_HOME");
  unsetenv("XDG_DESKTOP_DIR");
  const std::string dirs = config + "/user-dirs.dirs";
  std::remove(dirs.c_str());
  EXPECT_EQ(plat::WideToUtf8(plat::DesktopDir()), home + "/Desktop");
  {
    std::ofstream out(dirs);
    // The Pictures entry comes first, so taking the first line whatever its key would fail.
    out << "XDG_PICTURES_DIR=\"$HOME/Kuvat\"\nXDG_DESKTOP_DIR=\"$HOME/Työpöytä\"\n";
  }
  EXPECT_EQ(plat::WideToUtf8(plat::DesktopDir()), home + "/Työpöytä");
  EXPECT_EQ(plat::WideToUtf8(plat::PicturesDir()), home + "/Kuvat");
  // The file still names another Desktop folder here, so this shows the variable winning over it.
  setenv("XDG_DESKTOP_DIR", "/from/env", 1);
  EXPECT_EQ(plat::WideToUtf8(plat::DesktopDir()), "/from/env");
  unsetenv("XDG_DESKTOP_DIR");
  std::remove(dirs.c_str());
}

}  // namespace
