#pragma once
// A TIFF (or a camera raw file built on TIFF) whose first directory lies past the head, as
// libtiff writes it after the image data: the head and one bounded window of the file from
// a little before that directory on, each at its own offset in a view as long as the window
// reaches. The rest of the view is never read from the file and holds zeros; it costs no
// memory, since those pages are never written.
#include <cstddef>
#include <cstdint>

#include "viewer/metadata/file_reader.h"

namespace metadata {

class FarTiffView {
 public:
  FarTiffView() = default;
  FarTiffView(const FarTiffView&) = delete;
  FarTiffView& operator=(const FarTiffView&) = delete;
  ~FarTiffView();

  // True when reader's bytes begin a TIFF whose first directory lies past them and the
  // window holding it could be read through the reader's path.
  bool Open(const FileReader& reader);
  const std::uint8_t* Data() const { return view_; }
  std::size_t Size() const { return size_; }

  // The window's reach before and after the first directory: the Exif and GPS directories
  // and the values of all three lie near it in the files that put it at the end.
  static constexpr std::size_t kBefore = 64 * 1024, kAfter = 448 * 1024;

 private:
  std::uint8_t* view_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace metadata
