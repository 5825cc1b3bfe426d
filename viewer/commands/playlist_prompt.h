#pragma once
// The playlist-name prompt, shared by the viewer's new-playlist command, the browser window and
// the playlist manager.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/types.h"

namespace commands {

// Shows the prompt with `name` proposed; true with `name` replaced when the user confirmed a
// name that is not blank (trailing blanks are dropped).
bool PromptPlaylistName(HWND owner, std::wstring& name);
// The prompt's in-memory dialog template.
std::vector<std::uint8_t> BuildPlaylistPromptTemplate();

}  // namespace commands
