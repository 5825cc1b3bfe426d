#pragma once
// The date and GPS edits' pieces that the refresh and the checks share.
#include <string>

#include "platform/win/types.h"

namespace app {
struct AppContext;
}  // namespace app

namespace commands {

// The common refresh after a successful metadata edit; `text` is the notice.
void RefreshAfterMetadataEdit(app::AppContext& ctx, const wchar_t* text, bool resort);
// An EXIF "YYYY:MM:DD hh:mm:ss" text with every field in range.
bool ParseExifDateTime(const std::wstring& text, SYSTEMTIME& out);
// The date the dialog opens with: the cached EXIF date taken, else the file's local
// modification time, else now.
SYSTEMTIME PrimeDateTaken(app::AppContext& ctx, const std::wstring& path, int index);

}  // namespace commands
