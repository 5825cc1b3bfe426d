// Recording the displayed size of a picture when it is shown.
#include "viewer/engine/engine.h"
#include "viewer/filelist/file_list.h"

namespace engine {

using vrellcore::ImageData;

void Engine::RememberImageSize(std::int32_t index, const ImageData& picture) {
  if (!list || index < 0 || !picture.IsValid()) return;
  const std::wstring path = list->PathAt(static_cast<std::uint64_t>(index));
  if (path.empty()) return;
  std::uint32_t w = picture.srcWidth ? picture.srcWidth : picture.width;
  std::uint32_t h = picture.srcHeight ? picture.srcHeight : picture.height;
  if (picture.orientation >= 5 && picture.orientation <= 8) std::swap(w, h);
  if (w != 0 && h != 0) dims.Store(path, w, h);
}

}  // namespace engine
