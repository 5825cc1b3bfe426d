#pragma once
// The crop pipeline's small rules that need no window: names, extensions, job ids, the save
// dialog's choice of format, the orientation bake and the near-gray measure.
#include <cstdint>
#include <string>
#include <vector>

#include "core/decode/image_data.h"
#include "viewer/output/image_convert.h"

namespace region::search {

// Lower-case extension of a path, taken after "::" for archive entries; empty without one.
std::wstring SourceExtension(const std::wstring& path);
bool IsRawExtension(const std::wstring& ext);
bool IsVectorExtension(const std::wstring& ext);
bool IsSlowExtension(const std::wstring& ext);
// The save dialog's proposal: the leaf name without its extension, with "_crop".
std::wstring DefaultCropName(std::wstring path);
// Two spaces and the name; empty for an empty name.
std::wstring NameTail(const std::wstring& name);
// The id after `counter`; never 0.
std::uint32_t NextCropId(std::uint32_t counter);
// The format of a chosen save path and the path to write: an extension the writer has names
// its format; any other (or none) takes the dialog's filter (2 PNG, else JPEG) and that
// filter's extension is appended.
output::OutputFormat SaveFormatFor(std::wstring& path, unsigned filterIndex);
// EXIF codes reduced to their turn (the mirroring dropped): 3, 4 → 3; 5, 6 → 6; 7, 8 → 8; else 1.
std::uint32_t RotationOnlyOrientation(std::uint32_t code);
// Straight alpha for premultiplied BGRA: every colour of a pixel whose alpha is neither 0 nor
// 255 becomes min(255, (c·255 + a/2) / a).
void Unpremultiply(std::vector<std::uint8_t>& bgra);
// The clipboard-changed rule: a copy result is delivered when the clipboard is as it was at the
// press, or when the only change since is this program's own previous copy.
bool ClipboardStillOurs(std::uint32_t atPress, std::uint32_t now, std::uint32_t ownBefore, std::uint32_t ownAfter);

}  // namespace region::search

namespace region {

// Bakes EXIF orientation 2..8 into tight BGRA rows (width and height swapped for 5..8); other
// codes change nothing. False, buffer unchanged, when it cannot.
bool BakeOrientation(std::vector<std::uint8_t>& bgra, int& width, int& height, int orientation);
// Mean of max − min of B, G, R below 1.5 over at most 131,071 sampled pixels.
bool IsNearGray(const vrellcore::ImageData& image);

}  // namespace region
