// Recording stand-ins of what the commands under test call in other subsystems: the rating writer and the date and GPS dialogs' procedures.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/commands/album/album_fixture.h"
#include "viewer/commands/commands.h"
#include "viewer/metadata/meta_edit.h"
#include "viewer/metadata/rating.h"

namespace albumtest {
Calls& Recorded() {
  static Calls calls;
  return calls;
}
}  // namespace albumtest

// The XMP writer: ratings and labels kept in memory by path.
bool metadata::Write(const std::wstring& path, int stars, const std::wstring* label) {
  auto& calls = albumtest::Recorded();
  if (calls.ratingWriteFails) return false;
  auto& r = calls.ratings[path];
  if (stars >= 0) r.first = stars;
  if (label) r.second = *label;
  ++calls.ratingWrites;
  return true;
}
bool metadata::Read(const std::wstring& path, int* stars, std::wstring& label) {
  auto& calls = albumtest::Recorded();
  const auto it = calls.ratings.find(path);
  if (it == calls.ratings.end()) {
    if (stars) *stars = -1;
    label.clear();
    return false;
  }
  if (stars) *stars = it->second.first;
  label = it->second.second;
  return true;
}

// The date and GPS dialogs' procedures: the record they are primed with is kept.
INT_PTR metadata::DateDialogProc(HWND, UINT message, WPARAM, LPARAM param) {
  if (message != WM_INITDIALOG) return 0;
  albumtest::Recorded().dialogIds.push_back(211);
  albumtest::Recorded().dateDialog = *reinterpret_cast<metadata::DateDialogParams*>(param);
  return 1;
}
INT_PTR metadata::GpsDialogProc(HWND, UINT message, WPARAM, LPARAM param) {
  if (message != WM_INITDIALOG) return 0;
  albumtest::Recorded().dialogIds.push_back(212);
  albumtest::Recorded().gpsDialog = *reinterpret_cast<metadata::GpsDialogParams*>(param);
  return 1;
}
