#pragma once
// The environment switches the editor reads (editor/), in one table of the platform layer's
// kind (platform/sys/hooks.h): each row names the variable, its values, why it exists, what
// reads it and what it does. docs/switches.md is made from it by scripts/gen_switches.py.
#include "platform/sys/hooks.h"

namespace editorhooks {

// The editor's switches; their order is the table's.
enum class Hook {
  EditorLog,
  EditorHistoryBudgetMb,
  EditorFault,
  EditorNoPngWorker,
  EditorTestLayout,
  EditorNoPaintCache,
  EditorPrintFile,
  Count
};

const plat::HookInfo& HookInfoOf(Hook h);

// The variable's text as the environment holds it now, nullptr when unset. Read at each call.
const char* HookText(Hook h);

}  // namespace editorhooks
