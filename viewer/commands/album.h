#pragma once
// Album saves: the command target, or a browser selection, copied (or moved, with AlbumMode 1)
// into album folder 1 or 2 under the first free name; an existing file is never replaced.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/types.h"

namespace app {
struct AppContext;
}  // namespace app

namespace commands {

struct AlbumCopyResult {
  bool ok = false;
  bool moved = false;
  std::wstring name;  // the file name written in the album folder
  DWORD error = 0;    // why the copy or move failed, when a file call said so
};

void SaveToAlbum(app::AppContext& ctx, int album);
bool EnsureAlbumFolder(app::AppContext& ctx, int album, std::wstring& folder);
AlbumCopyResult CopyToAlbum(app::AppContext& ctx, const std::wstring& source, int listIndex, const std::wstring& folder,
                            bool move);
void SaveSelectionToAlbum(app::AppContext& ctx, std::int32_t which, const std::vector<std::int32_t>& rows);

// The setting's folder text without its trailing separators.
std::wstring AlbumFolderText(const std::wstring& setting);
// The album name of `name` in `folder`: the name itself, else stem_2 ... stem_9999 plus the
// extension. `place` writes the file under a candidate and answers 0 or the error; a candidate
// taken meanwhile (ERROR_FILE_EXISTS, ERROR_ALREADY_EXISTS) passes on to the next number. Gives
// the path placed, or empty with *tooMany set when every number was taken, or with *error set
// when placing failed otherwise.
std::wstring PlaceUnderFreeAlbumName(const std::wstring& folder, const std::wstring& name,
                                     const std::function<DWORD(const std::wstring&)>& place, bool* tooMany,
                                     DWORD* error);

}  // namespace commands
