// The viewer's side of the editor sessions against pellavo-fake-editor: the arguments and
// inherited descriptors, the sealed section and what the editor reads from it, the replies
// over the session link (OPENED, SAVED, CLOSED, ERROR), the refusal of a record from another
// process and of a link or a section the editor must not trust, the end of a process and the
// crash limit, and the EXIF transplant with its PEPH after a save. Also the hand-over's
// naming and pixel helpers and the record rules.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/ipc/session_wire.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "tests/support/message_pump.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/integration/editor_exif.h"
#include "viewer/integration/editor_prepare.h"
#include "viewer/integration/editor_protocol.h"
#include "viewer/integration/editor_sessions.h"
#include "viewer/integration/editor_spawn.h"
#include "viewer/metadata/exif_transplant.h"

namespace {

using namespace integration;

// ------------------------------------------------------------------ helpers and records

TEST(EditorPrepare, StripEditSuffixes) {
  // Suffixes come off repeatedly from the end: "photo-edit-crop-edit3" loses "-edit3", "-crop" and
  // "-edit" in turn. A suffix must match whole, so "-edited" and "-edit-1a" stay, and a name that
  // is nothing but a suffix becomes empty.
  const struct {
    const wchar_t* in;
    const wchar_t* out;
  } cases[] = {{L"photo-edit-crop-edit3", L"photo"}, {L"photo-edited", L"photo-edited"}, {L"photo-edit2", L"photo"},
               {L"a-crop-edit", L"a"}, {L"-edit", L""}, {L"x-edit-1a", L"x-edit-1a"}};
  for (const auto& c : cases) EXPECT_EQ(StripEditSuffixes(c.in), c.out) << c.in;
}

TEST(EditorPrepare, SanitizeLeafName) {
  // Characters not allowed in names turn into underscores, while dots and spaces at the end are
  // dropped. A name with nothing left falls back to "image".
  EXPECT_EQ(SanitizeLeafName(L"a:b*c?.. "), L"a_b_c_");
  EXPECT_EQ(SanitizeLeafName(L" ..."), L"image");
  // 215 letters and a surrogate pair make 217 units. A cut after 216 would leave half of the pair,
  // so the whole pair has to go and 215 units remain.
  std::wstring pair(215, L'x');
  pair += static_cast<wchar_t>(0xD83D);
  pair += static_cast<wchar_t>(0xDE00);
  EXPECT_EQ(SanitizeLeafName(pair).size(), 215u);
}

TEST(EditorPrepare, QuarterTurnsAndLimits) {
  // Angles round to the nearest quarter with halves going up, then wrap to 0..3: 315 is 3.5
  // quarters, rounds to 4 and becomes 0, and -90 counts as 270, which is 3.
  const int turns[][2] = {{45, 1}, {44, 0}, {315, 0}, {-90, 3}, {180, 2}, {405, 1}};
  for (const auto& t : turns) EXPECT_EQ(QuarterTurnsOf(t[0]), t[1]) << t[0];
  std::uint32_t w = 0, h = 0;
  // The first size breaks the area limit, so both sides shrink in the 4:3 ratio to at most 11547 ×
  // 8660. The second has a small area and breaks only the side limit, and the third must pass
  // unchanged.
  FitEditorLimits(20000, 15000, &w, &h);
  EXPECT_LE(w, 11547u);
  EXPECT_LE(h, 8660u);
  EXPECT_LE(static_cast<std::uint64_t>(w) * h, kEditorMaxArea);
  FitEditorLimits(20000, 10, &w, &h);
  EXPECT_LE(w, kEditorMaxSide);
  FitEditorLimits(640, 480, &w, &h);
  EXPECT_EQ(w, 640u);
}

TEST(EditorPrepare, LossySourceByBytes) {
  // Builds a minimal RIFF file in which each chunk has a four-letter name, a little-endian size of
  // 2 and two payload bytes. The RIFF size stays 0, so the answer has to come from the chunks.
  auto webp = [](std::initializer_list<const char*> chunks) {
    std::vector<std::uint8_t> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'};
    for (const char* id : chunks) {
      b.insert(b.end(), id, id + 4);
      b.insert(b.end(), {2, 0, 0, 0, 0, 0});
    }
    return b;
  };
  // The deciding chunk is the second one, so the check must step over VP8X to reach it.
  const auto lossy = webp({"VP8X", "VP8 "});
  const auto lossless = webp({"VP8L"});
  EXPECT_TRUE(IsLossySource(L"webp", lossy.data(), lossy.size()));
  EXPECT_FALSE(IsLossySource(L"webp", lossless.data(), lossless.size()));
  const std::uint8_t jpeg[] = {0xFF, 0xD8};
  // Content wins over the extension: JPEG bytes under a png name are lossy. Without bytes the
  // extension alone decides.
  EXPECT_TRUE(IsLossySource(L"png", jpeg, 2));
  EXPECT_TRUE(IsLossySource(L"heic", nullptr, 0));
  EXPECT_FALSE(IsLossySource(L"png", nullptr, 0));
}

TEST(EditorPrepare, RotateCropAndDownscale) {
  PixelBuffer img;
  img.width = 3;
  img.height = 2;
  // Each pixel holds its own index, 0 1 2 over 3 4 5, so a byte of the result tells which source
  // pixel landed there.
  for (std::uint8_t i = 0; i < 6; ++i) img.bytes.insert(img.bytes.end(), {i, i, i, 255});
  PixelBuffer r = img;
  ASSERT_TRUE(RotateQuarterTurns(r, 1));
  EXPECT_EQ(r.width, 2u);
  EXPECT_EQ(r.height, 3u);
  // Clockwise: the first output row reads the source's first column bottom to top.
  EXPECT_EQ(r.bytes[0], 3);
  // The full result is 3 0, 4 1, 5 2 by rows. Three more quarter turns complete the circle and
  // must give back the original bytes.
  EXPECT_EQ(r.bytes[4], 0);
  ASSERT_TRUE(RotateQuarterTurns(r, 3));
  EXPECT_EQ(r.bytes, img.bytes);
  PixelBuffer cut;
  // A null return means success and a string names the reason for refusal. The region from 5 to 9
  // lies outside the 3 × 2 image. The next call takes columns 1 and 2 of row 0, the right edge 3
  // being exclusive.
  EXPECT_STREQ(CropRegion(img.bytes.data(), 12, 3, 2, 0, 0, 5, 5, 9, 9, cut), "region-empty");
  EXPECT_EQ(CropRegion(img.bytes.data(), 12, 3, 2, 0, 0, 1, 0, 3, 1, cut), nullptr);
  EXPECT_EQ(cut.width, 2u);
  EXPECT_EQ(cut.bytes[0], 1);
  PixelBuffer box = img;
  ASSERT_TRUE(BoxDownscale(box, 1, 1));
  EXPECT_EQ(box.bytes[0], 3);  // (0+1+2+3+4+5+3)/6
}

TEST(EditorPrepare, SessionKeyAndFolders) {
  EXPECT_EQ(SessionKey(L"/P/Photo.JPG", false, 0, 0, 0, 0), L"/P/Photo.JPG");
  // Paths are compared with case, so these two names are different files and need different
  // sessions.
  EXPECT_NE(SessionKey(L"/P/Photo.JPG", false, 0, 0, 0, 0), SessionKey(L"/P/photo.jpg", false, 0, 0, 0, 0));
  EXPECT_EQ(SessionKey(L"/a.png", true, 1, 2, 3, 4), L"/a.png|1,2,3,4");
  EXPECT_TRUE(IsTempOrRecycleFolder(L"/tmp"));
  EXPECT_TRUE(IsTempOrRecycleFolder(L"/var/tmp/x"));
  EXPECT_FALSE(IsTempOrRecycleFolder(L"/usr/share"));
  // The match must end at a folder boundary: "/tmp" as a mere prefix of another name does not
  // count.
  EXPECT_FALSE(IsTempOrRecycleFolder(L"/tmpfoo"));
  EXPECT_FALSE(FolderWritable(L"/proc/1"));
}

TEST(EditorProtocol, LayoutRoundsAndLimits) {
  // The strings hold 20 + 20 + 11 + 10 = 61 units. With one terminator each that is 65 units or
  // 130 bytes after the 128-byte header.
  std::u16string s[4] = {std::u16string(20, u'a'), std::u16string(20, u'b'), std::u16string(11, u'c'),
                         std::u16string(10, u'd')};
  SectionLayout l;
  ASSERT_EQ(ComputeLayout(s, 1, 1, &l), nullptr);
  EXPECT_EQ(l.pixelOffset, 260u);  // 128 + 130 rounded up
  std::u16string empty[4];
  // Four empty strings still take 8 bytes of terminators, so pixels start at 136. Then 2 *
  // 268435439 * 4 + 136 is exactly 0x80000000 bytes, the largest size allowed.
  ASSERT_EQ(ComputeLayout(empty, 2, 268435439, &l), nullptr);
  EXPECT_EQ(l.totalBytes, 0x80000000ull);
  // 536870879 * 4 + 136 is 2147483652, four bytes over the limit.
  EXPECT_STREQ(ComputeLayout(empty, 1, 536870879, &l), "too-large");
  empty[3] = std::u16string(32768, u'x');
  EXPECT_STREQ(ComputeLayout(empty, 1, 1, &l), "string-too-long");
}

TEST(EditorProtocol, ArgumentsAndNotification) {
  EditorArgs a;
  a.exe = "/x/PellavoEditor";
  // Setting the first and last bytes shows that the id is written in order, with two lowercase
  // digits a byte. The window handle, by contrast, is in uppercase with no leading zeros.
  a.id[0] = 0x0A;
  a.id[15] = 0xF0;
  a.replyWindow = 0xABC;
  a.replyPid = 77;
  a.lang = "ko";
  const std::vector<std::string> expect = {"/x/PellavoEditor", "--pep", "1", "--session",
                                           "0a0000000000000000000000000000f0", "--section", "0x3", "--reply-hwnd",
                                           "0xABC", "--reply-pid", "77", "--theme", "dark", "--lang", "ko"};
  EXPECT_EQ(BuildEditorArgv(a), expect);
  const std::uint8_t id[16] = {1};
  EXPECT_EQ(BuildCopyRewrittenRecord(id, std::wstring(32767, L'p')).size(), 50u + 2 * 32767);
  // A path one unit too long gives an empty record, not a shortened path.
  EXPECT_TRUE(BuildCopyRewrittenRecord(id, std::wstring(32768, L'p')).empty());
}

// Makes a reply record with a 72-byte head and units UTF-16 units, the last left zero as
// terminator. The length field is a separate argument, so a test can make it disagree with the
// real text. The loop compares i + 1 so that units = 0 does not wrap around.
std::vector<std::uint8_t> Pepe(std::uint32_t type, std::size_t units, std::uint32_t length) {
  std::vector<std::uint8_t> r(72 + 2 * units, 0);
  const std::uint32_t magic = kPepeMagic, version = 1;
  std::memcpy(r.data(), &magic, 4);
  std::memcpy(r.data() + 4, &version, 4);
  std::memcpy(r.data() + 24, &type, 4);
  std::memcpy(r.data() + 52, &length, 4);
  for (std::size_t i = 0; i + 1 < units; ++i) r[72 + 2 * i] = 'a';
  return r;
}

TEST(EditorProtocol, ReplyRules) {
  // A record is accepted when its type is 1 to 4 and its size is exactly 72 + 2 * (length + 1):
  // length 3 needs 80 bytes, so 80 bytes with length 2 are refused. The size is passed apart from
  // the vector, which lets the cases cut off a terminator or half a unit. The longest text is
  // 32767 units.
  const struct {
    std::vector<std::uint8_t> record;
    std::size_t size;
    bool accepted;
  } cases[] = {
      {Pepe(1, 1, 0), 74, true},        {Pepe(1, 1, 0), 72, false},        {Pepe(1, 1, 0), 73, false},
      {Pepe(4, 1, 0), 74, true},        {Pepe(4, 0, 0), 72, false},        {Pepe(4, 0, 0xFFFFFFFFu), 72, false},
      {Pepe(5, 1, 0), 74, false},       {Pepe(2, 4, 3), 80, true},         {Pepe(2, 4, 2), 80, false},
      {Pepe(3, 32768, 32767), 72 + 65536, true}, {Pepe(3, 32769, 32768), 72 + 65538, false},
  };
  for (const auto& c : cases) {
    ReplyCopy out;
    EXPECT_EQ(ParseReply(kPepeMagic, c.record.data(), c.size, &out), c.accepted) << c.size;
  }
  auto bad = Pepe(1, 2, 1);
  // Overwrites the second unit, which was the terminator. The sizes still agree, so only a check
  // of the last unit can refuse this record.
  bad[72 + 2] = 'x';  // no terminator
  ReplyCopy out;
  EXPECT_FALSE(ParseReply(kPepeMagic, bad.data(), bad.size(), &out));
  const auto good = Pepe(1, 1, 0);
  // The record itself is valid, but the magic passed beside it is that of the other record kind.
  EXPECT_FALSE(ParseReply(kPephMagic, good.data(), good.size(), &out));
}

// ------------------------------------------------------------------ the fake editor

struct FakeLog {
  std::vector<std::string> lines;
  // Returns the whole line of the first such event, or an empty string, so a missing event makes
  // the later text searches fail and not crash.
  std::string First(const std::string& event) const {
    for (const auto& l : lines)
      if (l.find("\"event\":\"" + event + "\"") != std::string::npos) return l;
    return std::string();
  }
  int Count(const std::string& event) const {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find("\"event\":\"" + event + "\"") != std::string::npos;
    }));
  }
};

FakeLog ReadFakeLog(const std::string& path) {
  FakeLog log;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) log.lines.push_back(line);
  return log;
}

// Searches the launcher's recent lines, which may include those of earlier tests in the same
// process. Where that matters, LogCount is taken before and after and the difference checked.
bool LogHas(const std::string& text) {
  for (const auto& l : RecentLauncherLog())
    if (l.find(text) != std::string::npos) return true;
  return false;
}

int LogCount(const std::string& text) {
  int n = 0;
  for (const auto& l : RecentLauncherLog())
    if (l.find(text) != std::string::npos) ++n;
  return n;
}

// Stands in for the viewer's main window. The data of WM_COPYDATA is valid only during the
// message, so it is checked and copied at once, and the reply is handled later from the queue. The
// sender thus gets its answer before HandleReply runs.
LRESULT ViewerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COPYDATA) {
    auto* copy = new ReplyCopy;
    if (!AcceptCopyData(reinterpret_cast<HWND>(wParam), reinterpret_cast<const COPYDATASTRUCT*>(lParam), copy)) {
      delete copy;
      return 0;
    }
    // From here the posted message owns the copy, and the kMsgEditorReply branch deletes it.
    PostMessageW(hwnd, window::kMsgEditorReply, 0, reinterpret_cast<LPARAM>(copy));
    return 1;
  }
  if (msg == window::kMsgEditorReply) {
    auto* copy = reinterpret_cast<ReplyCopy*>(lParam);
    HandleReply(*copy);
    delete copy;
    return 0;
  }
  if (msg == window::kMsgEditorExited) {
    HandleEditorExited(static_cast<DWORD>(wParam));
    return 0;
  }
  if (msg == window::kMsgExifTransplant) {
    HandleExifTransplantDone(reinterpret_cast<ExifTransplantResult*>(lParam));
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class EditorSessionTest : public ::testing::Test {
 protected:
  // The Qt application has to exist before any window, and the class is registered once for the
  // suite because a second registration of the same name would fail.
  static void SetUpTestSuite() {
    testenv::EnsureQtApp();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &ViewerProc;
    wc.lpszClassName = L"EditorSessionTestViewer";
    RegisterClassExW(&wc);
  }
  // The log path goes through the environment, which the fake editor inherits. Counters are reset
  // so that abnormal exits of one test cannot leave the editor disabled for the next.
  void SetUp() override {
    dir_ = testenv::MakeTempDir("editor-session");
    log_ = dir_ + "/fake.log";
    ::setenv("PELLAVO_FAKE_EDITOR_LOG", log_.c_str(), 1);
    window_ = CreateWindowExW(0, L"EditorSessionTestViewer", L"viewer", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    SetExifReplyWindow(window_, window::kMsgExifTransplant);
    ResetCounters();
  }
  // Exit messages of running editors are addressed to this window, so it is pumped until no
  // session is left, for at most ten seconds, and destroyed last.
  void TearDown() override {
    testwin::Pump([] { return Sessions().empty(); }, std::chrono::seconds(10));
    ForgetSessions();
    DestroyWindow(window_);
  }

  // A 600 × 1600 image: the top half green, the bottom half red.
  static PixelBuffer GreenOverRed() {
    PixelBuffer p;
    p.width = 600;
    p.height = 1600;
    p.bytes.resize(4ull * p.width * p.height);
    for (std::uint32_t y = 0; y < p.height; ++y)
      for (std::uint32_t x = 0; x < p.width; ++x) {
        std::uint8_t* q = &p.bytes[(y * p.width + x) * 4];
        // The bytes are in BGRA order: index 1 is green, index 2 red.
        q[0] = 0;
        q[1] = y < 800 ? 255 : 0;
        q[2] = y < 800 ? 0 : 255;
        q[3] = 255;
      }
    return p;
  }

  // Builds the sealed section for the green and red picture and returns its descriptor, which the
  // caller must close. The strings are, in order, the source path, the output folder, the
  // suggested leaf and the display name.
  int Section(const std::wstring& source, std::uint64_t* total) {
    pixels_ = GreenOverRed();
    SectionInput in;
    in.pixels = &pixels_;
    in.srcWidth = 600;
    in.srcHeight = 1600;
    in.strings[0] = source;
    in.strings[1] = plat::Utf8ToWide(dir_);
    in.strings[2] = L"photo-edit.jpg";
    in.strings[3] = L"photo.jpg";
    const char* reason = nullptr;
    const int fd = CreateSection(in, total, &reason);
    EXPECT_GE(fd, 0) << (reason ? reason : "");
    return fd;
  }

  // Starts the fake editor with a script of steps separated by semicolons. The script is set
  // before the launch because the child takes its environment at that moment. The section
  // descriptor is closed here afterwards, as the child has its own.
  int Launch(const std::string& script, std::vector<std::uint8_t> exif = {}, std::uint64_t* total = nullptr) {
    ::setenv("PELLAVO_FAKE_EDITOR_SCRIPT", script.c_str(), 1);
    std::uint64_t bytes = 0;
    const int fd = Section(plat::Utf8ToWide(dir_ + "/photo.jpg"), &bytes);
    if (total) *total = bytes;
    LaunchRequest r;
    r.exe = PELLAVO_FAKE_EDITOR;
    r.sectionFd = fd;
    r.replyWindow = window_;
    r.exitMessage = window::kMsgEditorExited;
    r.sourcePath = plat::Utf8ToWide(dir_ + "/photo.jpg");
    r.sourceExif = std::move(exif);
    int error = 0;
    const int pid = LaunchEditor(r, &error);
    ::close(fd);
    EXPECT_GT(pid, 0) << error;
    return pid;
  }

  // Pumps messages while it waits, since a session leaves the list only once this thread has
  // handled the exit message.
  bool WaitEnded(int pid) {
    return testwin::Pump([&] {
      for (const auto& s : Sessions())
        if (static_cast<int>(s.pid) == pid) return false;
      return true;
    });
  }

  std::string dir_, log_;
  HWND window_ = nullptr;
  PixelBuffer pixels_;
};

TEST_F(EditorSessionTest, LaunchHandsOverArgumentsDescriptorsAndSealedSection) {
  std::uint64_t total = 0;
  const int pid = Launch("open;close", {}, &total);
  ASSERT_TRUE(WaitEnded(pid));
  const FakeLog log = ReadFakeLog(log_);
  const std::string start = log.First("start");
  // The exact list shows the three standard descriptors and the two handed over, and would also
  // reveal one leaked from this process. Number 3 is the one that --section names.
  EXPECT_NE(start.find("\"fds\":[0,1,2,3,4]"), std::string::npos) << start;
  char pidText[64];
  std::snprintf(pidText, sizeof pidText, "\"--reply-pid\",\"%d\",\"--theme\",\"dark\"", static_cast<int>(::getpid()));
  EXPECT_NE(start.find(pidText), std::string::npos) << start;
  EXPECT_NE(start.find("\"--section\",\"0x3\",\"--reply-hwnd\",\"0x"), std::string::npos) << start;
  const std::string section = log.First("section");
  EXPECT_NE(section.find("\"seals\":[\"SHRINK\",\"GROW\",\"WRITE\",\"SEAL\"]"), std::string::npos) << section;
  EXPECT_NE(section.find("\"size\":" + std::to_string(total)), std::string::npos) << section;
  EXPECT_NE(section.find("\"width\":600,\"height\":1600,\"stride\":2400"), std::string::npos) << section;
  EXPECT_NE(section.find("\"flags\":0,"), std::string::npos);
  EXPECT_NE(section.find("\"suggestedLeaf\":\"photo-edit.jpg\",\"displayName\":\"photo.jpg\""), std::string::npos);
  // The corners are read by the editor from the section in BGRA: both upper ones green, both lower
  // ones red, so neither row order nor channels were swapped.
  EXPECT_NE(section.find("\"TL\":[0,255,0,255],\"TR\":[0,255,0,255],\"BL\":[0,0,255,255],\"BR\":[0,0,255,255]"),
            std::string::npos)
      << section;
  EXPECT_NE(log.First("reply").find("\"kind\":\"OPENED\",\"delivered\":true"), std::string::npos);
  EXPECT_TRUE(LogHas("editor opened total="));
  EXPECT_TRUE(LogHas("closed saves=0"));
  EXPECT_NE(log.First("exit").find("\"code\":0"), std::string::npos);
}

TEST_F(EditorSessionTest, SaveTransplantsExifAndNotifiesTheEditor) {
  ASSERT_TRUE(testtool::RequireTool("exiftool"));
  ASSERT_TRUE(testtool::RequireTool("convert"));
  const std::string source = dir_ + "/photo.jpg";
  int status = 0;
  testtool::Run("convert -size 1600x600 xc:gray '" + source + "' && exiftool -q -overwrite_original -Make=Pellcam "
                "-Model=P1 -Orientation#=6 -GPSLatitude=60.1 -GPSLatitudeRef=N -GPSLongitude=24.9 -GPSLongitudeRef=E '" +
                source + "' 2>&1", &status);
  ASSERT_EQ(status, 0);
  std::ifstream in(source, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::uint8_t> exif;
  const char* why = nullptr;
  ASSERT_TRUE(metadata::CaptureSourceExif(bytes.data(), bytes.size(), exif, &why)) << why;
  SetKeepGps(false);
  // The editor waits for the notification about the rewritten copy before it closes, so the
  // transplant has to finish while the session is still open.
  const int pid = Launch("open;save:invert;wait-peph:5000;close", exif);
  ASSERT_TRUE(WaitEnded(pid));
  // The transplant's result arrives as its own message, so the queue is pumped for it apart from
  // the editor's end.
  ASSERT_TRUE(testwin::Pump([] { return LogHas("exif transplant ok"); }));
  EXPECT_TRUE(LogHas("saved #1 "));
  EXPECT_TRUE(LogHas("gps=removed"));
  const std::string copy = dir_ + "/photo-edit.jpg";
  const std::string tags = testtool::Run("exiftool -s -s -s -Make -Model -Orientation# -Software -GPSLatitude '" + copy + "'",
                                         &status);
  // With -s three times exiftool prints bare values, one a line, and nothing for a missing tag.
  // The text ending after the software line therefore shows that the latitude is gone. Orientation
  // is 1 and not the source's 6 because the pixels were already turned.
  EXPECT_EQ(tags, "Pellcam\nP1\n1\n" + plat::WideToUtf8(SoftwareText()) + "\n") << tags;
  EXPECT_EQ(SoftwareText().rfind(L"Pellavo ", 0), 0u);
  const std::string peph = ReadFakeLog(log_).First("peph");
  EXPECT_NE(peph.find("\"senderPid\":" + std::to_string(::getpid()) + ",\"kind\":1,\"path\":\"" + copy + "\""),
            std::string::npos)
      << peph;
}

// The script has a record sent by a foreign process before the editor's own. The session must open
// by the second one alone.
TEST_F(EditorSessionTest, RepliesAreAdmittedOnlyFromTheEditorProcess) {
  const int openedBefore = LogCount("editor opened total=");
  const int pid = Launch("foreign-open;hold:300;open;close");
  ASSERT_TRUE(testwin::Pump([&] {
    for (const auto& s : Sessions())
      if (static_cast<int>(s.pid) == pid) return s.opened;
    return false;
  }));
  // Read before WaitEnded, because the session and its link number leave the list when the editor
  // ends.
  std::uint32_t refused = 0;
  for (const auto& s : Sessions())
    if (static_cast<int>(s.pid) == pid) refused = plat::ipc::SessionRefusedCount(s.link);
  EXPECT_EQ(refused, 1u);
  ASSERT_TRUE(WaitEnded(pid));
  EXPECT_NE(ReadFakeLog(log_).First("foreign").find("\"sent\":true"), std::string::npos);
  // Counted as a difference, since earlier tests have logged openings too.
  EXPECT_EQ(LogCount("editor opened total=") - openedBefore, 1);
}

TEST_F(EditorSessionTest, ErrorWithoutSenderIsAcceptedAndNotACrash) {
  // The editor ends without a CLOSED reply here, yet the reported error together with exit code 0
  // does not count as abnormal.
  const int pid = Launch("error:9;exit:0");
  ASSERT_TRUE(WaitEnded(pid));
  EXPECT_TRUE(LogHas("editor ERROR code=9"));
  EXPECT_EQ(AbnormalExits(), 0);
}

TEST_F(EditorSessionTest, ThreeAbnormalExitsDisableTheEditorForTheRun) {
  // The runs are exit 7, crash, exit 7, so the log must gain two lines with code 7 and one with
  // 139, which is 128 plus signal 11. The baselines keep lines of earlier tests out of the count.
  const int sevens = LogCount("code=7 closed=0 saves=0 abnormal=1");
  const int signals = LogCount("code=139 closed=0 saves=0 abnormal=1");
  for (int i = 0; i < 3; ++i) {
    // Checked before each launch: two abnormal exits must not disable the editor yet, the third
    // does.
    EXPECT_FALSE(EditorDisabled());
    const int pid = Launch(i == 1 ? "crash" : "exit:7");
    ASSERT_TRUE(WaitEnded(pid));
  }
  EXPECT_EQ(LogCount("code=7 closed=0 saves=0 abnormal=1") - sevens, 2);
  EXPECT_EQ(LogCount("code=139 closed=0 saves=0 abnormal=1") - signals, 1);
  EXPECT_TRUE(LogHas("disabled for this run (abnormal exits=3)"));
  EXPECT_TRUE(EditorDisabled());
  ResetCounters();
  EXPECT_FALSE(EditorDisabled());
}

// The editor's end refuses a link the named viewer did not make, and a section without seals.
TEST_F(EditorSessionTest, EditorRefusesForeignLinkAndUnsealedSection) {
  // Each case breaks one condition. The first names process 1 as the viewer although this process
  // made the link, the second has a proper link but an unsealed section. The distinct exit codes
  // show which check refused.
  const struct {
    bool sealed;
    std::uint32_t replyPid;
    int code;
    const char* refusal;
  } cases[] = {{true, 1, 2, "session-link"}, {false, static_cast<std::uint32_t>(::getpid()), 4, "seals"}};
  for (const auto& c : cases) {
    ::unlink(log_.c_str());
    ::setenv("PELLAVO_FAKE_EDITOR_SCRIPT", "open", 1);
    std::uint64_t total = 0;
    int section = Section(L"/x/photo.jpg", &total);
    if (!c.sealed) {
      // Copies the valid section byte for byte into a memory file without seals, so nothing but
      // the seals differs from an acceptable one.
      const int plain = ::memfd_create("plain", MFD_CLOEXEC);
      ASSERT_EQ(::ftruncate(plain, static_cast<off_t>(total)), 0);
      std::vector<char> copy(total);
      ASSERT_EQ(::pread(section, copy.data(), total, 0), static_cast<ssize_t>(total));
      ASSERT_EQ(::pwrite(plain, copy.data(), total, 0), static_cast<ssize_t>(total));
      ::close(section);
      section = plain;
    }
    plat::ipc::SessionPair pair;
    ASSERT_TRUE(plat::ipc::CreateSessionPair(&pair));
    EditorArgs a;
    a.exe = PELLAVO_FAKE_EDITOR;
    a.replyWindow = reinterpret_cast<std::uint64_t>(window_);
    a.replyPid = c.replyPid;
    int error = 0;
    // Spawned directly and not through Launch, so no session is registered and the test has to
    // reap the process and close both ends of the link itself.
    const int pid = SpawnEditor(BuildEditorArgv(a), section, pair.give, &error);
    ASSERT_GT(pid, 0);
    ::close(pair.give);
    ::close(section);
    int code = -1;
    // ReapEditor gives a negative value while the process is still running, so the pump repeats
    // until there is an exit code.
    ASSERT_TRUE(testwin::Pump([&] { return (code = ReapEditor(pid)) >= 0; }));
    EXPECT_EQ(code, c.code) << c.refusal;
    EXPECT_NE(ReadFakeLog(log_).First("refused").find(c.refusal), std::string::npos) << c.refusal;
    ::close(pair.keep);
  }
}

// A record above the limit is refused with its own status, one at the limit is delivered.
TEST_F(EditorSessionTest, LinkRefusesOversizedRecords) {
  plat::ipc::SessionPair pair;
  ASSERT_TRUE(plat::ipc::CreateSessionPair(&pair));
  // The test plays both ends: it names its own process as the expected sender and writes to
  // pair.give. From here pair.keep belongs to the link and is closed through CloseSessionLink.
  const std::uint32_t link = plat::ipc::OpenSessionLink(pair.keep, static_cast<DWORD>(::getpid()), window_);
  ASSERT_NE(link, 0u);
  // These bytes go over the socket as they lie in memory, so field order, widths and packing are
  // the wire format. Padding or a reordered field would break the exchange.
  struct __attribute__((packed)) Head {
    std::uint32_t magic = 0x31515750, op = 2;
    std::uint64_t window = 0, sender = 0, dwData = kPepeMagic;
    std::uint32_t size = 0, flags = 0, timeout = 1000, seq = 0;
  };
  struct __attribute__((packed)) Answer {
    std::uint32_t magic, status;
    std::int64_t result;
    std::uint32_t pid, seq;
    std::uint64_t window;
  };
  const struct {
    // Two bytes over the limit must give status 3, exactly the limit status 0. The second case
    // also shows that the link still works after a refusal.
    std::uint32_t size;
    std::uint32_t status;
  } cases[] = {{plat::ipc::kMaxSessionRecordBytes + 2, 3}, {plat::ipc::kMaxSessionRecordBytes, 0}};
  std::uint32_t seq = 1;
  for (const auto& c : cases) {
    Head head;
    head.size = c.size;
    head.seq = seq++;
    std::vector<std::uint8_t> packet(sizeof head + c.size, 0);
    std::memcpy(packet.data(), &head, sizeof head);
    ASSERT_EQ(::send(pair.give, packet.data(), packet.size(), 0), static_cast<ssize_t>(packet.size()));
    Answer answer{};
    ssize_t got = -1;
    // The record is delivered to a window of this same thread, so the wait has to pump messages. A
    // blocking recv would stop the delivery it is waiting for.
    ASSERT_TRUE(testwin::Pump([&] {
      got = ::recv(pair.give, &answer, sizeof answer, MSG_DONTWAIT);
      return got > 0;
    }));
    EXPECT_EQ(got, static_cast<ssize_t>(sizeof answer));
    // The sequence number ties the answer to this request and not to the one before.
    EXPECT_EQ(answer.seq, head.seq);
    EXPECT_EQ(answer.status, c.status) << c.size;
  }
  // Only the oversized record counts as refused.
  EXPECT_EQ(plat::ipc::SessionRefusedCount(link), 1u);
  ::close(pair.give);
  plat::ipc::CloseSessionLink(link);
}

}  // namespace
