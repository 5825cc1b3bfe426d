#pragma once
// The engine's published slot: the last accepted picture with its request facts, the last
// reported failure, the adoption of a path request by its list index, and the animation
// slot the player takes its set from. The decode thread (and the UI thread, on a cache
// hit) offers pictures; the UI thread takes them, as often as it likes. Everything here is
// under the slot's own mutex, which is never held while another engine mutex is taken;
// streams that leave the slot are handed back to the caller to be retired after the lock.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/decode/anim_set.h"
#include "core/decode/cancel.h"
#include "viewer/engine/engine_types.h"
#include "viewer/engine/image_cache.h"

namespace engine {

struct EngineTestAccess;

class PublishedSlot {
 public:
  // How an offered picture stands among the stages of its request.
  struct Stage {
    bool firstStage = false;     // a cheap first picture, replaced by the full one
    bool hdrPending = false;     // the SDR picture of an HDR split still owed its plane
    bool sameRepublish = false;  // a first stage that republishes the picture already shown
  };
  // The answer to an offer. A refused offer changed nothing.
  struct OfferResult {
    bool accepted = false;
    std::int32_t index = -1;  // the index published under (the adopted one for a path request)
    bool adopted = false;
    bool haveCopy = false;  // a copy of an adopted full picture for the cache
    vrellcore::ImageData copy;
    std::shared_ptr<vrellcore::AnimStream> staleStream;  // an earlier request's animation, to retire
  };
  // The adoption's facts for its log line, and a copy of a re-indexed full picture.
  struct AdoptResult {
    const char* word = "in-flight";  // "published", "failed" or "in-flight"
    std::int32_t previous = -2;      // the index published before, -2 when nothing was
    bool haveCopy = false;
    vrellcore::ImageData copy;
  };
  enum class Reuse { None, OtherFile, Reusable };
  // The published picture when it shows the item a request asks for (the first stage's
  // same-picture check), with the facts that decide what the request does with it.
  struct SameFacts {
    bool same = false;
    vrellcore::ImageData image;
    bool firstStage = false;
    bool sameRepublish = false;
    bool hdr = false;
    bool taken = false;
    bool pinned = false;
    bool afterMutation = false;
  };
  // What the window's follow-ups ask of the slot.
  struct StageFacts {
    bool ready = false;
    bool firstStage = false;
    bool hdrPending = false;
  };

  // The counters every decision compares against; read under the mutex.
  PublishedSlot(const std::atomic<std::uint64_t>& epoch, const std::atomic<std::uint64_t>& listGeneration,
                const std::atomic<std::uint32_t>& openGeneration);

  // Fills the slot when the request is current, or superseded with a finishing pin and
  // nothing newer published under the same list and open generation.
  OfferResult Offer(const vrellcore::ImageData& picture, const NavRequest& request, std::int32_t index,
                    const std::wstring& path, Stage stage, const vrellcore::CancelToken* token,
                    foundation::TraceRecord& trace);
  // Remembers the failure of a request (an unassignable path becomes empty).
  void RecordFailure(std::uint64_t epoch, const std::wstring& path);
  // The handled-epoch query: true with the failed path when e is the last failure.
  bool QueryFailure(std::uint64_t e, std::uint64_t latestRequestedEpoch, EpochInfo& out);
  // Copies the published picture when it is still wanted; the slot keeps it.
  bool Take(ReadyImage& out);
  void MarkStale();
  // A list mutation: the published picture predates it.
  void MarkListMutation();
  // Binds the path request of epoch q to index, re-indexing a picture already published.
  AdoptResult Adopt(std::uint64_t q, std::int32_t index, std::uint64_t handledEpoch);
  // Whether the published full picture names item i (or the listing's anchor a, for a
  // picture published before its index was known) and meets the target.
  bool CoversTarget(std::int32_t i, std::int32_t a, const CacheTarget& target);
  // The published near-full-resolution picture of index, current and of the request's open
  // generation, copied into out when its path is the request's.
  Reuse FullPictureFor(std::int32_t index, std::uint32_t openGeneration, const std::wstring& path, vrellcore::ImageData& out);
  StageFacts CurrentStage();
  // The second stage of an HDR split completes the published SDR picture of epoch e whose
  // pixel buffer is sdrPixels: its HDR plane moves in when attached, and the pending mark
  // ends. Null with the published index on success; otherwise "epoch" (e is no longer
  // current), "not-pending" (already complete) or "replaced" (another picture is there).
  const char* CompleteHdr(std::uint64_t e, const std::shared_ptr<std::uint8_t[]>& sdrPixels, vrellcore::ImageData& plane,
                          bool attached, std::int32_t* index);
  // A zoom upgrade replaces the slot's picture while epoch e is current; false otherwise.
  bool PublishUpgrade(const vrellcore::ImageData& picture, std::int32_t index, std::uint64_t e, std::uint32_t openGen,
                      const std::wstring& path, std::uint8_t kind);
  // Same item: published after the last list mutation under the request's index (or, for a
  // picture of a path request, under the same request path); otherwise only an equal path
  // names it, for pictures of at most 16,000,000 pixels. Paths compare exactly.
  SameFacts SamePicture(std::int32_t index, std::uint32_t openGeneration, const std::wstring& path);

  // Moves a set of the current epoch out with its index; a stale set's stream comes back in
  // stale (false).
  bool TakeAnimation(vrellcore::AnimSet& out, std::uint32_t* index, std::shared_ptr<vrellcore::AnimStream>& stale);
  // Stores the set while its epoch is current; the replaced set's stream comes back in
  // replaced. False (the set untouched) when the epoch moved on.
  bool StoreAnimation(vrellcore::AnimSet& incoming, std::uint64_t epoch, std::int32_t index,
                      std::shared_ptr<vrellcore::AnimStream>& replaced);
  // Empties the animation slot and hands its stream back.
  std::shared_ptr<vrellcore::AnimStream> ClearAnimation();

 private:
  friend struct EngineTestAccess;

  bool PinnedMayPublishLocked(const NavRequest& request, const vrellcore::CancelToken* token) const;
  std::shared_ptr<vrellcore::AnimStream> DropAnimationLocked();

  const std::atomic<std::uint64_t>& epoch;
  const std::atomic<std::uint64_t>& listGeneration;
  const std::atomic<std::uint32_t>& openGeneration;

  std::mutex publishMutex;
  ReadyImage published;
  std::int32_t publishedOpenGeneration = -1;
  bool publishedReady = false;
  bool publishedCurrent = false;
  bool publishedHdrPending = false;
  bool publishedTaken = false;
  bool publishedAfterMutation = false;
  std::uint64_t listMutationEpoch = 0;
  bool publishedSameRepublish = false;
  std::wstring publishedRequestPath;
  std::uint64_t failedEpoch = 0;
  std::wstring failedPath;
  std::uint64_t adoptEpoch = 0;
  std::int32_t adoptIndex = -1;
  vrellcore::AnimSet animation;
  std::uint64_t animationEpoch = 0;
  std::int32_t animationIndex = -1;
};

}  // namespace engine
