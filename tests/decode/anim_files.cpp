/*
 * Builds small animated GIF, APNG and WebP files in memory from lists of frames, so that tests
 * know each pixel and delay in advance. GIF and WebP go through their libraries' encoders. APNG is
 * put together chunk by chunk, with compressed pixels cut out of ordinary PNGs that libspng
 * writes. Every builder returns the finished file as a byte vector, which Share turns into the
 * buffer type the decoder takes, and PixelAt reads back one pixel of a decoded picture.
 */
#include "tests/decode/anim_files.h"

#include <gif_lib.h>
#include <spng.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace animfiles {

namespace {

// giflib's write callback. UserData is the vector handed to EGifOpen, and returning the full
// length tells giflib that the write succeeded.
int PutBytes(GifFileType* g, const GifByteType* data, int len) {
  auto* out = static_cast<std::vector<uint8_t>*>(g->UserData);
  out->insert(out->end(), data, data + len);
  return len;
}

// PNG stores numbers high byte first: 0x01020304 is appended as 01 02 03 04. The shift is signed
// so that the loop can end below zero.
void Be32(std::vector<uint8_t>& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
}
void Be16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x >> 8));
  v.push_back(static_cast<uint8_t>(x));
}

void Chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
  Be32(png, static_cast<uint32_t>(data.size()));
  // An offset and not a pointer, since the inserts below may move the vector's storage. It marks
  // the type field: the CRC covers type and data but not the length before them.
  const size_t from = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  Be32(png, static_cast<uint32_t>(crc32(0, png.data() + from, static_cast<uInt>(png.size() - from))));
}

// The compressed image data of a w x h RGBA PNG of one colour.
std::vector<uint8_t> FrameData(uint32_t w, uint32_t h, uint32_t bgra) {
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    // The word holds alpha, red, green and blue from the top byte down, and PNG wants R, G, B, A:
    // 0xFFFF0000 becomes FF 00 00 FF.
    rgba[i] = static_cast<uint8_t>(bgra >> 16);
    rgba[i + 1] = static_cast<uint8_t>(bgra >> 8);
    rgba[i + 2] = static_cast<uint8_t>(bgra);
    rgba[i + 3] = static_cast<uint8_t>(bgra >> 24);
  }
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = w;
  ihdr.height = h;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  spng_set_ihdr(ctx, &ihdr);
  if (spng_encode_image(ctx, rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) != 0)
    throw std::runtime_error("spng encode");
  size_t len = 0;
  int err = 0;
  // The buffer now belongs to the caller, so it outlives the context and is released with free at
  // the end.
  auto* buf = static_cast<uint8_t*>(spng_get_png_buffer(ctx, &len, &err));
  spng_ctx_free(ctx);
  std::vector<uint8_t> idat;
  // Starts after the 8 signature bytes. A chunk takes 4 bytes of length, 4 of type, n of data and
  // 4 of CRC, hence the step of 12 + n.
  for (size_t pos = 8; pos + 12 <= len;) {
    const uint32_t n = (uint32_t(buf[pos]) << 24) | (uint32_t(buf[pos + 1]) << 16) | (uint32_t(buf[pos + 2]) << 8) |
                       buf[pos + 3];
    // An encoder may split its zlib stream over several IDAT chunks, so the pieces are joined in
    // order.
    if (std::memcmp(buf + pos + 4, "IDAT", 4) == 0) idat.insert(idat.end(), buf + pos + 8, buf + pos + 8 + n);
    pos += 12 + n;
  }
  free(buf);
  return idat;
}

}  // namespace

std::vector<uint8_t> MakeGif(int screenW, int screenH, const std::vector<GifFrame>& frames) {
  std::vector<uint8_t> out;
  int err = 0;
  GifFileType* g = EGifOpen(&out, PutBytes, &err);
  if (!g) throw std::runtime_error("EGifOpen");
  const GifColorType colors[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  ColorMapObject* map = GifMakeMapObject(4, colors);
  // Must come before the screen descriptor, which writes the version; graphic control extensions
  // belong to GIF89a.
  EGifSetGifVersion(g, true);
  if (EGifPutScreenDesc(g, screenW, screenH, 2, 0, map) != GIF_OK) throw std::runtime_error("screen");
  for (const GifFrame& f : frames) {
    // The extension applies to the image that follows, so it is written before the image
    // descriptor.
    if (f.control) {
      GraphicsControlBlock gcb{};
      gcb.DisposalMode = f.disposal;
      gcb.DelayTime = f.delayCs;
      gcb.TransparentColor = f.transparent;
      GifByteType ext[4];
      EGifGCBToExtension(&gcb, ext);
      EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    }
    if (EGifPutImageDesc(g, f.x, f.y, f.w, f.h, false, nullptr) != GIF_OK) throw std::runtime_error("desc");
    std::vector<GifPixelType> row(static_cast<size_t>(f.w), f.index);
    // giflib takes the next image only after all w x h pixels of this one have been written.
    for (int y = 0; y < f.h; ++y) EGifPutLine(g, row.data(), f.w);
  }
  // Closing writes the trailer through PutBytes, so the vector is complete only after this call.
  EGifCloseFile(g, &err);
  GifFreeMapObject(map);
  return out;
}

std::vector<uint8_t> MakeApng(uint32_t w, uint32_t h, const std::vector<ApngFrame>& frames) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> ihdr;
  Be32(ihdr, w);
  Be32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  Chunk(png, "IHDR", ihdr);
  std::vector<uint8_t> actl;
  Be32(actl, static_cast<uint32_t>(frames.size()));
  // A play count of 0 means endless looping.
  Be32(actl, 0);
  Chunk(png, "acTL", actl);
  // One sequence runs through fcTL and fdAT together: frame 0 uses 0, frame 1 uses 1 and 2, frame
  // 2 uses 3 and 4.
  uint32_t seq = 0;
  std::vector<uint8_t> lastData;
  uint32_t lastW = 0, lastH = 0, lastColor = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    const ApngFrame& f = frames[i];
    std::vector<uint8_t> fc;
    Be32(fc, seq++);
    Be32(fc, f.w);
    Be32(fc, f.h);
    Be32(fc, f.x);
    Be32(fc, f.y);
    Be16(fc, f.delayNum);
    Be16(fc, f.delayDen);
    fc.push_back(f.dispose);
    fc.push_back(f.blend);
    Chunk(png, "fcTL", fc);
    // A run of frames with equal size and colour is compressed once and reused.
    if (lastData.empty() || lastW != f.w || lastH != f.h || lastColor != f.color) {
      lastData = FrameData(f.w, f.h, f.color);
      lastW = f.w, lastH = f.h, lastColor = f.color;
    }
    // The first frame's pixels go into a plain IDAT, which has no sequence number; later ones go
    // into fdAT behind theirs.
    if (i == 0) {
      Chunk(png, "IDAT", lastData);
    } else {
      std::vector<uint8_t> fd;
      Be32(fd, seq++);
      fd.insert(fd.end(), lastData.begin(), lastData.end());
      Chunk(png, "fdAT", fd);
    }
  }
  Chunk(png, "IEND", {});
  return png;
}

std::vector<uint8_t> MakeAnimatedWebp(int w, int h, const std::vector<WebpFrame>& frames) {
  WebPAnimEncoderOptions opts;
  if (!WebPAnimEncoderOptionsInit(&opts)) throw std::runtime_error("webp options");
  WebPAnimEncoder* enc = WebPAnimEncoderNew(w, h, &opts);
  if (!enc) throw std::runtime_error("webp encoder");
  int ts = 0;
  for (const WebpFrame& f : frames) {
    WebPPicture pic;
    WebPPictureInit(&pic);
    // Set before the allocation, which then provides the argb plane filled below.
    pic.use_argb = 1;
    pic.width = w;
    pic.height = h;
    WebPPictureAlloc(&pic);
    for (int i = 0; i < w * h; ++i) pic.argb[i] = f.color;
    WebPConfig config;
    WebPConfigInit(&config);
    // Lossless, so that tests can compare colours exactly.
    config.lossless = 1;
    WebPAnimEncoderAdd(enc, &pic, ts, &config);
    WebPPictureFree(&pic);
    ts += f.durationMs;
  }
  // An encoder frame has only a start time, so this closing call gives the last one its length:
  // durations 50 and 70 are added at 0 and 50 and end at 120.
  WebPAnimEncoderAdd(enc, nullptr, ts, nullptr);
  WebPData data;
  WebPDataInit(&data);
  WebPAnimEncoderAssemble(enc, &data);
  std::vector<uint8_t> out(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  WebPAnimEncoderDelete(enc);
  return out;
}

vrellcore::AnimBytes Share(const std::vector<uint8_t>& b) {
  // At least one byte, so an empty file still gives a pointer that is not null.
  std::shared_ptr<uint8_t[]> p(new uint8_t[b.size() ? b.size() : 1]);
  if (!b.empty()) std::memcpy(p.get(), b.data(), b.size());
  return p;
}

uint32_t PixelAt(const uint8_t* pixels, uint32_t stride, uint32_t x, uint32_t y) {
  uint32_t v;
  // The offset is y * stride + x * 4, so with a stride of 16 the pixel (3, 1) starts at byte 28.
  // Copying the word asks nothing of the alignment.
  std::memcpy(&v, pixels + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4, 4);
  return v;
}

}  // namespace animfiles
