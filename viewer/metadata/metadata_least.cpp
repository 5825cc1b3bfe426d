// Off forms of the metadata readers, panel and dialogs. Every reader answers "cannot be read"
// (its outputs set to their documented empty values), so callers take their fallbacks (the
// modified time for dates taken, no rating); the panel has no rows, the dialog does not open
// and no metadata edit has written a backup.
#include <cstdint>
#include <string>

#include "viewer/metadata/date_taken.h"
#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/exif_panel.h"
#include "viewer/metadata/meta_info.h"
#include "viewer/metadata/metadata_parse.h"
#include "viewer/metadata/rating.h"
#include "viewer/metadata/meta_edit.h"
#include "viewer/metadata/side_info.h"

namespace meta {
[[gnu::weak]] bool ReadDateTaken(const std::uint8_t*, std::size_t, std::uint64_t* out) {
  if (out) *out = 0;
  return false;
}
[[gnu::weak]] bool ReadIsoBmffExif(const IsoBmffSource&, ExifInfo&, void*, void*) { return false; }
[[gnu::weak]] bool ParseImageMetadata(const std::uint8_t*, std::size_t, ExifInfo&) { return false; }
}  // namespace meta

namespace rating {
[[gnu::weak]] bool Read(const std::wstring&, int* rating, std::wstring& label) {
  if (rating) *rating = -1;
  label.clear();
  return false;
}
[[gnu::weak]] bool Write(const std::wstring&, int, const std::wstring*) { return false; }
}  // namespace rating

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

namespace metaedit {
[[gnu::weak]] int SweepExpiredBackups() { return 0; }
// No backups are kept: the inventory is empty and a purge deletes nothing.
[[gnu::weak]] BackupInventory InventoryBackups() { return {}; }
[[gnu::weak]] std::pair<unsigned, unsigned> PurgeBackupsNow() { return {0, 0}; }
[[gnu::weak]] INT_PTR DateDialogProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
[[gnu::weak]] INT_PTR GpsDialogProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
[[gnu::weak]] EditResult SetDateTaken(const std::wstring&, int, int, int, int, int, int, bool) { return {}; }
[[gnu::weak]] EditResult SetGps(const std::wstring&, double, double) { return {}; }
[[gnu::weak]] EditResult RemoveGps(const std::wstring&) { return {}; }
[[gnu::weak]] GpsState ReadGpsState(const std::wstring&) { return {}; }
}  // namespace metaedit

namespace sideinfo {
// Side information is not kept: callers take the flushed move.
[[gnu::weak]] const Config* LoadConfig() { return nullptr; }
[[gnu::weak]] bool ReplaceKeepingSideInfo(const std::wstring&, const std::wstring&, unsigned) { return false; }
[[gnu::weak]] bool ReplaceFile(const std::wstring&, const std::wstring&, unsigned) { return false; }
}  // namespace sideinfo

namespace metaedit {
[[gnu::weak]] EditResult SetDimensions(const std::wstring&, int, int) { return EditResult{}; }
}  // namespace metaedit
