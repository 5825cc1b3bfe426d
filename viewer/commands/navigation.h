#pragma once
// Moving through the navigated list: steps of the view mode, going to an index, jumps by ten,
// the shuffled order, and what happens to the view before another entry is shown.
#include <cstddef>
#include <cstdint>
#include <vector>

struct AppContext;

namespace commands {

void NavigateBy(AppContext& ctx, int dir);
// NavigateTo(AppContext&, int) is declared in commands.h.
bool IsListPendingPublish(AppContext& ctx);
void SeekAnimation(AppContext& ctx, size_t frame);
// What happens at either end of the list: wrap, stop, ask, or move to the adjacent folder or
// archive (a lone shell temporary copy refuses first).
void HandleListBoundary(AppContext& ctx, int dir);

void JumpByTen(AppContext& ctx, int dir);
void NavigateRandom(AppContext& ctx, int dir);
void ResetViewForNavigation(AppContext& ctx);

// The shuffled order of the random commands: a permutation of the list indices and the
// position in it.
struct ShuffledOrder {
  std::vector<int> order;
  int cursor = 0;
};
ShuffledOrder& RandomShuffle(AppContext& ctx);
// Refills the order with 0 .. count-1 in random order with `first` in front; cursor 0.
void Reshuffle(AppContext& ctx, int count, int first);

}  // namespace commands
