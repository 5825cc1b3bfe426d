#pragma once
// The explorer frame's entry points used at start-up and by the commands. When the frame
// cannot be created the start-up logs the failure and stays in viewer mode.
#include "viewer/views/frame_entries.h"

namespace app {
struct AppContext;
}  // namespace app
namespace views {
struct MenuState;
}  // namespace views

namespace explorer {

bool CreateFrame(app::AppContext& ctx);
bool Attach(app::AppContext& ctx, int tier, bool activate, views::UiState state);
// Start-up shows the frame that holds the viewer once the viewer has presented: maximised when
// its saved or taken placement was, else normally (other show commands as given).
void ShowFrameAtStart(app::AppContext& ctx, int showCmd);
// Test commands of the explorer frame.
long HandleTestCommand(app::AppContext& ctx, unsigned long command, long argument);

}  // namespace explorer

#include <string>
#include <vector>

#include "platform/win/types.h"
#include "platform/window/gdi.h"
#include "viewer/explorer/pane/grid_tile.h"

namespace explorer {
void SetState(app::AppContext& ctx, views::UiState state, const char* why);
// The explorer setting ImageDblClick: 0 list, 1 fullscreen; other values leave the double
// click to the viewer.
int ReadImageDblClick();
void RefreshChrome(app::AppContext& ctx);
void RelayoutFrame();
// Forgets the chrome's snapshot of the viewer and of its status inputs, so that the next
// refresh sets every toolbar state and status text afresh.
void InvalidateChromeCaches();
// Forgets the status inputs alone: the next refresh builds the status texts afresh, while the
// toolbar states and the band layout still follow their own snapshot.
void InvalidateChromeStatus();
// The chrome's toolbar-label setting (the stored choice while there is no chrome), and setting
// it: the next band layout decides the label mode afresh.
bool ToolbarLabelsSetting();
void SetToolbarLabelsSetting(bool labels);
void SetColorTheme(int mode, app::AppContext* ctx);
// A toolbar button's menu under it (null toolbar: the current main toolbar's button).
int ShowToolbarDropdown(HWND toolbar, unsigned commandId, app::AppContext* ctx);
// The frame's current theme colours and dark flag while its window exists, else those of its
// default theme; false when the frame has no theme to give.
struct ThemeColors {
  COLORREF background, band, text, iconTint, buttonFace, buttonBorder, accent, lines;
  bool dark;
};
bool CurrentThemeColors(app::AppContext& ctx, ThemeColors& out);
// The frame's UI font for a DPI; the caller owns it. Null on failure.
HFONT CreateUiFont(int dpi);
// Loads, shapes and draws with the fonts the frame first draws its text in at `dpi` (the
// chrome's UI font, the grid's name and info formats), off screen: for the UI thread's idle
// time, so that the frame's first paint finds them made.
void WarmUpFonts(int dpi);
// Makes the masks of the chrome's toolbar and slider icons at `dpi`, for the UI thread's idle
// time: the frame's first icons then only tint them.
void WarmUpChromeIcons(int dpi);
// The chrome in the language switched to at run time: a fresh font for its toolbars and search
// box, its labels, search cue and seven menus, then its refresh and the frame's layout.
void RelocalizeChrome(app::AppContext& ctx);
// Relabels the menu bar and the toolbars and sets the search box's cue from the language.
void UpdateSearchCue();
// Empties popup `popupIndex` of the frame's menu bar (0 File, 1 Edit, 2 View, 3 Go,
// 4 Favourites, 5 Tools, 6 Help) and fills it afresh for `state`.
void PrepareMenuPopup(unsigned popupIndex, const views::MenuState& state, app::AppContext* ctx);
// The frame's own commands 40220-40275; true when it handled the identifier.
bool HandleMenuCommand(app::AppContext& ctx, unsigned commandId);
// Ends an active folder-tree label edit as cancelled; false when none was active.
bool CancelTreeLabelEdit(app::AppContext& ctx, const char* why);
void RaiseShellOperationWindow();
// The file operations' own progress or conflict window of this process (of the given thread when
// threadId is not 0); null when there is none.
HWND FindShellOperationWindow(DWORD threadId);
// Hands the shown picture to the explorer's preview pane.
void SyncPreviewFromViewer(app::AppContext& ctx);
// New thumbnails in the engine's cache: the pane's grid and preview take theirs.
void OnThumbnailReady(app::AppContext& ctx);
// Rebuilds the explorer's list view after the viewer's file list changed.
void OnFileListChanged(app::AppContext& ctx, int flag);
// The explorer's details view (viewer/explorer/details/details_view.h) and its one instance.
struct ExpDetailsView;
ExpDetailsView& Details();
}  // namespace explorer
