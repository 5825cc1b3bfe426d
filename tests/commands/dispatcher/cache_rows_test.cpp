// The cache rows over the real window: clearing the thumbnail disk cache asks the engine, and
// the bookmark rows make the title bar ask the bookmark store again for the current file. The
// engine's disk-cache clear and the bookmark editor are recording doubles here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/window/dialog.h"
#include "tests/commands/dispatcher/dispatcher_fixture.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/engine/engine.h"
#include "viewer/foundation/bookmarkdb.h"
#include "viewer/foundation/command_ids.h"

using app::AppContext;

namespace {

std::vector<const engine::Engine*> thumbCacheClears;
struct EditorCall {
  HWND owner;
  std::wstring cachedPath;  // the bookmark cache while the editor was up
};
std::vector<EditorCall> editorCalls;
AppContext* editorContext = nullptr;

}  // namespace

void engine::Engine::ClearThumbDiskCache() { thumbCacheClears.push_back(this); }

// A dialog as it shows: the bookmark editor (its list 2700 tells it apart) noted, every one
// closed.
void NoteEditor(HWND dialog) {
  if (GetDlgItem(dialog, 2700))
    editorCalls.push_back({GetWindow(dialog, GW_OWNER), editorContext ? editorContext->titleBar.bookmarkCachePath : L""});
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

namespace {

class CacheRows : public disptest::DispatcherTest {
 protected:
  void SetUp() override {
    thumbCacheClears.clear();
    editorCalls.clear();
    disptest::DispatcherTest::SetUp();
    editorContext = ctx.get();
    // The dialogs show, so the editor is seen while it is up.
    unsetenv("PELLAVO_TEST_DIALOG_ANSWER");
    plat::SetDialogShownHook(&NoteEditor);
  }
  void TearDown() override {
    plat::SetDialogShownHook(nullptr);
    setenv("PELLAVO_TEST_DIALOG_ANSWER", "cancel", 1);
    editorContext = nullptr;
    disptest::DispatcherTest::TearDown();
  }
  void CacheBookmark(const wchar_t* path) {
    ctx->titleBar.bookmarkCachePath = path;
    ctx->titleBar.bookmarkCached = true;
  }
};

TEST_F(CacheRows, ClearingTheThumbnailDiskCacheAsksTheEngine) {
  ASSERT_TRUE(Run(cmdid::kThumbDiskCacheClear));
  ASSERT_EQ(thumbCacheClears.size(), 1u);
  EXPECT_EQ(thumbCacheClears[0], ctx->engine.get());
  EXPECT_TRUE(Toasted("Cmd.ThumbDiskCacheCleared", 1500));
  // Turning the cache on or off clears nothing.
  const bool before = ctx->settings.values.UseThumbDiskCache;
  ASSERT_TRUE(Run(cmdid::kThumbDiskCache));
  EXPECT_NE(ctx->settings.values.UseThumbDiskCache, before);
  EXPECT_EQ(ctx->engine->useThumbDiskCache, ctx->settings.values.UseThumbDiskCache);
  EXPECT_EQ(thumbCacheClears.size(), 1u);
  ASSERT_TRUE(Run(cmdid::kThumbDiskCache));
}

TEST_F(CacheRows, BookmarkRowsForgetTheCurrentFilesCachedAnswer) {
  foundation::bookmarkdb::Open();
  ASSERT_TRUE(foundation::bookmarkdb::IsOpen());
  foundation::bookmarkdb::Add(L"/pictures/a.jpg");

  CacheBookmark(L"/pictures/a.jpg");
  ASSERT_TRUE(Run(cmdid::kBookmarkClearAll));
  EXPECT_TRUE(foundation::bookmarkdb::List().empty());
  EXPECT_TRUE(ctx->titleBar.bookmarkCachePath.empty());
  EXPECT_FALSE(ctx->titleBar.bookmarkCached);
  EXPECT_TRUE(Toasted("Cmd.BookmarkClearedAll", 1500));

  // The editor runs first; the cached answer is forgotten after it closed.
  CacheBookmark(L"/pictures/b.jpg");
  ASSERT_TRUE(Run(cmdid::kBookmarkEdit));
  ASSERT_EQ(editorCalls.size(), 1u);
  EXPECT_EQ(editorCalls[0].owner, hwnd);
  EXPECT_EQ(editorCalls[0].cachedPath, L"/pictures/b.jpg");
  EXPECT_TRUE(ctx->titleBar.bookmarkCachePath.empty());
  EXPECT_FALSE(ctx->titleBar.bookmarkCached);

  // Other rows leave the cache.
  CacheBookmark(L"/pictures/c.jpg");
  ASSERT_TRUE(Run(cmdid::kRecentClear));
  EXPECT_EQ(ctx->titleBar.bookmarkCachePath, L"/pictures/c.jpg");
  EXPECT_TRUE(ctx->titleBar.bookmarkCached);
  foundation::bookmarkdb::Close();
}

}  // namespace
