#pragma once
// The COM-style objects the batch extraction hands to 7-Zip's library: a file input
// stream, an open callback without a password interface, the extraction callback that
// fills one heap block per wanted entry, and the memory output stream it gives out (the
// resumable session's callback gives out the same stream).
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "core/archive/sz_batch.h"

namespace vrellarc::detail {

inline constexpr sevenzip::HRes kPointer = static_cast<sevenzip::HRes>(0x80004003u);  // E_POINTER

// QueryInterface of an object whose interfaces form one chain: IUnknown and each of `own`
// answer with the object itself, referenced once more.
template <class Self>
sevenzip::HRes Answer(Self* self, const sevenzip::Guid& iid, void** out, std::initializer_list<sevenzip::Guid> own) {
  if (!out) return kPointer;
  *out = nullptr;
  if (iid == sevenzip::kIidUnknown) {
    *out = static_cast<sevenzip::IUnknown*>(self);
  } else {
    for (const sevenzip::Guid& g : own) {
      if (iid == g) {
        *out = self;
        break;
      }
    }
  }
  if (!*out) return sevenzip::kNoInterface;
  self->AddRef();
  return sevenzip::kOk;
}

class SzFileInStream final : public sevenzip::IInStream {
 public:
  explicit SzFileInStream(int fd) : fd_(fd) {}
  sevenzip::HRes QueryInterface(const sevenzip::Guid& iid, void** out) override;
  std::uint32_t AddRef() override { return ++refs_; }
  std::uint32_t Release() override;
  sevenzip::HRes Read(void* data, std::uint32_t size, std::uint32_t* processed) override;
  sevenzip::HRes Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* newPosition) override;

 private:
  ~SzFileInStream();
  std::atomic<std::uint32_t> refs_{1};
  int fd_ = -1;
};

class SzOpenCallbackImpl final : public sevenzip::IArchiveOpenCallback {
 public:
  sevenzip::HRes QueryInterface(const sevenzip::Guid& iid, void** out) override;
  std::uint32_t AddRef() override { return ++refs_; }
  std::uint32_t Release() override;
  sevenzip::HRes SetTotal(const std::uint64_t*, const std::uint64_t*) override { return sevenzip::kOk; }
  sevenzip::HRes SetCompleted(const std::uint64_t*, const std::uint64_t*) override { return sevenzip::kOk; }

 private:
  ~SzOpenCallbackImpl() = default;
  std::atomic<std::uint32_t> refs_{1};
};

class SzExtractCallbackImpl final : public sevenzip::IArchiveExtractCallback {
 public:
  SzExtractCallbackImpl(std::span<const SzWanted> wanted, const SzConsumer& onItem, const CancelCallback* cancel)
      : wanted_(wanted), onItem_(onItem), cancel_(cancel) {}

  sevenzip::HRes QueryInterface(const sevenzip::Guid& iid, void** out) override;
  std::uint32_t AddRef() override { return ++refs_; }
  std::uint32_t Release() override;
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
  ~SzExtractCallbackImpl();
  // E_ABORT when finished or stopped, or when the cancel callback fires (which stops).
  sevenzip::HRes Gate();
  void DropCurrent();

  std::atomic<std::uint32_t> refs_{1};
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
class SzOutStream final : public sevenzip::ISequentialOutStream {
 public:
  SzOutStream(Owner* owner, std::int32_t id) : owner_(owner), id_(id) { owner_->AddRef(); }
  sevenzip::HRes QueryInterface(const sevenzip::Guid& iid, void** out) override {
    return Answer(this, iid, out, {sevenzip::kIidSequentialOutStream});
  }
  std::uint32_t AddRef() override { return ++refs_; }
  std::uint32_t Release() override {
    const std::uint32_t n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  sevenzip::HRes Write(const void* data, std::uint32_t size, std::uint32_t* processed) override {
    if (processed) *processed = 0;
    const sevenzip::HRes r = owner_->Write(id_, data, size);
    if (r != sevenzip::kOk) return r;
    if (processed) *processed = size;
    return sevenzip::kOk;
  }

 private:
  ~SzOutStream() { owner_->Release(); }
  std::atomic<std::uint32_t> refs_{1};
  Owner* owner_;
  std::int32_t id_;
};

using SzMemOutStream = SzOutStream<SzExtractCallbackImpl>;

}  // namespace vrellarc::detail
