// The editor program on a desktop of its own (Xvfb with a window manager): its X11 name, its
// size at 144 dpi, a drag on its title, the cascade from another editor process's window, and
// the Text tool's boxes, which keep the closed height of their field over the strip's items.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/app/x11_desktop.h"
#include "tests/editor/editor_files.h"
#include "tests/editor_window/bmp_fixture.h"
#include "tests/support/pixel_look.h"
#include "tests/support/png_read.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

namespace {

using namespace std::chrono_literals;

class EditorDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    editortest::ClearLogFolder();
    dir_ = testenv::MakeTempDir("editordesk");
    image_ = dir_ + "/a.png.bmp";
    editortest::WriteFile(image_, editorwintest::Bmp(100, 100));
  }
  void TearDown() override {
    for (pid_t pid : editors_) Stop(pid);
  }
  // `env` holds "NAME=VALUE" settings for the editor's process.
  pid_t StartEditor(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    const std::string program = testenv::BinDir() + "/PellavoEditor";
    const pid_t self = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
      testenv::EndWithParent(self);
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      setenv("DISPLAY", desktop_.Display().c_str(), 1);
      setenv("PELLAVO_EDITOR_LOG", "1", 1);
      unsetenv("QT_QPA_PLATFORM");
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    editors_.push_back(pid);
    return pid;
  }
  // SIGTERM, then the exit status (128 + n for a signal).
  int Stop(pid_t& pid) {
    if (pid <= 0) return -1;
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 500; ++i) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(10ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    pid = -1;
    return 128 + SIGKILL;
  }

  // The editor started with `args` and its layout file, the Text tool chosen by its key; the
  // window and the layout once both boxes show.
  void ChooseTextTool(const std::vector<std::string>& args, const std::string& layoutFile, pid_t& pid,
                      unsigned long& window, std::string& layout);

  testapp::X11Desktop desktop_;
  std::string dir_, image_;
  std::vector<pid_t> editors_;
};

TEST_F(EditorDesktop, At144DpiTheWindowAndItsNameFollowTheScale) {
  ASSERT_TRUE(testtool::RequireTool("xrdb"));
  ASSERT_TRUE(desktop_.Start(1920, 1080));
  const std::string resources = dir_ + "/dpi.Xresources";
  editortest::WriteFile(resources, "Xft.dpi: 144\n");
  desktop_.Run("xrdb -merge " + resources);
  const pid_t pid = StartEditor({"--lang", "ko", image_});
  const unsigned long window = desktop_.WindowOf(pid, 10s);
  ASSERT_NE(window, 0u);
  // 720 × 480 DIP, widened for the labelled toolbar (which needs more at 144 dpi) up to 90 % of
  // the 1920-pixel work area.
  ASSERT_TRUE(testapp::X11Desktop::WaitFor([&] { return desktop_.Box(window).width == 1728; }, 5s))
      << desktop_.Box(window);
  const testapp::WindowBox box = desktop_.Box(window);
  EXPECT_EQ(box.height, 720);
  EXPECT_NEAR(box.x + box.width / 2, 960, 2);
  const std::string name = desktop_.Run("xprop -id " + std::to_string(window) + " _NET_WM_NAME WM_CLASS");
  EXPECT_NE(name.find("\"a.png.bmp — 펠라보 편집기\""), std::string::npos) << name;
  ASSERT_TRUE(testapp::X11Desktop::WaitFor([] { return editortest::HasMessage("[Editor] 도구바 아이콘=22 이름=1 줄높이=68"); }, 5s));
  // A drag on the title moves the window through the window manager.
  desktop_.Run("xdotool mousemove " + std::to_string(box.x + 300) + " " + std::to_string(box.y + 27) +
               " mousedown 1 mousemove " + std::to_string(box.x + 340) + " " + std::to_string(box.y + 47) +
               " sleep 0.2 mousemove " + std::to_string(box.x + 400) + " " + std::to_string(box.y + 107) +
               " sleep 0.2 mouseup 1");
  EXPECT_TRUE(testapp::X11Desktop::WaitFor([&] { return desktop_.Box(window).x >= box.x + 50 && desktop_.Box(window).y >= box.y + 50; }, 5s))
      << desktop_.Box(window) << " from " << box;
  // Resting over the maximise button shows its tooltip, and the editor stays the active window.
  const testapp::WindowBox moved = desktop_.Box(window);
  desktop_.Run("xdotool mousemove " + std::to_string(moved.x + moved.width - 57 - 28) + " " + std::to_string(moved.y + 27));
  EXPECT_TRUE(testapp::X11Desktop::WaitFor(
      [&] {
        const std::string shown = desktop_.Run("xdotool search --onlyvisible --pid " + std::to_string(pid));
        return std::count(shown.begin(), shown.end(), '\n') == 2;
      },
      3s));
  EXPECT_EQ(std::strtoul(desktop_.Run("xdotool getactivewindow").c_str(), nullptr, 10), window);
  pid_t p = editors_.front();
  EXPECT_EQ(Stop(p), 0);
  editors_.clear();
  EXPECT_TRUE(editortest::HasMessage("[Editor] 닫힘 사유=endsession (dirty=0)"));
}

// A HEIC and a JPEG XL given on the command line open in the editor's window, shown in their
// colour, as the viewer shows them (Debian's encoders make them from the BMP's PNG).
TEST_F(EditorDesktop, AHeicAndAJpegXlOpenFromTheCommandLine) {
  ASSERT_TRUE(desktop_.Start(1280, 800));
  const std::string png = dir_ + "/a.png";
  // Truecolour: the HEIF encoder misreads a palette PNG, which a one-colour picture would become.
  ASSERT_EQ(testtool::Shell("convert " + image_ + " PNG24:" + png), 0);
  for (const std::string name : {"a.heic", "a.jxl"}) {
    const std::string path = dir_ + "/" + name;
    const std::string encode = name == "a.heic" ? "heif-enc -q 95 " + png + " -o " + path : "cjxl -d 0 " + png + " " + path;
    ASSERT_EQ(testtool::Shell(encode + " >/dev/null 2>&1"), 0) << encode;
    editortest::ClearLogFolder();
    pid_t pid = StartEditor({path});
    const unsigned long window = desktop_.WindowOf(pid, 10s);
    ASSERT_NE(window, 0u) << name;
    ASSERT_TRUE(testapp::X11Desktop::WaitFor(
        [&] { return !editortest::MessageStartingWith("[Editor] 열림 " + path + " 100x100 (file)").empty(); }, 10s))
        << name;
    const std::string title = desktop_.Run("xprop -id " + std::to_string(window) + " _NET_WM_NAME");
    EXPECT_NE(title.find("\"" + name + " — Pellavo Editor\""), std::string::npos) << title;
    // The picture's colour on the screen, within the window, once the canvas has drawn it.
    const std::string shot = dir_ + "/" + name + ".png";
    const testapp::WindowBox box = desktop_.Box(window);
    int found = 0;
    testapp::X11Desktop::WaitFor(
        [&] {
          desktop_.Run("import -window root " + shot);
          const testenv::PngImage screen = testenv::ReadPng(shot);
          found = 0;
          for (int y = box.y; y < box.y + box.height; y += 2)
            for (int x = box.x; x < box.x + box.width; x += 2) {
              const std::uint32_t rgb = screen.Pixel(x, y);
              if (std::abs(testenv::Red(rgb) - 0x30) <= 6 && std::abs(testenv::Green(rgb) - 0x40) <= 6 &&
                  std::abs(testenv::Blue(rgb) - 0xC0) <= 6)
                ++found;
            }
          return found >= 1500;
        },
        5s);
    EXPECT_GE(found, 1500) << name << " in " << box;
    EXPECT_EQ(Stop(pid), 0) << name;
    editors_.clear();
  }
}

TEST_F(EditorDesktop, AWindowOfAnotherEditorProcessAtTheSamePlaceCascades) {
  ASSERT_TRUE(desktop_.Start(1920, 1080));
  const pid_t first = StartEditor({image_});
  const unsigned long a = desktop_.WindowOf(first, 10s);
  ASSERT_NE(a, 0u);
  ASSERT_TRUE(testapp::X11Desktop::WaitFor([] { return editortest::HasMessage("[Editor] 창 개수=1"); }, 5s));
  const std::string other = dir_ + "/b.bmp";
  editortest::WriteFile(other, editorwintest::Bmp(100, 100));
  const pid_t second = StartEditor({other});
  const unsigned long b = desktop_.WindowOf(second, 10s);
  ASSERT_NE(b, 0u);
  ASSERT_TRUE(testapp::X11Desktop::WaitFor(
      [&] { return desktop_.Box(b).x - desktop_.Box(a).x == 32 && desktop_.Box(b).y - desktop_.Box(a).y == 32; }, 5s))
      << desktop_.Box(a) << " and " << desktop_.Box(b);
  bool cascaded = false;
  for (const std::string& m : editortest::LogMessages()) {
    if (m.find("[Editor] 스타일 복원 0도구 · 창 위치 캐스케이드") == 0) cascaded = true;
  }
  EXPECT_TRUE(cascaded);
}

// One line "NAME x y w h ..." of the toolbar's layout file; width 0 when it is not there.
testapp::WindowBox LayoutLine(const std::string& layout, const std::string& name) {
  std::istringstream in(layout);
  std::string line;
  testapp::WindowBox box;
  while (std::getline(in, line)) {
    if (line.rfind(name + " ", 0) != 0) continue;
    std::istringstream fields(line.substr(name.size() + 1));
    fields >> box.x >> box.y >> box.width >> box.height;
    return box;
  }
  return box;
}

bool Overlap(const testapp::WindowBox& a, const testapp::WindowBox& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

void EditorDesktop::ChooseTextTool(const std::vector<std::string>& args, const std::string& layoutFile, pid_t& pid,
                                   unsigned long& window, std::string& layout) {
  pid = StartEditor(args, {"PELLAVO_EDITOR_TEST_LAYOUT=" + layoutFile});
  window = desktop_.WindowOf(pid, 10s);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(testapp::X11Desktop::WaitFor([] { return !editortest::MessageStartingWith("[Editor] 열림 ").empty(); }, 10s));
  desktop_.Run("xdotool windowactivate --sync " + std::to_string(window) + " key t");
  ASSERT_TRUE(testapp::X11Desktop::WaitFor(
      [&] {
        layout = editortest::ReadFile(layoutFile);
        return LayoutLine(layout, "fontbox").width > 0 && LayoutLine(layout, "sizebox").width > 0;
      },
      5s))
      << layout;
}

// T (the Text tool) shows the font and size boxes in the property bar at the closed height of
// their field, within the bar's rectangles; the strip's items above stay uncovered, and a click
// on Save saves instead of opening the font list.
TEST_F(EditorDesktop, TheTextToolsBoxesKeepTheirClosedHeightAndSaveStaysClickable) {
  ASSERT_TRUE(desktop_.Start(1280, 800));
  pid_t pid = -1;
  unsigned long window = 0;
  std::string layout;
  ASSERT_NO_FATAL_FAILURE(ChooseTextTool({image_}, dir_ + "/layout.txt", pid, window, layout));
  for (const char* name : {"font", "size"}) {
    const testapp::WindowBox slot = LayoutLine(layout, name);
    const testapp::WindowBox box = LayoutLine(layout, std::string(name) + "box");
    EXPECT_EQ(box.x, slot.x) << name << "\n" << layout;
    EXPECT_EQ(box.width, slot.width) << name;
    EXPECT_GT(box.height, 12) << name;
    EXPECT_LE(box.height, slot.height + 4) << name << "\n" << layout;
    // Centred on its slot.
    EXPECT_NEAR(box.y + box.height / 2.0, slot.y + slot.height / 2.0, 1.0) << name << "\n" << layout;
    for (int item = 0; item < 6; ++item) {
      const testapp::WindowBox strip = LayoutLine(layout, "item " + std::to_string(item));
      if (strip.width > 0) EXPECT_FALSE(Overlap(box, strip)) << name << " over item " << item << "\n" << layout;
    }
  }
  const testapp::WindowBox save = LayoutLine(layout, "item 2");
  ASSERT_GT(save.width, 0) << layout;
  desktop_.Run("xdotool mousemove " + std::to_string(save.x + save.width / 2) + " " +
               std::to_string(save.y + save.height / 2) + " click 1");
  EXPECT_TRUE(testapp::X11Desktop::WaitFor([] { return !editortest::MessageStartingWith("[Editor] 저장 ").empty(); }, 10s));
  const std::string saved = editortest::MessageStartingWith("[Editor] 저장 ");
  EXPECT_NE(saved.find("a.png-edit.png (png, "), std::string::npos) << saved;
}

// The look of a box's text area on the captured screen.
testenv::Look LookOf(const testenv::PngImage& screen, const testapp::WindowBox& box) {
  return testenv::LookOf([&](int x, int y) { return screen.Pixel(x, y); }, box.x + 3, box.y + box.height / 4,
                         box.x + box.width * 2 / 3, box.y + box.height * 3 / 4);
}

// The Text tool's font and size boxes in both themes, read back from the captured screen: the
// dark theme draws them on the toolbar's #333333 field with light text, the light theme on a
// light field with dark text. In the dark size box a size typed as a person types it, ended
// with Enter, is the box's text afterwards.
TEST_F(EditorDesktop, TheTextToolsBoxesTakeTheThemesColoursAndTheDarkSizeBoxTakesTypedText) {
  ASSERT_TRUE(desktop_.Start(1280, 800));
  for (const bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    editortest::ClearLogFolder();
    const std::string layoutFile = dir_ + (dark ? "/layout-dark.txt" : "/layout-light.txt");
    pid_t pid = -1;
    unsigned long window = 0;
    std::string layout;
    ASSERT_NO_FATAL_FAILURE(ChooseTextTool({"--theme", dark ? "dark" : "light", image_}, layoutFile, pid, window, layout));
    std::this_thread::sleep_for(500ms);  // the boxes' first paint
    const std::string shot = dir_ + "/screen.png";
    desktop_.Run("import -window root " + shot);
    const testenv::PngImage screen = testenv::ReadPng(shot);
    ASSERT_FALSE(screen.IsNull()) << "import (imagemagick) wrote no picture";
    for (const char* name : {"fontbox", "sizebox"}) {
      const testenv::Look look = LookOf(screen, LayoutLine(layout, name));
      if (dark) EXPECT_EQ(look.back, 0x333333u) << name << " " << std::hex << look.back;
      else EXPECT_GT(testenv::Luminance(look.back), 0.6) << name << " " << std::hex << look.back;
      EXPECT_GE(look.textContrast, 7.0) << name << ": its text reads on its field";
    }
    if (dark) {
      const testapp::WindowBox size = LayoutLine(layout, "sizebox");
      desktop_.Run("xdotool mousemove " + std::to_string(size.x + size.width / 3) + " " +
                   std::to_string(size.y + size.height / 2) + " click 1");
      desktop_.Run("xdotool key --delay 40 ctrl+a");
      desktop_.Run("xdotool type --delay 40 36");
      desktop_.Run("xdotool key Return");
      // A new layout writes the boxes' texts anew.
      desktop_.Run("xdotool windowsize " + std::to_string(window) + " 1200 700");
      EXPECT_TRUE(testapp::X11Desktop::WaitFor(
          [&] { return (layout = editortest::ReadFile(layoutFile)).find("\nsizebox ") != std::string::npos &&
                       layout.find(" text=36\n") != std::string::npos; },
          5s))
          << layout;
    }
    Stop(pid);
  }
}

// The New image dialog opens with the focus in its width field, so typing the size as a
// person does makes that picture: "Ctrl+N, 300, Tab, 200, Enter" gives 300 × 200, and
// "16383, Tab, 16383, Enter" reaches the size check's box instead of a picture.
TEST_F(EditorDesktop, TheNewImageDialogTakesTheSizeTypedIntoItsFields) {
  ASSERT_TRUE(desktop_.Start(1280, 800));
  const pid_t pid = StartEditor({image_});
  const unsigned long window = desktop_.WindowOf(pid, 10s);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(testapp::X11Desktop::WaitFor([] { return !editortest::MessageStartingWith("[Editor] 열림 ").empty(); }, 10s));
  auto active = [&] { return std::strtoul(desktop_.Run("xdotool getactivewindow").c_str(), nullptr, 10); };
  // xdotool's type takes the rest of its command line as the text: one command a step.
  auto TypeSize = [&](const char* width, const char* height) {
    desktop_.Run(std::string("xdotool type --delay 30 ") + width);
    desktop_.Run("xdotool key Tab");
    desktop_.Run(std::string("xdotool type --delay 30 ") + height);
    desktop_.Run("xdotool key Return");
  };
  auto openDialog = [&](unsigned long from) {
    desktop_.Run("xdotool windowactivate --sync " + std::to_string(from) + " key ctrl+n");
    unsigned long dialog = 0;
    testapp::X11Desktop::WaitFor([&] { return (dialog = active()) != 0 && dialog != from; }, 5s);
    return dialog;
  };
  const unsigned long first = openDialog(window);
  ASSERT_NE(first, window);
  TypeSize("300", "200");
  EXPECT_TRUE(testapp::X11Desktop::WaitFor(
      [] { return !editortest::MessageStartingWith("[Editor] 새 이미지 300x200 bg=").empty(); }, 5s))
      << [] {
           std::string all;
           for (const std::string& m : editortest::LogMessages()) all += m + "\n";
           return all;
         }();
  // The new picture opens in a window of its own, which becomes the active one.
  unsigned long made = 0;
  ASSERT_TRUE(testapp::X11Desktop::WaitFor([&] { return (made = active()) != 0 && made != first && made != window; }, 5s));
  EXPECT_TRUE(testapp::X11Desktop::WaitFor([] { return !editortest::MessageStartingWith("[Editor] 열림 Untitled 300x200").empty(); }, 5s));

  const unsigned long second = openDialog(made);
  ASSERT_NE(second, made);
  TypeSize("16383", "16383");
  // The "too large" box comes over the dialog, which stays open behind it.
  EXPECT_TRUE(testapp::X11Desktop::WaitFor([&] { const unsigned long a = active(); return a != 0 && a != second && a != made; }, 5s));
  desktop_.Run("xdotool key Return");
  EXPECT_TRUE(testapp::X11Desktop::WaitFor([&] { return active() == second; }, 5s));
  desktop_.Run("xdotool key Escape");
  EXPECT_TRUE(testapp::X11Desktop::WaitFor([&] { return active() == made; }, 5s));
  EXPECT_TRUE(editortest::MessageStartingWith("[Editor] 새 이미지 16383").empty());
}

// A save that fails tells why in the user's language: the folder of the opened picture is gone
// when Save is clicked, and the failure's text (the box's last line, logged with it) comes
// from the language file of --lang.
TEST_F(EditorDesktop, AFailedSaveSaysWhyInTheUsersLanguage) {
  ASSERT_TRUE(desktop_.Start(1280, 800));
  const struct {
    const char* lang;
    const char* detail;
  } cases[] = {{"en", "err=2 The file or its folder was not found."}, {"ko", "err=2 파일이나 그 폴더를 찾을 수 없습니다."}};
  for (const auto& c : cases) {
    editortest::ClearLogFolder();
    const std::string folder = dir_ + "/gone-" + c.lang;
    testtool::Run("mkdir -p '" + folder + "'");
    const std::string picture = folder + "/a.bmp";
    editortest::WriteFile(picture, editorwintest::Bmp(100, 100));
    const std::string layoutFile = dir_ + "/layout-" + c.lang + ".txt";
    pid_t pid = StartEditor({"--lang", c.lang, picture},
                            {"PELLAVO_EDITOR_TEST_LAYOUT=" + layoutFile, "PELLAVO_TEST_HOOKS=1", "PELLAVO_TEST_MSGBOX_ANSWER=ok"});
    const unsigned long window = desktop_.WindowOf(pid, 10s);
    ASSERT_NE(window, 0u);
    std::string layout;
    ASSERT_TRUE(testapp::X11Desktop::WaitFor(
        [&] { return LayoutLine(layout = editortest::ReadFile(layoutFile), "item 2").width > 0; }, 10s));
    testtool::Run("rm -rf '" + folder + "'");
    const testapp::WindowBox save = LayoutLine(layout, "item 2");
    desktop_.Run("xdotool mousemove " + std::to_string(save.x + save.width / 2) + " " +
                 std::to_string(save.y + save.height / 2) + " click 1");
    const std::string prefix = "[Editor] 저장 실패 " + folder + "/a-edit.png — ";
    EXPECT_TRUE(testapp::X11Desktop::WaitFor([&] { return !editortest::MessageStartingWith(prefix).empty(); }, 10s)) << c.lang;
    EXPECT_EQ(editortest::MessageStartingWith(prefix), prefix + c.detail);
    Stop(pid);
    editors_.clear();
  }
}

// The PNGs kept in the editor's Recovered folder.
std::vector<std::string> KeptPictures() {
  std::vector<std::string> kept;
  const std::string listing = testtool::Run("ls '" + editortest::LogFolder() + "/Recovered' 2>/dev/null");
  std::istringstream in(listing);
  for (std::string line; std::getline(in, line);)
    if (line.size() > 4 && line.compare(line.size() - 4, 4, ".png") == 0) kept.push_back(line);
  return kept;
}

// SIGTERM on a window with a drawn stroke ends the editor at once, without the "Save the
// changes?" box and without writing beside the picture; the stroke is kept, and the next start
// offers it back (yes: a window with the edits, still unsaved; no: to the Trash).
TEST_F(EditorDesktop, SigtermKeepsUnsavedEditsForTheNextStart) {
  ASSERT_TRUE(desktop_.Start(1280, 800));
  testtool::Run("rm -rf '" + editortest::LogFolder() + "/Recovered'");
  pid_t pid = StartEditor({image_});
  const unsigned long window = desktop_.WindowOf(pid, 10s);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(testapp::X11Desktop::WaitFor([] { return !editortest::MessageStartingWith("[Editor] 열림 ").empty(); }, 10s));
  const testapp::WindowBox box = desktop_.Box(window);
  const int cx = box.x + box.width / 2, cy = box.y + box.height / 2 + 40;
  // A stroke of the pen (P: an earlier test may have left another tool remembered).
  desktop_.Run("xdotool windowactivate --sync " + std::to_string(window) + " key p mousemove " + std::to_string(cx - 20) + " " +
               std::to_string(cy) + " mousedown 1 sleep 0.1 mousemove " + std::to_string(cx) + " " + std::to_string(cy + 10) +
               " sleep 0.1 mousemove " + std::to_string(cx + 20) + " " + std::to_string(cy + 20) + " sleep 0.1 mouseup 1");
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(Stop(pid), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 3s);
  editors_.clear();
  EXPECT_TRUE(editortest::HasMessage("[Editor] 닫힘 사유=endsession (dirty=1)")) << [] {
    std::string all;
    for (const std::string& m : editortest::LogMessages()) all += m + "\n";
    return all;
  }();
  EXPECT_TRUE(editortest::MessageStartingWith("[Editor] 수정분 보관 " + image_ + " → ").size() > 0);
  ASSERT_EQ(KeptPictures().size(), 1u);
  EXPECT_EQ(testtool::Run("ls '" + dir_ + "'"), "a.png.bmp\n");  // nothing saved beside the picture

  // Yes: the kept picture opens, modified, under the picture's name; the folder empties. (The
  // log folder holds the kept pictures: it stays.)
  pid = StartEditor({}, {"PELLAVO_TEST_HOOKS=1", "PELLAVO_TEST_MSGBOX_ANSWER=yes"});
  ASSERT_NE(desktop_.WindowOf(pid, 10s), 0u);
  EXPECT_TRUE(testapp::X11Desktop::WaitFor(
      [&] { return !editortest::MessageStartingWith("[Editor] 열림 " + image_ + " 100x100 (memory)").empty(); }, 10s))
      << [] {
           std::string all;
           for (const std::string& m : editortest::LogMessages()) all += m + "\n";
           return all;
         }();
  EXPECT_TRUE(KeptPictures().empty());
  // Still unsaved: the next SIGTERM keeps it again.
  EXPECT_EQ(Stop(pid), 0);
  editors_.clear();
  ASSERT_EQ(KeptPictures().size(), 1u);

  // No: the kept picture goes to the Trash, and the start goes on as without it.
  const std::string trashed = KeptPictures().front();
  editortest::Outcome declined = editortest::RunEditor({"missing.png"}, {"PELLAVO_TEST_MSGBOX_ANSWER=no"});
  EXPECT_EQ(declined.exitCode, 2);
  EXPECT_TRUE(KeptPictures().empty());
  EXPECT_NE(testtool::Run("ls \"${XDG_DATA_HOME:-$HOME/.local/share}/Trash/files\"").find(trashed), std::string::npos)
      << trashed;
}

}  // namespace
