/*
 * Describes the editor's environment switches in one constant table and looks up their current
 * text. A caller passes a Hook; its numeric value is the index of a row, and the row goes to the
 * platform layer, which reads the environment. The rows must therefore stand in the order of the
 * enumerators: the static_assert catches a missing or surplus row, but two swapped rows would
 * still compile and answer for each other. The table is constant and no value is kept here, so how
 * often a switch is read is up to its reader, as the rows' texts tell.
 */
#include "editor/base/hooks.h"

namespace editorhooks {
namespace {

using plat::HookInfo;
using plat::HookKind;

// clang-format off
const HookInfo kHooks[] = {
    {"PELLAVO_EDITOR_LOG", "any value", HookKind::UserSwitch,
     "editor/base/editor_log.cpp",
     "Switches the editor's log on (`$XDG_DATA_HOME/Pellavo/editor/PellavoEditor.log`, rotated at 4 MiB into "
     ".1 and .2) and with it the crash reports beside it (`PellavoEditor_YYYYMMDD_HHMMSS_<pid>.crash`). The "
     "editor setting `LogEnabled` and the viewer's `DiagLog` do the same. Read once, at start."},
    {"PELLAVO_EDITOR_HISTORY_BUDGET_MB", "MiB, 1…16384 (1 to 31 characters; leading digits)", HookKind::UserSwitch,
     "editor/document/editor_history.cpp",
     "The memory of the editor's undo history: both the budget of its past image snapshots and the limit of a "
     "single one (a larger snapshot empties the history, logged \"이력 스냅샷 생략\"). Without it: an eighth of the "
     "free physical memory, 256 MiB…2 GiB, and half of it for one snapshot. Read at every snapshot."},
    {"PELLAVO_EDITOR_FAULT", "replace1177, replace1177-stuck, replace1177-stuck2 (any case, 1 to 31 characters)",
     HookKind::FaultHook, "editor/document/image_save_file.cpp",
     "Makes every successful overwrite of a save end half-done (the target name empty, the old file at the "
     "backup name, the new one at the temporary name) so that the recovery runs: \"replace1177\" finishes it "
     "by renaming, \"-stuck\" holds the temporary file so the old file is put back and the save fails, "
     "\"-stuck2\" holds the backup too so both stay. Read once per process."},
    {"PELLAVO_EDITOR_NO_PNG_WORKER", "any value", HookKind::TestHook, "editor/document/clipboard_writer.cpp",
     "A copied image's PNG is not made in the background: it is rendered only when a program asks for it "
     "(or at the editor's exit), so that the render on request can be checked. Read at each copy."},
    {"PELLAVO_EDITOR_TEST_LAYOUT", "a file path", HookKind::TestHook, "editor/ui/toolbar/layout_dump.cpp",
     "After every layout of the toolbar's strip or property bar and every show or hide of its overflow popup, "
     "the toolbar rewrites the file (a temporary file renamed over it) with its layout in screen pixels: "
     "`item N x y w h e=0|1 a=0|1 l=0|1` (enabled, active, label shown), `more x y w h`, `prop ID x y w h`, "
     "`font x y w h`, `size x y w h`, the shown font and size boxes' own windows with their texts "
     "`fontbox x y w h text=T` and `sizebox x y w h text=T`, and `row R N x y w h` while the popup shows. "
     "Read at each layout."},
    {"PELLAVO_EDITOR_NO_PAINT_CACHE", "any value, also an empty one", HookKind::TestHook,
     "editor/ui/canvas/canvas_paint.cpp",
     "The canvas draws the image straight from its pixels at every paint instead of from its scaled copy below "
     "100 %, and logs \"cache=direct\" for each, so that the two ways can be compared. Read once, at the "
     "first paint."},
    {"PELLAVO_EDITOR_PRINT_FILE", "a file path", HookKind::TestHook, "editor/ui/output/print_command.cpp",
     "The editor's Print starts its printer as the PDF printer writing this file; the print dialog is still "
     "shown (or answered by `PELLAVO_TEST_DIALOG_ANSWER`). Read at each print."},
};
// clang-format on
static_assert(sizeof kHooks / sizeof kHooks[0] == static_cast<unsigned>(Hook::Count), "one row per hook");

}  // namespace

// The enumerator is the index, with no range check: Hook::EditorFault is 2 and gives the third
// row, PELLAVO_EDITOR_FAULT. Hook::Count is 7, one past the last row, and must not be passed. The
// reference points into the static table, so it can be kept.
const HookInfo& HookInfoOf(Hook h) { return kHooks[static_cast<unsigned>(h)]; }

// Takes the variable's name from the row, so callers don't spell it themselves. The text is not
// compared with the row's list of values here; parsing and limits are left to the caller.
const char* HookText(Hook h) { return plat::EnvTextOf(HookInfoOf(h)); }

}  // namespace editorhooks
