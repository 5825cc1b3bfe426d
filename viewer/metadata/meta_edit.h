#pragma once
// Metadata edits of an image file.
#include <string>

#include "platform/win/types.h"
#include "platform/window/dialog.h"

namespace metaedit {

struct EditResult {
  int code = 2;  // 0 changed, 1 nothing to change, 2 unsupported, 3 parse error, 4 too large, 5 I/O error
  const char* detail = "";
};

// Rewrites the EXIF image-dimension tags of the file.
EditResult SetDimensions(const std::wstring& path, int width, int height);

// The date dialog's record (dialog resource 211): its address is the init parameter.
struct DateDialogParams {
  SYSTEMTIME initial{};
  SYSTEMTIME chosen{};
  bool alsoFileTime = true;
  bool accepted = false;
};
// The GPS dialog's record (dialog resource 212).
struct GpsDialogParams {
  bool hasPosition = false;
  double latitude = 0;
  double longitude = 0;
  bool removeEnabled = false;
  std::wstring fileName;
  bool remove = false;
  double newLatitude = 0;
  double newLongitude = 0;
  bool accepted = false;
};
struct GpsState {
  bool hasPosition = false;
  bool gpsDataPresent = false;
  double latitude = 0;
  double longitude = 0;
};

INT_PTR DateDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR GpsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
EditResult SetDateTaken(const std::wstring& path, int year, int month, int day, int hour, int minute, int second,
                        bool alsoFileTime);
EditResult SetGps(const std::wstring& path, double latitude, double longitude);
EditResult RemoveGps(const std::wstring& path);
GpsState ReadGpsState(const std::wstring& path);

}  // namespace metaedit
