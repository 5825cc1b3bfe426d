/*
 * Makes image bytes in memory, writes them to disk, lists them for an engine and collects the
 * events that come back. UiProbe splits the work by thread: Wake only counts and notifies, while
 * Drain and WaitFor touch the events vector, which has no lock and belongs to the test's thread.
 */
#include "tests/engine/engine_fixtures.h"

#include <sys/stat.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>


namespace enginetest {

Bytes MakeJpeg(int w, int h, int quality) {
  std::vector<std::uint8_t> src(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &src[(static_cast<size_t>(y) * w + x) * 4];
      // Dividing by w - 1 makes the last column reach 255; a width of 1 divides by 1 instead of 0.
      // With w = 5, x = 2 gives 510 / 4 = 127.
      p[0] = static_cast<std::uint8_t>(x * 255 / (w > 1 ? w - 1 : 1));
      p[1] = static_cast<std::uint8_t>(y * 255 / (h > 1 ? h - 1 : 1));
      p[2] = static_cast<std::uint8_t>((x ^ y) & 0xFF);
      p[3] = 255;
    }
  tjhandle tj = tjInitCompress();
  // A null buffer makes TurboJPEG allocate the output itself, so it is copied out and released
  // with tjFree.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  if (tjCompress2(tj, src.data(), w, w * 4, h, TJPF_BGRA, &out, &size, TJSAMP_420, quality, TJFLAG_FASTDCT) != 0) {
    tjDestroy(tj);
    throw std::runtime_error("jpeg encode");
  }
  Bytes r(out, out + size);
  tjFree(out);
  tjDestroy(tj);
  return r;
}

namespace {
void PutBe32(Bytes& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}
// The length counts the data alone, but the checksum covers the type as well, hence the joined
// body. An empty chunk such as IEND still gets a checksum over its type.
void PngChunk(Bytes& out, const char* type, const Bytes& data) {
  PutBe32(out, static_cast<std::uint32_t>(data.size()));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  PutBe32(out, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}
}  // namespace

Bytes MakePng(int w, int h) {
  Bytes raw;
  for (int y = 0; y < h; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < w; ++x) {
      raw.push_back(static_cast<std::uint8_t>(x * 255 / (w > 1 ? w - 1 : 1)));
      raw.push_back(static_cast<std::uint8_t>(y * 255 / (h > 1 ? h - 1 : 1)));
      raw.push_back(128);
      raw.push_back(255);
    }
  }
  // This is the worst-case size; compress2 overwrites it with the real one, and the resize below
  // keeps unused tail bytes out of IDAT.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK)
    throw std::runtime_error("png deflate");
  packed.resize(packedSize);
  Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  PutBe32(ihdr, static_cast<std::uint32_t>(w));
  PutBe32(ihdr, static_cast<std::uint32_t>(h));
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  PngChunk(out, "IHDR", ihdr);
  PngChunk(out, "IDAT", packed);
  PngChunk(out, "IEND", {});
  return out;
}

std::string WriteFile(const std::string& dir, const std::string& name, const Bytes& b) {
  const std::string path = dir + "/" + name;
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return path;
}

std::wstring Wide(const std::string& s) { return plat::Utf8ToWide(s); }

// The three vectors run in parallel by index, so they are refilled to the same length under one
// lock.
void FillList(filelist::FileList& list, const std::vector<std::string>& paths) {
  std::lock_guard<std::mutex> lock(list.Mutex());
  list.paths.clear();
  list.sizes.clear();
  for (const std::string& p : paths) {
    list.paths.push_back(Wide(p));
    list.sizes.push_back(0);
  }
  list.groups.assign(paths.size(), {});
}

void FillListSized(filelist::FileList& list, const std::vector<std::string>& paths) {
  FillList(list, paths);
  // Locked only after FillList has returned, because FillList takes this same non-recursive mutex.
  std::lock_guard<std::mutex> lock(list.Mutex());
  for (size_t i = 0; i < paths.size(); ++i) {
    struct stat st {};
    list.sizes[i] = ::stat(paths[i].c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  }
}

vrellcore::ImageData Picture(std::uint32_t w, std::uint32_t h, std::uint32_t sw, std::uint32_t sh) {
  vrellcore::ImageData p;
  p.width = w;
  p.height = h;
  p.stride = w * 4;
  p.srcWidth = sw;
  p.srcHeight = sh;
  p.pixels = vrellcore::AllocatePixels(static_cast<std::uint64_t>(w) * h * 4);
  return p;
}

void UiProbe::Wake(void* self) {
  UiProbe* probe = static_cast<UiProbe*>(self);
  {
    std::lock_guard<std::mutex> lock(probe->mutex_);
    // Counted under the mutex so that a wake cannot slip in between WaitFor testing the count and
    // going to sleep, where its notification would be lost.
    probe->wakes.fetch_add(1);
  }
  probe->cv_.notify_all();
}

void UiProbe::Drain(engine::Engine& engine) {
  engine::EngineEvent ev;
  while (engine.PopEvent(ev)) events.push_back(ev);
}

bool UiProbe::WaitFor(engine::Engine& engine,
                      const std::function<bool(const std::vector<engine::EngineEvent>&)>& pred) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    Drain(engine);
    if (pred(events)) return true;
    std::unique_lock<std::mutex> lock(mutex_);
    // A wake that lands after the drain but before this read is already included in seen and would
    // not end the wait. The 50 ms cap brings the loop round to drain again anyway, and the 20
    // second limit bounds a wait that stays quiet.
    const int seen = wakes.load();
    if (cv_.wait_until(lock, std::min(limit, std::chrono::steady_clock::now() + std::chrono::milliseconds(50)),
                       [&] { return wakes.load() != seen; }) == false &&
        std::chrono::steady_clock::now() >= limit) {
      // The last drain picks up events that arrived during the final wait, with the mutex released
      // so Wake is not held up.
      lock.unlock();
      Drain(engine);
      return pred(events);
    }
  }
}

int CountKind(const std::vector<engine::EngineEvent>& events, engine::EngineEventKind kind) {
  int n = 0;
  for (const auto& e : events) n += e.kind == static_cast<std::uint8_t>(kind);
  return n;
}

}  // namespace enginetest
