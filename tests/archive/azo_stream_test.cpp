// AZO streams: the framing vectors, the x86 filter, windows of any size, and round trips
// through the tests' own encoder (azo_encoder.h), which show that the decoder and this
// reading of the block model agree; there is no other AZO writer to compare with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/readers/azo_model.h"
#include "archive/readers/azo_stream.h"
#include "tests/archive/azo_encoder.h"

using azotest::BlockHeader;
using azotest::EncodeStream;
using VrellZip::AzoModel;
using VrellZip::AzoStream;

namespace {

#define EXPECT_SAME(a, b) EXPECT_TRUE((a) == (b)) << "sizes " << (a).size() << " and " << (b).size()

struct Decoded {
  int result = 0;
  std::string out;
  size_t consumed = 0;
};

// Feeds input in pieces of inPiece bytes into windows of outPiece bytes until the stream
// ends, fails or stops moving.
Decoded Decode(const std::string& input, size_t inPiece, size_t outPiece) {
  AzoStream s;
  Decoded r;
  std::vector<uint8_t> window(outPiece);
  size_t at = 0;
  for (int idle = 0; idle < 4;) {
    const uint32_t give = static_cast<uint32_t>(std::min(inPiece, input.size() - at));
    const uint8_t* in = reinterpret_cast<const uint8_t*>(input.data()) + at;
    uint32_t inLen = give;
    uint8_t* out = window.data();
    uint32_t outLen = static_cast<uint32_t>(window.size());
    r.result = s.Decompress(in, inLen, out, outLen);
    const size_t used = give - inLen, made = window.size() - outLen;
    at += used;
    r.out.append(reinterpret_cast<const char*>(window.data()), made);
    if (r.result != 0) break;
    idle = (used == 0 && made == 0) ? idle + 1 : 0;
  }
  r.consumed = at;
  return r;
}

std::string Sample(size_t n) {
  static const char* words[] = {"archive ", "image ", "viewer ", "pellavo ", "\x01\x02\x03", "zz", "block ", "\xE8\x10"};
  std::string s;
  uint32_t x = 12345;
  while (s.size() < n) {
    x = x * 1103515245u + 12345u;
    if ((x >> 16) % 7 == 0) {
      s.push_back(static_cast<char>(x >> 24));
    } else {
      s += words[(x >> 20) % 8];
    }
  }
  s.resize(n);
  return s;
}

}  // namespace

TEST(AzoStream, FramingVectors) {
  const std::string empty = std::string("1\0", 2) + BlockHeader(0, 0);
  ASSERT_EQ(empty.size(), 14u);
  Decoded r = Decode(empty, 14, 16);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Decode(std::string("1\0", 2) + BlockHeader(9, 5) + "abcde", 64, 64).result, -4);
  std::string wrongCheck = std::string("1\0", 2) + BlockHeader(4, 5);
  EXPECT_EQ(Decode(wrongCheck, 64, 64).result, -6);
  wrongCheck[13] ^= 1;
  EXPECT_EQ(Decode(wrongCheck, 64, 64).result, -6);
  std::string badCheck = std::string("1\0", 2) + BlockHeader(5, 5) + "hello";
  badCheck[10] ^= 0x40;
  EXPECT_EQ(Decode(badCheck, 64, 64).result, -6);
  EXPECT_EQ(Decode(std::string("2\0", 2) + BlockHeader(0, 0), 64, 64).result, -5);
  // Every later call answers 1 as well; bytes after the end are never consumed.
  r = Decode(EncodeStream("some bytes", 64) + "trailing", 1000, 64);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.out, "some bytes");
  EXPECT_EQ(r.consumed, EncodeStream("some bytes", 64).size());
}

TEST(AzoStream, X86FilterWorksFromEachBlocksStart) {
  const std::string call("\xE8\x10\x00\x00\x00", 5);
  for (bool modelled : {false, true}) {
    // Block positions 0 and 1, in two blocks of one stream; a filler makes the modelled
    // blocks compressible.
    const std::string filler(64, 'f');
    const std::string first = call + filler, second = "x" + call + filler;
    azotest::EncodeStats stats;
    const std::string stream = EncodeStream(first + second, static_cast<uint32_t>(first.size()), true, modelled, &stats);
    EXPECT_EQ(stats.modelledBlocks, modelled ? 2u : 0u);
    const Decoded r = Decode(stream, 1 << 20, 1 << 20);
    ASSERT_EQ(r.result, 1);
    EXPECT_EQ(r.out.substr(0, 5), call);
    EXPECT_EQ(r.out.substr(first.size(), 6), std::string("x\xE8\x0F\x00\x00\x00", 6));
  }
  // Without the flag nothing changes.
  EXPECT_EQ(Decode(EncodeStream("x" + call, 64, false, false), 64, 64).out, "x" + call);
}

TEST(AzoStream, RoundTripsThroughTheModelWhateverTheWindows) {
  const std::string data = Sample(300000) + std::string(5000, 'A') + "abababababababab" + Sample(7000);
  azotest::EncodeStats stats;
  const std::string stream = EncodeStream(data, 65536, false, true, &stats);
  EXPECT_GT(stats.modelledBlocks, 3u);
  EXPECT_GT(stats.matches, 1000u);
  EXPECT_GT(stats.repeats, 10u);
  EXPECT_GT(stats.literals, 1000u);
  EXPECT_LT(stream.size(), data.size() / 2);
  const Decoded whole = Decode(stream, stream.size(), data.size() + 10);
  ASSERT_EQ(whole.result, 1);
  EXPECT_SAME(whole.out, data);
  const Decoded bytewise = Decode(stream, 1, 4096);
  ASSERT_EQ(bytewise.result, 1);
  EXPECT_SAME(bytewise.out, whole.out);
  const Decoded odd = Decode(stream, 777, 1000);
  ASSERT_EQ(odd.result, 1);
  EXPECT_SAME(odd.out, data);
  // Small blocks, down to the first block byte and a run after 'A'.
  for (const std::string& small : {std::string(11, 'A'), std::string("abababab"), std::string(9, '\0')}) {
    const std::string coded = azotest::EncodeBlock(small);
    std::vector<uint8_t> out(small.size());
    AzoModel m;
    m.Reset(out.data(), static_cast<uint32_t>(out.size()));
    ASSERT_EQ(m.DecodeBlock(reinterpret_cast<const uint8_t*>(coded.data()), static_cast<uint32_t>(coded.size())), 0);
    EXPECT_EQ(std::string(out.begin(), out.end()), small);
    EXPECT_EQ((m.range().bitsConsumed + 7) / 8, coded.size());
  }
}

TEST(AzoStream, ABlockLargerThanTheWindowIsStagedAndDeliveredInPieces) {
  const std::string big = Sample(3 << 20);
  const std::string next = Sample(1000);
  azotest::EncodeStats stats;
  const std::string stream = EncodeStream(big, 3 << 20, false, true, &stats) ;
  ASSERT_EQ(stats.modelledBlocks, 1u);
  const std::string tail = EncodeStream(next, 4096);
  // One stream: the big block, then a small one (the second stream's blocks without its header).
  const std::string joined = stream.substr(0, stream.size() - 12) + tail.substr(2);
  AzoStream s;
  std::vector<uint8_t> window(1 << 20);
  const uint8_t* in = reinterpret_cast<const uint8_t*>(joined.data());
  uint32_t inLen = static_cast<uint32_t>(joined.size());
  std::string out;
  auto call = [&](uint32_t room) {
    uint8_t* o = window.data();
    uint32_t outLen = room;
    const int r = s.Decompress(in, inLen, o, outLen);
    out.append(reinterpret_cast<const char*>(window.data()), room - outLen);
    return r;
  };
  EXPECT_EQ(call(1 << 20), 0);
  EXPECT_EQ(out.size(), 1u << 20);
  // The whole big block was consumed at once, and the next block's header; its data waits.
  EXPECT_EQ(inLen, joined.size() - (stream.size() - 12) - 12);
  EXPECT_EQ(call(1 << 20), 0);
  EXPECT_EQ(out.size(), 2u << 20);
  // The last piece, while the following block is decoded into the staging behind it.
  EXPECT_EQ(call(1 << 20), 0);
  EXPECT_EQ(out.size(), 3u << 20);
  EXPECT_EQ(call(1 << 20), 0);
  EXPECT_EQ(call(1 << 20), 1);
  EXPECT_EQ(inLen, 0u);
  EXPECT_SAME(out, big + next);
}

TEST(AzoStream, ModelledBlocksMustConsumeExactlyTheirSize) {
  const std::string data = Sample(20000);
  const std::string coded = azotest::EncodeBlock(data);
  const std::string good = std::string("1\0", 2) + BlockHeader(20000, static_cast<uint32_t>(coded.size())) + coded +
                           BlockHeader(0, 0);
  ASSERT_EQ(Decode(good, 1 << 20, 1 << 20).result, 1);
  // Five bytes more than the model reads: the sizes disagree.
  const std::string padded = coded + std::string(5, '\0');
  EXPECT_EQ(Decode(std::string("1\0", 2) + BlockHeader(20000, static_cast<uint32_t>(padded.size())) + padded +
                       BlockHeader(0, 0),
                   1 << 20, 1 << 20)
                .result,
            -4);
}

TEST(AzoModel, ClassTables) {
  EXPECT_EQ(AzoModel::DistanceClass(1), 0u);
  EXPECT_EQ(AzoModel::DistanceClass(20), 19u);
  EXPECT_EQ(AzoModel::DistanceClass(21), 20u);
  EXPECT_EQ(AzoModel::DistanceClass(22), 20u);
  EXPECT_EQ(AzoModel::DistanceClass(939524109u), 127u);
  EXPECT_EQ(AzoModel::DistanceBase(127), 939524109u);
  EXPECT_EQ(AzoModel::DistanceExtra(127), 27u);
  EXPECT_EQ(AzoModel::LengthBase(39), 41u);
  EXPECT_EQ(AzoModel::LengthBase(127), 30746u);
  EXPECT_EQ(AzoModel::LengthExtra(127), 11u);
}
