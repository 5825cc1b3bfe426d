/*
 * BGRA rows are wrapped in a QImage and passed to Qt's PNG support, to a file or to memory, and a
 * PNG file can be read back into packed rows. Failures are reported as false.
 */
#include "platform/gfx/png_writer.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <cstring>

#include "platform/text/text.h"

namespace plat::gfx {

bool WritePngBgra(const std::wstring& path, const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t pitch) {
  if (!pixels || width == 0 || height == 0 || path.empty()) return false;
  // The bytes are written as they are (straight BGRA in the file's terms).
  const QImage img(pixels, static_cast<int>(width), static_cast<int>(height), static_cast<qsizetype>(pitch),
                   QImage::Format_ARGB32);
  QImageWriter writer(QString::fromStdString(plat::WideToUtf8(path)), "png");
  return writer.write(img);
}

bool EncodePngPremultiplied(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t pitch, std::string& png) {
  // Cleared first, so a failed call leaves an empty string and not an earlier picture.
  png.clear();
  if (!pixels || width == 0 || height == 0) return false;
  const QImage img(pixels, static_cast<int>(width), static_cast<int>(height), static_cast<qsizetype>(pitch),
                   QImage::Format_ARGB32_Premultiplied);
  // PNG stores straight alpha, so colour is divided by alpha here.
  const QImage straight = img.convertToFormat(QImage::Format_ARGB32);
  if (straight.isNull()) return false;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly)) return false;
  QImageWriter writer(&buffer, "png");
  if (!writer.write(straight)) return false;
  png.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
  return true;
}

bool ReadPngBgra(const std::wstring& path, std::string& pixels, uint32_t& width, uint32_t& height) {
  QImage img;
  // A failed load returns before the outputs are touched.
  if (!img.load(QString::fromStdString(plat::WideToUtf8(path)), "png")) return false;
  img = img.convertToFormat(QImage::Format_ARGB32);
  width = static_cast<uint32_t>(img.width());
  height = static_cast<uint32_t>(img.height());
  // Rows are packed without padding, width * 4 bytes apart.
  pixels.resize(static_cast<size_t>(width) * height * 4);
  for (uint32_t y = 0; y < height; ++y)
    std::memcpy(&pixels[static_cast<size_t>(y) * width * 4], img.constScanLine(static_cast<int>(y)), width * 4);
  return true;
}

}  // namespace plat::gfx
