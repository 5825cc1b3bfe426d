// ICO and CUR through Qt's icon reader: the first image of the directory.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include "platform/imaging/codecs.h"

namespace plat::imaging::detail {

std::unique_ptr<Decoder> OpenIco(const uint8_t* data, size_t size, const std::shared_ptr<DecodeLimits>&) {
  if (size < 6 + 16 || size > 0x7FFFFFFF) return nullptr;
  const uint16_t count = static_cast<uint16_t>(data[4] | (data[5] << 8));
  if (count == 0 || 6 + static_cast<size_t>(count) * 16 > size) return nullptr;
  QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  if (data[2] == 2) {
    // A cursor is an icon whose entries carry a hot spot where the icon has planes and bit
    // count; the reader takes icons only, and the image data itself is the same.
    bytes[2] = 1;
    for (uint16_t i = 0; i < count; ++i) std::memset(bytes.data() + 6 + i * 16 + 4, 0, 4);
  }
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "ico");
  const int frames = std::max(1, reader.imageCount());
  QImage img = reader.read();
  if (img.isNull() || !SizeOk(img.width(), img.height())) return nullptr;
  img = img.convertToFormat(QImage::Format_ARGB32);
  const uint32_t w = img.width(), h = img.height();
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y) std::memcpy(&px[static_cast<size_t>(y) * w * 4], img.constScanLine(y), static_cast<size_t>(w) * 4);
  auto shared = std::make_shared<std::vector<uint8_t>>(std::move(px));
  return MakeDecoder(Container::Ico, static_cast<uint32_t>(frames), [w, h, shared](uint32_t i) -> std::unique_ptr<Frame> {
    if (i != 0) return nullptr;
    return std::make_unique<MemoryFrame>(w, h, kFormat32bppBGRA, *shared);
  });
}

}  // namespace plat::imaging::detail
