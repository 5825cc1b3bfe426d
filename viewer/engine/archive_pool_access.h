#pragma once
// The decoding core reads archive entries through its own small interface; this is that
// interface over the viewer's pool of open archives. A lease handed out keeps the pooled
// archive lent to the reading thread until the last copy of the lease is released.
#include <memory>
#include <string>

#include "core/archive/archive_pool.h"
#include "core/decode/source.h"

namespace engine {

class PooledArchiveAccess : public vrellcore::ArchivePoolAccess {
 public:
  explicit PooledArchiveAccess(vrellarc::ArchivePool& pool) : pool_(pool) {}

  std::shared_ptr<vrellcore::ArchiveLeaseAccess> Acquire(const std::wstring& archivePath, CancelFn cancelled,
                                              const void* user) override;

 private:
  vrellarc::ArchivePool& pool_;
};

}  // namespace engine
