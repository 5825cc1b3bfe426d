/*
 * Wraps libwebp for encoding to a descriptor and decoding into the caller's memory. WebpSize and
 * DecodeWebpBgra both start from IsWebp and parse the header themselves, so no state is carried
 * between calls; the caller passes the size from the first on as the buffer of the second.
 */
#include "platform/imaging/webp_codec.h"

#include <webp/decode.h>
#include <webp/encode.h>

#include <cstring>

#include "platform/imaging/encode_sink.h"

namespace plat::imaging {

std::string EncodeWebp(int fd, const EncodePixels& px, int quality) {
  // The stride bound keeps the int casts below from overflowing.
  if (!px.data || px.width == 0 || px.height == 0 || px.width > kWebpMaxSide || px.height > kWebpMaxSide ||
      (px.channels != 3 && px.channels != 4) || px.stride > 0x7FFFFFFFu)
    return "encode";
  const float q = static_cast<float>(quality < 1 ? 1 : quality > 100 ? 100 : quality);
  uint8_t* bytes = nullptr;
  const size_t size = px.channels == 4
                          ? WebPEncodeBGRA(px.data, int(px.width), int(px.height), int(px.stride), q, &bytes)
                          : WebPEncodeBGR(px.data, int(px.width), int(px.height), int(px.stride), q, &bytes);
  // WebPFree accepts null, so one path covers both failures.
  if (size == 0 || !bytes) {
    WebPFree(bytes);
    return "encode";
  }
  const bool written = detail::WriteFully(fd, bytes, size);
  WebPFree(bytes);
  return written ? std::string() : std::string("write");
}

bool IsWebp(const uint8_t* data, size_t size) {
  // Twelve bytes are the tag "RIFF", a 4-byte length that is not checked, and "WEBP".
  return data && size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0;
}

bool WebpSize(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height) {
  if (!IsWebp(data, size)) return false;
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(data, size, &features) != VP8_STATUS_OK || features.width <= 0 || features.height <= 0)
    return false;
  *width = static_cast<uint32_t>(features.width);
  *height = static_cast<uint32_t>(features.height);
  return true;
}

bool DecodeWebpBgra(const uint8_t* data, size_t size, uint8_t* out, size_t stride, bool* hasAlpha) {
  WebPDecoderConfig config;
  if (!IsWebp(data, size) || !WebPInitDecoderConfig(&config)) return false;
  if (WebPGetFeatures(data, size, &config.input) != VP8_STATUS_OK) return false;
  // Dividing the stride avoids a width * 4 that could overflow.
  if (stride > 0x7FFFFFFFu || stride / 4 < static_cast<size_t>(config.input.width)) return false;
  config.output.colorspace = MODE_BGRA;
  // libwebp writes straight into out, and WebPFreeDecBuffer leaves that memory to the caller.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = out;
  config.output.u.RGBA.stride = int(stride);
  config.output.u.RGBA.size = stride * static_cast<size_t>(config.input.height);
  const bool ok = WebPDecode(data, size, &config) == VP8_STATUS_OK;
  // Set even when the decode fails, but untouched by the earlier returns.
  if (hasAlpha) *hasAlpha = config.input.has_alpha != 0;
  WebPFreeDecBuffer(&config.output);
  return ok;
}

}  // namespace plat::imaging
