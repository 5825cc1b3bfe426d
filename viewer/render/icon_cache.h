#pragma once
// The interface icons (SVG and PNG files of the icons folder beside the program) as device
// bitmaps, per file name and pixel size, for the title bar and the other overlays.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/gfx/bitmap.h"
#include "viewer/render/icon_rasters.h"

namespace plat::gfx {
class DeviceContext;
}
namespace vrellcore {
struct ImageData;
}

namespace render {

// 64-bit FNV-1a over the key's UTF-16 code units, low byte first.
struct IconKeyHash {
  size_t operator()(const std::wstring& key) const;
};

// An icon file's name and the pixel size it is drawn at.
using IconRequest = std::pair<std::wstring, float>;

class IconCache {
 public:
  IconCache();
  ~IconCache();  // waits for the icons still being decoded ahead
  IconCache(const IconCache&) = delete;
  IconCache& operator=(const IconCache&) = delete;

  struct Entry {
    plat::gfx::BitmapPtr bitmap;
    float size = 0;
    std::uint32_t generation = 0;
    bool loadFailed = false;
    bool uploadFailed = false;
  };

  // An empty folder disables the cache.
  void SetFolder(const std::wstring& folder) { folder_ = folder; }
  const std::wstring& Folder() const { return folder_; }
  // The file that keeps the decoded icons between runs (icon_rasters.h); empty keeps none.
  void SetRasterFile(const std::wstring& path, std::uint64_t programStamp) { rasters_.SetFile(path, programStamp); }
  // Writes the decoded icons when new ones came since the file was read.
  bool SaveRasters() { return rasters_.Save(); }
  const IconRasterStore& Rasters() const { return rasters_; }

  // The bitmap of `name` at sizePx x sizePx on this device generation (owned by the cache),
  // or none. A file that could not be decoded is never tried again; a failed upload is
  // tried again once the device generation changed.
  plat::gfx::BitmapPtr Get(plat::gfx::DeviceContext* context, std::uint32_t generation, const std::wstring& name,
                           float sizePx);
  // Removes the entries of other generations except remembered decode failures; returns the
  // number of removed bitmaps and stores the number of removed entries without one.
  int DropStale(std::uint32_t generation, int* droppedFailures);

  // Decodes these icons of the folder on a thread of its own, in order, while the program
  // starts: the first frame's Get takes them decoded (waiting for one still on its way)
  // instead of decoding each on the UI thread. Once per cache; the folder is set first.
  void DecodeAhead(std::vector<IconRequest> icons);

  static std::wstring KeyOf(const std::wstring& name, float sizePx);
  size_t Size() const { return entries_.size(); }
  const Entry* Find(const std::wstring& key) const;

 private:
  // The icon's pixels for sizePx, from the kept rasters when they were decoded from these
  // very bytes, else decoded (and kept).
  bool Decode(const std::wstring& path, const std::wstring& key, std::uint32_t px, std::shared_ptr<std::uint8_t[]>& pixels,
              std::uint32_t& width, std::uint32_t& height, std::uint32_t& stride);

  // The icon decoded ahead for `key`, when it was (from bytes of this hash, unless null).
  bool TakeAhead(const std::wstring& key, const std::uint64_t* sourceHash, vrellcore::ImageData& image);

  struct Ahead;
  std::unique_ptr<Ahead> ahead_;
  std::wstring folder_;
  IconRasterStore rasters_;
  std::unordered_map<std::wstring, Entry, IconKeyHash> entries_;
};

}  // namespace render
