// The metadata panel's and dialog's entries the commands call, off until the metadata
// views are built: the panel has no rows and the dialog does not open.
#include <string>

#include "viewer/metadata/exif_panel.h"

[[gnu::weak]] void ExifPanel::Update(AppContext&) {}
[[gnu::weak]] void ExifPanel::BackfillSize(AppContext&, int) {}
[[gnu::weak]] bool ExifPanel::TryFullFromCache(AppContext&, int) { return false; }
[[gnu::weak]] void ExifPanel::StartSlide(AppContext&, bool) {}
[[gnu::weak]] bool ExifPanel::FormatAsText(std::wstring& out) {
  out.clear();
  return false;
}

namespace metainfo {
[[gnu::weak]] void Open(AppContext&) {}
}  // namespace metainfo
