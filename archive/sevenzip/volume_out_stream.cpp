/*
 * Maps one logical byte stream onto one or more staged files. Write splits data at volume
 * boundaries from position_ and has VolumeAt create files as they are reached, while Seek only
 * moves position_ and length_ tracks the logical end. An owner calls Commit after the last write;
 * without it, the destructor goes through Abandon. Errors from creating, writing, closing or
 * renaming volumes are kept in error_, which is never reset, so one of them also makes a later
 * Commit fail.
 */
#include "archive/sevenzip/volume_out_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "archive/common/helpers.h"
#include "archive/common/owned_temps.h"
#include "archive/common/text.h"

namespace SevenZipDirect {

using namespace sevenzip;

namespace {

// A new file beside target under a random name; its descriptor, or -1 with errno.
int CreateStaged(const std::wstring& target, std::string& staged) {
  return VrellZip::CreateStagedOutput(VrellZip::PathToOs(VrellZip::ToLongPath(target)), staged);
}

// pwrite may take fewer bytes than asked, so the loop continues with the rest, and a signal merely
// repeats the call. A write of zero bytes sets no errno and is reported as ENOSPC to avoid looping
// forever. The explicit offset means the descriptor's own position plays no part.
bool WriteAt(int fd, const uint8_t* data, size_t size, uint64_t offset, int& error) {
  while (size > 0) {
    const ssize_t w = ::pwrite(fd, data, size, static_cast<off_t>(offset));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      error = w < 0 ? errno : ENOSPC;
      return false;
    }
    data += w;
    size -= static_cast<size_t>(w);
    offset += static_cast<uint64_t>(w);
  }
  return true;
}

}  // namespace

COutVolumeStream::COutVolumeStream(const std::wstring& target, uint64_t volumeSize)
    : target_(target), volumeSize_(volumeSize) {}

COutVolumeStream::~COutVolumeStream() {
  if (!committed_) Abandon();
}

HRes COutVolumeStream::QueryInterface(const Guid& iid, void** out) {
  IOutStream* s = this;
  return Answer(iid, out, {{kIidOutStream, s}, {kIidSequentialOutStream, s}});
}

std::wstring COutVolumeStream::TargetOf(size_t index) const {
  if (volumeSize_ == 0) return target_;
  wchar_t number[16];
  // Index 0 gives ".001". Three digits are a minimum, so index 999 gives ".1000".
  std::swprintf(number, 16, L".%03u", static_cast<unsigned>(index + 1));
  return target_ + number;
}

// Creates every volume up to index, so a seek past several ends leaves no gap in volumes_, where
// the position is the volume number. The pointer is valid only until volumes_ next changes.
COutVolumeStream::Volume* COutVolumeStream::VolumeAt(size_t index) {
  while (volumes_.size() <= index) {
    Volume v;
    v.target = TargetOf(volumes_.size());
    v.fd = CreateStaged(v.target, v.staged);
    if (v.fd < 0) {
      error_ = errno;
      return nullptr;
    }
    volumes_.push_back(std::move(v));
  }
  return &volumes_[index];
}

HRes COutVolumeStream::Write(const void* data, uint32_t size, uint32_t* processed) {
  // Kept current after each piece, so on failure the caller knows how much was written before it.
  if (processed) *processed = 0;
  if (committed_) return kFail;
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint32_t done = 0;
  while (done < size) {
    // With volumes of 100 bytes, position 250 lies in index 2 at offset 50, leaving room for 50
    // bytes; a longer write goes on in index 3 at offset 0.
    const size_t index = volumeSize_ == 0 ? 0 : static_cast<size_t>(position_ / volumeSize_);
    const uint64_t inside = volumeSize_ == 0 ? position_ : position_ % volumeSize_;
    uint64_t room = volumeSize_ == 0 ? size - done : volumeSize_ - inside;
    if (room > size - done) room = size - done;
    Volume* v = VolumeAt(index);
    if (!v) return FromErrno(error_);
    if (!WriteAt(v->fd, bytes + done, static_cast<size_t>(room), inside, error_)) return FromErrno(error_);
    done += static_cast<uint32_t>(room);
    position_ += room;
    // Rewriting an earlier part, such as a start header, must not shorten the stream, so the
    // length only grows here.
    if (position_ > length_) length_ = position_;
    if (processed) *processed = done;
  }
  return kOk;
}

HRes COutVolumeStream::Seek(int64_t offset, uint32_t origin, uint64_t* newPosition) {
  int64_t base = 0;
  switch (origin) {
    case kSeekSet: base = 0; break;
    case kSeekCur: base = static_cast<int64_t>(position_); break;
    case kSeekEnd: base = static_cast<int64_t>(length_); break;
    default: return kInvalidArg;
  }
  // Refuses a target before the start: from base 10, offset -11 fails and -10 gives 0. Going past
  // the end is allowed and leaves length_ alone until something is written there.
  if (offset < 0 && -offset > base) return static_cast<HRes>(0x80030019u);  // STG_E_SEEKERROR
  position_ = static_cast<uint64_t>(base + offset);
  if (newPosition) *newPosition = position_;
  return kOk;
}

// Changes the length but not position_, so a caller that goes on writing after a cut must seek
// first.
HRes COutVolumeStream::SetSize(uint64_t newSize) {
  if (committed_) return kFail;
  if (volumeSize_ == 0) {
    Volume* v = VolumeAt(0);
    if (!v) return FromErrno(error_);
    if (::ftruncate(v->fd, static_cast<off_t>(newSize)) != 0) return FromErrno(errno);
    length_ = newSize;
    return kOk;
  }
  // Volumes past the new end go; the one holding it is cut to its part.
  const size_t keep = newSize == 0 ? 0 : static_cast<size_t>((newSize - 1) / volumeSize_ + 1);
  while (volumes_.size() > keep) {
    Volume& v = volumes_.back();
    ::close(v.fd);
    ::unlink(v.staged.c_str());
    VrellZip::ForgetStagedOutput(v.staged);
    volumes_.pop_back();
  }
  if (keep > 0) {
    Volume* v = VolumeAt(keep - 1);
    if (!v) return FromErrno(error_);
    // The last kept volume's share: 250 - 2 * 100 = 50, and a full 100 for size 200.
    const uint64_t last = newSize - static_cast<uint64_t>(keep - 1) * volumeSize_;
    if (::ftruncate(v->fd, static_cast<off_t>(last)) != 0) return FromErrno(errno);
  }
  length_ = newSize;
  return kOk;
}

bool COutVolumeStream::Commit() {
  if (committed_) return true;
  // A stream that never received a byte still yields one empty file.
  if (volumes_.empty() && !VolumeAt(0)) return false;
  for (Volume& v : volumes_) {
    // close can report a delayed write error, so all volumes are closed and checked before the
    // first rename touches a target. The -1 keeps Abandon from closing a descriptor twice.
    if (v.fd >= 0 && ::close(v.fd) != 0) error_ = errno;
    v.fd = -1;
  }
  if (error_ != 0) return false;
  for (Volume& v : volumes_) {
    if (::rename(v.staged.c_str(), VrellZip::PathToOs(VrellZip::ToLongPath(v.target)).c_str()) != 0) {
      error_ = errno;
      return false;
    }
    VrellZip::ForgetStagedOutput(v.staged);
    // An empty name marks the volume as moved, so a later Abandon does not try to unlink it.
    v.staged.clear();
  }
  committed_ = true;
  return true;
}

// Usable at any stage: it skips closed descriptors and renamed files, and a second call finds no
// volumes left.
void COutVolumeStream::Abandon() {
  for (Volume& v : volumes_) {
    if (v.fd >= 0) ::close(v.fd);
    if (!v.staged.empty()) {
      ::unlink(v.staged.c_str());
      VrellZip::ForgetStagedOutput(v.staged);
    }
  }
  volumes_.clear();
  position_ = length_ = 0;
}

// The reference points into volumes_, or to a static empty string when there are none; it must not
// be held across calls that add or drop volumes.
const std::string& COutVolumeStream::StagedPath() const {
  static const std::string kNone;
  return volumes_.empty() ? kNone : volumes_.front().staged;
}

std::vector<std::wstring> COutVolumeStream::Targets() const {
  std::vector<std::wstring> out;
  for (const Volume& v : volumes_) out.push_back(v.target);
  return out;
}

}  // namespace SevenZipDirect
