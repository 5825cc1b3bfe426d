#pragma once
// Star ratings (xmp:Rating) and labels (xmp:Label) in the image's XMP sidecar, never inside
// the image. Log lines use the tag "meta".
#include <string>

namespace metadata {

// The image path with its extension replaced by ".xmp" (appended when it has none).
std::wstring SidecarPath(const std::wstring& imagePath);
// The path is a sidecar itself: its extension is ".xmp" in any case of the letters.
bool IsSidecarPath(const std::wstring& path);

// Sets *rating to -1 and label empty, then reads both from the sidecar; true when the sidecar
// was loaded (whether or not it holds either).
bool Read(const std::wstring& imagePath, int* rating, std::wstring& label);

// Writes the rating (0..5, above 5 as 5; negative leaves it) and the label (null leaves it,
// empty writes an empty label) into the sidecar, made from the new packet when there is none.
// An unreadable sidecar is never overwritten, and none is written for what is not a regular,
// non-empty file (a FIFO, a device, a folder, a 0-byte file): false, logged "rating write
// REFUSED (not a picture file)". True when written or when there is nothing to do.
bool Write(const std::wstring& imagePath, int rating, const std::wstring* label);

enum class SidecarState { Absent = 0, Unreadable = 1, Loaded = 2 };
// The whole sidecar: Absent when it or its folder does not exist, Unreadable for any other
// failure, a sidecar over 4 MiB or a short read.
SidecarState ReadSidecar(const std::wstring& sidecar, std::string& text);
// Writes the text to "<sidecar>.xqtmp" (created new, 0666 less the umask; a leftover of that
// name is removed first, never followed) and replaces the sidecar by it keeping its side information.
bool WriteSidecar(const std::wstring& sidecar, const std::string& text);
// The packet a new sidecar starts from: an empty rdf:Description declaring xmp.
const char* NewSidecarPacket();

}  // namespace metadata
