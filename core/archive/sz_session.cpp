/*
 * Keeps one 7-Zip extraction alive on a worker thread and lets callers attach requests to it one
 * after another. A caller puts its request in request_ under mutex_ and sleeps on cv_; the worker,
 * inside 7-Zip's callbacks, matches items against that request, delivers them and wakes the caller
 * through Finish. Between requests the worker sleeps in OnGetStream. Callers try Resume first and
 * use Begin when it reports that nothing ran. End sets abort_, which makes the callbacks fail so
 * that Extract returns and the thread can be joined.
 */
#include "core/archive/sz_session.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/archive/sz_objects.h"

namespace vrellarc::detail {

using namespace sevenzip;

namespace {

// Atomic because a pass's thread reads it while another thread may set it. A wait already begun
// keeps the deadline it computed.
std::atomic<int> g_idleMs{30000};

}  // namespace

// The extraction callback of one pass: every call goes to the session.
class SzSessionCallback final : public ComObject<SzSessionCallback, IArchiveExtractCallback> {
 public:
  explicit SzSessionCallback(SzSession* session) : session_(session) {}
  HRes QueryInterface(const Guid& iid, void** out) override {
    return Answer(iid, out, {{kIidArchiveExtractCallback, this}, {kIidProgress, this}});
  }
  HRes SetTotal(std::uint64_t) override { return session_->OnProgress(); }
  HRes SetCompleted(const std::uint64_t*) override { return session_->OnProgress(); }
  HRes GetStream(std::uint32_t index, ISequentialOutStream** stream, std::int32_t askMode) override {
    return session_->OnGetStream(this, index, stream, askMode);
  }
  HRes PrepareOperation(std::int32_t) override { return session_->OnProgress(); }
  HRes SetOperationResult(std::int32_t result) override { return session_->OnOperationResult(result); }
  HRes Write(std::int32_t streamId, const void* data, std::uint32_t size) {
    return session_->OnWrite(streamId, data, size);
  }

 private:
  friend ComObject;
  ~SzSessionCallback() = default;
  // Borrowed, not counted: the session's destructor joins the pass's thread before the session
  // goes away.
  SzSession* session_;
};

using SzSessionOutStream = SzOutStream<SzSessionCallback>;

void SzSession::SetIdleMs(int ms) { g_idleMs.store(ms > 0 ? ms : 1); }
int SzSession::IdleMs() { return g_idleMs.load(); }

SzSession::SzSession(IInArchive* archive, std::uint32_t itemCount, const std::vector<SzItemLayout>* layout)
    : archive_(archive), itemCount_(itemCount), layout_(layout) {}

SzSession::~SzSession() { End(); }

bool SzSession::Active() {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_ && !abort_;
}

void SzSession::End() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    abort_ = true;
    cv_.notify_all();
  }
  // Joined without the mutex, since the callbacks and the end of RunPass need it to finish. The
  // flag abort_ stays set until the next Begin, so Resume refuses in between.
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = false;
  DropCapture();
  DropCarry();
}

bool SzSession::Servable(std::uint32_t index) const {
  // An entry being written or carried can still be delivered although the decoder has already
  // opened it. Otherwise the index must lie ahead: with lastOpened_ at 7, entry 7 is gone and 8
  // can be reached.
  if (static_cast<std::int64_t>(index) == carryIndex_ || static_cast<std::int64_t>(index) == captureIndex_) return true;
  if (errored_ || index < from_ || static_cast<std::int64_t>(index) <= lastOpened_) return false;
  // An entry of another solid block: a new pass reaches that block without decoding the
  // rest of this one.
  const std::uint64_t at = lastOpened_ >= 0 ? static_cast<std::uint64_t>(lastOpened_) : from_;
  if (layout_ && index < layout_->size() && at < layout_->size()) {
    const SzItemLayout& here = (*layout_)[at];
    const SzItemLayout& there = (*layout_)[index];
    if (here.state == 1 && there.state == 1 && here.block != there.block) return false;
  }
  return true;
}

SzRunResult SzSession::Serve(std::unique_lock<std::mutex>& lock, Request& request) {
  request_ = &request;
  cv_.notify_all();
  // The request lives on the caller's stack, so this must not return before Finish has set done
  // and detached it from request_.
  cv_.wait(lock, [&] { return request.done; });
  SzRunResult out;
  out.ran = true;
  out.stopped = request.stopped;
  out.faulted = request.faulted;
  out.delivered = request.delivered;
  out.bytes = request.bytes;
  return out;
}

SzRunResult SzSession::Resume(std::span<const SzWanted> wanted, const SzConsumer& onItem,
                              const CancelCallback* cancel) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Testing the first entry is enough for the position check because wanted is ascending. An
  // attached request also refuses, which covers a consumer that calls Resume from inside its own
  // delivery.
  if (wanted.empty() || !running_ || abort_ || request_ || !Servable(wanted[0].index)) return {};
  Request r;
  r.wanted = wanted;
  r.onItem = &onItem;
  r.cancel = cancel;
  return Serve(lock, r);
}

SzRunResult SzSession::Begin(std::span<const SzWanted> wanted, const SzConsumer& onItem,
                             const CancelCallback* cancel) {
  End();
  if (wanted.empty()) return {};
  std::unique_lock<std::mutex> lock(mutex_);
  abort_ = false;
  errored_ = false;
  from_ = wanted[0].index;
  lastOpened_ = -1;
  running_ = true;
  Request r;
  r.wanted = wanted;
  r.onItem = &onItem;
  r.cancel = cancel;
  // Attached before the thread starts, so the first GetStream finds a request instead of waiting
  // for one.
  request_ = &r;
  try {
    thread_ = std::thread(&SzSession::RunPass, this, from_);
  } catch (...) {
    running_ = false;
    request_ = nullptr;
    return {};
  }
  return Serve(lock, r);
}

void SzSession::RunPass(std::uint32_t from) {
  std::vector<std::uint32_t> indices;
  SzSessionCallback* callback = nullptr;
  try {
    indices.reserve(itemCount_ > from ? itemCount_ - from : 0);
    // Lists every item up to the end, not just the wanted ones, so that later requests can be
    // served by the same Extract call. Starting at 3 with 6 items gives 3, 4, 5.
    for (std::uint32_t i = from; i < itemCount_; ++i) indices.push_back(i);
    callback = new SzSessionCallback(this);
  } catch (...) {
    callback = nullptr;
  }
  if (callback && !indices.empty()) {
    CountSzPass();
    archive_->Extract(indices.data(), static_cast<std::uint32_t>(indices.size()), 0, callback);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
    DropCapture();
    DropCarry();
    // Extract may return early, on an error or an abort, with a request still attached. Without
    // this its caller would wait forever.
    if (request_) Finish(*request_);
  }
  if (callback) callback->Release();
}

void SzSession::Finish(Request& r) {
  r.done = true;
  if (request_ == &r) request_ = nullptr;
  cv_.notify_all();
}

void SzSession::CheckCancel() {
  Request* r = request_;
  if (!r || r->done || !r->cancel || !r->cancel->fn) return;
  // Runs with mutex_ held, so the cancel function must not call back into this session. Firing
  // ends only the request; the pass itself goes on and can serve the next one.
  if (r->cancel->fn(r->cancel->user)) {
    r->stopped = true;
    Finish(*r);
  }
}

void SzSession::DropCapture() {
  std::free(captureBlock_);
  captureBlock_ = nullptr;
  captureIndex_ = -1;
  captureWritten_ = 0;
  captureOverflow_ = false;
}

void SzSession::DropCarry() {
  std::free(carryBlock_);
  carryBlock_ = nullptr;
  carryIndex_ = -1;
  carrySize_ = 0;
}

void SzSession::Deliver(std::unique_lock<std::mutex>& lock, Request& r, std::uint32_t index, std::uint8_t* block,
                        std::uint64_t size) {
  // The consumer may take long, and End or Active must be able to take the mutex meanwhile. The
  // request stays valid while unlocked because its caller waits until done is set.
  lock.unlock();
  bool more = false, threw = false;
  try {
    Buffer bytes = Buffer::Adopt(block, size);
    more = *r.onItem ? (*r.onItem)(index, std::move(bytes)) : true;
  } catch (...) {
    threw = true;
  }
  lock.lock();
  // The entry is used up even when the consumer throws or declines, but only an accepted one
  // counts as delivered.
  ++r.cursor;
  if (threw) {
    r.faulted = true;
    Finish(r);
    return;
  }
  if (!more) {
    r.stopped = true;
    Finish(r);
    return;
  }
  ++r.delivered;
  r.bytes += size;
  if (r.cursor >= r.wanted.size()) Finish(r);
}

HRes SzSession::OnProgress() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (abort_) return kAbort;
  CheckCancel();
  return kOk;
}

HRes SzSession::OnGetStream(SzSessionCallback* callback, std::uint32_t index, ISequentialOutStream** stream,
                            std::int32_t askMode) {
  if (!stream) return kPointer;
  *stream = nullptr;
  std::unique_lock<std::mutex> lock(mutex_);
  DropCapture();
  for (;;) {
    if (abort_) return kAbort;
    Request* r = request_;
    if (!r) {
      // Nobody wants this item yet: wait here, before decoding it, so that it stays
      // deliverable. A pass left waiting for the idle time ends.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(IdleMs());
      if (!cv_.wait_until(lock, deadline, [&] { return abort_ || request_ != nullptr; })) {
        abort_ = true;
        DropCarry();
        return kAbort;
      }
      continue;
    }
    const std::size_t n = r->wanted.size();
    if (carryIndex_ >= 0) {
      while (r->cursor < n && r->wanted[r->cursor].index < carryIndex_) ++r->cursor;
      // The carried entry comes before the item 7-Zip now asks for, so it is served first, from
      // memory. With entry 5 carried, a request for 5 and 8 gets it at once, while a request for 8
      // alone drops it.
      if (r->cursor < n && r->wanted[r->cursor].index == carryIndex_) {
        std::uint8_t* block = carryBlock_;
        const std::uint64_t size = carrySize_;
        const auto carried = static_cast<std::uint32_t>(carryIndex_);
        carryBlock_ = nullptr;
        carryIndex_ = -1;
        Deliver(lock, *r, carried, block, size);
        continue;
      }
      DropCarry();
    }
    while (r->cursor < n && r->wanted[r->cursor].index < index) ++r->cursor;
    // Reached when the remaining wanted entries were passed without a delivery, for example when
    // the last one got no block. The request ends and the loop waits before opening this item.
    if (r->cursor >= n) {
      Finish(*r);
      continue;
    }
    CheckCancel();
    if (request_ != r) continue;
    break;
  }
  // Set only after the wait, so an item the pass is parked at still counts as ahead in Servable
  // and can be asked for.
  lastOpened_ = index;
  if (askMode != kAskExtract) return kOk;
  const SzWanted& w = request_->wanted[request_->cursor];
  if (w.index != index) return kOk;  // decoded and discarded
  auto* block = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(w.size)));
  if (!block) return kOk;
  nextStreamId_ = nextStreamId_ == -1 ? 1 : nextStreamId_ + 1;
  auto* out = new (std::nothrow) SzSessionOutStream(callback, nextStreamId_);
  if (!out) {
    std::free(block);
    return kOk;
  }
  captureIndex_ = index;
  captureBlock_ = block;
  captureSize_ = w.size;
  captureWritten_ = 0;
  captureOverflow_ = false;
  captureStreamId_ = nextStreamId_;
  *stream = out;
  return kOk;
}

HRes SzSession::OnWrite(std::int32_t streamId, const void* data, std::uint32_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (abort_) return kAbort;
  // A request cancelled here ends at once; the entry being written is finished for the
  // request that asks for it next.
  CheckCancel();
  if (captureIndex_ < 0 || streamId != captureStreamId_ || !captureBlock_) return kOk;
  const std::uint64_t room = captureSize_ - captureWritten_;
  const std::uint64_t n = size < room ? size : room;
  if (n) std::memcpy(captureBlock_ + captureWritten_, data, static_cast<std::size_t>(n));
  captureWritten_ += n;
  if (size > n) captureOverflow_ = true;
  return kOk;
}

HRes SzSession::OnOperationResult(std::int32_t result) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (abort_) return kAbort;
  if (result != kOpOk) errored_ = true;
  if (captureIndex_ >= 0) {
    const auto index = static_cast<std::uint32_t>(captureIndex_);
    const bool ok = result == kOpOk && captureBlock_ && !captureOverflow_ && captureWritten_ == captureSize_;
    std::uint8_t* block = captureBlock_;
    const std::uint64_t size = captureSize_;
    captureBlock_ = nullptr;
    captureIndex_ = -1;
    Request* r = request_;
    // Looked up again because the request may have changed while the entry was written. If one
    // request for entry 5 was cancelled halfway and another for 5 attached since, the finished
    // block goes straight to the second.
    const bool wantedNow = r && r->cursor < r->wanted.size() && r->wanted[r->cursor].index == index;
    if (!ok) {
      std::free(block);
      // A failed entry is skipped and the request goes on with the rest; the caller can tell only
      // from the lower delivered count.
      if (wantedNow && ++r->cursor >= r->wanted.size()) Finish(*r);
    } else if (wantedNow) {
      Deliver(lock, *r, index, block, size);
    } else {
      DropCarry();
      carryIndex_ = index;
      carryBlock_ = block;
      carrySize_ = size;
    }
  }
  CheckCancel();
  return kOk;
}

}  // namespace vrellarc::detail
