/*
 * Hands out the pixels of a borrowed editor image, by rectangle through CopyPixels or by run of
 * rows through CopyRows. Both check the request against the image's size before they copy, and
 * both step through the source by its own stride, so padded rows work. The bytes go out as stored,
 * four to a pixel, with no conversion.
 */
#include "editor/document/bgra_wic_source.h"

#include <cstring>

HRESULT CBgraWicSource::GetSize(UINT* width, UINT* height) const {
  if (!width || !height) return E_POINTER;
  *width = Width();
  *height = Height();
  return S_OK;
}

HRESULT CBgraWicSource::GetResolution(double* dpiX, double* dpiY) const {
  if (!dpiX || !dpiY) return E_POINTER;
  *dpiX = 96.0;
  *dpiY = 96.0;
  return S_OK;
}

HRESULT CBgraWicSource::CopyPixels(const RECT* rect, UINT stride, UINT bufferSize, BYTE* buffer) const {
  if (!buffer) return E_POINTER;
  const RECT whole{0, 0, image_->width, image_->height};
  const LONG x = rect ? rect->left : 0, y = rect ? rect->top : 0;
  // Widened before subtracting, so extreme rectangle edges cannot overflow.
  const long long w = rect ? static_cast<long long>(rect->right) - rect->left : whole.right;
  const long long h = rect ? static_cast<long long>(rect->bottom) - rect->top : whole.bottom;
  if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > image_->width || y + h > image_->height ||
      static_cast<long long>(stride) < 4 * w)
    return E_INVALIDARG;
  // The last row needs only its pixels, not a full stride: w 10, h 3 and stride 64 need 40 + 2 ·
  // 64 = 168 bytes.
  if (static_cast<unsigned long long>(bufferSize) < static_cast<unsigned long long>(4 * w + static_cast<long long>(stride) * (h - 1)))
    return WINCODEC_ERR_INSUFFICIENTBUFFER;
  for (long long r = 0; r < h; ++r)
    std::memcpy(buffer + static_cast<std::size_t>(r) * stride,
                image_->pixels.data() + static_cast<std::size_t>(y + r) * static_cast<std::size_t>(image_->stride) + 4u * static_cast<std::size_t>(x),
                static_cast<std::size_t>(4 * w));
  return S_OK;
}

bool CBgraWicSource::CopyRows(std::uint32_t y, std::uint32_t count, std::uint8_t* buffer, std::size_t stride) {
  // The 64-bit sum keeps a large y + count from wrapping round past the height check.
  if (!buffer || static_cast<std::uint64_t>(y) + count > Height() || stride < 4ull * Width()) return false;
  for (std::uint32_t i = 0; i < count; ++i)
    std::memcpy(buffer + i * stride, image_->pixels.data() + static_cast<std::size_t>(y + i) * static_cast<std::size_t>(image_->stride),
                4ull * Width());
  return true;
}
