#pragma once
// The crop-save's rules that need no window: the output kind from the file's first bytes, the
// save dialog's starting folder and the extension a chosen name is given.
#include <cstddef>
#include <cstdint>
#include <string>

namespace region::search {

// What the file's bytes are written as: a JPEG is cut losslessly, PNG and BMP are written in
// their own format (OutputFormat 1 and 5), anything else as PNG with a notice.
struct CropSaveKind {
  bool jpeg = false;
  int format = 1;           // OutputFormat of the re-encode route
  const char* ext = "png";  // "jpg", "png" or "bmp"
  bool notice = false;      // not a format of its own: written as PNG
};
// By the first bytes: FF D8, the PNG signature, "BM"; fewer than 12 bytes count as other.
CropSaveKind CropSaveKindOf(const std::uint8_t* bytes, std::size_t size);
// The source path cut at its first "::" (an archive entry saves beside its archive), then up
// to its last separator; empty without one.
std::wstring CropSaveFolder(const std::wstring& sourcePath);
// The chosen name with "." + ext appended unless its extension already names the kind (a name
// typed as x.png for JPEG bytes becomes x.png.jpg: its bytes must match its name).
std::wstring WithKindExtension(const std::wstring& chosen, const char* ext);

}  // namespace region::search
