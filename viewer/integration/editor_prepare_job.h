#pragma once
// The hand-over of decoded pixels to an editor: what the viewer shows baked in (EXIF
// orientation, the view's quarter turns, mirroring), the requested rectangle cut out, the
// editor's limits kept, the output folder and names chosen, and the sealed section written.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "viewer/integration/editor_prepare.h"

namespace integration {

struct PrepareInput {
  std::wstring sourcePath;
  PixelBuffer pixels;                // premultiplied BGRA, tight, as stored (before orientation)
  std::uint32_t sourceWidth = 0;     // the stored image's full size (0: the pixels' size)
  std::uint32_t sourceHeight = 0;
  int orientation = 1;               // EXIF 1..8
  int rotation = 0;                  // the view's, degrees
  bool flipHorizontal = false, flipVertical = false;
  bool region = false;
  int left = 0, top = 0, right = 0, bottom = 0;  // in the stored grid, full size
  bool downscaleApproved = false;
  bool lossy = false;
  bool hdr = false;
  bool snapshot = false;             // taken from the display, not decoded from the file
  bool ignoreTempPolicy = false;
};

struct PreparedImage {
  bool ok = false;
  const char* reason = "";
  int sectionFd = -1;  // sealed memory file; the owner closes it
  std::uint32_t width = 0, height = 0, srcWidth = 0, srcHeight = 0, flags = 0;
  std::wstring sourcePath, outDir, suggestedLeaf, displayName;
  std::uint64_t totalBytes = 0;
  // What the launcher carries from its request to the launch.
  std::uint64_t sequence = 0;
  bool downscaleApproved = false;
  double decodeMs = 0, totalMs = 0, requestTime = 0;
  bool region = false;
  int left = 0, top = 0, right = 0, bottom = 0;
  std::vector<std::uint8_t> sourceExif;
  const char* exifReason = "no-source-exif";
};

PreparedImage PrepareSection(PrepareInput in);

struct FileJob {
  std::wstring sourcePath;
  int listIndex = -1;
  int rotation = 0;
  bool flipHorizontal = false, flipVertical = false;
  bool region = false;
  int left = 0, top = 0, right = 0, bottom = 0;
  bool downscaleApproved = false;
  bool ignoreTempPolicy = false;
  bool hdr = false;  // the shown picture carries an HDR plane
  const std::atomic<std::uint64_t>* cancelCounter = nullptr;  // moves only at shutdown
  std::uint64_t cancelStart = 0;
};

struct PreparedFromFile {
  PreparedImage image;
  std::vector<std::uint8_t> sourceExif;
  const char* exifReason = "no-source-exif";
  double decodeMs = 0;  // reading and decoding
};

// Reads and decodes the file (archive entries through the engine's sources) in the standard
// range without the display's profile, captures its EXIF, and prepares the section.
PreparedFromFile PrepareFromFile(const FileJob& job);

}  // namespace integration
