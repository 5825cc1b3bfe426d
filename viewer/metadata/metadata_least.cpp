// Off forms of the rating sidecars, the edit dialogs and the edits. The rating reader answers
// "cannot be read" (its outputs set to their documented empty values), so callers take their
// fallback (no rating); no metadata edit changes a file.
#include <cstdint>
#include <string>

#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/rating.h"
#include "viewer/metadata/meta_edit.h"

namespace rating {
[[gnu::weak]] bool Read(const std::wstring&, int* rating, std::wstring& label) {
  if (rating) *rating = -1;
  label.clear();
  return false;
}
[[gnu::weak]] bool Write(const std::wstring&, int, const std::wstring*) { return false; }
}  // namespace rating

namespace metaedit {
[[gnu::weak]] INT_PTR DateDialogProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
[[gnu::weak]] INT_PTR GpsDialogProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
[[gnu::weak]] EditResult SetDateTaken(const std::wstring&, int, int, int, int, int, int, bool) { return {}; }
[[gnu::weak]] EditResult SetGps(const std::wstring&, double, double) { return {}; }
[[gnu::weak]] EditResult RemoveGps(const std::wstring&) { return {}; }
[[gnu::weak]] GpsState ReadGpsState(const std::wstring&) { return {}; }
}  // namespace metaedit

namespace metaedit {
[[gnu::weak]] EditResult SetDimensions(const std::wstring&, int, int) { return EditResult{}; }
}  // namespace metaedit
