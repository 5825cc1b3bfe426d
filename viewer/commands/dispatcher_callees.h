#pragma once
// Operations the dispatcher hands commands to whose owners have no header of their own: the
// file, list, clipboard, playlist and dialog commands (the main window's comic layout and
// zoom-upgrade re-arm are in viewer/views/window_entries.h), the options dialogs, the browser
// window and the menus' play list.
#include <functional>
#include <string>
#include <vector>

#include "platform/win/types.h"
#include "viewer/views/window_entries.h"

namespace app {
struct AppContext;
}  // namespace app

namespace commands {

// View method (single, two-page, strip, grid) and the document.
void PersistViewMethod(app::AppContext& ctx);
void SetWebtoonMode(app::AppContext& ctx, int width);
void CloseDocument(app::AppContext& ctx);
// Sorting: type 0..7; the toast names the new order.
void SetSortType(app::AppContext& ctx, int type, const wchar_t* toastText);
// Ratings and pick flags.
void SetRating(app::AppContext& ctx, int stars);
void TogglePickFlag(app::AppContext& ctx, bool reject);
// Frames, dialogs, recent files and bookmarks.
void SaveAnimationFrame(app::AppContext& ctx);
void ShowOpenFileDialog(app::AppContext& ctx);
void OpenRecent(app::AppContext& ctx, const std::wstring& path);
void OpenBookmark(app::AppContext& ctx, int n);
// True with out set when a folder was chosen and the owner still exists.
bool PickFolder(HWND owner, const wchar_t* title, std::wstring& out);
// Clipboard text; true when the text is on the clipboard.
bool CopyTextToClipboard(HWND owner, const std::wstring& text);
// True when the metadata copy must not happen (the refusal was reported).
bool CopyExifText(app::AppContext& ctx, const char* at);
// Copy and paste of pictures and files.
void CopyImage(app::AppContext& ctx);
void PasteClipboardImage(app::AppContext& ctx);
void CopyFileToClipboard(app::AppContext& ctx);
void CutFileToClipboard(app::AppContext& ctx);
void PasteFiles(app::AppContext& ctx);
// Deleting, renaming, companion groups and undo.
void DeleteTargetFile(app::AppContext& ctx, bool permanent);
void RenameTarget(app::AppContext& ctx);
void CycleCompanionGroup(app::AppContext& ctx);
// Whether the delete-undo stack holds a batch.
bool CanUndoDelete(app::AppContext& ctx);
// The completion callback of an undo's caller: the restored paths, and whether the view was
// moved to a restored file.
using UndoCallback = void (*)(app::AppContext& ctx, const std::vector<std::wstring>& restoredPaths, bool retargeted);
bool UndoLastDelete(app::AppContext& ctx, std::vector<std::wstring>* restoredOut, UndoCallback completion);
void RaiseBusyUndoBatch(app::AppContext& ctx);
// External programs.
void ShowInExplorer(app::AppContext& ctx);
void OpenNewWindow(app::AppContext& ctx);
void OpenInExternalEditor(app::AppContext& ctx);
// The external editor on this file (an archive entry is extracted first), without the target
// checks of the command.
void OpenPathInExternalEditor(app::AppContext& ctx, std::wstring path);
void SetTargetAsWallpaper(app::AppContext& ctx);
void OpenGpsMap(app::AppContext& ctx, int commandId);
// Saving and metadata edits.
void SaveAs(app::AppContext& ctx);
void SaveToAlbum(app::AppContext& ctx, int album);
void EditDateTaken(app::AppContext& ctx);
void EditGps(app::AppContext& ctx);
// Bookmarks and playlists.
void ToggleBookmark(app::AppContext& ctx);
void AddTargetToPlaylist(app::AppContext& ctx, int slot);
void AddToPlaylist(app::AppContext& ctx, const std::wstring& playlist, const std::wstring& path, bool created);
// The options dialog and the application of what changed.
void ShowOptions(app::AppContext& ctx);

// Whether a restore batch of the delete stack is running.
bool BatchRunning();
}  // namespace commands

namespace options {
// The modal about box, after the link, standard and tab control classes are initialised.
void ShowAboutBox(HWND owner);
// The modal bookmark editor.
void ShowBookmarkEditor(HWND owner);
}  // namespace options

namespace views {
// The playlist names of the play submenu built last, by its item number.
const std::vector<std::wstring>& PlayMenuPlaylists();
}  // namespace views
