#include "core/decode/jpeg_markers.h"

#include <gtest/gtest.h>

#include "tests/decode/fixtures.h"

using namespace vrellcore;
using fixtures::Bytes;

namespace {
JpegExifHead Parse(const Bytes& b) { return ParseJpegExifHead(b.data(), b.size()); }
const Bytes& Base() {
  static const Bytes b = fixtures::MakeJpeg(16, 16);
  return b;
}
}  // namespace

TEST(ParseJpegExifHead, OrientationInBothByteOrdersAndOutOfRangeValues) {
  EXPECT_EQ(Parse(Base()).orientation, 1u);
  EXPECT_EQ(Parse(Base()).thumbOffset, 0u);
  const struct { bool be; int orient; uint32_t expect; } cases[] = {
      {true, 6, 6}, {false, 8, 8}, {false, 3, 3}, {true, 9, 1}, {false, 0, 1},
  };
  for (const auto& c : cases) {
    const Bytes j = fixtures::InsertSegment(Base(), 0xE1, fixtures::ExifPayload(c.be, c.orient));
    EXPECT_EQ(Parse(j).orientation, c.expect) << c.orient;
  }
}

TEST(ParseJpegExifHead, ReportsTheThumbnailInsideTheSegment) {
  const Bytes thumb = fixtures::MakeJpeg(8, 8);
  const Bytes j = fixtures::InsertSegment(Base(), 0xE1, fixtures::ExifPayload(false, 6, thumb));
  const JpegExifHead h = Parse(j);
  EXPECT_EQ(h.orientation, 6u);
  ASSERT_EQ(h.thumbSize, thumb.size());
  ASSERT_LE(h.thumbOffset + h.thumbSize, j.size());
  EXPECT_TRUE(std::equal(thumb.begin(), thumb.end(), j.begin() + h.thumbOffset));
}

TEST(ParseJpegExifHead, ThumbnailRunningPastTheSegmentOrNotAJpegIsDropped) {
  Bytes thumb = fixtures::MakeJpeg(8, 8);
  Bytes payload = fixtures::ExifPayload(false, 6, thumb);
  // Claim one byte more than the segment holds: the length field of IFD1's 0x0202 entry.
  Bytes longer = payload;
  const size_t lenField = 6 + 8 + 2 + 12 + 4 + 2 + 12 + 8;
  longer[lenField] = static_cast<uint8_t>(longer[lenField] + 1);
  JpegExifHead h = Parse(fixtures::InsertSegment(Base(), 0xE1, longer));
  EXPECT_EQ(h.thumbSize, 0u);
  EXPECT_EQ(h.orientation, 6u);
  Bytes notJpeg = payload;
  notJpeg[payload.size() - thumb.size()] = 0x00;
  h = Parse(fixtures::InsertSegment(Base(), 0xE1, notJpeg));
  EXPECT_EQ(h.thumbSize, 0u);
  EXPECT_EQ(h.orientation, 6u);
}

TEST(ParseJpegExifHead, OnlyTheFirstExifSegmentBeforeScanCounts) {
  // Second (inner) segment has the orientation; the first one seen has none.
  Bytes j = fixtures::InsertSegment(Base(), 0xE1, fixtures::ExifPayload(false, 6));
  j = fixtures::InsertSegment(j, 0xE1, fixtures::ExifPayload(false, 0));
  EXPECT_EQ(Parse(j).orientation, 1u);
  // An APP0 and a COM in front do not hide it.
  Bytes k = fixtures::InsertSegment(Base(), 0xFE, {'h', 'i'});
  k = fixtures::InsertSegment(k, 0xE1, fixtures::ExifPayload(false, 5));
  k = fixtures::InsertSegment(k, 0xE0, {'J', 'F', 'I', 'F', 0});
  EXPECT_EQ(Parse(k).orientation, 5u);
}

TEST(ParseJpegExifHead, StopsAtStrayBytesAndIsBoundedByTheBuffer) {
  Bytes j = fixtures::InsertSegment(Base(), 0xE1, fixtures::ExifPayload(false, 6));
  Bytes stray(j.begin(), j.begin() + 2);
  stray.push_back(0x00);
  stray.insert(stray.end(), j.begin() + 2, j.end());
  EXPECT_EQ(Parse(stray).orientation, 1u);
  // Every prefix of a valid head parses without reading past it.
  for (size_t n = 0; n < 60; ++n) {
    Bytes cut(j.begin(), j.begin() + std::min(n, j.size()));
    const JpegExifHead h = ParseJpegExifHead(cut.data(), cut.size());
    EXPECT_LE(h.thumbOffset + h.thumbSize, cut.size());
  }
  const uint8_t tiny[] = {0xFF, 0xD8, 0xFF};
  EXPECT_EQ(ParseJpegExifHead(tiny, 3).orientation, 1u);
  EXPECT_EQ(ParseJpegExifHead(nullptr, 100).orientation, 1u);
}

TEST(ParseJpegExifHead, OffsetsNearFourGigabytesDoNotWrap) {
  Bytes p = fixtures::ExifPayload(false, 6);
  // IFD0 offset 0xFFFFFFF8: offset + entries must be computed without 32-bit wrap.
  p[6 + 4] = 0xF8; p[6 + 5] = 0xFF; p[6 + 6] = 0xFF; p[6 + 7] = 0xFF;
  EXPECT_EQ(Parse(fixtures::InsertSegment(Base(), 0xE1, p)).orientation, 1u);
}

TEST(ExtractJpegIccProfile, ReassemblesChunksInSequenceOrder) {
  const Bytes prof = fixtures::DisplayP3Profile();
  const auto chunks = fixtures::IccChunks(prof, 3);
  // Inserted after SOI one by one, so the file order ends up 2, 1, 3.
  Bytes j = fixtures::InsertSegment(Base(), 0xE2, chunks[2]);
  j = fixtures::InsertSegment(j, 0xE2, chunks[0]);
  j = fixtures::InsertSegment(j, 0xE2, chunks[1]);
  EXPECT_EQ(ExtractJpegIccProfile(j.data(), j.size()), prof);
}

TEST(ExtractJpegIccProfile, MissingChunkOrStrayBytesHandled) {
  const Bytes prof = fixtures::DisplayP3Profile();
  const auto chunks = fixtures::IccChunks(prof, 3);
  Bytes j = fixtures::InsertSegment(Base(), 0xE2, chunks[2]);
  j = fixtures::InsertSegment(j, 0xE2, chunks[0]);
  EXPECT_TRUE(ExtractJpegIccProfile(j.data(), j.size()).empty());
  // A stray byte before the segment is skipped by this scan.
  Bytes one = fixtures::InsertSegment(Base(), 0xE2, fixtures::IccChunks(prof, 1)[0]);
  Bytes stray(one.begin(), one.begin() + 2);
  stray.push_back(0x00);
  stray.insert(stray.end(), one.begin() + 2, one.end());
  EXPECT_EQ(ExtractJpegIccProfile(stray.data(), stray.size()), prof);
  // Truncated inside the segment: no profile, no read past the end.
  Bytes cut(one.begin(), one.begin() + 40);
  EXPECT_TRUE(ExtractJpegIccProfile(cut.data(), cut.size()).empty());
  EXPECT_TRUE(ExtractJpegIccProfile(Base().data(), Base().size()).empty());
}
