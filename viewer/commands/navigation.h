#pragma once
// Moving through the navigated list: steps of the view mode, going to an index, jumps by ten,
// the random order, and what happens to the view before another entry is shown.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "viewer/views/command_entries.h"

namespace app {
struct AppContext;
}  // namespace app

namespace commands {

// NavigateTo and NavigateBy are declared in viewer/views/command_entries.h.
bool IsListPendingPublish(app::AppContext& ctx);
void SeekAnimation(app::AppContext& ctx, size_t frame);
// What happens at either end of the list: wrap, stop, ask, or move to the adjacent folder or
// archive (a lone shell temporary copy refuses first).
void HandleListBoundary(app::AppContext& ctx, int dir);

void JumpByTen(app::AppContext& ctx, int dir);
void NavigateRandom(app::AppContext& ctx, int dir);
void ResetViewForNavigation(app::AppContext& ctx);

}  // namespace commands
