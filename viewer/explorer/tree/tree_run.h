#pragma once
// A folder-tree operation on the item of a path, as the pane's test controls hand it on; built
// with the tree's operations.
#include <string>

#include "platform/window/tree_view.h"

namespace app {
struct AppContext;
}  // namespace app

namespace explorer {

// For callers that held an item across a modal step, or hold only a path: the item of the path
// (the hint when it is one of them) gets command `id`.
void RunTreeOpByPath(app::AppContext& ctx, const std::wstring& path, unsigned id, const char* from, HTREEITEM hint);

}  // namespace explorer
