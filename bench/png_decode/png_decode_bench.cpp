// Decodes a 6000 x 4000 RGBA PNG with the viewer's PNG decoder and with pngtopam (best of
// 3 each, the same file) and prints the ratio; then the same file decoded while it is read
// into the reduced picture of a 1024 x 1024 box (the engine's row route), beside the whole
// read and decode the engine did for it before.
#include <spng.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/decode/png_decoder.h"
#include "core/decode/png_stream.h"
#include "core/decode/source.h"
#include "platform/text/text.h"

namespace {

// Builds a synthetic picture, encodes it with libspng and saves the encoded bytes to disk, so the
// in-memory decoder, the external tool and the streamed route work from one encoding. The file has
// to be written before the later sections, which open it by path. Timings are wall-clock
// milliseconds, and the smallest of three passes is kept.
double Now() { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

}  // namespace

int main(int argc, char** argv) {
  const uint32_t w = 6000, h = 4000;
  const std::string path = argc > 1 ? argv[1] : "/tmp/pellavo-png-decode-bench.png";
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  uint32_t seed = 1;
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const uint32_t x = i % w, y = static_cast<uint32_t>(i / w);
    // The seed's top three bits add noise of 0 to 7 to a slow ramp. At x = 5999 the ramp is 249,
    // so the largest noise gives 256, stored as 0.
    rgba[i * 4] = uint8_t(x / 24 + (seed >> 29));
    rgba[i * 4 + 1] = uint8_t(y / 16 + (seed >> 30));
    rgba[i * 4 + 2] = uint8_t((x + y) / 40);
    // Alpha falls from 255 to 226 across the width, so premultiplying has work to do from column
    // 200 on.
    rgba[i * 4 + 3] = uint8_t(255 - (x / 200));
  }
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{w, h, 8, 6, 0, 0, 0};
  spng_set_ihdr(ctx, &ihdr);
  if (spng_encode_image(ctx, rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) != 0) return 2;
  size_t len = 0;
  int err = 0;
  // The buffer belongs to the caller from here: it outlives the context and is released with
  // free() after the last in-memory decode.
  uint8_t* png = static_cast<uint8_t*>(spng_get_png_buffer(ctx, &len, &err));
  spng_ctx_free(ctx);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 2;
  std::fwrite(png, 1, len, f);
  std::fclose(f);
  std::printf("%ux%u RGBA PNG, %zu bytes\n", w, h, len);

  double ours = 1e9;
  for (int i = 0; i < 3; ++i) {
    vrellcore::WuffsPngDecoder dec;
    vrellcore::ImageData out;
    const double t0 = Now();
    if (!dec.DecodeMemory(png, len, 0, 0, vrellcore::ScaleMode::Cover, out, nullptr)) return 1;
    ours = std::min(ours, Now() - t0);
  }
  free(png);
  double theirs = 1e9;
  const std::string cmd = "pngtopam -alphapam '" + path + "' > /dev/null";
  for (int i = 0; i < 3; ++i) {
    const double t0 = Now();
    // This time also holds the start of the shell and the tool, which the in-process decode does
    // not pay.
    if (std::system(cmd.c_str()) != 0) {
      std::printf("pngtopam failed\n");
      return 1;
    }
    theirs = std::min(theirs, Now() - t0);
  }
  std::printf("pellavo PNG decode (premultiplied BGRA): %.1f ms\npngtopam -alphapam (to /dev/null): %.1f ms\n"
              "ratio pngtopam / pellavo: %.2f\n",
              ours, theirs, theirs / ours);
  const std::wstring wide = plat::Utf8ToWide(path);
  double rows = 1e9, whole = 1e9;
  uint32_t rw = 0, rh = 0;
  for (int i = 0; i < 3; ++i) {
    vrellcore::ImageData out;
    const double t0 = Now();
    if (vrellcore::DecodePngFileStreamed(wide, L"png", 1024, 1024, out, nullptr, nullptr) !=
        vrellcore::StreamedPng::Decoded)
      return 1;
    rows = std::min(rows, Now() - t0);
    rw = out.width, rh = out.height;
    std::vector<uint8_t> bytes;
    vrellcore::WuffsPngDecoder dec;
    vrellcore::ImageData full;
    const double t1 = Now();
    // Reading is timed with the decode, since the streamed route also reads the file inside its
    // span.
    if (!vrellcore::ReadWholeFile(wide, bytes, nullptr, nullptr) ||
        !dec.DecodeMemory(bytes.data(), bytes.size(), 0, 0, vrellcore::ScaleMode::Cover, full, nullptr))
      return 1;
    whole = std::min(whole, Now() - t1);
  }
  // Here the streamed time is the numerator, so a value below 1 means it was quicker, the reverse
  // of the ratio above.
  std::printf("box 1024x1024: rows while read -> %ux%u %.1f ms, whole read and decode %.1f ms, ratio %.2f\n", rw, rh,
              rows, whole, rows / whole);
  return 0;
}
