#pragma once
// The pieces of commands::ExecuteCommand: the command sets the gates test, the gates in
// their order, the steps several commands share, and the rows of the command table grouped
// by range. Everything runs on the UI thread.
#include <string>

#include "viewer/commands/command_target.h"
#include "viewer/commands/view_commands.h"

namespace app {
struct AppContext;
}  // namespace app

namespace commands {

// Command sets (fixed lists).
bool IsListMutating(unsigned id);
bool IsContainerRefused(unsigned id);
bool IsExplorerBusyRefused(unsigned id);
bool IsUndoBusyRefused(unsigned id);
bool IsImageOnly(unsigned id);
bool IsExplorerModal(unsigned id);
// Identifiers inside the ranges that no row handles.
bool IsUnassigned(unsigned id);

// The gates before dispatch (steps 1-8); true when the command was refused and is done.
bool RefusedByGates(app::AppContext& ctx, unsigned id);
// The explorer-frame step for 40220-40275; true when the identifier is done.
bool RunExplorerFrameStep(app::AppContext& ctx, unsigned id);
// Cancels an open folder-tree label edit before a modal command in explorer UI mode.
void CancelExplorerModalEdit(app::AppContext& ctx, unsigned id);

// Rows of the table; each returns false when no row of its range takes the identifier.
bool RunViewRow(app::AppContext& ctx, unsigned id);     // 10001-10097
bool RunGeneralRow(app::AppContext& ctx, unsigned id);  // 40001-40217 and 40240, 40241
bool RunListRow(app::AppContext& ctx, unsigned id);     // 41000-41272
bool RunRangeRule(app::AppContext& ctx, unsigned id);   // the slot ranges no single row took

// Shared steps.
void RegionCancel(app::AppContext& ctx);
void RegionZoomReset(app::AppContext& ctx, const char* why);
void RegionReset(app::AppContext& ctx, const char* why);
void DismissLayers(app::AppContext& ctx);
void RearmAutoFit(app::AppContext& ctx, const char* why);
void Invalidate(app::AppContext& ctx);
void Toast(app::AppContext& ctx, const char* key, unsigned durationMs, bool transient = false);
void ToastText(app::AppContext& ctx, const std::wstring& text, unsigned durationMs);
inline void ToastOnOff(app::AppContext& ctx, bool on, const char* onKey, const char* offKey, unsigned durationMs) {
  Toast(ctx, on ? onKey : offKey, durationMs);
}
// Flips a stored setting and saves it; returns the new value.
bool ToggleSetting(app::AppContext& ctx, bool& value);
// Stores an integer setting and saves it.
void StoreSetting(app::AppContext& ctx, int& field, int value);
// The viewer is hosted by the explorer frame and the frame exists.
bool InExplorerUiMode(app::AppContext& ctx);
// The command target's path, for an archive entry the archive file.
std::wstring TargetPathOutsideArchive(const std::wstring& path);

}  // namespace commands
