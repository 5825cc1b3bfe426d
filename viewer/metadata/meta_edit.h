#pragma once
// Metadata edits of an image file.
#include <string>

#include "platform/win/types.h"
#include "platform/window/dialog.h"

namespace metadata {

struct EditResult {
  int code = 2;  // 0 changed, 1 nothing to change, 2 unsupported, 3 parse error, 4 too large, 5 I/O error
  const char* detail = "";
  // A file with other names (hard links) is replaced under this name only: that many other
  // names keep the old content. 0 when there were none or nothing was written.
  unsigned otherNames = 0;
};

// Sets the EXIF size tags the file holds (PixelX/YDimension, ImageWidth/Length) to the new
// size; nothing is added. 1 "no-exif" or "no-dim-tags" when there is nothing to set.
EditResult SetDimensions(const std::wstring& path, int width, int height);

// A date and time in local time, without milliseconds or time zone.
struct DateTimeFields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The date dialog's record (dialog resource 211): its address is the init parameter.
struct DateDialogParams {
  SYSTEMTIME initial{};
  SYSTEMTIME chosen{};
  bool setFileTime = true;
  bool accepted = false;
};
// The GPS dialog's record (dialog resource 212).
struct GpsDialogParams {
  bool hasPosition = false;
  bool gpsPresent = false;
  double latitude = 0;
  double longitude = 0;
  bool removeEnabled = false;
  std::wstring fileName;
  bool remove = false;
  double newLatitude = 0;
  double newLongitude = 0;
  bool accepted = false;
};
// What the location dialog shows first: a usable position the metadata reader finds, and
// whether the XMP carries GPS properties (plain or compressed packets).
struct GpsState {
  bool hasPosition = false;
  bool gpsPresent = false;
  double latitude = 0;
  double longitude = 0;
};

INT_PTR DateDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR GpsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Sets DateTimeOriginal, DateTimeDigitized and DateTime (sub-second tags zeroed); with
// setFileTime the same moment, as local time, becomes the file's last-write time.
EditResult SetDateTaken(const std::wstring& path, const DateTimeFields& when, bool setFileTime);
EditResult SetGps(const std::wstring& path, double latitude, double longitude);
EditResult RemoveGps(const std::wstring& path);
GpsState ReadGpsState(const std::wstring& path);

}  // namespace metadata
