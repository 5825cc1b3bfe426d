/*
 * Holds the table of environment variables that switch, delay or deliberately fail parts of the
 * viewer, and reads them. A Hook value is the index of its row: HookInfoOf fetches the row,
 * HookText hands it to the platform's environment reader, and HookIsOne and HoldMs interpret the
 * text that comes back. For the timed hold points, RangeOf gives the accepted milliseconds,
 * ParseHoldMs turns text into a number within them, and HoldMs keeps the first result for the rest
 * of the process. Missing or unacceptable text comes out as false or 0.
 */
#include "viewer/foundation/hooks.h"

#include <cstring>

namespace foundation {
namespace {

using plat::HookInfo;
using plat::HookKind;

// clang-format off
const HookInfo kHooks[] = {
    {"PELLAVO_DECODE_TARGET", "`cover`", HookKind::UserSwitch,
     "viewer/engine/engine.cpp",
     "Decodes every picture at its full size instead of at the size that fits the window (the log says "
     "\"decode-fit forced off\")."},
    {"PELLAVO_HDR_SPLIT", "0…7, bits", HookKind::UserSwitch,
     "viewer/engine/engine.cpp",
     "Which HDR pictures are shown first as their plain picture, with the HDR data built afterwards from the same "
     "bytes (log tag \"hdr-split\"): bit 1 gain-map JPEGs and Apple HDR HEICs, bit 2 pictures with an HDR transfer "
     "function (PQ, HLG), bit 3 (value 4) also pictures opened by their path before the listing placed them. The "
     "default is 0 (none). The window's test message `WM_APP`+15 with wParam 7 sets the same value."},
    {"PELLAVO_SHARPEN_DWELL_MS", "0…5000", HookKind::UserSwitch,
     "viewer/window/mw/mw_zoom_dwell.cpp",
     "How long the view must rest before a reduced JPEG shown unmagnified is decoded again just large enough for "
     "the window (default 250 ms, log \"sharpen dwell=…\"); 0 switches this off."},
    {"PELLAVO_WEBTOON_BUDGET_MB", "MiB, 16…65536, 1…15 digits (anything else is ignored)", HookKind::UserSwitch,
     "viewer/views/webtoon_residency.cpp",
     "The memory budget of the continuous strip's resident pages, for ordinary lists and solid archives alike "
     "(the log says \"residency budget=…MB (env)\"). Without it: a sixteenth of the physical memory, "
     "384 MiB…1.5 GiB, and a quarter, 512 MiB…4 GiB, for solid archives. Read once per process."},
    {"PELLAVO_WEBTOON_UPLOAD_MS", "0…1000", HookKind::UserSwitch,
     "viewer/views/webtoon_residency.cpp",
     "The time the continuous strip spends uploading decoded pages per pass, after the first upload (default "
     "8 ms); 0 uploads every eligible page in one pass. Read once per process."},
    {"XQ_COM_APARTMENT", "`mta` (any case)", HookKind::UserSwitch,
     "viewer/app/win_main.cpp",
     "Starts the main thread in the multithreaded apartment instead of the single-threaded one (the start-up log "
     "line `com=mta`)."},
    {"PELLAVO_WATCHDOG_MS", "100…60000", HookKind::TestHook,
     "viewer/engine/engine.cpp",
     "The decode watchdog's threshold (default 5000 ms): when nothing has answered the newest request for that "
     "long, the window is told it failed, so it stops waiting (the decoder runs on)."},
    {"PELLAVO_ANCHOR_PUBLISH_DELAY_MS", "1…5000", HookKind::TestHook,
     "viewer/engine/engine_decode.cpp",
     "Holds the publication of a picture opened by its path while the folder listing has not placed it yet."},
    {"PELLAVO_OPEN_DRAIN_HOLD_MS", "1…5000", HookKind::TestHook,
     "viewer/window/opening/drain_events.cpp",
     "Holds the window's event drain once per open, while it waits for the opened picture."},
    {"PELLAVO_DRAIN_HOLD_MS", "1…2000", HookKind::TestHook,
     "viewer/window/opening/drain_events.cpp",
     "Holds every event drain of the window before it reads the engine's events."},
    {"PELLAVO_READY_HOLD_MS", "1…2000", HookKind::TestHook,
     "viewer/window/opening/drain_events.cpp",
     "Holds the window between a ready picture and its publication."},
    {"PELLAVO_REMAP_HOLD_MS", "1…4999", HookKind::TestHook,
     "viewer/engine/engine_list_change.cpp",
     "Holds the application of a list removal while the decoded cache is frozen and the list has already changed "
     "(log: \"test remap hold\"). Read once."},
    {"PELLAVO_ENUM_DELAY_MS", "1…5000", HookKind::TestHook,
     "viewer/filelist/folder_enum.cpp",
     "Delays a folder listing before it replaces the file list (a cancelled listing stops waiting). Read by each "
     "listing."},
    {"PELLAVO_PRELOAD_PUT_DELAY_MS", "1…5000", HookKind::TestHook,
     "viewer/engine/engine_preload.cpp",
     "Holds every preload worker between a finished decode and its entry into the decoded cache (log \"test "
     "preload put delay\"); stopping the preload ends the wait early. Read once per process."},
    {"PELLAVO_UPLOAD_FAIL_MB", "MiB", HookKind::FaultHook,
     "viewer/render/gpu_upload.cpp",
     "Makes the upload of a picture larger than this fail, as if the device had refused it."},
    {"PELLAVO_UPLOAD_FAIL_DEVLOST", "`1`", HookKind::FaultHook,
     "viewer/window/opening/publish_image.cpp",
     "After a failed upload of the current picture, reports the graphics device as lost before the upload is "
     "retried, so the device is created again."},
    {"PELLAVO_EXIT_JOIN_STALL_MS", "1…600000", HookKind::FaultHook,
     "viewer/window/main_window.cpp, viewer/window/mw/mw_exit_watchdog.cpp",
     "Stalls the shutdown before the workers are stopped, once, to exercise the exit watchdog."},
    {"PELLAVO_DELUNDO_WORKER_DELAY_MS", "0…60000 (larger values, negative ones too, become 60000)",
     HookKind::TestHook,
     "viewer/commands/delete_stack.cpp",
     "With the test hooks on, holds the first pass of a restore batch on its worker before it moves anything. "
     "Read once per process, at the first batch."},
    {"PELLAVO_DELUNDO_FAIL_BATCH", "`1`", HookKind::FaultHook,
     "viewer/commands/delete_stack.cpp",
     "With the test hooks on, every batch call of a restore fails, so the restore falls back to one file at a "
     "time."},
    {"PELLAVO_DELUNDO_FORCE_DISPLAY", "`1`", HookKind::TestHook,
     "viewer/commands/delete_restore.cpp",
     "With the test hooks on, the restore treats every trash record as undated and matches it without the time "
     "window. Read by each restore."},
    {"PELLAVO_WATCH_CANCEL_MS", "0…60000 (a sign and leading blanks allowed)", HookKind::TestHook,
     "viewer/filelist/folder_watcher.cpp",
     "How long stopping the folder watcher waits for its read to end (default 100 ms); 0 hands the read to a "
     "reaper thread at once (\"stop cancel orphan\")."},
    {"PELLAVO_SHELL_CHUNK", "`FIRST,DELAY[,HOLD]`, 1…63 characters", HookKind::TestHook,
     "viewer/shellitems/shell_items.cpp",
     "The shell-items listing's partial result: published once FIRST image files (default 300, 0 keeps the "
     "defaults) are known and DELAY ms (default 200) have passed; HOLD (at most 10000 ms) holds the final result "
     "back. Read for every listing."},
    {"PELLAVO_ARCPROBE_DELAY_MS", "0…5000 (larger values become 5000), 1…15 characters", HookKind::TestHook,
     "viewer/shellitems/tree_jobs.cpp",
     "Every archive probe of the tree worker waits this long first, testing its stop every 50 ms. Read once per "
     "process."},
    {"PELLAVO_CROP_DELAY_MS", "1…60000", HookKind::TestHook,
     "viewer/region/crop_worker.cpp",
     "With the test hooks on, the crop worker waits this long after its job, watching the crop cancel counter, "
     "before it posts the result (so a press, a navigation or a close can land while a crop is in flight). Read "
     "by each job."},
    {"XQ_MUSIC_BASE_URL", "an `http://` or `https://` origin", HookKind::UserSwitch,
     "viewer/output/slideshow_tracks.cpp",
     "The music server the slideshow's track download asks (`/files/pellavo/music/manifest.json` below it); "
     "trailing slashes are dropped. Without it no server is configured and the download fails at once "
     "(\"music manifest fail 0\")."},
    {"PELLAVO_CONVERT_FAIL_COMMIT", "any non-empty text", HookKind::FaultHook,
     "viewer/output/platform_encoder.cpp",
     "The JPEG, PNG, BMP and TIFF encoders of the image writer fail at their commit with \"인코딩 commit 실패\" "
     "after encoding, so nothing replaces a conversion's target. Read by each encode."},
    {"PELLAVO_SIDEINFO", "`0`, 1…127 characters", HookKind::UserSwitch,
     "viewer/metadata/sideinfo/side_config.cpp",
     "`0` turns side-information keeping off: a replaced file keeps only its mode (flush, rename, flush of the "
     "folder) and a backup gets no user attributes; any other value keeps it on. Read once per process."},
    {"PELLAVO_SIDEINFO_FAIL", "comma list of `streams`, `dacl`, `basic`, `efs`, `move` (any case, blanks "
     "dropped), 1…127 characters", HookKind::FaultHook,
     "viewer/metadata/sideinfo/side_config.cpp",
     "Each token makes that step of a side-keeping replacement fail: the attribute copy, the access-list copy or "
     "the time setting is skipped and logged, `efs` refuses before the move, `move` fails every rename with "
     "access denied. Read once per process."},
    {"PELLAVO_TEST_UPDATE_BASE", "an `http://` or `https://` origin", HookKind::TestHook,
     "viewer/options/update_build.cpp",
     "With PELLAVO_TEST_HOOKS=1: the update service's base address instead of the build's PELLAVO_UPDATE_BASE "
     "(trailing slashes dropped). Compiled out with PELLAVO_RELEASE=ON."},
    {"PELLAVO_TEST_UPDATE_KEY", "an Ed25519 public key, PEM", HookKind::TestHook,
     "viewer/options/update_build.cpp",
     "With PELLAVO_TEST_HOOKS=1: one more trusted key for the signatures of update files, beside the build's "
     "PELLAVO_UPDATE_KEYS; the check logs \"update test key trusted\". Compiled out with PELLAVO_RELEASE=ON."},
    {"PELLAVO_PRINT_PLGBLT_FAIL", "a decimal number of 1 to 7 characters", HookKind::FaultHook,
     "viewer/output/print_draw.cpp",
     "A rotated print skips the direct turned blit: 1 turns the picture through an off-screen bitmap "
     "instead, 2 or more makes that fail too, so the rotated drawing fails (\"Print.ErrRotateFailed\"). "
     "Longer texts are ignored. Read by each rotated draw."},
    {"PELLAVO_PRINT_LAYOUT_DUMP", "a file path of 1 to 259 characters", HookKind::TestHook,
     "viewer/output/print_current.cpp",
     "Printing the shown image writes, in place of the dialog and the job, the page layouts of the print "
     "source on A4 with 15 mm margins for rotate 0 and 1, fit 0 and 1 and scale 50, 100 and 150 (one text line "
     "each) to this file (\"layout dump -> ...\"). Read by each print."},
    {"PELLAVO_PRINT_DUMP", "a file path of 1 to 259 characters", HookKind::TestHook,
     "viewer/output/print_current.cpp",
     "Printing the shown image writes, in place of the dialog and the job, the print source to this file: its "
     "width and height as little-endian 32-bit numbers, then its rows as BGRA bytes (\"dump WxH -> ...\"). Read "
     "by each print."},
    {"PELLAVO_PRINT_MULTI_DELAY_MS", "a decimal number of 1 to 15 characters, clamped to 0…10000", HookKind::TestHook,
     "viewer/output/print_list.cpp",
     "Each decode of a running list print first waits this long, stopping early when the job is cancelled (the "
     "wait tests the cancellation every 50 ms). Read by each list print."},
    {"PELLAVO_PRINT_RENDER_DUMP", "a file path of 1 to 259 characters", HookKind::TestHook,
     "viewer/output/print_current.cpp",
     "Printing the shown image writes, in place of the dialog and the job, an A4 page rendered at 150 dpi "
     "(1240 × 1754, scale 100, margins 15 mm, no fit) as two little-endian 32-bit sizes and BGRA rows "
     "(\"render dump rot=... drawok=... -> ...\"). Read by each print."},
    {"PELLAVO_PRINT_RENDER_ROTATE", "1 to 7 characters", HookKind::TestHook,
     "viewer/output/print_current.cpp",
     "The render dump turns the picture when this reads as a non-zero integer. Read by each render dump."},
    {"XQ_CONVERT_WORKERS", "1…16 (larger is 16; 0, a word or more than 15 characters: the default)", HookKind::UserSwitch,
     "viewer/output/batch_run.cpp",
     "The number of workers of a batch conversion, whatever the number of output groups; without it two hardware "
     "threads are left free, 2…8 workers and no more than the groups. Read at each run start."},
    {"PELLAVO_AI_ENDPOINT", "an `https://` URL, or `http://` to `localhost` or `127.0.0.1`", HookKind::UserSwitch,
     "viewer/region/ai_client.cpp",
     "The AI service's Messages endpoint instead of the public Anthropic one "
     "(\"https://api.anthropic.com/v1/messages\"). Plain HTTP is refused for any other host (\"Ai.ErrNetwork\", "
     "nothing is sent). Read at each request."},
    {"PELLAVO_WALLPAPER_DUMP", "a folder path of 1 to 259 characters", HookKind::TestHook,
     "viewer/output/wallpaper_dialog.cpp",
     "Apply in the wallpaper dialog writes the composed pictures into this folder as wall_0.png, wall_1.png, ... "
     "(one per chosen monitor) and leaves the desktop as it is. Read by each Apply."},
    {"PELLAVO_EDITOR_EXE", "a program path of 1 to 1023 characters", HookKind::TestHook,
     "viewer/integration/editor_lifecycle.cpp",
     "The program the built-in editing command starts instead of PellavoEditor beside the viewer, taken over by "
     "the window's test control `WM_APP`+42 with wParam 2 (lParam 1, or an unset or longer value, goes back to "
     "PellavoEditor; log \"ctrl exe override=…\"). Needs PELLAVO_TEST_HOOKS=1."},
    {"PELLAVO_TEST_FILEOP_SHARING", "a file name", HookKind::TestHook,
     "viewer/commands/file_op_pass.cpp",
     "With the test hooks on, the first delete of a file of this name in the process reports a sharing violation "
     "(0x80070020) and leaves the file, so the explorer's retry runs. Read by each delete pass."},
    {"PELLAVO_TEST_FILEOP_DELAY_MS", "0…60000 (larger values become 60000)", HookKind::TestHook,
     "viewer/explorer/commands/fileop_submit.cpp",
     "With the test hooks on, every file operation the explorer pane submits waits this long on the worker before "
     "it reports (log \"worker test delay ms=…\"). Read by each submission."},
};
// clang-format on
static_assert(sizeof kHooks / sizeof kHooks[0] == static_cast<unsigned>(Hook::Count), "one row per hook");

// The range of a hold point; {0, 0} for a hook that is none.
struct HoldRange {
  // Both ends are inclusive and in milliseconds. ParseHoldMs recognises a hook without a range by
  // a hi of 0, so a real range needs a hi above that; a lo of at least 1 keeps the result 0 free
  // to mean no hold.
  unsigned lo, hi;
};

// Maps a hook to the bounds its text must satisfy. The same limits stand as prose in the rows of
// kHooks and nothing ties the two together, so a changed limit has to be changed in both places. A
// new hold point needs a case here and another in HoldMs; with only one of the two, HoldMs gives 0
// for it.
HoldRange RangeOf(Hook h) {
  switch (h) {
    case Hook::AnchorPublishDelayMs:
    case Hook::OpenDrainHoldMs:
    case Hook::PreloadPutDelayMs: return {1, 5000};
    case Hook::DrainHoldMs:
    case Hook::ReadyHoldMs: return {1, 2000};
    case Hook::ExitJoinStallMs: return {1, 600000};
    // HoldMs has no case for this hook, so the range takes effect only when a caller passes the
    // text to ParseHoldMs itself. That suits a value read by each job, as the table row says,
    // where HoldMs would freeze the first reading.
    case Hook::CropDelayMs: return {1, 60000};
    // Some numeric hooks end up here too, such as the decode watchdog and the list-remap hold:
    // their limits appear in the table but not in this switch, and ParseHoldMs answers 0 for them
    // whatever the text says.
    default: return {0, 0};
  }
}

}  // namespace

// The enumerator's value is used as the row index without a check, so the rows of kHooks must
// stand in the order of the Hook enumerators. The static_assert compares only the number of rows:
// two swapped rows would still build, and each of the two hooks would then read the other's
// variable. Put a new row at the position of its enumerator. Hook::Count is no valid argument, as
// it lies one past the last row.
const HookInfo& HookInfoOf(Hook h) { return kHooks[static_cast<unsigned>(h)]; }

// Callers must allow for null, as HookIsOne and ParseHoldMs do before touching the text. Nothing
// is kept here: each call asks the platform layer again, and reading a value once per process is
// up to the caller, as with the statics in HoldMs.
const char* HookText(Hook h) { return plat::EnvTextOf(HookInfoOf(h)); }

// The whole text must match: "1" gives true, while "01", "1 " with a trailing blank, "true", an
// empty text and a null one give false.
bool HookIsOne(Hook h) {
  const char* v = HookText(h);
  return v && std::strcmp(v, "1") == 0;
}

// Turns a hook's text into milliseconds, or 0 for no hold. It reads no environment and keeps no
// state, so a caller that fetched the text itself gets the same rules as HoldMs. For DrainHoldMs
// with its range 1…2000, "250" and "0250" both give 250, while "0", "2001", "-5" and "250ms" give
// 0.
unsigned ParseHoldMs(Hook h, const char* text) {
  const HoldRange r = RangeOf(h);
  // The null test has to come before strlen, which needs a real string.
  if (!text || r.hi == 0) return 0;
  const size_t len = std::strlen(text);
  // Fifteen digits reach at most 999999999999999, which fits the 64-bit v with room to spare, so
  // the loop below cannot overflow. The limit counts characters and not the value: fifteen zeros
  // followed by a 5 are sixteen characters and are refused.
  if (len < 1 || len > 15) return 0;
  unsigned long long v = 0;
  for (size_t i = 0; i < len; ++i) {
    // One character outside 0 to 9 rejects the whole text, signs, blanks and decimal points
    // included; a leading number is not picked out as atoi would do.
    if (text[i] < '0' || text[i] > '9') return 0;
    // Moves the digits read so far up one decimal place and adds the new one: "120" runs through
    // 1, 12 and 120.
    v = v * 10 + static_cast<unsigned>(text[i] - '0');
  }
  // The comparison is made in 64 bits before the cast, because casting first could wrap a large
  // number into the range: 4294967297 would become 1 in a 32-bit unsigned and pass. A value beyond
  // the range is dropped and not pulled to the nearest limit, so 2001 for a limit of 2000 means no
  // hold.
  return v >= r.lo && v <= r.hi ? static_cast<unsigned>(v) : 0;
}

// Gives the time a hold point should wait and leaves the waiting to the caller. After the first
// call for a hook the answer is a stored number, so a variable changed while the viewer runs has
// no effect on it. If several threads make the first call together, C++ lets one of them
// initialise the static while the others wait for it.
unsigned HoldMs(Hook h) {
  // Each hold point's value, read at its first call; one static per point, so each is read once.
  switch (h) {
    // The cases look alike but cannot be merged: a static belongs to its place in the code, so one
    // shared by several labels would take the value of whichever hook asked first and give it to
    // the others. A ReadyHoldMs of 100 read first would then also set DrainHoldMs to 100.
    case Hook::AnchorPublishDelayMs: {
      static const unsigned ms = ParseHoldMs(h, HookText(h));
      return ms;
    }
    case Hook::OpenDrainHoldMs: {
      static const unsigned ms = ParseHoldMs(h, HookText(h));
      return ms;
    }
    case Hook::PreloadPutDelayMs: {
      static const unsigned ms = ParseHoldMs(h, HookText(h));
      return ms;
    }
    case Hook::DrainHoldMs: {
      static const unsigned ms = ParseHoldMs(h, HookText(h));
      return ms;
    }
    case Hook::ReadyHoldMs: {
      static const unsigned ms = ParseHoldMs(h, HookText(h));
      return ms;
    }
    case Hook::ExitJoinStallMs: {
      static const unsigned ms = ParseHoldMs(h, HookText(h));
      return ms;
    }
    // Any other hook, CropDelayMs included, gets 0 without a look at the environment.
    default: return 0;
  }
}

}  // namespace foundation
