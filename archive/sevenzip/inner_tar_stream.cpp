/*
 * Serves an inner tar at position_ from two sources: header blocks kept in memory, and a
 * decompressor that can only go forward. Seek merely moves position_, and Read tries the headers
 * first, so the decoder falls behind until DecoderAt brings it to where bytes are needed. The
 * shared index supplies the length, the headers and the held file.
 */
#include "archive/sevenzip/inner_tar_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "archive/common/file_reader.h"

namespace SevenZipDirect {

using namespace sevenzip;

InnerTarIndex::~InnerTarIndex() {
  if (held >= 0) ::close(held);
}

// The /proc path leads to the open file itself, not to its name, and works only while held stays
// open. Descriptor 7 gives /proc/self/fd/7.
bool InnerTarIndex::Hold(const std::wstring& path) {
  held = VrellZip::OpenRegularFile(path);
  if (held < 0) return false;
  heldPath = L"/proc/self/fd/" + std::to_wstring(held);
  return true;
}

// index has been moved from by the time decoder_ is built, so the path and kind come from index_,
// which must stay declared before decoder_.
CInnerTarStream::CInnerTarStream(std::shared_ptr<const InnerTarIndex> index)
    : index_(std::move(index)), decoder_(index_->HeldPath(), index_->kind) {}

HRes CInnerTarStream::QueryInterface(const Guid& iid, void** out) {
  IInStream* in = this;
  IStreamGetSize* size = this;
  return Answer(iid, out, {{kIidInStream, in}, {kIidSequentialInStream, in}, {kIidStreamGetSize, size}});
}

// The decoder moved to position: from where it stands when that is not past
// position, else from the first byte; the bytes between are decompressed and dropped.
bool CInnerTarStream::DecoderAt(uint64_t position) {
  // With the decoder at 5000, a read at 2000 restarts and drops 2000 bytes, while one at 6000
  // drops only 1000.
  if (!started_ || decoder_.Position() > position) {
    started_ = decoder_.Restart();
    if (!started_) return false;
  }
  if (decoder_.Position() < position && scratch_.empty()) scratch_.resize(1 << 20);
  while (decoder_.Position() < position) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(scratch_.size(), position - decoder_.Position()));
    if (decoder_.Read(scratch_.data(), want) == 0) return false;
  }
  return true;
}

HRes CInnerTarStream::Read(void* data, uint32_t size, uint32_t* processed) {
  if (processed) *processed = 0;
  if (position_ >= index_->size || size == 0) return kOk;
  // With 10240 bytes in all and position 10000, a request for 512 becomes 240.
  size = static_cast<uint32_t>(std::min<uint64_t>(size, index_->size - position_));
  size_t kept = 0;
  if (const uint8_t* p = index_->headers.Find(position_, &kept)) {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(kept, size));
    std::memcpy(data, p, n);
    position_ += n;
    if (processed) *processed = n;
    return kOk;
  }
  // The file changed under the open archive, or cannot be read again.
  if (!DecoderAt(position_)) return kFail;
  const size_t n = decoder_.Read(data, size);
  // The position is still below the recorded size here, so no bytes means failure, not the end.
  if (n == 0) return kFail;
  position_ += n;
  if (processed) *processed = static_cast<uint32_t>(n);
  return kOk;
}

HRes CInnerTarStream::Seek(int64_t offset, uint32_t origin, uint64_t* newPosition) {
  int64_t base = 0;
  switch (origin) {
    case kSeekSet: base = 0; break;
    case kSeekCur: base = static_cast<int64_t>(position_); break;
    case kSeekEnd: base = static_cast<int64_t>(index_->size); break;
    default: return kInvalidArg;
  }
  const int64_t target = base + offset;
  if (target < 0) return FromErrno(EINVAL);
  position_ = static_cast<uint64_t>(target);
  if (newPosition) *newPosition = position_;
  return kOk;
}

HRes CInnerTarStream::GetSize(uint64_t* size) {
  if (size) *size = index_->size;
  return kOk;
}

}  // namespace SevenZipDirect
