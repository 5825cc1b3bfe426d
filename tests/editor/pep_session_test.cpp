// The editor started by a viewer: the real program under pellavo-pep-viewer, which hands over
// the section and the command line exactly as the viewer does and prints every reply. A
// refusal ends the editor with its code and one ERROR without a sending window; a valid
// section is taken with its output path, its window opens with OPENED, takes the viewer's
// notice and closes with CLOSED on SIGTERM; an ERROR against a hung viewer goes directly, two
// attempts of 500 ms each.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "editor/document/image_writer.h"
#include "platform/text/text.h"
#include "tests/editor/editor_files.h"
#include "tests/editor/raster_image.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

namespace {

struct Reply {
  std::string kind;
  unsigned flag = 0, width = 0, height = 0, saves = 0, ms = 0, error = 0;
  std::string window;  // the editor window the record names, "0x0" for none
  std::string sender;  // "0x0": no sending window
  std::string text;
};

struct ViewerRun {
  int editorExit = -1;
  std::vector<Reply> replies;
  std::vector<std::string> lines;
  std::string output;
};

std::string Field(const std::string& line, const std::string& name) {
  const std::size_t at = line.find(" " + name + "=");
  if (at == std::string::npos) return std::string();
  const std::size_t start = at + name.size() + 2;
  if (name == "text") return line.substr(start);
  return line.substr(start, line.find(' ', start) - start);
}

ViewerRun RunViewer(const std::vector<std::string>& options, const std::vector<std::string>& env = {}) {
  editortest::ClearLogFolder();
  std::vector<std::string> args = options;
  args.push_back("--");
  args.push_back(testtool::Program("PellavoEditor"));
  std::vector<std::string> all = {"PELLAVO_EDITOR_LOG=1", "PELLAVO_TEST_HOOKS=1", "PELLAVO_TEST_MSGBOX_ANSWER=ok",
                                  "PELLAVO_TEST_DIALOG_ANSWER=cancel", "QT_QPA_PLATFORM=offscreen", "LANGUAGE=",
                                  "LC_ALL=C.UTF-8"};
  all.insert(all.end(), env.begin(), env.end());
  const editortest::Outcome o = editortest::RunProgram("pellavo-pep-viewer", args, all);
  ViewerRun run;
  run.output = o.output;
  EXPECT_EQ(o.exitCode, 0) << o.output;
  std::istringstream in(o.output);
  std::string line;
  while (std::getline(in, line)) {
    run.lines.push_back(line);
    if (line.rfind("exit=", 0) == 0) run.editorExit = std::atoi(line.c_str() + 5);
    if (line.rfind("reply ", 0) != 0) continue;
    Reply r;
    r.kind = line.substr(6, line.find(' ', 6) - 6);
    auto number = [&](const char* name) {
      return static_cast<unsigned>(std::strtoul(Field(line, name).c_str(), nullptr, 10));
    };
    r.flag = number("flag");
    r.width = number("w");
    r.height = number("h");
    r.saves = number("saves");
    r.ms = number("ms");
    r.error = number("error");
    r.window = Field(line, "window");
    r.sender = Field(line, "sender");
    r.text = Field(line, "text");
    run.replies.push_back(r);
  }
  return run;
}

// Milliseconds of the day of the first log line whose message begins with prefix; -1 without.
long long LogTimeOf(const std::string& prefix) {
  std::istringstream in(editortest::ReadFile(editortest::LogFile()));
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() < 26 || line.compare(26, prefix.size(), prefix) != 0) continue;
    int h = 0, m = 0, s = 0, ms = 0;
    if (std::sscanf(line.c_str() + 11, "%d:%d:%d.%d", &h, &m, &s, &ms) != 4) return -1;
    return ((h * 60LL + m) * 60 + s) * 1000 + ms;
  }
  return -1;
}

class PepSession : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testenv::MakeTempDir("pepview");
    source_ = dir_ + "/photo.jpg";
    editortest::WriteFile(source_, "source");
  }
  std::vector<std::string> Base(std::vector<std::string> more = {}) const {
    std::vector<std::string> a = {"--source", source_, "--outdir", dir_, "--leaf", "photo.png"};
    a.insert(a.end(), more.begin(), more.end());
    return a;
  }
  std::string dir_, source_;
};

TEST_F(PepSession, RefusalsEndWithTheirCodeAndOneErrorWithoutSender) {
  ASSERT_EQ(link(source_.c_str(), (dir_ + "/linked.png").c_str()), 0);
  enum Sent { kError, kErrorOfNoSession, kNothing };
  struct Case {
    const char* name;
    std::vector<std::string> options;
    int code;
    std::string detail;  // the refusal line's text after "[Host] PEP 거부 — "
    Sent sent;
  };
  const Case cases[] = {
      {"link version 2", {"--pep", "2"}, 3, "--pep 2 ≠ 1", kError},
      {"bad session id", {"--session", "0123"}, 2, "--session 이 16진수 32자가 아니다", kErrorOfNoSession},
      {"no section", {"--no-section"}, 2, "--section 이 없다", kError},
      {"no reply target", {"--no-reply"}, 2, "--reply-hwnd/--reply-pid 가 없다", kNothing},
      {"in-file with a session", {"--arg", "--in-file", "--arg", "a.png"}, 2, "--in-file/--out-file 과 함께", kError},
      {"bad magic", {"--poke", "0:u32:0x50454832"}, 4, "magic 0x50454832 ≠ PEH1", kError},
      {"header version", {"--poke", "8:u32:2"}, 3, "헤더 version 2 ≠ 1", kError},
      {"width 16384", {"--poke", "16:u32:16384"}, 4, "크기 16384x48 (상한 16383)", kError},
      {"totalBytes over 2 GiB",
       {"--memfd-size", "0x80000001", "--poke", "48:u64:0x80000001"},
       4,
       "totalBytes 2147483649 (매핑 2147483649, 상한 2147483648)",
       kError},
      {"leaf with a slash", {"--leaf", "a/b.png"}, 4, "suggestedLeaf 'a/b.png'", kError},
      {"leaf of dots", {"--leaf", ". . ."}, 4, "suggestedLeaf 가 정제 뒤 비었다 '. . .'", kError},
      {"leaf photo.gif", {"--leaf", "photo.gif"}, 4, "suggestedLeaf 확장자를 모른다 'photo.gif'", kError},
      {"relative outdir", {"--outdir", "rel/dir"}, 4, "outDir 이 비었거나 상대 경로 'rel/dir'", kError},
      {"output is the source", {"--leaf", "photo.jpg"}, 4, "제안 경로가 원본과 같다 '" + dir_ + "/photo.jpg'", kError},
      {"output is the source by a hard link", {"--leaf", "linked.png"}, 4,
       "제안 경로가 원본과 같다 '" + dir_ + "/linked.png'", kError},
      {"unsealed memory file", {"--no-seal"}, 4, "섹션 봉인 0x0 — SHRINK·GROW·WRITE 가 아니다", kError},
      {"short memory file", {"--memfd-size", "64"}, 4, "매핑 64 바이트 < 헤더 128", kError},
      {"pixelOffset near 2^64", {"--poke", "32:u64:0xFFFFFFFFFFFFFFF8"}, 4, "pixelOffset 18446744073709551608 + pixelBytes",
       kError},
      {"string at 0xFFFFFFF0", {"--display", "name", "--poke", "88:u32:0xFFFFFFF0"}, 4,
       "displayName 참조 (offset 4294967280 chars 4)", kError},
  };
  for (const Case& c : cases) {
    const ViewerRun run = RunViewer(Base(c.options));
    EXPECT_EQ(run.editorExit, c.code) << c.name << "\n" << run.output;
    const std::string line = editortest::MessageStartingWith("[Host] PEP 거부 — ");
    EXPECT_EQ(line.rfind("[Host] PEP 거부 — " + c.detail, 0), 0u) << c.name << ": " << line;
    EXPECT_NE(line.find("(코드 " + std::to_string(c.code) + ")"), std::string::npos) << c.name << ": " << line;
    int refusals = 0;
    for (const std::string& m : editortest::LogMessages()) refusals += m.rfind("[Host] PEP 거부 — ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(refusals, 1) << c.name;
    if (c.sent == kError) {
      ASSERT_EQ(run.replies.size(), 1u) << c.name << "\n" << run.output;
      EXPECT_EQ(run.replies[0].kind, "ERROR") << c.name;
      EXPECT_EQ(run.replies[0].error, static_cast<unsigned>(c.code)) << c.name;
      EXPECT_EQ(run.replies[0].sender, "0x0") << c.name;
    } else {
      EXPECT_TRUE(run.replies.empty()) << c.name << "\n" << run.output;
    }
    // Without a valid id the ERROR carries none, and the viewer cannot take it as its session's.
    bool otherSession = false;
    for (const std::string& l : run.lines) otherSession |= l == "refused session ERROR error=" + std::to_string(c.code);
    EXPECT_EQ(otherSession, c.sent == kErrorOfNoSession) << c.name << "\n" << run.output;
    if (c.sent == kNothing) {
      EXPECT_TRUE(editortest::MessageStartingWith("[Host] PEP 회신").empty()) << c.name;
    }
  }
}

TEST_F(PepSession, AValidSectionIsTakenWithItsOutputPath) {
  editortest::WriteFile(dir_ + "/photo.png", "taken");
  editortest::WriteFile(dir_ + "/photo-edit2.png", "taken");
  // A half-transparent picture the viewer decodes itself: the flag and the alpha come along.
  const std::string alpha = dir_ + "/alpha.png";
  ASSERT_TRUE(ImageWriter::SaveImage(editortest::Solid(10, 6, 0x80FF0000u, true), ImageWriter::kPng, 90,
                                     plat::Utf8ToWide(alpha), false));
  struct Case {
    std::vector<std::string> options;
    std::string output;     // the copy's path after the folder
    std::string sanitised;  // the "[Host] PEP 제안 이름 정제 …" line, or empty
    std::string picture = "64x48 stride=256 알파=0 원본=64x48 플래그=0x0";
    unsigned width = 64, height = 48;
  };
  const Case cases[] = {
      {{"--leaf", "photo.png"}, "photo-edit.png", ""},
      {{"--leaf", "photo-edit2.png"}, "photo-edit.png", ""},
      {{"--leaf", "CON.png"}, "_CON.png", "[Host] PEP 제안 이름 정제 'CON.png' → '_CON.png'"},
      // A total of exactly 2 GiB is still a section.
      {{"--leaf", "big.webp", "--memfd-size", "0x80000000", "--poke", "48:u64:0x80000000"}, "big.webp", ""},
      {{"--leaf", "alpha.png", "--image", alpha}, "alpha-edit.png", "", "10x6 stride=40 알파=1 원본=10x6 플래그=0x1", 10, 6},
  };
  for (const Case& c : cases) {
    std::vector<std::string> options = {"--source", source_, "--outdir", dir_, "--term-after-opened", "--peph",
                                        "2:" + dir_ + "/photo-edit.png"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    const ViewerRun run = RunViewer(options);
    const std::string leaf = c.options[1];
    const std::string name = c.sanitised.empty() ? leaf : c.output;
    EXPECT_TRUE(editortest::HasMessage("[Host] PEP 가져옴 " + c.picture + " 저장=" + dir_ + "/" + c.output + " 이름=" + name +
                                       " 원본경로=" + source_))
        << leaf << "\n" << editortest::ReadFile(editortest::LogFile());
    if (!c.sanitised.empty()) {
      EXPECT_TRUE(editortest::HasMessage(c.sanitised)) << leaf;
    }
    EXPECT_TRUE(editortest::MessageStartingWith("[Host] PEP 거부").empty()) << leaf;
    // The window's first paint sends OPENED with the picture's size and the window, from
    // the host window.
    ASSERT_FALSE(run.replies.empty()) << leaf << "\n" << run.output;
    const Reply& opened = run.replies.front();
    EXPECT_EQ(opened.kind, "OPENED") << leaf << "\n" << run.output;
    EXPECT_EQ(opened.flag, 0u) << leaf;
    EXPECT_EQ(opened.width, c.width) << leaf;
    EXPECT_EQ(opened.height, c.height) << leaf;
    EXPECT_EQ(opened.saves, 0u) << leaf;
    EXPECT_GT(opened.ms, 0u) << leaf;
    EXPECT_NE(opened.window, "0x0") << leaf;
    EXPECT_NE(opened.sender, "0x0") << leaf;
    EXPECT_NE(opened.sender, opened.window) << leaf << ": sent from the host window";
    // Its notice of an unknown kind reaches that window, is taken and ignored; then the
    // viewer's SIGTERM ends the editor and the session closes with its reply.
    bool noticed = false;
    for (const std::string& l : run.lines) noticed |= l == "peph kind=2 sent=1 result=1";
    EXPECT_TRUE(noticed) << leaf << "\n" << run.output;
    EXPECT_TRUE(editortest::HasMessage("[Host] PEP 통지 모르는 종류 2 — 무시")) << leaf;
    ASSERT_EQ(run.replies.size(), 2u) << leaf << "\n" << run.output;
    const Reply& closed = run.replies.back();
    EXPECT_EQ(closed.kind, "CLOSED") << leaf;
    EXPECT_EQ(closed.flag, 0u) << leaf;
    EXPECT_EQ(closed.saves, 0u) << leaf;
    EXPECT_EQ(closed.text, "") << leaf;
    EXPECT_EQ(closed.sender, opened.sender) << leaf;
    EXPECT_EQ(run.editorExit, 0) << leaf << "\n" << run.output;
  }
}

TEST_F(PepSession, AnErrorAgainstAHungViewerGoesDirectlyAndEndsTheStart) {
  const ViewerRun run = RunViewer(Base({"--hang-ms", "5000", "--poke", "0:u32:0"}));
  EXPECT_EQ(run.editorExit, 4) << run.output;
  ASSERT_FALSE(run.replies.empty()) << run.output;
  EXPECT_EQ(run.replies[0].kind, "ERROR");
  EXPECT_TRUE(editortest::HasMessage("[Host] PEP 회신 ERROR 시간 초과 500 ms — 다시 보낸다"));
  EXPECT_FALSE(editortest::MessageStartingWith("[Host] PEP 회신 실패 ERROR → 0x").empty());
  EXPECT_TRUE(editortest::MessageStartingWith("[Host] PEP 회신 ERROR(4)").empty()) << "never delivered";
  // From the refusal to the end: two attempts of 500 ms, then the process ends.
  const long long refused = LogTimeOf("[Host] PEP 거부 — magic 0x00000000");
  const long long failed = LogTimeOf("[Host] PEP 회신 실패 ERROR");
  const long long ended = LogTimeOf("[Host] 종료 코드=4");
  ASSERT_GE(refused, 0);
  ASSERT_GE(failed, 0);
  ASSERT_GE(ended, 0);
  EXPECT_GE(failed - refused, 950) << "two attempts of 500 ms";
  EXPECT_LE(ended - refused, 2500);
}

}  // namespace
