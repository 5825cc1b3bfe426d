// The wallpaper run over fake monitor layouts: the dump's plain names, the desktop chosen by
// XDG_CURRENT_DESKTOP and reached through fake gsettings and xfconf-query programs put first
// on PATH (they record their arguments), the stamped names of applying runs, and the files
// only saved where no desktop tool exists.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/shell/desktop_wallpaper.h"
#include "platform/text/text.h"
#include "tests/output/output_fixtures.h"
#include "tests/support/test_env.h"
#include "viewer/output/wallpaper.h"

namespace {

namespace fs = std::filesystem;

// Two monitors of 800 × 1000 side by side. The 1200 × 900 test picture fits each at 800 / 1200,
// giving 800 × 600 with black bands of 200 rows above and below. The pixel checks in the tests
// follow from these numbers.
const std::vector<output::wallpaper::MonitorTarget> kTwoMonitors = {{L"L", {0, 0, 800, 1000}},
                                                                    {L"R", {800, 0, 1600, 1000}}};

// 1200 x 900, left half red, right half blue.
output::wallpaper::WallpaperJob RedBlueJob() {
  output::wallpaper::WallpaperJob job;
  job.image = outtest::MakeImage(1200, 900, [](uint32_t x, uint32_t) { return x < 600 ? 0xFFFF0000u : 0xFF0000FFu; });
  job.viewerMonitor = kTwoMonitors[0].rect;
  return job;
}

// A program that appends each argument as a line and "--" after the last one to `log`, and
// prints `output` (for xfconf-query -l).
void FakeTool(const std::string& dir, const std::string& name, const std::string& log, const std::string& output = {}) {
  // The script uses /bin/sh by its full path and otherwise only shell builtins, so it runs
  // although PATH holds nothing but the fake programs. One line per argument keeps spaces visible;
  // neither the log path nor the output may contain a single quote.
  const std::string path = dir + "/" + name;
  std::ofstream f(path);
  f << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << log << "'; done\necho -- >> '" << log
    << "'\n";
  if (!output.empty()) f << "[ \"$3\" = -l ] && printf '%s' '" << output << "'\n";
  // Without an explicit status, a call other than the listing would end with the failed test for
  // -l and report an error to the caller.
  f << "exit 0\n";
  // Closed before the mode is set and the program is run: the text must be on disk, and Linux
  // refuses to execute a file still open for writing.
  f.close();
  ::chmod(path.c_str(), 0755);
}

// The recorded calls, each a list of arguments.
std::vector<std::vector<std::string>> Calls(const std::string& log) {
  // Begins with one open list. Each "--" closes the current call and opens the next, so an empty
  // list is left over at the end and is dropped before returning. A log that was never written
  // therefore gives no calls.
  std::vector<std::vector<std::string>> calls(1);
  std::ifstream f(log);
  for (std::string line; std::getline(f, line);) {
    if (line == "--") {
      calls.emplace_back();
    } else {
      calls.back().push_back(line);
    }
  }
  calls.pop_back();
  return calls;
}

// Lists every entry whatever its extension, so a stray file also upsets the counts. Sorted because
// directory iteration has no defined order.
std::vector<std::string> PngNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The surroundings of one run: a private PATH and data folder under a temporary root. Members are
// initialised in the order they are declared, so root has to come first; the others are built from
// it.
struct Desktop {
  std::string root = testenv::MakeTempDir("wallpaper");
  std::string bin = root + "/bin";
  std::string data = root + "/it's a data dir";  // a quote and spaces stay one argument; made by the run
  std::string log = root + "/calls.log";
  std::string folder = data + "/Pellavo/wallpaper";
  // Replaces PATH instead of extending it, so a real gsettings or xfconf-query on the machine
  // cannot be found.
  testenv::ScopedEnv path{"PATH", (root + "/bin").c_str()};
  testenv::ScopedEnv xdg{"XDG_DATA_HOME", (root + "/it's a data dir").c_str()};
  Desktop() { fs::create_directories(bin); }
};

TEST(WallpaperApply, DumpWritesPlainNamesAndTouchesNoDesktop) {
  Desktop d;
  FakeTool(d.bin, "gsettings", d.log);
  testenv::ScopedEnv desktop("XDG_CURRENT_DESKTOP", "GNOME");
  const std::string dump = testenv::MakeTempDir("wallpaper-dump");
  output::wallpaper::WallpaperJob job = RedBlueJob();
  job.dumpFolder = plat::Utf8ToWide(dump);
  output::wallpaper::ComposeAndApplyOn(job, kTwoMonitors);
  EXPECT_TRUE(job.result);
  EXPECT_EQ(job.outcome, output::wallpaper::ApplyOutcome::Dumped);
  EXPECT_EQ(PngNames(dump), (std::vector<std::string>{"wall_0.png", "wall_1.png"}));
  const vrellcore::ImageData wall = outtest::Decode(dump + "/wall_0.png");
  ASSERT_EQ(wall.width, 800u);
  ASSERT_EQ(wall.height, 1000u);
  // Row 199 is the last of the upper band and row 200 the first of the picture; row 799 is its
  // last and row 800 starts the lower band.
  EXPECT_EQ(outtest::PixelAt(wall, 400, 199), 0xFF000000u);
  EXPECT_EQ(outtest::PixelAt(wall, 10, 200), 0xFFFF0000u);
  EXPECT_EQ(outtest::PixelAt(wall, 790, 799), 0xFF0000FFu);
  EXPECT_EQ(outtest::PixelAt(wall, 400, 800), 0xFF000000u);
  // The fake tool creates the log on its first call, so a missing log means it was never started.
  EXPECT_FALSE(fs::exists(d.log));
}

TEST(WallpaperApply, GnomeGetsOneSpannedPictureAndEarlierRunsGo) {
  Desktop d;
  FakeTool(d.bin, "gsettings", d.log);
  FakeTool(d.bin, "xfconf-query", d.log);
  testenv::ScopedEnv desktop("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
  // The second run is there to show that it removes the files of the first and picks new names.
  for (int run = 0; run < 2; ++run) {
    output::wallpaper::WallpaperJob job = RedBlueJob();
    output::wallpaper::ComposeAndApplyOn(job, kTwoMonitors);
    ASSERT_TRUE(job.result);
    EXPECT_EQ(job.outcome, output::wallpaper::ApplyOutcome::Applied);
  }
  const auto calls = Calls(d.log);
  ASSERT_EQ(calls.size(), 6u);  // three keys per run, no xfconf-query
  const std::vector<std::string> names = PngNames(d.folder);
  // One picture for each of the two monitors and the span made from them.
  ASSERT_EQ(names.size(), 3u) << "only the last run's files stay";
  std::string span;
  // The stamp after the prefix differs from run to run, so the span is found by how its name
  // starts.
  for (const std::string& n : names)
    if (n.rfind("wall_span-", 0) == 0) span = n;
  ASSERT_FALSE(span.empty());
  // The single quotes belong to the argument, since gsettings parses the value as a quoted string.
  // The apostrophe in the folder name is encoded as %27 and so cannot end that string early.
  const std::string uri = "'" + plat::FileUri(plat::Utf8ToWide(d.folder + "/" + span)) + "'";
  EXPECT_NE(uri.find("it%27s%20a%20data%20dir"), std::string::npos) << uri;
  const std::string schema = "org.gnome.desktop.background";
  // Calls 0 to 2 belong to the first run and 3 to 5 to the second, whose files are the ones still
  // on disk.
  EXPECT_EQ(calls[3], (std::vector<std::string>{"set", schema, "picture-options", "'spanned'"}));
  EXPECT_EQ(calls[4], (std::vector<std::string>{"set", schema, "picture-uri", uri}));
  EXPECT_EQ(calls[5], (std::vector<std::string>{"set", schema, "picture-uri-dark", uri}));
  EXPECT_NE(calls[1][3], calls[4][3]) << "each run names a new file";
  const vrellcore::ImageData wall = outtest::Decode(d.folder + "/" + span);
  ASSERT_EQ(wall.width, 1600u);
  ASSERT_EQ(wall.height, 1000u);
  EXPECT_EQ(outtest::PixelAt(wall, 10, 500), 0xFFFF0000u);
  EXPECT_EQ(outtest::PixelAt(wall, 790, 500), 0xFF0000FFu);
  // The second monitor starts at x = 800 and shows the whole picture again, so red follows the
  // blue of the first.
  EXPECT_EQ(outtest::PixelAt(wall, 810, 500), 0xFFFF0000u);
  EXPECT_EQ(outtest::PixelAt(wall, 1590, 500), 0xFF0000FFu);
  EXPECT_EQ(outtest::PixelAt(wall, 800, 100), 0xFF000000u);
}

TEST(WallpaperApply, XfceSetsEachChosenMonitorsWorkspaces) {
  const struct {
    bool applyAll;
    std::vector<std::string> props;  // in call order
  } cases[] = {
      {false, {"/backdrop/screen0/monitorL/workspace0/last-image", "/backdrop/screen0/monitorL/workspace3/last-image"}},
      {true,
       {"/backdrop/screen0/monitorL/workspace0/last-image", "/backdrop/screen0/monitorL/workspace3/last-image",
        "/backdrop/screen0/monitorR/workspace0/last-image"}},
  };
  for (const auto& c : cases) {
    Desktop d;
    // The listing holds two traps: an image-style property, which must not be set, and monitorLX,
    // whose name merely starts like monitorL. Monitor R is not listed at all, and its expected
    // property is workspace0.
    FakeTool(d.bin, "xfconf-query", d.log,
             "/backdrop/screen0/monitorL/workspace0/last-image\n/backdrop/screen0/monitorL/workspace3/last-image\n"
             "/backdrop/screen0/monitorL/workspace3/image-style\n/backdrop/screen0/monitorLX/workspace0/last-image\n");
    testenv::ScopedEnv desktop("XDG_CURRENT_DESKTOP", "XFCE");
    output::wallpaper::WallpaperJob job = RedBlueJob();
    job.applyAll = c.applyAll;
    output::wallpaper::ComposeAndApplyOn(job, kTwoMonitors);
    EXPECT_TRUE(job.result);
    const auto calls = Calls(d.log);
    // One call more than the properties, for the listing that comes first.
    ASSERT_EQ(calls.size(), c.props.size() + 1);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"-c", "xfce4-desktop", "-l"}));
    for (size_t i = 0; i < c.props.size(); ++i) {
      ASSERT_EQ(calls[i + 1].size(), 9u);
      EXPECT_EQ(calls[i + 1][3], c.props[i]);
      // Argument 3 is the property and argument 8 the file. The first two properties belong to
      // monitor L and take wall_0; the third belongs to R and takes wall_1.
      EXPECT_EQ(calls[i + 1][8].rfind(d.folder + "/wall_" + (i < 2 ? "0-" : "1-"), 0), 0u) << calls[i + 1][8];
      EXPECT_TRUE(fs::exists(calls[i + 1][8]));
    }
  }
}

TEST(WallpaperApply, WithoutADesktopToolTheFilesAreOnlySaved) {
  // Covers two known desktops whose tool is absent, one desktop that has no support, and the
  // variable unset.
  const char* desktops[] = {"GNOME", "XFCE", "Sway", nullptr};
  for (const char* name : desktops) {
    Desktop d;  // an empty PATH: no tool at all
    testenv::ScopedEnv desktop("XDG_CURRENT_DESKTOP", name);
    output::wallpaper::WallpaperJob job = RedBlueJob();
    output::wallpaper::ComposeAndApplyOn(job, kTwoMonitors);
    EXPECT_FALSE(job.result) << (name ? name : "unset");
    EXPECT_EQ(job.outcome, output::wallpaper::ApplyOutcome::SavedOnly) << (name ? name : "unset");
    EXPECT_EQ(job.folder, plat::Utf8ToWide(d.folder));
    // A lower bound, as a desktop that takes one spanned picture may add a file to the two monitor
    // pictures.
    EXPECT_GE(PngNames(d.folder).size(), 2u);
  }
}

TEST(WallpaperApply, AFailingToolFailsTheRun) {
  Desktop d;
  // The temporary stream is destroyed at the end of this statement, which closes the script before
  // it is made executable.
  std::ofstream(d.bin + "/gsettings") << "#!/bin/sh\necho 'No such schema' >&2\nexit 1\n";
  ::chmod((d.bin + "/gsettings").c_str(), 0755);
  testenv::ScopedEnv desktop("XDG_CURRENT_DESKTOP", "GNOME");
  output::wallpaper::WallpaperJob job = RedBlueJob();
  output::wallpaper::ComposeAndApplyOn(job, kTwoMonitors);
  EXPECT_FALSE(job.result);
  // A tool that was found but returned an error is told apart from a missing one, which gives
  // SavedOnly.
  EXPECT_EQ(job.outcome, output::wallpaper::ApplyOutcome::Failed);
}

TEST(WallpaperApply, PlasmaScriptMatchesScreensAndQuotesPaths) {
  const std::vector<plat::WallpaperFile> files = {{L"L", {-800, 0, 0, 1000}, L"/w/a \"b\"\\c.png"}};
  const std::string script = plat::PlasmaScript(files);
  // The script carries left, top, width and height, not the right and bottom edges: -800 to 0
  // becomes a width of 800. Quote and backslash arrive percent-encoded, so the path cannot break
  // out of the script's string.
  EXPECT_NE(script.find("[-800, 0, 800, 1000, \"file:///w/a%20%22b%22%5Cc.png\"]"), std::string::npos) << script;
  EXPECT_NE(script.find("screenGeometry(d.screen)"), std::string::npos);
}

TEST(WallpaperApply, DesktopByXdgCurrentDesktop) {
  // The variable may be a list separated by colons, of which one known name is enough, and case
  // does not matter. Unknown, empty and unset values all give None.
  const struct {
    const char* value;
    plat::DesktopKind kind;
  } cases[] = {{"GNOME", plat::DesktopKind::Gnome}, {"ubuntu:GNOME", plat::DesktopKind::Gnome},
               {"KDE", plat::DesktopKind::Kde},     {"xfce", plat::DesktopKind::Xfce},
               {"X-Cinnamon", plat::DesktopKind::None}, {"", plat::DesktopKind::None},
               {nullptr, plat::DesktopKind::None}};
  for (const auto& c : cases) {
    testenv::ScopedEnv desktop("XDG_CURRENT_DESKTOP", c.value);
    EXPECT_EQ(plat::CurrentDesktop(), c.kind) << (c.value ? c.value : "unset");
  }
}

}  // namespace
