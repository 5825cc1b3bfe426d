// The pane's four status texts of the list state: the current entry or the location, the
// folder and archive counts (or the probe and the load), the files shown with their bytes,
// and the selection with its bytes and, for one image, its size.
#include <mutex>
#include <string>
#include <vector>

#include "viewer/engine/engine.h"
#include "viewer/explorer/frame/frame_host.h"
#include "viewer/explorer/grid/grid_view.h"
#include "viewer/explorer/pane/explorer_paths.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_host.h"
#include "viewer/explorer/pane/pane_lists.h"
#include "viewer/explorer/pane/pane_navigate.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/explorer/pane/pane_sync.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/lang.h"
#include "viewer/metadata/read/meta_text.h"

using app::AppContext;
using foundation::Lang;

namespace explorer {
namespace {

constexpr const wchar_t* kDot = L" \u00B7 ";

std::wstring Num(std::uint64_t n) { return metadata::UIntText(n); }

}  // namespace

void ComposeListStatus(AppContext& ctx, ListStatus& out) {
  out = ListStatus{};
  PaneState& pane = Pane();
  filelist::FileList& list = host::ViewerFileList(ctx);
  const size_t n = list.Count();
  const int i = explorer::host::CurrentIndex(ctx);
  if (i >= 0 && static_cast<size_t>(i) < n) {
    out.itemText = GridFileName(list.PathAt(static_cast<std::uint64_t>(i))) + L"  [" + Num(static_cast<unsigned>(i) + 1) +
                   L"/" + Num(n) + L"]";
  } else if (!pane.loc.empty()) {
    out.itemText = IsShellLocation(pane.loc) ? LocationDisplayName(pane.loc) : pane.loc;
  } else {
    out.itemText = Lang("Explorer.StatusNoImage");
  }
  if (!pane.pending.text.empty()) {
    out.itemText = pane.pending.text;
    out.tilesText = Lang("Explorer.PathChecking");
    return;
  }
  if (pane.loading) {
    out.tilesText = Lang("Browser.TreeLoading");
    return;
  }
  out.tilesText = std::wstring(Lang("Explorer.StatusFolders")) + L" " + Num(static_cast<unsigned>(pane.folderTiles)) +
                  kDot + Lang("Explorer.StatusArchives") + L" " + Num(static_cast<unsigned>(pane.archiveTiles));
  if (pane.shellToken != 0 && pane.shellPartial) out.tilesText += kDot + std::wstring(Lang("Browser.TreeLoading"));

  std::uint64_t count = n, bytes = pane.totalBytes;
  if (pane.created && pane.model.filtered) {
    const int rows = pane.model.RowCount();
    count = static_cast<std::uint64_t>(rows);
    bytes = 0;
    // One hold of the list's mutex for all the rows' sizes.
    std::lock_guard<std::mutex> lock(list.Mutex());
    for (int row = 0; row < rows; ++row) {
      const size_t index = static_cast<size_t>(pane.model.rows[static_cast<size_t>(row)]);
      if (index < list.sizes.size()) bytes += list.sizes[index];
    }
  }
  out.filesText = std::wstring(Lang("Explorer.StatusPhotos")) + L" " + Num(count) + Lang("Explorer.CountSuffix") +
                  L" (" + FormatByteSize(bytes) + L")";

  const int k = pane.created ? SelectedFileCount() : 0;
  if (k <= 0) return;
  std::uint64_t selected = 0;
  // Read before the list's mutex is taken: the views ask the list for its count.
  const std::vector<int> indices = SelectedFileIndices();
  {
    std::lock_guard<std::mutex> lock(list.Mutex());
    for (int index : indices)
      if (index >= 0 && static_cast<size_t>(index) < list.sizes.size()) selected += list.sizes[static_cast<size_t>(index)];
  }
  out.selectionText = std::wstring(Lang("Explorer.StatusSelected")) + L" " + Num(static_cast<unsigned>(k)) + L" (" +
                      FormatByteSize(selected) + L")";
  const int single = SingleSelectedFileIndex();
  engine::Engine* engine = host::ViewerEngine(ctx);
  std::uint32_t w = 0, h = 0;
  if (k == 1 && single >= 0 && engine &&
      PictureSize(*engine, single, list.PathAt(static_cast<std::uint64_t>(single)), &w, &h))
    out.selectionText += kDot + Num(w) + L"\u00D7" + Num(h);
}

}  // namespace explorer
