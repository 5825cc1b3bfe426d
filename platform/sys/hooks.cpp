/*
 * Finds the program's environment switches through one table that holds, for each, the variable's
 * name and its documentation. A Hook value picks the row, the row gives the name, and getenv gives
 * the text; HookIsOne and TestHooksOn build their yes or no on that same path. Nothing is cached
 * here, so each call sees the environment as it is at that moment, and a switch described as read
 * once per process depends on its reader keeping the value. The table is constant and is the only
 * data the functions share.
 */
#include "platform/sys/hooks.h"

#include <cstdlib>
#include <cstring>

namespace plat {
namespace {

// clang-format off
const HookInfo kHooks[] = {
    {"PELLAVO_TEST_HOOKS", "`1`", HookKind::TestHook,
     "platform/window/dialog_box.cpp, platform/window/drag_drop.cpp, platform/sys/message_box.cpp, "
     "platform/sys/color_dialog.cpp, platform/window/dialog_map.cpp, "
     "platform/sys/password_dialog.cpp, platform/sys/file_dialog.cpp, platform/sys/open_dialog.cpp, "
     "platform/sys/file_operation.cpp, platform/fs/trash.cpp, platform/fs/file_api.cpp, platform/shell/shell_files.cpp, viewer/window/main_window.cpp, viewer/commands/file_op_pass.cpp, viewer/explorer/commands/fileop_submit.cpp, "
     "platform/print/printer.cpp, "
     "viewer/commands/delete_stack.cpp, viewer/commands/delete_restore.cpp, viewer/region/crop_worker.cpp, "
     "viewer/browser/frame_proc.cpp, viewer/app/test_message_send.cpp, viewer/options/update_build.cpp, "
     "platform/ocr/ocr.cpp, viewer/window/mw/mw_app_messages.cpp, viewer/integration/editor_lifecycle.cpp",
     "Accepts test messages through `WM_COPYDATA` (a record of message, wParam, lParam and a UTF-16 text, for a "
     "fixed set of the main window's `WM_APP` messages, and `WM_APP`+2 and +22 of the browser window "
     "\"PellavoBrowser\"), and lets the answers below stand in for message boxes, "
     "prompts and dialogs. Read each time it is used."},
    {"PELLAVO_TEST_MSGBOX_ANSWER", "`ok`, `cancel`, `abort`, `retry`, `ignore`, `yes`, `no`, or 1…7",
     HookKind::TestHook,
     "platform/sys/message_box.cpp",
     "With the test hooks on, a message box is not shown and returns this answer."},
    {"PELLAVO_TEST_PASSWORD_ANSWER", "`cancel`, `ok:TEXT`, `ok-forget:TEXT`", HookKind::TestHook,
     "platform/sys/password_dialog.cpp",
     "With the test hooks on, the archive password prompt is not shown: it is cancelled, or answers TEXT with "
     "\"remember\" ticked (`ok:`) or not (`ok-forget:`)."},
    {"PELLAVO_TEST_DIALOG_ANSWER", "`cancel`, `ok`, `ok:TEXT`, `okwait`, `okwait:TEXT`", HookKind::TestHook,
     "platform/window/dialog_box.cpp, platform/print/printer.cpp",
     "With the test hooks on, a modal dialog of the program's own templates is not shown: after its "
     "initialisation it gets the Cancel command, or the OK command (with TEXT first put into its first edit "
     "control, when it has one). With `okwait` the dialog then runs, unseen, until its procedure ends it (a job "
     "that runs inside the dialog), or ends with Cancel after 60 s. The print dialog is answered alike: `ok…` "
     "accepts the printer as it starts, anything else cancels."},
    {"PELLAVO_TEST_SAVE_ANSWER", "`cancel`, or a path; answers separated by `|`", HookKind::TestHook,
     "platform/sys/file_dialog.cpp",
     "With the test hooks on, the save dialog is not shown: it is cancelled, or answers the path (the default "
     "extension added as the dialog would). The editor's Save As dialog takes a `|` list in turn across its "
     "rounds: an answer its check refuses makes it take the next one, and with none left it is cancelled."},
    {"PELLAVO_TEST_SHELL_RECORD", "`1`", HookKind::TestHook,
     "platform/sys/shell_launch.cpp",
     "Set by every test process (without `PELLAVO_TEST_HOOKS`): programs, default handlers and the file manager "
     "are not started: each request is recorded for the tests and answered with success."},
    {"PELLAVO_TEST_SHELL_FAIL", "`start`, `default`, `url`, `showitem` (comma-separated)", HookKind::FaultHook,
     "platform/sys/shell_launch.cpp",
     "With the recording on, the named kinds of request answer failure."},
    {"PELLAVO_TEST_FILEOP_CONFLICT", "`replace`, `keepboth`, `skip`, `cancel`", HookKind::TestHook,
     "platform/sys/file_operation.cpp",
     "With the test hooks on, the question of a copy or move about a name already taken in the destination is "
     "not shown and gets this answer."},
    {"PELLAVO_TEST_FILEDLG_ANSWER", "`cancel`, `hold`, or paths separated by a vertical bar", HookKind::TestHook,
     "platform/sys/open_dialog.cpp",
     "With the test hooks on, the open picker (files or a folder) is not shown: it is cancelled, waits until it "
     "would be closed (its owner window destroyed, a quit request) and is cancelled, or answers the paths."},
    {"PELLAVO_TEST_FILEDLG_TYPE", "1…n", HookKind::TestHook,
     "platform/sys/open_dialog.cpp, platform/sys/file_dialog.cpp",
     "With `PELLAVO_TEST_FILEDLG_ANSWER` answering paths: the filter chosen (else the one the picker started on); "
     "the editor's Save As dialog takes its file type from it too."},
    {"PELLAVO_TEST_DRAG_ANSWER", "`copy`, `move`, `link`, `none`", HookKind::TestHook,
     "platform/window/drag_drop.cpp",
     "With the test hooks on, a drag of files out of the viewer does not run: the drop target's effect is this one "
     "(within the effects offered)."},
    {"PELLAVO_TEST_COLOR_ANSWER", "`cancel`, `#RRGGBB`", HookKind::TestHook,
     "platform/sys/color_dialog.cpp",
     "With the test hooks on, the colour dialog is not shown: `cancel` cancels it, `#RRGGBB` is the colour chosen."},
    {"PELLAVO_TEST_DIALOG_MAP", "a file path", HookKind::TestHook,
     "platform/window/dialog_map.cpp",
     "With the test hooks on, the file is kept (rewritten through a temporary file and a rename, at most 50 ms "
     "after a change) as the map of the open dialogs, empty when none is open: tab-separated lines in screen pixels, "
     "texts escaped (`\\t`, `\\n`, `\\\\`): `dialog ID X Y W H VIS CAPTION`, "
     "`ctl DLG ID CLASS X Y W H VIS EN CHK TEXT` and `row DLG CTL INDEX X Y W H VIS SEL CHK COL0 COL1...` for "
     "every row of list boxes, list views, an open drop-down list and every tab of a tab control (ID and DLG are "
     "template ids; pages are "
     "dialogs too), then `menu X Y W H` and `item CMD X Y W H EN TEXT` for every open popup menu."},
    {"PELLAVO_TEST_NO_TRASH", "`1`", HookKind::FaultHook,
     "platform/fs/trash.cpp",
     "With the test hooks on, no path has a usable trash: delete warns and deletes permanently."},
    {"PELLAVO_TEST_NO_TMPFILE", "`1`", HookKind::FaultHook,
     "platform/fs/file_api.cpp",
     "With the test hooks on, every file system acts as if it had no unnamed files (`O_TMPFILE`): temporary "
     "files get a name noted in the process's owner record, for the sweep after a crash."},
    {"PELLAVO_TEST_STALL_PATH", "`PATH` or `PATH|MS`", HookKind::TestHook,
     "platform/shell/shell_files.cpp",
     "With the test hooks on, every file call of the shell layer on PATH or below waits MS milliseconds (for ever "
     "without MS) after logging once per thread \"test stall path=… thread=ui|worker\" (tag \"shell\"); the path "
     "also counts as a remote mount. Read once per process."},
    {"PELLAVO_CLIENT_AREA_ANIMATION", "`0`", HookKind::UserSwitch,
     "platform/sys/metrics.cpp",
     "The desktop's \"client area animation\" preference, which Linux desktops do not publish: `0` turns it off, "
     "so the film strip snaps to the current picture and scrolls without easing (log \"motion on=0\"). Read when "
     "the strip is first shown and on each settings change."},
    {"PELLAVO_AUDIO_OUT", "`null`, `null-unpaced`", HookKind::TestHook,
     "platform/audio/mpeg_device.cpp",
     "The MCI devices write no sound: `null` is an output that keeps the pace of the decoded samples, so the "
     "slideshow's music plays, ends and notifies without a sound card (tests, CI); `null-unpaced` decodes as "
     "fast as it can (`bench/music_decode`)."},
    {"PELLAVO_TEST_PRINT_FAIL_PAGE", "1…99", HookKind::FaultHook,
     "platform/print/printer.cpp",
     "With the test hooks on, `StartPage` of this page of every printer document fails (error 5, access "
     "denied), as a spooler that breaks in the middle of a job. Read by each page."},
    {"PELLAVO_OCR_MAX_DIM", "a whole number of pixels, 64 or more", HookKind::TestHook,
     "platform/ocr/ocr.cpp",
     "With `PELLAVO_TEST_HOOKS=1`, the longest side one text-recognition call takes (10000 without it), so a "
     "tall picture is cut into tiles of that edge with a quarter of it as overlap (at most 384 px). Read at "
     "each recognition."},
    {"PELLAVO_THUMB_EXTS", "extensions separated by `;` (blanks and leading dots dropped)", HookKind::TestHook,
     "platform/shellreg/thumb_claims.cpp",
     "The extensions the thumbnailer is claimed for, instead of the 20 defaults; with it set the start-up sweep "
     "scans only these and the classic-verb pass logs \"skipped (test seed)\". Read once per process."},
};
// clang-format on
static_assert(sizeof kHooks / sizeof kHooks[0] == static_cast<unsigned>(Hook::Count), "one row per hook");

}  // namespace

const char* EnvTextOf(const HookInfo& info) { return std::getenv(info.name); }

// The enumerator's number is the row number, so the rows must stand in the order of the Hook
// enumerators. The static_assert above compares only the counts: two rows swapped still compile,
// and each of the two hooks then reads the other's variable. Add a hook at the same place in both.
// There is no range check, and Hook::Count itself would index one past the last row. The reference
// stays valid for the whole run, the table being static.
const HookInfo& HookInfoOf(Hook h) { return kHooks[static_cast<unsigned>(h)]; }

// Returns the raw text without looking at PELLAVO_TEST_HOOKS, so a hook that counts only with the
// test hooks on needs that check in its reader. A check in here would silence the rows that work
// without the main switch, such as PELLAVO_CLIENT_AREA_ANIMATION and PELLAVO_TEST_SHELL_RECORD.
// Null and empty text come through as EnvTextOf gives them.
const char* HookText(Hook h) { return EnvTextOf(HookInfoOf(h)); }

// Accepts exactly the one character 1: "1" is true, while "0", "01", "true", "1 " with a trailing
// blank, an empty value and an unset variable are all false. It suits switches whose table row
// lists `1` as their value; one that is turned off with `0`, or that carries a word or a path, has
// to be read with HookText.
bool HookIsOne(Hook h) {
  const char* v = HookText(h);
  // The null test must come first, since strcmp may not be given a null pointer for an unset
  // variable.
  return v && std::strcmp(v, "1") == 0;
}

// The main switch that many rows name as their condition with "With the test hooks on". It is
// asked of the environment anew at each call, so a test can turn the hooks on or off while the
// process runs, and two calls in one operation may differ if the variable changes between them. It
// enables nothing by itself: a reader combines it with the text of its own hook.
bool TestHooksOn() { return HookIsOne(Hook::TestHooks); }

}  // namespace plat
