// The editor's side of a viewer session's hand-over: a sealed memory file in the PEH1 layout
// is taken with its pixels and names, and every fault of the arguments, the file, the header
// and the strings is refused with its code and one log line, without a crash.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "editor/base/editor_crash.h"
#include "editor/base/editor_log.h"
#include "editor/base/editor_path.h"
#include "editor/session/session_link.h"
#include "platform/text/text.h"
#include "tests/editor/editor_files.h"
#include "tests/support/test_env.h"

namespace {

// A section as the viewer writes it: the header, the four strings after it, the pixels.
struct Section {
  // The defaults describe a well-formed 3x2 image: stride 12 is three pixels of four bytes, so a
  // test changes only the field it wants wrong.
  std::uint32_t magic = 0x50454831, headerBytes = 128, version = 1, flags = 0, width = 3, height = 2, stride = 12,
                pixelFormat = 1;
  // A zero here is filled in by Make from the strings and the rows; a value set by the test is
  // written as it stands, however wrong.
  std::uint64_t pixelOffset = 0, pixelBytes = 0, totalBytes = 0;
  std::uint32_t sourceWidth = 30, sourceHeight = 20;
  // In the order of the header's references: source path, output folder, suggested leaf, display
  // name. An empty string gets offset 0 and length 0 and takes no room in the file.
  std::u16string strings[4];
  std::uint64_t fileBytes = 0;  // 0: totalBytes
  bool seal = true;
  // Runs on the finished header and strings just before they are written, for faults the fields
  // above can't express.
  std::function<void(std::vector<std::uint8_t>&)> poke;

  // The memory file's descriptor.
  int Make() {
    std::vector<std::uint8_t> head(128, 0);
    std::vector<std::uint8_t> body;
    std::uint32_t refs[8] = {};
    for (int i = 0; i < 4; ++i) {
      if (strings[i].empty()) continue;
      // The offset counts from the start of the file and the length is in UTF-16 units without the
      // terminator. With "ab" first at 128, its six bytes put the next string at 134.
      refs[2 * i] = static_cast<std::uint32_t>(128 + body.size());
      refs[2 * i + 1] = static_cast<std::uint32_t>(strings[i].size());
      const std::size_t at = body.size();
      // The two extra zero bytes are the terminator that the reader insists on.
      body.resize(at + 2 * strings[i].size() + 2, 0);
      std::memcpy(body.data() + at, strings[i].data(), 2 * strings[i].size());
    }
    while (body.size() % 4) body.push_back(0);
    // The body was padded to a multiple of four first, so the derived pixel offset is aligned too.
    if (!pixelOffset) pixelOffset = 128 + body.size();
    const std::uint64_t rows = static_cast<std::uint64_t>(stride) * height;
    if (!pixelBytes) pixelBytes = rows;
    if (!totalBytes) totalBytes = pixelOffset + rows;
    auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(head.data() + at, &v, 4); };
    auto put64 = [&](std::size_t at, std::uint64_t v) { std::memcpy(head.data() + at, &v, 8); };
    put32(0, magic), put32(4, headerBytes), put32(8, version), put32(12, flags), put32(16, width), put32(20, height);
    put32(24, stride), put32(28, pixelFormat), put64(32, pixelOffset), put64(40, pixelBytes), put64(48, totalBytes);
    put32(56, sourceWidth), put32(60, sourceHeight);
    // Reference i is an offset at 64 + 8 * i and a length four bytes later: the leaf sits at 80
    // and 84, the display name at 88 and 92. The pokes of the refusal cases rely on these
    // positions.
    for (int i = 0; i < 8; ++i) put32(64 + 4 * i, refs[i]);
    std::vector<std::uint8_t> bytes = head;
    bytes.insert(bytes.end(), body.begin(), body.end());
    if (poke) poke(bytes);
    // Without MFD_ALLOW_SEALING the file would start out sealed against further seals, and the
    // F_ADD_SEALS below would fail.
    const int fd = memfd_create("peh1", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    const std::uint64_t size = fileBytes ? fileBytes : totalBytes;
    EXPECT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
    // The write is capped at the file's size, because pwrite past the end would grow a file that
    // is meant to be short.
    EXPECT_EQ(pwrite(fd, bytes.data(), std::min<std::uint64_t>(bytes.size(), size), 0),
              static_cast<ssize_t>(std::min<std::uint64_t>(bytes.size(), size)));
    // Pixels: B, G, R = the pixel's index, alpha 7.
    if (pixelOffset + rows <= size && pixelOffset < (1ull << 40)) {
      std::vector<std::uint8_t> px(rows, 0);
      for (std::uint32_t y = 0; y < height && rows <= (1u << 26); ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
          std::uint8_t* p = px.data() + y * stride + 4 * x;
          p[0] = p[1] = p[2] = static_cast<std::uint8_t>(y * width + x);
          p[3] = 7;
        }
      if (rows <= (1u << 26)) pwrite(fd, px.data(), px.size(), static_cast<off_t>(pixelOffset));
    }
    // Sealing comes last, since F_SEAL_WRITE refuses any later pwrite.
    if (seal) EXPECT_EQ(fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL), 0);
    return fd;
  }
};

class SessionAttach : public ::testing::Test {
 protected:
  void SetUp() override {
    editorlog::Close();
    editortest::ClearLogFolder();
    setenv("PELLAVO_EDITOR_LOG", "1", 1);
    editorlog::Start();
    dir_ = testenv::MakeTempDir("pep");
  }
  void TearDown() override {
    editorcrash::Uninstall();
    editorlog::Close();
    unsetenv("PELLAVO_EDITOR_LOG");
  }
  // Leaves the display name empty. The source is photo.jpg and the default leaf photo.png, so the
  // output path differs from the source; a leaf of "photo.jpg" makes them equal.
  Section Valid(const std::string& leaf = "photo.png") const {
    Section s;
    s.strings[0] = plat::WideToUtf16(plat::Utf8ToWide(dir_ + "/photo.jpg"));
    s.strings[1] = plat::WideToUtf16(plat::Utf8ToWide(dir_));
    s.strings[2] = plat::WideToUtf16(plat::Utf8ToWide(leaf));
    return s;
  }
  // A link that Attach accepts if the descriptor is good. The reply window and pid are made-up
  // values that only have to be present.
  static SessionLink Link(int fd) {
    SessionLink link;
    link.pep = true;
    link.version = 1;
    link.idValid = true;
    link.section = static_cast<std::uint64_t>(fd);
    link.replyWindow = 0x1234;
    link.replyPid = 99;
    return link;
  }
  std::string dir_;
};

// Covers the whole hand-over at once: descriptor, pixels, names, output path and log line.
TEST_F(SessionAttach, AValidSectionIsTakenWithItsOutputPath) {
  Section s = Valid();
  s.strings[3] = u"\xD800name";  // a lone surrogate in the display name
  const int fd = s.Make();
  EditorSession out;
  ASSERT_EQ(Link(fd).Attach(out), 0);
  EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the descriptor is closed";
  EXPECT_EQ(out.image.width, 3);
  EXPECT_EQ(out.image.height, 2);
  EXPECT_EQ(out.image.stride, 12);
  EXPECT_FALSE(out.image.hasAlpha);
  // Byte 16 is row 1 (12 bytes) plus one pixel, so x = 1, y = 1, and Make stored the index 1 * 3 +
  // 1 = 4 there.
  EXPECT_EQ(out.image.pixels[4 * 4], 4);
  EXPECT_EQ(out.image.pixels[4 * 4 + 3], 255) << "alpha forced opaque without flag bit 0";
  EXPECT_EQ(out.displayName, L"\xFFFDname");
  EXPECT_EQ(plat::WideToUtf8(out.outputPath), dir_ + "/photo.png");
  EXPECT_EQ(out.sourceWidth, 30u);
  // Only the beginning of the line is compared; the display name that follows is left out of the
  // match.
  EXPECT_FALSE(editortest::MessageStartingWith("[Host] PEP 가져옴 3x2 stride=12 알파=0 원본=30x20 플래그=0x0 저장=" + dir_ +
                                               "/photo.png 이름=")
                   .empty());
}

// An occupied name gets "-edit", and an "-edit2" already in the leaf is replaced rather than
// extended. Device names count in any case and up to the first dot, so com1.tar.png gets an
// underscore while COM0.png does not.
TEST_F(SessionAttach, TakenNamesAndReservedNamesGiveTheEditName) {
  editortest::WriteFile(dir_ + "/photo.png", "x");
  editortest::WriteFile(dir_ + "/photo-edit2.png", "x");
  const struct {
    const char* leaf;
    const char* want;
  } cases[] = {{"photo.png", "photo-edit.png"}, {"photo-edit2.png", "photo-edit.png"}, {"CON.png", "_CON.png"},
               {"com1.tar.png", "_com1.tar.png"}, {"COM0.png", "COM0.png"},          {"a:b?.png", "a_b_.png"}};
  for (const auto& c : cases) {
    Section s = Valid(c.leaf);
    s.flags = 1;
    EditorSession out;
    // Two rows want photo-edit.png, which holds only because Attach picks the path without
    // creating the file.
    ASSERT_EQ(Link(s.Make()).Attach(out), 0) << c.leaf;
    EXPECT_EQ(plat::WideToUtf8(out.outputPath), dir_ + "/" + c.want) << c.leaf;
    EXPECT_TRUE(out.image.hasAlpha);
    // Flag bit 0 is set, so the 7 from the file survives instead of being forced to 255.
    EXPECT_EQ(out.image.pixels[3], 7);
  }
  EXPECT_TRUE(editortest::HasMessage("[Host] PEP 제안 이름 정제 'CON.png' → '_CON.png'"));
}

TEST_F(SessionAttach, RefusalsCarryTheirCodeAndOneLogLine) {
  const std::string source = dir_ + "/photo.jpg";
  editortest::WriteFile(source, "x");
  // The hard link has another path but is the same file, so a comparison of path texts alone would
  // miss it.
  ASSERT_EQ(link(source.c_str(), (dir_ + "/linked.png").c_str()), 0);
  struct Case {
    const char* name;
    // Applied before Make, so the sizes and offsets that Make derives follow from the spoiled
    // fields.
    std::function<void(Section&, SessionLink&)> spoil;
    // 2 for a fault of the arguments, 3 for a version that doesn't match, 4 for the file and what
    // is in it.
    int code;
    std::string detail;  // the log line's beginning after "[Host] PEP 거부 — "
  };
  // Each row breaks one rule and keeps the rest plausible. The 16384 row raises the stride to
  // 65536, four bytes a pixel, so the width is what gets refused; 0x80000001 is one byte over 2
  // GiB.
  const Case cases[] = {
      {"link version 2", [](Section&, SessionLink& l) { l.version = 2; }, 3, "--pep 2 ≠ 1"},
      {"bad session id", [](Section&, SessionLink& l) { l.idValid = false; }, 2, "--session"},
      {"no section", [](Section&, SessionLink& l) { l.section = 0; }, 2, "--section 이 없다"},
      {"no reply target", [](Section&, SessionLink& l) { l.replyWindow = 0; }, 2, "--reply-hwnd/--reply-pid"},
      {"unsealed", [](Section& s, SessionLink&) { s.seal = false; }, 4, "섹션 봉인"},
      {"short file", [](Section& s, SessionLink&) { s.fileBytes = 64; s.totalBytes = 64; }, 4, "매핑 64 바이트"},
      {"bad magic", [](Section& s, SessionLink&) { s.magic = 0x50454832; }, 4, "magic 0x50454832"},
      {"header version", [](Section& s, SessionLink&) { s.version = 2; }, 3, "헤더 version 2"},
      {"headerBytes odd", [](Section& s, SessionLink&) { s.headerBytes = 132; }, 4, "headerBytes 132"},
      {"width 16384", [](Section& s, SessionLink&) { s.width = 16384; s.stride = 65536; s.height = 1; }, 4, "크기 16384x1"},
      {"totalBytes over 2 GiB", [](Section& s, SessionLink&) { s.totalBytes = 0x80000001ull; }, 4, "totalBytes 2147483649"},
      {"pixel format", [](Section& s, SessionLink&) { s.pixelFormat = 2; }, 4, "pixelFormat 2"},
      {"stride short", [](Section& s, SessionLink&) { s.stride = 8; }, 4, "stride 8"},
      {"pixelBytes", [](Section& s, SessionLink&) { s.pixelBytes = 4; }, 4, "pixelBytes 4"},
      {"pixelOffset near 2^64", [](Section& s, SessionLink&) { s.pixelOffset = 0xFFFFFFFFFFFFFFF8ull; s.totalBytes = 4096; },
       4, "pixelOffset 18446744073709551608"},
      {"string at 0xFFFFFFF0",
       [](Section& s, SessionLink&) {
         // Valid leaves the display name empty, so its reference is zero until these bytes point
         // it far past the end of the file.
         s.poke = [](std::vector<std::uint8_t>& b) {
           const std::uint32_t v = 0xFFFFFFF0u;
           std::memcpy(b.data() + 88, &v, 4);
           const std::uint32_t chars = 4;
           std::memcpy(b.data() + 92, &chars, 4);
         };
       },
       4, "displayName 참조 (offset 4294967280 chars 4)"},
      {"odd string offset",
       [](Section& s, SessionLink&) {
         // The strings start at even offsets, and byte 80 is the low byte of the leaf's offset, so
         // setting its lowest bit makes it odd.
         s.poke = [](std::vector<std::uint8_t>& b) { b[80] |= 1; };
       },
       4, "suggestedLeaf 참조"},
      {"string without NUL",
       [](Section& s, SessionLink&) {
         // Finds the leaf through its own reference and overwrites the low byte of the terminator
         // right behind it.
         s.poke = [](std::vector<std::uint8_t>& b) {
           std::uint32_t off = 0, chars = 0;
           std::memcpy(&off, b.data() + 80, 4);
           std::memcpy(&chars, b.data() + 84, 4);
           b[off + 2 * chars] = 'x';
         };
       },
       4, "suggestedLeaf 참조"},
      {"leaf with slash", [this](Section& s, SessionLink&) { s = Valid("a/b.png"); }, 4, "suggestedLeaf 'a/b.png'"},
      {"leaf of dots", [this](Section& s, SessionLink&) { s = Valid(". ."); }, 4, "suggestedLeaf 가 정제 뒤 비었다"},
      {"photo.gif", [this](Section& s, SessionLink&) { s = Valid("photo.gif"); }, 4, "suggestedLeaf 확장자를 모른다"},
      {"relative outDir", [](Section& s, SessionLink&) { s.strings[1] = u"rel/dir"; }, 4, "outDir 이 비었거나 상대 경로"},
      {"output is the source", [this](Section& s, SessionLink&) { s = Valid("photo.jpg"); }, 4, "제안 경로가 원본과 같다"},
      {"output is the source by a hard link",
       [this](Section& s, SessionLink&) {
         s = Valid("linked.png");
       },
       4, "제안 경로가 원본과 같다"},
  };
  for (const Case& c : cases) {
    editortest::ClearLogFolder();
    editorlog::Close();
    editorlog::Start();
    Section s = Valid();
    // The descriptor doesn't exist yet. Minus one stands in as a non-zero section, so the row that
    // sets it to 0 can be told apart after Make.
    SessionLink l = Link(-1);
    c.spoil(s, l);
    const int fd = s.Make();
    if (l.section != 0) l.section = static_cast<std::uint64_t>(fd);
    EditorSession out;
    EXPECT_EQ(l.Attach(out), c.code) << c.name;
    const std::string line = editortest::MessageStartingWith("[Host] PEP 거부 — ");
    // rfind from position 0 matches only at the start, so this is a prefix test.
    EXPECT_EQ(line.rfind("[Host] PEP 거부 — " + c.detail, 0), 0u) << c.name << ": " << line;
    EXPECT_NE(line.find("(코드 " + std::to_string(c.code) + ")"), std::string::npos) << c.name << ": " << line;
    EXPECT_TRUE(out.image.pixels.empty()) << c.name;
    // With no section in the link, Attach never learns of the descriptor, so it is closed here.
    if (l.section == 0) close(fd);
  }
}

// The largest size allowed; one byte more is a row of the refusals. The file is sparse, so the 2
// GiB are not really filled.
TEST_F(SessionAttach, TotalBytesOfExactly2GiBPasses) {
  Section s = Valid();
  s.totalBytes = 0x80000000ull;
  EditorSession out;
  EXPECT_EQ(Link(s.Make()).Attach(out), 0);
}

TEST(SessionNames, SanitizeAndJoin) {
  // The control character, '<' and '>' each become one underscore. Trailing dots and blanks are
  // cut, and a leaf of dots alone ends up empty, which Attach refuses.
  const struct {
    const wchar_t* in;
    const wchar_t* want;
  } cases[] = {{L"CON.png", L"_CON.png"}, {L"nul", L"_nul"},         {L"LPT9.jpg", L"_LPT9.jpg"}, {L"COM10.png", L"COM10.png"},
               {L"a\x01<b>.png", L"a__b_.png"}, {L"name. . ", L"name"}, {L"...", L""}};
  for (const auto& c : cases) EXPECT_EQ(editorpath::SanitizeLeaf(c.in), c.want) << plat::WideToUtf8(c.in);
  const std::wstring longName = std::wstring(300, L'a') + L".png";
  const std::wstring cut = editorpath::SanitizeLeaf(longName);
  // 304 characters are cut to 240 from the stem, leaving 236 letters and the extension.
  EXPECT_EQ(cut.size(), 240u);
  EXPECT_EQ(cut.substr(cut.size() - 4), L".png");
  EXPECT_EQ(editorpath::JoinPath(L"", L"a.png"), L"a.png");
  EXPECT_EQ(editorpath::JoinPath(L"/x/", L"a.png"), L"/x/a.png");
  EXPECT_EQ(editorpath::JoinPath(L"/x", L"a.png"), L"/x/a.png");
}

}  // namespace
