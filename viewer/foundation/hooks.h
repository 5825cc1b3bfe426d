#pragma once
// The environment switches the viewer reads (viewer/), in one table of the platform layer's
// kind (platform/sys/hooks.h): each row names the variable, its values, why it exists, what
// reads it and what it does. docs/switches.md is made from it by scripts/gen_switches.py.
//
// The holds and stalls a handler or worker makes for a test are named hook points here: the
// handler asks HoldMs, which reads its variable once per process, and holds no read of its own.
#include "platform/sys/hooks.h"

namespace foundation {

// The viewer's switches; their order is the table's.
enum class Hook {
  DecodeTarget,
  HdrSplit,
  SharpenDwellMs,
  WebtoonBudgetMb,
  WebtoonUploadMs,
  ComApartment,
  WatchdogMs,
  AnchorPublishDelayMs,
  OpenDrainHoldMs,
  DrainHoldMs,
  ReadyHoldMs,
  RemapHoldMs,
  EnumDelayMs,
  PreloadPutDelayMs,
  UploadFailMb,
  UploadFailDevlost,
  ExitJoinStallMs,
  DelundoWorkerDelayMs,
  DelundoFailBatch,
  DelundoForceDisplay,
  WatchCancelMs,
  ShellChunk,
  ArcprobeDelayMs,
  CropDelayMs,
  MusicBaseUrl,
  ConvertFailCommit,
  SideInfo,
  SideInfoFail,
  TestUpdateBase,
  TestUpdateKey,
  PrintPlgbltFail,
  PrintLayoutDump,
  PrintDump,
  PrintMultiDelayMs,
  PrintRenderDump,
  PrintRenderRotate,
  ConvertWorkers,
  AiEndpoint,
  WallpaperDump,
  EditorExe,
  FileopSharing,
  FileopDelayMs,
  Count
};

const plat::HookInfo& HookInfoOf(Hook h);

// The variable's text as the environment holds it now, nullptr when unset. Read at each call:
// a caller that reads once per process keeps the value itself.
const char* HookText(Hook h);

// True when the variable's text is exactly "1". Read at each call.
bool HookIsOne(Hook h);

// A hold point's milliseconds: its variable read at the first call of the process, 1..15
// decimal digits within the hold's range (AnchorPublishDelayMs, OpenDrainHoldMs,
// PreloadPutDelayMs 1..5000; DrainHoldMs, ReadyHoldMs 1..2000; ExitJoinStallMs 1..600000;
// CropDelayMs 1..60000, which the crop worker reads at each job through ParseHoldMs), else 0:
// no hold. 0 for a hook that is no hold point.
unsigned HoldMs(Hook h);

// The rule HoldMs reads a hold point's text with (nullptr reads as unset).
unsigned ParseHoldMs(Hook h, const char* text);

}  // namespace foundation
