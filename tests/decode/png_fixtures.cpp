/*
 * Produces PNG files in memory for tests. EncodePng turns a PngSpec into a file through libspng,
 * and the solid and 8-bit helpers only fill in a spec for it. Chunk, Zlib and InsertAfterIhdr work
 * on raw bytes, so a test can add chunks, valid or not, to a finished file without the encoder
 * checking them.
 */
#include "tests/decode/png_fixtures.h"

#include <libdeflate.h>
#include <spng.h>

#include <cstring>
#include <stdexcept>

namespace pngfix {

Bytes EncodePng(const PngSpec& s) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{s.width, s.height, s.bitDepth, s.colorType, 0, 0, static_cast<uint8_t>(s.interlaced ? 1 : 0)};
  spng_set_ihdr(ctx, &ihdr);
  if (!s.palette.empty()) {
    spng_plte plte{};
    plte.n_entries = static_cast<uint32_t>(s.palette.size() / 3);
    for (uint32_t i = 0; i < plte.n_entries; ++i)
      plte.entries[i] = {s.palette[i * 3], s.palette[i * 3 + 1], s.palette[i * 3 + 2], 255};
    spng_set_plte(ctx, &plte);
  }
  if (!s.trns.empty()) {
    spng_trns trns{};
    trns.n_type3_entries = static_cast<uint32_t>(s.trns.size());
    // The target array holds 256 entries, so `trns` must not be longer. It may be shorter than the
    // palette, which leaves the remaining entries opaque.
    std::memcpy(trns.type3_alpha, s.trns.data(), s.trns.size());
    spng_set_trns(ctx, &trns);
  }
  if (!s.icc.empty()) {
    spng_iccp iccp{};
    std::strcpy(iccp.profile_name, "icc");
    iccp.profile_len = s.icc.size();
    // The cast only satisfies a non-const field. The profile must stay alive until the encode call
    // below.
    iccp.profile = const_cast<char*>(reinterpret_cast<const char*>(s.icc.data()));
    spng_set_iccp(ctx, &iccp);
  }
  const int r = spng_encode_image(ctx, s.samples.data(), s.samples.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  size_t len = 0;
  int err = 0;
  // The buffer passes to the caller, so it outlives the context and is released with free. Freeing
  // the context before the throw keeps the error path from leaking it.
  void* buf = r == 0 ? spng_get_png_buffer(ctx, &len, &err) : nullptr;
  spng_ctx_free(ctx);
  if (!buf) throw std::runtime_error(std::string("png encode: ") + spng_strerror(r ? r : err));
  Bytes out(static_cast<uint8_t*>(buf), static_cast<uint8_t*>(buf) + len);
  free(buf);
  return out;
}

Bytes Chunk(const char type[4], const Bytes& data) {
  Bytes c;
  const uint32_t n = static_cast<uint32_t>(data.size());
  for (int s = 24; s >= 0; s -= 8) c.push_back(uint8_t(n >> s));
  c.insert(c.end(), type, type + 4);
  c.insert(c.end(), data.begin(), data.end());
  // The CRC covers type and data but not the length, hence the skipped 4 bytes.
  const uint32_t crc = libdeflate_crc32(0, c.data() + 4, c.size() - 4);
  for (int s = 24; s >= 0; s -= 8) c.push_back(uint8_t(crc >> s));
  return c;
}

Bytes InsertAfterIhdr(const Bytes& png, const Bytes& chunk) {
  // 33 is the 8-byte signature plus the 25-byte IHDR chunk. Repeated calls stack in reverse:
  // inserting A and then B gives IHDR, B, A.
  Bytes r(png.begin(), png.begin() + 33);
  r.insert(r.end(), chunk.begin(), chunk.end());
  r.insert(r.end(), png.begin() + 33, png.end());
  return r;
}

Bytes Rgba8(uint32_t w, uint32_t h, const Bytes& rgba, bool interlaced) {
  PngSpec s;
  s.width = w;
  s.height = h;
  s.interlaced = interlaced;
  s.samples = rgba;
  return EncodePng(s);
}

Bytes Rgba16Solid(uint32_t w, uint32_t h, uint16_t r, uint16_t g, uint16_t b, uint16_t a) {
  PngSpec s;
  s.width = w;
  s.height = h;
  s.bitDepth = 16;
  for (uint64_t i = 0; i < uint64_t(w) * h; ++i)
    for (uint16_t v : {r, g, b, a}) {
      s.samples.push_back(uint8_t(v));  // the encoder takes host order
      s.samples.push_back(uint8_t(v >> 8));
    }
  return EncodePng(s);
}

Bytes Zlib(const Bytes& raw) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(9);
  // Allocates the worst-case size first, then shrinks to the bytes actually written.
  Bytes out(libdeflate_zlib_compress_bound(c, raw.size()));
  out.resize(libdeflate_zlib_compress(c, raw.data(), raw.size(), out.data(), out.size()));
  libdeflate_free_compressor(c);
  return out;
}

}  // namespace pngfix
