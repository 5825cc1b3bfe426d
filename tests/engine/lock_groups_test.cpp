// The request mailbox and the in-flight claims on their own, without an engine.
#include <gtest/gtest.h>

#include <atomic>

#include "viewer/engine/inflight_claims.h"
#include "viewer/engine/request_mailbox.h"

using engine::NavRequest;
using engine::RequestMailbox;

namespace {

// A path request is the exception here, so byPath defaults to false and the epoch alone orders the
// requests.
NavRequest Req(std::uint64_t epoch, std::int32_t index, bool byPath = false) {
  NavRequest r;
  r.epoch = epoch;
  r.index = index;
  r.byPath = byPath;
  return r;
}

}  // namespace

TEST(RequestMailbox, ANewerPostReplacesTheUntakenRequestAndAStopWinsOverIt) {
  RequestMailbox m;
  NavRequest out;
  EXPECT_FALSE(m.TryTake(out));
  m.Post(Req(1, 4));
  m.Post(Req(2, 5));
  // Peek copies the request out but leaves it in the mailbox, which is why the WaitTake below
  // still gets index 5.
  ASSERT_TRUE(m.Peek(out));
  EXPECT_EQ(out.epoch, 2u);
  ASSERT_TRUE(m.WaitTake(out));
  EXPECT_EQ(out.index, 5);
  EXPECT_FALSE(m.TryTake(out));  // taken once
  m.Post(Req(3, 6));
  m.Stop();
  // The request of epoch 3 is still untaken here, yet the take fails: a stop has to win, or a
  // stopping thread would begin one more request.
  EXPECT_FALSE(m.WaitTake(out));
  EXPECT_TRUE(m.WaitForStop(1000));
}

TEST(RequestMailbox, TheCoalescingWaitSaysWhatEndedIt) {
  struct Case {
    const char* what;
    bool post, stop, adopt, byPath;
    // What the wait must report. The last row expects all three false, so there only the time
    // limit can end the wait.
    bool stopOut, newerOut, adoptedOut;
  } cases[] = {
      {"newer request", true, false, false, false, false, true, false},
      {"stop", false, true, false, false, true, false, false},
      {"adopted path request", false, false, true, true, false, false, true},
      {"adoption of a list request is not its own", false, false, true, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RequestMailbox m;
    // Epoch 8 is newer than the 7 that is waited for below, so this post counts as a newer
    // request.
    if (c.post) m.Post(Req(8, 1));
    if (c.stop) m.Stop();
    if (c.adopt) m.NoteAdopted(7);
    // IsAdopted looks at the epoch alone, whereas the wait reports an adoption only for a path
    // request. In the last row the two therefore differ: IsAdopted(7) is true and w.adopted is
    // false.
    EXPECT_EQ(m.IsAdopted(7), c.adopt);
    const RequestMailbox::WaitOutcome w = m.WaitForNewer(1, c.byPath, 7);
    EXPECT_EQ(w.stop, c.stopOut);
    EXPECT_EQ(w.newer, c.newerOut);
    EXPECT_EQ(w.adopted, c.adoptedOut);
  }
}

TEST(InflightClaims, AnIndexIsClaimedOnceUntilReleasedAndAWaitEndsOnCancelOrStop) {
  engine::InflightClaims claims;
  EXPECT_TRUE(claims.Claim(3));
  EXPECT_FALSE(claims.Claim(3));
  EXPECT_TRUE(claims.Claim(4));
  std::atomic<std::uint64_t> epoch{2};
  vrellcore::CancelToken token;
  token.supersedeCounter = &epoch;
  token.supersedeStart = 1;  // superseded, no pin: cancelled
  std::atomic<bool> stopping{false};
  // Index 3 is still claimed, so only the cancelled token can end this wait; if it were ignored
  // the test would hang.
  claims.WaitReleased(3, stopping, token);
  // With start and counter both 2 the token is live again, which leaves the stop flag as the only
  // way out of the next wait.
  token.supersedeStart = 2;
  stopping = true;
  claims.WaitReleased(3, stopping, token);
  stopping = false;
  claims.Release(3);
  claims.WaitReleased(3, stopping, token);  // free: returns at once
  EXPECT_TRUE(claims.Claim(3));
}

// The watched index's release answers a token that counts it; no other index's release does,
// nor a release of that index after another is watched.
TEST(InflightClaims, OnlyTheWatchedIndexsReleaseAnswersAToken) {
  engine::InflightClaims claims;
  ASSERT_TRUE(claims.Claim(5));
  ASSERT_TRUE(claims.Claim(6));
  vrellcore::CancelToken token;
  token.answeredCounter = &claims.Watch(5);
  // The count is read after Watch, so only a release from here on moves the counter away from its
  // start value.
  token.answeredStart = token.answeredCounter->load();
  claims.Release(6);
  EXPECT_FALSE(vrellcore::IsCancelled(&token));
  EXPECT_FALSE(vrellcore::TokenCancelled(&token));
  claims.Release(5);
  EXPECT_TRUE(vrellcore::Answered(token));
  EXPECT_TRUE(vrellcore::IsCancelled(&token));
  EXPECT_TRUE(vrellcore::TokenCancelled(&token));
  // A pin that would let superseded work finish does not hold answered work.
  vrellcore::DisplayPin pin;
  pin.finishing = true;
  token.pin = &pin;
  EXPECT_TRUE(vrellcore::IsCancelled(&token));
  ASSERT_TRUE(claims.Claim(5));
  // The token now follows index 7, so the release of 5 below must leave its counter at the start
  // value.
  token.answeredCounter = &claims.Watch(7);
  token.answeredStart = token.answeredCounter->load();
  claims.Release(5);
  EXPECT_FALSE(vrellcore::IsCancelled(&token));
}
