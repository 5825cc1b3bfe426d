// The main window's private messages WM_APP+n: who sends them, who frees what they carry.
// Every record-carrying message frees its record on every path: with or without the
// window's state, and through the layer's deleter when the message is never delivered.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/base/fnv1a.h"
#include "core/base/hooks.h"
#include "core/base/image_budget.h"
#include "core/base/perf_log.h"
#include "core/base/regsettings.h"
#include "core/base/settings.h"
#include "core/decode/decode_context.h"
#include "core/decode/gainmap_jpeg.h"
#include "platform/folders/folders.h"
#include "platform/gfx/gfx_types.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/deferred_work.h"
#include "viewer/engine/engine.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/keybind.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/integration/editor_launch.h"
#include "viewer/metadata/meta_info.h"
#include "platform/sys/hooks.h"
#include "viewer/region/region_tools.h"
#include "viewer/render/gfx_device.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/render/renderer.h"
#include "viewer/views/control_bar.h"
#include "viewer/views/grid_view.h"
#include "viewer/views/recent_panel.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/window/app_window.h"
#include "viewer/window/attach_state.h"
#include "viewer/window/mw/window_state.h"
#include "viewer/window/opening/opening_state.h"
#include "viewer/window/password_prompt.h"
#include "viewer/window/password_request.h"
#include "viewer/window/title_bar.h"
#include "viewer/window/window_host.h"

using app::AppContext;
using render::AdjustValues;
using render::failTiledRebuild;
using render::GfxDevice;
using render::ShownPicture;

namespace window {

using views::GridView;
using views::WebtoonView;

namespace {

// Takes ownership of the posted string. The text is moved out and the heap copy deleted before the
// checks on ctx and the path, so the early return for a missing state or an empty path leaks
// nothing.
void OnForwardedOpen(AppContext* ctx, HWND hwnd, LPARAM lParam) {
  auto* heap = reinterpret_cast<std::wstring*>(lParam);
  if (!heap) return;
  const std::wstring path = std::move(*heap);
  delete heap;
  if (!ctx || path.empty()) return;
  // When the window is attached inside a frame, the frame is the top-level window to raise. Both
  // the flag and the handle are tested, so a framed state without a handle falls back to this
  // window.
  HWND top = window::host::AttachOf(*ctx).framed && window::host::AttachOf(*ctx).frameHwnd
                 ? window::host::AttachOf(*ctx).frameHwnd
                 : hwnd;
  // SetForegroundWindow does not restore a minimised window, so the restore has to come first.
  if (IsIconic(top)) ShowWindow(top, SW_RESTORE);
  SetForegroundWindow(top);
  perf::Log("shell", "forwarded-open %s", plat::WideToUtf8(path).c_str());
  OpenFile(*ctx, path, OpenIntent::User);
}

// Gathers a burst of change notices into one timer run. The first notice sets the pending flag and
// starts a 500 ms timer; later ones return early while the flag is set, so a steady stream of
// changes does not keep restarting the timer. Nothing is read from the folder here.
void OnFolderChanged(AppContext& ctx, HWND hwnd) {
  commands::DeferredWork& deferred = window::host::DeferredOf(ctx);
  std::unique_ptr<engine::Engine>& engine = window::host::EngineOf(ctx);
  if (!window::host::SettingsOf(ctx).values.WatchFolder || deferred.folderChangePending) return;
  deferred.folderChangePending = true;
  // Records which open the notice belongs to, as it stood at the first notice of the burst; 0
  // stands in when there is no engine.
  deferred.folderChangeGeneration = engine ? engine->openGeneration.load() : 0;
  SetTimer(hwnd, kTimerFolderChanges, 500, nullptr);
}

// wParam selects the adjustment and lParam carries its new value, clamped to that adjustment's own
// range: a sharpen of 150 is stored as 100, a gamma of 0 as 20. Selector 5 ignores the value and
// resets the whole set.
void OnTestAdjust(AppContext& ctx, HWND hwnd, WPARAM which, LPARAM raw) {
  const int value = static_cast<int>(raw);
  AdjustValues& a = window::host::AdjustValuesOf(ctx);
  switch (which) {
    case 0: a.brightness = std::clamp(value, -100, 100); break;
    case 1: a.contrast = std::clamp(value, -100, 100); break;
    case 2: a.gamma = std::clamp(value, 20, 300); break;
    case 3: a.saturation = std::clamp(value, 0, 200); break;
    case 4: a.sharpen = std::clamp(value, 0, 100); break;
    case 5: a = AdjustValues{}; break;
    // An unknown selector changes nothing, so it leaves without touching the title or repainting.
    default: return;
  }
  UpdateWindowTitle(ctx, window::host::CurrentIndex(ctx));
  InvalidateRect(hwnd, nullptr, FALSE);
}

void OnDisplayHook(AppContext& ctx, HWND hwnd, WPARAM hook, LPARAM raw) {
  GfxDevice& gfx = window::host::GfxOf(ctx);
  window::OpeningState& opening = window::host::OpeningOf(ctx);
  // Kept wide so that each case clamps before it narrows. With 64-bit messages, 0x100000001 clamps
  // to 2 in case 1, whereas narrowing first would have turned it into 1.
  const long long value = static_cast<long long>(raw);
  switch (hook) {
    case 0:
      DumpHdrState(ctx);
      break;
    case 1:
      // The stored override is 0, 1 or 2. DumpHdrState lets any non-negative override win over the
      // user's setting, so after this case the setting no longer decides the mode it reports.
      window::host::HdrOverride(ctx) = static_cast<int>(std::clamp<long long>(value, 0, 2));
      gfx.RefreshDisplayCaps(true);
      UpdateHdrDecodeBoost(ctx);
      ApplyHdrOutputMode(ctx, true);
      InvalidateRect(hwnd, nullptr, FALSE);
      break;
    case 2: {
      const std::wstring path = TestDumpPath(L"xq-uhdr-synth.jpg");
      // The path is empty when there is no private runtime folder; the test image is then not
      // written.
      if (!path.empty()) vrellcore::WriteUltraHdrTestImage(path);
      break;
    }
    case 3:
      gfx.capsOverride = static_cast<int32_t>(std::clamp<long long>(value, -1, 1));
      break;
    case 4:
      // Logged before OnDeviceLost runs, so gen is the generation being lost and not one that
      // follows the recovery.
      perf::Log("present", "device-lost FORCED (verify hook) gen=%u", gfx.deviceGeneration);
      if (gfx.OnDeviceLost(static_cast<HRESULT>(0x887A0005u))) {
        InvalidateRect(hwnd, nullptr, FALSE);
        // UpdateWindow sends the paint at once instead of leaving it to the message queue, so the
        // first frame after the forced loss is drawn before this hook returns.
        UpdateWindow(hwnd);
      }
      break;
    case 5:
      failTiledRebuild = value != 0;
      InvalidateRect(hwnd, nullptr, FALSE);
      break;
    case 6:
      gfx.forcedWrapFailures = static_cast<uint32_t>(std::clamp<long long>(value, 0, 64));
      break;
    case 7:
      if (window::host::EngineOf(ctx)) {
        // Three bits, one per kind. The clamp runs before the mask, so an oversized value
        // saturates instead of wrapping: 9 becomes 7, not 1.
        const auto kinds = static_cast<std::uint8_t>(std::clamp<long long>(value, 0, 7) & 7);
        const std::uint8_t before = window::host::EngineOf(ctx)->hdrSplitKinds;
        window::host::EngineOf(ctx)->hdrSplitKinds = kinds;
        // This line appears only when the value changes, while the verify-hook line below is
        // logged on each call, which lets a test tell a repeated value from a new one.
        if (before != kinds) perf::Log("hdr-split", "engine kinds=%u (api)", kinds);
        perf::Log("hdr-split", "verify-hook kinds=%u", kinds);
      }
      break;
    // Sets or releases the hold on the HDR split upgrade. Releasing it while an upgrade is held
    // back applies that upgrade now; releasing it with nothing held only changes the flag.
    case 8: {
      opening.hdrSplitHold = value != 0;
      const bool held = opening.hdrSplitHeld;
      perf::Log("hdr-split", "verify-hook hold=%d held=%d", opening.hdrSplitHold ? 1 : 0, held ? 1 : 0);
      if (!opening.hdrSplitHold && held) {
        // Cleared before the upgrade is applied, so one held upgrade is applied at most once.
        // Without an engine the flag is still cleared and the held upgrade is dropped.
        opening.hdrSplitHeld = false;
        if (window::host::EngineOf(ctx)) ApplyHdrSplitUpgrade(ctx);
      }
      break;
    }
    case 9: {
      // Values below 1 remove the override text; any other value is stored as decimal megabytes.
      if (value < 1) {
        vrellcore::SetHookText(vrellcore::Hook::ImageBudgetMb, nullptr);
      } else {
        vrellcore::SetHookText(vrellcore::Hook::ImageBudgetMb, std::to_string(value).c_str());
      }
      // Read back after the hook text changes, so the log pairs the requested size with the budget
      // that results from it.
      const std::uint64_t budget = vrellcore::ImageMemoryBudget();
      // The logged figure tops out at 2047: a budget of 536870912 bytes prints as 512, and
      // anything from 0x7FFF0001 bytes up prints as 2047. Only the log is capped, not the budget.
      const unsigned long long mb = budget >= 0x7FFF0001ull ? 2047ull : budget / 1048576ull;
      perf::Log("zoom-upgrade", "verify budget-env %lldMB -> budget=%lluMB", value, mb);
      break;
    }
    default:
      break;
  }
}

// The stored AI key value, under HKCU\Software\Pellavo.
constexpr wchar_t kAiKeyValue[] = L"AiApiKeyEnc";
// The probe text of the key-store round trip (29 characters).
constexpr wchar_t kKeyProbe[] = L"pellavo-keytest-0123456789abc";
// The array size counts the terminating null, hence 30 for 29 characters. Changing the probe to
// another length stops the build here.
static_assert(sizeof(kKeyProbe) / sizeof(wchar_t) == 30);

// Saves and loads a probe key through the key store, then puts the user's stored value
// back as it was (or removes the probe when nothing was stored).
void KeyStoreRoundTrip() {
  std::vector<std::uint8_t> previous;
  // The raw stored bytes have to be read before the probe is saved, because the save writes over
  // the same value.
  const bool had = region::ai::ReadStoredKey(previous);
  region::ai::SaveApiKey(kKeyProbe);
  // The result of the save is not looked at; a failed save shows up here as a loaded key that
  // differs from the probe.
  const bool ok = region::ai::LoadApiKey() == kKeyProbe;
  bool restored = false;
  if (had) {
    // Written back as raw bytes rather than through SaveApiKey, so the registry gets the very
    // bytes that were read, without another pass through the key store's encoding.
    restored = regsettings::WriteBinary(kAiKeyValue, previous.data(), previous.size());
  } else {
    const wchar_t* const names[] = {kAiKeyValue};
    restored = regsettings::DeleteMatchingValues(regsettings::kProductKey, names, 1, nullptr, 0, nullptr);
  }
  // Reports whether the user had a key before the test, since by now the probe is no longer meant
  // to count as one.
  region::ai::NoteKeyState(had);
  perf::Log("regionai", "keytest roundtrip ok=%d restored=%d", ok ? 1 : 0, restored ? 1 : 0);
}

// Hooks 0 to 2 are passed on as the number of the AI action to confirm. They are dropped without a
// log line unless a region is in Adjust mode, a key is present and the worker is idle. Hooks 10 to
// 12 act on the stored key and need none of that.
void OnAiHook(AppContext& ctx, HWND hwnd, WPARAM hook) {
  switch (hook) {
    case 0:
    case 1:
    case 2:
      if (region::search::State(ctx) == region::search::RegionMode::Adjust && region::ai::HasApiKey() &&
          region::ai::WorkerIdle())
        region::search::ConfirmAiAction(ctx, static_cast<int>(hook));
      break;
    case 10:
      KeyStoreRoundTrip();
      break;
    case 11:
      region::ai::SaveApiKey(std::wstring());
      InvalidateRect(hwnd, nullptr, FALSE);
      break;
    case 12:
      region::ai::ForgetKeyState();
      perf::Log("regionai", "keystate present=%d", region::ai::HasApiKey() ? 1 : 0);
      InvalidateRect(hwnd, nullptr, FALSE);
      break;
    default:
      break;
  }
}

// Applies a background check of which recent entries still exist. Flags and rows are matched by
// position, so the reply counts only if its generation is the panel's current one and the sizes
// agree; a reply for an older list is ignored.
void OnRecentExists(AppContext* ctx, HWND hwnd, WPARAM generation, LPARAM lParam) {
  auto* flags = reinterpret_cast<std::vector<std::uint8_t>*>(lParam);
  if (ctx && flags && static_cast<int>(generation) == window::host::RecentPanelOf(*ctx).generation &&
      flags->size() == window::host::RecentPanelOf(*ctx).rowExists.size()) {
    bool changed = false;
    for (size_t i = 0; i < flags->size(); ++i) {
      const bool exists = (*flags)[i] != 0;
      if (window::host::RecentPanelOf(*ctx).rowExists[i] != exists) {
        window::host::RecentPanelOf(*ctx).rowExists[i] = exists;
        changed = true;
      }
    }
    // Repaints only when some row really changed, so a reply that confirms what is already shown
    // costs no redraw.
    if (changed) InvalidateRect(hwnd, nullptr, FALSE);
  }
  // Outside the condition on purpose: stale replies and those arriving without a state are freed
  // too, and deleting a null pointer does nothing.
  delete flags;
}

// FNV-1a 64 over `rowBytes` of every row. It starts from 1469598103934665603 rather than
// FNV's offset basis, as the dumps' hashes always have, so a dump compares with earlier ones.
std::uint64_t RowHash(const std::uint8_t* data, std::uint32_t rows, std::uint32_t rowBytes, std::uint32_t stride) {
  std::uint64_t h = 1469598103934665603ull;
  // Each row continues from the previous hash, so the result equals hashing the rows packed
  // together. Padding is skipped: with 400 row bytes and a stride of 512, the last 112 bytes of a
  // row have no effect. The cast makes the row offset size_t, so it does not wrap at 32 bits on a
  // large image.
  for (std::uint32_t y = 0; y < rows; ++y) h = vrellcore::Fnv1a64(data + static_cast<size_t>(y) * stride, rowBytes, h);
  return h;
}

}  // namespace

// Frees the record of a message that no handler received. Each case must cast to the type that was
// posted, as deleting through another type is undefined. A new record-carrying message needs a
// case here, or its record falls to the default and leaks.
void DeleteRecord(UINT msg, WPARAM, LPARAM lParam) {
  switch (msg) {
    case kMsgForwardedOpen: delete reinterpret_cast<std::wstring*>(lParam); break;
    case kMsgAiDone:
      delete reinterpret_cast<region::ai::RequestResult*>(lParam);
      break;
    case kMsgOcrResult:
      delete reinterpret_cast<region::ocr::OcrResult*>(lParam);
      break;
    case kMsgPickerSource:
      delete reinterpret_cast<region::colorpicker::SourceResult*>(lParam);
      break;
    case kMsgRecentExists: delete reinterpret_cast<std::vector<std::uint8_t>*>(lParam); break;
    case kMsgEditorPrepared:
      // A prepared image is released by its own discard function, not by a plain delete;
      // HandleWorkerResult does the same when there is no state.
      integration::DiscardPrepared(reinterpret_cast<integration::PreparedImage*>(lParam));
      break;
    case kMsgEditorReply:
      delete reinterpret_cast<integration::ReplyCopy*>(lParam);
      break;
    case kMsgExifTransplant:
      delete reinterpret_cast<integration::ExifTransplantResult*>(lParam);
      break;
    case kMsgCropResult:
      delete reinterpret_cast<region::search::CropResult*>(lParam);
      break;
    default: break;
  }
}

// Hands the record over to the message; a null deleter means DeleteRecord. The caller must not use
// the record after a successful post, because the window's thread may already have handled and
// freed it.
bool PostRecord(HWND hwnd, UINT msg, WPARAM wParam, LPARAM record, void (*deleter)(UINT, WPARAM, LPARAM)) {
  return plat::PostMessageWithDeleter(hwnd, msg, wParam, record, deleter ? deleter : DeleteRecord) != FALSE;
}

// Posts a heap copy, so the caller's string may go away before the message is handled.
// OnForwardedOpen deletes the copy.
bool PostForwardedOpen(HWND hwnd, const std::wstring& path) {
  return PostRecord(hwnd, kMsgForwardedOpen, 0, reinterpret_cast<LPARAM>(new std::wstring(path)), DeleteRecord);
}

// Returns an empty string when there is no private runtime folder, and callers must check for that
// before opening the file.
std::wstring TestDumpPath(const wchar_t* name) {
  const std::wstring folder = plat::PrivateRuntimeDir();
  return folder.empty() ? std::wstring() : folder + L"/" + name;
}

// Writes the display and picture state as name=value lines, replacing the previous dump. It
// returns silently if there is no folder or the file cannot be opened. Some lines are conditional,
// so a reader should look them up by name and not by position.
void DumpHdrState(AppContext& ctx) {
  std::unique_ptr<engine::Engine>& engine = window::host::EngineOf(ctx);
  vrellcore::Settings& settings = window::host::SettingsOf(ctx);
  ShownPicture& shown = window::host::ShownOf(ctx);
  window::WindowState& window = window::host::WindowOf(ctx);
  const std::wstring path = TestDumpPath(L"xq-hdr-state.txt");
  FILE* f = path.empty() ? nullptr : std::fopen(plat::WideToUtf8(path).c_str(), "w");
  if (!f) return;
  const GfxDevice& g = window::host::GfxOf(ctx);
  // A non-negative override wins over the setting, and a result outside 0 to 2 is reported as 1.
  // With an override of -1 and a setting of 5, the dump says mode=1.
  int mode = window::host::HdrOverride(ctx) >= 0 ? window::host::HdrOverride(ctx) : settings.values.HdrDisplayOutput;
  if (mode < 0 || mode > 2) mode = 1;
  const bool fp16 = g.hdrOutput != 0;
  // In scRGB 1.0 stands for 80 nits, so SDR white at 200 nits gives a scale of 2.5. Without both
  // FP16 output and an HDR display the scale stays 1.
  const float scale = fp16 && g.displayHdr ? g.sdrWhiteNits / 80.0f : 1.0f;
  const vrellcore::ImageData& img = shown.shownImage;
  const bool titlePinned = settings.values.TitleBarPinned && !window.fullscreen;
  std::fprintf(f, "mode=%d\n", mode);
  std::fprintf(f, "displayHdrCapable=%d\n", g.displayHdr ? 1 : 0);
  std::fprintf(f, "maxNits=%.1f\n", g.maxNits);
  std::fprintf(f, "sdrWhiteNits=%.1f\n", g.sdrWhiteNits);
  std::fprintf(f, "outputFp16=%d\n", fp16 ? 1 : 0);
  std::fprintf(f, "frameLinear=%d\n", fp16 && g.linearFrame ? 1 : 0);
  std::fprintf(f, "scrgbScale=%.4f\n", scale);
  std::fprintf(f, "colorSpaceHr=0x%08lX\n", static_cast<unsigned long>(static_cast<std::uint32_t>(g.colorSpaceResult)));
  std::fprintf(f, "decodeGate=%d\n", window.decodeGate ? 1 : 0);
  std::fprintf(f, "pendingOff=%d\n", window.hdrOffPending ? 1 : 0);
  std::fprintf(f, "pqAbsolute=%d\n", settings.values.PqAbsoluteLuminance ? 1 : 0);
  std::fprintf(f, "decodePqBoost=%.4f\n", static_cast<double>(vrellcore::pqAbsoluteBoost.load()));
  std::fprintf(f, "docScrgbScale=%.4f\n", scale);
  std::fprintf(f, "uiDpi=%d\n", window::host::Dpi(ctx));
  // The pinned title bar is 58 pixels high at 144 DPI and scales with DPI: 96 DPI gives 38.7. The
  // value is 0 when the bar is unpinned or the window is full screen.
  std::fprintf(f, "contentTop=%.1f\n", titlePinned ? window::host::Dpi(ctx) * 58.0 / 144.0 : 0.0);
  std::fprintf(f, "fsActive=%d\n", window.fullscreen ? 1 : 0);
  std::fprintf(f, "fsMonitor=0x%016llX\n",
               window.fullscreen ? static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(g.monitor)) : 0ull);
  std::fprintf(f, "docHasHdr=%d\n", img.hdr ? 1 : 0);
  std::fprintf(f, "docHdrMaxComp=%.4f\n", img.hdrMaxComp);
  std::fprintf(f, "docHdrBitmap=%d\n", shown.shownHdrBitmap ? 1 : 0);
  std::fprintf(f, "docBoostBitmap=%d\n", shown.shownToneMappedBitmap ? 1 : 0);
  std::fprintf(f, "docImage=%ux%u (orig %ux%u)\n", img.width, img.height, img.srcWidth, img.srcHeight);
  // Four bytes per pixel are hashed, with the real stride passed separately so that row padding
  // stays out of the hash.
  if (img.IsValid())
    std::fprintf(f, "docImageHash=%016" PRIx64 "\n", RowHash(img.pixels.get(), img.height, img.width * 4, img.stride));
  if (engine) {
    std::fprintf(f, "splitKinds=%u\n", engine->hdrSplitKinds);
    std::fprintf(f, "pubHdrPending=%d\n", engine->PublishedStage().hdrPending ? 1 : 0);
  }
  std::fprintf(f, "splitHeld=%d\n", window::host::OpeningOf(ctx).hdrSplitHeld ? 1 : 0);
  // The HDR plane has its own dimensions and takes 8 bytes per pixel. Its rows are packed, so row
  // length and stride are the same: 15360 bytes for a width of 1920.
  if (img.hdr && img.hdrWidth && img.hdrHeight)
    std::fprintf(f, "docHdrHash=%016" PRIx64 "\n", RowHash(img.hdr.get(), img.hdrHeight, img.hdrWidth * 8, img.hdrWidth * 8));
  std::fprintf(f, "docPath=%s\n", plat::WideToUtf8(window::host::DocPath(ctx)).c_str());
  std::fclose(f);
  perf::Log("hdr", "state dump -> %s", plat::WideToUtf8(path).c_str());
}

namespace {

// A list entry asked for by another window: the grid gives way to it.
void OnShowListEntry(AppContext& ctx, WPARAM wParam) {
  // The cast to a signed type lets a negative index sent through the unsigned wParam be
  // recognised. An index past the end, for instance after the list has shrunk, is ignored as well.
  const auto index = static_cast<long long>(wParam);
  if (index < 0 || static_cast<size_t>(index) >= window::host::FileListOf(ctx).Count()) return;
  if (window::host::GridViewOf(ctx).active) GridView::Exit(ctx);
  commands::NavigateTo(ctx, static_cast<int>(index));
}

// The archive's dates taken are in: the list is sorted again, after a slider drag ends.
void OnArchiveDateTaken(AppContext& ctx) {
  if (window::host::ControlBarOf(ctx).sliderDrag) {
    // Only a flag is set during the drag, so several of these messages ask for one later sort.
    window::host::DeferredOf(ctx).deferredResortPending = true;
    perf::Log("sort", "arc-datetaken deferred (slider drag)");
  } else {
    commands::ApplyArchiveDateTaken(ctx);
  }
}

void OnOcrResult(AppContext* ctx, region::ocr::OcrResult* record) {
  if (!ctx) {
    delete record;
    return;
  }
  // The record belongs to OnResult from here on and must not be used afterwards. The stale check
  // follows, so it sees the state the result has left; if it dismisses the layer, the colour
  // picker goes too.
  region::ocr::OnResult(*ctx, record);
  if (region::ocr::DismissLayerIfStale(*ctx)) region::colorpicker::Dismiss(*ctx);
}

// The results of worker threads, each a record its handler frees (deleted here when the
// window's state is gone). False for any other message.
bool HandleWorkerResult(AppContext* ctx, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case kMsgAiDone: {
      auto* record = reinterpret_cast<region::ai::RequestResult*>(lParam);
      if (ctx)
        region::ai::OnRequestDone(*ctx, record);
      else
        delete record;
      return true;
    }
    case kMsgOcrResult:
      OnOcrResult(ctx, reinterpret_cast<region::ocr::OcrResult*>(lParam));
      return true;
    case kMsgPickerSource: {
      auto* record = reinterpret_cast<region::colorpicker::SourceResult*>(lParam);
      if (ctx)
        region::colorpicker::OnSourceDecoded(*ctx, record);
      else
        delete record;
      return true;
    }
    case kMsgEditorPrepared: {
      auto* record = reinterpret_cast<integration::PreparedImage*>(lParam);
      if (ctx)
        integration::OnPrepared(*ctx, wParam, record);
      else
        integration::DiscardPrepared(record);
      return true;
    }
    case kMsgEditorReply: {
      auto* record = reinterpret_cast<integration::ReplyCopy*>(lParam);
      if (ctx)
        integration::OnReply(*ctx, record);
      else
        delete record;
      return true;
    }
    case kMsgExifTransplant: {
      auto* record = reinterpret_cast<integration::ExifTransplantResult*>(lParam);
      if (ctx)
        integration::OnExifTransplantDone(*ctx, record);
      else
        delete record;
      return true;
    }
    case kMsgCropResult:
      // Unlike the cases above, this passes the possibly null state straight on, so OnCropResult
      // has to free the record in both situations.
      region::search::OnCropResult(ctx, reinterpret_cast<region::search::CropResult*>(lParam));
      return true;
    default:
      return false;
  }
}

// Only a wParam of 1 arms the test; any other value disarms it.
void ArmCropSaveTest(WPARAM wParam) {
  region::search::ArmCropSaveTest(wParam == 1);
  perf::Log("region", "cropsave testarm=%d", wParam == 1 ? 1 : 0);
}

// Looks up and logs the command bound to a key without running it, so it works without the
// window's state. InjectKey is the one that carries the key out.
void ProbeKey(WPARAM wParam, LPARAM lParam) {
  perf::Log("keybind", "probe vk=%u mods=%u cmd=%d", static_cast<unsigned>(wParam), static_cast<unsigned>(lParam),
            foundation::CommandForKey(static_cast<unsigned>(wParam), static_cast<int>(lParam)));
}

void InjectKey(AppContext& ctx, WPARAM wParam, LPARAM lParam) {
  // Goes through the regular key handler, so the bound command takes effect, and its own log lines
  // come before the inject line.
  const bool consumed = commands::HandleKeyDown(ctx, static_cast<unsigned>(wParam), static_cast<unsigned>(lParam));
  perf::Log("keybind", "inject vk=%u mods=%u consumed=%d", static_cast<unsigned>(wParam),
            static_cast<unsigned>(lParam), consumed ? 1 : 0);
}

// The test hooks: adjustments, injected and probed keys, state dumps and the owners' test
// controls. False for any other message; `result` is what the message answers.
bool HandleTestHook(AppContext* ctx, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // Every hook answers 0 except the explorer test, which returns its command's result. A known
  // hook returns true even without a state, so it does not go on to the later handlers.
  result = 0;
  switch (msg) {
    case kMsgTestAdjust:
      if (ctx) OnTestAdjust(*ctx, hwnd, wParam, lParam);
      return true;
    case kMsgTestMetaDump:
      if (ctx) metadata::WriteVerifyDump(*ctx);
      return true;
    case kMsgTestDisplayHook:
      if (ctx) OnDisplayHook(*ctx, hwnd, wParam, lParam);
      return true;
    case kMsgTestAiHook:
      if (ctx) OnAiHook(*ctx, hwnd, wParam);
      return true;
    case kMsgTestOcr:
      if (ctx) region::ocr::HandleTestCommand(*ctx, static_cast<unsigned>(wParam));
      return true;
    case kMsgTestCropArm:
      if (ctx) ArmCropSaveTest(wParam);
      return true;
    case kMsgTestBarButton:
      // Needs test hooks to be switched on and a region in Adjust mode; otherwise the message is
      // consumed with no effect.
      if (ctx && plat::TestHooksOn() && region::search::State(*ctx) == region::search::RegionMode::Adjust)
        region::search::OnBarButton(*ctx, static_cast<unsigned>(wParam));
      return true;
    case kMsgTestKeyProbe:
      ProbeKey(wParam, lParam);
      return true;
    case kMsgTestKeyInject:
      if (ctx) InjectKey(*ctx, wParam, lParam);
      return true;
    case kMsgTestWebtoonDump:
      if (ctx && wParam == 0) WebtoonView::DumpState(*ctx);
      return true;
    case kMsgTestTitleBarDump:
      if (ctx && wParam == 0) TitleBar::DumpState(hwnd, window::host::Dpi(*ctx));
      return true;
    case kMsgTestMaxRect:
      HandleMaxRectHook(ctx, hwnd, wParam, lParam);
      return true;
    case kMsgTestEditor:
      if (ctx) integration::OnTestControl(*ctx, wParam, lParam);
      return true;
    case kMsgExplorerTest:
      if (ctx)
        result = explorer::HandleTestCommand(*ctx, static_cast<unsigned long>(wParam), static_cast<long>(lParam));
      return true;
    default:
      return false;
  }
}

}  // namespace

// Tries worker results first, then test hooks, then the remaining messages, and gives what nobody
// claims to DefWindowProcW. ctx may be null, so each case either checks it or passes it to a
// handler that takes a pointer.
LRESULT HandleAppMessage(AppContext* ctx, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (HandleWorkerResult(ctx, msg, wParam, lParam)) return 0;
  LRESULT hookResult = 0;
  if (HandleTestHook(ctx, hwnd, msg, wParam, lParam, hookResult)) return hookResult;
  switch (msg) {
    case kMsgEngineWake:
      return ctx ? DrainEngineEvents(*ctx) : 0;
    case kMsgCaptureFrame:
      if (ctx) commands::CaptureFrameToPng(*ctx);
      return 0;
    case WM_APP + 3:
      return 0;
    // The request stays the sender's: it is neither freed here nor listed in DeleteRecord. The 1
    // or 0 returned tells whether the prompt succeeded, which only a sender that waits for the
    // reply can see.
    case kMsgPasswordRequest: {
      auto* request = reinterpret_cast<PasswordRequest*>(lParam);
      if (!ctx || !request) return 0;
      return window::PromptArchivePassword(hwnd, window::host::ArchivePasswords(*ctx), *request) ? 1 : 0;
    }
    case kMsgForwardedOpen:
      // Called even with a null state, because the handler must still free the path; the
      // recent-entries case below does so for the same reason.
      OnForwardedOpen(ctx, hwnd, lParam);
      return 0;
    case kMsgRelocalize:
      if (ctx) Relocalize(*ctx);
      return 0;
    case kMsgShowListEntry:
      if (ctx) OnShowListEntry(*ctx, wParam);
      return 0;
    case kMsgFolderChanged:
      if (ctx) OnFolderChanged(*ctx, hwnd);
      return 0;
    case kMsgArchiveDateTaken:
      if (ctx) OnArchiveDateTaken(*ctx);
      return 0;
    case kMsgPlayPlaylist:
      if (ctx) PlaySelectedPlaylist(*ctx, static_cast<int>(wParam));
      return 0;
    case kMsgRecentExists:
      OnRecentExists(ctx, hwnd, wParam, lParam);
      return 0;
    case kMsgMaximizeBackstop:
      OnMaximizeBackstop(ctx, hwnd);
      return 0;
    case kMsgEditorExited:
      if (ctx) integration::OnEditorExited(*ctx, static_cast<DWORD>(wParam));
      return 0;
    case kMsgModeGuide:
      if (ctx) ShowModeGuide(*ctx);
      return 0;
    case kMsgUndoBatchDone:
      if (ctx) commands::OnUndoBatchDone(*ctx, 0);
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace window
