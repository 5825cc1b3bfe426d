#pragma once
// A resumable pass over a solid archive through 7-Zip's library. One IInArchive::Extract
// runs on its own thread over every item from a first wanted one to the archive's end and
// pauses at the start of each item nobody has asked for yet, so that the decoder keeps its
// place in the solid stream between requests. A request whose entries all lie ahead of
// that place continues the pass; one that needs an entry behind it starts a new pass.
//
// Memory: the decoder's own state, the entry being written and at most one finished entry
// whose request was withdrawn while it was being decoded. The pass ends, releasing all of
// it, when it has waited the idle time without a request, on a new pass, on a decoding
// error (7-Zip then ends the extraction) and when the session is destroyed.
//
// The consumer and the cancel callback of a request are called on the pass's thread while
// the requesting thread waits, one call at a time, as inside a plain extraction.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "core/archive/sz_batch.h"

namespace vrellarc::detail {

class SzSessionCallback;

class SzSession {
 public:
  // `archive` stays owned by the caller and must outlive the session; `itemCount` is 7-Zip's
  // item count; `layout` (may be empty) tells which solid block each item lies in.
  SzSession(sevenzip::IInArchive* archive, std::uint32_t itemCount, const std::vector<SzItemLayout>* layout);
  ~SzSession();
  SzSession(const SzSession&) = delete;
  SzSession& operator=(const SzSession&) = delete;

  // Serves `wanted` (ascending) through the pass in progress when that pass can still
  // deliver every entry; `ran` is false, with nothing called, when it cannot.
  SzRunResult Resume(std::span<const SzWanted> wanted, const SzConsumer& onItem, const CancelCallback* cancel);
  // Ends any pass, starts one at wanted[0] and serves `wanted` through it.
  SzRunResult Begin(std::span<const SzWanted> wanted, const SzConsumer& onItem, const CancelCallback* cancel);
  // Ends the pass in progress, if any, and waits for 7-Zip to return.
  void End();
  // Whether a pass is in progress (running or waiting for a request).
  bool Active();

  // How long a pass waits for a request before it ends (process-wide, milliseconds).
  static void SetIdleMs(int ms);
  static int IdleMs();

 private:
  friend class SzSessionCallback;

  struct Request {
    std::span<const SzWanted> wanted;
    const SzConsumer* onItem = nullptr;
    const CancelCallback* cancel = nullptr;
    std::size_t cursor = 0;
    bool done = false;
    bool stopped = false;
    bool faulted = false;
    std::size_t delivered = 0;
    std::uint64_t bytes = 0;
  };

  // Whether the pass can deliver entry `index` and everything after it; mutex held.
  bool Servable(std::uint32_t index) const;
  // Attaches the request and waits until the pass has finished with it; mutex held.
  SzRunResult Serve(std::unique_lock<std::mutex>& lock, Request& request);
  void RunPass(std::uint32_t from);

  // Called by the pass's extraction callback on the pass's thread.
  sevenzip::HRes OnGetStream(SzSessionCallback* callback, std::uint32_t index, sevenzip::ISequentialOutStream** stream,
                             std::int32_t askMode);
  sevenzip::HRes OnWrite(std::int32_t streamId, const void* data, std::uint32_t size);
  sevenzip::HRes OnOperationResult(std::int32_t result);
  sevenzip::HRes OnProgress();
  // Mutex held on entry and on return; released while the consumer runs.
  void Deliver(std::unique_lock<std::mutex>& lock, Request& r, std::uint32_t index, std::uint8_t* block,
               std::uint64_t size);
  // Mutex held: the cancel test of the attached request, ending it when it fires.
  void CheckCancel();
  void Finish(Request& r);
  void DropCapture();
  void DropCarry();

  sevenzip::IInArchive* archive_;
  std::uint32_t itemCount_;
  const std::vector<SzItemLayout>* layout_;

  std::mutex mutex_;
  std::condition_variable cv_;
  std::thread thread_;
  bool running_ = false;   // a pass's extraction has not returned
  bool abort_ = false;     // every callback answers E_ABORT
  bool errored_ = false;   // 7-Zip reported a failed item: later requests start a new pass
  std::uint32_t from_ = 0;
  std::int64_t lastOpened_ = -1;  // the last item 7-Zip asked a stream for
  Request* request_ = nullptr;
  // The entry being written: its index (-1 none), block, expected and written sizes.
  std::int64_t captureIndex_ = -1;
  std::uint8_t* captureBlock_ = nullptr;
  std::uint64_t captureSize_ = 0;
  std::uint64_t captureWritten_ = 0;
  bool captureOverflow_ = false;
  std::int32_t captureStreamId_ = 0;
  std::int32_t nextStreamId_ = 0;
  // A finished entry whose request was withdrawn while it was written (-1 none).
  std::int64_t carryIndex_ = -1;
  std::uint8_t* carryBlock_ = nullptr;
  std::uint64_t carrySize_ = 0;
};

}  // namespace vrellarc::detail
