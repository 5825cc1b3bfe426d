/*
 * Holds the descriptions of the core's environment switches and reads or changes their values by
 * enum. The table stores names and documentation, not values: those stay in the process
 * environment, so a change made through the setter shows at the next read. Code that has already
 * kept a value does not notice it.
 */
#include "core/base/hooks.h"

#include <stdlib.h>

namespace vrellcore {
namespace {

using plat::HookInfo;
using plat::HookKind;

// clang-format off
const HookInfo kHooks[] = {
    {"PELLAVO_PERFLOG", "`1` / `0`", HookKind::UserSwitch,
     "core/base/perf_log.cpp",
     "Switches the diagnostic log on or off, over the stored setting (`DiagLog` under `HKCU\\Software\\Pellavo`). "
     "The log is `$XDG_DATA_HOME/Pellavo/perf.log`."},
    {"PELLAVO_IMAGE_BUDGET_MB", "MiB, 64…16384 (smaller and larger values are raised or lowered to the bounds)",
     HookKind::UserSwitch,
     "core/base/image_budget.cpp, viewer/window/mw/mw_app_messages.cpp",
     "The memory budget of decoded pictures (the image cache, full-size decodes, sharper decodes after zooming). "
     "Without it: half the available memory, at least 256 MiB and at most 2 GiB. Read each time the budget is "
     "asked for."},
    {"PELLAVO_ANIM_BUDGET_MB", "MiB, 1…16384 (larger values are lowered to 16384)", HookKind::UserSwitch,
     "core/decode/anim_decode.cpp",
     "The memory budget of an animation's decoded frames. Without it: an eighth of the available memory, "
     "256 MiB…2 GiB (512 MiB when the system does not say)."},
    {"PELLAVO_MONITOR_ICC", "path of an ICC profile, 1…259 characters", HookKind::UserSwitch,
     "core/decode/color_target.cpp, viewer/window/mw/mw_monitor_profile.cpp",
     "With colour management set to the monitor's profile (`ColorManagement` 2): the profile converted to, "
     "instead of the X11 `_ICC_PROFILE` (or `_ICC_PROFILE_<n>`) of the window's screen. A file that cannot be "
     "read leaves sRGB as the target. Read at every monitor check (start, window moves to another screen, "
     "display changes)."},
    {"PELLAVO_ARC_STALL_MS", "1…600000", HookKind::FaultHook,
     "core/archive/archive.cpp",
     "Stalls the first attempt of every archive open inside the archive library's call."},
    {"PELLAVO_NO_7ZBATCH", "`1`", HookKind::TestHook,
     "core/archive/vzl_batch.cpp",
     "Never extracts a solid archive in one batch; its entries are read one at a time."},
    {"PELLAVO_7ZBATCH_MT", "`1` / `2`", HookKind::TestHook,
     "core/archive/sz_batch.cpp",
     "The number of decoder threads of a one-pass 7z extraction, without the early lead group; any other value "
     "leaves the choice to the solid-block layout."},
    {"PELLAVO_ARCPOOL_THROW", "1…999", HookKind::FaultHook,
     "core/archive/archive_pool.cpp",
     "The first N archive opens of the pool fail with an allocation failure right after the open."},
};
// clang-format on
static_assert(sizeof kHooks / sizeof kHooks[0] == static_cast<unsigned>(Hook::Count), "one row per hook");

}  // namespace

// The enum value is the row index: MonitorIcc is 3 and picks the fourth row. The assertion above
// checks only the number of rows, so two swapped rows would still compile and answer for each
// other. Count is not a valid argument, as it lies one past the end.
const HookInfo& HookInfoOf(Hook h) { return kHooks[static_cast<unsigned>(h)]; }

// Use or copy the text before the variable is set again, since a later setenv or unsetenv may
// invalidate it.
const char* HookText(Hook h) { return plat::EnvTextOf(HookInfoOf(h)); }

// An empty string sets the variable to empty text; only null removes it. The 1 lets setenv replace
// an existing value, and setenv copies the text, so the caller's buffer need not outlive the call.
// The environment belongs to the whole process, so no other thread should be reading it meanwhile.
void SetHookText(Hook h, const char* text) {
  if (text)
    setenv(HookInfoOf(h).name, text, 1);
  else
    unsetenv(HookInfoOf(h).name);
}

}  // namespace vrellcore
