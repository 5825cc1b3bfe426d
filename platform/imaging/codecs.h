#pragma once
// The codecs behind the imaging component and the helpers they share.
#include <cstring>
#include <memory>
#include <vector>

#include "platform/imaging/imaging.h"

namespace plat::imaging::detail {

std::unique_ptr<Decoder> OpenPng(const uint8_t* data, size_t size, const std::shared_ptr<DecodeLimits>& limits);
std::unique_ptr<Decoder> OpenGif(const uint8_t* data, size_t size, const std::shared_ptr<DecodeLimits>& limits);
std::unique_ptr<Decoder> OpenBmp(const uint8_t* data, size_t size, const std::shared_ptr<DecodeLimits>& limits);
std::unique_ptr<Decoder> OpenIco(const uint8_t* data, size_t size, const std::shared_ptr<DecodeLimits>& limits);
std::unique_ptr<Decoder> OpenTiff(const uint8_t* data, size_t size, const std::shared_ptr<DecodeLimits>& limits);
std::unique_ptr<Decoder> OpenJpeg(const uint8_t* data, size_t size, const std::shared_ptr<DecodeLimits>& limits);
std::unique_ptr<Decoder> OpenJpegXr(const uint8_t* data, size_t size, const std::shared_ptr<DecodeLimits>& limits);

// A frame whose pixels are held whole (formats that cannot stream, or small ones).
class MemoryFrame : public Frame {
 public:
  MemoryFrame(uint32_t w, uint32_t h, PixelFormat fmt, std::vector<uint8_t> pixels,
              std::vector<std::vector<uint8_t>> profiles = {});
  uint32_t Width() const override { return w_; }
  uint32_t Height() const override { return h_; }
  PixelFormat Format() const override { return fmt_; }
  bool CopyRows(uint32_t y, uint32_t count, uint8_t* buffer, size_t stride) override;
  const std::vector<std::vector<uint8_t>>& ColorContexts() const override { return profiles_; }

 private:
  uint32_t w_, h_;
  PixelFormat fmt_;
  std::vector<uint8_t> pixels_;
  std::vector<std::vector<uint8_t>> profiles_;
};

// A decoder with one container and a frame count whose frames come from a callback.
template <typename OpenFrame>
class SimpleDecoder : public Decoder {
 public:
  SimpleDecoder(Container c, uint32_t frames, OpenFrame open) : c_(c), frames_(frames), open_(std::move(open)) {}
  Container ContainerFormat() const override { return c_; }
  uint32_t FrameCount() const override { return frames_; }
  std::unique_ptr<Frame> GetFrame(uint32_t index) override { return index < frames_ ? open_(index) : nullptr; }

 private:
  Container c_;
  uint32_t frames_;
  OpenFrame open_;
};
template <typename OpenFrame>
std::unique_ptr<Decoder> MakeDecoder(Container c, uint32_t frames, OpenFrame open) {
  return std::make_unique<SimpleDecoder<OpenFrame>>(c, frames, std::move(open));
}

// Largest picture a codec here decodes (per side) and the pixel bytes it may hold whole.
constexpr uint32_t kMaxSide = 65536;
bool SizeOk(uint64_t w, uint64_t h);
// Formats decoded whole hold the full frame in memory: a frame above 2 GiB is refused
// before anything is allocated, so a few bytes declaring a vast picture cannot exhaust memory.
constexpr uint64_t kMaxWholeFrameBytes = 0x80000000ull;
bool WholeFrameOk(uint64_t w, uint64_t h, uint64_t bytesPerPixel);

// One pixel of a known format as straight-or-as-stored R, G, B, A floats.
void ReadPixelFloat(const PixelFormat& f, const uint8_t* px, float out[4]);
bool IsFloatFormat(const PixelFormat& f);
bool IsPremultipliedFormat(const PixelFormat& f);

}  // namespace plat::imaging::detail
