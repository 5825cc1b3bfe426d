/*
 * Indexes a GIF's frames in one pass and later decodes single frames from their recorded
 * positions. Open steps through giflib's records, pairs each graphic control block with the frame
 * after it and passes over the compressed pixels. DecodeFrame starts a new giflib handle on the
 * same bytes, jumps to the recorded offset and expands palette indices into BGRA. Both passes read
 * through a Reader whose position is the only link between giflib and the memory, which is what
 * makes the jump possible.
 */
#include "platform/imaging/gif_anim.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "platform/imaging/gif_lzw.h"

namespace plat::imaging {

namespace {

struct Reader {
  const uint8_t* d;
  size_t n, pos;
};

int ReadAt(GifFileType* g, GifByteType* buf, int len) {
  auto* r = static_cast<Reader*>(g->UserData);
  // The first test keeps n - pos from wrapping below zero. Near the end the count returned is
  // short, which giflib sees as a failed read.
  const size_t take = r->pos >= r->n ? 0 : std::min(static_cast<size_t>(len), r->n - r->pos);
  if (take) std::memcpy(buf, r->d + r->pos, take);
  r->pos += take;
  return static_cast<int>(take);
}

struct GifCloser {
  void operator()(GifFileType* g) const {
    int e = 0;
    if (g) DGifCloseFile(g, &e);
  }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

// giflib keeps the address of r as UserData, so the Reader must outlive the handle; callers
// declare it first.
GifHandle OpenHandle(Reader& r) {
  int err = 0;
  return GifHandle(DGifOpen(&r, ReadAt, &err));
}

bool SkipPixels(GifFileType* g) {
  int codeSize = 0;
  GifByteType* block = nullptr;
  if (DGifGetCode(g, &codeSize, &block) != GIF_OK) return false;
  // A null block is the frame's terminator, so success leaves the position at the next record.
  while (block)
    if (DGifGetCodeNext(g, &block) != GIF_OK) return false;
  return true;
}

}  // namespace

std::unique_ptr<GifAnimation> GifAnimation::Open(const uint8_t* data, size_t size, uint32_t maxFrames,
                                                 const std::function<bool()>& stop) {
  // 13 bytes are the 6-byte signature plus the 7-byte logical screen descriptor.
  if (!data || size < 13) return nullptr;
  Reader r{data, size, 0};
  GifHandle g = OpenHandle(r);
  if (!g) return nullptr;
  std::unique_ptr<GifAnimation> a(new GifAnimation());
  a->data_ = data;
  a->size_ = size;
  a->screenW_ = g->SWidth > 0 ? static_cast<uint32_t>(g->SWidth) : 0;
  a->screenH_ = g->SHeight > 0 ? static_cast<uint32_t>(g->SHeight) : 0;
  GifAnimFrameRecord pending;  // the control extension waiting for its frame
  for (uint32_t step = 0;; ++step) {
    if ((step & 63) == 63 && stop && stop()) return nullptr;
    // Taken before the record type is read, since that read consumes the separator byte
    // DecodeFrame has to read again.
    const size_t at = r.pos;
    GifRecordType type;
    if (DGifGetRecordType(g.get(), &type) != GIF_OK) break;
    if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(g.get()) != GIF_OK) break;
      GifAnimFrameRecord f = pending;
      // A control block applies to one frame only; without the reset, later frames would inherit
      // its delay and transparency.
      pending = GifAnimFrameRecord();
      const GifImageDesc& im = g->Image;
      f.left = static_cast<uint32_t>(std::max(0, im.Left));
      f.top = static_cast<uint32_t>(std::max(0, im.Top));
      f.width = static_cast<uint32_t>(std::max(0, im.Width));
      f.height = static_cast<uint32_t>(std::max(0, im.Height));
      f.interlaced = im.Interlace;
      f.descriptorAt = at;
      a->frames_.push_back(f);
      // giflib keeps a record per descriptor read: the index is bounded by the frame limit.
      if (a->frames_.size() > maxFrames) break;
      if (!SkipPixels(g.get())) break;  // a frame cut short keeps the rows it has
    } else if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(g.get(), &code, &ext) != GIF_OK) break;
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
        GraphicsControlBlock gcb{};
        DGifExtensionToGCB(ext[0], ext + 1, &gcb);
        pending.hasControl = true;
        pending.delayCs = static_cast<uint32_t>(std::max(0, gcb.DelayTime));
        // ext[0] is the block length and ext[1] the packed flags: 0x09 gives disposal 2.
        pending.disposal = static_cast<uint8_t>((ext[1] >> 2) & 0x07);
        pending.transparent = gcb.TransparentColor;
      }
      // The remaining sub-blocks must be consumed, or the next record type would be read from
      // inside the extension.
      bool ok = true;
      while (ext && ok) ok = DGifGetExtensionNext(g.get(), &ext) == GIF_OK;
      if (!ok) break;
    } else {
      break;  // the trailer, or a record type that is not GIF
    }
  }
  if (a->frames_.empty()) return nullptr;
  return a;
}

bool GifAnimation::DecodeFrame(size_t i, uint8_t* dst) const {
  if (i >= frames_.size() || !dst) return false;
  const GifAnimFrameRecord& f = frames_[i];
  if (f.width == 0 || f.height == 0) return false;
  Reader r{data_, size_, 0};
  GifHandle g = OpenHandle(r);
  if (!g) return false;
  // Opening has already loaded the screen's colour table, so only the position has to move.
  r.pos = static_cast<size_t>(f.descriptorAt);
  GifRecordType type;
  if (DGifGetRecordType(g.get(), &type) != GIF_OK || type != IMAGE_DESC_RECORD_TYPE) return false;
  if (DGifGetImageDesc(g.get()) != GIF_OK) return false;
  // The caller sizes dst from the indexed record, so a differing descriptor must not decide how
  // much is written.
  if (static_cast<uint32_t>(g->Image.Width) != f.width || static_cast<uint32_t>(g->Image.Height) != f.height)
    return false;
  const ColorMapObject* map = g->Image.ColorMap ? g->Image.ColorMap : g->SColorMap;
  if (!map) return false;
  // With 256 zeroed entries, each byte index is in range and unset ones are transparent black.
  uint32_t palette[256] = {};
  for (int c = 0; c < map->ColorCount && c < 256; ++c) {
    if (c == f.transparent) continue;
    const GifColorType& col = map->Colors[c];
    // Red 255, green 128, blue 0 gives 0xFFFF8000, stored on a little-endian machine as 00 80 FF
    // FF.
    palette[c] = 0xFF000000u | (static_cast<uint32_t>(col.Red) << 16) | (static_cast<uint32_t>(col.Green) << 8) |
                 col.Blue;
  }
  const size_t rowBytes = static_cast<size_t>(f.width) * 4;
  // Cleared before decoding, because the early returns below count as success and leave the
  // remaining rows as they are.
  std::memset(dst, 0, rowBytes * f.height);
  std::vector<GifByteType> line;
  try {
    line.resize(f.width);
  } catch (...) {
    return false;
  }
  auto putRow = [&](uint32_t y) {
    auto* out = reinterpret_cast<uint32_t*>(dst + rowBytes * y);
    for (uint32_t x = 0; x < f.width; ++x) out[x] = palette[line[x]];
  };
  detail::GifFramePixels pixels;
  if (!pixels.Start(g.get())) return true;
  if (f.interlaced) {
    // With a height of 10 the passes deliver rows 0 8, then 4, then 2 6, then 1 3 5 7 9.
    static const uint32_t start[4] = {0, 4, 2, 1}, stepBy[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (uint32_t y = start[pass]; y < f.height; y += stepBy[pass]) {
        if (!pixels.Read(line.data(), f.width)) return true;
        putRow(y);
      }
    return true;
  }
  for (uint32_t y = 0; y < f.height; ++y) {
    // A row cut short is dropped whole, as putRow runs only after a full read.
    if (!pixels.Read(line.data(), f.width)) return true;
    putRow(y);
  }
  return true;
}

}  // namespace plat::imaging
