#pragma once
// Image ratings (xmp:Rating) from the sidecar or the embedded XMP.
#include <string>

namespace rating {

// The image path with its extension replaced by ".xmp" (appended when it has none).
std::wstring SidecarPath(const std::wstring& imagePath);
// The path is a sidecar itself: its extension is ".xmp" in any case of the letters.
bool IsSidecarPath(const std::wstring& path);

// Sets *rating to -1 and label empty, then reads the rating; true when one was found.
bool Read(const std::wstring& imagePath, int* rating, std::wstring& label);

// Writes the rating (0..5; -1 leaves it) and the label (null leaves it) into the image's XMP
// sidecar; true when written.
bool Write(const std::wstring& imagePath, int rating, const std::wstring* label);

}  // namespace rating
