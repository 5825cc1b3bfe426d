#pragma once
// The modal options dialog as the options command runs it, its workers and the helpers its
// pages share.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/window/dialog.h"

namespace views {
struct Notification;
}  // namespace views
namespace options {
struct OptionsMemory;
}  // namespace options
namespace vrellcore {
struct Settings;
}  // namespace vrellcore

namespace engine {
class Engine;
}  // namespace engine

namespace options {
// Edits the settings in place and saves them; true when the user confirmed (or a page
// changed the settings underneath the dialog). `memory` holds what outlasts one opening.
bool Show(HWND owner, vrellcore::Settings& settings, engine::Engine* engine, views::Notification* notification,
          OptionsMemory& memory);
// The same with nothing kept from earlier openings: its timing lines count from this call.
bool Show(HWND owner, vrellcore::Settings& settings, engine::Engine* engine, views::Notification* notification);

// Starts `job` on a worker thread joined at exit (ended workers are reaped first); false,
// with nothing started, when no thread could be made.
bool StartWorker(std::function<void()> job);
// Set once at exit; long jobs stop between their items when they see it.
bool WorkersClosing();

// CPU time of the calling thread in milliseconds (its cycle count on the other platform).
double ThreadCpuMs();
// Page faults of the process; 0 when the query fails.
unsigned PageFaultCount();
// Live windows of the process (the other platform's USER objects).
unsigned UserObjectCount();

// The widest of the non-empty texts in the list view's font, plus 20 px at its DPI; 0 without
// a window or a device context.
int WidestTextWidth(HWND listView, const std::vector<std::wstring>& texts);
// Fills a drop-down list with `texts`, keeping its selected row when it had one.
void FillCombo(HWND combo, const std::vector<std::wstring>& texts);
// The selected row of a drop-down list, -1 for none.
int ComboSelection(HWND dialog, int id);
void SelectCombo(HWND dialog, int id, int row);
// The digits of a number field as an unsigned value clamped to [lo, hi]; false when the
// field holds no number. Any count of digits clamps, none wraps.
bool ReadClampedNumber(HWND dialog, int id, unsigned lo, unsigned hi, unsigned* out);
// The dialog procedure of every page dialog: only the background colours.
INT_PTR PageDialogProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
// The platform's folder picker owned by `owner`; true with `out` set when a folder was chosen
// and the owner still exists.
bool PickFolder(HWND owner, const wchar_t* title, std::wstring& out);
// The open dialog for one existing file (filters: display text, patterns with ';'), of at most
// 259 characters; `executables` shows only files the user may run.
bool PickOpenFile(HWND owner, const std::vector<std::pair<std::wstring, std::wstring>>& filters, const wchar_t* title,
                  bool executables, std::wstring& out);
// The save dialog (filter as pairs of NUL-ended texts), the path must exist, asking before an
// existing file is replaced, at most 259 characters; it starts in `folder` when one is given.
bool PickSaveFile(HWND owner, const std::wstring& filter, const wchar_t* initialName, const wchar_t* defaultExtension,
                  const wchar_t* title, std::wstring& out, const std::wstring& folder = {});
// The filter of settings files: Lang("Options.Other.FilterReg") for *.reg, then all files.
std::wstring RegFileFilter();
// Extensions of a typed list, lower-cased, 1 to 15 letters or digits, each once, joined by ';'.
std::wstring NormalizeExtensionList(const wchar_t* text);
}  // namespace options
