#pragma once
// A byte buffer kept per thread from one edit to the next. An edit reads the whole file and
// builds the whole new image; freed, those buffers go back to the system (the allocator trims
// its heap), so each edit of a batch would fault in fresh pages for both. A lease lends the
// kept buffer (empty, with the capacity of the last edit) and takes it back at its end unless
// it grew beyond kKeptBufferBytes, which is then released as before.
#include <cstddef>

#include "viewer/metadata/edit/tiff_structure.h"

namespace metadata {

inline constexpr std::size_t kKeptBufferBytes = std::size_t{16} << 20;

class BufferLease {
 public:
  // `slot` is the thread's kept buffer, `into` the empty buffer that borrows it.
  BufferLease(Bytes& slot, Bytes& into) : slot_(slot), into_(into) { into_.swap(slot_); }
  ~BufferLease() {
    into_.clear();
    if (into_.capacity() <= kKeptBufferBytes) into_.swap(slot_);
  }
  BufferLease(const BufferLease&) = delete;
  BufferLease& operator=(const BufferLease&) = delete;

 private:
  Bytes& slot_;
  Bytes& into_;
};

}  // namespace metadata
