// The file-manager actions, the thumbnailer file and the tool runner.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/shellreg/db_tools.h"
#include "platform/shellreg/file_actions.h"
#include "platform/shellreg/thumbnailer_file.h"
#include "platform/shellreg/xdg_files.h"
#include "tests/support/test_env.h"

namespace {

// Checks the desktop integration by writing real files into temporary XDG folders and reading them
// back, and the tool runner by starting real programs. The small helpers here move whole files and
// permission bits, so expectations are made on exact text and modes. Each test that touches files
// sets its XDG variables first, because the paths the library returns are expected to lie under
// them.
std::string Read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

// A missing file gives 0, which can't equal the expected 0755, so one comparison covers both
// existence and mode.
unsigned Mode(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(FileActions, InstallWritesThreeMarkedFilesAndRemovalLeavesForeignOnes) {
  setenv("XDG_DATA_HOME", testenv::MakeTempDir("data").c_str(), 1);
  const std::string command = "/opt/My Viewer/pellavo-open";
  ASSERT_TRUE(shellreg::InstallFileActions({command, "Open in Pellavo", {"image/png", "image/jpeg"}}));
  EXPECT_TRUE(shellreg::FileActionsInstalled(command));
  EXPECT_FALSE(shellreg::FileActionsInstalled("/elsewhere/pellavo-open"));
  const std::string script = shellreg::NautilusScriptsFolder() + "/Open in Pellavo";
  EXPECT_EQ(Mode(script), 0755u);
  EXPECT_EQ(Mode(shellreg::KioServiceMenuPath()), 0755u);
  EXPECT_NE(Read(shellreg::KioServiceMenuPath()).find("MimeType=image/png;image/jpeg;"), std::string::npos);
  // The program path contains a blank, so it must be quoted in Exec while %F stays outside the
  // quotes.
  EXPECT_NE(Read(shellreg::NemoActionPath()).find("Exec=\"/opt/My Viewer/pellavo-open\" %F"), std::string::npos);
  // Nemo matches Extensions or Mimetypes: only the types are named, so a text file gets no entry.
  EXPECT_NE(Read(shellreg::NemoActionPath()).find("\nMimetypes=image/png;image/jpeg;\n"), std::string::npos);
  EXPECT_EQ(Read(shellreg::NemoActionPath()).find("Extensions="), std::string::npos);
  // The script hands every selected path as one argument, blanks and all.
  const std::string bin = testenv::MakeTempDir("bin");
  // The stub prints each argument in angle brackets on its own line, so a path split at a blank or
  // a `*` expanded by the shell would change the output.
  Write(bin + "/argv", "#!/bin/sh\nfor a in \"$@\"; do echo \"<$a>\"; done\n");
  chmod((bin + "/argv").c_str(), 0755);
  // Installing again under the same label replaces the script, so `script` now starts the stub. An
  // empty type list is accepted.
  ASSERT_TRUE(shellreg::InstallFileActions({bin + "/argv", "Open in Pellavo", {}}));
  std::string out;
  setenv("NAUTILUS_SCRIPT_SELECTED_FILE_PATHS", "/a b/c.png\n/d*.jpg\n", 1);
  EXPECT_EQ(shellreg::RunToolOutput({script}, 5000, &out), 0);
  unsetenv("NAUTILUS_SCRIPT_SELECTED_FILE_PATHS");
  EXPECT_EQ(out, "</a b/c.png>\n</d*.jpg>\n");
  // A foreign service menu under our name is never deleted.
  Write(shellreg::KioServiceMenuPath(), "[Desktop Entry]\nType=Service\n");
  // Removal reports success even though the foreign menu stays in place.
  ASSERT_TRUE(shellreg::RemoveFileActions());
  EXPECT_EQ(access(script.c_str(), F_OK), -1);
  EXPECT_EQ(access(shellreg::NemoActionPath().c_str(), F_OK), -1);
  EXPECT_EQ(Read(shellreg::KioServiceMenuPath()), "[Desktop Entry]\nType=Service\n");
}

TEST(Thumbnailers, OthersAreFoundByTypeAndBrokenFilesAreSkipped) {
  const std::string data = testenv::MakeTempDir("data"), sys = testenv::MakeTempDir("sys");
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  setenv("XDG_DATA_DIRS", sys.c_str(), 1);
  ASSERT_EQ(system(("mkdir -p " + data + "/thumbnailers " + sys + "/thumbnailers").c_str()), 0);
  Write(sys + "/thumbnailers/a.thumbnailer", "[Thumbnailer Entry]\nTryExec=/bin/a\nExec=a %i %o\nMimeType=image/avif;image/png;\n");
  // This file names the wanted type but has no group header, so it must not be listed.
  Write(sys + "/thumbnailers/broken.thumbnailer", "MimeType=image/avif;\n");
  Write(data + "/thumbnailers/pellavo.thumbnailer", shellreg::ThumbnailerText("/x/pellavo-thumbnailer", {"image/avif"}));
  // Two valid files offer image/avif, but the one for pellavo-thumbnailer is left out, which
  // leaves a.thumbnailer.
  EXPECT_EQ(shellreg::OtherThumbnailers("image/avif"), std::vector<std::string>{"a.thumbnailer"});
  shellreg::ThumbnailerFile file;
  ASSERT_TRUE(shellreg::ReadThumbnailer(shellreg::UserThumbnailerPath(), file));
  EXPECT_TRUE(shellreg::NamesHost(file, "/x/pellavo-thumbnailer"));
  EXPECT_EQ(file.exec, "/x/pellavo-thumbnailer -i %i -o %o -s %s");
  EXPECT_EQ(file.types, std::vector<std::string>{"image/avif"});
}

TEST(Tools, AProgramPastItsBoundIsEndedAndAMissingOneIsSaid) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(shellreg::RunTool({"sleep", "30"}, 200), shellreg::kToolTimedOut);
  // The bound is 200 ms and the program would sleep 30 s; finishing under 10 s shows it was not
  // waited for, with room for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(shellreg::RunTool({"pellavo-no-such-tool"}, 1000), shellreg::kToolMissing);
  // A program that ends by itself passes its own exit code through, here 1 from `false`.
  EXPECT_EQ(shellreg::RunTool({"false"}, 5000), 1);
}

}  // namespace
