#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "platform/gfx/gfx_types.h"
#include "platform/win/types.h"

namespace render {
struct GfxDevice;
}  // namespace render
namespace plat::gfx {
class DeviceContext;
}

namespace views {

// One row of the recent-files panel.
struct RecentPanelRow {
  std::wstring path;  // as stored in the recent list
  std::wstring name;
  std::wstring folderText;
  bool isFolder = false;
};

// The recent-files panel of the empty viewer (px are client pixels). The folder flag of row i
// arrives from the detached probe as rowExists[i] (WM_APP+36, checked against generation).
struct RecentPanel {
  int generation = 0;
  std::vector<bool> rowExists;  // one flag per row of the panel: the path is a folder
  std::vector<RecentPanelRow> rows;  // at most 10
  std::vector<plat::gfx::RectF> rowRects, removeRects;
  plat::gfx::RectF panelRect, closeRect;
  int hoveredRow = -1;
  bool closeHot = false;
  bool removeHot = false;
  bool shownLastFrame = false;

  // Rebuilds the rows from the recent list; with a window, a detached thread probes which
  // rows are folders and posts the answer.
  void Refresh(HWND window);
  bool IsFolder(size_t row) const { return row < rowExists.size() && rowExists[row]; }
  int RowAt(int x, int y) const;
  int RemoveButtonAt(int x, int y) const;
  void Paint(render::GfxDevice& gfx, float top, float bottom, int dpi);
  // The worker: one byte per path, 1 for a folder; posts WM_APP+36 with the generation.
  static void ProbeKinds(std::vector<std::wstring> paths, HWND window, int generation);
  static void PaintFileIcon(plat::gfx::DeviceContext& dc, render::GfxDevice& gfx, const plat::gfx::RectF& box,
                            float radius, float lineWidth);
};

}  // namespace views
