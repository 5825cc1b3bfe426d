#include "bench/pellavo-decode/tool_common.h"

#include <spng.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "core/base/perf_log.h"
#include "core/decode/color_target.h"
#include "core/decode/decode_context.h"
#include "core/decode/source.h"
#include "core/ugoira/ugoira.h"
#include "platform/fs/read_open.h"
#include "platform/text/text.h"

using namespace vrellcore;

namespace {

// Straight-alpha RGBA rows of the picture as it is meant to be seen, turned upright by the
// decoder's own ApplyOrientation; false when there was no memory to turn it.
bool OrientedRgba(const ImageData& img, std::vector<uint8_t>& out, uint32_t& ow, uint32_t& oh) {
  ImageData upright = img;  // shares the pixels; turning them makes a buffer of its own
  upright.ApplyOrientation();
  if (upright.orientation != 1 || !upright.pixels) return false;
  ow = upright.width;
  oh = upright.height;
  out.resize(size_t(ow) * oh * 4);
  for (uint32_t y = 0; y < oh; ++y)
    for (uint32_t x = 0; x < ow; ++x) {
      const uint8_t* s = upright.pixels.get() + size_t(y) * upright.stride + size_t(x) * 4;
      uint8_t* d = &out[(size_t(y) * ow + x) * 4];
      const uint32_t a = s[3];
      auto un = [a](uint8_t c) -> uint8_t {
        return a == 0 ? 0 : uint8_t(std::min<uint32_t>(255, (c * 255u + a / 2) / a));
      };
      d[0] = a == 255 ? s[2] : un(s[2]);
      d[1] = a == 255 ? s[1] : un(s[1]);
      d[2] = a == 255 ? s[0] : un(s[0]);
      d[3] = uint8_t(a);
    }
  return true;
}

}  // namespace

void BeginToolSession(bool colourManaged) {
  // The log follows PELLAVO_PERFLOG alone: a decode opens no settings store (and makes none).
  bool log = false;
  perf::ReadPerfLogEnv(&log);
  perf::BeginSessionWith(log);
  RegisterUgoiraReader();
  InstallPlatformMonitorProfile();
  SetColorManagement(colourManaged ? 1 : 0);
}

void EndToolSession() {
  perf::EndSession();
  ClearColorTransforms();
}

bool ReadToolInput(const std::string& file, std::vector<uint8_t>& bytes, double* readMs) {
  if (ReadWholeFile(plat::PathFromOs(file), bytes, readMs, nullptr)) return true;
  int fd = -1;
  const bool notRegular = plat::OpenRegularForRead(file, &fd) == plat::ReadOpen::NotRegular;
  if (fd >= 0) close(fd);
  std::fprintf(stderr, "pellavo-decode: cannot read %s%s\n", file.c_str(), notRegular ? " (not a regular file)" : "");
  return false;
}

bool WritePng(const std::string& path, const ImageData& img) {
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> rgba;
  if (!OrientedRgba(img, rgba, w, h)) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_png_file(ctx, f);
  spng_ihdr ihdr{};
  ihdr.width = w;
  ihdr.height = h;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  spng_set_ihdr(ctx, &ihdr);
  const int rc = spng_encode_image(ctx, rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  spng_ctx_free(ctx);
  std::fclose(f);
  return rc == 0;
}
