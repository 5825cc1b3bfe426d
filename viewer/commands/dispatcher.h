#pragma once
// The pieces of commands::ExecuteCommand: the command sets the gates test, the gates in
// their order, the steps several commands share, and the rows of the command table grouped
// by range. Everything runs on the UI thread.
#include <string>

#include "viewer/commands/command_target.h"
#include "viewer/commands/view_commands.h"

struct AppContext;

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
bool RefusedByGates(AppContext& ctx, unsigned id);
// The explorer-frame step for 40220-40275; true when the identifier is done.
bool RunExplorerFrameStep(AppContext& ctx, unsigned id);
// Cancels an open folder-tree label edit before a modal command in explorer UI mode.
void CancelExplorerModalEdit(AppContext& ctx, unsigned id);

// Rows of the table; each returns false when no row of its range takes the identifier.
bool RunViewRow(AppContext& ctx, unsigned id);      // 10001-10097
bool RunGeneralRow(AppContext& ctx, unsigned id);   // 40001-40217 and 40240, 40241
bool RunListRow(AppContext& ctx, unsigned id);      // 41000-41272
bool RunRangeRule(AppContext& ctx, unsigned id);    // the slot ranges no single row took

// Shared steps.
void RegionCancel(AppContext& ctx);
void RegionZoomReset(AppContext& ctx, const char* why);
void RegionReset(AppContext& ctx, const char* why);
void DismissLayers(AppContext& ctx);
void RearmAutoFit(AppContext& ctx, const char* why);
void Invalidate(AppContext& ctx);
void Toast(AppContext& ctx, const char* key, unsigned durationMs, bool transient = false);
void ToastText(AppContext& ctx, const std::wstring& text, unsigned durationMs);
inline void ToastOnOff(AppContext& ctx, bool on, const char* onKey, const char* offKey, unsigned durationMs) {
  Toast(ctx, on ? onKey : offKey, durationMs);
}
// Flips a stored setting and saves it; returns the new value.
bool ToggleSetting(AppContext& ctx, bool& value);
// Stores an integer setting and saves it.
void StoreSetting(AppContext& ctx, int& field, int value);
// The viewer is hosted by the explorer frame and the frame exists.
bool InExplorerUiMode(AppContext& ctx);
// The command target's path, for an archive entry the archive file.
std::wstring TargetPathOutsideArchive(const std::wstring& path);

}  // namespace commands
