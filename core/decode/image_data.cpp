#include "core/decode/image_data.h"

#include <vector>

#include "core/decode/source.h"

namespace vrellcore {

bool IDecoder::DecodeFile(const std::wstring& path, uint32_t maxW, uint32_t maxH, ScaleMode mode, ImageData& out,
                          const CancelToken* cancel) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes, nullptr, nullptr)) return false;
  return DecodeMemory(bytes.data(), bytes.size(), maxW, maxH, mode, out, cancel);
}

}  // namespace vrellcore
