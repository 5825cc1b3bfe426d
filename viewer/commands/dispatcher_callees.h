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

struct AppContext;

namespace commands {

// View method (single, two-page, strip, grid) and the document.
void PersistViewMethod(AppContext& ctx);
void SetWebtoonMode(AppContext& ctx, int width);
void CloseDocument(AppContext& ctx);
// Sorting: type 0..7; the toast names the new order.
void SetSortType(AppContext& ctx, int type, const wchar_t* toastText);
// Ratings and pick flags.
void SetRating(AppContext& ctx, int stars);
void TogglePickFlag(AppContext& ctx, bool reject);
// Frames, dialogs, recent files and bookmarks.
void SaveAnimationFrame(AppContext& ctx);
void ShowOpenFileDialog(AppContext& ctx);
void OpenRecent(AppContext& ctx, const std::wstring& path);
void OpenBookmark(AppContext& ctx, int n);
// True with out set when a folder was chosen and the owner still exists.
bool PickFolder(HWND owner, const wchar_t* title, std::wstring& out);
// Clipboard text; true when the text is on the clipboard.
bool CopyTextToClipboard(HWND owner, const std::wstring& text);
// True when the metadata copy must not happen (the refusal was reported).
bool CopyExifText(AppContext& ctx, const char* at);
// Copy and paste of pictures and files.
void CopyImage(AppContext& ctx);
void PasteClipboardImage(AppContext& ctx);
void CopyFileToClipboard(AppContext& ctx);
void CutFileToClipboard(AppContext& ctx);
void PasteFiles(AppContext& ctx);
// Deleting, renaming, companion groups and undo.
void DeleteTargetFile(AppContext& ctx, bool permanent);
void RenameTarget(AppContext& ctx);
void CycleCompanionGroup(AppContext& ctx);
// Whether the delete-undo stack holds a batch.
bool CanUndoDelete(AppContext& ctx);
// The completion callback of an undo's caller: the restored paths, and whether the view was
// moved to a restored file.
using UndoCallback = void (*)(AppContext& ctx, const std::vector<std::wstring>& restoredPaths, bool retargeted);
bool UndoLastDelete(AppContext& ctx, std::vector<std::wstring>* restoredOut, UndoCallback completion);
void RaiseBusyUndoBatch(AppContext& ctx);
// External programs.
void ShowInExplorer(AppContext& ctx);
void OpenNewWindow(AppContext& ctx);
void OpenInExternalEditor(AppContext& ctx);
// The external editor on this file (an archive entry is extracted first), without the target
// checks of the command.
void OpenPathInExternalEditor(AppContext& ctx, std::wstring path);
void SetTargetAsWallpaper(AppContext& ctx);
void OpenGpsMap(AppContext& ctx, int commandId);
// Saving and metadata edits.
void SaveAs(AppContext& ctx);
void SaveToAlbum(AppContext& ctx, int album);
void EditDateTaken(AppContext& ctx);
void EditGps(AppContext& ctx);
// Bookmarks and playlists.
void ToggleBookmark(AppContext& ctx);
void AddTargetToPlaylist(AppContext& ctx, int slot);
void AddToPlaylist(AppContext& ctx, const std::wstring& playlist, const std::wstring& path, bool created);
// The options dialog and the application of what changed.
void ShowOptions(AppContext& ctx);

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
