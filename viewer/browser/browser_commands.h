#pragma once
// The browser frame's own command ids: its context menu, keys, navigation buttons and
// WM_COMMAND messages end in BrowserWindow::OnCommand with one of these. They are the
// frame's, apart from the viewer's command ids.
namespace browser {

constexpr int kDelete = 1;  // delete the selected files; remove the selected items in the playlist view
constexpr int kConvert = 2;
constexpr int kAlbum1 = 3;
constexpr int kAlbum2 = 4;
constexpr int kTreeToggle = 5;
constexpr int kBack = 6;
constexpr int kForward = 7;
constexpr int kUp = 8;
constexpr int kRefresh = 9;
constexpr int kAddToNew = 10;
constexpr int kCreatePlaylist = 11;
constexpr int kRenamePlaylist = 12;
constexpr int kDeletePlaylist = 13;
constexpr int kRemoveItems = 14;
constexpr int kAddToMenu = 15;  // the Add-to submenu's own item; never acts
constexpr int kCleanBroken = 16;
constexpr int kPrint = 17;
constexpr int kAddToFirst = 100;  // kAddToFirst + i adds to the i-th playlist of the Add-to submenu
constexpr int kAddToLast = 131;

}  // namespace browser
