// The display and AI test hooks of WM_APP+15 and +17, the title-bar dump, and the late
// HDR upgrade held by the verification hook.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/base/regsettings.h"
#include "core/decode/decode_context.h"
#include "platform/text/text.h"
#include "tests/support/engine_test_access.h"
#include "tests/window/hooks/hooks_fixture.h"
#include "viewer/region/region_tools.h"

namespace hooktest {
namespace {

// Sends the display, title-bar and AI test messages to the main window and checks what they leave
// behind: log lines, dump files, stored values and the shown picture. WPARAM picks the hook and
// LPARAM carries its argument. SendMessageW returns only after the window has handled the message,
// so results are read straight after it without pumping. Log captures sit in their own blocks, so
// that a check for a missing line covers one step only.
std::string ReadDump(const wchar_t* name) {
  std::ifstream f(plat::WideToUtf8(window::TestDumpPath(name)));
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Removes the value from the settings directly, past the key store, so an answer the store has
// cached can be out of date afterwards.
void DeleteKeyValue() {
  const wchar_t* const names[] = {L"AiApiKeyEnc"};
  regsettings::DeleteMatchingValues(regsettings::kProductKey, names, 1, nullptr, 0, nullptr);
}

TEST_F(HookWindowTest, SynthHookWritesTheGainMapTestImage) {
  LogCapture log;
  App(window::kMsgTestDisplayHook, 2, 0);
  ASSERT_EQ(C().uhdrWrites.size(), 1u);
  EXPECT_EQ(C().uhdrWrites[0], window::TestDumpPath(L"xq-uhdr-synth.jpg"));
  EXPECT_FALSE(log.Has("not available"));
}

TEST_F(HookWindowTest, TitleBarDumpGoesToTheTitleBar) {
  const std::string path = plat::WideToUtf8(window::TestDumpPath(L"xq-titlebar-state.txt"));
  // A dump left by an earlier run would defeat the check that request 1 writes no file here.
  std::remove(path.c_str());
  App(window::kMsgTestTitleBarDump, 1, 0);
  EXPECT_FALSE(std::ifstream(path).good());
  App(window::kMsgTestTitleBarDump, 0, 0);
  std::ifstream f(path);
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("dpi=" + std::to_string(ctx->dpi) + "\n"), std::string::npos);
}

TEST_F(HookWindowTest, KeyStoreRoundTripPutsTheStoredValueBack) {
  // A stored value comes back byte for byte, and the key store counts it as present.
  const std::vector<std::uint8_t> stored = {7, 0, 1, 2, 250, 9};
  ASSERT_TRUE(regsettings::WriteBinary(L"AiApiKeyEnc", stored.data(), stored.size()));
  {
    LogCapture log;
    App(window::kMsgTestAiHook, 10, 0);
    EXPECT_TRUE(log.Has("[regionai] keytest roundtrip ok=1 restored=1"));
    EXPECT_TRUE(log.Has("[regionai] key saved ok=1 len=29")) << "the probe key went through the store";
  }
  std::vector<std::uint8_t> after;
  ASSERT_TRUE(regsettings::ReadBinary(L"AiApiKeyEnc", after));
  // Comparing whole vectors covers the length too, so a value cut at its zero byte would be
  // noticed.
  EXPECT_EQ(after, stored);
  EXPECT_TRUE(region::ai::HasApiKey());

  // Nothing stored: the probe does not stay behind.
  DeleteKeyValue();
  {
    LogCapture log;
    App(window::kMsgTestAiHook, 10, 0);
    // Restored is reported as 1 here too: with nothing stored before, putting things back means
    // removing the probe key.
    EXPECT_TRUE(log.Has("keytest roundtrip ok=1 restored=1"));
  }
  EXPECT_FALSE(regsettings::ReadBinary(L"AiApiKeyEnc", after));
  EXPECT_FALSE(region::ai::HasApiKey());
}

TEST_F(HookWindowTest, KeyDeleteAndForgetHooks) {
  // Saved through the store, so that the delete hook has a real entry to clear.
  ASSERT_TRUE(region::ai::SaveApiKey(L"sk-hook"));
  {
    LogCapture log;
    App(window::kMsgTestAiHook, 11, 0);
    EXPECT_TRUE(log.Has("[regionai] key cleared"));
  }
  std::vector<std::uint8_t> blob;
  EXPECT_FALSE(regsettings::ReadBinary(L"AiApiKeyEnc", blob));
  // Forgetting the cache makes the next question read the store again.
  const std::vector<std::uint8_t> stored = {1, 2, 3};
  // Written past the store, which has just cleared its key; hook 12 has to drop the cached answer
  // before the new value is seen. The deletion below checks the same in the other direction.
  ASSERT_TRUE(regsettings::WriteBinary(L"AiApiKeyEnc", stored.data(), stored.size()));
  {
    LogCapture log;
    App(window::kMsgTestAiHook, 12, 0);
    EXPECT_TRUE(log.Has("[regionai] keystate present=1"));
  }
  DeleteKeyValue();
  {
    LogCapture log;
    App(window::kMsgTestAiHook, 12, 0);
    EXPECT_TRUE(log.Has("[regionai] keystate present=0"));
  }
  // Numbers without a hook do nothing.
  LogCapture log;
  // 9 and 13 lie just outside the hooks 10 to 12 used in these tests.
  App(window::kMsgTestAiHook, 9, 0);
  App(window::kMsgTestAiHook, 13, 0);
  EXPECT_FALSE(log.Has("[regionai]"));
}

TEST_F(HookWindowTest, HeldHdrUpgradeRunsWhenTheHoldIsReleased) {
  ShowPicture(32, 16, 32, 16);
  vrellcore::ImageData published = ctx->shown.shownImage;  // the same pixel buffer
  published.hdrWidth = 32;
  published.hdrHeight = 16;
  // Eight bytes for each of the 32 x 16 pixels, 4096 in all, set to zero by the trailing
  // parentheses.
  published.hdr = std::shared_ptr<uint8_t[]>(new uint8_t[32 * 16 * 8]());
  published.hdrMaxComp = 3.5f;
  engine::EngineTestAccess::PlacePublished(*ctx->engine, published, 6);
  // The hold must be set before the upgrade is applied, or the HDR plane would be taken over at
  // once.
  App(window::kMsgTestDisplayHook, 8, 1);
  {
    LogCapture log;
    window::ApplyHdrSplitUpgrade(*ctx);
    EXPECT_TRUE(log.Has("[hdr-split] ui held idx=6"));
    EXPECT_FALSE(log.Has("ui upgrade"));
  }
  EXPECT_EQ(ctx->shown.shownImage.hdr, nullptr);
  App(window::kMsgTestDisplayHook, 0, 0);
  EXPECT_NE(ReadDump(L"xq-hdr-state.txt").find("\nsplitHeld=1\n"), std::string::npos);
  {
    LogCapture log;
    // Releasing the hold applies the waiting upgrade within this same message; no second call to
    // ApplyHdrSplitUpgrade is needed.
    App(window::kMsgTestDisplayHook, 8, 0);
    EXPECT_TRUE(log.Has("verify-hook hold=0 held=1"));
    EXPECT_TRUE(log.Has("ui upgrade idx=6 hdr=32x16 max=3.500"));
  }
  // Pointers are compared: the shown picture shares the published HDR plane and holds no copy of
  // it.
  EXPECT_EQ(ctx->shown.shownImage.hdr, published.hdr);
  App(window::kMsgTestDisplayHook, 0, 0);
  EXPECT_NE(ReadDump(L"xq-hdr-state.txt").find("\nsplitHeld=0\n"), std::string::npos);
  // Releasing with nothing held runs nothing.
  LogCapture log;
  App(window::kMsgTestDisplayHook, 8, 0);
  EXPECT_TRUE(log.Has("verify-hook hold=0 held=0"));
  // The short search text covers both the held and the upgrade line.
  EXPECT_FALSE(log.Has("ui "));
}

TEST_F(HookWindowTest, HdrDumpWritesThePqBoostInUse) {
  vrellcore::SetPqAbsoluteBoost(2.25f);
  App(window::kMsgTestDisplayHook, 0, 0);
  EXPECT_NE(ReadDump(L"xq-hdr-state.txt").find("\ndecodePqBoost=2.2500\n"), std::string::npos);
  // Sets the process-wide boost to zero, so 2.25 does not stay for later tests, and shows that a
  // zero is written out and not skipped.
  vrellcore::SetPqAbsoluteBoost(0.0f);
  App(window::kMsgTestDisplayHook, 0, 0);
  EXPECT_NE(ReadDump(L"xq-hdr-state.txt").find("\ndecodePqBoost=0.0000\n"), std::string::npos);
}

}  // namespace
}  // namespace hooktest
