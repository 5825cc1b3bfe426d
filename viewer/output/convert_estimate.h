#pragma once
// What the batch dialog tells about one file before converting it: the output size the resize
// options give, the estimated output file size, sizes spelled for people, and the sample name.
#include <cstdint>
#include <string>
#include <vector>

#include "viewer/output/convert_options.h"

namespace output::convertdialog {

// "%llu B" below 1 KiB, "%.1f KB", "%.2f MB", "%.2f GB".
std::wstring FormatSize(std::uint64_t bytes);

struct PixelSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
};
// The output size of a source under the resize options; rules are off while W or H is not
// positive; no side below 1.
PixelSize ConvertOutputSize(std::int64_t sourceWidth, std::int64_t sourceHeight, const output::ConvertOptions& options);
// The estimated output bytes per pixel of the format at the options' quality.
double EstimatedBytesPerPixel(const output::ConvertOptions& options);
std::uint64_t EstimatedOutputBytes(PixelSize output, const output::ConvertOptions& options);

// The sample output path of the first queued file (prefix + "Convert.SampleFileName" + the
// format's extension for an empty queue; "Convert.NameResolveFailed" when no name is free).
std::wstring SampleOutputName(const std::vector<std::wstring>& queue, const output::ConvertOptions& options);

}  // namespace output::convertdialog
