// The playlist manager's commands: lists made, renamed and deleted, files added, entries
// removed, moved and cleaned, and the chosen list played. Every change goes to the playlist
// store first and the views are then refilled from it, so the window shows what is stored.
#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/base/extensions.h"
#include "core/base/perf_log.h"
#include "platform/sys/message_box.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/playlistdb.h"
#include "viewer/output/playlist_host.h"
#include "viewer/output/playlist_manager.h"
#include "viewer/shellitems/shell_paths.h"

namespace output {

using shellitems::ItemDisplayName;
using shellitems::LowerExtension;
using foundation::Lang;

}  // namespace output

namespace output::playlistmgr {

namespace {

// Has to be the number on which the main window opens its pending playlist; wParam carries the
// start index.
constexpr UINT kMsgPlayPlaylist = WM_APP + 30;

bool StoreHas(const std::wstring& name) {
  std::vector<std::wstring> items;
  return FindPlaylist(name, items);
}

// Every command that changed the store, or found its list gone, refills the views here. An empty
// select names no list to choose, and the buttons are updated last so that they follow the
// refilled state.
void AfterChange(const std::wstring& select, const std::vector<int>& rows) {
  ReloadLists(select, rows);
  UpdateButtons();
}

// Appends one entry in the Windows filter form, where text and patterns each end in a zero
// character. push_back is needed because appending the literal L"\0" would add nothing.
void AddPair(std::wstring& filter, const std::wstring& text, const std::wstring& patterns) {
  filter += text;
  filter.push_back(L'\0');
  filter += patterns;
  filter.push_back(L'\0');
}

}  // namespace

void RefreshBrowser() {
  if (S().ctx) output::host::RefreshBrowserPlaylist(*S().ctx);
}

// The name that Create returns, not the typed one, is selected afterwards; an empty return counts
// as failure and leaves the views as they are.
void NewList() {
  State& s = S();
  std::wstring name = Lang("Playlist.DefaultName");
  if (!output::host::PromptPlaylistName(s.window, name)) return;
  const std::wstring created = foundation::playlistdb::Create(name);
  if (created.empty()) {
    ShowStatus(Lang("Playlist.OpFailed"));
    return;
  }
  AfterChange(created, {});
  RefreshBrowser();
  perf::Log("playlist", "mgr new list=%ls", created.c_str());
}

void RenameList() {
  State& s = S();
  if (s.current.empty()) return;
  // A copy, since s.current may change while the prompt is open and is set anew by a reload.
  const std::wstring old = s.current;
  std::wstring name = old;
  if (!output::host::PromptPlaylistName(s.window, name) || name == old) return;
  // The list may have vanished from the store since the views were filled. The views are then
  // reloaded without a name to select, and no rename is tried.
  if (!StoreHas(old)) {
    AfterChange(std::wstring(), {});
    return;
  }
  const std::wstring result = foundation::playlistdb::Rename(old, name);
  if (result.empty()) {
    AfterChange(old, {});
    ShowStatus(Lang("Playlist.OpFailed"));
    return;
  }
  AfterChange(result, {});
  RefreshBrowser();
  perf::Log("playlist", "mgr rename to=%ls", result.c_str());
}

void DeleteList() {
  State& s = S();
  if (s.current.empty()) return;
  // MB_DEFBUTTON2 makes Cancel the default, so pressing Enter at once deletes nothing.
  if (MessageBoxW(s.window, Lang("Playlist.DeleteConfirm"), Lang("Playlist.Delete"),
                  MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2) != IDOK)
    return;
  // Read after the dialog has closed; the copy still names the list in the failure branch below.
  const std::wstring name = s.current;
  if (!StoreHas(name)) {
    AfterChange(std::wstring(), {});
    return;
  }
  if (!foundation::playlistdb::Delete(name)) {
    AfterChange(name, {});
    ShowStatus(Lang("Playlist.OpFailed"));
    return;
  }
  // The row at the old position, or the new last one, becomes selected.
  AfterChange(std::wstring(), {});
  RefreshBrowser();
  perf::Log("playlist", "mgr delete");
}

void Play(int start) {
  State& s = S();
  if (s.current.empty() || s.entries.empty() || !s.ctx) return;
  // Brings any start into the list: with 12 entries, -1 becomes 0 and 40 becomes 11. The empty
  // list was turned away above, so the upper bound is at least 0.
  const int index = std::clamp(start, 0, static_cast<int>(s.entries.size()) - 1);
  // Set before the message is posted, because the message carries the index but not the list's
  // name. Posting returns at once, so playback starts later from the main window's message loop.
  output::host::SetPendingPlaylist(*s.ctx, s.current);
  PostMessageW(output::host::MainWindow(*s.ctx), kMsgPlayPlaylist, static_cast<WPARAM>(index), 0);
  perf::Log("playlist", "mgr play list=%ls start=%d", s.current.c_str(), index);
}

// Keeps the order of the remaining paths. The exclusion list is asked first, so an excluded
// extension is dropped whatever kind it has.
void DropNonImages(std::vector<std::wstring>& paths) {
  paths.erase(std::remove_if(paths.begin(), paths.end(),
                             [](const std::wstring& path) {
                               const std::wstring ext = LowerExtension(ItemDisplayName(path));
                               if (vrellcore::ExtensionListContains(vrellcore::ExtensionListId::Exclude, ext))
                                 return true;
                               const auto kind = static_cast<int>(vrellcore::ClassifyExtension(ext));
                               return kind == 0 || kind == 16;
                             }),
              paths.end());
}

void AddFiles() {
  State& s = S();
  if (s.current.empty()) return;
  std::wstring filter;
  AddPair(filter, Lang("Cmd.FilterImages"), vrellcore::BuildExtensionFilter(vrellcore::BuildImageExtensionList()));
  AddPair(filter, Lang("Cmd.FilterAllFiles"), L"*.*");
  std::uint32_t type = 1;
  std::vector<std::wstring> paths;
  if (!output::host::PickFiles(s.window, Lang("Playlist.AddTo"), filter, 1, &type, paths)) return;
  // Counted before the filter, so that the difference gives the dropped files: 10 picked and 7
  // left make 3 skipped.
  const size_t picked = paths.size();
  DropNonImages(paths);
  const size_t skipped = picked - paths.size();
  if (paths.empty()) {
    ShowStatus(Lang("Playlist.NoImageSelected"));
    perf::Log("playlist", "mgr add-files picked=%zu all skipped (non-image)", picked);
    return;
  }
  // A negative result is a failure, zero means that nothing new was added, and a positive one is
  // the number added; the text below is chosen by this.
  const int added = foundation::playlistdb::AddItems(s.current, paths);
  if (added < 0) {
    AfterChange(std::wstring(), {});
    ShowStatus(Lang("Playlist.OpFailed"));
    return;
  }
  std::wstring text = Lang(added > 0 ? "Playlist.AddedToast" : "Playlist.AlreadyToast");
  if (skipped > 0) text += std::wstring(L" ") + Lang("Playlist.NonImageSkipped");
  AfterChange(s.current, {});
  ShowStatus(text.c_str());
  RefreshBrowser();
  perf::Log("playlist", "mgr add-files picked=%zu added=%d skipped=%zu", picked, added, skipped);
}

void RemoveItems() {
  State& s = S();
  const std::vector<int> rows = SelectedItemRows();
  if (s.current.empty() || rows.empty()) return;
  size_t removed = 0, failed = 0;
  // From the last row up, so that a removal does not shift the rows still to come. With rows 2 and
  // 5, removing 2 first would move the other entry to 4. This relies on SelectedItemRows giving
  // ascending rows.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    const int r = *it;
    if (r < 0 || static_cast<size_t>(r) >= s.entries.size()) continue;
    // The store removes the row only while it still holds this path.
    if (foundation::playlistdb::RemoveItemAt(s.current, r, &s.entries[static_cast<size_t>(r)]))
      ++removed;
    else ++failed;
  }
  // Selects the place of the topmost removed row, where the entry that followed it now stands.
  AfterChange(s.current, {rows.front()});
  if (failed) ShowStatus(Lang("Playlist.OpFailed"));
  RefreshBrowser();
  perf::Log("playlist", "mgr remove n=%zu fail=%zu", removed, failed);
}

void MoveItems(int delta) {
  State& s = S();
  const std::vector<int> rows = SelectedItemRows();
  const int count = static_cast<int>(s.entries.size());
  if (s.current.empty() || rows.empty() || delta == 0) return;
  // At either edge the whole selection stays put; moving just the rows that still have room would
  // push the selected entries together.
  if (delta < 0 && rows.front() == 0) return;
  if (delta > 0 && rows.back() == count - 1) return;
  size_t failed = 0;
  if (delta < 0) {
    // Upwards the topmost row goes first. For rows 3 and 4, moving 3 to 2 leaves entry 4 in place,
    // so its path still matches when its turn comes. The other way round, entry 3 would already
    // have been pushed to row 4 and the path check would fail.
    for (int r : rows)
      if (r > 0 && r < count &&
          !foundation::playlistdb::Reorder(s.current, static_cast<size_t>(r), static_cast<size_t>(r - 1),
                                           &s.entries[static_cast<size_t>(r)]))
        ++failed;
  } else {
    // Downwards the order is reversed for the same reason: the lowest row moves first into the
    // place below it.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
      const int r = *it;
      if (r >= 0 && r < count - 1 &&
          !foundation::playlistdb::Reorder(s.current, static_cast<size_t>(r), static_cast<size_t>(r + 1),
                                           &s.entries[static_cast<size_t>(r)]))
        ++failed;
    }
  }
  // The selection follows the entries by one row, so pressing the button again moves the same
  // block further.
  std::vector<int> moved;
  moved.reserve(rows.size());
  for (int r : rows) moved.push_back(r + (delta < 0 ? -1 : 1));
  // The order of entries is all that changed, so the view of lists is not refilled here as
  // AfterChange would do.
  LoadItems(moved);
  UpdateButtons();
  if (failed) ShowStatus(Lang("Playlist.OpFailed"));
  RefreshBrowser();
}

void CleanBroken() {
  State& s = S();
  if (s.current.empty()) return;
  // Paths, not row numbers, are remembered, because the rows may change while the question below
  // is open.
  std::unordered_set<std::wstring> missing;
  for (size_t i = 0; i < s.entries.size() && i < s.states.size(); ++i)
    if (s.states[i] == kMissing) missing.insert(s.entries[i]);
  if (missing.empty()) {
    MessageBoxW(s.window, Lang("Playlist.CleanNone"), Lang("App.MsgBoxTitle"), MB_ICONINFORMATION);
    return;
  }
  if (MessageBoxW(s.window, Lang("Playlist.CleanConfirm"), Lang("Playlist.CleanBroken"),
                  MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2) != IDOK)
    return;
  const std::wstring name = s.current;
  // The list is read again after the answer, and its row numbers are the ones used for removal;
  // s.entries may be out of date by now.
  std::vector<std::wstring> fresh;
  if (!FindPlaylist(name, fresh)) {
    AfterChange(std::wstring(), {});
    return;
  }
  size_t removed = 0, failed = 0;
  // Counts down so that removals leave the lower rows in place. The test comes before the
  // decrement: three entries visit 2, 1 and 0, and an empty list visits none. Each repeated row of
  // a missing path is removed too.
  for (size_t i = fresh.size(); i-- > 0;) {
    if (!missing.count(fresh[i])) continue;
    if (foundation::playlistdb::RemoveItemAt(name, static_cast<std::int64_t>(i), &fresh[i]))
      ++removed;
    else ++failed;
  }
  AfterChange(name, {});
  if (failed) ShowStatus(Lang("Playlist.OpFailed"));
  RefreshBrowser();
  perf::Log("playlist", "mgr clean n=%zu fail=%zu", removed, failed);
}

}  // namespace output::playlistmgr
