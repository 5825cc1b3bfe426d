/*
 * Exercises the job that lets a decode put off building its HDR plane. A job is begun for some
 * hook kinds, a hook is installed while the thread context points at the job, and RunHdrSplit
 * later calls it with the file's bytes. The job pointers live in the thread's decode context, so
 * begin, install and the registration checks share one thread. Stub hooks replace real plane
 * building, which keeps the tests to the rules on order, refusal and clean-up.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/decode/decode_context.h"
#include "tests/support/log_capture.h"

using namespace vrellcore;

namespace {

// The hook writes a plane of one pixel: 8 bytes are four 16-bit half floats. With replacePixels it
// also swaps the SDR pixels, so that a test can check the swap does not reach the real image.
HdrHook PlaneHook(bool ok, bool replacePixels = false) {
  return [ok, replacePixels](const uint8_t*, uint64_t, ImageData& img, const CancelToken*) {
    if (!ok) return false;
    img.hdr = AllocatePixels(8);
    img.hdrWidth = img.hdrHeight = 1;
    img.hdrMaxComp = 3.5f;
    if (replacePixels) img.pixels = AllocatePixels(4);
    return true;
  };
}

// Turns HDR decoding on for one scope, so an ASSERT that returns early still leaves it off for the
// next test.
struct HdrOn {
  HdrOn() { SetHdrDecode(true, 2.0f); }
  ~HdrOn() { SetHdrDecode(false, 1.0f); }
};

// Installs into the job as the dispatcher would see it during a decode.
bool InstallDuringDecode(HdrSplitJob* job, uint8_t kind, HdrHook hook) {
  DecodeThreadContext& ctx = ThreadDecodeContext();
  // InstallHdrHook finds its job through the thread context. The old pointer goes back afterwards,
  // so no later call installs into a job that may be gone.
  HdrSplitJob* saved = ctx.pendingHdrJob;
  ctx.pendingHdrJob = job;
  const bool ok = InstallHdrHook(kind, kind == kHdrKindGainMap ? "jpeg-gainmap" : "png-cicp", std::move(hook));
  ctx.pendingHdrJob = saved;
  return ok;
}

const uint8_t kBytes[4] = {1, 2, 3, 4};

}  // namespace

TEST(HdrSplit, JobWithoutKindsIsNotRegistered) {
  HdrSplitJobOwner job;
  BeginHdrSplitJob(job, 0);
  ASSERT_TRUE(job);
  EXPECT_FALSE(job->registered);
  EXPECT_EQ(ThreadDecodeContext().registeredHdrJob, nullptr);
  BeginHdrSplitJob(job, 4);  // other bits are dropped: still no kinds
  EXPECT_EQ(job->kinds, 0);
  EXPECT_EQ(ThreadDecodeContext().registeredHdrJob, nullptr);
  // Only bits 1 (gain map) and 2 (transfer) count: 7 & 3 = 3, while 4 & 3 = 0 above.
  BeginHdrSplitJob(job, 7);
  EXPECT_EQ(job->kinds, 3);
  EXPECT_EQ(ThreadDecodeContext().registeredHdrJob, job.get());
  // Destroying the job has to clear the thread's pointer, or it would dangle.
  job.reset();
  EXPECT_EQ(ThreadDecodeContext().registeredHdrJob, nullptr);
}

TEST(HdrSplit, HooksFollowTheJobKindsAndOnlyTheFirstIsKept) {
  HdrOn on;
  HdrSplitJobOwner job;
  BeginHdrSplitJob(job, kHdrKindGainMap);
  EXPECT_FALSE(InstallDuringDecode(job.get(), kHdrKindTransfer, PlaneHook(true)));  // builds inline
  EXPECT_TRUE(InstallDuringDecode(job.get(), kHdrKindGainMap, PlaneHook(true)));
  EXPECT_FALSE(InstallDuringDecode(job.get(), kHdrKindGainMap, PlaneHook(false)));  // second refused
  EXPECT_STREQ(job->hookName, "jpeg-gainmap");
  EXPECT_FALSE(InstallHdrHook(kHdrKindGainMap, "x", PlaneHook(true)));  // no pending job outside a decode
}

TEST(HdrSplit, SuppressionAndTheSwitchKeepHooksOut) {
  HdrSplitJobOwner job;
  BeginHdrSplitJob(job, 3);
  EXPECT_FALSE(InstallDuringDecode(job.get(), kHdrKindGainMap, PlaneHook(true)));  // HDR decode off
  HdrOn on;
  BeginHdrSplitSuppression();
  EXPECT_FALSE(InstallDuringDecode(job.get(), kHdrKindGainMap, PlaneHook(true)));
  EndHdrSplitSuppression();
  EXPECT_TRUE(InstallDuringDecode(job.get(), kHdrKindGainMap, PlaneHook(true)));
}

TEST(HdrSplit, RunMovesOnlyThePlaneAndConsumesTheHooks) {
  HdrOn on;
  HdrSplitJobOwner job;
  BeginHdrSplitJob(job, 2);
  ASSERT_TRUE(InstallDuringDecode(job.get(), kHdrKindTransfer, PlaneHook(true, true)));
  ImageData img;
  img.pixels = AllocatePixels(16);
  img.width = img.height = 2;
  const auto pixels = img.pixels;
  EXPECT_TRUE(RunHdrSplit(job, kBytes, 4, img, nullptr));
  EXPECT_EQ(img.pixels, pixels);  // the hook replaced the copy's pixels, not the image's
  EXPECT_NE(img.hdr, nullptr);
  EXPECT_FLOAT_EQ(img.hdrMaxComp, 3.5f);
  EXPECT_FALSE(job->registered);
  EXPECT_EQ(ThreadDecodeContext().registeredHdrJob, nullptr);
  EXPECT_EQ(job->hookKind, 0);
  EXPECT_FALSE(RunHdrSplit(job, kBytes, 4, img, nullptr));  // nothing left to run
}

TEST(HdrSplit, FallbackRunsAfterAFailedPrimaryAndIsLogged) {
  HdrOn on;
  HdrSplitJobOwner job;
  BeginHdrSplitJob(job, 1);
  ASSERT_TRUE(InstallDuringDecode(job.get(), kHdrKindGainMap, PlaneHook(false)));
  // InstallDuringDecode names every gain-map hook jpeg-gainmap; the new name lets the log check
  // show which primary failed.
  job->hookName = "heic-apple";
  DecodeThreadContext& ctx = ThreadDecodeContext();
  ctx.pendingHdrJob = job.get();
  ASSERT_TRUE(RegisterHeifToneMapFallback());
  ctx.pendingHdrJob = nullptr;
  LogCapture log;
  ImageData img;
  // Four bytes are no HEIF file, so the fallback fails as well.
  EXPECT_FALSE(RunHdrSplit(job, kBytes, 4, img, nullptr));
  EXPECT_TRUE(log.Has("[hdr-split] fallback heif-tmap after heic-apple"));
  EXPECT_FALSE(job->fallback);
}

TEST(HdrSplit, ThrowingHookOrCancelledTokenFailsAndStillEmptiesTheJob) {
  HdrOn on;
  HdrSplitJobOwner job;
  BeginHdrSplitJob(job, 1);
  ASSERT_TRUE(InstallDuringDecode(job.get(), kHdrKindGainMap,
                                  [](const uint8_t*, uint64_t, ImageData&, const CancelToken*) -> bool {
                                    throw std::runtime_error("boom");
                                  }));
  ImageData img;
  EXPECT_FALSE(RunHdrSplit(job, kBytes, 4, img, nullptr));
  EXPECT_EQ(job->hookKind, 0);
  BeginHdrSplitJob(job, 1);
  ASSERT_TRUE(InstallDuringDecode(job.get(), kHdrKindGainMap, PlaneHook(true)));
  // The counter stands at 1 while the token carries 0 for it, and that mismatch marks the token as
  // cancelled.
  std::atomic<uint64_t> list{1};
  CancelToken t{nullptr, 0, &list, 0, nullptr};
  EXPECT_FALSE(RunHdrSplit(job, kBytes, 4, img, &t));
  EXPECT_EQ(img.hdr, nullptr);
  EXPECT_EQ(job->hookKind, 0);
}
