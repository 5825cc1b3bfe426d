// anim_stream [--frames N] [--webp-frames N] [--keep DIR]
// Writes a GIF of N frames of 1920 x 1080 (a full first frame, then a moving 480 x 270
// rectangle per frame, as screen recordings are made) and streams it through the
// animation entry under PELLAVO_ANIM_BUDGET_MB=64 (set it to change): peak resident
// memory against budget + 4 canvases, frames per second over one pass, and the time to
// show frame 1000 again after the end against decoding 200 frames. Then a resident WebP
// animation of 300 frames against a plain WebPAnimDecoder loop over the same file.
// When ffmpeg is on the PATH, its time for the GIF (ffmpeg -i anim.gif -f null -) is
// printed beside ours.
#include <gif_lib.h>
#include <sys/resource.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/base/perf_log.h"
#include "core/decode/anim_decode.h"

using namespace vrellcore;

namespace {

// Builds a GIF and a WebP animation in memory and times how DecodeAnimation handles each. The GIF
// has to come back as a stream, which Show plays frame by frame; the WebP has to come back without
// one and is set against a plain decoder loop. The order matters: the peak memory is a high-water
// mark of the whole process, so it is printed before the WebP half adds its own use.
double Ms() { return perf::NowMs(); }

// Linux gives ru_maxrss in KiB. It does not fall when memory is freed, so the value taken before
// the animation already includes the work of MakeGif.
long PeakRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// The write callback for giflib: UserData is the vector given to EGifOpen. Returning n reports a
// full write; another count would be taken as a failure.
int Put(GifFileType* g, const GifByteType* d, int n) {
  auto* out = static_cast<std::vector<uint8_t>*>(g->UserData);
  out->insert(out->end(), d, d + n);
  return n;
}

std::vector<uint8_t> MakeGif(int frames, int w, int h) {
  std::vector<uint8_t> out;
  int err = 0;
  GifFileType* g = EGifOpen(&out, Put, &err);
  GifColorType colors[256];
  for (int i = 0; i < 256; ++i) colors[i] = {GifByteType(i), GifByteType(255 - i), GifByteType(i * 7)};
  ColorMapObject* map = GifMakeMapObject(256, colors);
  // The graphics control blocks below belong to GIF89a. The version has to be chosen before the
  // screen descriptor, since that call writes the file header.
  EGifSetGifVersion(g, true);
  EGifPutScreenDesc(g, w, h, 8, 0, map);
  std::vector<GifPixelType> row(static_cast<size_t>(w));
  for (int f = 0; f < frames; ++f) {
    GraphicsControlBlock gcb{};
    // GIF delays count hundredths of a second, so 4 means 40 ms, or 25 frames per second.
    gcb.DelayTime = 4;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    const int rw = f == 0 ? w : w / 4, rh = f == 0 ? h : h / 4;
    // The modulo keeps the rectangle inside the canvas. At 1920 x 1080, frame 40 has x = 1480 %
    // 1440 = 40 and y = 920 % 810 = 110.
    const int x = f == 0 ? 0 : (f * 37) % (w - rw), y = f == 0 ? 0 : (f * 23) % (h - rh);
    EGifPutImageDesc(g, x, y, rw, rh, false, nullptr);
    for (int r = 0; r < rh; ++r) {
      // Flat 16-pixel blocks whose index grows with the frame number: column 32, row 16 of frame 5
      // gets 2 + 1 + 5 = 8.
      for (int c = 0; c < rw; ++c) row[static_cast<size_t>(c)] = GifPixelType((c / 16 + r / 16 + f) & 255);
      EGifPutLine(g, row.data(), rw);
    }
  }
  EGifCloseFile(g, &err);
  // giflib made its own copy of the map for the screen descriptor, so this one is still ours to
  // free.
  GifFreeMapObject(map);
  return out;
}

std::vector<uint8_t> MakeWebp(int frames, int w, int h) {
  WebPAnimEncoderOptions opts;
  WebPAnimEncoderOptionsInit(&opts);
  WebPAnimEncoder* enc = WebPAnimEncoderNew(w, h, &opts);
  for (int f = 0; f < frames; ++f) {
    WebPPicture pic;
    WebPPictureInit(&pic);
    // Must be set before WebPPictureAlloc, which uses it to decide which kind of pixel buffer to
    // allocate.
    pic.use_argb = 1;
    pic.width = w;
    pic.height = h;
    WebPPictureAlloc(&pic);
    // Indexing by y * w relies on the stride being the width, as WebPPictureAlloc sets it. Pixel x
    // 10, y 20 of frame 5 gets red 25 and green 20.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) pic.argb[y * w + x] = 0xFF000000u | uint32_t(((x + f * 3) & 255) << 16) | uint32_t((y & 255) << 8);
    WebPConfig config;
    WebPConfigInit(&config);
    config.quality = 60;
    config.method = 0;
    WebPAnimEncoderAdd(enc, &pic, f * 40, &config);
    WebPPictureFree(&pic);
  }
  // The null frame carries only the end time, which gives the last real frame its duration: 300
  // frames end at 12000 ms.
  WebPAnimEncoderAdd(enc, nullptr, frames * 40, nullptr);
  WebPData data;
  WebPDataInit(&data);
  WebPAnimEncoderAssemble(enc, &data);
  // Copied out first, because WebPDataClear frees the assembled bytes.
  std::vector<uint8_t> out(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  WebPAnimEncoderDelete(enc);
  return out;
}

// Makes a fresh copy that the returned pointer owns. Both callers do this inside their timed span,
// so the copy counts towards the decode time.
AnimBytes Share(const std::vector<uint8_t>& b) {
  std::shared_ptr<uint8_t[]> p(new uint8_t[b.size()]);
  std::memcpy(p.get(), b.data(), b.size());
  return p;
}

// The player's order: wait for frame k, then move the playhead on.
bool Show(AnimStream& s, size_t k) {
  ImageData d;
  while (!s.TryGetFrame(k, d)) {
    // Failure is looked at only when the frame is not there, so a frame that is ready is still
    // shown.
    if (s.Failed()) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  // After the last frame the playhead wraps to 0, as in a looping player.
  s.SetPlayhead((k + 1) % s.FrameCount());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 2000, webpFrames = 300;
  std::string keep;
  // Options are read in pairs: an unknown name is skipped with its value, and a last name without
  // a value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--frames")) frames = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--webp-frames")) webpFrames = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--keep")) keep = argv[i + 1];
  }
  setenv("PELLAVO_ANIM_BUDGET_MB", getenv("PELLAVO_ANIM_BUDGET_MB") ? getenv("PELLAVO_ANIM_BUDGET_MB") : "64", 1);
  const int w = 1920, h = 1080;
  double t0 = Ms();
  std::vector<uint8_t> gif = MakeGif(frames, w, h);
  std::printf("gif %d frames %dx%d: %zu bytes, written in %.0f ms\n", frames, w, h, gif.size(), Ms() - t0);
  const long rssBefore = PeakRssKb();
  {
    AnimSet set;
    t0 = Ms();
    if (!DecodeAnimation(Share(gif), gif.size(), set, nullptr) || !set.stream) {
      std::printf("gif: not streamed\n");
      return 1;
    }
    std::printf("open %.1f ms\n", Ms() - t0);
    AnimStream& s = *set.stream;
    t0 = Ms();
    for (size_t k = 0; k < s.FrameCount(); ++k)
      if (!Show(s, k)) return 1;
    const double pass = Ms() - t0;
    std::printf("stream pass %.0f ms: %.1f frames/s\n", pass, s.FrameCount() * 1000.0 / pass);
    // Short animations go back to their middle: 2000 frames give 1000, 300 frames give 150. The
    // 200-frame figure printed below is worked out from the average of the pass, not measured.
    const size_t back = std::min<size_t>(1000, s.FrameCount() / 2);
    s.SetPlayhead(back);
    t0 = Ms();
    if (!Show(s, back)) return 1;
    const double seek = Ms() - t0;
    std::printf("seek back to %zu: %.1f ms (200 frames decode in %.1f ms)\n", back, seek, pass / s.FrameCount() * 200);
  }
  const uint64_t budget = AnimationBudgetBytes();
  // Four canvases of 1920 x 1080 x 4 bytes are 33177600 bytes; with a budget of 64 MiB the printed
  // sum is 95 MiB, rounded down.
  std::printf("peak rss %ld MiB (budget %llu MiB + 4 canvases = %llu MiB; before the animation %ld MiB)\n",
              PeakRssKb() / 1024, static_cast<unsigned long long>(budget >> 20),
              static_cast<unsigned long long>((budget + 4ull * w * h * 4) >> 20), rssBefore / 1024);
  if (!keep.empty()) {
    const std::string path = keep + "/anim.gif";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(gif.data(), 1, gif.size(), f);
      std::fclose(f);
      if (std::system("command -v ffmpeg >/dev/null") == 0) {
        t0 = Ms();
        const std::string cmd = "ffmpeg -v quiet -i " + path + " -f null - ";
        if (std::system(cmd.c_str()) == 0) std::printf("ffmpeg %.0f ms\n", Ms() - t0);
      } else {
        std::printf("ffmpeg comparison left out: PELLAVO_BENCH_FFMPEG=1 bash scripts/deps.sh installs ffmpeg\n");
      }
    }
  }

  // The WebP half runs without the small budget. A result that is streamed after all ends the run,
  // since the comparison is with frames held in memory.
  unsetenv("PELLAVO_ANIM_BUDGET_MB");
  const std::vector<uint8_t> webp = MakeWebp(webpFrames, 320, 240);
  double ours = 1e300, plain = 1e300;
  for (int round = 0; round < 3; ++round) {
    AnimSet set;
    t0 = Ms();
    if (!DecodeAnimation(Share(webp), webp.size(), set, nullptr) || set.stream) return 1;
    ours = std::min(ours, Ms() - t0);
    t0 = Ms();
    WebPData data{webp.data(), webp.size()};
    WebPAnimDecoderOptions opts;
    WebPAnimDecoderOptionsInit(&opts);
    opts.color_mode = MODE_bgrA;
    WebPAnimDecoder* dec = WebPAnimDecoderNew(&data, &opts);
    std::vector<std::vector<uint8_t>> frames2;
    while (WebPAnimDecoderHasMoreFrames(dec)) {
      uint8_t* buf = nullptr;
      int ts = 0;
      WebPAnimDecoderGetNext(dec, &buf, &ts);
      // The decoder owns buf and reuses it for the next frame, so each frame is copied. The size
      // must match the 320 x 240 given to MakeWebp.
      frames2.emplace_back(buf, buf + 320 * 240 * 4);
    }
    WebPAnimDecoderDelete(dec);
    plain = std::min(plain, Ms() - t0);
  }
  std::printf("webp resident %d frames: %.1f ms, plain decoder loop %.1f ms (%.2fx)\n", webpFrames, ours, plain,
              ours / plain);
  return 0;
}
