// The viewer's notifications to the session window: a rewritten copy renews the copy's
// identity; another session id, a sender outside the viewer's process, a short or unterminated
// record and an unknown kind change nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "editor/app/editor_args.h"
#include "editor/app/host_app.h"
#include "editor/base/editor_crash.h"
#include "editor/base/editor_log.h"
#include "editor/ui/editor_window.h"
#include "platform/text/text.h"
#include "tests/editor/editor_files.h"
#include "tests/editor/raster_image.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"

namespace {

const std::uint8_t kId[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};

// Builds a record of a 48-byte fixed part, the path in UTF-16 and a two-byte terminator. The id is
// at 8, the kind at 24 and the path's length at 32, in units without the terminator. "/tmp/a.png"
// has 10 units, so its record is 48 + 20 + 2 = 70 bytes.
std::vector<std::uint8_t> Notice(const std::uint8_t id[16], std::uint32_t kind, const std::string& path) {
  const std::u16string units = plat::WideToUtf16(plat::Utf8ToWide(path));
  std::vector<std::uint8_t> r(48 + 2 * units.size() + 2, 0);
  // The first word is the same value that Send puts into dwData.
  const std::uint32_t head[2] = {0x50455048, 1};
  std::memcpy(r.data(), head, 8);
  std::memcpy(r.data() + 8, id, 16);
  std::memcpy(r.data() + 24, &kind, 4);
  const std::uint32_t chars = static_cast<std::uint32_t>(units.size());
  std::memcpy(r.data() + 32, &chars, 4);
  std::memcpy(r.data() + 48, units.data(), 2 * units.size());
  return r;
}

// Runs a host with an open session window and a second window of this same process as the sender.
// The sender's pid is therefore getpid(), and ReplyPid decides whether the host takes it for the
// viewer.
class SessionNotice : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    editorlog::Close();
    editortest::ClearLogFolder();
    setenv("PELLAVO_EDITOR_LOG", "1", 1);
    editorlog::Start();
    EditorArgs args;
    args.link.pep = true;
    args.link.version = 1;
    args.link.idValid = true;
    std::memcpy(args.link.id, kId, 16);
    // SetUp runs on the fully built object, so a derived fixture's override is used here; in a
    // constructor it would not be.
    args.link.replyPid = ReplyPid();
    ASSERT_TRUE(host_.Create(nullptr, args));
    EditorSession session;
    session.image = editortest::Solid(8, 8, 0xFF102030u, false);
    session.outputPath = L"/tmp/x-edit.png";
    ASSERT_TRUE(host_.OpenSessionWindow(session));
    ASSERT_TRUE(host_.SessionWindow());
    // A message-only window is enough, as the host needs the sender only to find the process
    // behind it.
    sender_ = CreateWindowExW(0, L"STATIC", L"viewer", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_TRUE(sender_);
  }
  void TearDown() override {
    DestroyWindow(sender_);
    host_.Shutdown();
    editorcrash::Uninstall();
    editorlog::Close();
    unsetenv("PELLAVO_EDITOR_LOG");
  }
  // Calls the handler directly instead of sending a message, so a null sender and a false size can
  // be passed. A size of 0 means the whole record; another value changes cbData but not the
  // buffer. The record is taken by value because lpData needs writable memory.
  bool Send(std::vector<std::uint8_t> record, HWND sender, std::size_t size = 0) {
    COPYDATASTRUCT cds{};
    cds.dwData = 0x50455048;
    cds.cbData = static_cast<DWORD>(size ? size : record.size());
    cds.lpData = record.data();
    return host_.OnCopyData(host_.SessionWindow(), sender, &cds);
  }
  virtual std::uint32_t ReplyPid() const { return static_cast<std::uint32_t>(getpid()); }
  CEditorHostApp host_;
  HWND sender_ = nullptr;
};

// The viewer named on the command line is another process than the sender's.
class SessionNoticeFromAnotherProcess : public SessionNotice {
 protected:
  // One more than the real pid is enough to differ from the sender's.
  std::uint32_t ReplyPid() const override { return static_cast<std::uint32_t>(getpid()) + 1; }
};

// The notice has an effect only when its path is the window's lastCopyPath, so that is set first.
// The size proves that the identity was read from the file: the text written to it has 23
// characters.
TEST_F(SessionNotice, ARewrittenCopyRenewsItsIdentity) {
  const std::string copy = testenv::MakeTempDir("peph") + "/photo-edit.png";
  editortest::WriteFile(copy, "rewritten by the viewer");
  CEditorWindow* w = host_.SessionWindow();
  w->lastCopyPath = plat::Utf8ToWide(copy);
  EXPECT_TRUE(Send(Notice(kId, 1, copy), sender_));
  EXPECT_TRUE(w->lastCopyIdentity.valid);
  EXPECT_EQ(w->lastCopyIdentity.size, 23u);
  EXPECT_TRUE(editortest::HasMessage("[Editor] 사본 재기록 통지 — ID 갱신 " + copy + " (23 바이트)"));
  EXPECT_TRUE(editortest::HasMessage("[Host] PEP 통지 COPY_REWRITTEN 사본 ID 갱신=1 " + copy));
  // Another file: handled, nothing renewed.
  EXPECT_TRUE(Send(Notice(kId, 1, "/tmp/other.png"), sender_));
  // The return value says that the notice was understood, not that something was renewed, so
  // another path still gives true.
  EXPECT_TRUE(editortest::HasMessage("[Host] PEP 통지 COPY_REWRITTEN 사본 ID 갱신=0 /tmp/other.png"));
}

TEST_F(SessionNotice, RefusedAndUnknownNoticesChangeNothing) {
  // The remaining bytes are zero; the first one already differs from kId.
  const std::uint8_t otherId[16] = {1};
  const std::vector<std::uint8_t> good = Notice(kId, 1, "/tmp/a.png");
  std::vector<std::uint8_t> unterminated = good;
  // The last two bytes are the terminator, and this makes its low byte non-zero.
  unterminated[unterminated.size() - 2] = 'x';
  struct Case {
    const char* name;
    std::vector<std::uint8_t> record;
    bool withSender;
    // Passed on to Send, where 0 stands for the record's full size.
    std::size_t size;
    bool handled;
    const char* log;  // empty: nothing logged
  };
  // The good record is 70 bytes long. 46 is less than the fixed part, 69 can't hold whole UTF-16
  // units, and 68 is even but two bytes short of what 10 characters need. An unknown kind is
  // reported as handled, though it changes nothing.
  const Case cases[] = {
      {"another session id", Notice(otherId, 1, "/tmp/a.png"), true, 0, false, "[Host] PEP 통지 거부 — 세션 id 불일치"},
      {"no sender", good, false, 0, false, "[Host] PEP 통지 거부 — 발신 pid 0 ≠ reply pid "},
      {"short record", good, true, 46, false, ""},
      {"odd size", good, true, good.size() - 1, false, ""},
      {"size against chars", good, true, good.size() - 2, false, ""},
      {"unterminated", unterminated, true, 0, false, ""},
      {"kind 2", Notice(kId, 2, "/tmp/a.png"), true, 0, true, "[Host] PEP 통지 모르는 종류 2 — 무시"},
  };
  for (const Case& c : cases) {
    editortest::ClearLogFolder();
    editorlog::Close();
    editorlog::Start();
    // The log was emptied and restarted just before, so the lines looked up below belong to this
    // row.
    EXPECT_EQ(Send(c.record, c.withSender ? sender_ : nullptr, c.size), c.handled) << c.name;
    if (*c.log) {
      EXPECT_FALSE(editortest::MessageStartingWith(c.log).empty()) << c.name;
    } else {
      // Malformed records are dropped silently; only a wrong session id or sender is logged as a
      // refusal.
      EXPECT_TRUE(editortest::MessageStartingWith("[Host] PEP 통지").empty()) << c.name;
    }
    EXPECT_FALSE(host_.SessionWindow()->lastCopyIdentity.valid) << c.name;
  }
  // Not the session window, or not a notice: not handled.
  COPYDATASTRUCT cds{};
  // The record itself is good, so only the foreign dwData can be the reason for the refusal.
  cds.dwData = 0x1234;
  cds.cbData = static_cast<DWORD>(good.size());
  cds.lpData = const_cast<std::uint8_t*>(good.data());
  EXPECT_FALSE(host_.OnCopyData(host_.SessionWindow(), sender_, &cds));
  // Now dwData is right and the missing window is the only thing wrong.
  cds.dwData = 0x50455048;
  EXPECT_FALSE(host_.OnCopyData(nullptr, sender_, &cds));
}

// Id, kind and path are those of an accepted notice, and lastCopyPath is set, so the identity
// would be renewed if the pid were not checked.
TEST_F(SessionNoticeFromAnotherProcess, IsRefusedAndChangesNothing) {
  const std::string copy = testenv::MakeTempDir("peph") + "/photo-edit.png";
  editortest::WriteFile(copy, "rewritten");
  CEditorWindow* w = host_.SessionWindow();
  w->lastCopyPath = plat::Utf8ToWide(copy);
  EXPECT_FALSE(Send(Notice(kId, 1, copy), sender_));
  EXPECT_TRUE(editortest::HasMessage("[Host] PEP 통지 거부 — 발신 pid " + std::to_string(getpid()) + " ≠ reply pid " +
                                     std::to_string(getpid() + 1)));
  EXPECT_FALSE(w->lastCopyIdentity.valid);
  EXPECT_TRUE(editortest::MessageStartingWith("[Host] PEP 통지 COPY_REWRITTEN").empty());
}

}  // namespace
