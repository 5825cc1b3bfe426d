#pragma once
// The EXIF a source image carries, taken along into the copies the editor saves: the capture
// reduces the source's EXIF (any container) to a small block of descriptive tags, and the
// transplant writes a cleaned copy of it into a saved JPEG, with the tags that belong to the
// new pixels set anew, verified, through a temporary sibling and never over a file that
// changed meanwhile. Log lines use the tag "editmeta".
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace metadata {

// The descriptive tags of the source's EXIF as a complete TIFF block (header, Exif IFD, GPS
// IFD, IFD0 last, no IFD1) of at most 65527 bytes in the source's byte order. False with the
// refusal in *why (may be null): "no-source-exif", "source-locator", "source-unsupported",
// "source-tiff", "source-too-large"; `exif` is empty then. "ok" on success.
bool CaptureSourceExif(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& exif, const char** why);

struct TransplantOptions {
  bool keepGps = false;
  // The Software tag's text; empty for none.
  std::wstring software;
  // Once true (set by another thread), the waits for a target that cannot be opened yet end.
  const std::atomic<bool>* cancel = nullptr;
};

struct TransplantResult {
  int code = 5;  // as EditResult: 0 ok, 1 raced, 2 unsupported, 3 parse, 4 too large, 5 I/O
  const char* detail = "";
  bool gpsKept = false;
  bool raced = false;
  std::uint32_t width = 0, height = 0;
  std::uint32_t tags = 0;  // entries written in IFD0, the Exif IFD and the GPS IFD
};

// Puts the captured EXIF into the JPEG at `target`, replacing the file as a whole.
TransplantResult TransplantExif(const std::vector<std::uint8_t>& exif, const std::wstring& target,
                                const TransplantOptions& options);

}  // namespace metadata
