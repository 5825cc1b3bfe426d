/*
 * Exercises the engine's EXIF records from three sides: the record type and its field tables, the
 * cache that StoreExif and TryGetExif share, and the two ways a record gets there. PrefetchExif
 * works on bytes the caller has already read, or on the file's head, and the tests look at the
 * cache straight after it returns. QueueExifRead hands the work to a reader thread, so those tests
 * wait for an ExifDone event or poll the cache. Parsing goes through a test double whose call
 * counts and hook show which reader ran and let a test act in the middle of a parse.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/engine/engine_fixtures.h"
#include "tests/engine/metadata_double.h"
#include "tests/support/engine_test_access.h"
#include "tests/support/test_env.h"

using engine::Engine;
using engine::EngineEventKind;
using enginetest::LogCapture;
using enginetest::UiProbe;
using metadata::ExifInfo;
using metadata::ExifTextKeys;
using metadata::ExifTextMembers;
using metadata::kExifTextCount;

namespace {

// Builds a JPEG start and an APP1 marker followed by plain text, not a real EXIF block. The tests
// expect the word after MAKE= back as the make; extra lengthens the file or marks the block as
// damaged.
enginetest::Bytes JpegWithMake(const char* make, const char* extra = "") {
  enginetest::Bytes b = {0xFF, 0xD8, 0xFF, 0xE1};
  const std::string text = std::string("MAKE=") + make + " " + extra;
  b.insert(b.end(), text.begin(), text.end());
  b.resize(b.size() + 64, 0);
  return b;
}

// A HEIF head: a first box of 24 bytes whose type is "ftyp".
enginetest::Bytes HeifHead() {
  enginetest::Bytes b = {0, 0, 0, 24, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c', 0, 0, 0, 0};
  b.resize(64, 0);
  return b;
}

// Counts instead of answering yes or no, so a caller can demand exactly one event, or none.
int ExifDoneFor(const std::vector<engine::EngineEvent>& events, int index) {
  int n = 0;
  for (const auto& e : events)
    if (e.kind == static_cast<std::uint8_t>(EngineEventKind::ExifDone) && e.index == index) ++n;
  return n;
}

class ExifCacheTest : public ::testing::Test {
 protected:
  // The double's counters are shared by the whole program, and tests compare them with exact
  // numbers, so each test starts from a reset.
  void SetUp() override { metadouble::Reset(); }
  void TearDown() override { metadouble::Reset(); }
  UiProbe probe;
  Engine engine{&UiProbe::Wake, &probe};
};

}  // namespace

// The member and key tables are parallel arrays, so a few fixed positions pin their order. The
// pairwise check catches a member listed twice, which would show one text in two rows and leave
// another out.
TEST(ExifRecord, HoldsFiftyTwoTextsInPanelOrderAndCopiesDeeply) {
  const auto* members = ExifTextMembers();
  const char* const* keys = ExifTextKeys();
  EXPECT_EQ(members[0], &ExifInfo::fileName);
  EXPECT_EQ(members[45], &ExifInfo::userComment);
  EXPECT_EQ(members[51], &ExifInfo::gpsProcessMethod);
  EXPECT_STREQ(keys[14], "Exif.FocalLength35mm");
  EXPECT_STREQ(keys[51], "Exif.GpsProcessMethod");
  for (int i = 0; i < kExifTextCount; ++i)
    for (int j = i + 1; j < kExifTextCount; ++j) ASSERT_NE(members[i], members[j]) << i << " " << j;
  ExifInfo a;
  // Gives each field its own value, so a field missed by the copy would show up as a wrong text.
  for (int i = 0; i < kExifTextCount; ++i) a.*members[i] = L"v" + std::to_wstring(i);
  a.sdParams.push_back({L"Steps", L"20"});
  a.hasGps = true;
  a.latitude = 1.5;
  ExifInfo b = a;
  a.*members[7] = L"changed";
  a.sdParams[0].second = L"30";
  EXPECT_EQ(b.*members[7], L"v7");
  EXPECT_EQ(b.sdParams[0].second, L"20");
  EXPECT_TRUE(b.hasGps);
  EXPECT_DOUBLE_EQ(b.latitude, 1.5);
}

// Eviction goes by first insertion, not by last use: neither the overwrite nor the lookup of index
// 0 saves it when index 512, the 513th distinct one, is stored.
TEST_F(ExifCacheTest, KeepsFiveHundredTwelveRecordsOldestInsertedFirstOut) {
  ExifInfo r;
  for (int i = 0; i < 512; ++i) {
    r.make = std::to_wstring(i);
    engine.StoreExif(i, r);
  }
  // Overwriting index 0 keeps its place: it is still the next to go.
  r.make = L"again";
  engine.StoreExif(0, r);
  ExifInfo out;
  ASSERT_TRUE(engine.TryGetExif(0, out));
  EXPECT_EQ(out.make, L"again");
  engine.StoreExif(512, r);
  EXPECT_FALSE(engine.TryGetExif(0, out));
  EXPECT_TRUE(engine.TryGetExif(1, out));
  EXPECT_TRUE(engine.TryGetExif(512, out));
  // Dropping keeps the order of the others.
  engine.DropCachedExif(5);
  EXPECT_FALSE(engine.TryGetExif(5, out));
  // Indices 1 to 512 without 5 are left, 511 in all, so the positions match up to order[3] = 4 and
  // then shift by one: order[4] is 6.
  std::vector<int> order = engine.ExifOrder();
  ASSERT_EQ(order.size(), 511u);
  EXPECT_EQ(order[0], 1);
  EXPECT_EQ(order[3], 4);
  EXPECT_EQ(order[4], 6);
  EXPECT_EQ(order.back(), 512);
  // 511 records: the next one fills the cache, the one after drops the oldest (1).
  engine.StoreExif(600, r);
  EXPECT_TRUE(engine.TryGetExif(1, out));
  engine.StoreExif(601, r);
  EXPECT_FALSE(engine.TryGetExif(1, out));
  EXPECT_TRUE(engine.TryGetExif(2, out));
  engine.ClearExifCache();
  EXPECT_TRUE(engine.ExifOrder().empty());
}

TEST_F(ExifCacheTest, PrefetchFollowsThePanelTheArchiveRuleAndTheFileSize) {
  const std::string dir = testenv::MakeTempDir("exif-prefetch");
  const enginetest::Bytes jpeg = JpegWithMake("CANON");
  const std::wstring plain = enginetest::Wide(enginetest::WriteFile(dir, "a.jpg", jpeg));
  // No such archive is written to disk, so a record for this path can come from the passed bytes
  // alone.
  const std::wstring entry = enginetest::Wide(dir) + L"/book.cbz::p\\01.jpg";
  struct Case {
    bool panel;
    int index;
    bool withData;
    bool archive;
    bool cached;
  };
  // The rows share one engine and cache, so each has its own index. The last row leaves the panel
  // on, which the repeat call after the loop relies on.
  const Case cases[] = {
      {false, 1, true, false, false},  // panel off: plain files are left alone
      {false, 2, false, true, false},  // panel off: an archive entry needs its bytes
      {false, 3, true, true, true},    // panel off: archive entries with bytes always
      {true, 4, true, false, true},    // panel on, sizes agree
      {true, 5, false, false, true},   // panel on, read from the file's head
      {true, -1, true, false, false},  // no index
  };
  for (const Case& c : cases) {
    engine.exifPanelShown = c.panel;
    // The size is passed even when the data pointer is null, so the null pointer alone says that
    // there are no bytes. Index -1 becomes the largest unsigned value on the way in.
    engine.PrefetchExif(static_cast<unsigned>(c.index), c.withData ? jpeg.data() : nullptr, jpeg.size(),
                        c.archive ? entry : plain);
    ExifInfo out;
    EXPECT_EQ(engine.TryGetExif(c.index, out), c.cached) << c.index;
    if (c.cached) {
      EXPECT_EQ(out.make, L"CANON");
      EXPECT_TRUE(out.parsed);
      EXPECT_FALSE(out.fileName.empty());
    }
  }
  // Already cached: not parsed again.
  const int parses = metadouble::parseCalls.load();
  engine.PrefetchExif(4, jpeg.data(), jpeg.size(), plain);
  EXPECT_EQ(metadouble::parseCalls.load(), parses);
}

// Prefetch compares the size of the bytes it was given with the file's present size. The old
// content is 4 + 9 + 64 = 77 bytes and the new one 98, so the old make must not be cached for the
// new file.
TEST_F(ExifCacheTest, AFileRewrittenAfterItsReadIsNotPrefetchedAndALaterReadSeesTheNewFile) {
  const std::string dir = testenv::MakeTempDir("exif-rewrite");
  const enginetest::Bytes old = JpegWithMake("OLD");
  const std::string p = enginetest::WriteFile(dir, "edit.jpg", old);
  enginetest::WriteFile(dir, "edit.jpg", JpegWithMake("NEW", "WITH A LONGER COMMENT"));
  engine.exifPanelShown = true;
  LogCapture log;
  engine.PrefetchExif(3, old.data(), old.size(), enginetest::Wide(p));
  ExifInfo out;
  EXPECT_FALSE(engine.TryGetExif(3, out));
  EXPECT_TRUE(log.Has("prefetch idx=3 skipped — file rewritten since read (" + std::to_string(old.size()) + " -> "));
  // Set before queueing, because the reader skips a request for an index other than the shown one.
  engine.shownIndex = 3;
  engine.QueueExifRead(3, enginetest::Wide(p));
  ASSERT_TRUE(probe.WaitFor(engine, [](const auto& ev) { return ExifDoneFor(ev, 3) == 1; }));
  ASSERT_TRUE(engine.TryGetExif(3, out));
  EXPECT_EQ(out.make, L"NEW");
  int current = -1;
  ExifInfo cur;
  ASSERT_TRUE(engine.ReadCurrentExif(cur, &current));
  EXPECT_EQ(current, 3);
  EXPECT_EQ(cur.make, L"NEW");
}

TEST_F(ExifCacheTest, AnIsoBaseMediaHeadGoesToItsOwnReaderAndCountsAsParsed) {
  const std::string dir = testenv::MakeTempDir("exif-heif");
  const enginetest::Bytes heif = HeifHead();
  const std::wstring p = enginetest::Wide(enginetest::WriteFile(dir, "x.heic", heif));
  engine.exifPanelShown = true;
  engine.PrefetchExif(0, heif.data(), heif.size(), p);
  ExifInfo out;
  ASSERT_TRUE(engine.TryGetExif(0, out));
  EXPECT_TRUE(out.parsed);
  // This text is nowhere in the file's bytes; it comes from the double and shows which reader
  // filled the record.
  EXPECT_EQ(out.model, L"iso-with-path");
  EXPECT_EQ(metadouble::isoCalls.load(), 1);
  EXPECT_EQ(metadouble::parseCalls.load(), 0);
  // A box size of 4 is no ISO base media file.
  enginetest::Bytes odd = heif;
  // Changes the low byte of the big-endian box size from 24 to 4, less than the 8 bytes a box
  // header takes. The file then goes to the ordinary parser, so parseCalls rises and isoCalls
  // stays at 1.
  odd[3] = 4;
  engine.PrefetchExif(1, odd.data(), odd.size(), enginetest::Wide(enginetest::WriteFile(dir, "y.heic", odd)));
  EXPECT_EQ(metadouble::isoCalls.load(), 1);
  EXPECT_EQ(metadouble::parseCalls.load(), 1);
}

// A WebP whose EXIF chunk follows 300 KB of image data, past the 256 KiB head.
enginetest::Bytes WebpWithLateExif(const std::string& make) {
  auto le32 = [](enginetest::Bytes& b, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  };
  // A TIFF block with one IFD0 entry: Make (ASCII) at offset 26.
  enginetest::Bytes tiff = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x0F, 0x01, 2, 0};
  // The count includes the closing zero: 8 for "LATECAM". A value of more than 4 bytes does not
  // fit in the entry, so the next field holds its offset, 26 = 8 header + 2 count + 12 entry + 4
  // next-IFD link.
  le32(tiff, static_cast<std::uint32_t>(make.size() + 1));
  le32(tiff, 26);
  le32(tiff, 0);
  tiff.insert(tiff.end(), make.begin(), make.end());
  tiff.push_back(0);
  enginetest::Bytes body = {'W', 'E', 'B', 'P', 'V', 'P', '8', ' '};
  le32(body, 300000);
  // Puts the EXIF chunk at file offset 8 + 12 + 300000 = 300020, past the 262144 bytes of the
  // head.
  body.resize(body.size() + 300000, 0x55);
  body.insert(body.end(), {'E', 'X', 'I', 'F'});
  le32(body, static_cast<std::uint32_t>(tiff.size()));
  body.insert(body.end(), tiff.begin(), tiff.end());
  // RIFF chunks are padded to an even length, and the pad byte is not counted in the chunk's own
  // size. The 34-byte block for "LATECAM" needs none.
  if (tiff.size() & 1) body.push_back(0);
  enginetest::Bytes file = {'R', 'I', 'F', 'F'};
  le32(file, static_cast<std::uint32_t>(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

TEST_F(ExifCacheTest, AWebpHeadReadsItsLateExifThroughThePath) {
  const std::string dir = testenv::MakeTempDir("exif-webp");
  const enginetest::Bytes webp = WebpWithLateExif("LATECAM");
  const std::wstring p = enginetest::Wide(enginetest::WriteFile(dir, "late.webp", webp));
  engine.exifPanelShown = true;
  engine.PrefetchExif(0, nullptr, 0, p);  // reads the 256 KiB head itself
  ExifInfo out;
  ASSERT_TRUE(engine.TryGetExif(0, out));
  EXPECT_TRUE(out.parsed);
  EXPECT_EQ(out.make, L"LATECAM");
  // The make was found without the doubled parser, which the head's bytes alone could not have
  // supplied.
  EXPECT_EQ(metadouble::parseCalls.load(), 0);
  // The reader thread reads the same file from its own head.
  engine.QueueExifRead(1, p);
  ASSERT_TRUE(probe.WaitFor(engine, [](const auto& ev) { return ExifDoneFor(ev, 1) == 1; }));
  ASSERT_TRUE(engine.TryGetExif(1, out));
  EXPECT_EQ(out.make, L"LATECAM");
}

// Tells two kinds of lateness apart: index 5 is out of date before its parse and leaves nothing,
// while index 7 goes stale during its parse and is cached without an event.
TEST_F(ExifCacheTest, ReaderSkipsOutOfDateRequestsAndCachesStaleOnesWithoutPublishing) {
  const std::string dir = testenv::MakeTempDir("exif-reader");
  const std::wstring p = enginetest::Wide(enginetest::WriteFile(dir, "r.jpg", JpegWithMake("NIKON")));
  LogCapture log;
  // Index 5 asked for while 7 is shown: skipped without reading.
  engine.shownIndex = 7;
  engine.QueueExifRead(5, p);
  // Index 7, and the user moves on to 8 while it parses.
  metadouble::parseHook = [this] { engine.shownIndex = 8; };
  engine.QueueExifRead(7, p);
  ExifInfo out;
  // Polls the cache, since a stale result sends no event to wait for. Gives up after 5000 sleeps
  // of at least 1 ms.
  for (int n = 0; n < 5000 && !engine.TryGetExif(7, out); ++n) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(engine.TryGetExif(7, out));
  EXPECT_EQ(out.make, L"NIKON");
  metadouble::parseHook = nullptr;
  // A later request for the shown item is published; the earlier ones never were.
  engine.QueueExifRead(8, p);
  ASSERT_TRUE(probe.WaitFor(engine, [](const auto& ev) { return ExifDoneFor(ev, 8) == 1; }));
  // Checked after index 8, the last request, has been reported, so events for the earlier ones
  // would have had time to arrive.
  EXPECT_EQ(ExifDoneFor(probe.events, 7), 0);
  EXPECT_EQ(ExifDoneFor(probe.events, 5), 0);
  EXPECT_FALSE(engine.TryGetExif(5, out));
  EXPECT_TRUE(log.Has("(stale — cached only)"));
  EXPECT_TRUE(log.Has("parse idx=8 "));
  EXPECT_TRUE(log.Has("publish"));
}

// The reader answers even when it finds no metadata: the event still comes, and the cached record
// has the file name with parsed left false.
TEST_F(ExifCacheTest, ADamagedBlockOrAnUnreadableFileGivesTheFileRowsOnly) {
  const std::string dir = testenv::MakeTempDir("exif-damaged");
  const std::wstring p = enginetest::Wide(enginetest::WriteFile(dir, "bad.jpg", JpegWithMake("SONY", "BROKEN")));
  const std::wstring gone = enginetest::Wide(dir) + L"/missing.jpg";
  engine.QueueExifRead(1, p);
  ASSERT_TRUE(probe.WaitFor(engine, [](const auto& ev) { return ExifDoneFor(ev, 1) == 1; }));
  engine.QueueExifRead(2, gone);
  ASSERT_TRUE(probe.WaitFor(engine, [](const auto& ev) { return ExifDoneFor(ev, 2) == 1; }));
  ExifInfo out;
  ASSERT_TRUE(engine.TryGetExif(1, out));
  EXPECT_EQ(out.fileName, L"bad.jpg");
  EXPECT_TRUE(out.make.empty());
  EXPECT_FALSE(out.parsed);
  ASSERT_TRUE(engine.TryGetExif(2, out));
  EXPECT_EQ(out.fileName, L"missing.jpg");
  EXPECT_FALSE(out.parsed);
  // The prefetch of an unreadable file keeps nothing.
  engine.exifPanelShown = true;
  // Unlike the reader, which cached a record for this same missing path, prefetch leaves the index
  // free for a later read.
  engine.PrefetchExif(9, nullptr, 0, gone);
  EXPECT_FALSE(engine.TryGetExif(9, out));
}
