// pellavo-open as the file managers' actions run it: the viewer beside it starts with the
// first path, the further ones only when the first is a folder and within 30,000 characters;
// `--title` prints the entry's text from the language files, the locale, or the built-in text.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/shell/fixtures.h"
#include "tests/support/tool_run.h"

namespace {

class OpenCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = shellfix::Folder("program");
    record = folder + "/args.txt";
    ASSERT_TRUE(shellfix::In(folder, "cp '" + testtool::Program("pellavo-open") + "' pellavo-open && mkdir Language"));
    // The stand-in viewer writes its arguments one a line, then its session id and group.
    shellfix::WriteBytes(folder + "/Pellavo",
                         "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record +
                             ".tmp'\nps -o sid= -p $$ >> '" + record + ".tmp'\necho $$ >> '" + record +
                             ".tmp'\nmv '" + record + ".tmp' '" + record + "'\n");
    chmod((folder + "/Pellavo").c_str(), 0755);
  }

  int Open(const std::vector<std::string>& args) {
    std::string line = "'" + folder + "/pellavo-open'";
    for (const std::string& a : args) line += " '" + a + "'";
    int status = 0;
    testtool::Run(line + " 2>&1", &status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The viewer's arguments (without the session lines); empty after 10 s without a start.
  std::vector<std::string> ViewerArgs() {
    for (int i = 0; i < 1000 && access(record.c_str(), F_OK) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<std::string> lines;
    std::string text = shellfix::ReadBytes(record);
    unlink(record.c_str());
    size_t pos = 0;
    while (pos < text.size()) {
      const size_t end = text.find('\n', pos);
      lines.push_back(text.substr(pos, end - pos));
      pos = end == std::string::npos ? text.size() : end + 1;
    }
    if (lines.size() < 2) return {};
    sid = lines[lines.size() - 2];
    pid = lines.back();
    lines.resize(lines.size() - 2);
    return lines;
  }
  std::string Title(const std::string& env, bool archive) {
    return testtool::Run("env -u LC_ALL -u LC_MESSAGES -u LANG " + env + " '" + folder + "/pellavo-open' --title" +
                         (archive ? " --archive" : ""));
  }

  std::string folder, record, sid, pid;
};

TEST_F(OpenCommand, StartsTheViewerBesideItWithTheFirstFileOnly) {
  const std::string dir = shellfix::Folder("sel");
  shellfix::In(dir, "touch a.jpg b.jpg c.jpg 'q\"uote.jpg'");
  ASSERT_EQ(Open({dir + "/a.jpg", dir + "/b.jpg", dir + "/c.jpg"}), 0);
  EXPECT_EQ(ViewerArgs(), (std::vector<std::string>{dir + "/a.jpg"}));
  // Its own session: the session id is its own process.
  EXPECT_NE(sid.find(pid), std::string::npos) << sid << " / " << pid;
  ASSERT_EQ(Open({dir + "/q\"uote.jpg"}), 0);
  EXPECT_EQ(ViewerArgs(), (std::vector<std::string>{dir + "/q\"uote.jpg"}));
  // A name that is not UTF-8 reaches the viewer byte for byte.
  ASSERT_EQ(Open({dir + "/n\xff\xfe.jpg"}), 0);
  EXPECT_EQ(ViewerArgs(), (std::vector<std::string>{dir + "/n\xff\xfe.jpg"}));
  EXPECT_EQ(Open({}), 0);
}

TEST_F(OpenCommand, AFolderFirstTakesFurtherPathsWithinTheLimit) {
  const std::string dir = shellfix::Folder("folders");
  // Twenty folders of about 2,000 characters each: the paths that fit, in selection order.
  std::vector<std::string> paths;
  const std::string longName(240, 'n');
  for (int i = 0; i < 20; ++i) {
    std::string p = dir + "/" + std::to_string(i);
    for (int k = 0; k < 8; ++k) p += "/" + longName;
    ASSERT_TRUE(shellfix::In("/", "mkdir -p '" + p + "'"));
    paths.push_back(p);
  }
  ASSERT_EQ(Open(paths), 0);
  const std::vector<std::string> got = ViewerArgs();
  ASSERT_FALSE(got.empty());
  size_t length = (folder + "/Pellavo").size() + 2 + 1 + paths[0].size() + 2;
  size_t fit = 1;
  while (fit < paths.size() && length + paths[fit].size() + 3 <= 30000) length += paths[fit++].size() + 3;
  EXPECT_LT(fit, paths.size());
  EXPECT_EQ(got, std::vector<std::string>(paths.begin(), paths.begin() + fit));
  // A file first: the folders after it are left out.
  shellfix::In(dir, "touch f.png");
  ASSERT_EQ(Open({dir + "/f.png", paths[0]}), 0);
  EXPECT_EQ(ViewerArgs(), (std::vector<std::string>{dir + "/f.png"}));
}

TEST_F(OpenCommand, TitleSources) {
  shellfix::WriteBytes(folder + "/Language/de-DE.ini", "\xEF\xBB\xBF[Other]\nOpenVerb=no\n[Shell]\n# c\nOpenVerb = Mit Pellavo öffnen \n");
  shellfix::WriteBytes(folder + "/Language/de.ini", "[Shell]\nViewVerb=Mit Pellavo ansehen\nOpenVerb=\n");
  shellfix::WriteBytes(folder + "/Language/fr.ini", "[shell]\nOpenVerb=Ouvrir\n");
  shellfix::WriteBytes(folder + "/Language/xx.ini", "");
  // Without an English file the built-in text is the last word.
  EXPECT_EQ(Title("LANG=xx", true), "펠라보로 보기\n");
  shellfix::WriteBytes(folder + "/Language/en.ini", "[Shell]\nOpenVerb=Open with Pellavo\nViewVerb=View with Pellavo\n");
  EXPECT_EQ(Title("LANG=de_DE.UTF-8", false), "Mit Pellavo öffnen\n");
  EXPECT_EQ(Title("LANG=de_DE.UTF-8", true), "Mit Pellavo ansehen\n");  // from de
  // A locale without a text of its own reads English, as the viewer does.
  EXPECT_EQ(Title("LANG=de_AT.UTF-8", false), "Open with Pellavo\n");  // an empty value is missing
  EXPECT_EQ(Title("LANG=fr_FR.UTF-8", false), "Open with Pellavo\n");  // [shell] is not [Shell]
  EXPECT_EQ(Title("LANG=xx", true), "View with Pellavo\n");            // an empty file
  EXPECT_EQ(Title("LANG=ja_JP.UTF-8", false), "Open with Pellavo\n");  // no file at all
  EXPECT_EQ(Title("LC_ALL=de_DE@euro LANG=fr_FR", false), "Mit Pellavo öffnen\n");
  EXPECT_EQ(Title("LANG=de/DE", false), "Open with Pellavo\n");        // no valid language id
  shellfix::WriteBytes(folder + "/Language/ko.ini", "[Shell]\nOpenVerb=펠라보로 열기\n");
  EXPECT_EQ(Title("LANG=ko_KR.UTF-8", false), "펠라보로 열기\n");
}

}  // namespace
