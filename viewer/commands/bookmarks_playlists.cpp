// Bookmarks and playlists from the viewer: the bookmark toggle (40148), adding the command
// target to a playlist of the menu or to a new one (41200-41232), and the playlist-name prompt.
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/window/dialog.h"
#include "viewer/browser/browser_window.h"
#include "viewer/commands/command_target.h"
#include "viewer/commands/commands_host.h"
#include "viewer/commands/dispatcher.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/path_utils.h"
#include "viewer/commands/playlist_prompt.h"
#include "viewer/commands/rename.h"
#include "viewer/foundation/bookmarkdb.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/playlistdb.h"
#include "viewer/output/slideshow.h"
#include "viewer/views/popup_menu.h"
#include "viewer/views/views_host.h"

using app::AppContext;

namespace commands {

using browser::BrowserWindow;
using foundation::Lang;

namespace {

// Both commands resolve their target first, change the bookmark or playlist database, and then
// refresh what displays it; an empty target path ends them silently. Adding to a playlist has two
// stages: AddTargetToPlaylist turns the menu slot into a playlist name, creating the playlist for
// a negative slot, and AddToPlaylist stores the path and reports the result. The name prompt is a
// dialog template written into a byte vector field by field, and it runs on the rename prompt's
// dialog procedure and parameter block.
void Put16(std::vector<std::uint8_t>& t, std::uint16_t v) {
  t.push_back(static_cast<std::uint8_t>(v & 0xFF));
  t.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Low word first: 0x00010002 is stored as 02 00 01 00.
void Put32(std::vector<std::uint8_t>& t, std::uint32_t v) {
  Put16(t, static_cast<std::uint16_t>(v & 0xFFFF));
  Put16(t, static_cast<std::uint16_t>(v >> 16));
}

// UTF-16 with its terminating NUL.
void PutText(std::vector<std::uint8_t>& t, const wchar_t* text) {
  // Null text is written as an empty string, which is still one NUL unit.
  for (const wchar_t* p = text ? text : L""; *p; ++p) {
    const auto c = static_cast<std::uint32_t>(*p);
    // wchar_t can hold a whole code point here, but the template needs UTF-16, so higher ones are
    // split into a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which gives 0xD83D and 0xDE00.
    if (c >= 0x10000) {
      Put16(t, static_cast<std::uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
      Put16(t, static_cast<std::uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      Put16(t, static_cast<std::uint16_t>(c));
    }
  }
  Put16(t, 0);
}

}  // namespace

// The fields have no names in the bytes, so their order is the format: style, extended style, item
// count, x, y, width, height, menu, class, title, font, then the items. A field moved or left out
// shifts everything after it.
std::vector<std::uint8_t> BuildPlaylistPromptTemplate() {
  std::vector<std::uint8_t> t;
  Put32(t, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER);
  Put32(t, 0);
  // Must equal the number of AppendDialogItem calls below: label, edit field, OK and Cancel.
  Put16(t, 4);  // items
  Put16(t, 0);
  Put16(t, 0);
  Put16(t, 220);
  Put16(t, 70);
  Put16(t, 0);  // no menu
  Put16(t, 0);  // default class
  PutText(t, Lang("Playlist.NamePrompt"));
  // The point size and face name belong here only because DS_SETFONT is set; without that flag
  // these bytes would be read as the start of the first item.
  Put16(t, 9);
  PutText(t, foundation::UiFontName());
  AppendDialogItem(t, WS_CHILD | WS_VISIBLE, 7, 7, 206, 10, 100, kDialogClassStatic, Lang("Playlist.NamePrompt"));
  AppendDialogItem(t, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 7, 20, 206, 14, 101,
                   kDialogClassEdit, L"");
  // Ids 1 and 2 are IDOK and IDCANCEL, which the dialog manager also sends for Enter and Esc.
  AppendDialogItem(t, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 105, 42, 50, 14, 1, kDialogClassButton,
                   Lang("Common.Ok"));
  AppendDialogItem(t, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 160, 42, 50, 14, 2, kDialogClassButton,
                   Lang("Common.Cancel"));
  return t;
}

// On entry name is the suggested text; it is replaced only when the result is true, so a cancelled
// prompt leaves it as it was.
bool PromptPlaylistName(HWND owner, std::wstring& name) {
  const std::vector<std::uint8_t> tmpl = BuildPlaylistPromptTemplate();
  RenamePrompt params;
  params.text = name;
  // The call returns after the dialog has closed, so the template and params can be locals.
  DialogBoxIndirectParamW(nullptr, reinterpret_cast<const DLGTEMPLATE*>(tmpl.data()), owner, RenamePromptProc,
                          reinterpret_cast<LPARAM>(&params));
  if (!params.accepted) return false;
  std::wstring typed = params.text;
  while (!typed.empty() && (typed.back() == L' ' || typed.back() == L'\t')) typed.pop_back();
  // Trailing blanks are gone by now: "Trip  " becomes "Trip", and a name of blanks alone is
  // treated like a cancel. Leading blanks are kept.
  if (typed.empty()) return false;
  name = typed;
  return true;
}

void ToggleBookmark(AppContext& ctx) {
  const bool grid = IsGridCommandTarget(ctx);
  const CommandTarget target = ResolveCommandTarget(ctx);
  if (target.path.empty()) return;
  const bool had = foundation::bookmarkdb::Contains(target.path);
  if (had)
    foundation::bookmarkdb::Remove(target.path);
  else
    foundation::bookmarkdb::Add(target.path);
  // The path is the same before and after the toggle, so the remembered one is cleared to keep a
  // cached answer from outliving the change.
  commands::host::BookmarkCachePath(ctx).clear();
  std::wstring text = Lang(had ? "Cmd.BookmarkRemoved" : "Cmd.BookmarkAdded");
  // In the grid the selected cell need not be the current picture, so the message names the file
  // it acted on.
  if (grid) text += L"  " + EntryLeafName(target.path);
  commands::ToastText(ctx, text, 1200);
  perf::Log("bookmark", "toggle %s %ls", had ? "remove" : "add", target.path.c_str());
  commands::Invalidate(ctx);
}

// A negative slot asks for a new playlist; zero and up is a position in the playlist menu.
void AddTargetToPlaylist(AppContext& ctx, int slot) {
  const CommandTarget target = ResolveCommandTarget(ctx);
  if (target.path.empty()) return;
  // Refuses the archive file itself as a playlist item; the path of an entry inside an archive
  // passes.
  if (IsArchiveFilePath(target.path)) {
    RefuseContainerTarget(ctx, slot < 0 ? cmdid::kPlaylistNew : cmdid::kPlaylistAddFirst + slot, target.path,
                          "playlist");
    return;
  }
  std::wstring name;
  if (slot < 0) {
    name = Lang("Playlist.DefaultName");
    if (!PromptPlaylistName(views::host::Hwnd(ctx), name)) return;
    // The name that Create returns, not the typed one, is used from here on; an empty one means
    // failure.
    name = foundation::playlistdb::Create(name);
    if (name.empty()) {
      commands::Toast(ctx, "Playlist.OpFailed", 2500);
      return;
    }
  } else {
    const std::vector<std::wstring>& table = views::AddMenuPlaylists();
    // The names the menu was built with come first, so the choice matches what the user saw. The
    // database order serves only when the table has no name at this slot.
    if (static_cast<std::size_t>(slot) < table.size()) name = table[static_cast<std::size_t>(slot)];
    if (name.empty()) {
      const std::vector<foundation::playlistdb::Playlist> all = foundation::playlistdb::LoadAll();
      if (static_cast<std::size_t>(slot) >= all.size()) return;
      name = all[static_cast<std::size_t>(slot)].name;
    }
  }
  AddToPlaylist(ctx, name, target.path, slot < 0);
}

void AddToPlaylist(AppContext& ctx, const std::wstring& playlist, const std::wstring& path, bool created) {
  // Negative is a failure, 0 means the path was already in the playlist, and a positive count
  // means it was added.
  const int added = foundation::playlistdb::AddItems(playlist, {path});
  if (added < 0) {
    commands::Toast(ctx, "Playlist.OpFailed", 2500);
    return;
  }
  commands::Toast(ctx, added > 0 ? "Playlist.AddedToast" : "Playlist.AlreadyToast", 1500);
  if (commands::host::BrowserOf(ctx).frameWnd) BrowserWindow::RefreshPlaylistView(ctx);
  output::playlistmgr::RefreshItems();
  perf::Log("playlist", "add-current added=%d new=%d list=%ls", added, created ? 1 : 0, playlist.c_str());
}

}  // namespace commands
