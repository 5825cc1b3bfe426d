#pragma once
// Which names a save may take. A byte copy keeps its source's format, so JPEG bytes never sit
// under a ".png" name: such a name is written by the image writer in its own format instead.
#include <string>

#include "viewer/output/image_convert.h"

namespace commands {

// How save as writes the chosen name: the source's bytes, a conversion into the format the name
// says, or nothing.
enum class SaveRoute { Copy, Convert, Refuse };
struct SaveDecision {
  SaveRoute route = SaveRoute::Copy;
  output::OutputFormat format = output::kOutPng;  // for Convert
};

// A chosen extension of the source's own format (any spelling), one that names no picture
// format, or none at all: Copy. One of the image writer's formats (jpg, jpeg, jpe, jfif, png,
// webp, avif, jxl, bmp, tif, tiff; any case): Convert into it. Any other picture format: Refuse.
SaveDecision DecideSaveRoute(const std::wstring& sourceExt, const std::wstring& chosenPath);

}  // namespace commands
