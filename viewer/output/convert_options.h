#pragma once
// The batch conversion's options: what one conversion writes, where, and under which name.
#include <cstdint>
#include <string>

#include "viewer/output/image_convert.h"

namespace output {

enum ConvertResize : int {
  kResizeNone = 0, kResizeFitWidth = 1, kResizeFitHeight = 2, kResizeFitBoth = 3,
  kResizeAbsolute = 4, kResizePadCanvas = 5, kResizeCropCanvas = 6
};
enum ConvertExifMode : int { kExifKeepAll = 0, kExifRemoveGps = 1, kExifRemoveAll = 2 };
enum ConvertDupMode : int { kDupAutoRename = 0, kDupOverwrite = 1, kDupBackupOverwrite = 2 };

struct ConvertOptions {
  OutputFormat format = kOutPng;
  int quality = 90;
  bool keepAlpha = true;
  ConvertExifMode metadataMode = kExifKeepAll;
  bool pngQuantize = false;
  int rotation = 0;  // 0 none, 1 90°, 2 180°, 3 270°, 4 from the EXIF orientation
  ConvertResize resizeMode = kResizeNone;
  int width = 1920;
  int height = 1080;
  std::uint32_t background = 0xFFFFFF;  // 0x00BBGGRR
  bool transparentPad = false;
  int outputLocation = 0;  // 0 the source's folder, 1 otherFolder, 2 subFolderName beside the source
  std::wstring otherFolder;
  std::wstring subFolderName = L"Pellavo";
  std::wstring namePrefix;
  ConvertDupMode duplicateMode = kDupAutoRename;
  bool deleteSource = false;
};

// Formats that keep an alpha channel: PNG, WebP, AVIF, JPEG XL, TIFF.
inline bool FormatCarriesAlpha(OutputFormat f) {
  return f == kOutPng || f == kOutWebp || f == kOutAvif || f == kOutJxl || f == kOutTiff;
}

// The process-wide options of the batch conversion, at their defaults from the start.
ConvertOptions& BatchConvertOptions();

}  // namespace output
