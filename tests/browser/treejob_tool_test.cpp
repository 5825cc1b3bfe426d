// pellavo-treejob: the worker's queue order, replaced and cancelled listings, the probe delay
// and a folder whose every file call stalls, each in a process of its own (the switches are
// read once per process).
#include <fstream>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/browser/browser_fixtures.h"

using browsertest::Folder;
using browsertest::MakeFolder;
using browsertest::RunTool;
using browsertest::ToolLog;
using browsertest::Touch;

namespace {

std::vector<std::string> ResultLines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("result ", 0) == 0) lines.push_back(line);
  return lines;
}

std::string Field(const std::string& line, const std::string& key) {
  const size_t at = line.find(" " + key + "=");
  if (at == std::string::npos) return {};
  const size_t start = at + key.size() + 2;
  return line.substr(start, line.find(' ', start) - start);
}

// A run with its own log folder.
struct ToolRun {
  std::string data = Folder("tooldata");
  std::string out;
  int status = -1;
  void Go(const std::string& env, const std::string& args) {
    out = RunTool("PELLAVO_PERFLOG=1 XDG_DATA_HOME='" + data + "' " + env, args, &status);
  }
  std::string Log() const { return ToolLog(data); }
};

}  // namespace

TEST(TreeJobTool, AStalledFolderStopsAtOnceOnTheWorkerThread) {
  const std::string dir = Folder("stalled");
  MakeFolder(dir + "/sub");
  ToolRun run;
  run.Go("PELLAVO_TEST_HOOKS=1 PELLAVO_TEST_STALL_PATH='" + dir + "'",
         "--stop-after 300 children '" + dir + "' tiles '" + dir + "'");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_TRUE(ResultLines(run.out).empty()) << run.out;
  const size_t at = run.out.find("stop ms=");
  ASSERT_NE(at, std::string::npos) << run.out;
  EXPECT_LT(std::stod(run.out.substr(at + 8)), 5.0);
  const std::string log = run.Log();
  EXPECT_NE(log.find("test stall path=" + dir + " thread=worker"), std::string::npos) << log;
  EXPECT_EQ(log.find("thread=ui"), std::string::npos);
}

TEST(TreeJobTool, ANewerListingReplacesTheQueuedOneAndProbesComeLast) {
  const std::string a = Folder("listA"), b = Folder("listB");
  Touch(a + "/1.jpg");
  Touch(b + "/2.jpg");
  Touch(b + "/3.png");
  ToolRun run;
  run.Go("PELLAVO_ARCPROBE_DELAY_MS=800", "arcprobe '" + a + "' probe '" + b + "/2.jpg' probe '" + b +
                                              "/3.png' items '" + a + "' items '" + b + "' tiles '" + b + "'");
  EXPECT_EQ(run.status, 0);
  const std::vector<std::string> lines = ResultLines(run.out);
  std::vector<std::string> tokens;
  for (const std::string& l : lines) tokens.push_back(Field(l, "token"));
  // The probe first (it ran while the rest queued), then the listing of B and the tiles, then
  // the thumbnail probes in their order; the listing of A never ran.
  EXPECT_EQ(tokens, (std::vector<std::string>{"1", "5", "6", "2", "3"})) << run.out;
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(Field(lines[1], "files"), "2");
  const std::string log = run.Log();
  EXPECT_EQ(log.find("parsing=" + a), std::string::npos) << log;
  EXPECT_NE(log.find("shell-items done parsing=" + b), std::string::npos);
}

TEST(TreeJobTool, ACancelledListingPublishesNoFinalResult) {
  const std::string dir = Folder("cancel");
  for (int i = 0; i < 1000; ++i) Touch(dir + "/i" + std::to_string(i) + ".jpg");
  ToolRun run;
  run.Go("PELLAVO_SHELL_CHUNK=300,0,1500", "--cancel-after 700 items '" + dir + "'");
  const std::vector<std::string> lines = ResultLines(run.out);
  ASSERT_EQ(lines.size(), 1u) << run.out;
  EXPECT_EQ(Field(lines[0], "done"), "0");
  EXPECT_GE(std::stoi(Field(lines[0], "files")), 300);
  const std::string log = run.Log();
  EXPECT_NE(log.find("shell-items cancelled parsing=" + dir + " scanned=1000 (before publish)"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("shell-items done"), std::string::npos);
}

TEST(TreeJobTool, ArchiveProbeOutcomes) {
  const std::string root = Folder("probes");
  const std::string withDir = root + "/d", withArc = root + "/a", hiddenOnly = root + "/h", link = root + "/l";
  for (const std::string& f : {withDir, withArc, hiddenOnly}) MakeFolder(f);
  MakeFolder(withDir + "/x");
  Touch(withArc + "/y.cbz");
  Touch(hiddenOnly + "/.z.zip");
  Touch(hiddenOnly + "/w.txt");
  ASSERT_EQ(std::system(("ln -s '" + withDir + "' '" + link + "'").c_str()), 0);
  ToolRun run;
  run.Go("", "arcprobe '" + withDir + "' arcprobe '" + withArc + "' arcprobe '" + hiddenOnly + "' arcprobe '" +
                 root + "/gone' arcprobe '" + link + "'");
  const std::vector<std::string> lines = ResultLines(run.out);
  ASSERT_EQ(lines.size(), 5u) << run.out;
  const char* probes[] = {"1", "1", "0", "-1", "-1"};
  const char* why[] = {"dir", "arc", "none", "gone", "reparse"};
  const std::string log = run.Log();
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(Field(lines[i], "probe"), probes[i]) << lines[i];
    EXPECT_NE(log.find("token=" + std::to_string(i + 1) + " path="), std::string::npos);
    EXPECT_NE(log.find(std::string("why=") + why[i]), std::string::npos) << why[i] << "\n" << log;
  }
}

TEST(TreeJobTool, ArchiveProbeSkipsWhatTheHiddenFileLists) {
  // Every entry that would decide is named in .hidden; the one it does not name decides.
  const std::string root = Folder("probehidden");
  const std::string listed = root + "/k", partly = root + "/m";
  for (const std::string& f : {listed, partly}) {
    MakeFolder(f);
    MakeFolder(f + "/s");
    Touch(f + "/q.zip");
    Touch(f + "/v.txt");
  }
  std::ofstream(listed + "/.hidden") << "q.zip\ns\n";
  std::ofstream(partly + "/.hidden") << "s\nv.txt";
  ToolRun run;
  run.Go("", "arcprobe '" + listed + "' arcprobe '" + partly + "'");
  const std::vector<std::string> lines = ResultLines(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_EQ(Field(lines[0], "probe"), "0") << lines[0];
  EXPECT_EQ(Field(lines[1], "probe"), "1") << lines[1];
  const std::string log = run.Log();
  // The folder's own ".", then the four entries, ".hidden" among them.
  EXPECT_NE(log.find("path=" + listed + " hit=0 why=none scanned=5 "), std::string::npos) << log;
  EXPECT_NE(log.find("path=" + partly + " hit=1 why=arc "), std::string::npos) << log;
}

TEST(TreeJobTool, ArchiveProbeOfARemoteFolderDoesNotListIt) {
  // The stall hook's path counts as a remote mount; a hold of 0 ms lets every call through.
  const std::string dir = Folder("remote");
  MakeFolder(dir + "/sub");
  ToolRun run;
  run.Go("PELLAVO_TEST_HOOKS=1 PELLAVO_TEST_STALL_PATH='" + dir + "|0'", "arcprobe '" + dir + "'");
  const std::vector<std::string> lines = ResultLines(run.out);
  ASSERT_EQ(lines.size(), 1u) << run.out;
  EXPECT_EQ(Field(lines[0], "probe"), "-1");
  EXPECT_EQ(Field(lines[0], "ok"), "0");
  EXPECT_NE(run.Log().find("why=cloud scanned=0"), std::string::npos) << run.Log();
}

TEST(TreeJobTool, ArchiveProbeOfAHugeFlatFolderGivesUp) {
  const std::string dir = Folder("flat");
  ASSERT_EQ(std::system(("cd '" + dir + "' && seq 1 30000 | sed 's/$/.txt/' | xargs touch").c_str()), 0);
  ToolRun run;
  run.Go("", "arcprobe '" + dir + "'");
  const std::vector<std::string> lines = ResultLines(run.out);
  ASSERT_EQ(lines.size(), 1u) << run.out;
  EXPECT_EQ(Field(lines[0], "probe"), "-1");
  const std::string log = run.Log();
  EXPECT_TRUE(log.find("why=cap scanned=20001") != std::string::npos || log.find("why=time") != std::string::npos)
      << log;
}

TEST(TreeJobTool, ArchiveProbeDelayIsCappedAt5000Ms) {
  const std::string dir = Folder("delay");
  ToolRun run;
  run.Go("PELLAVO_ARCPROBE_DELAY_MS=99999", "arcprobe '" + dir + "'");
  const std::vector<std::string> lines = ResultLines(run.out);
  ASSERT_EQ(lines.size(), 1u) << run.out;
  const double ms = std::stod(Field(lines[0], "ms"));
  EXPECT_GE(ms, 5000.0);
  EXPECT_LT(ms, 30000.0);
  ToolRun letters;
  letters.Go("PELLAVO_ARCPROBE_DELAY_MS=abc", "arcprobe '" + dir + "'");
  ASSERT_EQ(ResultLines(letters.out).size(), 1u);
  EXPECT_LT(std::stod(Field(ResultLines(letters.out)[0], "ms")), 5000.0);
}

TEST(TreeJobTool, ListsItemsFilesAndGonePaths) {
  const std::string dir = Folder("listing");
  MakeFolder(dir + "/sub");
  Touch(dir + "/a.zip");
  Touch(dir + "/p.jpg");
  const std::string list = dir + "/list.txt";
  ASSERT_EQ(std::system(("printf '%s\\n%s\\n%s\\n' '" + dir + "/p.jpg' '" + dir + "/gone.jpg' '" + dir +
                         "/a.zip' > '" + list + "'")
                            .c_str()),
            0);
  ToolRun run;
  run.Go("", "--list --archives children '" + dir + "' items '" + dir + "' check '" + list + "'");
  EXPECT_NE(run.out.find("item a.zip|" + dir + "/a.zip|archive=1|children=1"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("item sub|" + dir + "/sub|archive=0|children=1"), std::string::npos);
  EXPECT_NE(run.out.find("file 0 " + dir + "/p.jpg"), std::string::npos);
  EXPECT_NE(run.out.find("gone " + dir + "/gone.jpg"), std::string::npos);
  EXPECT_EQ(run.out.find("gone " + dir + "/p.jpg"), std::string::npos);
  EXPECT_NE(run.out.find("announce n="), std::string::npos);
}
