/*
 * Checks how bytes reach the decoders: from plain files, or from an archive entry written as
 * "archive::inner", which a ring serves by list index or a pool by name. The fakes hold entries of
 * different sizes and count their calls, so the size read tells which of them answered. A null
 * archive source makes ReadSourceBytes fall back on the registered engines. That registration is
 * shared by the whole process and points at locals of the test, so each test that registers also
 * unregisters before it ends. The last tests go on through LoadImageFromPath and the size probe.
 */
#include "core/decode/source.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <thread>

#include "core/decode/color_target.h"
#include "platform/fs/read_open.h"
#include "tests/decode/fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_env.h"

using namespace vrellcore;
using fixtures::Bytes;

namespace {

// Widens byte by byte, which is right only for ASCII paths.
std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }

SharedBytes Shared(const Bytes& b) {
  SharedBytes s;
  s.data.reset(new uint8_t[b.size()]);
  std::memcpy(s.data.get(), b.data(), b.size());
  s.size = b.size();
  return s;
}

// A ring that finds entries by list index and never sees a name, so the caller has to compare
// archive paths first. The Locked methods read their fields without taking the mutex; locking is
// left to the caller, who gets it from RingMutex().
class FakeRing : public ArchiveRingAccess {
 public:
  std::mutex mutex;
  bool active = true;
  std::wstring path;
  std::map<int, Bytes> entries;
  int fetches = 0;
  int wakes = 0;
  std::mutex& RingMutex() override { return mutex; }
  void WakeFetchWaiters() override { ++wakes; }
  bool RingActiveLocked() const override { return active; }
  std::wstring RingArchivePathLocked() const override { return path; }
  bool Fetch(int listIndex, SharedBytes& out, double*, const CancelToken*) override {
    // Counted before the lookup, so a miss counts as well.
    ++fetches;
    auto it = entries.find(listIndex);
    if (it == entries.end()) return false;
    out = Shared(it->second);
    return true;
  }
};

// Indexes follow names, while the bytes are looked up in the pool's own map. That map is borrowed,
// so the pool must outlive its leases.
class FakeLease : public ArchiveLeaseAccess {
 public:
  std::map<std::wstring, Bytes>* items;
  std::vector<std::wstring> names;
  int FindItem(std::wstring_view inner) override {
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == inner) return int(i);
    return -1;
  }
  int Extract(unsigned i, SharedBytes& out) override {
    // Any result but 0 is a failure; 0 means that out has been filled.
    if (i >= names.size()) return 5;
    out = Shared((*items)[names[i]]);
    return 0;
  }
};

class FakePool : public ArchivePoolAccess {
 public:
  std::wstring archive;
  std::map<std::wstring, Bytes> items;
  int acquires = 0;
  std::shared_ptr<ArchiveLeaseAccess> Acquire(const std::wstring& path, CancelFn cancelled, const void* user) override {
    // Counted before the cancel and path checks, so a count of 0 proves that the pool was not
    // asked at all.
    ++acquires;
    if (cancelled && cancelled(user)) return nullptr;
    if (path != archive) return nullptr;
    auto lease = std::make_shared<FakeLease>();
    lease->items = &items;
    for (auto& [k, v] : items) lease->names.push_back(k);
    return lease;
  }
};

}  // namespace

TEST(ReadSourceBytes, PlainFileSizesAtTheEdges) {
  const std::string dir = testenv::MakeTempDir("src");
  SharedBytes out;
  // Starting at -1 shows that a failed read still sets both times to 0.
  double readMs = -1, extractMs = -1;
  EXPECT_FALSE(ReadSourceBytes(W(fixtures::WriteFile(dir, "empty", {})), -1, out, &readMs, &extractMs, nullptr, nullptr));
  EXPECT_EQ(readMs, 0);
  EXPECT_EQ(extractMs, 0);
  EXPECT_FALSE(ReadSourceBytes(W(dir + "/missing"), -1, out, nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(ReadSourceBytes(W(dir), -1, out, nullptr, nullptr, nullptr, nullptr));  // a folder
  const Bytes b = {1, 2, 3, 4, 5};
  ASSERT_TRUE(ReadSourceBytes(W(fixtures::WriteFile(dir, "five", b)), -1, out, &readMs, nullptr, nullptr, nullptr));
  EXPECT_EQ(out.size, 5u);
  EXPECT_EQ(0, std::memcmp(out.data.get(), b.data(), 5));
  // A file large enough for the huge-page room, not a whole number of its 2 MB pages, read by
  // both readers; the vector held other bytes before.
  Bytes large((5u << 20) + 3);
  // i * 131 alone repeats every 256 bytes. The shifted term changes the pattern every 8 KiB, so a
  // block landing 8 KiB off its place is noticed.
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i * 131 + (i >> 13));
  const std::string largePath = fixtures::WriteFile(dir, "large", large);
  ASSERT_TRUE(ReadSourceBytes(W(largePath), -1, out, nullptr, nullptr, nullptr, nullptr));
  ASSERT_EQ(out.size, large.size());
  EXPECT_EQ(0, std::memcmp(out.data.get(), large.data(), large.size()));
  // Seven old bytes: the reader must replace them and set the new size, not append.
  std::vector<uint8_t> whole(7, 0xEE);
  ASSERT_TRUE(ReadWholeFile(W(largePath), whole, nullptr, nullptr));
  EXPECT_TRUE(whole == large);
  // Sparse files at exactly 2 GiB and one byte more (no disk space is used).
  const std::string at = dir + "/at", over = dir + "/over";
  for (auto [p, n] : {std::pair{at, kMaxSourceBytes}, std::pair{over, kMaxSourceBytes + 1}}) {
    const int fd = ::open(p.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // Sets the length without writing anything, which is what keeps the file sparse.
    ASSERT_EQ(ftruncate(fd, off_t(n)), 0);
    ::close(fd);
  }
  std::vector<uint8_t> v;
  EXPECT_FALSE(ReadWholeFile(W(over), v, nullptr, nullptr));
  EXPECT_FALSE(ReadSourceBytes(W(over), -1, out, nullptr, nullptr, nullptr, nullptr));
  // The limit itself is allowed, one byte more is not, and 0 is refused just as the empty file
  // was.
  EXPECT_TRUE(SourceSizeAllowed(kMaxSourceBytes));
  EXPECT_FALSE(SourceSizeAllowed(kMaxSourceBytes + 1));
  EXPECT_FALSE(SourceSizeAllowed(0));
  // The 2 GiB file passes the size rule; a cancelled token then stops before the first read.
  std::atomic<uint64_t> list{1};
  // The counter already stands at 1 while the token starts from 0, so it is cancelled from the
  // beginning. Without that, the next call would read the whole 2 GiB.
  CancelToken cancelled{nullptr, 0, &list, 0, nullptr};
  EXPECT_FALSE(ReadSourceBytes(W(at), -1, out, nullptr, nullptr, &cancelled, nullptr));
}

namespace {

// Runs `read` on a thread of its own and answers whether it finished in time; readers
// stuck in the open of a FIFO are freed by writers so that the suite can go on.
bool FinishesUnblocked(const std::string& fifo, const std::function<void()>& read) {
  // The promise is shared because the detached thread may still be inside set_value when the
  // waiting side returns. The callback refers to the caller's locals, so both ways out of this
  // function wait until it has finished.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  std::thread([read, done] {
    read();
    done->set_value();
  }).detach();
  if (finished.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return true;
  do {
    // Opening a FIFO for reading blocks until a writer comes. The non-blocking open fails at once
    // when no reader is waiting, so this loop cannot get stuck itself, and it repeats because the
    // callback may open the FIFO several times.
    const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (w >= 0) ::close(w);
  } while (finished.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready);
  return false;
}

}  // namespace

TEST(ReadSourceBytes, WhatIsNotARegularFileIsRefusedUnread) {
  const std::string dir = testenv::MakeTempDir("src");
  const std::string fifo = dir + "/pipe.jpg";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = dir + "/folder.png";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  for (const std::string& p : {fifo, folder, std::string("/dev/zero")}) {
    LogCapture log;
    // All start as true, so a reader that never stored its answer would fail the check below.
    bool a = true, b = true, c = true;
    EXPECT_TRUE(FinishesUnblocked(fifo, [&] {
      SharedBytes out;
      a = ReadSourceBytes(W(p), -1, out, nullptr, nullptr, nullptr, nullptr);
      std::vector<uint8_t> v;
      b = ReadWholeFile(W(p), v, nullptr, nullptr);
      ImageData img;
      c = LoadImageFromPath(W(p), 0, 0, ScaleMode::Cover, img, nullptr, nullptr, -1, nullptr);
    })) << p;
    EXPECT_FALSE(a || b || c) << p;
    // One line from each of the three readers.
    EXPECT_EQ(log.Count("[read] not a regular file " + p), 3u) << log.Text();
  }
  // Starts at 0 so that the -1 below is known to come from the refused open.
  int fd = 0;
  EXPECT_EQ(plat::OpenRegularForRead(fifo, &fd), plat::ReadOpen::NotRegular);
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(plat::OpenRegularForRead(dir + "/missing", &fd), plat::ReadOpen::Failed);
  const std::string file = fixtures::WriteFile(dir, "five", {1, 2, 3, 4, 5});
  struct stat st {};
  ASSERT_EQ(plat::OpenRegularForRead(file, &fd, &st), plat::ReadOpen::Ok);
  EXPECT_EQ(st.st_size, 5);
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);  // reads of the file block as usual
  ::close(fd);
}

TEST(ReadSourceBytes, EntryPathsNeedBothSides) {
  FakePool pool;
  ArchiveSource src{&pool, nullptr};
  SharedBytes out;
  EXPECT_FALSE(ReadSourceBytes(L"/a.zip::", 0, out, nullptr, nullptr, nullptr, &src));
  EXPECT_FALSE(ReadSourceBytes(L"::inner.jpg", 0, out, nullptr, nullptr, nullptr, &src));
  // Both paths are turned down before the pool is asked.
  EXPECT_EQ(pool.acquires, 0);
}

TEST(ReadSourceBytes, RingServesItsOwnArchiveMatchedExactlyButForSeparators) {
  FakeRing ring;
  ring.path = L"C:\\Data\\Comics.zip";
  ring.entries[3] = {9, 9, 9};
  FakePool pool;
  pool.archive = L"C:/Data/Comics.zip";
  pool.items[L"p1.jpg"] = {1};
  ArchiveSource src{&pool, &ring};
  SharedBytes out;
  double ex = -1;
  // The paths differ only in their slashes, so the ring is accepted and index 3 gives its three
  // bytes. The pool holds one byte under the same name, which tells the two apart.
  ASSERT_TRUE(ReadSourceBytes(L"C:/Data/Comics.zip::p1.jpg", 3, out, nullptr, &ex, nullptr, &src));
  EXPECT_EQ(out.size, 3u);  // from the ring
  EXPECT_GE(ex, 0);
  EXPECT_EQ(pool.acquires, 0);
  // A differently cased name is another file on Linux: the ring is not asked.
  pool.archive = L"C:/data/comics.zip";
  EXPECT_TRUE(ReadSourceBytes(L"C:/data/comics.zip::p1.jpg", 3, out, nullptr, nullptr, nullptr, &src));
  EXPECT_EQ(out.size, 1u);
  // Still the one fetch of the first read.
  EXPECT_EQ(ring.fetches, 1);
  EXPECT_TRUE(SameArchivePath(L"a/b\\c", L"a\\b/c"));
  EXPECT_FALSE(SameArchivePath(L"a/B", L"a/b"));
}

TEST(ReadSourceBytes, PoolServesWhenTheRingCannotAndLogs) {
  FakeRing ring;
  ring.path = L"/x/a.zip";
  FakePool pool;
  pool.archive = L"/x/a.zip";
  pool.items[L"dir\\one.png"] = {1, 2};
  ArchiveSource src{&pool, &ring};
  LogCapture log;
  SharedBytes out;
  // The ring has the right archive but no entry 7, so its fetch fails and the pool finds the entry
  // by name.
  ASSERT_TRUE(ReadSourceBytes(L"/x/a.zip::dir\\one.png", 7, out, nullptr, nullptr, nullptr, &src));
  EXPECT_EQ(out.size, 2u);
  EXPECT_FALSE(ReadSourceBytes(L"/x/a.zip::none.png", 7, out, nullptr, nullptr, nullptr, &src));
  // Two bytes are logged as 0KB, since the size is cut to whole kilobytes.
  EXPECT_TRUE(log.Has("[extract] pool-direct 0KB "));
  EXPECT_TRUE(log.Has("[extract] pool-direct FAIL /x/a.zip::none.png"));
  // A cancelled token gets no lease and no line.
  std::atomic<uint64_t> list{1};
  CancelToken t{nullptr, 0, &list, 0, nullptr};
  EXPECT_FALSE(ReadSourceBytes(L"/x/a.zip::dir\\one.png", 7, out, nullptr, nullptr, &t, &src));
}

TEST(ReadSourceBytes, DefaultSourceSkipsTheRingWithTwoEnginesAndSaysSoSixteenTimes) {
  FakeRing ring;
  ring.path = L"/y/b.zip";
  ring.entries[0] = {5};
  FakePool pool;
  pool.archive = L"/y/b.zip";
  pool.items[L"e.jpg"] = {6, 6};
  // Both engines share the pool and only the first has a ring. The ring's entry is 1 byte and the
  // pool's 2, so the size shows which one served.
  ArchiveSource first{&pool, &ring}, second{&pool, nullptr};
  RegisterEngineArchiveSource(&first);
  SharedBytes out;
  ASSERT_TRUE(ReadSourceBytes(L"/y/b.zip::e.jpg", 0, out, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(out.size, 1u);  // one engine: its ring serves
  RegisterEngineArchiveSource(&second);
  {
    LogCapture log;
    // Twenty reads give sixteen lines: the notice stops at its limit, while the pool goes on
    // serving.
    for (int i = 0; i < 20; ++i) {
      ASSERT_TRUE(ReadSourceBytes(L"/y/b.zip::e.jpg", 0, out, nullptr, nullptr, nullptr, nullptr));
      EXPECT_EQ(out.size, 2u);
    }
    EXPECT_EQ(log.Count("default-source read with engines=2 hint=0 - ring skipped, pool by name: e.jpg"), 16u);
  }
  // The registry holds pointers to these locals, which end with the test.
  UnregisterEngineArchiveSource(&second);
  UnregisterEngineArchiveSource(&first);
}

TEST(ReadSourceBytes, ACancellerWakesTheRingsOfTheRegisteredEnginesOnly) {
  FakeRing a, b;
  ArchiveSource first{nullptr, &a}, second{nullptr, &b}, ringless{nullptr, nullptr};
  RegisterEngineArchiveSource(&first);
  RegisterEngineArchiveSource(&second);
  // An engine without a ring must be passed over when the rings are woken.
  RegisterEngineArchiveSource(&ringless);
  WakeArchiveReaders();
  EXPECT_EQ(a.wakes, 1);
  EXPECT_EQ(b.wakes, 1);
  UnregisterEngineArchiveSource(&first);
  WakeArchiveReaders();
  EXPECT_EQ(a.wakes, 1);
  EXPECT_EQ(b.wakes, 2);
  UnregisterEngineArchiveSource(&ringless);
  UnregisterEngineArchiveSource(&second);
  WakeArchiveReaders();
  EXPECT_EQ(b.wakes, 2);
}

TEST(LoadImageFromPath, PlainFileReadsDecodesAndLogs) {
  SetMonitorProfile(L"");
  const std::string dir = testenv::MakeTempDir("path");
  const std::string p = fixtures::WriteFile(dir, "photo.JPG", fixtures::MakeJpeg(120, 80));
  LogCapture log;
  ImageData out;
  DecodeStats st;
  ASSERT_TRUE(LoadImageFromPath(W(p), 0, 0, ScaleMode::Cover, out, &st, nullptr, -1, nullptr));
  EXPECT_EQ(out.width, 120u);
  EXPECT_STREQ(st.decoder, "turbojpeg");
  // A missing file fails while reading, whereas the junk below is read and fails in decoding. Each
  // leaves its own log line, checked at the end.
  EXPECT_FALSE(LoadImageFromPath(W(dir + "/nope.jpg"), 0, 0, ScaleMode::Cover, out, &st, nullptr, -1, nullptr));
  const std::string junk = fixtures::WriteFile(dir, "junk.bmp", Bytes(40, 0x33));
  EXPECT_FALSE(LoadImageFromPath(W(junk), 0, 0, ScaleMode::Cover, out, &st, nullptr, -1, nullptr));
  // Forty bytes of 0x33 match no signature, so the file goes to the path fallback, whose name is
  // reported even though it fails.
  EXPECT_STREQ(st.decoder, "wic");
  EXPECT_TRUE(log.Has("ms " + p));
  EXPECT_TRUE(log.Has("[read] FAIL " + dir + "/nope.jpg"));
  EXPECT_TRUE(log.Has("[decode] wic path-fallback -> "));
  EXPECT_TRUE(log.Has("ok=0 " + junk));
}

TEST(LoadImageFromPath, ArchiveEntryDecodesFromThePoolWithItsExtractTime) {
  FakePool pool;
  pool.archive = L"/z/c.cbz";
  pool.items[L"001.jpg"] = fixtures::MakeJpeg(40, 30);
  ArchiveSource src{&pool, nullptr};
  ImageData out;
  DecodeStats st;
  // A value no timing can have, so the check below shows that the pool read stored its own.
  st.extractMs = -1;
  ASSERT_TRUE(LoadImageFromPath(L"/z/c.cbz::001.jpg", 0, 0, ScaleMode::Cover, out, &st, nullptr, 2, &src));
  EXPECT_EQ(out.width, 40u);
  EXPECT_GE(st.extractMs, 0);
}

TEST(ProbeDimensions, PngAndJpegHeaders) {
  uint32_t w = 1, h = 1;
  // Progressive files mark their frame header with SOF2 instead of the baseline's SOF0, and the
  // probe has to accept it.
  const Bytes progressive = fixtures::MakeJpeg(77, 55, 80, -1, true);
  ASSERT_TRUE(ProbeDimensions(progressive.data(), progressive.size(), &w, &h));
  EXPECT_EQ(w, 77u);
  EXPECT_EQ(h, 55u);
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
               0, 0, 1, 0, 0, 0, 0, 200, 8, 6, 0, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_TRUE(ProbeDimensions(png.data(), png.size(), &w, &h));
  // The width bytes 00 00 01 00 are big-endian 256; read the other way round they would give
  // 65536.
  EXPECT_EQ(w, 256u);
  EXPECT_EQ(h, 200u);
  // A marker with a length below 2 in front of the frame header ends the walk.
  Bytes bad = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x10, 0x00, 0x10, 0, 0};
  // A marker's length includes its own two bytes, so 1 is impossible. The 16 x 16 frame header
  // behind it looks valid and must not be reached.
  EXPECT_FALSE(ProbeDimensions(bad.data(), bad.size(), &w, &h));
  // A failed probe clears the sizes left by the call before.
  EXPECT_EQ(w, 0u);
  // Seven bytes end before any frame header.
  const Bytes cut(progressive.begin(), progressive.begin() + 7);
  EXPECT_FALSE(ProbeDimensions(cut.data(), cut.size(), &w, &h));
}
