/*
 * Keeps the latest published picture, an optional animation and the last failure under one mutex,
 * between the code that decodes and the code that shows. Offer and PublishUpgrade replace the
 * picture, CompleteHdr adds a late HDR plane to it, and Take copies it out if it is still wanted.
 * Epochs decide that: a result for an older request is refused, except for a pinned picture, which
 * is judged by generations instead. Adopt and Offer may come in either order for a request made by
 * path; both lead to the adopted index.
 */
#include "viewer/engine/published_slot.h"

#include "viewer/engine/image_target.h"

namespace engine {

using vrellcore::AnimSet;
using vrellcore::AnimStream;
using vrellcore::CancelToken;
using vrellcore::ImageData;

// The counters are held by reference and read afresh at each check, so they must outlive the slot.
PublishedSlot::PublishedSlot(const std::atomic<std::uint64_t>& epochCounter,
                             const std::atomic<std::uint64_t>& listGenerationCounter,
                             const std::atomic<std::uint32_t>& openGenerationCounter)
    : epoch(epochCounter), listGeneration(listGenerationCounter), openGeneration(openGenerationCounter) {}

// Lets a superseded request publish only while its pin is finishing, the hard counter hasn't
// moved, the same open is current and no picture of a later epoch is in the slot. The caller holds
// publishMutex.
bool PublishedSlot::PinnedMayPublishLocked(const NavRequest& r, const CancelToken* token) const {
  const bool pinHolds = token && token->pin && token->pin->finishing;
  const bool hardSame = !token || !token->hardCounter || token->hardCounter->load() == token->hardStart;
  const bool sameOpen = openGeneration.load() == r.openGeneration;
  const bool newerShown = publishedReady && published.epoch > r.epoch;
  return pinHolds && hardSame && sameOpen && !newerShown;
}

// Returns the stream instead of dropping it, so that the last reference can go after publishMutex
// is unlocked. The caller holds that mutex.
std::shared_ptr<AnimStream> PublishedSlot::DropAnimationLocked() {
  std::shared_ptr<AnimStream> stream = std::move(animation.stream);
  animation = AnimSet();
  animationIndex = -1;
  return stream;
}

PublishedSlot::OfferResult PublishedSlot::Offer(const ImageData& picture, const NavRequest& r, std::int32_t index,
                                                const std::wstring& path, Stage stage, const CancelToken* token,
                                                foundation::TraceRecord& trace) {
  OfferResult out;
  std::lock_guard<std::mutex> lock(publishMutex);
  bool pinned = false;
  if (r.epoch != epoch.load()) {
    if (!PinnedMayPublishLocked(r, token)) return out;
    pinned = true;
  }
  // The listing was adopted before this decode arrived, so the index passed in is replaced by the
  // adopted one. Epoch 0 means that nothing has been adopted.
  if (r.byPath && adoptEpoch != 0 && adoptEpoch == r.epoch && adoptIndex != index) {
    index = adoptIndex;
    trace.index = index;
    out.adopted = true;
  }
  published.image = picture;
  published.epoch = r.epoch;
  published.index = index;
  published.path = path;
  published.firstStage = stage.firstStage;
  published.pinned = pinned;
  // Take compares this with the list generation, so a pinned picture stops being offered once the
  // list generation moves on.
  published.pinListGeneration = token ? token->hardStart : 0;
  published.zoomUpgradeKind = 0;
  publishedHdrPending = stage.hdrPending;
  // A pinned picture isn't announced as waiting for HDR, because CompleteHdr refuses an epoch that
  // is no longer current.
  published.hdrPending = stage.hdrPending && !pinned;
  trace.pinned = pinned ? 1 : 0;
  published.trace = trace;
  publishedOpenGeneration = static_cast<std::int32_t>(r.openGeneration);
  publishedReady = true;
  publishedCurrent = true;
  publishedTaken = false;
  // A request with the same epoch as the list change counts as made before it: after a change at
  // epoch 7, request 7 is old and request 8 is new.
  publishedAfterMutation = listMutationEpoch < r.epoch;
  publishedSameRepublish = stage.firstStage && stage.sameRepublish;
  if (r.byPath) publishedRequestPath = r.path;
  // Only a final picture is handed back for its adopted index; a first stage or one waiting for
  // HDR is still to be completed.
  if (out.adopted && !stage.firstStage && !stage.hdrPending) {
    out.copy = picture;
    out.haveCopy = true;
  }
  // Another picture is shown now: an animation decoded for an earlier request goes.
  if (!animation.Empty() && animationEpoch != r.epoch) out.staleStream = DropAnimationLocked();
  out.accepted = true;
  out.index = index;
  return out;
}

void PublishedSlot::RecordFailure(std::uint64_t e, const std::wstring& path) {
  std::lock_guard<std::mutex> lock(publishMutex);
  failedEpoch = e;
  // Copying the path can throw when memory is short. The epoch is already stored, so QueryFailure
  // still reports the failure, with an empty path.
  try {
    failedPath = path;
  } catch (...) {
    failedPath.clear();
  }
}

bool PublishedSlot::QueryFailure(std::uint64_t e, std::uint64_t latestRequestedEpoch, EpochInfo& out) {
  std::lock_guard<std::mutex> lock(publishMutex);
  out.beforeListChange = e != 0 && e <= listMutationEpoch;
  out.current = e != 0 && e == latestRequestedEpoch;
  if (e != 0 && e == failedEpoch) {
    out.path = failedPath;
    return true;
  }
  out.path.clear();
  return false;
}

// Copies the picture and leaves it in the slot, so a second call can return it again;
// publishedTaken only records that it was fetched.
bool PublishedSlot::Take(ReadyImage& out) {
  std::lock_guard<std::mutex> lock(publishMutex);
  if (!publishedReady || !published.image.IsValid()) return false;
  // An ordinary picture must match the current epoch exactly. A pinned one has an older epoch by
  // definition, so its list and open generations must both still be current.
  const bool wanted = published.pinned
                          ? published.pinListGeneration == listGeneration.load() &&
                                publishedOpenGeneration == static_cast<std::int32_t>(openGeneration.load())
                          : published.epoch == epoch.load();
  if (!wanted) return false;
  out = published;
  out.listChanged = !publishedAfterMutation;
  publishedTaken = true;
  return true;
}

// The picture can still be taken afterwards, but CoversTarget and FullPictureFor stop counting it
// as present.
void PublishedSlot::MarkStale() {
  std::lock_guard<std::mutex> lock(publishMutex);
  publishedCurrent = false;
}

void PublishedSlot::MarkListMutation() {
  std::lock_guard<std::mutex> lock(publishMutex);
  publishedAfterMutation = false;
  listMutationEpoch = epoch.load();
}

// Stores the pair first for an Offer still to come, then corrects the index of a picture already
// published for this epoch. If nothing was published though the epoch was handled, the word is
// "failed".
PublishedSlot::AdoptResult PublishedSlot::Adopt(std::uint64_t q, std::int32_t index, std::uint64_t handledEpoch) {
  AdoptResult out;
  std::lock_guard<std::mutex> lock(publishMutex);
  adoptEpoch = q;
  adoptIndex = index;
  if (publishedReady && published.epoch == q) {
    out.word = "published";
    out.previous = published.index;
    if (published.index != index) {
      published.index = index;
      published.trace.index = index;
      // Nothing is copied when the index was right already, or while the picture is unfinished.
      if (!published.firstStage && !publishedHdrPending) {
        out.copy = published.image;
        out.haveCopy = true;
      }
    }
  } else if (handledEpoch == q) {
    out.word = "failed";
  }
  return out;
}

bool PublishedSlot::CoversTarget(std::int32_t i, std::int32_t a, const CacheTarget& t) {
  std::lock_guard<std::mutex> lock(publishMutex);
  const std::int32_t p = published.index;
  // A picture published without an index (below 0) is taken to be the item at the anchor a.
  const bool namesItem = i == p || (p < 0 && a >= 0 && i == a);
  return publishedReady && publishedCurrent && !published.firstStage && namesItem &&
         static_cast<std::int32_t>(openGeneration.load()) == publishedOpenGeneration &&
         MeetsTarget(published.image, t.fullOnly, t.width, t.height, t.fit);
}

PublishedSlot::Reuse PublishedSlot::FullPictureFor(std::int32_t index, std::uint32_t requestOpenGeneration,
                                                    const std::wstring& path, ImageData& out) {
  std::lock_guard<std::mutex> lock(publishMutex);
  if (!publishedReady || !publishedCurrent || publishedHdrPending ||
      publishedOpenGeneration != static_cast<std::int32_t>(requestOpenGeneration) || published.index != index ||
      published.firstStage || !published.image.IsValid() || !IsNearFullResolution(published.image))
    return Reuse::None;
  // The same index can name another file after the list has changed, so the path has the last
  // word; out stays untouched in that case.
  if (published.path != path) return Reuse::OtherFile;
  out = published.image;
  return Reuse::Reusable;
}

PublishedSlot::StageFacts PublishedSlot::CurrentStage() {
  std::lock_guard<std::mutex> lock(publishMutex);
  StageFacts f;
  f.ready = publishedReady;
  f.firstStage = published.firstStage;
  f.hdrPending = publishedHdrPending;
  return f;
}

// Returns null on success, otherwise a short word for the first check that failed. A refusal
// leaves both the slot and the plane unchanged.
const char* PublishedSlot::CompleteHdr(std::uint64_t e, const std::shared_ptr<std::uint8_t[]>& sdrPixels,
                                       ImageData& plane, bool attached, std::int32_t* index) {
  std::lock_guard<std::mutex> lock(publishMutex);
  if (e != epoch.load()) return "epoch";
  // Comparing the pixel buffer's address catches a picture that was replaced within the same
  // epoch, whose pixels the plane wouldn't belong to.
  if (!publishedReady || published.epoch != e || published.image.pixels != sdrPixels) return "replaced";
  if (!publishedHdrPending) return "not-pending";
  // Without a plane the wait simply ends: the flags below are cleared and the picture stays SDR.
  if (attached) {
    published.image.hdr = std::move(plane.hdr);
    published.image.hdrWidth = plane.hdrWidth;
    published.image.hdrHeight = plane.hdrHeight;
    published.image.hdrMaxComp = plane.hdrMaxComp;
    published.image.hdrWhiteScale = plane.hdrWhiteScale;
  }
  publishedHdrPending = false;
  published.hdrPending = false;
  if (index) *index = published.index;
  return nullptr;
}

// Replaces the picture only while e is current, and resets every mark of the earlier one: stage,
// pin, HDR wait and trace. A stored animation is left as it is.
bool PublishedSlot::PublishUpgrade(const ImageData& picture, std::int32_t index, std::uint64_t e,
                                   std::uint32_t openGen, const std::wstring& path, std::uint8_t kind) {
  std::lock_guard<std::mutex> lock(publishMutex);
  if (e != epoch.load()) return false;
  published.image = picture;
  published.epoch = e;
  published.index = index;
  published.path = path;
  published.firstStage = false;
  published.pinned = false;
  published.hdrPending = false;
  published.pinListGeneration = 0;
  published.zoomUpgradeKind = kind;
  published.trace = foundation::TraceRecord();
  published.trace.navSeq = 0;
  published.trace.index = -1;
  publishedReady = true;
  publishedCurrent = true;
  publishedHdrPending = false;
  publishedOpenGeneration = static_cast<std::int32_t>(openGen);
  publishedTaken = false;
  publishedAfterMutation = e > listMutationEpoch;
  publishedSameRepublish = false;
  return true;
}

PublishedSlot::SameFacts PublishedSlot::SamePicture(std::int32_t index, std::uint32_t requestOpenGeneration,
                                                    const std::wstring& path) {
  constexpr std::uint64_t kMaxSamePathPixels = 16000000;
  SameFacts out;
  std::lock_guard<std::mutex> lock(publishMutex);
  const ImageData& p = published.image;
  if (!publishedReady || !p.IsValid() ||
      publishedOpenGeneration != static_cast<std::int32_t>(requestOpenGeneration))
    return out;
  bool same;
  // Indices can be compared only if the picture was requested after the last list change. Before
  // that the numbering may have shifted, so the path decides, and only up to the pixel limit:
  // 4000x4000 just passes, 5000x4000 doesn't.
  if (publishedAfterMutation)
    same = published.index == index ||
           (published.index < 0 && !publishedRequestPath.empty() && !path.empty() && publishedRequestPath == path);
  else
    same = published.path == path && static_cast<std::uint64_t>(p.width) * p.height <= kMaxSamePathPixels;
  if (!same) return out;
  out.same = true;
  out.image = p;
  out.firstStage = published.firstStage;
  out.sameRepublish = publishedSameRepublish;
  out.hdr = p.hdr != nullptr;
  out.taken = publishedTaken;
  out.pinned = published.pinned;
  out.afterMutation = publishedAfterMutation;
  return out;
}

bool PublishedSlot::TakeAnimation(AnimSet& out, std::uint32_t* index, std::shared_ptr<AnimStream>& stale) {
  std::lock_guard<std::mutex> lock(publishMutex);
  if (animation.Empty()) return false;
  // An animation of an earlier epoch is dropped here, and its stream goes out through stale for
  // the caller to release.
  if (animationEpoch != epoch.load()) {
    stale = DropAnimationLocked();
    return false;
  }
  // Unlike Take, this empties the slot, so an animation is delivered once.
  out = std::move(animation);
  if (index) *index = static_cast<std::uint32_t>(animationIndex);
  animation = AnimSet();
  animationIndex = -1;
  return true;
}

bool PublishedSlot::StoreAnimation(AnimSet& incoming, std::uint64_t e, std::int32_t index,
                                   std::shared_ptr<AnimStream>& replaced) {
  std::lock_guard<std::mutex> lock(publishMutex);
  // On refusal incoming isn't moved from, so the caller still owns its contents.
  if (e != epoch.load()) return false;
  // Moved out before the assignment below, which would otherwise release the old stream under the
  // mutex.
  replaced = std::move(animation.stream);
  animation = std::move(incoming);
  animationEpoch = e;
  animationIndex = index;
  return true;
}

std::shared_ptr<AnimStream> PublishedSlot::ClearAnimation() {
  std::lock_guard<std::mutex> lock(publishMutex);
  return DropAnimationLocked();
}

}  // namespace engine
