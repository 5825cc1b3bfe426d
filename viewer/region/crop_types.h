#pragma once
// The records of the crop pipeline: the job the UI thread snapshots for the worker, and the
// result the worker posts back to the main window (which frees it).
#include <cstdint>
#include <string>
#include <vector>

#include "core/decode/image_data.h"
#include "platform/win/types.h"
#include "viewer/output/image_convert.h"

namespace region::search {

enum class CropAction : std::uint32_t { Copy = 0, Save = 1 };

// The picture a copy-image press names directly (a page of the continuous strip): the job
// decodes this path and crops the whole picture of that logical size.
struct ExplicitCropSource {
  std::wstring path;
  std::uint32_t logicalWidth = 0;
  std::uint32_t logicalHeight = 0;
};

// What the viewer showed at the press; compared with the live values to tell whether the
// screen still shows the press's picture.
struct CropContext {
  std::uint32_t openGeneration = 0;
  std::wstring currentPath;
  std::wstring shownPath;
};

struct CropJob {
  HWND replyWindow = nullptr;
  std::uint32_t id = 0;
  CropAction action = CropAction::Copy;
  bool copyAll = false;
  float left = 0, top = 0, right = 0, bottom = 0;  // logical frame
  float logicalWidth = 0, logicalHeight = 0;
  std::uint32_t logicalOrientation = 1;
  vrellcore::ImageData source;
  const char* sourceTag = "display";
  const char* reason = "-";
  bool decodeFromPath = false;
  bool isRaw = false;
  bool pathOnly = false;
  std::wstring sourcePath;
  std::wstring sourceExtension;
  int listIndex = -1;
  int rotation = 0;
  bool flipH = false, flipV = false;
  bool rotationOnlyExif = false;
  std::wstring outputPath;
  output::OutputFormat outputFormat = output::kOutJpeg;
  std::wstring attachPath;
  std::uint32_t clipboardSequence = 0;
  std::uint64_t cancelSnapshot = 0;
  double startMs = 0;
  bool progressShown = false;
  bool fineAngle = false;
  CropContext context;
  std::wstring ownerLabel;
  bool pendingPress = false;
};

struct CropResult {
  std::uint32_t id = 0;
  std::uint32_t action = 0;
  bool copyAll = false;
  bool ok = false;
  const char* reason = "-";
  std::uint32_t error = 0;
  const char* sourceTag = "display";
  int width = 0, height = 0;
  std::uint32_t decodedWidth = 0, decodedHeight = 0, decodedOrientation = 1;
  double scale = 1.0;
  std::uint32_t orientationCode = 1;
  double decodeMs = 0, totalMs = 0;
  std::vector<std::uint8_t> pixels;  // straight-alpha BGRA, rows tight
  std::vector<std::uint8_t> png;     // the same pixels as PNG (copy-all)
  std::wstring outputPath, errorText, attachPath;
  std::uint32_t clipboardSequence = 0;
  bool fineAngle = false;
  bool progressShown = false;
  CropContext context;
  std::wstring ownerLabel;
  bool pendingPress = false;
};

}  // namespace region::search
