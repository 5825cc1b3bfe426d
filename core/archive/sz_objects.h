#pragma once
// The COM-style objects the batch extraction hands to 7-Zip's library: a file input
// stream, an open callback without a password interface, the extraction callback that
// fills one heap block per wanted entry, and the memory output stream it gives out (the
// resumable session's callback gives out the same stream).
#include <cstdint>
#include <span>

#include "archive/sevenzip/com_object.h"
#include "core/archive/sz_batch.h"

namespace vrellarc::detail {

using SevenZipDirect::ComObject;

class SzFileInStream final : public ComObject<SzFileInStream, sevenzip::IInStream> {
 public:
  explicit SzFileInStream(int fd) : fd_(fd) {}
  sevenzip::HRes QueryInterface(const sevenzip::Guid& iid, void** out) override;
  sevenzip::HRes Read(void* data, std::uint32_t size, std::uint32_t* processed) override;
  sevenzip::HRes Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* newPosition) override;

 private:
  friend ComObject;
  ~SzFileInStream();
  int fd_ = -1;
};

class SzOpenCallbackImpl final : public ComObject<SzOpenCallbackImpl, sevenzip::IArchiveOpenCallback> {
 public:
  sevenzip::HRes QueryInterface(const sevenzip::Guid& iid, void** out) override;
  sevenzip::HRes SetTotal(const std::uint64_t*, const std::uint64_t*) override { return sevenzip::kOk; }
  sevenzip::HRes SetCompleted(const std::uint64_t*, const std::uint64_t*) override { return sevenzip::kOk; }

 private:
  friend ComObject;
  ~SzOpenCallbackImpl() = default;
};

class SzExtractCallbackImpl final : public ComObject<SzExtractCallbackImpl, sevenzip::IArchiveExtractCallback> {
 public:
  SzExtractCallbackImpl(std::span<const SzWanted> wanted, const SzConsumer& onItem, const CancelCallback* cancel)
      : wanted_(wanted), onItem_(onItem), cancel_(cancel) {}

  sevenzip::HRes QueryInterface(const sevenzip::Guid& iid, void** out) override;
  sevenzip::HRes SetTotal(std::uint64_t) override { return Gate(); }
  sevenzip::HRes SetCompleted(const std::uint64_t*) override { return Gate(); }
  sevenzip::HRes GetStream(std::uint32_t index, sevenzip::ISequentialOutStream** stream, std::int32_t askMode) override;
  sevenzip::HRes PrepareOperation(std::int32_t) override { return Gate(); }
  sevenzip::HRes SetOperationResult(std::int32_t result) override;

  // Called by the output stream of `streamId`.
  sevenzip::HRes Write(std::int32_t streamId, const void* data, std::uint32_t size);

  bool finished = false;
  bool stopped = false;
  bool faulted = false;
  std::size_t delivered = 0;
  std::uint64_t deliveredBytes = 0;

 private:
  friend ComObject;
  ~SzExtractCallbackImpl();
  // E_ABORT when finished or stopped, or when the cancel callback fires (which stops).
  sevenzip::HRes Gate();
  void DropCurrent();

  std::span<const SzWanted> wanted_;
  const SzConsumer& onItem_;
  const CancelCallback* cancel_;
  std::size_t cursor_ = 0;
  std::ptrdiff_t current_ = -1;
  std::int32_t currentStreamId_ = 0;
  std::uint8_t* block_ = nullptr;
  std::uint64_t written_ = 0;
  bool overflow_ = false;
  std::int32_t nextStreamId_ = 0;
};

// The output stream of one wanted entry: its bytes go to Owner::Write under the stream's id,
// and it holds a reference on the extraction callback that gave it out.
template <class Owner>
class SzOutStream final : public ComObject<SzOutStream<Owner>, sevenzip::ISequentialOutStream> {
  using Base = ComObject<SzOutStream<Owner>, sevenzip::ISequentialOutStream>;

 public:
  SzOutStream(Owner* owner, std::int32_t id) : owner_(owner), id_(id) { owner_->AddRef(); }
  sevenzip::HRes QueryInterface(const sevenzip::Guid& iid, void** out) override {
    return this->Answer(iid, out, {{sevenzip::kIidSequentialOutStream, this}});
  }
  sevenzip::HRes Write(const void* data, std::uint32_t size, std::uint32_t* processed) override {
    if (processed) *processed = 0;
    const sevenzip::HRes r = owner_->Write(id_, data, size);
    if (r != sevenzip::kOk) return r;
    if (processed) *processed = size;
    return sevenzip::kOk;
  }

 private:
  friend Base;
  ~SzOutStream() { owner_->Release(); }
  Owner* owner_;
  std::int32_t id_;
};

using SzMemOutStream = SzOutStream<SzExtractCallbackImpl>;

}  // namespace vrellarc::detail
