// The provider behind the C interface: object and lock counts, the initialise from a stream
// of callbacks, and the thumbnail's size, orientation and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/decode/dispatch.h"
#include "core/decode/image_data.h"
#include "core/decode/jpeg_dc_decode.h"
#include "shell/include/pellavoshell.h"
#include "shell/thumbnail/stream_bytes.h"
#include "tests/shell/fixtures.h"

namespace {

// A stream over bytes in memory that records what it was asked.
struct MemoryStream {
  std::string bytes;
  std::string name = "picture.png";
  bool statFails = false;
  uint64_t statSize = UINT64_MAX;  // UINT64_MAX: the real size
  bool endless = false;            // hands out zeros for ever
  bool falseOnPartial = true;      // S_FALSE with the last partial chunk
  int32_t failWith = 0;            // a failing read answer (0: none)
  size_t pos = 0;
  std::vector<uint32_t> asks;

  PellavoShellStream Stream() { return PellavoShellStream{this, &Read, &Stat, nullptr}; }

  static int32_t Read(void* user, void* buffer, uint32_t size, uint32_t* got) {
    auto* s = static_cast<MemoryStream*>(user);
    s->asks.push_back(size);
    if (s->failWith != 0) {
      *got = 0;
      return s->failWith;
    }
    if (s->endless) {
      *got = size;
      return PELLAVOSHELL_S_OK;
    }
    const size_t n = std::min<size_t>(size, s->bytes.size() - s->pos);
    std::memcpy(buffer, s->bytes.data() + s->pos, n);
    s->pos += n;
    *got = static_cast<uint32_t>(n);
    return n < size && s->falseOnPartial ? PELLAVOSHELL_S_FALSE : PELLAVOSHELL_S_OK;
  }
  static int32_t Stat(void* user, const char** name, uint64_t* size) {
    auto* s = static_cast<MemoryStream*>(user);
    if (s->statFails) return PELLAVOSHELL_E_FAIL;
    *name = s->name.c_str();
    *size = s->statSize == UINT64_MAX ? s->bytes.size() : s->statSize;
    return PELLAVOSHELL_S_OK;
  }
};

std::string Picture(const std::string& convertArgs, const std::string& file) {
  const std::string dir = shellfix::Folder("provider");
  if (!shellfix::In(dir, "convert " + convertArgs + " " + file)) return {};
  return shellfix::ReadBytes(dir + "/" + file);
}

struct Provider {
  PellavoShellProvider* p = nullptr;
  Provider() { EXPECT_EQ(PellavoShell_CreateProvider(&p), PELLAVOSHELL_S_OK); }
  ~Provider() {
    if (p) PellavoShell_Release(p);
  }
};

// Initialises the provider from the bytes of `s` and asks for a thumbnail of `side`; null on
// any failure.
PellavoShellBitmap* StreamThumbnail(Provider& pr, MemoryStream& s, uint32_t side, int32_t* alpha) {
  PellavoShellStream stream = s.Stream();
  if (PellavoShell_Initialize(pr.p, &stream) != PELLAVOSHELL_S_OK) return nullptr;
  PellavoShellBitmap* bmp = nullptr;
  if (PellavoShell_GetThumbnail(pr.p, side, &bmp, alpha) != PELLAVOSHELL_S_OK) return nullptr;
  return bmp;
}

// Initialises the provider from `s` naming the file at `path`, which must take one chunk of
// the stream, and asks for a thumbnail of 256; null on any failure.
PellavoShellBitmap* FileThumbnail(Provider& pr, MemoryStream& s, const std::string& path) {
  PellavoShellStream stream = s.Stream();
  stream.path = path.c_str();
  if (PellavoShell_Initialize(pr.p, &stream) != PELLAVOSHELL_S_OK) return nullptr;
  EXPECT_EQ(s.asks.size(), 1u);
  PellavoShellBitmap* bmp = nullptr;
  int32_t alpha = 0;
  if (PellavoShell_GetThumbnail(pr.p, 256, &bmp, &alpha) != PELLAVOSHELL_S_OK) return nullptr;
  return bmp;
}

TEST(ShellProvider, CountsObjectsAndLocksForUnloading) {
  EXPECT_EQ(PellavoShell_CanUnloadNow(), PELLAVOSHELL_S_OK);
  PellavoShellProvider* p = nullptr;
  ASSERT_EQ(PellavoShell_CreateProvider(&p), PELLAVOSHELL_S_OK);
  EXPECT_EQ(PellavoShell_CanUnloadNow(), PELLAVOSHELL_S_FALSE);
  EXPECT_EQ(PellavoShell_AddRef(p), 2u);
  EXPECT_EQ(PellavoShell_Release(p), 1u);
  EXPECT_EQ(PellavoShell_Release(p), 0u);
  EXPECT_EQ(PellavoShell_CanUnloadNow(), PELLAVOSHELL_S_OK);
  EXPECT_EQ(PellavoShell_LockServer(1), PELLAVOSHELL_S_OK);
  EXPECT_EQ(PellavoShell_CanUnloadNow(), PELLAVOSHELL_S_FALSE);
  EXPECT_EQ(PellavoShell_LockServer(0), PELLAVOSHELL_S_OK);
  EXPECT_EQ(PellavoShell_CanUnloadNow(), PELLAVOSHELL_S_OK);
  EXPECT_EQ(PellavoShell_CreateProvider(nullptr), PELLAVOSHELL_E_POINTER);
}

TEST(ShellProvider, RefusesNullPointersSecondInitialiseAndEarlyThumbnails) {
  Provider pr;
  PellavoShellBitmap* bmp = reinterpret_cast<PellavoShellBitmap*>(1);
  int32_t alpha = 7;
  EXPECT_EQ(PellavoShell_GetThumbnail(pr.p, 96, &bmp, &alpha), PELLAVOSHELL_E_UNEXPECTED);
  EXPECT_EQ(bmp, nullptr);
  EXPECT_EQ(alpha, PELLAVOSHELL_ALPHA_UNKNOWN);
  EXPECT_EQ(PellavoShell_GetThumbnail(pr.p, 96, nullptr, &alpha), PELLAVOSHELL_E_POINTER);
  EXPECT_EQ(PellavoShell_Initialize(pr.p, nullptr), PELLAVOSHELL_E_POINTER);
  EXPECT_EQ(PellavoShell_Initialize(nullptr, nullptr), PELLAVOSHELL_E_POINTER);
  MemoryStream s;
  s.bytes = Picture("-size 20x10 xc:red", "a.png");
  ASSERT_FALSE(s.bytes.empty());
  PellavoShellStream stream = s.Stream();
  EXPECT_EQ(PellavoShell_Initialize(pr.p, &stream), PELLAVOSHELL_S_OK);
  MemoryStream again = s;
  again.asks.clear();
  PellavoShellStream stream2 = again.Stream();
  EXPECT_EQ(PellavoShell_Initialize(pr.p, &stream2), static_cast<int32_t>(0x800704DF));
  EXPECT_TRUE(again.asks.empty());
}

struct InitCase {
  const char* what;
  size_t bytes;
  bool statFails;
  uint64_t statSize;
  bool endless;
  bool falseOnPartial;
  int32_t failWith;
  int32_t result;
  std::vector<uint32_t> asks;  // empty: not checked
};

TEST(ShellProvider, InitialiseReadsTheStreamInSteps) {
  constexpr uint32_t MiB = 0x100000;
  const InitCase cases[] = {
      {"stat fails: no extension, no size hint", 3000, true, UINT64_MAX, false, true, 0, PELLAVOSHELL_S_OK, {MiB}},
      {"S_FALSE with the last partial chunk ends the read", 2 * MiB + 5, false, UINT64_MAX, false, true, 0,
       PELLAVOSHELL_S_OK, {MiB, MiB, MiB}},
      {"a short chunk with S_OK reads on until nothing comes", 5, false, UINT64_MAX, false, false, 0,
       PELLAVOSHELL_S_OK, {MiB, MiB}},
      {"an empty stream", 0, false, UINT64_MAX, false, true, 0, PELLAVOSHELL_E_FAIL, {MiB}},
      {"a reported size over 512 MiB only sizes the buffer", 10, false, 0x20000001ull, false, true, 0,
       PELLAVOSHELL_S_OK, {MiB}},
      {"a read failure is returned", 10, false, UINT64_MAX, false, true, static_cast<int32_t>(0x8007001E),
       static_cast<int32_t>(0x8007001E), {MiB}},
      {"512 MiB read without an end", 0, false, 0, true, true, 0, PELLAVOSHELL_E_FAIL, {}},
  };
  for (const InitCase& c : cases) {
    SCOPED_TRACE(c.what);
    Provider pr;
    MemoryStream s;
    s.bytes.assign(c.bytes, 'x');
    s.statFails = c.statFails;
    s.statSize = c.statSize;
    s.endless = c.endless;
    s.falseOnPartial = c.falseOnPartial;
    s.failWith = c.failWith;
    PellavoShellStream stream = s.Stream();
    EXPECT_EQ(PellavoShell_Initialize(pr.p, &stream), c.result);
    if (!c.asks.empty()) {
      EXPECT_EQ(s.asks, c.asks);
    }
    for (uint32_t a : s.asks) EXPECT_LE(a, MiB);
    if (c.endless) {
      EXPECT_EQ(s.asks.size(), 512u);
    }
    if (c.result < 0) {
      PellavoShellBitmap* bmp = nullptr;
      int32_t alpha = 0;
      EXPECT_EQ(PellavoShell_GetThumbnail(pr.p, 96, &bmp, &alpha), PELLAVOSHELL_E_UNEXPECTED);
    }
  }
}

struct SizeCase {
  const char* convertArgs;
  const char* file;
  uint32_t side;
  uint32_t width, height;
};

TEST(ShellProvider, ThumbnailSidesFollowTheAskedSize) {
  const SizeCase cases[] = {
      {"-size 300x200 xc:red", "a.png", 0, 96, 64},           // 0 gives 96
      {"-size 3000x1000 xc:red", "b.png", 4096, 2048, 683},   // capped at 2048
      {"-size 50x40 xc:red", "c.png", 256, 50, 40},           // never enlarged
      {"-size 200x100 xc:blue d.jpg && exiftool -q -Orientation#=6 -overwrite_original", "d.jpg", 96, 48, 96},  // EXIF 6: tall
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.file);
    MemoryStream s;
    s.name = c.file;
    s.bytes = Picture(c.convertArgs, c.file);
    ASSERT_FALSE(s.bytes.empty());
    Provider pr;
    int32_t alpha = 0;
    PellavoShellBitmap* bmp = StreamThumbnail(pr, s, c.side, &alpha);
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(alpha, PELLAVOSHELL_ALPHA_ARGB);
    EXPECT_EQ(bmp->width, c.width);
    EXPECT_EQ(bmp->height, c.height);
    EXPECT_EQ(bmp->stride, c.width * 4);
    // Asked again, the kept bytes decode again to the same picture.
    PellavoShellBitmap* second = nullptr;
    ASSERT_EQ(PellavoShell_GetThumbnail(pr.p, c.side, &second, &alpha), PELLAVOSHELL_S_OK);
    EXPECT_EQ(std::memcmp(bmp->pixels, second->pixels, bmp->stride * bmp->height), 0);
    PellavoShell_FreeBitmap(second);
    PellavoShell_FreeBitmap(bmp);
  }
}

// A large JPEG's thumbnail comes from its 1/8 decode made of the DC terms alone, read over the
// band pool, and has the very pixels of the thumbnail made from libjpeg's own 1/8 decode.
TEST(ShellProvider, ALargeJpegsThumbnailIsReadFromItsDcTermsWithLibjpegsPixels) {
  MemoryStream s;
  s.name = "big.jpg";
  s.bytes = Picture(
      "-size 3200x2400 gradient:red-blue -seed 5 -attenuate 0.5 +noise Gaussian -sampling-factor 2x2 -quality 90",
      "big.jpg");
  ASSERT_FALSE(s.bytes.empty());
  Provider pr;
  int32_t alpha = 0;
  PellavoShellBitmap* bmp = StreamThumbnail(pr, s, 256, &alpha);
  ASSERT_NE(bmp, nullptr);
  EXPECT_GT(vrellcore::LastJpegDcStats().pieces, 0u) << "the DC reader did not run";

  // The same steps with libjpeg decoding the 1/8 picture (no DC scope on this thread).
  vrellcore::ImageData reference;
  const std::vector<std::uint8_t> bytes(s.bytes.begin(), s.bytes.end());
  ASSERT_TRUE(vrellcore::LoadImageFromMemory(bytes.data(), bytes.size(), 256, 256, vrellcore::ScaleMode::Thumb,
                                             reference, nullptr, nullptr, L".jpg"));
  EXPECT_EQ(reference.width, 400u);  // decoded at 1/8
  reference.ApplyOrientation();
  reference.DownscaleToMaxSide(256);
  ASSERT_EQ(bmp->width, reference.width);
  ASSERT_EQ(bmp->height, reference.height);
  for (std::uint32_t y = 0; y < reference.height; ++y)
    ASSERT_EQ(std::memcmp(bmp->pixels + static_cast<std::size_t>(y) * bmp->stride,
                          reference.pixels.get() + static_cast<std::size_t>(y) * reference.stride,
                          static_cast<std::size_t>(reference.width) * 4),
              0)
        << "row " << y;
  PellavoShell_FreeBitmap(bmp);
}

// An archive's cover from its bytes, and from its file when the stream names one: then only
// the first chunk is read.
TEST(ShellProvider, ArchiveCoverFromTheBytesOrFromTheFile) {
  const std::string dir = shellfix::Folder("book");
  ASSERT_TRUE(shellfix::In(dir, "convert -size 30x90 xc:blue 9.png && head -c 3000000 /dev/urandom > 8.bin"
                                " && convert -size 64x48 xc:red 10.png && zip -q -0 b.cbz 10.png 8.bin 9.png"));
  const std::string path = dir + "/b.cbz";
  for (bool byPath : {false, true}) {
    SCOPED_TRACE(byPath ? "by path" : "by bytes");
    MemoryStream s;
    s.name = "b.cbz";
    s.bytes = shellfix::ReadBytes(path);
    PellavoShellStream stream = s.Stream();
    if (byPath) stream.path = path.c_str();
    Provider pr;
    ASSERT_EQ(PellavoShell_Initialize(pr.p, &stream), PELLAVOSHELL_S_OK);
    EXPECT_EQ(s.asks.size(), byPath ? 1u : 3u);
    PellavoShellBitmap* bmp = nullptr;
    int32_t alpha = 0;
    ASSERT_EQ(PellavoShell_GetThumbnail(pr.p, 256, &bmp, &alpha), PELLAVOSHELL_S_OK);
    EXPECT_EQ(bmp->width, 30u);
    EXPECT_EQ(bmp->height, 90u);
    PellavoShell_FreeBitmap(bmp);
  }
}

// A cover comes from an archive of any size: one with a path is opened from its file after
// its first chunk, whatever size it reports (here 663 MB, past what is ever read into memory).
TEST(ShellProvider, ArchivesOfAnySizeGiveTheirCoverFromTheFile) {
  const std::string dir = shellfix::Folder("bigbook");
  ASSERT_TRUE(shellfix::In(dir, "convert -size 40x60 xc:green 1.png && zip -q -0 big.cbz 1.png"));
  const std::string path = dir + "/big.cbz";
  MemoryStream s;
  s.name = "big.cbz";
  s.bytes = shellfix::ReadBytes(path);
  s.statSize = 663ull * 1000 * 1000;
  Provider pr;
  PellavoShellBitmap* bmp = FileThumbnail(pr, s, path);
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(bmp->width, 40u);
  EXPECT_EQ(bmp->height, 60u);
  PellavoShell_FreeBitmap(bmp);
}

// A PSD of any size gives its thumbnail from its file, reduced while it is read: here a raw
// 14000 x 14000 RGB canvas of 588 MB (mostly a hole in a sparse file) whose top tenth is red.
TEST(ShellProvider, PsdOverTheStreamLimitIsReadFromItsFile) {
  const uint32_t side = 14000;
  const std::string dir = shellfix::Folder("bigpsd");
  const std::string path = dir + "/vast.psd";
  std::string head = "8BPS";
  const auto put = [&head](uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) head.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  put(1, 2), put(0, 6), put(3, 2), put(side, 4), put(side, 4), put(8, 2), put(3, 2);
  put(0, 4), put(0, 4), put(0, 4), put(0, 2);  // empty sections, raw merged image
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(head.data(), 1, head.size(), f);
  const std::string red(side, '\xFF');
  for (uint32_t y = 0; y < side / 10; ++y) std::fwrite(red.data(), 1, red.size(), f);
  ASSERT_EQ(ftruncate(fileno(f), static_cast<off_t>(head.size() + 3ull * side * side)), 0);
  ASSERT_EQ(std::fclose(f), 0);

  MemoryStream s;
  s.name = "vast.psd";
  s.bytes = head;
  s.statSize = head.size() + 3ull * side * side;
  Provider pr;
  PellavoShellBitmap* bmp = FileThumbnail(pr, s, path);
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(bmp->width, 256u);
  EXPECT_EQ(bmp->height, 256u);
  const uint8_t* top = bmp->pixels;
  const uint8_t* bottom = bmp->pixels + static_cast<size_t>(bmp->height - 1) * bmp->stride;
  EXPECT_EQ(top[2], 255);  // BGRA: red
  EXPECT_EQ(top[1], 0);
  EXPECT_EQ(bottom[2], 0);
  EXPECT_EQ(bottom[3], 255);
  PellavoShell_FreeBitmap(bmp);
  std::remove(path.c_str());
}

TEST(ShellProvider, UndecodableBytesFailWithoutABitmap) {
  MemoryStream s;
  s.name = "broken.png";
  s.bytes = Picture("-size 64x64 xc:red", "e.png").substr(0, 60);
  Provider pr;
  PellavoShellStream stream = s.Stream();
  ASSERT_EQ(PellavoShell_Initialize(pr.p, &stream), PELLAVOSHELL_S_OK);
  PellavoShellBitmap* bmp = reinterpret_cast<PellavoShellBitmap*>(1);
  int32_t alpha = 0;
  EXPECT_EQ(PellavoShell_GetThumbnail(pr.p, 96, &bmp, &alpha), PELLAVOSHELL_E_FAIL);
  EXPECT_EQ(bmp, nullptr);
}

// The stream's memory keeps every byte as it grows from the heap into its own mappings,
// and a block of 2 MiB or more starts on a 2 MiB boundary (where huge pages can back it).
TEST(ShellProvider, StreamBytesKeepTheirContentAcrossGrowth) {
  std::vector<uint8_t, vrellshell::StreamAllocator<uint8_t>> bytes;
  for (const size_t size : {size_t{4096}, size_t{3} << 20, size_t{9} << 20}) {
    SCOPED_TRACE(size);
    const size_t before = bytes.size();
    bytes.resize(size);
    for (size_t i = before; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
    for (size_t i = 0; i < size; i += 4093) ASSERT_EQ(bytes[i], static_cast<uint8_t>(i * 7 + (i >> 12))) << i;
    if (bytes.capacity() >= vrellshell::kHugeBlock) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bytes.data()) % vrellshell::kHugeBlock, 0u);
    }
  }
  bytes.clear();
  bytes.shrink_to_fit();
  EXPECT_EQ(bytes.capacity(), 0u);
}

}  // namespace
