// Off forms of the panel and the information dialog: the panel has no rows and the dialog does not open.
#include <cstdint>
#include <string>

#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/exif_panel.h"
#include "viewer/metadata/meta_info.h"
#include "viewer/metadata/rating.h"
#include "viewer/metadata/meta_edit.h"

[[gnu::weak]] void ExifPanel::Update(AppContext&) {}
[[gnu::weak]] int ExifPanel::HitTest(AppContext&, int, int, int) { return -1; }
[[gnu::weak]] void ExifPanel::BackfillSize(AppContext&, int) {}
[[gnu::weak]] bool ExifPanel::TryFullFromCache(AppContext&, int) { return false; }
[[gnu::weak]] void ExifPanel::StartSlide(AppContext&, bool) {}
[[gnu::weak]] bool ExifPanel::FormatAsText(std::wstring& out) {
  out.clear();
  return false;
}

namespace metainfo {
[[gnu::weak]] void Open(AppContext&) {}
[[gnu::weak]] HWND DialogWindow() { return nullptr; }
[[gnu::weak]] void WriteVerifyDump(AppContext&) {}
}  // namespace metainfo
