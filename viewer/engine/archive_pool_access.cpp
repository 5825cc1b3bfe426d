#include "viewer/engine/archive_pool_access.h"

#include <algorithm>

namespace engine {

using vrellcore::ArchiveLeaseAccess;
using vrellcore::ArchivePoolAccess;
using vrellcore::SharedBytes;

namespace {

class PooledLease : public ArchiveLeaseAccess {
 public:
  explicit PooledLease(vrellarc::ArchivePool::Lease lease) : lease_(std::move(lease)) {}

  // The listing spells folders with '\\' whatever the archive stored, so a '/' of the asked
  // path is the same separator. The archive answers with a position in its listing, which
  // skips folders and unsafe names; Extract takes the library's index of the entry.
  int FindItem(std::wstring_view innerPath) override {
    vrellarc::Archive* archive = lease_.Get();
    if (!archive) return -1;
    std::wstring listed(innerPath);
    std::replace(listed.begin(), listed.end(), L'/', L'\\');
    const int position = archive->FindItem(listed);
    if (position < 0) return -1;
    return static_cast<int>(archive->Item(static_cast<std::size_t>(position)).index);
  }

  int Extract(unsigned itemIndex, SharedBytes& out) override {
    vrellarc::Archive* archive = lease_.Get();
    if (!archive) return static_cast<int>(vrellarc::ArchiveResult::IoError);
    vrellarc::Buffer buffer;
    vrellarc::ExtractStats stats;
    const vrellarc::ArchiveResult r = archive->Extract(itemIndex, buffer, &stats);
    if (r != vrellarc::ArchiveResult::Ok) return static_cast<int>(r);
    if (!buffer.data) return static_cast<int>(vrellarc::ArchiveResult::Failed);
    // The reader's array view shares the extracted block; no copy.
    out.data = std::shared_ptr<uint8_t[]>(buffer.data, buffer.data.get());
    out.size = buffer.size;
    return static_cast<int>(vrellarc::ArchiveResult::Ok);
  }

 private:
  vrellarc::ArchivePool::Lease lease_;
};

// The pool's cancel callback takes a mutable user pointer; the reader's a const one.
struct CancelBridge {
  ArchivePoolAccess::CancelFn fn;
  const void* user;
  static bool Fired(void* self) {
    const CancelBridge* b = static_cast<const CancelBridge*>(self);
    return b->fn(b->user);
  }
};

}  // namespace

std::shared_ptr<ArchiveLeaseAccess> PooledArchiveAccess::Acquire(const std::wstring& archivePath, CancelFn cancelled,
                                                                 const void* user) {
  // The pool consults the callback only while Acquire runs, so it may live on this frame.
  CancelBridge bridge{cancelled, user};
  const vrellarc::CancelCallback callback{&CancelBridge::Fired, &bridge};
  vrellarc::ArchiveResult rc = vrellarc::ArchiveResult::IoError;
  vrellarc::ArchivePool::Lease lease = pool_.Acquire(archivePath, &rc, cancelled ? &callback : nullptr);
  if (!lease.IsValid()) return nullptr;
  return std::make_shared<PooledLease>(std::move(lease));
}

}  // namespace engine
