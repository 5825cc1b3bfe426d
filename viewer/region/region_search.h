#pragma once
// Region tools' services to the rest of the viewer: the start-up purge of the temporary
// visual-search pages of earlier runs, and the crop pipeline's actions.
#include <string>

#include "viewer/region/crop_types.h"

namespace app {
struct AppContext;
}  // namespace app

namespace region::search {

// Deletes leftover temporary search pages and returns their number.
int PurgeLensPages();

// Starts an action of the crop pipeline on its worker: a copy or save of the selection, or
// with copyAll the whole picture (and attachPath as a file list when not empty) to the
// clipboard; `source` names the picture directly (a page of the continuous strip). Reports
// its own failures.
void StartCropAction(app::AppContext& ctx, CropAction action, bool copyAll, const std::wstring& attachPath,
                     const ExplicitCropSource* source);

}  // namespace region::search
