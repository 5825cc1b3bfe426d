// pellavo-treejob: the worker's queue order, replaced and cancelled listings, the probe delay
// and a folder whose every file call stalls, each in a process of its own (the switches are
// read once per process).
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cwctype>
#include <sstream>
#include <string>
#include <vector>

#include "core/archive/archive_types.h"
#include "platform/registry/registry.h"
#include "platform/shell/shell_files.h"
#include "platform/text/text.h"
#include "tests/browser/browser_fixtures.h"

using browsertest::Folder;
using browsertest::MakeFolder;
using browsertest::RunTool;
using browsertest::ToolLog;
using browsertest::Touch;

namespace {

// Keeps the output's own order, which the queue test relies on to see which job finished first.
// Other kinds of line, such as "stop ms=", "item" or "gone", are dropped. Starting rfind at 0
// makes it a plain prefix test.
std::vector<std::string> ResultLines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("result ", 0) == 0) lines.push_back(line);
  return lines;
}

// The leading space stops a key from matching the tail of a longer one. In "result token=5" the
// match is at 6, so the value starts at 6 + 5 + 2 = 13, past the space and the "=". For the last
// field on the line find gives npos, and substr then simply takes the rest. A missing key gives an
// empty string, on which the callers' stoi and stod would throw. A value with a space in it would
// be cut short.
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
  // Not 0, so a status that was never filled in cannot pass for a clean exit.
  int status = -1;
  // The performance log is switched on and sent below data, the folder Log() reads, so Log() has
  // something to show only after Go(). Paths in args stand in single quotes and so must not
  // contain one.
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
  // Neither the children job nor the tiles job may report: the first is stuck and the second sits
  // behind it.
  EXPECT_TRUE(ResultLines(run.out).empty()) << run.out;
  const size_t at = run.out.find("stop ms=");
  // Has to end the test here: npos + 8 wraps round to 7, and the number would be read from an
  // unrelated place. The 8 is the length of "stop ms=".
  ASSERT_NE(at, std::string::npos) << run.out;
  // The stalled listing never returns by itself: a stop that waited for it would never come,
  // so any bound far below the tool's own timeout shows it did not wait, loaded machine or not.
  EXPECT_LT(std::stod(run.out.substr(at + 8)), 1000.0);
  const std::string log = run.Log();
  // The log names the thread of a stalled call, so this pair shows that the folder was touched,
  // and by the worker rather than the UI thread.
  EXPECT_NE(log.find("test stall path=" + dir + " thread=worker"), std::string::npos) << log;
  EXPECT_EQ(log.find("thread=ui"), std::string::npos);
}

TEST(TreeJobTool, ANewerListingReplacesTheQueuedOneAndProbesComeLast) {
  const std::string a = Folder("listA"), b = Folder("listB");
  Touch(a + "/1.jpg");
  Touch(b + "/2.jpg");
  Touch(b + "/3.png");
  ToolRun run;
  // Jobs get their tokens in command line order: arcprobe 1, the probes 2 and 3, items of A 4,
  // items of B 5, tiles 6. The 800 ms delay keeps job 1 running while the other five queue up;
  // without it the listing of A might start before B's could replace it.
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
  // B holds two files, so this line really is B's listing and not A's, which would say 1.
  EXPECT_EQ(Field(lines[1], "files"), "2");
  const std::string log = run.Log();
  EXPECT_EQ(log.find("parsing=" + a), std::string::npos) << log;
  EXPECT_NE(log.find("shell-items done parsing=" + b), std::string::npos);
}

TEST(TreeJobTool, ACancelledListingPublishesNoFinalResult) {
  const std::string dir = Folder("cancel");
  for (int i = 0; i < 1000; ++i) Touch(dir + "/i" + std::to_string(i) + ".jpg");
  ToolRun run;
  // The cancel follows the partial result, not a fixed time from the start: on a loaded
  // machine the first 300 files may take longer than any such time to come.
  run.Go("PELLAVO_SHELL_CHUNK=300,0,3000", "--cancel-after-partial 100 items '" + dir + "'");
  const std::vector<std::string> lines = ResultLines(run.out);
  // Just the partial result may come out; a second line would be the final one that the cancel has
  // to hold back.
  ASSERT_EQ(lines.size(), 1u) << run.out;
  EXPECT_EQ(Field(lines[0], "done"), "0");
  EXPECT_GE(std::stoi(Field(lines[0], "files")), 300);
  const std::string log = run.Log();
  // scanned=1000 means that the whole folder had been read when the cancel took effect, so even a
  // completed scan must not be published.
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
  // Hidden by its leading dot, so only w.txt is left to judge and the answer is 0.
  Touch(hiddenOnly + "/.z.zip");
  Touch(hiddenOnly + "/w.txt");
  // The link leads to the folder that answers 1, so its -1 can only come from its being a link.
  ASSERT_EQ(std::system(("ln -s '" + withDir + "' '" + link + "'").c_str()), 0);
  ToolRun run;
  run.Go("", "arcprobe '" + withDir + "' arcprobe '" + withArc + "' arcprobe '" + hiddenOnly + "' arcprobe '" +
                 root + "/gone' arcprobe '" + link + "'");
  const std::vector<std::string> lines = ResultLines(run.out);
  ASSERT_EQ(lines.size(), 5u) << run.out;
  const char* probes[] = {"1", "1", "0", "-1", "-1"};
  // The five reasons all differ, so finding each one somewhere in the log is enough. Entry i
  // belongs to token i + 1.
  const char* why[] = {"dir", "arc", "none", "gone", "reparse"};
  const std::string log = run.Log();
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(Field(lines[i], "probe"), probes[i]) << lines[i];
    EXPECT_NE(log.find("token=" + std::to_string(i + 1) + " path="), std::string::npos);
    EXPECT_NE(log.find(std::string("why=") + why[i]), std::string::npos) << why[i] << "\n" << log;
  }
}

namespace {

// A folder's probe answer by the find calls: the folder itself looked up first (not there:
// -1; a remote folder, a link or an automount point: -1), then its listing, hidden entries
// left out unless shown, the first folder other than "." or ".." or file with an archive
// extension a hit.
int FindCallsProbe(const std::string& folder, bool showHidden) {
  WIN32_FIND_DATAW self{};
  // Without a wildcard the find call describes the folder itself, which gives its attributes and
  // reparse tag before anything is listed.
  HANDLE h = FindFirstFileExW(plat::Utf8ToWide(folder).c_str(), FindExInfoBasic, &self, FindExSearchNameMatch,
                              nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) return -1;
  FindClose(h);
  const DWORD a = self.dwFileAttributes;
  // These attributes mark content that is kept elsewhere, where listing could trigger a fetch.
  if (a & (FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_RECALL_ON_OPEN | FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS)) return -1;
  // For a reparse point dwReserved0 holds the tag. The cloud tags differ only in bits 12 to 15, so
  // those are masked off: 0x9000101A becomes 0x9000001A, the plain cloud tag. Such folders are
  // listed as usual, while symbolic links and mount points give -1.
  if ((a & FILE_ATTRIBUTE_REPARSE_POINT) && (self.dwReserved0 & ~0xF000u) != IO_REPARSE_TAG_CLOUD) return -1;
  std::string pattern = folder;
  if (pattern.back() != '/') pattern += '/';
  WIN32_FIND_DATAW d{};
  h = FindFirstFileExW(plat::Utf8ToWide(pattern + "*").c_str(), FindExInfoBasic, &d, FindExSearchNameMatch, nullptr,
                       FIND_FIRST_EX_LARGE_FETCH);
  // A plain file passes the first lookup and fails here, which is how "afile" gets -1. An empty
  // folder does not fail, as its "." entry is still found.
  if (h == INVALID_HANDLE_VALUE) return -1;
  int hit = 0;
  do {
    const std::wstring name = d.cFileName;
    // In a do-while loop, continue jumps to the condition, so FindNextFileW still moves on to the
    // next entry.
    if (name == L"." || name == L"..") continue;
    // Comes before both hit tests, so a hidden folder or archive counts only when hidden items are
    // shown.
    if ((d.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) && !showHidden) continue;
    // A folder is a hit whatever its name, so the extension is looked at for files only.
    if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      hit = 1;
      break;
    }
    const size_t dot = name.rfind(L'.');
    // Neither "zip" nor a name ending in a dot has an extension.
    if (dot == std::wstring::npos || dot + 1 == name.size()) continue;
    std::wstring ext = name.substr(dot + 1);
    // Lower case first, so that "y.CBZ" is looked up as "cbz".
    for (wchar_t& c : ext) c = static_cast<wchar_t>(std::towlower(c));
    if (vrellarc::IsArchiveExtension(ext)) {
      hit = 1;
      break;
    }
  } while (FindNextFileW(h, &d));
  FindClose(h);
  return hit;
}

}  // namespace

// One table of answers is held against both the tool and FindCallsProbe, so a change in either
// that the other does not share fails here by folder name.
TEST(TreeJobTool, ArchiveProbeAnswersAsTheFindCallsTell) {
  const std::string root = Folder("probetable");
  const std::string target = root + "/target";
  MakeFolder(target);
  Touch(root + "/plain.txt");
  // The order of the rows is the order of the arcprobe arguments, so row i has token i + 1. "gone"
  // is never created, and "slash/" is probed with its trailing slash although the folder is made
  // as "slash".
  struct Case {
    const char* name;
    int hiddenOff, hiddenOn;  // the answers with hidden items left out and shown
  } cases[] = {
      {"files", 0, 0},      {"empty", 0, 0},        {"sub", 1, 1},          {"linkdir", 1, 1},
      {"dangling", 0, 0},   {"listedsub", 0, 1},    {"dotdir", 0, 1},       {"archive", 1, 1},
      {"fifo", 0, 0},       {"linkzip", 1, 1},      {"dotzip", 0, 1},       {"selflink", -1, -1},
      {"gone", -1, -1},     {"afile", -1, -1},      {"slash/", 1, 1},       {"listedall", 0, 1},
  };
  auto at = [&](const std::string& leaf) { return root + "/" + leaf; };
  for (const char* f : {"files", "empty", "sub", "linkdir", "dangling", "listedsub", "dotdir", "archive", "fifo",
                        "linkzip", "dotzip", "slash", "listedall"})
    MakeFolder(at(f));
  Touch(at("files/a.txt"));
  Touch(at("files/b.jpg"));
  Touch(at("files/zip"));  // no extension
  MakeFolder(at("sub/x"));
  Touch(at("sub/a.txt"));
  // A link to a folder inside the probed folder counts as a folder, whereas "selflink", where the
  // probed path is itself the link, gives -1.
  ASSERT_EQ(::symlink(target.c_str(), at("linkdir/to").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", at("dangling/dead").c_str()), 0);
  // The name has an archive extension, but the link leads nowhere, so it is no hit.
  ASSERT_EQ(::symlink("nowhere.zip", at("dangling/dead.zip").c_str()), 0);
  MakeFolder(at("listedsub/s"));
  Touch(at("listedsub/t.txt"));
  // Names "s", the one folder there. With hidden items left out only t.txt remains and the answer
  // is 0; shown, "s" makes it 1.
  std::ofstream(at("listedsub/.hidden")) << "s\n";
  MakeFolder(at("dotdir/.d"));
  Touch(at("archive/a.txt"));
  Touch(at("archive/y.CBZ"));
  // A pipe is not a file, so even the name "p.zip" does not make it a hit.
  ASSERT_EQ(::mkfifo(at("fifo/p.zip").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(at("fifo/q").c_str(), 0600), 0);
  // The link's own name decides, not that of its target plain.txt.
  ASSERT_EQ(::symlink((root + "/plain.txt").c_str(), at("linkzip/l.zip").c_str()), 0);
  Touch(at("dotzip/.z.zip"));
  ASSERT_EQ(::symlink(target.c_str(), at("selflink").c_str()), 0);
  Touch(at("afile"));
  MakeFolder(at("slash/in"));
  MakeFolder(at("listedall/m"));
  Touch(at("listedall/n.rar"));
  Touch(at("listedall/o.txt"));
  std::ofstream(at("listedall/.hidden")) << "n.rar\nm\n";

  std::string args;
  for (const Case& c : cases) args += " arcprobe '" + at(c.name) + "'";
  for (DWORD showHidden : {0u, 1u}) {
    SCOPED_TRACE("showHidden=" + std::to_string(showHidden));
    // Set before the run, because the tool is a process of its own; FindCallsProbe gets the same
    // choice as an argument.
    browsertest::SetShowHidden(showHidden);
    ToolRun run;
    run.Go("", args);
    const std::vector<std::string> lines = ResultLines(run.out);
    // Guards cases[i] below against more result lines than rows.
    ASSERT_EQ(lines.size(), std::size(cases)) << run.out;
    for (size_t i = 0; i < lines.size(); ++i) {
      const Case& c = cases[i];
      const int want = showHidden ? c.hiddenOn : c.hiddenOff;
      EXPECT_EQ(Field(lines[i], "token"), std::to_string(i + 1)) << lines[i];
      EXPECT_EQ(Field(lines[i], "probe"), std::to_string(want)) << c.name << ": " << lines[i];
      EXPECT_EQ(FindCallsProbe(at(c.name), showHidden != 0), want) << c.name;
    }
  }
  // Tests that count on hidden names being skipped, such as the one below, need the setting back
  // at 0.
  browsertest::SetShowHidden(0);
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
  // Leaves only q.zip to decide. The reason "arc" rather than "dir" then shows that the folder "s"
  // really was skipped.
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
  // Listing the folder would find this and answer 1, so -1 together with scanned=0 shows that it
  // was never listed.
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
  // None of the 30000 names is a folder or an archive, so no early hit can end the probe.
  ASSERT_EQ(std::system(("cd '" + dir + "' && seq 1 30000 | sed 's/$/.txt/' | xargs touch").c_str()), 0);
  ToolRun run;
  run.Go("", "arcprobe '" + dir + "'");
  const std::vector<std::string> lines = ResultLines(run.out);
  ASSERT_EQ(lines.size(), 1u) << run.out;
  EXPECT_EQ(Field(lines[0], "probe"), "-1");
  const std::string log = run.Log();
  // Either limit may strike first, depending on the machine. A count of 20001 shows that the probe
  // stopped well short of the 30000 files.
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
  // Wide enough for a slow machine, yet far below the 99999 ms asked for.
  EXPECT_LT(ms, 30000.0);
  ToolRun letters;
  letters.Go("PELLAVO_ARCPROBE_DELAY_MS=abc", "arcprobe '" + dir + "'");
  ASSERT_EQ(ResultLines(letters.out).size(), 1u);
  // A value that is no number must not end up as the 5000 ms cap either.
  EXPECT_LT(std::stod(Field(ResultLines(letters.out)[0], "ms")), 5000.0);
}

TEST(TreeJobTool, ListsItemsFilesAndGonePaths) {
  const std::string dir = Folder("listing");
  MakeFolder(dir + "/sub");
  Touch(dir + "/a.zip");
  Touch(dir + "/p.jpg");
  const std::string list = dir + "/list.txt";
  // Writes three paths, one to a line, of which gone.jpg was never created.
  ASSERT_EQ(std::system(("printf '%s\\n%s\\n%s\\n' '" + dir + "/p.jpg' '" + dir + "/gone.jpg' '" + dir +
                         "/a.zip' > '" + list + "'")
                            .c_str()),
            0);
  ToolRun run;
  run.Go("", "--list --archives children '" + dir + "' items '" + dir + "' check '" + list + "'");
  EXPECT_NE(run.out.find("item a.zip|" + dir + "/a.zip|archive=1|children=1"), std::string::npos) << run.out;
  // The folder "sub" is empty and still has children=1, so the flag does not promise any content.
  EXPECT_NE(run.out.find("item sub|" + dir + "/sub|archive=0|children=1"), std::string::npos);
  EXPECT_NE(run.out.find("file 0 " + dir + "/p.jpg"), std::string::npos);
  EXPECT_NE(run.out.find("gone " + dir + "/gone.jpg"), std::string::npos);
  // A file that exists must not be reported as gone as well.
  EXPECT_EQ(run.out.find("gone " + dir + "/p.jpg"), std::string::npos);
  EXPECT_NE(run.out.find("announce n="), std::string::npos);
}
