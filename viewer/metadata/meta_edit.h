#pragma once
// Metadata edits of an image file.
#include <string>

namespace metaedit {

struct EditResult {
  int code = 2;  // 0 changed, 1 nothing to change, 2 unsupported, 3 parse error, 4 too large, 5 I/O error
  const char* detail = "";
};

// Rewrites the EXIF image-dimension tags of the file.
EditResult SetDimensions(const std::wstring& path, int width, int height);

}  // namespace metaedit
