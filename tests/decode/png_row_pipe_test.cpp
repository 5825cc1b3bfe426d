// The ring that hands decoded rows from the decoding thread to the reducing one: rows come
// out whole and in order however the two sides race, a full ring holds the producer back,
// and a stop ends the waits of both sides.
#include "core/decode/png_row_pipe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using vrellcore::PngRowPipe;

namespace {

void FillRow(uint8_t* row, size_t bytes, uint32_t y) {
  for (size_t i = 0; i < bytes; ++i) row[i] = static_cast<uint8_t>(y * 31 + i);
}

bool RowIs(const uint8_t* row, size_t bytes, uint32_t y) {
  for (size_t i = 0; i < bytes; ++i)
    if (row[i] != static_cast<uint8_t>(y * 31 + i)) return false;
  return true;
}

}  // namespace

TEST(PngRowPipe, RowsComeOutWholeAndInOrderThroughRingsOfEverySize) {
  constexpr size_t kBytes = 37;
  constexpr uint32_t kRows = 3000;
  for (uint32_t slots : {2u, 3u, 4u, 16u, 32u}) {
    SCOPED_TRACE(slots);
    PngRowPipe pipe(kBytes, slots);
    ASSERT_TRUE(pipe.Ok());
    std::thread producer([&] {
      for (uint32_t y = 0; y < kRows; ++y) {
        uint8_t* row = pipe.Claim();
        ASSERT_NE(row, nullptr);
        FillRow(row, kBytes, y);
        pipe.Publish();
      }
      pipe.Finish();
    });
    uint32_t got = 0, wrong = 0;
    while (const uint8_t* row = pipe.Next()) {
      if (!RowIs(row, kBytes, got)) ++wrong;
      ++got;
      pipe.Release();
    }
    producer.join();
    EXPECT_EQ(got, kRows);
    EXPECT_EQ(wrong, 0u);
    EXPECT_FALSE(pipe.Stopped());
  }
}

TEST(PngRowPipe, AFullRingHoldsTheProducerUntilRowsAreReleased) {
  PngRowPipe pipe(8, 4);
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(pipe.Claim(), nullptr);
    pipe.Publish();
  }
  std::atomic<bool> claimed{false};
  std::thread producer([&] {
    claimed = pipe.Claim() != nullptr;
  });
  // Two releases free half the ring, which wakes the producer.
  ASSERT_NE(pipe.Next(), nullptr);
  pipe.Release();
  ASSERT_NE(pipe.Next(), nullptr);
  pipe.Release();
  producer.join();
  EXPECT_TRUE(claimed);
}

TEST(PngRowPipe, StopEndsTheWaitsOfBothSidesAndHandsOutNoMoreRows) {
  {
    PngRowPipe pipe(8, 2);
    for (int i = 0; i < 2; ++i) {
      ASSERT_NE(pipe.Claim(), nullptr);
      pipe.Publish();
    }
    std::atomic<int> result{-1};
    std::thread producer([&] { result = pipe.Claim() == nullptr ? 1 : 0; });  // waits on the full ring
    pipe.Stop();
    producer.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(pipe.Next(), nullptr);  // the filled rows are not handed out after a stop
  }
  {
    PngRowPipe pipe(8, 4);
    std::atomic<int> result{-1};
    std::thread consumer([&] { result = pipe.Next() == nullptr ? 1 : 0; });  // waits on the empty ring
    pipe.Stop();
    consumer.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(pipe.Claim(), nullptr);
    EXPECT_TRUE(pipe.Stopped());
  }
}

TEST(PngRowPipe, FinishedRingDrainsItsLastRowsThenEnds) {
  PngRowPipe pipe(4, 8);
  for (uint32_t y = 0; y < 3; ++y) {
    uint8_t* row = pipe.Claim();
    ASSERT_NE(row, nullptr);
    FillRow(row, 4, y);
    pipe.Publish();
  }
  pipe.Finish();
  EXPECT_EQ(pipe.Claim(), nullptr);  // nothing more goes in
  for (uint32_t y = 0; y < 3; ++y) {
    const uint8_t* row = pipe.Next();
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(RowIs(row, 4, y));
    pipe.Release();
  }
  EXPECT_EQ(pipe.Next(), nullptr);
}
