#pragma once
// Image ratings (xmp:Rating) from the sidecar or the embedded XMP.
#include <string>

namespace rating {

// The image path with its extension replaced by ".xmp" (appended when it has none).
std::wstring SidecarPath(const std::wstring& imagePath);

// Sets *rating to -1 and label empty, then reads the rating; true when one was found.
bool Read(const std::wstring& imagePath, int* rating, std::wstring& label);

}  // namespace rating
