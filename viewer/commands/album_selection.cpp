// The browser's album save of its selected entries: each through the per-file album copy,
// moved entries removed from the list together, one toast for the whole run.
#include <cstdio>
#include <string>
#include <vector>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "viewer/commands/album.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/commands_host.h"
#include "viewer/commands/delete_commands.h"
#include "viewer/commands/dispatcher.h"
#include "viewer/commands/dispatcher_state.h"
#include "viewer/foundation/lang.h"
#include "viewer/views/views_host.h"

using app::AppContext;

namespace commands {

using foundation::Lang;

// Saves the selected rows one by one through CopyToAlbum and adds up the outcome. The album folder
// is settled once before the loop, so a folder that cannot be used stops the run before a file is
// touched. Failed rows are counted and the run goes on. Moved rows are collected and taken off the
// list after the loop, and the summary then counts successes and failures.
void SaveSelectionToAlbum(AppContext& ctx, std::int32_t which, const std::vector<std::int32_t>& selection) {
  bool& runningFlag = commands::host::DispatchOf(ctx).running.albumSelection;
  if (runningFlag) return;
  RunningScope running(runningFlag);
  const std::vector<std::int32_t> rows = SelectedRows(ctx, selection);
  if (rows.empty()) return;
  std::wstring folder;
  if (!EnsureAlbumFolder(ctx, which, folder)) return;
  const int mode = views::host::SettingsOf(ctx).values.AlbumMode;
  const bool move = mode == 1;
  int ok = 0, fail = 0;
  std::size_t pairsLeft = 0;
  bool keptArchive = false;
  std::vector<int> movedRows;
  for (std::int32_t row : rows) {
    const std::wstring path = views::host::FileListOf(ctx).PathAt(static_cast<std::uint64_t>(row));
    // A row that no longer gives a path counts as a failure, so the totals still add up to the
    // number of rows.
    if (path.empty()) {
      ++fail;
      continue;
    }
    const AlbumCopyResult r = CopyToAlbum(ctx, path, row, folder, move);
    if (!r.ok) {
      ++fail;
      perf::Log("browser", "album-sel fail %ls", path.c_str());
      continue;
    }
    ++ok;
    // Read while the row numbers still hold; the sum goes into the log alone.
    pairsLeft += views::host::FileListOf(ctx).GroupMemberCount(static_cast<std::uint64_t>(row));
    if (r.moved) movedRows.push_back(row);
    else if (move && path.find(L"::") != std::wstring::npos) keptArchive = true;
  }
  // Removing inside the loop would shift later rows: with row 3 gone, the entry at row 5 would be
  // at 4, and the next save would take the wrong file.
  if (!movedRows.empty()) RemoveEntriesFromList(ctx, movedRows);
  if (ok > 0) {
    // One moved file is enough for the moved text, even if archive entries in the same run were
    // copied. With 5 rows and 1 failure the toast gives 4 and then 1.
    const wchar_t* verb = !movedRows.empty() ? Lang("Cmd.AlbumMovedTo")
                          : keptArchive      ? Lang("Cmd.AlbumCopiedKeepArchive")
                                             : Lang("Cmd.AlbumCopiedTo");
    wchar_t text[1024];
    if (fail > 0)
      std::swprintf(text, 1024, L"%ls %d%ls: %d / %ls %d", Lang("Cmd.AlbumLabel"), which, verb, ok,
                    Lang("Browser.FailLabel"), fail);
    else
      std::swprintf(text, 1024, L"%ls %d%ls: %d", Lang("Cmd.AlbumLabel"), which, verb, ok);
    commands::ToastText(ctx, text, 1800);
  } else {
    commands::Toast(ctx, "Cmd.AlbumSaveFailed", 2000);
  }
  perf::Log("browser", "album-sel which=%d mode=%d ok=%d fail=%d moved=%zu pairs-left=%zu", which, mode, ok, fail,
            movedRows.size(), pairsLeft);
}

}  // namespace commands
