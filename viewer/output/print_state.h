#pragma once
// The printing module's process-wide state: the options the print dialog edits, the chosen
// printer with its driver settings and paper metrics, and the images of the print in progress.
// Only the UI thread touches it.
#include <cstdint>
#include <string>
#include <vector>

#include "core/decode/image_data.h"
#include "platform/window/gdi.h"

namespace output::printmgr {

struct PrintOptions {
  std::wstring printerName;  // empty: not chosen yet
  bool rotate = false;
  bool fit = false;
  std::int32_t scalePercent = 100;  // 1..500
  std::int32_t marginLeft = 15;     // millimetres, 0..99 each
  std::int32_t marginTop = 15;
  std::int32_t marginRight = 15;
  std::int32_t marginBottom = 15;
  std::int32_t copies = 1;  // 1..99
};

// The size of the wide DEVMODE record; shorter driver settings are never handed on.
constexpr std::size_t kDevModeBytes = 220;

struct PrintState {
  PrintOptions current;
  PrintOptions snapshot;  // the stored values as last read or written
  std::vector<std::uint8_t> devMode;
  double paperWidthMm = 210.0;
  double paperHeightMm = 297.0;
  std::int32_t dpiX = 300;
  std::int32_t dpiY = 300;
  vrellcore::ImageData printSource;  // upright
  vrellcore::ImageData previewImage;
  std::uint32_t previewLayoutWidth = 0;  // the full-size source the preview lays out
  std::uint32_t previewLayoutHeight = 0;
  HBITMAP previewBitmap = nullptr;
  std::int32_t previewWidth = 0;
  std::int32_t previewHeight = 0;
  HBITMAP printBitmap = nullptr;
  std::int32_t printWidth = 0;
  std::int32_t printHeight = 0;
  bool dialogReady = false;
  bool inProgress = false;
  // The folder of the picture printed (of a list's first file): a PDF is proposed there.
  std::wstring sourceFolder;

  bool DevModeUsable() const { return devMode.size() >= kDevModeBytes; }
};

PrintState& State();

// The seven stored values: those found inside their range are taken (stored), those outside
// keep their default (invalid); a missing value counts in neither.
struct StoredRead {
  PrintOptions options;
  int stored = 0;
  int invalid = 0;
};
StoredRead ReadStoredOptions();
// Before each print dialog: adopts the store's values when they differ from the snapshot.
void LoadOptions();
// How a print dialog ended: closed, Print pressed without a finished print, or printed.
enum class DialogEnd { Closed, NotPrinted, Printed };
// After a print dialog that ended with Print or Close: the options reach the store after a
// successful print, or when they were set back to the defaults.
void SaveOptions(DialogEnd end);

// "rotate=%d fit=%d scale=%d margins=%d/%d/%d/%d" of the stored fields.
std::string FormatOptions(const PrintOptions& options);
// Rotate, fit, scale and the four margins equal.
bool SameStoredFields(const PrintOptions& a, const PrintOptions& b);

}  // namespace output::printmgr
