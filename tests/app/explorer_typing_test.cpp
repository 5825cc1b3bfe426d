// The real program in explorer mode on a desktop with a window manager, typed into as a person
// types: real key events (xdotool through the X server) into the search box, the path box, the
// grid's rename box and the folder tree's naming box, each ended with Enter or Escape; the path
// and search boxes as they read on the screen in both themes; the details list's keys and header
// clicks, each handled once; F in and out of fullscreen in the framed viewer; the progress window
// while a name conflict is asked about; the title on Home.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>

#include "platform/folders/folders.h"
#include "platform/text/text.h"
#include "tests/app/explorer_program.h"
#include "tests/app/viewer_process.h"
#include "tests/app/x11_desktop.h"
#include "tests/support/dump_value.h"
#include "tests/support/file_helpers.h"
#include "tests/support/pixel_look.h"
#include "tests/support/png_read.h"
#include "tests/support/test_env.h"
#include "tests/support/text_count.h"

using namespace std::chrono_literals;

namespace {

using testfiles::Exists;
using testfiles::Read;
using testfiles::Write;

std::string Runtime(const char* name) { return plat::WideToUtf8(plat::PrivateRuntimeDir()) + "/" + name; }

void Frame(unsigned command, long arg) {
  ASSERT_EQ(testapp::RunTestMessage({"/testmsg", "PellavoFrame", "44", std::to_string(command), std::to_string(arg)},
                                    true),
            0);
}

struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
  int X() const { return (left + right) / 2; }
  int Y() const { return (top + bottom) / 2; }
};

// The rectangle of a "key=l,t,r,b" line of a dump; empty when the dump has no such line.
Box BoxOf(const std::string& dump, const std::string& key) {
  Box b;
  const std::size_t at = ("\n" + dump).find("\n" + key + "=");
  if (at == std::string::npos) return b;
  std::sscanf(dump.c_str() + at + key.size() + 1, "%d,%d,%d,%d", &b.left, &b.top, &b.right, &b.bottom);
  return b;
}

// A small picture made with ImageMagick.
void MakePicture(const testapp::X11Desktop& desktop, const std::string& path) {
  desktop.Run("convert -size 320x240 xc:'#3366cc' '" + path + "'");
  ASSERT_TRUE(Exists(path)) << "convert (imagemagick) made no " << path;
}

class ExplorerTyping : public testapp::ExplorerProgramTest {
 protected:
  void SetUp() override {
    ExplorerProgramTest::SetUp();
    ASSERT_TRUE(desktop_.Start(1280, 800));
    std::remove(Runtime("xq-uimode-chrome.txt").c_str());
  }
  void TearDown() override {
    viewer_.Terminate(SIGTERM);
    viewer_.Wait(20s);
    ExplorerProgramTest::TearDown();
  }

  void Xdotool(const std::string& commands) const { desktop_.Run("xdotool " + commands); }
  void ClickAt(const Box& b) const {
    Xdotool("mousemove " + std::to_string(b.X()) + " " + std::to_string(b.Y()) + " click 1");
  }
  // Real key presses into whatever has the keyboard focus.
  void Type(const std::string& text) const { Xdotool("type --delay 40 '" + text + "'"); }
  void Key(const std::string& keys) const { Xdotool("key --delay 60 " + keys); }
  // Presses the keys that open a menu and waits until its popup is on screen, so the keys that
  // follow go to the menu and not to the control that had the focus before it.
  bool OpenMenu(const std::string& keys) const {
    const std::size_t before = desktop_.ShownWindows(viewer_.pid).size();
    Key(keys);
    if (!testapp::X11Desktop::WaitFor([&] { return desktop_.ShownWindows(viewer_.pid).size() > before; }, 10s))
      return false;
    std::this_thread::sleep_for(150ms);  // the popup takes the keyboard once it is mapped
    return true;
  }
  bool WaitForLog(const std::string& text, std::chrono::milliseconds limit = 20s) const {
    return viewer_.WaitForLog(text, limit);
  }
  // The chrome's dump once it was written anew.
  std::string ChromeDump() {
    const std::string path = Runtime("xq-uimode-chrome.txt");
    std::remove(path.c_str());
    Frame(5, 0);
    std::string text;
    testapp::X11Desktop::WaitFor([&] { return !(text = Read(path)).empty(); }, 20s);
    return text;
  }
  // The tree as the last dump shows it, on one line that a failure prints before the whole dump.
  std::string TreeFacts() const {
    std::string facts;
    for (const char* key : {"list.focus", "list.treeSel", "list.treeSelRect", "list.treeRect"})
      facts += std::string(key + 5) + "=" + testtext::DumpValue(dump_, key) + " ";
    // The caret's row: whether it has a button (c) and its probe's state (p).
    const std::string rows = "|" + testtext::DumpValue(dump_, "list.treeRows");
    const std::size_t row = rows.find("|" + testtext::DumpValue(dump_, "list.treeSel") + ">");
    if (row != std::string::npos) facts += "row=" + rows.substr(row + 1, rows.find('|', row + 1) - row - 1) + " ";
    return facts + "treeExpanded=" + testtext::DumpValue(dump_, "list.treeExpanded") + "\n";
  }
  // Clicks the label of the tree's caret, `folder`, and answers whether the click reached it:
  // the tree has the keyboard and its caret is still `folder`. Other tests' folders in /tmp come
  // and go while the suite runs, and the tree's rows move with them: a click can land on the row
  // beside the one a dump showed a moment before, which selects that row's folder, and the list
  // follows it. The list is sent back to `folder` then, and the click is tried again.
  bool ClickTreeCaret(const std::string& folder) {
    return testapp::X11Desktop::WaitFor(
        [&] {
          dump_ = ChromeDump();
          if (testtext::DumpValue(dump_, "list.treeSel") != folder) {
            testapp::NavigateList(viewer_, folder);
            return false;
          }
          const Box caret = BoxOf(dump_, "list.treeSelRect");
          if (caret.Empty()) return false;
          ClickAt(caret);
          dump_ = ChromeDump();
          return testtext::DumpValue(dump_, "list.treeSel") == folder && testtext::DumpValue(dump_, "list.focus") == "tree";
        },
        20s);
  }
  bool Navigated(const std::string& folder) const {
    return WaitForLog("list navigate " + folder + " source=");
  }
  // The program started on the desktop, its window placed and active, the list in `folder`.
  void StartIn(const std::string& folder) {
    testapp::ViewerProcess started =
        testapp::StartViewer({}, testenv::MakeTempDir("extype-data"), {}, desktop_.Display());
    viewer_ = started;
    started.pid = -1;  // the member owns the process now
    ASSERT_TRUE(WaitForLog("frame shown at start cmd=", 30s)) << viewer_.PerfLog();
    window_ = desktop_.WindowOf(viewer_.pid, 10s);
    ASSERT_NE(window_, 0u);
    Xdotool("windowsize " + std::to_string(window_) + " 1100 700 windowmove " + std::to_string(window_) + " 20 20");
    ASSERT_TRUE(testapp::NavigateList(viewer_, folder)) << viewer_.PerfLog();
    ASSERT_TRUE(Navigated(folder)) << viewer_.PerfLog();
    Xdotool("windowactivate --sync " + std::to_string(window_));
  }
  // The program started in `folder` (made here) with one picture, a.png, selected by a click.
  void StartWithPicture(const std::string& folder) {
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_NO_FATAL_FAILURE(MakePicture(desktop_, folder + "/a.png"));
    ASSERT_NO_FATAL_FAILURE(StartIn(folder));
    ASSERT_TRUE(DumpHas("list.files=1")) << dump_;
    ClickAt(BoxOf(dump_, "list.cell.0"));
    ASSERT_TRUE(DumpHas("list.sel=1")) << dump_;
  }
  // Enter on the selected picture shows it in the framed viewer.
  void OpenSelected() {
    Key("Return");
    ASSERT_TRUE(WaitForLog("state list->image ")) << viewer_.PerfLog();
  }
  // Waits until a new chrome dump holds the whole line; the last dump is kept in dump_.
  bool DumpHas(const std::string& line) {
    return testapp::X11Desktop::WaitFor(
        [&] { return (dump_ = ChromeDump()).find("\n" + line + "\n") != std::string::npos; }, 20s);
  }
  // Waits until the folder tree has (or, with `shown` false, no longer has) an item of `path`,
  // as the tree's menu dump of that path tells.
  bool TreeShows(const std::string& path, bool shown = true) {
    const std::string line = "tree menu-dump kind=" + std::string(shown ? "folder" : "none") + " path=" + path + "\n";
    return testapp::X11Desktop::WaitFor(
        [&] {
          const std::size_t before = testtext::Occurrences(viewer_.PerfLog(), line);
          Write(Runtime("xq-uimode-nav.txt"), path);
          Frame(40, 0);
          return testapp::X11Desktop::WaitFor(
              [&] { return testtext::Occurrences(viewer_.PerfLog(), line) > before; }, 300ms);
        },
        20s);
  }

  testapp::X11Desktop desktop_;
  testapp::ViewerProcess viewer_;
  unsigned long window_ = 0;
  std::string dump_;
};

TEST_F(ExplorerTyping, TypedTextReachesTheSearchPathRenameAndTreeBoxes) {
  const std::string root = testenv::MakeTempDir("extype");
  const std::string d = root + "/d", e = root + "/e";
  ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(e.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((d + "/sub").c_str(), 0700), 0);
  Write(d + "/a.jpg", "\xFF\xD8\xFF\xD9");

  ASSERT_NO_FATAL_FAILURE(StartIn(d));
  std::string& dump = dump_;
  const auto dumpHas = [&](const std::string& line) { return DumpHas(line); };
  ASSERT_TRUE(dumpHas("list.files=1")) << dump;
  ASSERT_FALSE(BoxOf(dump, "list.cell.0").Empty()) << dump;
  const unsigned long window = window_;

  // The grid's rename box ends without renaming on a DPI change and on a new layout.
  const auto openRename = [&] {
    ASSERT_TRUE(dumpHas("list.sel=1")) << dump;
    std::this_thread::sleep_for(1s);  // this click and the last are two clicks, not a double click
    ClickAt(BoxOf(dump, "list.cell.0"));
    Key("F2");
    Type("gone");
    ASSERT_TRUE(dumpHas("list.renameEdit=1")) << dump;
  };
  openRename();
  Frame(36, 144);
  ASSERT_TRUE(WaitForLog("frame dpi 144")) << viewer_.PerfLog();
  EXPECT_TRUE(dumpHas("list.renameEdit=0")) << dump;
  Frame(36, 96);
  ASSERT_TRUE(WaitForLog("frame dpi 96")) << viewer_.PerfLog();
  openRename();
  Xdotool("windowsize " + std::to_string(window) + " 1000 650");
  EXPECT_TRUE(dumpHas("list.renameEdit=0")) << dump;
  EXPECT_TRUE(Exists(d + "/a.jpg"));
  EXPECT_FALSE(Exists(d + "/gone.jpg"));

  // The grid's rename: F2 on the file's tile, a new base name, Enter.
  ASSERT_TRUE(dumpHas("list.sel=1")) << dump;
  ClickAt(BoxOf(dump, "list.cell.0"));
  Key("F2");
  Type("typed");
  Key("Return");
  EXPECT_TRUE(testapp::X11Desktop::WaitFor([&] { return Exists(d + "/typed.jpg"); }, 20s)) << viewer_.PerfLog();
  EXPECT_FALSE(Exists(d + "/a.jpg"));

  // The search box: the typed word filters the list, Enter commits it at once, Escape clears it.
  ClickAt(BoxOf(dump, "sizeSlider.searchRect"));
  Type("typ");
  Key("Return");
  EXPECT_TRUE(WaitForLog("list filter 'typ' count=")) << viewer_.PerfLog();
  Key("Escape");
  EXPECT_TRUE(WaitForLog("list filter '' count=")) << viewer_.PerfLog();

  // The path box: a folder's path typed over the shown one, copied, cleared and pasted back
  // with Ctrl+C, Backspace and Ctrl+V; Enter goes there.
  ClickAt(BoxOf(dump, "sizeSlider.pathRect"));
  Key("ctrl+a");
  Type(e);
  Key("ctrl+a ctrl+c BackSpace ctrl+v Return");
  ASSERT_TRUE(Navigated(e)) << viewer_.PerfLog();
  ASSERT_TRUE(WaitForLog("tree reveal done path=" + e)) << viewer_.PerfLog();

  // The folder tree's naming box: F2 on the shown folder, a new name, Enter renames it.
  ASSERT_TRUE(ClickTreeCaret(e)) << TreeFacts() << dump_;
  Key("F2");
  ASSERT_TRUE(WaitForLog("tree label-edit begin path=" + e)) << viewer_.PerfLog();
  Key("ctrl+a");
  Type("named");
  Key("Return");
  EXPECT_TRUE(WaitForLog("tree label-edit end committed=1 path=" + e)) << viewer_.PerfLog();
  EXPECT_TRUE(testapp::X11Desktop::WaitFor([&] { return Exists(root + "/named"); }, 20s)) << viewer_.PerfLog();

  // Escape cancels the next edit: the folder keeps its name.
  const std::string named = root + "/named";
  ASSERT_TRUE(WaitForLog("tree rename ok path=" + e + " new=" + named)) << viewer_.PerfLog();
  // The tree lists the parent anew and selects the renamed folder: its row is read once that is
  // done, not from a dump of the rows before.
  ASSERT_TRUE(WaitForLog("tree reveal done path=" + named + " ")) << viewer_.PerfLog();
  ASSERT_TRUE(ClickTreeCaret(named)) << TreeFacts() << dump_;
  Key("F2");
  ASSERT_TRUE(WaitForLog("tree label-edit begin path=" + named)) << viewer_.PerfLog();
  Type("cancelled");
  Key("Escape");
  EXPECT_TRUE(WaitForLog("tree label-edit end committed=0 path=" + named)) << viewer_.PerfLog();
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(Exists(named));
  EXPECT_FALSE(Exists(root + "/cancelled"));
}

// The folder tree follows the disk while the program runs: a folder made beside the shown one
// appears and one removed goes without any refresh; View → Refresh lists the shown folder anew
// and keeps what was expanded; Ctrl+Shift+N in the tree makes a new folder whose naming box opens once
// the tree has it, and the name typed there with Enter renames it.
TEST_F(ExplorerTyping, TheTreeFollowsTheDiskAndNamesTheNewFolderTypedInIt) {
  const std::string root = testenv::MakeTempDir("extree");
  const std::string d = root + "/d";
  ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((d + "/sub").c_str(), 0700), 0);
  Write(d + "/a.jpg", "\xFF\xD8\xFF\xD9");
  ASSERT_NO_FATAL_FAILURE(StartIn(d));
  ASSERT_TRUE(WaitForLog("tree reveal done path=" + d)) << viewer_.PerfLog();
  std::string& dump = dump_;
  ASSERT_TRUE(testapp::X11Desktop::WaitFor([&] { return !BoxOf(dump = ChromeDump(), "list.treeSelRect").Empty(); }, 20s))
      << dump;
  // The folders the tree shows expanded, as the last dump lists them.
  const auto expandedLine = [&] {
    const std::string key = "\nlist.treeExpanded=";
    const std::size_t at = dump.find(key);
    return at == std::string::npos ? std::string()
                                   : dump.substr(at + key.size(), dump.find('\n', at + 1) - at - key.size());
  };
  const std::string expanded = expandedLine();
  ASSERT_NE(expanded.find(root), std::string::npos) << dump;

  // Made beside the shown folder, then removed: the tree has it, then has it no more.
  const std::string made = root + "/c made";
  ASSERT_EQ(mkdir(made.c_str(), 0700), 0);
  EXPECT_TRUE(TreeShows(made)) << viewer_.PerfLog();
  EXPECT_TRUE(WaitForLog("tree sync path=" + root + " kept=1 added=1 gone=0")) << viewer_.PerfLog();
  ASSERT_EQ(rmdir(made.c_str()), 0);
  EXPECT_TRUE(TreeShows(made, false)) << viewer_.PerfLog();

  // View → Refresh from the keyboard lists the shown folder anew; what was expanded stays
  // expanded.
  ASSERT_TRUE(OpenMenu("alt+v")) << viewer_.PerfLog();
  Key("Up Return");
  ASSERT_TRUE(WaitForLog("tree manual-refresh")) << viewer_.PerfLog();
  EXPECT_TRUE(testapp::X11Desktop::WaitFor([&] { return (dump = ChromeDump(), expandedLine() == expanded); }, 5s))
      << dump;

  // Ctrl+Shift+N on the tree's shown folder: the naming box opens on the new folder; the typed
  // name and Enter rename it.
  // A click on the selected folder's label opens it: the click has reached the tree once it
  // shows the folder expanded (a click taken by the closing menu is given again).
  ASSERT_TRUE(testapp::X11Desktop::WaitFor(
      [&] {
        if (!ClickTreeCaret(d)) return false;
        return testapp::X11Desktop::WaitFor(
            [&] {
              dump = ChromeDump();
              return ("|" + expandedLine() + "|").find("|" + d + "|") != std::string::npos;
            },
            1s);
      },
      20s))
      << TreeFacts() << dump;
  Key("ctrl+shift+n");
  const std::string fresh = d + "/New folder";
  ASSERT_TRUE(WaitForLog("tree edit-after-load path=" + fresh + " found=1")) << viewer_.PerfLog();
  ASSERT_TRUE(WaitForLog("tree label-edit begin path=" + fresh)) << viewer_.PerfLog();
  EXPECT_EQ(viewer_.PerfLog().find("tree label-edit begin failed"), std::string::npos) << viewer_.PerfLog();
  Key("ctrl+a");
  Type("typed name");
  Key("Return");
  EXPECT_TRUE(WaitForLog("tree label-edit end committed=1 path=" + fresh)) << viewer_.PerfLog();
  EXPECT_TRUE(testapp::X11Desktop::WaitFor([&] { return Exists(d + "/typed name") && !Exists(fresh); }, 20s))
      << viewer_.PerfLog();
  EXPECT_TRUE(TreeShows(d + "/typed name")) << viewer_.PerfLog();
}

// The path and search boxes captured from the screen read in both themes: the dark theme on a
// dark field with light text, the light theme on a light field with dark text. A word typed
// into the dark search box as a person types it, ended with Enter, filters the list by it.
TEST_F(ExplorerTyping, ThePathAndSearchBoxesReadInBothThemesAndTheDarkSearchBoxTakesTypedText) {
  const std::string root = testenv::MakeTempDir("exthemes");
  const std::string d = root + "/d";
  ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
  Write(d + "/a.jpg", "\xFF\xD8\xFF\xD9");
  ASSERT_NO_FATAL_FAILURE(StartIn(d));
  ASSERT_TRUE(DumpHas("list.files=1")) << dump_;
  Frame(6, 1);
  ClickAt(BoxOf(dump_, "sizeSlider.searchRect"));
  Type("typ");
  Key("Return");
  EXPECT_TRUE(WaitForLog("list filter 'typ' count=")) << viewer_.PerfLog();
  for (const long theme : {1L, 0L}) {
    SCOPED_TRACE(theme ? "dark" : "light");
    Frame(6, theme);
    std::this_thread::sleep_for(700ms);  // the new colours painted
    dump_ = ChromeDump();
    const std::string shot = Runtime("exthemes-screen.png");
    desktop_.Run("import -window root " + shot);
    const testenv::PngImage screen = testenv::ReadPng(shot);
    ASSERT_FALSE(screen.IsNull()) << "import (imagemagick) wrote no picture";
    for (const char* key : {"sizeSlider.pathRect", "sizeSlider.searchRect"}) {
      const Box b = BoxOf(dump_, key);
      ASSERT_FALSE(b.Empty()) << key << "\n" << dump_;
      const int h = b.bottom - b.top;
      const testenv::Look look = testenv::LookOf([&](int x, int y) { return screen.Pixel(x, y); }, b.left + 4,
                                                 b.top + h / 4, b.left + (b.right - b.left) / 2, b.top + h * 3 / 4);
      if (theme) EXPECT_LT(testenv::Luminance(look.back), 0.05) << key << " " << std::hex << look.back;
      else EXPECT_GT(testenv::Luminance(look.back), 0.6) << key << " " << std::hex << look.back;
      EXPECT_GE(look.textContrast, 7.0) << key << ": its text reads on its field";
    }
    std::remove(shot.c_str());
  }
}

// The details list as a person drives it: one Delete asks once, a header click sorts and a
// second reverses, a letter goes to the list's type-ahead, which moves to the file it begins,
// and Tab moves round the pane's parts.
TEST_F(ExplorerTyping, TheDetailsListHandlesEachKeyOnceAndSortsByItsHeader) {
  const std::string root = testenv::MakeTempDir("exkeys");
  const std::string d = root + "/d";
  ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
  for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) Write(d + "/" + n, "\xFF\xD8\xFF\xD9");
  testapp::SetExplorerValue(L"ViewMode", 1);
  testenv::ScopedEnv answer("PELLAVO_TEST_MSGBOX_ANSWER", "no");

  ASSERT_NO_FATAL_FAILURE(StartIn(d));
  std::string& dump = dump_;
  const auto dumpHas = [&](const std::string& line) { return DumpHas(line); };
  ASSERT_TRUE(dumpHas("list.files=3")) << dump;
  const Box list = BoxOf(dump, "list.detailRect");
  ASSERT_FALSE(list.Empty()) << dump;

  // A click on the Name column's header sorts by name, the other way round from the order the
  // kept settings gave (by name, or by the times the files were written in name order); a
  // second click reverses it again.
  const auto value = [&](const std::string& key) {
    const std::size_t at = dump.find("\n" + key + "=");
    return at == std::string::npos ? std::string() : dump.substr(at + key.size() + 2, dump.find('\n', at + 1) - at - key.size() - 2);
  };
  const std::string first = value("list.path.0"), last = value("list.path.2");
  ASSERT_TRUE((first == d + "/a.jpg" && last == d + "/c.jpg") || (first == d + "/c.jpg" && last == d + "/a.jpg")) << dump;
  const Box nameHeader{list.left + 20, list.top + 4, list.left + 60, list.top + 16};
  ClickAt(nameHeader);
  EXPECT_TRUE(dumpHas("list.path.0=" + last)) << dump;
  std::this_thread::sleep_for(1s);  // two clicks, not a double click
  ClickAt(nameHeader);
  EXPECT_TRUE(dumpHas("list.path.0=" + first)) << dump;

  // One file selected, one Delete: one delete command, so one question (answered No); the
  // frame does not route the list's key again.
  Frame(30, 0);
  ASSERT_TRUE(dumpHas("list.sel=1")) << dump;
  ASSERT_TRUE(dumpHas("list.focus=detail")) << dump;
  Key("Delete");
  ASSERT_TRUE(WaitForLog(" id=40102 why=")) << viewer_.PerfLog();
  std::this_thread::sleep_for(1s);  // a second handling of the key would follow at once
  EXPECT_EQ(testtext::Occurrences(viewer_.PerfLog(), " id=40102 why="), 1u) << viewer_.PerfLog();
  EXPECT_EQ(testtext::Occurrences(viewer_.PerfLog(), "list key vk=46 mods=0 from=frame"), 0u) << viewer_.PerfLog();
  EXPECT_TRUE(Exists(d + "/a.jpg") && Exists(d + "/b.jpg") && Exists(d + "/c.jpg"));

  // A letter is the list's type-ahead, not the viewer's command (F would go fullscreen).
  Key("f");
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(testtext::Occurrences(viewer_.PerfLog(), "list key vk=70 "), 0u) << viewer_.PerfLog();
  EXPECT_TRUE(dumpHas("list.focus=detail")) << dump;
  // The type-ahead moves the focus to the file whose name starts with the typed letter: the
  // last file, or the first when the focus is on the last already.
  dump = ChromeDump();
  const int target = value("list.anchor") == "2" ? 0 : 2;
  const std::string name = value("list.path." + std::to_string(target));
  ASSERT_FALSE(name.empty()) << dump;
  Key(std::string(1, name[name.rfind('/') + 1]));
  EXPECT_TRUE(dumpHas("list.anchor=" + std::to_string(target))) << dump;

  // Tab and Shift+Tab reach the pane's key rules, which move the focus round its parts.
  Key("Tab");
  EXPECT_TRUE(WaitForLog("list key vk=9 mods=0 from=details route=consumed:tab")) << viewer_.PerfLog();
  EXPECT_TRUE(testapp::X11Desktop::WaitFor(
      [&] {
        dump = ChromeDump();
        return dump.find("\nlist.focus=") != std::string::npos && dump.find("\nlist.focus=detail\n") == std::string::npos;
      },
      20s))
      << dump;
  Key("shift+Tab");
  EXPECT_TRUE(WaitForLog("list key vk=9 mods=2 ")) << viewer_.PerfLog();
  EXPECT_TRUE(dumpHas("list.focus=detail")) << dump;
}

TEST_F(ExplorerTyping, FInTheFramedViewerCoversTheWholeScreenAndTheSecondFLeaves) {
  ASSERT_NO_FATAL_FAILURE(StartWithPicture(testenv::MakeTempDir("exfull") + "/d"));
  ASSERT_NO_FATAL_FAILURE(OpenSelected());
  const testapp::WindowBox framed = desktop_.Box(window_);

  // The whole screen, as the window manager's full-screen state covers it; the keyboard stays
  // with the window, so the second F is heard and gives the place back.
  Key("f");
  ASSERT_TRUE(WaitForLog("fullscreen enter (")) << viewer_.PerfLog();
  const testapp::WindowBox screen{0, 0, 1280, 800};
  EXPECT_TRUE(testapp::X11Desktop::WaitFor([&] { return desktop_.Box(window_) == screen; }, 10s))
      << desktop_.Box(window_);
  std::this_thread::sleep_for(500ms);
  Key("f");
  EXPECT_TRUE(WaitForLog("fullscreen exit (")) << viewer_.PerfLog();
  EXPECT_TRUE(testapp::X11Desktop::WaitFor([&] { return desktop_.Box(window_) == framed; }, 10s))
      << desktop_.Box(window_) << " framed " << framed << "\n"
      << viewer_.PerfLog();
  // And once more, the keyboard still with the window.
  Key("f");
  EXPECT_TRUE(testapp::X11Desktop::WaitFor(
      [&] { return testtext::Occurrences(viewer_.PerfLog(), "fullscreen enter (") == 2; }, 10s))
      << viewer_.PerfLog();
}

TEST_F(ExplorerTyping, TheProgressWindowIsPaintedWhileANameConflictIsAsked) {
  const std::string root = testenv::MakeTempDir("exconf");
  const std::string d = root + "/d", e = root + "/e";
  ASSERT_EQ(mkdir(e.c_str(), 0700), 0);
  ASSERT_NO_FATAL_FAILURE(MakePicture(desktop_, e + "/a.png"));
  ASSERT_NO_FATAL_FAILURE(StartWithPicture(d));
  // The copy is taken before the list moves on: a key still on its way would reach the next
  // folder, where nothing is selected.
  Key("ctrl+c");
  ASSERT_TRUE(WaitForLog("list key vk=67 mods=1 from=grid route=consumed:list-cmd ")) << viewer_.PerfLog();
  ASSERT_TRUE(testapp::NavigateList(viewer_, e)) << viewer_.PerfLog();
  ASSERT_TRUE(Navigated(e)) << viewer_.PerfLog();
  ASSERT_TRUE(DumpHas("list.files=1")) << dump_;
  std::this_thread::sleep_for(1s);  // this click and the last are two clicks, not a double click
  ClickAt(BoxOf(dump_, "list.cell.0"));
  Key("ctrl+v");

  // The question is open and the progress window shown beside it.
  std::string progress;
  ASSERT_TRUE(testapp::X11Desktop::WaitFor(
      [&] {
        progress = desktop_.Run("xdotool search --onlyvisible --name 'A file operation is in progress' 2>/dev/null");
        return !progress.empty();
      },
      20s))
      << viewer_.PerfLog();
  progress = progress.substr(0, progress.find('\n'));
  ASSERT_FALSE(desktop_.Run("xdotool search --onlyvisible --name '^Pellavo$' 2>/dev/null").empty())
      << "no conflict question open";
  // Its body (below the caption the window manager draws, left of the Cancel button) is the
  // face of a dialog, not black.
  std::string mean;
  EXPECT_TRUE(testapp::X11Desktop::WaitFor(
      [&] {
        mean = desktop_.Run("import -window " + progress + " -crop 200x50+10+10 +repage -colorspace Gray -format '%[fx:mean]' info:");
        return !mean.empty() && std::atof(mean.c_str()) > 0.3;
      },
      10s))
      << "mean brightness " << mean;

  // Cancel closes the question and leaves the folder as it was.
  Key("Escape");
  EXPECT_TRUE(testapp::X11Desktop::WaitFor(
      [&] { return desktop_.Run("xdotool search --onlyvisible --name '^Pellavo$' 2>/dev/null").empty(); }, 10s));
  EXPECT_TRUE(Exists(e + "/a.png"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(e), std::filesystem::directory_iterator()), 1)
      << "a copy was made in " << e;
}

TEST_F(ExplorerTyping, TheTitleOnHomeNamesNoEmptyEntry) {
  ASSERT_NO_FATAL_FAILURE(StartWithPicture(testenv::MakeTempDir("exhome") + "/d"));
  ASSERT_NO_FATAL_FAILURE(OpenSelected());
  const auto title = [&] { return desktop_.Run("xdotool getwindowname " + std::to_string(window_)); };
  std::string shown;
  EXPECT_TRUE(testapp::X11Desktop::WaitFor([&] { return (shown = title()).find("a.png") != std::string::npos; }, 10s))
      << shown;
  const std::string home = "shell:{F874310E-B6B7-47DC-BC84-B9E6B38F5903}";
  ASSERT_TRUE(testapp::NavigateList(viewer_, home)) << viewer_.PerfLog();
  ASSERT_TRUE(Navigated(home)) << viewer_.PerfLog();
  // The picture may still be shown, but Home names no entry: no empty name before the
  // program's.
  std::string onHome;
  EXPECT_TRUE(testapp::X11Desktop::WaitFor([&] { return (onHome = title()) != shown; }, 10s)) << onHome;
  EXPECT_NE(onHome.rfind(" - ", 0), 0u) << onHome;
  EXPECT_NE(onHome.find("Pellavo"), std::string::npos) << onHome;
}

}  // namespace
