#pragma once
// The environment switches the decoding core reads (core/), in one table of the platform
// layer's kind (platform/sys/hooks.h): each row names the variable, its values, why it exists,
// what reads it and what it does. docs/switches.md is made from it by scripts/gen_switches.py.
#include "platform/sys/hooks.h"

namespace vrellcore {

// The core's switches; their order is the table's.
enum class Hook {
  Perflog,
  ImageBudgetMb,
  AnimBudgetMb,
  MonitorIcc,
  ArcStallMs,
  No7zBatch,
  SzBatchMt,
  ArcpoolThrow,
  Count
};

const plat::HookInfo& HookInfoOf(Hook h);

// The variable's text as the environment holds it now, nullptr when unset. Read at each call:
// a caller that reads once per process keeps the value itself.
const char* HookText(Hook h);

// Sets the variable for this process (nullptr unsets it): a test message's way to change a
// switch that is read each time it is used.
void SetHookText(Hook h, const char* text);

}  // namespace vrellcore
