/*
 * Feeds 7-Zip's library the archive's bytes from a file descriptor and turns its extraction
 * callbacks into finished entry buffers. For a wanted item GetStream allocates a heap block, Write
 * fills it, and SetOperationResult passes it to the consumer or frees it. The callback takes no
 * lock and holds one entry at a time, so these calls must come in that order, one item after
 * another.
 */
#include "core/archive/sz_objects.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

namespace vrellarc::detail {

using namespace sevenzip;

namespace {

bool Fired(const CancelCallback* cancel) { return cancel && cancel->fn && cancel->fn(cancel->user); }

}  // namespace

// --- SzFileInStream ---

SzFileInStream::~SzFileInStream() {
  if (fd_ >= 0) ::close(fd_);
}

HRes SzFileInStream::QueryInterface(const Guid& iid, void** out) {
  return Answer(iid, out, {{kIidInStream, this}, {kIidSequentialInStream, this}});
}

HRes SzFileInStream::Read(void* data, std::uint32_t size, std::uint32_t* processed) {
  if (processed) *processed = 0;
  if (size == 0) return kOk;
  ssize_t got;
  // A read interrupted by a signal before any byte arrived is repeated. A shorter result than
  // asked for is passed on as it is, and 0 bytes with kOk mark the end of the file.
  do {
    got = ::read(fd_, data, size);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return errno ? FromErrno(errno) : kFail;
  if (processed) *processed = static_cast<std::uint32_t>(got);
  return kOk;
}

HRes SzFileInStream::Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* newPosition) {
  if (origin > 2) return static_cast<HRes>(0x80030001u);  // STG_E_INVALIDFUNCTION
  const int whence = origin == kSeekSet ? SEEK_SET : origin == kSeekCur ? SEEK_CUR : SEEK_END;
  const off_t at = ::lseek(fd_, static_cast<off_t>(offset), whence);
  if (at < 0) return errno ? FromErrno(errno) : kFail;
  if (newPosition) *newPosition = static_cast<std::uint64_t>(at);
  return kOk;
}

// --- SzOpenCallbackImpl ---

HRes SzOpenCallbackImpl::QueryInterface(const Guid& iid, void** out) {
  return Answer(iid, out, {{kIidArchiveOpenCallback, this}});
}

// --- SzExtractCallbackImpl ---

SzExtractCallbackImpl::~SzExtractCallbackImpl() { std::free(block_); }

HRes SzExtractCallbackImpl::QueryInterface(const Guid& iid, void** out) {
  return Answer(iid, out, {{kIidArchiveExtractCallback, this}, {kIidProgress, this}});
}

HRes SzExtractCallbackImpl::Gate() {
  if (finished || stopped) return kAbort;
  if (Fired(cancel_)) {
    stopped = true;
    return kAbort;
  }
  return kOk;
}

void SzExtractCallbackImpl::DropCurrent() {
  current_ = -1;
  std::free(block_);
  block_ = nullptr;
  written_ = 0;
  overflow_ = false;
}

HRes SzExtractCallbackImpl::GetStream(std::uint32_t index, ISequentialOutStream** stream, std::int32_t askMode) {
  if (!stream) return kPointer;
  *stream = nullptr;
  const HRes gate = Gate();
  if (gate != kOk) return gate;
  DropCurrent();
  if (askMode != kAskExtract) return kOk;
  try {
    while (cursor_ < wanted_.size() && wanted_[cursor_].index < index) ++cursor_;
    // The cursor only moves forward, so wanted_ must be ascending by index. With 2 and 5 wanted,
    // item 3 moves the cursor on to 5 and gets no stream; item 5 then matches.
    if (cursor_ >= wanted_.size() || wanted_[cursor_].index != index) return kOk;
    const SzWanted& w = wanted_[cursor_];
    block_ = static_cast<std::uint8_t*>(std::malloc(static_cast<size_t>(w.size)));
    if (!block_) return kOk;
    // A new id per entry keeps a stream still held from an earlier entry from writing into the
    // current block.
    nextStreamId_ = nextStreamId_ == -1 ? 1 : nextStreamId_ + 1;
    auto* out = new (std::nothrow) SzMemOutStream(this, nextStreamId_);
    if (!out) {
      DropCurrent();
      return kOk;
    }
    current_ = static_cast<std::ptrdiff_t>(cursor_);
    currentStreamId_ = nextStreamId_;
    *stream = out;
    return kOk;
  } catch (...) {
    DropCurrent();
    return kOk;
  }
}

HRes SzExtractCallbackImpl::Write(std::int32_t streamId, const void* data, std::uint32_t size) {
  const HRes gate = Gate();
  if (gate != kOk) return gate;
  // Bytes that belong to no open entry are accepted and dropped, as are bytes past the listed size
  // below, so that one bad entry does not end the extraction of the others.
  if (current_ < 0 || streamId != currentStreamId_ || !block_) return kOk;
  const std::uint64_t want = wanted_[static_cast<size_t>(current_)].size;
  const std::uint64_t room = want - written_;
  const std::uint64_t n = size < room ? size : room;
  if (n) std::memcpy(block_ + written_, data, static_cast<size_t>(n));
  written_ += n;
  if (size > n) overflow_ = true;
  return kOk;
}

HRes SzExtractCallbackImpl::SetOperationResult(std::int32_t result) {
  if (finished) return kAbort;
  if (current_ >= 0) {
    const SzWanted w = wanted_[static_cast<size_t>(current_)];
    // Only an exact fit is delivered: with a listed size of 100, 99 or 101 bytes leave the block
    // to DropCurrent, and the entry is not counted.
    if (result == kOpOk && block_ && !overflow_ && written_ == w.size) {
      Buffer bytes = Buffer::Adopt(block_, w.size);
      // The Buffer owns the block from here on; clearing block_ keeps DropCurrent from freeing it
      // again.
      block_ = nullptr;
      bool more = false;
      try {
        more = onItem_ ? onItem_(w.index, std::move(bytes)) : true;
      } catch (...) {
        faulted = true;
        DropCurrent();
        return kAbort;
      }
      if (!more) {
        stopped = true;
        DropCurrent();
        return kAbort;
      }
      ++delivered;
      deliveredBytes += w.size;
    }
    DropCurrent();
  }
  if (!stopped && Fired(cancel_)) {
    stopped = true;
    return kAbort;
  }
  return kOk;
}

}  // namespace vrellarc::detail
