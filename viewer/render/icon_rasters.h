#pragma once
// The interface icons as they last decoded, kept in one file of the user's cache folder, so
// that a start draws its first frame's icons without decoding them (the SVG icons would
// otherwise wait for the SVG helper's process). Each raster is found by its key (file name
// and pixel size) and the hash of the icon file's bytes, so an edited icon decodes again;
// the whole file is set aside when the program that wrote it is not the running one.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace render {

struct IconRaster {
  std::uint64_t sourceHash = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width x height premultiplied BGRA, rows packed
};

using IconRasterMap = std::unordered_map<std::string, IconRaster>;

// 64-bit FNV-1a of an icon file's bytes.
std::uint64_t HashIconSource(const std::uint8_t* data, std::size_t size);

// The stamp of the running program (its executable's size and change time): rasters of
// another build are never used.
std::uint64_t ProgramRasterStamp();

// Where the rasters are kept: icon-rasters.bin in the user's cache folder.
std::wstring IconRasterFilePath();

// Whether the file at `path` was written under `stamp`, from its first bytes alone (its
// checksum and rasters are checked when it is read whole).
bool IconRasterFileHasStamp(const std::wstring& path, std::uint64_t stamp);

// The file's bytes as rasters written under `stamp`; false (and nothing) when they are
// damaged, cut short, of another stamp or pass the limits of an icon.
bool ParseIconRasters(const std::vector<std::uint8_t>& bytes, std::uint64_t stamp, IconRasterMap& out);
std::vector<std::uint8_t> SerializeIconRasters(const IconRasterMap& rasters, std::uint64_t stamp);

class IconRasterStore {
 public:
  // An empty path keeps no rasters.
  void SetFile(const std::wstring& path, std::uint64_t stamp);
  bool Enabled() const { return !path_.empty(); }
  // The raster of `key` decoded from bytes of this hash, or null; reads the file once.
  const IconRaster* Find(const std::string& key, std::uint64_t sourceHash);
  void Put(const std::string& key, IconRaster raster);
  // Writes the file when a raster was added since it was read; true when nothing was left
  // unwritten.
  bool Save();
  bool Changed() const { return changed_; }

 private:
  void Load();

  std::wstring path_;
  std::uint64_t stamp_ = 0;
  bool loaded_ = false;
  bool changed_ = false;
  IconRasterMap rasters_;
};

}  // namespace render
