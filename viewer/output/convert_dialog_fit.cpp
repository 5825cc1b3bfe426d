// The batch dialog's two lists fitted at its DPI: their columns laid across the list's width,
// so no column starts out of view.
#include <algorithm>
#include <numeric>
#include <vector>

#include "platform/sys/metrics.h"
#include "platform/window/dialog.h"
#include "platform/window/list_view.h"
#include "viewer/output/convert_dialog.h"

namespace output::convertdialog {

void FitColumns(HWND list, const std::vector<int>& widths, std::size_t kept) {
  if (!list || widths.empty()) return;
  const int dpi = static_cast<int>(std::max(1u, GetDpiForWindow(list)));
  RECT client{};
  GetClientRect(list, &client);
  // The rows' width: the list less its frame and a vertical bar, which a long list shows.
  const int room = (client.right - client.left) - MulDiv(4, dpi, 96) - GetSystemMetricsForDpi(SM_CXVSCROLL, dpi);
  std::vector<int> scaled(widths.size());
  for (std::size_t i = 0; i < widths.size(); ++i) scaled[i] = MulDiv(widths[i], dpi, 96);
  const int keptWidth = kept < scaled.size() ? scaled[kept] : 0;
  const int others = std::accumulate(scaled.begin(), scaled.end(), 0) - keptWidth;
  const int share = std::max(0, room - keptWidth);
  const int narrowest = MulDiv(24, dpi, 96);
  int used = 0;
  std::size_t last = scaled.size() - 1;
  if (last == kept && last > 0) --last;
  for (std::size_t i = 0; i < scaled.size(); ++i) {
    int w = scaled[i];
    if (i != kept && others > 0) w = i == last ? share - used : MulDiv(scaled[i], share, others);
    if (i != kept) used += w;
    SendMessageW(list, LVM_SETCOLUMNWIDTH, i, MAKELPARAM(std::max(narrowest, w), 0));
  }
}

}  // namespace output::convertdialog
