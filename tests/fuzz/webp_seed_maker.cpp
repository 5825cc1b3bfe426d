// Writes the WebP seeds of the decode targets (no Debian tool makes WebP here):
// lossless with alpha, lossy, lossy with an ICC chunk, and a three-frame animation.
//   fuzz_webp_seeds <folder>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Builds a w × h RGBA pattern that stays the same from run to run. The casts to uint8_t wrap
// values past 255: with seed 140, column 5 gives 5 * 40 + 140 = 340, stored as 84. The seed moves
// only red, which is enough to make the animation frames differ. Alpha is 0 in column 0 and 128 to
// 208 elsewhere for five rows.
std::vector<uint8_t> Pixels(int w, int h, int seed) {
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = static_cast<uint8_t>(x * 40 + seed);
      p[1] = static_cast<uint8_t>(y * 50);
      p[2] = static_cast<uint8_t>((x ^ y) * 30);
      p[3] = static_cast<uint8_t>(x == 0 ? 0 : 128 + y * 20);
    }
  return rgba;
}

bool Write(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  // fclose comes first in the test so that the file is closed even after a short write, and its
  // result counts because buffered bytes may fail to reach the disk only then.
  return std::fclose(f) == 0 && ok;
}

// Takes over a buffer from the WebP encoder and frees it whether or not the write succeeds, so
// callers must not touch it afterwards. A size of 0 is the encoder's sign of failure.
bool WriteEncoded(const std::string& path, uint8_t* data, size_t size) {
  const bool ok = size > 0 && Write(path, data, size);
  WebPFree(data);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const int w = 6, h = 5;
  const std::vector<uint8_t> rgba = Pixels(w, h, 0);
  bool ok = true;
  uint8_t* out = nullptr;
  const size_t losslessSize = WebPEncodeLosslessRGBA(rgba.data(), w, h, w * 4, &out);
  ok &= WriteEncoded(dir + "/lossless.webp", out, losslessSize);
  out = nullptr;
  const size_t lossySize = WebPEncodeRGBA(rgba.data(), w, h, w * 4, 60, &out);
  // Copied before WriteEncoded frees the encoder's buffer, because the ICC file below is built
  // from the same bytes.
  std::vector<uint8_t> lossy(out, out + lossySize);
  ok &= WriteEncoded(dir + "/lossy.webp", out, lossySize);

  // The same lossy picture with a short ICC chunk, assembled into the extended layout.
  const uint8_t icc[] = {0, 0, 0, 24, 'l', 'c', 'm', 's', 2, 0x10, 0, 0, 'm', 'n', 't', 'r',
                         'R', 'G', 'B', ' ', 'X', 'Y', 'Z', ' '};
  WebPData in{lossy.data(), lossy.size()}, iccData{icc, sizeof(icc)}, assembled{};
  if (WebPMux* mux = WebPMuxCreate(&in, 1)) {
    if (WebPMuxSetChunk(mux, "ICCP", &iccData, 1) == WEBP_MUX_OK && WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK)
      ok &= Write(dir + "/icc.webp", assembled.bytes, assembled.size);
    WebPDataClear(&assembled);
    WebPMuxDelete(mux);
  }

  WebPAnimEncoderOptions opt;
  WebPAnimEncoderOptionsInit(&opt);
  WebPAnimEncoder* enc = WebPAnimEncoderNew(w, h, &opt);
  WebPConfig cfg;
  WebPConfigInit(&cfg);
  cfg.lossless = 1;
  for (int i = 0; enc && i < 3; ++i) {
    const std::vector<uint8_t> frame = Pixels(w, h, i * 70);
    WebPPicture pic;
    WebPPictureInit(&pic);
    pic.width = w;
    pic.height = h;
    // Makes the import fill the ARGB plane, which the lossless setting works from.
    pic.use_argb = 1;
    WebPPictureImportRGBA(&pic, frame.data(), w * 4);
    WebPAnimEncoderAdd(enc, &pic, i * 100, &cfg);
    WebPPictureFree(&pic);
  }
  WebPData anim{};
  // The frames start at 0, 100 and 200 ms. The null frame at 300 ends the sequence and so gives
  // the last one its 100 ms.
  if (enc && WebPAnimEncoderAdd(enc, nullptr, 300, nullptr) && WebPAnimEncoderAssemble(enc, &anim))
    ok &= Write(dir + "/anim.webp", anim.bytes, anim.size);
  WebPDataClear(&anim);
  if (enc) WebPAnimEncoderDelete(enc);
  return ok ? 0 : 1;
}
