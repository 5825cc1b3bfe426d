#pragma once
// Files dropped onto the pane's views and files dragged out of them: the entries the pane's
// messages, its views and the frame call. viewer/explorer/dnd holds them.
#include <string>
#include <vector>

#include "platform/win/types.h"
#include "platform/window/window.h"

namespace app {
struct AppContext;
}  // namespace app

namespace explorer {

// The accepted drop is submitted from the frame's message loop.
constexpr UINT kDropSubmitMessage = 0x8000 + 47;
// The frame's timer of the drag-out watch and of a close waiting for a drop (every 200 ms).
constexpr UINT_PTR kDragOutTimer = 156;
constexpr UINT kDragOutPollMs = 200;

// Registers the views' drop targets once (dropMode 1), else accepts WM_DROPFILES (dropMode 2).
void ArmDropTargets();
// The pane's destruction: the registrations revoked or the subclasses removed, dropMode 0.
void DisarmDropTargets();
// What lies under `client` of a view: 1 a folder tile (its path in *folder), 0 a file or empty
// space (the location), -1 a refused place (the up item, an archive tile).
int DropTargetAt(HWND view, POINT client, std::wstring* folder);
LRESULT DropFilesSubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                       DWORD_PTR refData);
void ExplainRefusedDrop();
// Checks and queues a drop; true when it was queued.
bool HandleDrop(const std::vector<std::wstring>& paths, bool move, bool ctrl, const std::wstring& targetFolder);
bool SubmitPendingDrop(app::AppContext& app);
void TestDrop(unsigned modeBits);

void BeginDragOut(app::AppContext& app);
void PollDragOut(app::AppContext& app);
void ClearDragOutWatch();
void ProbeDragOut();
void ProbeDragOutCycles(int cycles);

// The folder part of a path, normalised; "/" for a file at the root, empty when there is none.
std::wstring ParentFolder(const std::wstring& path);
// The canonical form of a path (this system has no second, short form of a name).
std::wstring LongPathForm(const std::wstring& path);
// folder, one '/' unless folder is empty or already ends in one, then name.
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name);

}  // namespace explorer
