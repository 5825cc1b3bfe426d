// The batch conversion's shared memory budget and the sizes its loads hold.
#include "viewer/output/batch_budget.h"

#include <algorithm>
#include <vector>

#include "core/decode/source.h"
#include "platform/fs/read_open.h"
#include "platform/text/text.h"

namespace output::convertdialog {

namespace {

// Enough of a file for the declared size of the formats that keep it near the start.
constexpr std::size_t kHeadBytes = 256 * 1024;

std::wstring SizeText(std::uint64_t w, std::uint64_t h) { return std::to_wstring(w) + L"×" + std::to_wstring(h); }

}  // namespace

// The source is emptied so that its destructor gives nothing back; the bytes are returned once, by
// the new owner.
BudgetHold::BudgetHold(BudgetHold&& other) noexcept : budget_(other.budget_), bytes_(other.bytes_) {
  other.budget_ = nullptr;
  other.bytes_ = 0;
}

BudgetHold& BudgetHold::operator=(BudgetHold&& other) noexcept {
  // Without this test a self-assignment would release the hold and then copy its cleared fields.
  if (this != &other) {
    Release();
    budget_ = other.budget_;
    bytes_ = other.bytes_;
    other.budget_ = nullptr;
    other.bytes_ = 0;
  }
  return *this;
}

// Clearing budget_ makes a second call harmless, so an early Release followed by the destructor
// returns the bytes once.
void BudgetHold::Release() {
  if (budget_) budget_->Give(bytes_);
  budget_ = nullptr;
  bytes_ = 0;
}

// With a total of 100 and 60 held, a request for 50 waits until at most 50 are held. A request for
// 300 is cut to 100 and waits until nothing is held; uncut, it could never fit beside another.
BudgetHold BatchBudget::Hold(std::uint64_t bytes) {
  bytes = std::min(bytes, total_);
  std::unique_lock<std::mutex> lock(lock_);
  freed_.wait(lock, [&] { return held_ == 0 || held_ + bytes <= total_; });
  held_ += bytes;
  peak_ = std::max(peak_, held_);
  return BudgetHold(this, bytes);
}

std::uint64_t BatchBudget::Peak() {
  std::lock_guard<std::mutex> lock(lock_);
  return peak_;
}

void BatchBudget::Give(std::uint64_t bytes) {
  {
    std::lock_guard<std::mutex> lock(lock_);
    held_ -= std::min(bytes, held_);
  }
  // All waiters are woken because their requests differ: the freed bytes may suit one and not
  // another. Each checks the condition again under the lock.
  freed_.notify_all();
}

// A 4000 x 3000 picture needs 12,000,000 * 8 = 96,000,000 bytes, if the budget allows it.
std::uint64_t ConversionBytes(std::uint64_t width, std::uint64_t height, std::uint64_t budget) {
  const std::uint64_t pixels = width * height;
  // Dividing back reveals a product that wrapped around 64 bits; such a size counts as the whole
  // budget. The next line compares with budget / 8 first so that pixels * 8 cannot wrap either.
  if (width != 0 && pixels / width != height) return budget;
  return pixels > budget / 8 ? budget : std::min(budget, pixels * 8);
}

std::uint64_t ConversionBytesOf(const std::wstring& source, std::uint64_t budget) {
  std::vector<std::uint8_t> head;
  std::uint32_t w = 0, h = 0;
  // The tests run left to right: an archive entry is not opened as a file, and the sizes are read
  // only after a successful probe. A zero side counts as unknown.
  if (source.find(L"::") == std::wstring::npos && plat::ReadRegularFileHead(plat::PathToOs(source), kHeadBytes, head) &&
      vrellcore::ProbeDimensions(head.data(), head.size(), &w, &h) && w && h)
    return ConversionBytes(w, h, budget);
  return budget / 8;
}

bool ReducedToFit(const vrellcore::ImageData& image, bool resizeAsked, std::wstring& from, std::wstring& to) {
  if (resizeAsked || image.srcWidth == 0 || image.srcHeight == 0) return false;
  const std::uint64_t declared = std::uint64_t(image.srcWidth) * image.srcHeight;
  // Areas are compared, not sides, so a picture turned from 4000 x 3000 to 3000 x 4000 does not
  // count as reduced. Both texts stay untouched when the answer is false.
  if (std::uint64_t(image.width) * image.height >= declared) return false;
  from = SizeText(image.srcWidth, image.srcHeight);
  to = SizeText(image.width, image.height);
  return true;
}

}  // namespace output::convertdialog
