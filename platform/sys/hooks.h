#pragma once
// The environment switches the platform layer reads, in one table: each names its variable,
// its values, why it exists (a user switch, a test hook, a fault hook), what reads it and what
// it does. docs/switches.md is made from the tables of this file's kind by
// scripts/gen_switches.py; no product file reads a PELLAVO_ variable but through one of them.
// The table's type serves the other layers' hook tables too.
namespace plat {

enum class HookKind { UserSwitch, TestHook, FaultHook };

struct HookInfo {
  const char* name;    // the environment variable
  const char* values;  // the values it takes (Markdown)
  HookKind kind;
  const char* readBy;  // the files that use it (read it, or set it for a test message)
  const char* text;    // what it does (Markdown)
};

// The platform layer's switches; their order is the table's.
enum class Hook {
  TestHooks,
  TestMsgboxAnswer,
  TestPasswordAnswer,
  TestDialogAnswer,
  TestSaveAnswer,
  TestShellRecord,
  TestShellFail,
  TestFileopConflict,
  TestFiledlgAnswer,
  TestFiledlgType,
  TestDragAnswer,
  TestColorAnswer,
  TestDialogMap,
  TestNoTrash,
  TestNoTmpfile,
  TestStallPath,
  ClientAreaAnimation,
  AudioOut,
  TestPrintFailPage,
  OcrMaxDim,
  ThumbExts,
  Count
};

const HookInfo& HookInfoOf(Hook h);

// The variable's text as the environment holds it now, nullptr when unset. Read at each call:
// a caller that reads once per process keeps the value itself.
const char* HookText(Hook h);

// True when the variable's text is exactly "1".
bool HookIsOne(Hook h);

// The test hooks' master switch: PELLAVO_TEST_HOOKS is "1". Read at each call.
bool TestHooksOn();

// The one read of the environment the hook tables share: the text of the table row's variable.
const char* EnvTextOf(const HookInfo& info);

}  // namespace plat
