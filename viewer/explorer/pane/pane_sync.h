#pragma once
// The list and the viewer share one current entry. Selecting a file asks the viewer to show
// it (at once, then through the show-retry timer while the viewer catches up); opening it
// switches the frame to the image; entering the list shows the viewer's entry selected; and
// the preview follows the selection with the viewer's decodes and the engine's thumbnails.
#include <cstdint>
#include <string>

namespace app {
struct AppContext;
}  // namespace app

namespace engine {
class Engine;
}

namespace explorer {

inline constexpr unsigned kShowRetryTimer = 150;
inline constexpr unsigned kShowRetryMs = 100;
inline constexpr int kShowRetryCap = 20;
inline constexpr unsigned kSelSyncTimer = 153;
inline constexpr unsigned kSelSyncMs = 50;

// The picture size of list entry `index` at `path`, both sides above 0; on a slow mount only a
// size the engine already knows.
bool PictureSize(engine::Engine& engine, int index, const std::wstring& path, std::uint32_t* width,
                 std::uint32_t* height);
// The one selected file's list index, else -1.
int SingleSelectedFileIndex();
// Stores `index` as the entry to show and shows it unless the show timer already runs.
void RequestViewerSync(app::AppContext& ctx, int index);
// Shows the waiting entry now when one file is selected, and stops the show timer.
void ShowFlush(app::AppContext& ctx);
// Timer 150: the viewer has not reached the wanted entry yet.
void OnShowRetryTimer(app::AppContext& ctx);
// Timer 153: the selection of the viewer's entry after a list change.
void OnSelSyncTimer(app::AppContext* ctx);
// New thumbnails in the engine: the grid repaints, and the preview takes its entry's one.
void OnThumbnailReady(app::AppContext& ctx);

}  // namespace explorer
