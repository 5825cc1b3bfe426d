// Off forms of the about box, the bookmark editor, the update check and the options dialog's
// workers: no dialog opens (the options dialog answers "cancelled"), no check runs and no worker thread exists to join.
#include <string>

#include "viewer/commands/dispatcher_callees.h"
#include "viewer/options/options_dialog.h"
#include "viewer/options/update_checker.h"

namespace aboutbox {
[[gnu::weak]] void Show(HWND) {}
}  // namespace aboutbox

namespace bookmarkeditor {
[[gnu::weak]] void Show(HWND) {}
}  // namespace bookmarkeditor

[[gnu::weak]] void UpdateChecker::StartCheck(bool, const std::wstring&) {}

namespace optionsdialog {
[[gnu::weak]] void JoinWorkers() {}
[[gnu::weak]] bool Show(HWND, vrellcore::Settings&, vrellcore::Engine*, Notification*) { return false; }
[[gnu::weak]] void NoteDispatchTime(double) {}
}  // namespace optionsdialog
