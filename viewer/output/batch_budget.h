#pragma once
// One memory budget shared by the workers of a batch conversion. Each file's load first holds
// the bytes its picture may take; a worker waits while the others hold too much of the rest,
// so that all the workers together keep to the budget one decode keeps to.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "core/decode/image_data.h"

namespace output::convertdialog {

class BatchBudget;

// Bytes held in a budget until released or destroyed; moves with the load it covers.
class BudgetHold {
 public:
  BudgetHold() = default;
  BudgetHold(BatchBudget* budget, std::uint64_t bytes) : budget_(budget), bytes_(bytes) {}
  BudgetHold(BudgetHold&& other) noexcept;
  BudgetHold& operator=(BudgetHold&& other) noexcept;
  BudgetHold(const BudgetHold&) = delete;
  BudgetHold& operator=(const BudgetHold&) = delete;
  ~BudgetHold() { Release(); }
  void Release();
  std::uint64_t Bytes() const { return bytes_; }

 private:
  BatchBudget* budget_ = nullptr;
  std::uint64_t bytes_ = 0;
};

class BatchBudget {
 public:
  explicit BatchBudget(std::uint64_t total) : total_(total ? total : 1) {}
  // Holds `bytes` (at most the whole budget): waits while the others hold so much that these
  // would not fit; a load alone always goes ahead, so every file is tried in turn.
  BudgetHold Hold(std::uint64_t bytes);
  std::uint64_t Total() const { return total_; }
  // The most bytes held at once so far.
  std::uint64_t Peak();

 private:
  friend class BudgetHold;
  void Give(std::uint64_t bytes);
  const std::uint64_t total_;
  std::mutex lock_;
  std::condition_variable freed_;
  std::uint64_t held_ = 0;
  std::uint64_t peak_ = 0;
};

// What converting a W x H picture may hold: the decoded picture and one working copy of it
// (a turn, a scale or the encoder's rows), 4 bytes a pixel each, never more than the budget.
std::uint64_t ConversionBytes(std::uint64_t width, std::uint64_t height, std::uint64_t budget);
// ConversionBytes of the size the file declares in its first bytes; an eighth of the budget
// when it cannot be told beforehand (an archive entry, a format whose size lies further in).
std::uint64_t ConversionBytesOf(const std::wstring& source, std::uint64_t budget);

// A picture decoded smaller than its declared size when no resize was asked (the decoder kept
// it to the memory budget): true with both sizes as "W×H".
bool ReducedToFit(const vrellcore::ImageData& image, bool resizeAsked, std::wstring& from, std::wstring& to);

}  // namespace output::convertdialog
