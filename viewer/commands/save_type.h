#pragma once
// Which names a byte copy may take. The copy keeps its source's format, so a name may not claim
// another picture format: JPEG bytes never sit under a ".png" name.
#include <string>

namespace commands {

// False when the chosen path's extension names a picture format other than the one the source
// extension (lower case, without the dot) names. Other spellings of the same format (jpeg for
// jpg, tif for tiff) are that format; an extension that names no picture format, or a source
// without a picture extension, claims nothing and is allowed.
bool NameKeepsPictureType(const std::wstring& sourceExt, const std::wstring& chosenPath);

}  // namespace commands
