#pragma once
// A folder's mimeinfo.cache (update-desktop-database's index of the entries' MimeType lines).
// The user's own cache outranks the system's in every lookup that reads it (xdg-mime, older
// file managers), so an application listed there becomes the default of its types although
// nothing chose it; the registration keeps its entry out of it.
#include <string>

namespace shellreg {

// Takes `desktopId` out of every line of the cache at `path`, dropping lines left empty; the
// other applications' entries stay as they are. True when the file was changed.
bool DropFromMimeCache(const std::string& path, const std::string& desktopId);
// Whether the cache at `path` names `desktopId` for any type.
bool MimeCacheNames(const std::string& path, const std::string& desktopId);

}  // namespace shellreg
