/*
 * Shares one process-wide record of ring calls: submissions are written under its mutex, clears
 * are counted atomically without it.
 */
#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "viewer/engine/archive_ring.h"

namespace wavetest {
struct Record {
  std::size_t capacity = 0;
  std::mutex mutex;
  std::wstring archive;
  std::vector<std::int32_t> wave;
  int submits = 0;
  std::atomic<int> clears{0};
};
Record& R();
}  // namespace wavetest
