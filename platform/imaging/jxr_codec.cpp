// JPEG XR through jxrlib, decoded from memory (its memory stream) and whole: the library
// copies rectangles of whole macroblock rows, and a frame is converted once. Float,
// half and fixed-point pixel formats keep their layout; 8-bit gray, RGB and RGBA become BGRA.
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cerrno>

#include "platform/imaging/codecs.h"
#include "platform/log/layer_log.h"

// The library's header defines min and max as macros: it comes after the standard ones.
#include <JXRGlue.h>
#undef min
#undef max

namespace plat::imaging::detail {

namespace {

PixelFormat FromGuid(const PKPixelFormatGUID& g) {
  PixelFormat f;
  f.d1 = g.Data1, f.d2 = g.Data2, f.d3 = g.Data3;
  std::memcpy(f.d4, g.Data4, 8);
  return f;
}

bool KeepsLayout(const PixelFormat& f) {
  return IsFloatFormat(f) && f != kFormat32bppRGBE;
}

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) { return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

// The library asserts (and so aborts the process) on several malformed directory entries
// instead of failing. The first directory is checked here before the library sees it:
// known entry types, data inside the file, an orientation below 8, and descriptive
// entries of the type and termination the library takes for granted.
bool JxrDirectoryLooksSane(const uint8_t* d, size_t n) {
  static const uint8_t typeSize[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  if (n < 8) return false;
  const uint32_t ifd = Le32(d + 4);
  if (ifd < 8 || ifd > n - 2) return false;
  const uint32_t count = Le16(d + ifd);
  if (count == 0 || static_cast<uint64_t>(ifd) + 2 + count * 12ull + 4 > n) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = d + ifd + 2 + i * 12;
    const uint16_t tag = Le16(e), type = Le16(e + 2);
    const uint32_t num = Le32(e + 4), value = Le32(e + 8);
    if (type < 1 || type > 12) return false;
    const uint64_t bytes = static_cast<uint64_t>(num) * typeSize[type];
    const uint8_t* payload = e + 8;
    if (bytes > 4) {
      if (value > n || bytes > n - value) return false;
      payload = d + value;
    }
    switch (tag) {
      case 0xBC02:  // orientation
        if (value >= 8) return false;
        break;
      case 0x010D: case 0x010E: case 0x010F: case 0x0110: case 0x011D:  // descriptive texts
      case 0x0131: case 0x0132: case 0x013B: case 0x013C: case 0x8298:
        if (type != 2 || num == 0 || payload[num - 1] != 0) return false;
        break;
      case 0x4746: case 0x4749: case 0x0129:  // ratings, page number
        if (type != 3) return false;
        break;
      case 0x9C9C:  // caption, UTF-16 bytes
        if (type != 1 || num < 2 || (num & 1) || payload[num - 1] != 0 || payload[num - 2] != 0) return false;
        break;
      default:
        break;
    }
  }
  return true;
}

// jxrlib reads out of bounds on some damaged entropy-coded data (wild reads inside its
// macroblock decoder that no check of the file's structure can foresee). The pixel decode
// therefore runs in a forked child that writes into a shared mapping: a crash there is a
// failed decode, not a dead viewer. The header was already read in this process, so the
// child only runs the library's copy and then leaves without running any exit handler.
bool CopyInChild(PKImageDecode* dec, const PKRect& rect, uint8_t* out, size_t bytes, U32 stride) {
  void* shared = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (shared == MAP_FAILED) return false;
  const pid_t pid = fork();
  if (pid == 0) {
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(sig, SIG_DFL);
    PKRect r = rect;
    const bool ok = dec->Copy(dec, &r, static_cast<U8*>(shared), stride) == WMP_errSuccess;
    _exit(ok ? 0 : 1);
  }
  bool ok = false;
  if (pid > 0) {
    int status = 0;
    pid_t got;
    do {
      got = waitpid(pid, &status, 0);
    } while (got < 0 && errno == EINTR);
    ok = got == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (got == pid && WIFSIGNALED(status))
      plat::detail::LayerLog("imaging", "jxr decoder died sig=%d - damaged file", WTERMSIG(status));
    if (ok) std::memcpy(out, shared, bytes);
  }
  munmap(shared, bytes);
  return ok;
}

}  // namespace

std::unique_ptr<Decoder> OpenJpegXr(const uint8_t* data, size_t size, const std::shared_ptr<DecodeLimits>& limits) {
  if (!JxrDirectoryLooksSane(data, size)) return nullptr;
  WMPStream* stream = nullptr;
  if (CreateWS_Memory(&stream, const_cast<uint8_t*>(data), size) != WMP_errSuccess) return nullptr;
  PKImageDecode* dec = nullptr;
  struct Cleanup {
    WMPStream*& s;
    PKImageDecode*& d;
    ~Cleanup() {
      if (d) d->Release(&d);  // the decoder does not own a stream it was handed
      if (s) s->Close(&s);
    }
  } cleanup{stream, dec};
  if (PKImageDecode_Create_WMP(&dec) != WMP_errSuccess) return nullptr;
  if (dec->Initialize(dec, stream) != WMP_errSuccess) return nullptr;
  PKPixelFormatGUID native;
  I32 w = 0, h = 0;
  if (dec->GetPixelFormat(dec, &native) != WMP_errSuccess || dec->GetSize(dec, &w, &h) != WMP_errSuccess) return nullptr;
  if (!SizeOk(static_cast<uint64_t>(w), static_cast<uint64_t>(h))) return nullptr;
  U32 frames = 1;
  dec->GetFrameCount(dec, &frames);
  std::vector<std::vector<uint8_t>> profiles;
  U32 iccLen = 0;
  if (dec->GetColorContext(dec, nullptr, &iccLen) == WMP_errSuccess && iccLen > 0 && iccLen <= (16u << 20)) {
    std::vector<uint8_t> icc(iccLen);
    if (dec->GetColorContext(dec, icc.data(), &iccLen) == WMP_errSuccess) profiles.push_back(std::move(icc));
  }
  PixelFormat fmt = FromGuid(native);
  // 8-bit layouts are copied as coded and rearranged here; the library has no converter
  // from all of them to BGRA.
  auto same = [&](const PKPixelFormatGUID& g) { return std::memcmp(&native, &g, sizeof native) == 0; };
  int layout = 0;  // bytes per pixel of an 8-bit layout handled below
  bool rgbOrder = false, alpha = false;
  if (same(GUID_PKPixelFormat24bppBGR)) layout = 3;
  else if (same(GUID_PKPixelFormat24bppRGB)) layout = 3, rgbOrder = true;
  else if (same(GUID_PKPixelFormat32bppBGR)) layout = 4;
  else if (same(GUID_PKPixelFormat32bppBGRA)) layout = 4, alpha = true;
  else if (same(GUID_PKPixelFormat32bppRGBA)) layout = 4, alpha = true, rgbOrder = true;
  else if (same(GUID_PKPixelFormat8bppGray)) layout = 1;
  if (layout == 0 && !KeepsLayout(fmt)) return nullptr;
  const uint32_t codedBpp = layout ? static_cast<uint32_t>(layout) : BytesPerPixel(fmt);
  if (!WholeFrameOk(w, (static_cast<uint64_t>(h) + 15) / 16 * 16, std::max<uint32_t>(codedBpp, 4))) return nullptr;
  // The frame is held whole, so its copies are working memory within the decode's limit,
  // refused before the library decodes anything: the coded rows (padded to macroblocks)
  // beside the child's shared copy of them, then beside the picture, then the picture
  // beside the copy a frame hands out.
  const uint64_t codedBytes = static_cast<uint64_t>(w) * ((static_cast<uint64_t>(h) + 15) / 16 * 16) * codedBpp;
  const uint64_t frameBytes = static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * (layout ? 4 : codedBpp);
  if (std::max({2 * codedBytes, codedBytes + frameBytes, 2 * frameBytes}) > limits->memoryBytes) return nullptr;
  std::vector<uint8_t> coded;
  try {
    // Rows are padded to whole macroblocks of 16 by the decoder's copy.
    coded.resize(static_cast<size_t>(w) * ((h + 15) / 16 * 16) * codedBpp);
  } catch (...) {
    return nullptr;
  }
  PKRect rect{0, 0, w, h};
  const U32 codedStride = static_cast<U32>(w) * codedBpp;
  if (!CopyInChild(dec, rect, coded.data(), coded.size(), codedStride)) return nullptr;
  std::vector<uint8_t> px;
  if (layout == 0) {
    coded.resize(static_cast<size_t>(codedStride) * h);
    px.swap(coded);
  } else {
    fmt = alpha ? kFormat32bppBGRA : kFormat32bppBGR;
    try {
      px.resize(static_cast<size_t>(w) * h * 4);
    } catch (...) {
      return nullptr;
    }
    for (size_t i = 0, n = static_cast<size_t>(w) * h; i < n; ++i) {
      const uint8_t* s = &coded[i * layout];
      uint8_t* d = &px[i * 4];
      if (layout == 1) {
        d[0] = d[1] = d[2] = s[0];
      } else {
        d[0] = s[rgbOrder ? 2 : 0], d[1] = s[1], d[2] = s[rgbOrder ? 0 : 2];
      }
      d[3] = alpha ? s[3] : 255;
    }
  }
  auto shared = std::make_shared<std::vector<uint8_t>>(std::move(px));
  auto ctx = std::make_shared<std::vector<std::vector<uint8_t>>>(std::move(profiles));
  const uint32_t W = static_cast<uint32_t>(w), H = static_cast<uint32_t>(h);
  return MakeDecoder(Container::JpegXr, frames, [W, H, fmt, shared, ctx](uint32_t i) -> std::unique_ptr<Frame> {
    if (i != 0) return nullptr;
    return std::make_unique<MemoryFrame>(W, H, fmt, *shared, *ctx);
  });
}

}  // namespace plat::imaging::detail
