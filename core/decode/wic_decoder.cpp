/*
 * Decodes the first frame of an image through the platform imaging component into pixels reduced
 * to the box and the memory budget. DecodeWicFromMemory and DecodeWicFromPath each take a
 * reference on one shared factory, create a decoder and pass both to DecodeWicFrame. That function
 * scales the frame, then either tone-maps it or converts it to premultiplied BGRA and applies the
 * embedded ICC profile, looking in the BMP header itself when the frame reports no colour
 * contexts. The shared factory is created on first use under a mutex and is not created again once
 * CloseSharedWicFactory has run.
 */
#include "core/decode/wic_decoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/image_budget.h"
#include "core/base/perf_log.h"
#include "core/decode/color_convert.h"
#include "core/decode/color_target.h"
#include "core/decode/decode_context.h"
#include "core/decode/wic_hdr.h"
#include "platform/fs/read_open.h"
#include "platform/text/text.h"

namespace vrellcore {

namespace img = plat::imaging;

namespace {

constexpr uint64_t kReductionBudgetCap = 0x7FFF0000ull;
constexpr size_t kMaxContexts = 4;
constexpr uint64_t kMaxContextProfile = 16777216ull;
// The 14-byte BMP file header plus the 124-byte V5 info header.
constexpr uint64_t kBmpHeaderBytes = 138;
constexpr uint64_t kReadChunk = 1048576;
constexpr uint32_t kProfileEmbedded = 0x4D424544;  // "MBED"
constexpr uint32_t kProfileLinked = 0x4C494E4B;    // "LINK"

// Gives back the reference taken by AcquireWicFactory on every return path. Declare it before the
// decoder, so that the decoder is destroyed first.
struct FactoryRef {
  img::Factory* f;
  ~FactoryRef() {
    if (f) f->Release();
  }
};

uint32_t Le32(const uint8_t* p) { return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
// ICC profiles store numbers with the high byte first, unlike BMP headers, so the two readers are
// not interchangeable.
uint32_t Be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

const char* BmpWhy(BmpProfileResult r) {
  switch (r) {
    case BmpProfileResult::Linked: return "linked";
    case BmpProfileResult::BadOffset: return "bad-offset";
    case BmpProfileResult::BadSize: return "bad-size";
    case BmpProfileResult::NoAcsp: return "no-acsp";
    case BmpProfileResult::NotRgb: return "not-rgb";
    default: return "";
  }
}

// Steps 1-4 of the header test on the first 138 bytes; the profile read is the caller's.
BmpProfileResult CheckBmpHeader(uint64_t fileSize, const uint8_t* h, uint64_t& offset, uint64_t& size) {
  if (fileSize < kBmpHeaderBytes || h[0] != 'B' || h[1] != 'M' || Le32(h + 14) != 124) return BmpProfileResult::None;
  const uint32_t type = Le32(h + 70);
  if (type == kProfileLinked) return BmpProfileResult::Linked;
  if (type != kProfileEmbedded) return BmpProfileResult::None;
  // The stored offset counts from the info header, which starts at byte 14 of the file; that is
  // why 14 is added wherever the offset is used.
  offset = Le32(h + 126);
  size = Le32(h + 130);
  // The lower bound is the length of an ICC header. CheckProfile relies on it when it reads fixed
  // positions without testing the length.
  if (size < 128 || size > 16777216) return BmpProfileResult::BadSize;
  // In a 3000-byte file, offset 2000 with size 900 ends at 2914 and passes, while size 1000 ends
  // at 3014 and is a bad offset. fileSize - 14 cannot wrap, as files under 138 bytes were turned
  // away above.
  if (offset < 124 || offset > fileSize - 14 || 14 + offset + size > fileSize) return BmpProfileResult::BadOffset;
  return BmpProfileResult::Found;
}

// Needs at least 128 bytes in icc. A result other than Found may leave the bytes in place, so
// callers must go by the result and not by whether icc is empty.
BmpProfileResult CheckProfile(std::vector<uint8_t>& icc) {
  if (std::memcmp(icc.data() + 36, "acsp", 4) != 0) {
    icc.clear();
    return BmpProfileResult::NoAcsp;
  }
  const uint32_t own = Be32(icc.data());
  if (own < 128 || own > icc.size()) return BmpProfileResult::BadSize;
  if (std::memcmp(icc.data() + 16, "RGB ", 4) != 0) return BmpProfileResult::NotRgb;
  // The profile's own length wins over the BMP's: if the header gives 3200 bytes and the profile
  // says 3144, the last 56 are dropped.
  icc.resize(own);
  return BmpProfileResult::Found;
}

// The component keeps to the image memory budget and stops when the request is cancelled.
img::DecodeLimits WicLimits(const CancelToken* cancel) {
  img::DecodeLimits lim;
  lim.memoryBytes = std::min<uint64_t>(ImageMemoryBudget(), kReductionBudgetCap);
  // The lambda keeps the bare token pointer, so the token must outlive the decoder. Both callers
  // here hold the decoder as a local, which ensures it.
  if (cancel) lim.stop = [cancel] { return IsCancelled(cancel); };
  return lim;
}

}  // namespace

WicFactoryHolder::~WicFactoryHolder() {
  if (factory) factory->Release();
}

WicFactoryHolder& SharedWicFactory() {
  static WicFactoryHolder holder;
  return holder;
}

// The caller owns the returned reference and must release it. The result is null after closing or
// when creation fails; a failed creation is tried again on the next call, since nothing is stored.
img::Factory* AcquireWicFactory() {
  WicFactoryHolder& h = SharedWicFactory();
  std::lock_guard<std::mutex> lock(h.mutex);
  if (!h.factory && !h.closed) h.factory = img::CreateFactory();
  if (h.factory) h.factory->AddRef();
  return h.factory;
}

void CloseSharedWicFactory() {
  WicFactoryHolder& h = SharedWicFactory();
  std::lock_guard<std::mutex> lock(h.mutex);
  // This drops just the holder's reference, so a decode still running keeps the factory alive
  // through its own. Clearing the pointer keeps the holder's destructor from releasing it twice.
  if (h.factory) h.factory->Release();
  h.factory = nullptr;
  h.closed = true;
}

// Fills the whole buffer or returns false. pread may return less than asked, so the loop advances
// by what arrived; a read of 2.5 MiB takes at least three rounds. An error and an early end of
// file both count as failure, and the buffer may then be partly written. The descriptor's own
// position does not move.
bool ReadFileAt(int file, uint64_t offset, void* buffer, uint64_t size) {
  uint8_t* b = static_cast<uint8_t*>(buffer);
  while (size > 0) {
    const size_t n = static_cast<size_t>(std::min(size, kReadChunk));
    const ssize_t got = pread(file, b, n, static_cast<off_t>(offset));
    if (got <= 0) return false;
    b += got;
    offset += static_cast<uint64_t>(got);
    size -= static_cast<uint64_t>(got);
  }
  return true;
}

BmpProfileResult ParseBmpV5ProfileInMemory(uint64_t fileSize, const uint8_t* bytes, uint64_t bytesSize,
                                           std::vector<uint8_t>& icc) {
  icc.clear();
  if (!bytes || bytesSize < kBmpHeaderBytes) return BmpProfileResult::None;
  uint64_t offset = 0, size = 0;
  // The smaller of the two sizes is used, so the profile range is checked against bytes that are
  // really in memory.
  const BmpProfileResult r = CheckBmpHeader(std::min(fileSize, bytesSize), bytes, offset, size);
  if (r != BmpProfileResult::Found) return r;
  try {
    icc.assign(bytes + 14 + offset, bytes + 14 + offset + size);
  } catch (...) {
    icc.clear();
    return BmpProfileResult::None;
  }
  return CheckProfile(icc);
}

BmpProfileResult ParseBmpV5ProfileInFile(uint64_t fileSize, int file, std::vector<uint8_t>& icc) {
  icc.clear();
  uint8_t head[kBmpHeaderBytes];
  if (fileSize < kBmpHeaderBytes || !ReadFileAt(file, 0, head, sizeof head)) return BmpProfileResult::None;
  uint64_t offset = 0, size = 0;
  const BmpProfileResult r = CheckBmpHeader(fileSize, head, offset, size);
  if (r != BmpProfileResult::Found) return r;
  try {
    icc.resize(static_cast<size_t>(size));
  } catch (...) {
    icc.clear();
    return BmpProfileResult::None;
  }
  // A failed read is reported as a bad offset, for instance when the file has become shorter since
  // its size was taken.
  if (!ReadFileAt(file, 14 + offset, icc.data(), size)) {
    icc.clear();
    return BmpProfileResult::BadOffset;
  }
  return CheckProfile(icc);
}

bool ReadBmpV5Profile(img::Decoder* decoder, const WicSource& source, std::vector<uint8_t>& icc) {
  icc.clear();
  if (!decoder || decoder->ContainerFormat() != img::Container::Bmp) return false;
  BmpProfileResult r = BmpProfileResult::None;
  if (source.data && source.size) {
    r = ParseBmpV5ProfileInMemory(source.size, source.data, source.size, icc);
  } else if (source.path) {
    int fd = -1;
    struct stat st {};
    // A failed open returns without closing; after a successful one the descriptor belongs to this
    // function and is closed below on the single path out.
    if (plat::OpenRegularForRead(plat::PathToOs(source.path), &fd, &st) != plat::ReadOpen::Ok) return false;
    if (st.st_size >= 1) r = ParseBmpV5ProfileInFile(static_cast<uint64_t>(st.st_size), fd, icc);
    close(fd);
  }
  if (r == BmpProfileResult::Found) {
    perf::Log("decode", "bmp v5 icc %zuB", icc.size());
    return true;
  }
  if (r != BmpProfileResult::None) perf::Log("decode", "bmp v5 profile ignored why=%s", BmpWhy(r));
  // A rejected profile can still sit in icc at this point, and DecodeWicFrame would apply whatever
  // is not empty.
  icc.clear();
  return false;
}

// Takes the first usable profile among the first four contexts. contextCount reports how many
// there are in total, usable or not: with six contexts of which the first is empty, icc gets the
// second and the count is 6. DecodeWicFrame needs that difference between no contexts and none
// usable.
bool ReadWicIccProfile(img::Factory*, img::Frame* frame, std::vector<uint8_t>& icc, uint32_t& contextCount) {
  icc.clear();
  contextCount = 0;
  if (!frame) return false;
  const auto& contexts = frame->ColorContexts();
  if (contexts.empty()) return false;
  contextCount = static_cast<uint32_t>(contexts.size());
  const size_t n = std::min(contexts.size(), kMaxContexts);
  for (size_t i = 0; i < n; ++i) {
    const auto& p = contexts[i];
    if (p.empty() || p.size() > kMaxContextProfile) continue;
    try {
      icc = p;
    } catch (...) {
      icc.clear();
      continue;
    }
    return true;
  }
  icc.clear();
  return false;
}

bool DecodeWicFrame(img::Factory* factory, img::Decoder* decoder, const WicSource& source, uint32_t maxW,
                    uint32_t maxH, ScaleMode mode, ImageData& out, const CancelToken* cancel) {
  if (!factory || !decoder) return false;
  std::unique_ptr<img::Frame> frame = decoder->GetFrame(0);
  if (!frame) return false;
  const uint32_t W = frame->Width(), H = frame->Height();
  if (W == 0 || H == 0) return false;

  bool reduce = false;
  uint64_t tw = W, th = H;
  if (maxW != 0 && maxH != 0 && (W > maxW || H > maxH)) {
    // Example: 4000 x 3000 in a 1000 x 1000 box gives s = 0.25, so tw x th is 1000 x 750 or
    // 3,000,000 bytes. With a budget of 750,000, f becomes sqrt(0.25) = 0.5, the final scale s2 is
    // 0.125 and the scaler makes 500 x 375.
    const float s = std::min(static_cast<float>(maxH) / H, static_cast<float>(maxW) / W);
    tw = std::max<uint64_t>(1, static_cast<uint64_t>(W * s));
    th = std::max<uint64_t>(1, static_cast<uint64_t>(H * s));
    reduce = true;
  }
  const uint64_t budget = std::min<uint64_t>(ImageMemoryBudget(), kReductionBudgetCap);
  float f = 1.0f;
  if (budget != 0 && tw * th * 4 > budget) {
    f = static_cast<float>(std::sqrt(static_cast<double>(budget) / static_cast<double>(tw * th * 4)));
    reduce = true;
  }
  img::BitmapSource* src = frame.get();
  std::unique_ptr<img::BitmapSource> scaler;
  if (reduce) {
    float s2 = 1.0f;
    // Clamped to 1 because this branch also runs when the picture fits the box and only the budget
    // asks for a reduction; the box must not enlarge it.
    if (maxW != 0 && maxH != 0) s2 = std::min(1.0f, std::min(static_cast<float>(maxH) / H, static_cast<float>(maxW) / W));
    s2 = s2 * f;
    const uint32_t C = std::max<uint32_t>(1, static_cast<uint32_t>(static_cast<float>(W) * s2));
    const uint32_t D = std::max<uint32_t>(1, static_cast<uint32_t>(static_cast<float>(H) * s2));
    scaler = factory->CreateScaler(*frame, C, D,
                                   mode == ScaleMode::Within ? img::Interpolation::Linear : img::Interpolation::Fant,
                                   decoder->Limits().stop);
    if (scaler) src = scaler.get();
  }
  // The codec's working memory shares the budget with the picture it produces.
  {
    // With a budget of 64,000,000 bytes and a 3,000,000-byte picture the codec is left 61,000,000.
    // Limits() gives a reference, so this changes the decoder's own setting, and the min means it
    // can only tighten it. It has to happen before the pixels are pulled through src.
    const uint64_t outBytes = static_cast<uint64_t>(src->Width()) * src->Height() * 4;
    img::DecodeLimits& lim = decoder->Limits();
    lim.memoryBytes = std::min(lim.memoryBytes, budget > outBytes ? budget - outBytes : 0);
  }

  // Display-encoded float samples are an ordinary picture for the 8-bit rendition: the plain
  // conversion maps them as they stand and colour management applies their profile.
  if (!src->DisplayEncoded() && ToneMapWicHdrFrame(src, out, cancel)) {
    out.srcWidth = W;
    out.srcHeight = H;
    out.orientation = 1;
    out.animated = false;
    // The plane is built from the unscaled frame, not from src. Its outcome is not checked, so the
    // 8-bit picture counts as decoded either way.
    if (ThreadMayBuildHdr(nullptr)) AttachWicHdrPlane(factory, frame.get(), out, cancel);
    return true;
  }

  const uint64_t w = src->Width(), h = src->Height();
  // The sides are checked before the product, which is computed in 64 bits, so the byte count
  // tested is the one allocated below.
  if (w == 0 || h == 0 || w > kMaxImageSide || h > kMaxImageSide || w * h * 4 > kMaxImageBytes) return false;
  std::shared_ptr<uint8_t[]> px = AllocatePixels(w * h * 4);
  if (!px) return false;
  if (!img::ConvertToPbgra(*src, px.get(), static_cast<size_t>(w) * 4, decoder->Limits().stop)) return false;

  const img::Container c = decoder->ContainerFormat();
  const bool animated = (c == img::Container::Gif || c == img::Container::Png) && decoder->FrameCount() > 1;

  // Animated pictures are left unconverted here, whatever profile they carry.
  if (colorManagementOn.load(std::memory_order_acquire) && !animated) {
    const double t0 = perf::NowMs();
    std::vector<uint8_t> icc;
    uint32_t contexts = 0;
    ReadWicIccProfile(factory, frame.get(), icc, contexts);
    perf::Log("decode", "wic colorctx n=%u icc=%zuB %.3fms", contexts, icc.size(), perf::NowMs() - t0);
    // The BMP header is consulted only when the frame has no contexts at all. Contexts that exist
    // but cannot be used do not lead here.
    if (icc.empty() && contexts == 0) ReadBmpV5Profile(decoder, source, icc);
    if (!icc.empty()) {
      // The pixels are already premultiplied by ConvertToPbgra, so this variant is needed rather
      // than the one for straight alpha. A profile that cannot be applied is just logged, and the
      // picture is still returned.
      const bool applied = ApplyIccProfilePremultiplied(px.get(), static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                                                        static_cast<int32_t>(w * 4), icc.data(), icc.size());
      perf::Log("decode", "wic icc %zuB applied=%d", icc.size(), applied ? 1 : 0);
    }
  }

  out.pixels = std::move(px);
  out.width = static_cast<uint32_t>(w);
  out.height = static_cast<uint32_t>(h);
  out.stride = static_cast<uint32_t>(w * 4);
  out.srcWidth = W;
  out.srcHeight = H;
  out.orientation = 1;
  out.animated = animated;
  // Runs last because the plane is attached to `out`, whose pixels and sizes must be in place by
  // then.
  if (ThreadMayBuildHdr(nullptr)) AttachWicHdrPlane(factory, frame.get(), out, cancel);
  return true;
}

bool DecodeWicFromMemory(const uint8_t* data, uint64_t size, uint32_t maxW, uint32_t maxH, ScaleMode mode,
                         ImageData& out, const CancelToken* cancel) {
  if (!data || size == 0 || size > 0xFFFFFFFFull) return false;
  FactoryRef ref{AcquireWicFactory()};
  if (!ref.f) return false;
  std::unique_ptr<img::Decoder> decoder =
      ref.f->CreateDecoderFromMemory(data, static_cast<size_t>(size), WicLimits(cancel));
  if (!decoder) return false;
  // WicSource only borrows the pointer, and the BMP fallback reads the profile from it, so the
  // data must stay valid until the call returns.
  return DecodeWicFrame(ref.f, decoder.get(), WicSource{data, size, nullptr}, maxW, maxH, mode, out, cancel);
}

bool DecodeWicFromPath(const std::wstring& path, uint32_t maxW, uint32_t maxH, ScaleMode mode, ImageData& out,
                       const CancelToken* cancel) {
  FactoryRef ref{AcquireWicFactory()};
  if (!ref.f) return false;
  std::unique_ptr<img::Decoder> decoder = ref.f->CreateDecoderFromFilename(path, WicLimits(cancel));
  if (!decoder) return false;
  // With no bytes at hand, the BMP fallback opens the path a second time to read the header and
  // the profile.
  return DecodeWicFrame(ref.f, decoder.get(), WicSource{nullptr, 0, path.c_str()}, maxW, maxH, mode, out, cancel);
}

}  // namespace vrellcore
