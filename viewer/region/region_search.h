#pragma once
// Region tools' services to the rest of the viewer: the start-up purge of the temporary
// visual-search pages of earlier runs, and the crop pipeline's actions.
#include <string>

struct AppContext;

namespace regionsearch {

// Deletes leftover temporary search pages and returns their number.
int PurgeLensPages();

// The explicit source of a copy: a page of the continuous strip, its top edge and height on screen.
struct CropSource {
  std::wstring path;
  float top = 0;
  float height = 0;
};

// Starts an action of the crop pipeline; with actionFlag 0 and wholeFlag 1 the "copyall"
// action: the whole picture's pixels (and clipboardFile as a file list when not empty) go to the
// clipboard from its worker. Reports its own failures.
int StartCropAction(AppContext& ctx, int actionFlag, int wholeFlag, const std::wstring& clipboardFile,
                    const CropSource* source);

}  // namespace regionsearch
