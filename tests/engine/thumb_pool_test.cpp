// The thumbnail pool and the engine's thumbnail front: request order and duplicates, the
// memory bound, decoding with orientation, the disk road, legacy files, failures, the clear;
// and the item sizes without decoding.
#include "viewer/engine/thumb_pool.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <fstream>
#include <thread>

#include "core/decode/color_target.h"
#include "platform/text/text.h"
#include "tests/engine/engine_fixtures.h"
#include "tests/support/archive_ring_test_access.h"
#include "tests/support/test_env.h"
#include "tests/support/text_count.h"
#include "viewer/engine/thumb_disk_cache.h"

using namespace vrellcore;
using namespace engine;
using namespace filelist;
using enginetest::Bytes;
using enginetest::CountKind;
using enginetest::UiProbe;
using enginetest::Wide;

namespace {

// The JPEG with an APP1 EXIF segment (little-endian TIFF, one IFD entry: orientation)
// inserted after its SOI marker.
Bytes WithOrientation(const Bytes& jpeg, uint16_t orientation) {
  Bytes app = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
               static_cast<uint8_t>(orientation), 0, 0, 0, 0, 0, 0, 0};
  app[2] = static_cast<uint8_t>((app.size() - 2) >> 8);
  app[3] = static_cast<uint8_t>(app.size() - 2);
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), app.begin(), app.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

bool HasThumbReady(const std::vector<EngineEvent>& events, int index) {
  for (const auto& e : events)
    if (e.kind == static_cast<uint8_t>(EngineEventKind::ThumbReady) && e.index == index) return true;
  return false;
}

class ThumbFront : public ::testing::Test {
 protected:
  ThumbFront() : engine(&UiProbe::Wake, &probe) {}
  ~ThumbFront() override { engine.Shutdown(); }
  void Use(const std::vector<std::string>& paths) {
    enginetest::FillList(list, paths);
    engine.Start(&list);
  }
  bool WaitReady(int index) {
    return probe.WaitFor(engine, [&](const std::vector<EngineEvent>& ev) { return HasThumbReady(ev, index); });
  }
  FileList list;
  UiProbe probe;
  Engine engine;
};

}  // namespace

TEST(ThumbPoolRules, WorkerCountLeavesTwoThreadsFree) {
  const int cases[][2] = {{0, 2}, {1, 2}, {3, 2}, {4, 2}, {5, 3}, {6, 4}, {8, 4}, {64, 4}};
  for (const auto& c : cases) EXPECT_EQ(ThumbPool::WorkerCountFor(c[0]), c[1]) << c[0];
}

TEST(ThumbPoolRules, HeapTakesLowestPriorityThenNewest) {
  ThumbPool pool(nullptr, nullptr, nullptr, nullptr);
  std::lock_guard<std::mutex> lock(pool.queueMutex);
  EXPECT_EQ(pool.Enqueue(5, 2), 0);
  EXPECT_EQ(pool.Enqueue(6, 1), 0);
  EXPECT_EQ(pool.Enqueue(7, 1), 0);
  EXPECT_EQ(pool.Enqueue(8, 0), 0);
  std::vector<int> order;
  auto heap = pool.heap;
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), ThumbPool::RanksBelow);
    order.push_back(heap.back().index);
    heap.pop_back();
  }
  EXPECT_EQ(order, (std::vector<int>{8, 7, 6, 5}));
}

TEST(ThumbPoolRules, RepeatsAndRunningJobs) {
  ThumbPool pool(nullptr, nullptr, nullptr, nullptr);
  std::lock_guard<std::mutex> lock(pool.queueMutex);
  EXPECT_EQ(pool.Enqueue(3, 1), 0);
  EXPECT_EQ(pool.Enqueue(3, 0), 0);  // more urgent: a second heap entry
  EXPECT_EQ(pool.Enqueue(3, 0), 1);
  EXPECT_EQ(pool.Enqueue(3, 2), 1);
  EXPECT_EQ(pool.queued.size(), 1u);
  EXPECT_EQ(pool.queued[3], 0);
  EXPECT_EQ(pool.heap.size(), 2u);

  pool.slots.assign(2, ThumbPool::WorkerSlot{});
  pool.slots[1] = {9, 1, pool.generation.load(), pool.clearGeneration.load(), -1, false};
  EXPECT_EQ(pool.Enqueue(9, 2), 2);
  EXPECT_EQ(pool.slots[1].requeuePriority, 2);
  EXPECT_EQ(pool.Enqueue(9, 0), 2);
  EXPECT_EQ(pool.slots[1].requeuePriority, 0);
  EXPECT_EQ(pool.Enqueue(9, 1), 2);
  EXPECT_EQ(pool.slots[1].requeuePriority, 0);
  // A job of an older generation, a cleared memory or a failed job is no longer "running".
  pool.slots[1].generation = pool.generation.load() + 1;
  EXPECT_EQ(pool.Enqueue(9, 1), 0);
}

TEST(ThumbPoolRules, MemoryKeepsTheMostRecentlyUsedAndDropsStaleResults) {
  ThumbPool pool(nullptr, nullptr, nullptr, nullptr);
  const ImageData t = enginetest::Picture(4, 4, 0, 0);
  const uint64_t g = pool.generation.load(), cg = targetGeneration.load();
  for (int i = 0; i < 500; ++i) ASSERT_EQ(pool.PutMemory(i, t, g, cg), 0);
  // Refresh the stamps of 0..9: they become the most recent of the old ones.
  for (int i = 0; i < 10; ++i) pool.memory[i].useStamp = ++pool.stampCounter;
  pool.failedSet.insert(1000);
  pool.anyFailed = true;
  ASSERT_EQ(pool.PutMemory(1000, t, g, cg), 0);
  EXPECT_EQ(pool.memory.size(), 375u);
  EXPECT_TRUE(pool.memory.count(1000));
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(pool.memory.count(i)) << i;
  EXPECT_FALSE(pool.memory.count(10));  // oldest stamps went first
  EXPECT_TRUE(pool.memory.count(499));
  EXPECT_FALSE(pool.anyFailed.load());
  EXPECT_EQ(pool.PutMemory(2000, t, g + 1, cg), 1);
  EXPECT_EQ(pool.PutMemory(2000, t, g, cg + 1), 2);
  EXPECT_FALSE(pool.memory.count(2000));
  pool.ClearMemory();
  EXPECT_TRUE(pool.memory.empty());
  EXPECT_EQ(pool.clearGeneration.load(), 1u);
}

TEST_F(ThumbFront, NothingBeforeTheFirstRequest) {
  Use({});
  ImageData out;
  EXPECT_FALSE(engine.TryGetThumb(0, out));
  EXPECT_FALSE(engine.IsThumbFailed(0));
}

TEST_F(ThumbFront, DecodesBakesOrientationStoresOnDiskAndReadsItBack) {
  const std::string dir = testenv::MakeTempDir("thumbs");
  const std::string a = enginetest::WriteFile(dir, "a.jpg", enginetest::MakeJpeg(800, 600));
  const std::string b = enginetest::WriteFile(dir, "b.jpg", WithOrientation(enginetest::MakeJpeg(800, 600), 6));
  const std::string c = enginetest::WriteFile(dir, "c.jpg", Bytes(300, 0x42));
  LogCapture log;
  Use({a, b, c});
  for (int i = 0; i < 3; ++i) engine.RequestThumb(i, 0);
  ASSERT_TRUE(WaitReady(0));
  ASSERT_TRUE(WaitReady(1));
  ImageData t;
  ASSERT_TRUE(engine.TryGetThumb(0, t));
  EXPECT_EQ(t.width, 256u);
  EXPECT_EQ(t.height, 192u);
  EXPECT_EQ(t.srcWidth, 0u);
  ASSERT_TRUE(engine.TryGetThumb(1, t));
  EXPECT_EQ(t.width, 192u);  // turned upright
  EXPECT_EQ(t.height, 256u);
  EXPECT_EQ(t.orientation, 1u);
  ASSERT_TRUE(enginetest::UiProbe{}.WaitFor(engine, [&](const auto&) { return engine.IsThumbFailed(2); }));
  EXPECT_FALSE(engine.TryGetThumb(2, t));
  // Asked again, a failure is retried: the request lifts the mark and the second decode
  // sets it again (possibly before this thread looks; the log below counts both decodes).
  engine.RequestThumb(2, 1);
  ASSERT_TRUE(enginetest::UiProbe{}.WaitFor(engine, [&](const auto&) { return engine.IsThumbFailed(2); }));
  engine.Shutdown();
  EXPECT_TRUE(log.Has("pool init workers="));
  EXPECT_TRUE(log.Has("decode idx=0 256x192"));
  EXPECT_TRUE(log.Has("pool shutdown (workers joined)"));
  EXPECT_EQ(log.Count("decode fail idx=2"), 2u);
  // The disk file of b (written after its thumbnail was handed out, by the time the workers
  // are joined) carries the upright source size.
  const ThumbKey kb = ThumbKeyForPath(Wide(b));
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(kb.WithNamespace(ColorTargetNamespace()).DiskProbe(&w, &h));
  EXPECT_EQ(w, 600u);
  EXPECT_EQ(h, 800u);

  // A second engine finds both on disk.
  LogCapture log2;
  FileList list2;
  UiProbe probe2;
  Engine second(&UiProbe::Wake, &probe2);
  enginetest::FillList(list2, {a, b});
  second.Start(&list2);
  second.RequestThumb(0, 0);
  second.RequestThumb(1, 2);
  ASSERT_TRUE(probe2.WaitFor(second, [&](const auto& ev) { return HasThumbReady(ev, 0) && HasThumbReady(ev, 1); }));
  second.Shutdown();
  EXPECT_TRUE(log2.Has("disk-hit idx=0 256x192")) << log2.Text();
  EXPECT_TRUE(log2.Has("disk-hit idx=1 192x256"));
  EXPECT_FALSE(log2.Has("decode idx="));
}

TEST_F(ThumbFront, LegacyFilesOfPicturesWithAlphaAreMadeAgain) {
  const std::string dir = testenv::MakeTempDir("legacy");
  const std::string jpg = enginetest::WriteFile(dir, "old.jpg", enginetest::MakeJpeg(64, 48));
  const std::string png = enginetest::WriteFile(dir, "old.png", enginetest::MakePng(64, 48));
  InitThumbDiskCacheFolder();
  // Files of an older writer: no alpha marker, no colour marker.
  for (const std::string& p : {jpg, png}) {
    ImageData t = enginetest::Picture(32, 24, 64, 48);
    std::memset(t.pixels.get(), 0xFF, 32 * 24 * 4);
    const ThumbKey k = ThumbKeyForPath(Wide(p)).WithNamespace(ColorTargetNamespace());
    ASSERT_TRUE(k.DiskPut(t, 0));
    std::fstream f(plat::PathToOs(k.DiskPath()), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(6);
    f.put(0).put(0);
  }
  LogCapture log;
  Use({jpg, png});
  engine.RequestThumb(0, 0);
  engine.RequestThumb(1, 0);
  ASSERT_TRUE(WaitReady(0));
  ASSERT_TRUE(WaitReady(1));
  engine.Shutdown();
  EXPECT_TRUE(log.Has("disk-hit idx=0 32x24")) << log.Text();
  EXPECT_TRUE(log.Has("disk-legacy rebake idx=1 key="));
  EXPECT_TRUE(log.Has("why=alpha"));
  EXPECT_TRUE(log.Has("decode idx=1 64x48"));
}

TEST_F(ThumbFront, ClearEmptiesTheStoreAndTheMemory) {
  const std::string dir = testenv::MakeTempDir("clear");
  const std::string a = enginetest::WriteFile(dir, "a.jpg", enginetest::MakeJpeg(64, 64));
  Use({a});
  engine.RequestThumb(0, 0);
  ASSERT_TRUE(WaitReady(0));
  uint64_t total = 0;
  int64_t files = 0;
  // The disk file is written after the thumbnail is handed out.
  const ThumbKey ka = ThumbKeyForPath(Wide(a)).WithNamespace(ColorTargetNamespace());
  ASSERT_TRUE(enginetest::UiProbe{}.WaitFor(engine, [&](const auto&) {
    uint32_t w = 0, h = 0;
    return ka.DiskProbe(&w, &h);
  }));
  ScanThumbDiskCache(&total, &files);
  ASSERT_GT(files, 0);
  LogCapture log;
  engine.ClearThumbDiskCache();
  ScanThumbDiskCache(&total, &files);
  EXPECT_EQ(files, 0);
  EXPECT_TRUE(ThumbDiskCacheState().totalKnown.load());
  EXPECT_EQ(ThumbDiskCacheState().totalBytes.load(), 0u);
  ImageData t;
  EXPECT_FALSE(engine.TryGetThumb(0, t));
  EXPECT_TRUE(log.Has("disk-cache clear-all entries="));
  ThumbDiskCacheState().totalKnown.store(false);
}

// A lead set for the next list swap asks for the first files' thumbnails as the list ends;
// it is taken once, withdrawn by 0, and not taken for a list opened at an entry past it.
TEST_F(ThumbFront, ALeadAsksTheNextSwapForTheFirstFilesOnce) {
  const std::string dir = testenv::MakeTempDir("lead");
  std::vector<std::string> paths;
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
    paths.push_back(enginetest::WriteFile(dir, name, enginetest::MakeJpeg(64, 48)));
  Use(paths);
  {
    LogCapture log;
    engine.LeadThumbsOnNextSwap(2);
    engine.OnListSwapped();
    EXPECT_TRUE(log.Has("list swap — lead n=2")) << log.Text();
    ASSERT_TRUE(WaitReady(0));
    ASSERT_TRUE(WaitReady(1));
    EXPECT_FALSE(log.Has("decode idx=2 ")) << log.Text();
    engine.OnListSwapped();
    EXPECT_EQ(testtext::Occurrences(log.Text(), "list swap — lead"), 1u) << log.Text();
  }
  struct Case {
    int lead;
    int anchor;
  };
  for (const Case c : {Case{3, -1}, Case{2, 3}}) {
    LogCapture log;
    {
      std::lock_guard<std::mutex> lock(list.Mutex());
      list.anchorIndex = c.anchor;
    }
    engine.LeadThumbsOnNextSwap(c.lead);
    if (c.anchor < 0) engine.LeadThumbsOnNextSwap(0);
    engine.OnListSwapped();
    engine.OnListSwapped();
    EXPECT_FALSE(log.Has("list swap — lead")) << c.lead << " " << c.anchor << log.Text();
  }
}

TEST(ImageHeadProbe, HeadersOfEachFormat) {
  auto png = [](uint32_t w, uint32_t h) {
    Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (uint32_t v : {w, h})
      for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
    b.resize(33, 0);
    return b;
  };
  auto bmp = [](uint32_t header, int32_t w, int32_t h) {
    Bytes b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    std::memcpy(&b[14], &header, 4);
    if (header == 12) {
      const uint16_t w16 = static_cast<uint16_t>(w), h16 = static_cast<uint16_t>(h);
      std::memcpy(&b[18], &w16, 2);
      std::memcpy(&b[20], &h16, 2);
    } else {
      std::memcpy(&b[18], &w, 4);
      std::memcpy(&b[22], &h, 4);
    }
    return b;
  };
  // SOI, the EXIF segment of orientation o (none for 0), a DQT-sized filler, SOF0 of w x h.
  auto jpeg = [](uint16_t o, uint16_t w, uint16_t h) {
    Bytes b = {0xFF, 0xD8};
    Bytes body = {0xFF, 0xDB, 0x00, 0x04, 0x00, 0x00,
                  0xFF, 0xC0, 0x00, 0x11, 0x08, static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h),
                  static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w), 3};
    body.resize(body.size() + 9 + 20, 0);
    if (o) {
      Bytes withExif = WithOrientation(Bytes{0xFF, 0xD8}, o);
      b = withExif;
    }
    b.insert(b.end(), body.begin(), body.end());
    return b;
  };
  Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0x20, 0x03, 0x58, 0x02};
  gif.resize(30, 0);
  struct Case {
    const char* name;
    Bytes bytes;
    bool ok;
    uint32_t w, h;
  } cases[] = {
      {"png", png(640, 480), true, 640, 480},
      {"png zero width", png(0, 100), false, 0, 0},
      {"jpeg", jpeg(0, 4000, 3000), true, 4000, 3000},
      {"jpeg orientation 6", jpeg(6, 4000, 3000), true, 3000, 4000},
      {"jpeg orientation 3", jpeg(3, 4000, 3000), true, 4000, 3000},
      {"jpeg orientation 9", jpeg(9, 4000, 3000), true, 4000, 3000},
      {"bmp top-down", bmp(40, 800, -600), true, 800, 600},
      {"bmp bottom-up", bmp(124, 800, 600), true, 800, 600},
      {"bmp negative width", bmp(40, -800, 600), false, 0, 0},
      {"bmp height min", bmp(40, 800, INT32_MIN), false, 0, 0},
      {"bmp core", bmp(12, 320, 200), true, 320, 200},
      {"bmp header 20", bmp(20, 320, 200), false, 0, 0},
      {"gif", gif, true, 800, 600},
      {"23 bytes", [&] {
         Bytes b = png(640, 480);
         b.resize(23);
         return b;
       }(), false, 0, 0},
      {"other", Bytes(64, 0x11), false, 0, 0},
  };
  for (const Case& c : cases) {
    uint32_t w = 9, h = 9;
    EXPECT_EQ(ProbeImageHeadBytes(c.bytes.data(), c.bytes.size(), &w, &h), c.ok) << c.name;
    EXPECT_EQ(w, c.w) << c.name;
    EXPECT_EQ(h, c.h) << c.name;
  }
}

TEST_F(ThumbFront, ImageSizesFromMemoryDiskHeaderOrHead) {
  const std::string dir = testenv::MakeTempDir("dims");
  Bytes zeroPng = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 0, 0, 0, 0, 100};
  zeroPng.resize(40, 0);
  const std::string bad = enginetest::WriteFile(dir, "zero.png", zeroPng);
  const std::string good = enginetest::WriteFile(dir, "good.jpg", WithOrientation(enginetest::MakeJpeg(40, 30), 6));
  const std::string arc = enginetest::WriteFile(dir, "a.zip", Bytes(100, 0));
  const std::string entry = arc + "::inner/p.jpg";
  LogCapture log;
  Use({bad, good, entry});
  uint32_t w = 1, h = 1;
  EXPECT_FALSE(engine.GetImageSize(0, &w, &h));
  EXPECT_EQ(w, 0u);
  // Recorded as failed: a valid file at the path is not read again.
  enginetest::WriteFile(dir, "zero.png", enginetest::MakePng(10, 10));
  EXPECT_FALSE(engine.GetImageSize(0, &w, &h));
  ASSERT_TRUE(engine.GetImageSize(1, &w, &h));
  EXPECT_EQ(w, 30u);
  EXPECT_EQ(h, 40u);
  EXPECT_TRUE(log.Has("dims head-probe idx=1 30x40"));
  // An archive entry is never read from the file; once shown, its size is known.
  EXPECT_FALSE(engine.GetImageSize(2, &w, &h));
  ImageData shown = enginetest::Picture(100, 50, 1000, 500);
  shown.orientation = 8;
  engine.RememberImageSize(2, shown);
  ASSERT_TRUE(engine.GetImageSize(2, &w, &h));
  EXPECT_EQ(w, 500u);
  EXPECT_EQ(h, 1000u);
  // A decode replaces a failure record.
  engine.RememberImageSize(0, enginetest::Picture(10, 10, 0, 0));
  ASSERT_TRUE(engine.GetImageSize(0, &w, &h));
  EXPECT_EQ(w, 10u);
  EXPECT_FALSE(engine.GetImageSize(-1, &w, &h));
  EXPECT_FALSE(engine.GetImageSize(7, &w, &h));
}

TEST_F(ThumbFront, ImageSizeFromTheDiskHeaderBeforeTheHead) {
  const std::string dir = testenv::MakeTempDir("dimsdisk");
  const std::string p = enginetest::WriteFile(dir, "x.gif", Bytes(40, 0));  // no size in its head
  InitThumbDiskCacheFolder();
  ImageData t = enginetest::Picture(16, 12, 1600, 1200);
  std::memset(t.pixels.get(), 0xFF, 16 * 12 * 4);
  ASSERT_TRUE(ThumbKeyForPath(Wide(p)).DiskPut(t, 0));
  Use({p});
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(engine.GetImageSize(0, &w, &h));
  EXPECT_EQ(w, 1600u);
  EXPECT_EQ(h, 1200u);
}

namespace {

// An archive whose first opening waits until the test lets it go, then serves one JPEG for
// every entry: the way to hold a worker in the middle of a job.
class HeldArchive : public ArchivePoolAccess {
 public:
  struct Lease : ArchiveLeaseAccess {
    Bytes jpeg;
    int FindItem(std::wstring_view) override { return 0; }
    int Extract(unsigned, SharedBytes& out) override {
      out.data = AllocatePixels(jpeg.size());
      std::memcpy(out.data.get(), jpeg.data(), jpeg.size());
      out.size = jpeg.size();
      return 0;
    }
  };
  std::shared_ptr<ArchiveLeaseAccess> Acquire(const std::wstring&, CancelFn, const void*) override {
    std::unique_lock<std::mutex> lock(mutex_);
    ++opened_;
    cv_.notify_all();
    cv_.wait(lock, [&] { return released_; });
    auto lease = std::make_shared<Lease>();
    lease->jpeg = enginetest::MakeJpeg(64, 48);
    return lease;
  }
  void WaitOpened(int n) {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [&] { return opened_ >= n; });
  }
  bool WaitOpenedFor(int n, std::chrono::seconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return opened_ >= n; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int opened_ = 0;
  bool released_ = false;
};

std::mutex g_readyMutex;
std::condition_variable g_readyCv;
int g_readyCount = 0;
void CountReady(Engine*, std::int32_t) {
  std::lock_guard<std::mutex> lock(g_readyMutex);
  ++g_readyCount;
  g_readyCv.notify_all();
}
bool WaitReadyCount(int n) {
  std::unique_lock<std::mutex> lock(g_readyMutex);
  return g_readyCv.wait_for(lock, std::chrono::seconds(20), [&] { return g_readyCount >= n; });
}

struct HeldJob {
  HeldJob() {
    dir = testenv::MakeTempDir("held");
    const std::string arc = enginetest::WriteFile(dir, "a.cbz", Bytes(64, 0));
    enginetest::FillList(list, {arc + "::p.jpg"});
    source.pool = &archive;
    g_readyCount = 0;
  }
  // Starts the job and waits until its worker is inside the archive read.
  void StartHeld() {
    pool.diskEnabled = false;
    pool.Start();
    {
      std::lock_guard<std::mutex> lock(pool.queueMutex);
      EXPECT_EQ(pool.Enqueue(0, 1), 0);
    }
    pool.queueCv.notify_one();
    archive.WaitOpened(1);
  }
  int RequestAgain(int priority) {
    std::lock_guard<std::mutex> lock(pool.queueMutex);
    return pool.Enqueue(0, priority);
  }
  std::string dir;
  FileList list;
  HeldArchive archive;
  ArchiveSource source;
  ThumbPool pool{&list, &CountReady, nullptr, &source};
};

}  // namespace

TEST(ThumbPoolRequeue, AResultDroppedForAColourChangeIsRequeuedWithTheDuplicatesPriority) {
  LogCapture log;
  HeldJob job;
  job.StartHeld();
  EXPECT_EQ(job.RequestAgain(0), 2);  // being decoded: remembered in the slot
  targetGeneration.fetch_add(1);
  job.archive.Release();
  ASSERT_TRUE(WaitReadyCount(1));
  job.pool.Shutdown();
  EXPECT_TRUE(log.Has("drop stale result idx=0 gen=")) << log.Text();
  EXPECT_TRUE(log.Has("at=color-put"));
  EXPECT_TRUE(log.Has("dup requeue idx=0 prio=0 why=drop"));
  EXPECT_EQ(g_readyCount, 1);
}

TEST(ThumbPoolRequeue, AClearDuringTheJobRequeuesTheDeliveredIndexOnce) {
  LogCapture log;
  HeldJob job;
  job.StartHeld();
  EXPECT_EQ(job.RequestAgain(2), 2);
  job.pool.ClearMemory();
  job.archive.Release();
  // Delivered, requeued, and delivered again: the put came after the clear, so from memory.
  ASSERT_TRUE(WaitReadyCount(2));
  job.pool.Shutdown();
  EXPECT_EQ(log.Count("dup requeue idx=0 prio=2 why=clear"), 1u) << log.Text();
  EXPECT_EQ(log.Count("decode idx=0 64x48"), 1u);
  EXPECT_EQ(g_readyCount, 2);
}

TEST(ThumbPoolRequeue, ACancelledJobIsNotRequeued) {
  LogCapture log;
  HeldJob job;
  job.StartHeld();
  EXPECT_EQ(job.RequestAgain(0), 2);
  job.pool.CancelRequests();
  job.archive.Release();
  // The job ends without a delivery; the pool stays idle.
  auto idle = [&] {
    std::lock_guard<std::mutex> lock(job.pool.queueMutex);
    for (const auto& s : job.pool.slots)
      if (s.index >= 0) return false;
    return true;
  };
  for (int i = 0; i < 2000 && !idle(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  job.pool.Shutdown();
  EXPECT_FALSE(log.Has("dup requeue")) << log.Text();
  EXPECT_TRUE(log.Has("drop stale result idx=0 epoch=0 now=1 at="));
  EXPECT_EQ(g_readyCount, 0);
}

// A request of many thumbnails wakes one worker; each worker that takes a job while more are
// queued wakes the next, so every worker ends up with a job of its own side by side.
TEST(ThumbPoolWake, OneWakeForManyJobsPutsEveryWorkerToWork) {
  const std::string dir = testenv::MakeTempDir("wake");
  std::vector<std::string> paths;
  for (int i = 0; i < 8; ++i)
    paths.push_back(enginetest::WriteFile(dir, "a" + std::to_string(i) + ".cbz", Bytes(64, 0)) + "::p.jpg");
  FileList list;
  enginetest::FillList(list, paths);
  HeldArchive archive;
  ArchiveSource source;
  source.pool = &archive;
  g_readyCount = 0;
  ThumbPool pool(&list, &CountReady, nullptr, &source);
  pool.diskEnabled = false;
  pool.Start();
  const int workers = static_cast<int>(pool.threads.size());
  ASSERT_GE(workers, 2);
  // Time for every worker to find the queue empty and wait: a worker still starting would take
  // a job without being woken.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  {
    std::lock_guard<std::mutex> lock(pool.queueMutex);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(pool.Enqueue(i, 1), 0);
  }
  pool.queueCv.notify_one();
  EXPECT_TRUE(archive.WaitOpenedFor(workers, std::chrono::seconds(5))) << "the wake was not passed on";
  archive.Release();
  EXPECT_TRUE(WaitReadyCount(8));
  pool.Shutdown();
}

TEST(ThumbPoolWave, AWaveTakesRunningPeersThenTheNewestRequestsOfTheSameArchive) {
  const std::string dir = testenv::MakeTempDir("wave");
  const std::string a = enginetest::WriteFile(dir, "a.cbz", Bytes(64, 0));
  const std::string b = enginetest::WriteFile(dir, "b.cbz", Bytes(64, 0));
  std::vector<std::string> paths;
  for (int i = 0; i < 7; ++i) paths.push_back(a + "::" + std::to_string(i) + ".jpg");
  paths.push_back(b + "::7.jpg");
  FileList list;
  enginetest::FillList(list, paths);
  ArchiveRing ring;
  ArchiveSource source{nullptr, &ring};
  ThumbPool pool(&list, &CountReady, nullptr, &source);
  pool.diskEnabled = false;
  {
    std::lock_guard<std::mutex> lock(pool.queueMutex);
    for (int i : {1, 2, 4, 5, 6, 7}) pool.Enqueue(i, 1);
    pool.Enqueue(2, 2);  // already queued more urgently: no new entry
    // Another worker runs index 3 at priority 1: a peer.
    pool.slots.assign(2, ThumbPool::WorkerSlot{});
    pool.slots[1] = {3, 1, 0, 0, -1, false};
  }
  // The ring reads a.cbz ahead: solid, 8 entries.
  auto configure = [&](bool solid, std::int32_t onePass) {
    ring.Configure(Wide(a), std::vector<ArchiveRing::Entry>(8, ArchiveRing::Entry{0, 1000}), solid);
    ArchiveRingTestAccess::SetLearned(ring, onePass, false);
  };
  struct Case {
    bool solid;
    std::int32_t onePass;  // -1 probing: a wave of 4; 1 learned: 256
    bool sixInMemory;
    std::vector<std::int32_t> wave;  // empty: nothing submitted
    const char* line;
  } cases[] = {
      // Peer 3, then the heap's newest: 7 (another archive, left out) and 6.
      {true, -1, false, {0, 3, 6}, "solid wave idx=0 n=3 accepted=3 peer=1 cand=3 disk-hit=0 prio=0"},
      {true, -1, true, {0, 3}, "solid wave idx=0 n=2 accepted=2 peer=1 cand=2 disk-hit=0 prio=0"},
      {true, 1, false, {0, 3, 6, 5, 4, 2, 1}, "solid wave idx=0 n=7 accepted=7 peer=1 cand=7 disk-hit=0 prio=0"},
      {false, -1, false, {}, nullptr},
      {true, 0, false, {}, nullptr},
  };
  for (const Case& c : cases) {
    configure(c.solid, c.onePass);
    if (c.sixInMemory) pool.PutMemory(6, enginetest::Picture(2, 2, 0, 0), 0, targetGeneration.load());
    LogCapture log;
    pool.SubmitSolidWave(0, 0, Wide(paths[0]), 0);
    EXPECT_EQ(ArchiveRingTestAccess::Wave(ring), c.wave) << c.solid << c.onePass;
    if (c.line) {
      EXPECT_TRUE(log.Has(c.line)) << log.Text();
    } else {
      EXPECT_FALSE(log.Has("solid wave")) << log.Text();
    }
    pool.ClearMemory();
  }
  // A wave for a job of an older generation is not submitted; a cancellation clears the ring's.
  configure(true, -1);
  pool.SubmitSolidWave(0, 0, Wide(paths[0]), 1);
  EXPECT_TRUE(ArchiveRingTestAccess::Wave(ring).empty());
  pool.SubmitSolidWave(0, 0, Wide(paths[0]), 0);
  EXPECT_FALSE(ArchiveRingTestAccess::Wave(ring).empty());
  pool.CancelRequests();
  EXPECT_TRUE(ArchiveRingTestAccess::Wave(ring).empty());
}
