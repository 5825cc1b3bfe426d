// JPEG XR through jxrlib, decoded from memory (its memory stream) and whole: the library
// copies rectangles of whole macroblock rows, and a frame is converted once. Float,
// half and fixed-point pixel formats keep their layout; everything else becomes BGRA.
#include "platform/imaging/codecs.h"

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

}  // namespace

std::unique_ptr<Decoder> OpenJpegXr(const uint8_t* data, size_t size) {
  WMPStream* stream = nullptr;
  if (CreateWS_Memory(&stream, const_cast<uint8_t*>(data), size) != WMP_errSuccess) return nullptr;
  PKImageDecode* dec = nullptr;
  PKFormatConverter* conv = nullptr;
  struct Cleanup {
    WMPStream*& s;
    PKImageDecode*& d;
    PKFormatConverter*& c;
    ~Cleanup() {
      if (c) c->Release(&c);
      if (d) d->Release(&d);  // also closes the stream it was given
      else if (s) s->Close(&s);
    }
  } cleanup{stream, dec, conv};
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
  const bool keep = KeepsLayout(fmt);
  if (!keep) fmt = kFormat32bppBGRA;
  const uint32_t bpp = BytesPerPixel(fmt);
  std::vector<uint8_t> px;
  try {
    px.resize(static_cast<size_t>(w) * h * bpp);
  } catch (...) {
    return nullptr;
  }
  PKRect rect{0, 0, w, h};
  const U32 stride = static_cast<U32>(w) * bpp;
  if (keep) {
    if (dec->Copy(dec, &rect, px.data(), stride) != WMP_errSuccess) return nullptr;
  } else {
    PKCodecFactory* cf = nullptr;
    if (PKCreateCodecFactory(&cf, WMP_SDK_VERSION) != WMP_errSuccess) return nullptr;
    const ERR e = cf->CreateFormatConverter(&conv);
    cf->Release(&cf);
    if (e != WMP_errSuccess) return nullptr;
    if (conv->Initialize(conv, dec, nullptr, GUID_PKPixelFormat32bppBGRA) != WMP_errSuccess) return nullptr;
    if (conv->Copy(conv, &rect, px.data(), stride) != WMP_errSuccess) return nullptr;
    // Formats without alpha leave the fourth byte unset.
    const bool alpha = std::memcmp(&native, &GUID_PKPixelFormat32bppBGRA, sizeof native) == 0 ||
                       std::memcmp(&native, &GUID_PKPixelFormat32bppRGBA, sizeof native) == 0;
    if (!alpha) fmt = kFormat32bppBGR;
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
