// GIF through giflib: frame 0 drawn on the logical screen (transparent elsewhere).
#include <gif_lib.h>

#include <algorithm>

#include "platform/imaging/codecs.h"

namespace plat::imaging::detail {

namespace {

struct MemReader {
  const uint8_t* d;
  size_t n, pos;
};

int ReadMem(GifFileType* g, GifByteType* buf, int len) {
  auto* r = static_cast<MemReader*>(g->UserData);
  const size_t take = std::min(static_cast<size_t>(len), r->n - r->pos);
  std::memcpy(buf, r->d + r->pos, take);
  r->pos += take;
  return static_cast<int>(take);
}

}  // namespace

std::unique_ptr<Decoder> OpenGif(const uint8_t* data, size_t size) {
  MemReader r{data, size, 0};
  int err = 0;
  GifFileType* g = DGifOpen(&r, ReadMem, &err);
  if (!g) return nullptr;
  struct Close {
    GifFileType* g;
    ~Close() {
      int e = 0;
      DGifCloseFile(g, &e);
    }
  } close{g};
  // A file whose later frames are damaged still shows its first one.
  if (DGifSlurp(g) != GIF_OK && g->ImageCount < 1) return nullptr;
  if (g->ImageCount < 1) return nullptr;
  const uint32_t w = static_cast<uint32_t>(g->SWidth), h = static_cast<uint32_t>(g->SHeight);
  if (!WholeFrameOk(w, h, 4)) return nullptr;
  const SavedImage& im = g->SavedImages[0];
  const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : g->SColorMap;
  if (!map || !im.RasterBits) return nullptr;
  GraphicsControlBlock gcb{};
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  DGifSavedExtensionToGCB(g, 0, &gcb);
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 0);
  const int fx = im.ImageDesc.Left, fy = im.ImageDesc.Top, fw = im.ImageDesc.Width, fh = im.ImageDesc.Height;
  for (int y = 0; y < fh; ++y) {
    if (fy + y < 0 || static_cast<uint32_t>(fy + y) >= h) continue;
    for (int x = 0; x < fw; ++x) {
      if (fx + x < 0 || static_cast<uint32_t>(fx + x) >= w) continue;
      const int idx = im.RasterBits[static_cast<size_t>(y) * fw + x];
      if (idx == gcb.TransparentColor || idx >= map->ColorCount) continue;
      uint8_t* p = &px[(static_cast<size_t>(fy + y) * w + fx + x) * 4];
      p[0] = map->Colors[idx].Blue, p[1] = map->Colors[idx].Green, p[2] = map->Colors[idx].Red, p[3] = 255;
    }
  }
  auto frame = std::make_shared<std::vector<uint8_t>>(std::move(px));
  return MakeDecoder(Container::Gif, static_cast<uint32_t>(g->ImageCount),
                     [w, h, frame](uint32_t index) -> std::unique_ptr<Frame> {
                       if (index != 0) return nullptr;
                       return std::make_unique<MemoryFrame>(w, h, kFormat32bppBGRA, *frame);
                     });
}

}  // namespace plat::imaging::detail
