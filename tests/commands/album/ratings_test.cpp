// Ratings and pick flags of the shown picture, over a recording XMP writer.
#include <gtest/gtest.h>

#include <string>

#include "tests/commands/album/album_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/tool_run.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/ratings.h"
#include "core/base/extensions.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"

using foundation::Lang;
using views::Notification;

using namespace albumtest;
using namespace cmdid;

namespace {

// Runs the rating and flag commands on the shown picture and reads the outcome from an in-memory
// writer, which keeps the stars as first and the label as second under each path. Some tests call
// ResolveRatingTarget directly: it returns the path to rate, or an empty string after a refusal,
// with the reason in the toast. They set the current index, document path and shown path by hand
// to choose which target it sees.
class Ratings : public AlbumWindow {};

TEST_F(Ratings, ThreeStarsAreWrittenShownAndAdvanceWhenAsked) {
  const std::string dir = cmdtest::MakeFolder("rating", 3);
  OpenAndSettle(dir, 1);
  const std::wstring first = W(dir + "/img01.jpg");
  // A stale cached rating is planted so that the count of 0 below proves the command drops the
  // entry instead of leaving the old star.
  ctx->browser.ratingCache[first] = 1;
  LogCapture log;
  commands::ExecuteCommand(*ctx, kRating3);
  EXPECT_EQ(Recorded().ratings[first].first, 3);
  EXPECT_EQ(Toast(), L"\u2605\u2605\u2605");
  EXPECT_EQ(ctx->browser.ratingCache.count(first), 0u);
  EXPECT_TRUE(log.Has("rating set 3"));
  EXPECT_EQ(ctx->nav.currentIndex, 0);
  // From here a rating moves on to the next picture, but the 4 must still land on img01.jpg, which
  // was shown when the command ran.
  ctx->settings.values.RatingAdvance = true;
  commands::ExecuteCommand(*ctx, kRating4);
  EXPECT_EQ(Recorded().ratings[first].first, 4);
  EXPECT_TRUE(Shows(W(dir + "/img02.jpg"), 1));
  // No rating: its own text, and no advance.
  commands::ExecuteCommand(*ctx, kRatingNone);
  EXPECT_EQ(Toast(), Lang("Menu.RatingNone"));
  EXPECT_EQ(Recorded().ratings[W(dir + "/img02.jpg")].first, 0);
  EXPECT_TRUE(Shows(W(dir + "/img02.jpg"), 1));
}

// Each step starts from the label the one before it left, so the order matters: a second pick
// clears the label, and a reject replaces a pick without clearing it first.
TEST_F(Ratings, FlagsToggleAndReplaceEachOther) {
  const std::string dir = cmdtest::MakeFolder("flags", 1);
  OpenAndSettle(dir, 1);
  const std::wstring path = W(dir + "/img01.jpg");
  const struct {
    unsigned id;
    const wchar_t* label;
    const char* text;
  } steps[] = {{kRatingPick, L"Select", "Menu.RatingPick"},
               {kRatingPick, L"", "Menu.RatingNone"},
               {kRatingPick, L"Select", "Menu.RatingPick"},
               {kRatingReject, L"Reject", "Menu.RatingReject"},
               {kRatingPick, L"Select", "Menu.RatingPick"}};
  for (const auto& s : steps) {
    commands::ExecuteCommand(*ctx, s.id);
    EXPECT_EQ(Recorded().ratings[path].second, s.label);
    EXPECT_EQ(Toast(), Lang(s.text));
  }
  EXPECT_EQ(Recorded().ratings[path].first, 0);  // the flags never touch the stars
}

TEST_F(Ratings, AFailedWriteAndTheRefusedTargetsSaySo) {
  const std::string dir = cmdtest::MakeFolder("rating-refused", 2);
  OpenAndSettle(dir, 1);
  Recorded().ratingWriteFails = true;
  commands::ExecuteCommand(*ctx, kRating2);
  EXPECT_EQ(Toast(), Lang("Cmd.RatingFailed"));
  EXPECT_EQ(ctx->notification.toastCategory, Notification::Transient);
  Recorded().ratingWriteFails = false;
  // An archive file itself, and an entry inside it.
  const std::string zip = dir + "/book.zip";
  ASSERT_EQ(testtool::Shell(("cd " + dir + " && zip -q book.zip img02.jpg").c_str()), 0);
  ctx->nav.currentIndex = -1;
  ctx->nav.docPath = W(zip);
  EXPECT_TRUE(commands::ResolveRatingTarget(*ctx).empty());
  EXPECT_EQ(Toast(), Lang("Cmd.ArchiveFileCommandDenied"));
  // With the document path empty, the shown path decides. The "::" parts the archive's path from
  // the entry inside it.
  ctx->nav.docPath.clear();
  ctx->shownPath = W(zip + "::img02.jpg");
  EXPECT_TRUE(commands::ResolveRatingTarget(*ctx).empty());
  EXPECT_EQ(Toast(), Lang("Cmd.RatingArchiveBlocked"));
  // The writer double returns before counting when it is told to fail, and the refused targets
  // never reach it, so the count is still zero.
  EXPECT_EQ(Recorded().ratingWrites, 0);
}

TEST_F(Ratings, AnExcludedExtensionIsRatedOnlyWhileItIsTheShownPicture) {
  const std::string dir = cmdtest::MakeFolder("rating-excluded", 1);
  OpenAndSettle(dir, 1);
  const std::wstring path = W(dir + "/img01.jpg");
  // This filter is held outside ctx, so the test has to put it back at its end or later tests
  // would run with jpg excluded.
  vrellcore::SetCustomExtensions(L"", L"jpg");
  EXPECT_EQ(commands::ResolveRatingTarget(*ctx), path);
  const std::wstring shown = ctx->shownPath;
  // The shown path must be this very name: another letter case is another file.
  ctx->shownPath = W(dir + "/IMG01.JPG");
  EXPECT_TRUE(commands::ResolveRatingTarget(*ctx).empty());
  ctx->shownPath = W(dir + "/other.png");
  LogCapture log;
  EXPECT_TRUE(commands::ResolveRatingTarget(*ctx).empty());
  EXPECT_EQ(Toast(), Lang("Region.ErrNoImage"));
  EXPECT_TRUE(log.Has("rating refused (outside filter, not shown) surface=view"));
  // The real shown path returns before the window is torn down.
  ctx->shownPath = shown;
  vrellcore::SetCustomExtensions(L"", L"");
}

}  // namespace
