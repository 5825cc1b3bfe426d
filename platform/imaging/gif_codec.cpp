// GIF, its records read through giflib and its pixels through our own LZW decoder
// (gif_lzw.h): frame 0 on the logical screen (transparent elsewhere), produced row by row. Opening walks the records once to count the frames without decoding any pixels;
// frame 0's rows are decoded as they are asked for, so neither the screen nor any frame is
// held whole (an interlaced frame 0 keeps one byte per pixel of the rows its data held,
// stored as they arrive, within the decode's memory limit). A frame whose data ends early
// stops there: its remaining rows stay transparent.
#include <gif_lib.h>

#include <algorithm>

#include "platform/imaging/codecs.h"
#include "platform/imaging/gif_lzw.h"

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

void CloseGif(GifFileType* g) {
  int e = 0;
  if (g) DGifCloseFile(g, &e);
}

bool SkipExtension(GifFileType* g, int& code, GifByteType*& ext) {
  if (DGifGetExtension(g, &code, &ext) != GIF_OK) return false;
  return true;
}

// Opens the data and reads up to frame 0's image descriptor: the handle is then at the
// frame's pixel data. gcb receives frame 0's graphic control block when there is one.
GifFileType* OpenAtFirstFrame(MemReader& r, GraphicsControlBlock& gcb) {
  int err = 0;
  GifFileType* g = DGifOpen(&r, ReadMem, &err);
  if (!g) return nullptr;
  gcb = GraphicsControlBlock{};
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(g, &type) != GIF_OK) break;
    if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(g) != GIF_OK) break;
      return g;
    }
    if (type != EXTENSION_RECORD_TYPE) break;
    int code = 0;
    GifByteType* ext = nullptr;
    if (!SkipExtension(g, code, ext)) break;
    if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) DGifExtensionToGCB(ext[0], ext + 1, &gcb);
    while (ext)
      if (DGifGetExtensionNext(g, &ext) != GIF_OK) {
        CloseGif(g);
        return nullptr;
      }
  }
  CloseGif(g);
  return nullptr;
}

// The logical screen's background as one BGRA pixel: its colour in the global table, or
// transparent without one (or when it is the transparent index).
void ScreenBackground(const GifFileType* g, int transparent, uint8_t* pixel) {
  std::memset(pixel, 0, 4);
  const ColorMapObject* map = g->SColorMap;
  const int i = g->SBackGroundColor;
  if (!map || i < 0 || i >= map->ColorCount || i == transparent) return;
  pixel[0] = map->Colors[i].Blue, pixel[1] = map->Colors[i].Green, pixel[2] = map->Colors[i].Red, pixel[3] = 255;
}

// A screen whose first frame draws nothing on it (a frame of no width or height, or one whose
// data holds no pixel): every row is the background.
class EmptyScreen : public Frame {
 public:
  EmptyScreen(uint32_t w, uint32_t h, const uint8_t* background) : w_(w), h_(h) {
    std::memcpy(pixel_, background, 4);
  }
  uint32_t Width() const override { return w_; }
  uint32_t Height() const override { return h_; }
  PixelFormat Format() const override { return kFormat32bppBGRA; }
  const std::vector<std::vector<uint8_t>>& ColorContexts() const override { return none_; }
  bool UniformRow(uint32_t y, uint8_t* pixel) override {
    if (y >= h_) return false;
    std::memcpy(pixel, pixel_, 4);
    return true;
  }
  bool CopyRows(uint32_t y, uint32_t count, uint8_t* buffer, size_t stride) override {
    if (static_cast<uint64_t>(y) + count > h_) return false;
    for (uint32_t k = 0; k < count; ++k)
      for (uint32_t x = 0; x < w_; ++x) std::memcpy(buffer + k * stride + static_cast<size_t>(x) * 4, pixel_, 4);
    return true;
  }

 private:
  uint32_t w_, h_;
  uint8_t pixel_[4];
  std::vector<std::vector<uint8_t>> none_;
};

std::unique_ptr<Decoder> EmptyScreenDecoder(const GifFileType* g, int transparent, uint32_t frames) {
  const uint32_t w = static_cast<uint32_t>(g->SWidth), h = static_cast<uint32_t>(g->SHeight);
  uint8_t background[4];
  ScreenBackground(g, transparent, background);
  return MakeDecoder(Container::Gif, frames, [w, h, background](uint32_t index) -> std::unique_ptr<Frame> {
    if (index != 0) return nullptr;
    return std::make_unique<EmptyScreen>(w, h, background);
  });
}

// Skips the compressed blocks of the frame whose descriptor was just read.
bool SkipFramePixels(GifFileType* g) {
  int codeSize = 0;
  GifByteType* block = nullptr;
  if (DGifGetCode(g, &codeSize, &block) != GIF_OK) return false;
  while (block)
    if (DGifGetCodeNext(g, &block) != GIF_OK) return false;
  return true;
}

// The frames after frame 0, counted by their descriptors; damaged later records end the
// count (the first frame still shows).
uint32_t CountFrames(GifFileType* g, const DecodeLimits& limits) {
  uint32_t frames = 1;
  if (!SkipFramePixels(g)) return frames;
  for (uint32_t step = 1;; ++step) {
    if ((step & 63) == 0 && limits.Stopped()) return 0;
    GifRecordType type;
    if (DGifGetRecordType(g, &type) != GIF_OK) return frames;
    if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(g) != GIF_OK) return frames;
      ++frames;
      if (!SkipFramePixels(g)) return frames;
    } else if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (!SkipExtension(g, code, ext)) return frames;
      while (ext)
        if (DGifGetExtensionNext(g, &ext) != GIF_OK) return frames;
    } else {
      return frames;
    }
  }
}

class GifFrame : public Frame {
 public:
  GifFrame(const uint8_t* d, size_t n, uint32_t w, uint32_t h, std::shared_ptr<DecodeLimits> limits)
      : d_(d), n_(n), w_(w), h_(h), limits_(std::move(limits)) {}
  ~GifFrame() override { CloseGif(g_); }

  // Reads frame 0's rectangle and colours; false when the data has no frame.
  bool Open() {
    if (!Restart()) return false;
    const GifImageDesc& im = g_->Image;
    fx_ = im.Left, fy_ = im.Top, fw_ = im.Width, fh_ = im.Height;
    interlaced_ = im.Interlace;
    const ColorMapObject* map = im.ColorMap ? im.ColorMap : g_->SColorMap;
    if (!map || fw_ <= 0 || fh_ <= 0) return false;
    palette_.assign(256 * 4, 0);
    for (int i = 0; i < map->ColorCount && i < 256; ++i) {
      if (i == gcb_.TransparentColor) continue;
      uint8_t* p = &palette_[static_cast<size_t>(i) * 4];
      p[0] = map->Colors[i].Blue, p[1] = map->Colors[i].Green, p[2] = map->Colors[i].Red, p[3] = 255;
    }
    try {
      line_.resize(static_cast<size_t>(fw_));
    } catch (...) {
      return false;
    }
    NoteRowBufferBytes(line_.size());
    return true;
  }

  uint32_t Width() const override { return w_; }
  uint32_t Height() const override { return h_; }
  PixelFormat Format() const override { return kFormat32bppBGRA; }
  const std::vector<std::vector<uint8_t>>& ColorContexts() const override { return none_; }

  // Rows of the screen above and below frame 0's rectangle are transparent.
  bool UniformRow(uint32_t y, uint8_t* pixel) override {
    const int64_t r = static_cast<int64_t>(y) - fy_;
    if (y >= h_ || (r >= 0 && r < fh_)) return false;
    std::memset(pixel, 0, 4);
    return true;
  }
  bool CopyRows(uint32_t y, uint32_t count, uint8_t* buffer, size_t stride) override {
    if (static_cast<uint64_t>(y) + count > h_) return false;
    for (uint32_t k = 0; k < count; ++k) {
      uint8_t* out = buffer + k * stride;
      std::memset(out, 0, static_cast<size_t>(w_) * 4);
      const int64_t r = static_cast<int64_t>(y + k) - fy_;
      if (r < 0 || r >= fh_) continue;
      const uint8_t* idx = nullptr;
      if (!FrameRow(static_cast<int>(r), idx)) return false;
      if (!idx) continue;  // beyond the end of the frame's data
      for (int x = 0; x < fw_; ++x) {
        const int64_t sx = static_cast<int64_t>(fx_) + x;
        if (sx < 0 || sx >= static_cast<int64_t>(w_)) continue;
        std::memcpy(out + sx * 4, &palette_[static_cast<size_t>(idx[x]) * 4], 4);
      }
    }
    return true;
  }

 private:
  bool Restart() {
    CloseGif(g_);
    reader_ = MemReader{d_, n_, 0};
    g_ = OpenAtFirstFrame(reader_, gcb_);
    next_ = 0;
    ended_ = false;
    if (!g_) return false;
    // A frame whose data cannot even start has no rows: they stay transparent.
    if (!pixels_.Start(g_)) ended_ = true;
    return true;
  }

  // The palette indices of frame row r, or null when the data ended before it.
  bool FrameRow(int r, const uint8_t*& idx) {
    idx = nullptr;
    if (interlaced_) {
      if (!interlacedRead_ && !DecodeInterlaced()) return false;
      const uint32_t at = slot_[static_cast<size_t>(r)];
      if (at != kNoRow) idx = &bands_[at / kBandRows][static_cast<size_t>(at % kBandRows) * fw_];
      return true;
    }
    if (r < next_ && !Restart()) return false;
    while (!ended_ && next_ <= r) {
      if ((next_ & 63) == 0 && limits_->Stopped()) return false;
      if (!pixels_.Read(line_.data(), static_cast<size_t>(fw_))) {
        ended_ = true;
        break;
      }
      ++next_;
    }
    if (!ended_ && next_ == r + 1) idx = line_.data();
    return true;
  }

  // Interlaced rows arrive in four passes. Each is kept in arrival order in bands of
  // kBandRows rows allocated as rows arrive, so a frame whose data ends after a few rows
  // holds those rows only.
  bool DecodeInterlaced() {
    const uint64_t bytes = static_cast<uint64_t>(fw_) * static_cast<uint64_t>(fh_);
    if (bytes > limits_->memoryBytes) return false;
    bands_.clear();
    try {
      slot_.assign(static_cast<size_t>(fh_), kNoRow);
    } catch (...) {
      return false;
    }
    if (next_ != 0 && !Restart()) return false;
    static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    uint32_t lines = 0;
    for (int pass = 0; pass < 4; ++pass)
      for (int r = start[pass]; r < fh_; r += step[pass]) {
        if ((lines & 63) == 0 && limits_->Stopped()) return false;
        if (lines % kBandRows == 0) {
          try {
            bands_.emplace_back(static_cast<size_t>(std::min<uint64_t>(kBandRows, fh_ - lines)) * fw_);
          } catch (...) {
            return false;
          }
          NoteRowBufferBytes(static_cast<uint64_t>(lines) * fw_ + bands_.back().size());
        }
        uint8_t* row = &bands_.back()[static_cast<size_t>(lines % kBandRows) * fw_];
        if (!pixels_.Read(row, static_cast<size_t>(fw_))) {
          interlacedRead_ = true;
          return true;
        }
        slot_[static_cast<size_t>(r)] = lines++;
      }
    interlacedRead_ = true;
    return true;
  }

  const uint8_t* d_;
  size_t n_;
  uint32_t w_, h_;
  std::shared_ptr<DecodeLimits> limits_;
  MemReader reader_{nullptr, 0, 0};
  GifFileType* g_ = nullptr;
  GifFramePixels pixels_;
  GraphicsControlBlock gcb_{};
  int fx_ = 0, fy_ = 0, fw_ = 0, fh_ = 0;
  bool interlaced_ = false;
  int next_ = 0;
  bool ended_ = false;
  std::vector<uint8_t> palette_, line_;
  static constexpr uint32_t kBandRows = 64, kNoRow = UINT32_MAX;
  bool interlacedRead_ = false;
  std::vector<std::vector<uint8_t>> bands_;
  std::vector<uint32_t> slot_;
  std::vector<std::vector<uint8_t>> none_;
};

}  // namespace

std::unique_ptr<Decoder> OpenGif(const uint8_t* data, size_t size, const std::shared_ptr<DecodeLimits>& limits) {
  MemReader r{data, size, 0};
  GraphicsControlBlock gcb{};
  GifFileType* g = OpenAtFirstFrame(r, gcb);
  if (!g) return nullptr;
  const uint32_t w = static_cast<uint32_t>(g->SWidth), h = static_cast<uint32_t>(g->SHeight);
  // The screen is the picture: one beyond the picture limits is refused before any row.
  if (!WholeFrameOk(w, h, 4)) {
    CloseGif(g);
    return nullptr;
  }
  bool emptyFrame = g->Image.Width <= 0 || g->Image.Height <= 0;
  if (!emptyFrame) {
    // Frame 0's data holds at least its first index, or the frame draws nothing. The probe
    // reads the frame's blocks from a handle of its own.
    MemReader at{data, size, 0};
    GraphicsControlBlock unused{};
    GifFileType* probe = OpenAtFirstFrame(at, unused);
    GifFramePixels pixels;
    uint8_t index = 0;
    emptyFrame = !probe || !pixels.Start(probe) || !pixels.Read(&index, 1);
    CloseGif(probe);
  }
  const uint32_t frames = CountFrames(g, *limits);
  if (frames != 0 && emptyFrame) {
    std::unique_ptr<Decoder> empty = EmptyScreenDecoder(g, gcb.TransparentColor, frames);
    CloseGif(g);
    return empty;
  }
  CloseGif(g);
  if (frames == 0) return nullptr;
  auto probe = std::make_unique<GifFrame>(data, size, w, h, limits);
  if (!probe->Open()) return nullptr;
  return MakeDecoder(Container::Gif, frames, [data, size, w, h, limits](uint32_t index) -> std::unique_ptr<Frame> {
    if (index != 0) return nullptr;
    auto f = std::make_unique<GifFrame>(data, size, w, h, limits);
    if (!f->Open()) return nullptr;
    return f;
  });
}

}  // namespace plat::imaging::detail
