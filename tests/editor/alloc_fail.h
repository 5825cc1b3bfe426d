#pragma once
// Allocation failures on purpose: while armed, every operator new of more than the given
// number of bytes throws std::bad_alloc (the test binary replaces the global operator new).
#include <cstddef>

namespace editortest {

class FailLargeAllocations {
 public:
  explicit FailLargeAllocations(std::size_t above);
  ~FailLargeAllocations();
  FailLargeAllocations(const FailLargeAllocations&) = delete;
  FailLargeAllocations& operator=(const FailLargeAllocations&) = delete;
};

}  // namespace editortest
