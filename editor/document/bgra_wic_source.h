#pragma once
// The imaging component's bitmap source over an editor image it does not own.
#include "editor/document/bgra_image.h"
#include "platform/imaging/imaging.h"
#include "platform/win/types.h"

constexpr HRESULT WINCODEC_ERR_PALETTEUNAVAILABLE = static_cast<HRESULT>(0x88982F45u);
constexpr HRESULT WINCODEC_ERR_INSUFFICIENTBUFFER = static_cast<HRESULT>(0x88982F8Cu);

class CBgraWicSource : public plat::imaging::BitmapSource {
 public:
  CBgraWicSource(const SBgraImage* image, const plat::imaging::PixelFormat& format) : image_(image), format_(format) {}
  std::uint32_t Width() const override { return static_cast<std::uint32_t>(image_->width); }
  std::uint32_t Height() const override { return static_cast<std::uint32_t>(image_->height); }
  plat::imaging::PixelFormat Format() const override { return format_; }
  bool CopyRows(std::uint32_t y, std::uint32_t count, std::uint8_t* buffer, std::size_t stride) override;

  HRESULT GetSize(UINT* width, UINT* height) const;
  HRESULT GetResolution(double* dpiX, double* dpiY) const;
  HRESULT CopyPalette() const { return WINCODEC_ERR_PALETTEUNAVAILABLE; }
  // The rectangle (null: the whole image) into buffer rows stride bytes apart.
  HRESULT CopyPixels(const RECT* rect, UINT stride, UINT bufferSize, BYTE* buffer) const;

 private:
  const SBgraImage* image_;
  plat::imaging::PixelFormat format_;
};
